// The session on a terminal (see termsession.h): term_session_start, the hang-up signal,
// term_keys_fill (the terminal's keys into the keyboard queue, pasted text aside),
// term_paste_take and the reader's wait term_session_wait_key.
#include "session/termsession.h"

#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <sys/epoll.h>
#include <cstdlib>
#include <cstring>
#include <string>
#include <unistd.h>

#include "app.h"
#include "cmdline.h"
#include "editor/jade.h"
#include "err.h"
#include "files/trans.h"
#include "host/system/terminal.h"
#include "host/system/termkeys.h"
#include "host/window/dlgnav.h"
#include "host/window/keyboard.h"
#include "host/window/msgloop.h"
#include "memory/util.h"
#include "session.h"
#include "session/console.h"
#include "session/logring.h"
#include "session/keytable.h"
#include "session/pump.h"
#include "threads/thread_table.h"

int term_session_on;
volatile int term_hung_up;

namespace {

const int32_t TS_CODE_EP = -7, TS_CODE_QT = -3, TS_CODE_BK = -35, TS_CODE_FD = -34;
const int TS_QUEUE_ROOM = 4;  // entries one key may take

// Pasted text not yet inserted, and whether a paste has begun and not yet ended.
std::u32string ts_paste;
size_t ts_paste_at;
bool ts_in_paste;

// The reader's wait stops on the flag its ⎕RTL limit stops it with (term_hung_up tells why); a
// byte in a pipe the wait watches wakes it, even when the signal comes just before it waits.
int ts_hangup_pipe[2] = {-1, -1};
void ts_hangup_signal(int) {
    int saved = errno;
    term_hung_up = 1;
    tty_timed_out = 1;
    char b = 1;
    ssize_t r = write(ts_hangup_pipe[1], &b, 1);
    (void)r;
    errno = saved;
}
void ts_hangup_ready(int fd, uint32_t, void *) {
    char drain[16];
    while (read(fd, drain, sizeof drain) > 0) {
    }
}

void ts_push_code(int32_t code) {
    kbd_queue_push(TT_CODE_AS_IS);
    kbd_queue_push(code);
}

// One decoded key into the queue.
void ts_push_key(const TermEvent &e) {
    if (e.vk == VK_ESCAPE && !e.ch) return ts_push_code(e.mods & HOTKEYF_SHIFT ? TS_CODE_QT : TS_CODE_EP);
    if (e.byte == 4) return ts_push_code(TERM_CODE_EOT);
    if (e.ch && !(e.mods & (HOTKEYF_CONTROL | HOTKEYF_ALT))) {
        kbd_queue_push(KEY_PASS_NEXT);
        kbd_queue_push((int32_t)e.ch);
        return;
    }
    if (!e.vk) return;
    // In the editor Ctrl+Z and Ctrl+Y undo and redo, unless the user gave those keys commands.
    if (term_edit_on && e.mods == HOTKEYF_CONTROL && (e.vk == 'Z' || e.vk == 'Y') &&
        kbd_key_to_code(e.vk, e.mods) == KEY_ILLEGAL)
        return ts_push_code(e.vk == 'Z' ? TS_CODE_BK : TS_CODE_FD);
    // The modifiers are held while the key goes down, as a window's key would find them.
    int32_t held = KeyModifierFlags;
    KeyModifierFlags = (held & ~7) | e.mods;
    kbd_key_down(e.vk);
    KeyModifierFlags = held;
}

// The bytes of a paste up to its end marker as text (the start of a marker that the read cut
// short stays for the next read).
void ts_paste_bytes() {
    size_t n, marker, partial;
    const uint8_t *p = terminal_key_bytes(&n);
    long end = termkeys_paste_end(p, n, &marker, &partial);
    size_t upto = end >= 0 ? (size_t)end : n - partial;
    if (ts_paste_at == ts_paste.size()) {
        ts_paste.clear();
        ts_paste_at = 0;
    }
    size_t k = 0;
    while (k < upto) {
        char32_t c;
        size_t used = termkeys_utf8(p + k, upto - k, end >= 0, &c);
        if (!used) break;  // a character cut by the read: its rest comes next
        ts_paste += c;
        k += used;
    }
    if (end >= 0 && k == upto) {
        k += marker;
        ts_in_paste = false;
    }
    terminal_key_consume(k);
}

}  // namespace

