// The interpreter's message pump over qwin's queue and wait, with its series of filters, and
// the waits' neighbours before and after a message.
#include "session/pump.h"

#include <ctime>
#include <poll.h>
#include <sys/epoll.h>

#include "app.h"
#include "core/aplmain.h"
#include "core/ctxjmp.h"
#include "core/standins.h"
#include "decimal/decimal.h"
#include "err.h"
#include "gui/create/create.h"
#include "gui/events/dq.h"
#include "gui/events/forms.h"
#include "gui/guiobj.h"
#include "gui/windows/propsheet.h"
#include "gui/windows/winprops.h"
#include "host/system/terminal.h"
#include "host/window/dlgnav.h"
#include "host/draw/gdi.h"
#include "ide/idecommand.h"
#include "kernels/fpx.h"
#include "memory/regs.h"
#include "memory/ws.h"
#include "names/events.h"
#include "memory/unicode.h"
#include "memory/util.h"
#include "session.h"
#include "session/console.h"
#include "session/sessionctl.h"
#include "threads/thread_table.h"
#include "sysfns/syscmds/wscmds.h"
#include "threads/xthread.h"

int32_t DqWaitState;
int32_t msg_pump_error;
int32_t msg_in_pump;
int32_t pending_main_action;
uint64_t msg_active_form;
uint64_t dlg_active_window, dlg_translating_window;
uint64_t msg_pump_register_saves;
uint64_t msg_pump_last_ms;

namespace {

const char PUMP_SOURCE[] = "pump";
const char PUMP_ERROR_SOURCE[] = "w3fsio";
const int PUMP_ERROR_LINE = 1480;
const int PUMP_HEAP = 4;
const int PUMP_REG_FIRST = 1, PUMP_REG_COUNT = 9;
const int32_t PUMP_VK_SHIFT = 16, PUMP_VK_CONTROL = 17, PUMP_VK_MENU = 18, PUMP_VK_CAPITAL = 20,
              PUMP_VK_NUMLOCK = 144, PUMP_VK_SCROLL = 145;

// A weak interrupt passes a thread that holds weak interrupts off.
bool pump_interrupted() { return thread_interrupt_pending() || intr_pending; }

void pump_interrupt_check() {
    if (pump_interrupted()) err_raise(EN_INTERRUPT, 0, 0, PUMP_SOURCE, 1);
}

// Takes the next message, waiting for it; false when the wait ended for something else. An
// interrupt signal wakes the wait (qw_wake_interrupt); with raise_interrupt it raises INTERRUPT.
bool pump_take(QwMsg *m, bool raise_interrupt) {
    if (qw_peek(m, 0, 0, 0, PM_REMOVE)) return true;
    app_before_wait();
    qw_interrupt_target();
    if (pump_interrupted()) {
        if (raise_interrupt) pump_interrupt_check();
        return false;
    }
    QwWaitResult r = qw_wait(-1);
    if (raise_interrupt) pump_interrupt_check();
    else if (pump_interrupted()) return false;
    return r == QW_WAIT_READY && qw_peek(m, 0, 0, 0, PM_REMOVE);
}

// A window whose object index names an object that no longer exists gets nothing.
bool pump_window_object_gone(QwHwnd h) {
    uint64_t index = wprop_get(h, 1);
    return index && !gui_object_find((Word)index);
}

// Everything after the message was taken: false when a filter finished it.
void pump_handle(const QwMsg *m) {
    if (m->message == MSG_POSTED_COMMAND) {  // a workspace command posted by a menu
        ide_run_posted_command((int32_t)m->wparam, (char32_t *)(intptr_t)m->lparam);
        return;
    }
    app_after_wait();
    if (!msg_key_prefilter(m)) return;
    gui_run_deferred();
    if (m->hwnd && pump_window_object_gone(m->hwnd)) return;
    if (gui_hosted_translate(m)) return;
    if (msg_dialog_filter(m)) return;
    msg_dispatch(m);
}

// Clears the in-pump flag however the message ends.
struct PumpFlag {
    PumpFlag() { msg_in_pump = 1; }
    ~PumpFlag() { msg_in_pump = 0; }
};

// The descriptor whose readiness the wait saw last (-1 none). A global, not the waiting frame's:
// a jump to the main loop may drop that frame while its descriptor is still watched.
int pump_ready_fd = -1;
void pump_fd_readable(int fd, uint32_t, void *) { pump_ready_fd = fd; }

// A descriptor watched for a wait of msg_pump_wait_readable, taken out of the wait however the
// wait ends: by the destructor, or before a jump to the main loop drops the frame.
struct PumpWatch;
PumpWatch *pump_watches;  // the innermost wait's
struct PumpWatch {
    int fd;
    PumpWatch *outer;
    explicit PumpWatch(int f) : fd(f), outer(pump_watches) { pump_watches = this; }
    ~PumpWatch() {
        qw_unwatch_fd(fd);
        pump_watches = outer;
    }
};

void pump_drop_watches() {
    for (PumpWatch *w = pump_watches; w; w = w->outer) qw_unwatch_fd(w->fd);
    pump_watches = nullptr;
}

}  // namespace