bool term_session_start() {
    if (script_mode || session_redirected || !isatty(0) || !isatty(1)) return false;
    if (app_bound_flags & BF_QUIET) return false;
    termkeys_load(getenv("TERM"));
    // A terminal that cannot move its cursor back over a line is read as a plain console.
    const TermCaps &c = term_caps;
    if (c.cr.empty() || c.el.empty() || (c.cuu1.empty() && c.cuu.empty()) || !c.am) return false;
    if (terminal_fd < 0 && terminal_open(0) != 0) return false;
    term_session_on = 1;
    input_channel.reader = term_read_line;
    tt_queue_wait = term_session_wait_key;
    tt_queue_input = 1;
    // The edit windows full-screen on the terminal, and every edit waits for its editors (the
    // session has one screen). (Edit windows on X would take IDE mode 1 and the same waits: the
    // forms there do not yet draw their text or take keys.)
    session_start_mode = 2;
    ed_edits_wait = 1;
    ed_wait_hook = term_edit_wait;
    if (pipe2(ts_hangup_pipe, O_CLOEXEC | O_NONBLOCK) == 0) qw_watch_fd(ts_hangup_pipe[0], EPOLLIN, ts_hangup_ready, nullptr);
    struct sigaction sa;
    memset(&sa, 0, sizeof sa);
    sa.sa_handler = ts_hangup_signal;
    sigemptyset(&sa.sa_mask);
    sa.sa_flags = SA_RESTART;
    sigaction(SIGHUP, &sa, nullptr);
    terminal_winch_install();
    int32_t rows, cols;
    if (terminal_size(&rows, &cols)) term_line_resized(rows, cols);
    return true;
}

void term_keys_fill() {
    for (;;) {
        if (ts_paste_at < ts_paste.size()) return;  // keys after a paste wait for it to go in
        if (ts_in_paste) {
            size_t n;
            terminal_key_bytes(&n);
            if (!n) return;
            ts_paste_bytes();
            if (ts_in_paste) return;
            continue;
        }
        if (KeyQueue.count > KEY_QUEUE_MAX - TS_QUEUE_ROOM) return;
        TermEvent e;
        int r = terminal_next_event(&e, false, 1);
        if (r < 0) return;
        if (r == 0) {
            term_hung_up = 1;
            return;
        }
        if (e.kind == TE_KEY) ts_push_key(e);
        else if (e.kind == TE_PASTE_BEGIN) ts_in_paste = true;
        // A mouse report, a stray paste end or an undescribed sequence: nothing.
    }
}

void term_paste_unread() {
    if (ts_paste_at > 0) ts_paste_at--;
}

bool term_paste_waiting() { return ts_paste_at < ts_paste.size(); }

bool term_paste_take(char32_t *c) {
    if (ts_paste_at >= ts_paste.size()) return false;
    *c = ts_paste[ts_paste_at++];
    return true;
}

int32_t term_session_code() {
    // The screen read's decoder, when a form is shown, is for the screen read's keys only.
    struct Aside {
        TtKeyDecoder saved = tt_key_decoder;
        Aside() { tt_key_decoder = nullptr; }
        ~Aside() { tt_key_decoder = saved; }
    } aside;
    return tt_input_code(0);
}

int32_t term_session_wait_key() {
    for (;;) {
        if (intr_term_signal) err_terminate();
        // A resize signalled before a key came is taken before the key acts: the line is drawn
        // and ⎕PW set for the width the user saw when pressing it (keys already waiting on the
        // terminal are read ahead of the resize's own wake-up).
        terminal_resized_take();
        // An interrupt first: the queue's look at a key posted behind its message pumps, which
        // would raise it.
        if (intr_weak || intr_pending || thread_interrupt_pending()) return TERM_CODE_INTERRUPT;
        if (ts_paste_at < ts_paste.size()) return TERM_CODE_PASTE;
        if (KeyQueue.count > 0 && kbd_queue_ready() == 1) return 1;
        if (term_hung_up) return 0;
        if (terminal_key_buffered()) {
            term_keys_fill();
            if (KeyQueue.count > 0 || ts_paste_at < ts_paste.size() || term_hung_up) continue;
        }
        uint64_t shown = pump_line_shown_again;
        int r = msg_pump_wait_readable(terminal_fd, &tty_timed_out, PUMP_WAIT_SESSION);
        if (pump_line_shown_again != shown) term_line_shown_again();
        if (r == 0 && term_hung_up) return 0;
        if (r == 0) {
            tty_end_input();
            err_raise(EN_TIMEOUT, 0, 0, "aplio", 619);
        }
        if (r < 0) {
            if (intr_term_signal) err_terminate();
            if (term_hung_up) return 0;
            return TERM_CODE_INTERRUPT;
        }
        if (r == 1) {
            // A byte at a time, but a paste (which is all ours) whole.
            if (terminal_key_fill(0, ts_in_paste ? TERMINAL_READ_ALL : 1) < 0) term_hung_up = 1;
            term_keys_fill();
        }
    }
}