// One message, as msg_pump_once; without raise_interrupt an interrupt only ends the wait.
static void pump_once(bool raise_interrupt) {
    if (int32_t e = msg_pump_error) {
        msg_pump_error = 0;
        err_raise((uint32_t)e, 0, 0, PUMP_ERROR_SOURCE, PUMP_ERROR_LINE);
    }
    if (raise_interrupt) pump_interrupt_check();
    {
        PumpFlag in_pump;
        QwMsg m;
        if (!pump_take(&m, raise_interrupt)) return;
        if (m.message == WM_QUIT) app_on_quit();
        pump_handle(&m);
    }
    if (int32_t action = pending_main_action) {
        pending_main_action = 0;
        pump_drop_watches();
        DqWaitState = 0;  // the jump leaves every wait: the main loop runs APL next
        ctx_longjmp(&interp_control_point, action);
    }
}

void msg_pump_once() { pump_once(true); }

// The ready GUI events run while the session waits for its line (dq_run_idle_events). Their
// errors are their callbacks', not the reader's: the error display shows the failing statement,
// and the wait goes on afterwards. What they write follows the line the reader had shown (its
// prompt, or what ⍞ wrote before it), which is shown again after it.
uint64_t pump_line_shown_again;

static int pump_session_events() {
    int64_t cursor = term_line.cursor, length = term_line.length;
    std::u32string shown(term_line.text, (size_t)length);
    int reading = session_reading;
    int32_t waiting = session_waiting_for_line;
    session_reading = 0;
    int ran = dq_run_idle_events();
    session_reading = reading;
    session_waiting_for_line = waiting;
    // Nothing shown before (a script) or nothing written: the line stands as it was.
    if (!ran || !length ||
        (term_line.length == length && term_line.cursor == cursor && std::u32string(term_line.text, (size_t)length) == shown))
        return ran;
    if (term_line.length) input_channel.writer(13);
    term_line_reset();
    std::string utf8((size_t)length * 4, '\0');
    utf8.resize((size_t)chars_to_utf8(shown.data(), 4, length, utf8.data(), (Word)utf8.size()));
    session_write_local(utf8.data(), utf8.size(), 0);
    fflush(stderr);
    pump_line_shown_again++;
    std::copy(shown.begin(), shown.end(), term_line.text);
    term_line.length = length;
    term_line.cursor = cursor;
    return ran;
}

int msg_pump_wait_readable(int fd, volatile int *stop, int idle_events) {
    struct pollfd q = {fd, POLLIN, 0};
    if (fd >= 0 && poll(&q, 1, 0) > 0) return 1;
    pump_ready_fd = -1;
    if (fd >= 0 && !qw_watch_fd(fd, EPOLLIN, pump_fd_readable, nullptr)) return 1;  // a regular file
    PumpWatch watch(fd);
    PumpWaiting waiting;
    for (;;) {
        // The watch is level-triggered: readiness that another wait's flag hid comes again.
        if (fd >= 0 && pump_ready_fd == fd) return 1;
        if (*stop) return 0;
        if (pump_interrupted()) return -1;
        if (idle_events) xthread_service();  // waiting for input, as kbd_wait_until
        bool session = idle_events == PUMP_WAIT_SESSION;
        if (session && KeyQueue.count > 0 && kbd_queue_ready() == 1) return 2;
        if (session && pump_session_events()) {
            // A callback that waited on the same descriptor took it out of the wait and may have
            // read what made it ready: look again, and watch it again.
            pump_ready_fd = -1;
            if (fd >= 0 && poll(&q, 1, 0) > 0) return 1;
            if (fd >= 0) qw_watch_fd(fd, EPOLLIN, pump_fd_readable, nullptr);
            continue;
        }
        pump_once(false);
    }
}

// The terminal's key decoder waits for a key here, so that messages, timers and external
// threads (a .NET callback) are served meanwhile.
static int pump_terminal_key_wait(int fd) {
    volatile int stop = 0;
    return msg_pump_wait_readable(fd, &stop, PUMP_WAIT_SERVE);
}
static const bool pump_terminal_wait_installed = [] {
    terminal_key_wait = pump_terminal_key_wait;
    return true;
}();

bool msg_key_prefilter(const QwMsg *m) {
    QwHwnd h;
    if (m->message == WM_KEYDOWN) h = m->hwnd;
    else if (m->message == WM_SYSKEYDOWN) h = qw_get_focus();
    else return true;
    int32_t vk = (int32_t)m->wparam;
    if (!h || wprop_get(h, 1) || vk == PUMP_VK_SHIFT || vk == PUMP_VK_CONTROL || vk == PUMP_VK_MENU ||
        vk == PUMP_VK_CAPITAL || vk == PUMP_VK_NUMLOCK || vk == PUMP_VK_SCROLL)
        return true;
    if (qw_send(h, MSG_KEY_COMMAND_ASK, m->wparam, m->lparam) || qw_send(h, MSG_KEY_COMMAND_ASK2, m->wparam, m->lparam))
        return true;
    return !kbd_dispatch_key(h, vk, m->lparam, KeyModifierFlags & 7);
}

// Whether h is the window w or lies inside it.
static bool pump_inside(uint64_t w, QwHwnd h) { return w && h && ((QwHwnd)w == h || qw_is_child((QwHwnd)w, h)); }

bool msg_dialog_filter(const QwMsg *m) {
    if (psheet_key_filter(m)) return true;
    // The forms' system-key test claims nothing yet.
    if (pump_inside(msg_active_form, m->hwnd))
        return qw_send((QwHwnd)msg_active_form, MSG_PRETRANSLATE, 0, (int64_t)(intptr_t)m) != 0;
    if (pump_inside(dlg_translating_window, m->hwnd) &&
        qw_send((QwHwnd)dlg_translating_window, MSG_PRETRANSLATE, 0, (int64_t)(intptr_t)m) != 0)
        return true;
    if (pump_inside(dlg_active_window, m->hwnd)) return qw_is_dialog_message((QwHwnd)dlg_active_window, m);
    return false;
}

int64_t msg_dispatch(const QwMsg *m) { return qw_dispatch(m); }

int32_t msg_pump_pending(int quiet) {
    if (quiet) DqWaitState = 3;
    QwMsg m;
    msg_pump_last_ms = qw_now_ms();
    pump_due_coarse_ns = 0;
    if (qw_peek(&m, 0, 0, 0, PM_NOREMOVE)) {
        int previous = ws_current_heap();
        if (previous != PUMP_HEAP) ws_select_heap(PUMP_HEAP);
        reg_save(PUMP_REG_FIRST, PUMP_REG_COUNT);
        msg_pump_register_saves++;
        try {
            // What is queued is handled and nothing more: an interrupt that one of the messages
            // made (the Interrupt command) is left to the caller, which ends its wait (⎕DL) or
            // stops at its next line with the interrupt that was asked for.
            while (qw_peek(&m, 0, 0, 0, PM_NOREMOVE)) pump_once(false);
        } catch (...) {
            // The error's unwinding releases the saved registers with their frame.
            if (previous != PUMP_HEAP) ws_select_heap(previous);
            throw;
        }
        reg_restore(PUMP_REG_FIRST, PUMP_REG_COUNT);
        if (previous != PUMP_HEAP) ws_select_heap(previous);
    }
    if (!quiet) return DqWaitState;
    DqWaitState = 0;
    return 0;
}

// The coarse monotonic clock (the fine one as of the last tick, about 7 ns to read against 30)
// trails the fine one by less than its resolution. The slack is that resolution twice over,
// rounded up to whole milliseconds, plus one for the readings' truncation.
static uint64_t pump_coarse_slack_ms() {
    static uint64_t slack = [] {
        timespec r;
        if (clock_getres(CLOCK_MONOTONIC_COARSE, &r) != 0) return (uint64_t)-1;
        uint64_t ns = (uint64_t)r.tv_sec * 1000000000 + (uint64_t)r.tv_nsec;
        return 2 * ((ns + 999999) / 1000000) + 1;
    }();
    return slack;
}

void msg_pump_interval_due() {
    // On the real clock, a coarse reading that even with the slack is short of the due time
    // means the fine one is too: the same decision without the fine clock's cost. The coarse
    // reading from which the fine clock must be asked is kept for msg_pump_tick, which makes
    // this decision inline at every line and dfn body.
    pump_due_coarse_ns = 0;
    if (!qw_clock_is_virtual()) {
        uint64_t slack = pump_coarse_slack_ms();
        timespec ts;
        if (slack != (uint64_t)-1 && msg_pump_last_ms + pump_interval_ms > slack &&
            clock_gettime(CLOCK_MONOTONIC_COARSE, &ts) == 0) {
            // coarse_ms + slack < last + interval, with coarse_ms the reading's whole milliseconds
            int64_t due = (int64_t)(msg_pump_last_ms + pump_interval_ms - slack) * 1000000;
            if ((int64_t)ts.tv_sec * 1000000000 + ts.tv_nsec < due) {
                pump_due_coarse_ns = due;
                return;
            }
        }
    }
    if (qw_now_ms() - msg_pump_last_ms >= (uint64_t)pump_interval_ms) msg_pump_pending();
}

bool invalidate_window(QwHwnd h, const QwRect *r, bool erase) { return qw_invalidate_rect(h, r, erase); }

QwHwnd parent_if_child(QwHwnd h) { return qw_get_window_long(h, GWL_STYLE) & WS_CHILD ? qw_get_parent(h) : 0; }

// ---- The waits' neighbours ----

void app_before_wait() {
    if (ws_debug_flags & 0xC0) ws_check(10);
    evt_broadcast(EVT_WAITING);
}

void app_after_wait() {
    fp_clear_exceptions();
    dec_status_clear();
}

static void app_quit_default() {
    if (session_exiting || xthread_exiting) err_raise(EN_EXIT_FAILED_IO, 0, 0, PUMP_SOURCE, 2);
    interp_exit(nullptr, 1);  // discards the workspace first
}

void (*app_quit_handler)() = app_quit_default;

void app_on_quit() {
    app_quit_handler();
    err_raise(EN_EXIT, 0, 0, PUMP_SOURCE, 3);  // a handler that came back still ends
}
