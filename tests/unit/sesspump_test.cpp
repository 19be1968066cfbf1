// The interpreter thread's message pump, keyboard queue and ⎕RTL timer on qwin with the
// virtual clock: the pending error, dropped messages of deleted objects, WM_QUIT, the drain's
// heap and registers, the jump to the main loop, dialog navigation, the queue's limits and
// readers, the timer's 60-second steps, and the waits that another thread ends.
#include <gtest/gtest.h>

#include <atomic>
#include <fcntl.h>
#include <string>
#include <thread>
#include <unistd.h>
#include <vector>

#include "childproc.h"
#include "core/aplmain.h"
#include "core/ctxjmp.h"
#include "err.h"
#include "files/trans.h"
#include "editor/open.h"
#include "gui/events/dq.h"
#include "gui/events/evqueue.h"
#include "gui/guiobj.h"
#include "gui/windows/winprops.h"
#include "guitest.h"
#include "harness.h"
#include "host/window/dialogs.h"
#include "host/window/dlgnav.h"
#include "host/window/keyboard.h"
#include "host/window/msgloop.h"
#include "host/window/qwin_test.h"
#include "interrupt.h"
#include "memory/ws.h"
#include "session/keytable.h"
#include "session/pump.h"
#include "session/winhelp.h"
#include "threads/xthread.h"

namespace {

std::vector<uint32_t> sesspump_seen;
int sesspump_heap_seen = -1;
int32_t sesspump_wait_seen = -1;
int32_t sesspump_action;

int64_t sesspump_proc(QwHwnd h, uint32_t msg, uint64_t wp, int64_t lp) {
    if (msg >= WM_USER) {
        sesspump_seen.push_back(msg);
        sesspump_heap_seen = ws_current_heap();
        sesspump_wait_seen = DqWaitState;
        if (sesspump_action) pending_main_action = sesspump_action;
    }
    if (msg == WM_KEYDOWN) sesspump_seen.push_back(msg);
    return qw_def_window_proc(h, msg, wp, lp);
}

void sesspump_quit() { err_raise(EN_DOMAIN, 0, 0, "test-quit", 1); }

class SessPump : public ::testing::Test {
protected:
    QwHwnd win = 0;
    int saved_started = 0;
    void SetUp() override {
        harness_begin();
        saved_started = err_main_started;
        err_main_started = 1;
        qwt_reset();
        sesspump_seen.clear();
        sesspump_action = 0;
        KeyQueue.head = KeyQueue.count = 0;
        QwClassInfo c{u"SessPumpWin", sesspump_proc, 0, 0};
        ASSERT_NE(qw_register_class(&c), 0u);
        win = qw_create_window(0, u"SessPumpWin", u"", 0, 0, 0, 100, 100, 0, 0, 0);
    }
    void TearDown() override {
        rtl_timer_set(0, nullptr);
        KeyQueue.head = KeyQueue.count = 0;
        dlg_active_window = 0;
        wprop_clear();
        qwt_reset();
        qwt_clock_from_setting();
        err_main_started = saved_started;
        harness_end();
    }
};

TEST_F(SessPump, PendingErrorRaisedBeforeAnyWait) {
    for (int32_t en : {1007, 55}) {
        qw_post(win, WM_USER, 0, 0);
        msg_pump_error = en;
        EXPECT_EQ(err_guarded([] { msg_pump_once(); }), (uint32_t)en);
        EXPECT_STREQ(err_last_record().source, "w3fsio");
        EXPECT_EQ(err_last_record().line, 1480);
        EXPECT_EQ(msg_pump_error, 0);
        EXPECT_TRUE(sesspump_seen.empty());  // raised before the message was taken
        msg_pump_once();
        EXPECT_EQ(sesspump_seen.size(), 1u);
        sesspump_seen.clear();
    }
}

TEST_F(SessPump, DeletedObjectsLoseMessagesAndQuitGoesToTheQuitRoutine) {
    QwHwnd gone = qw_create_window(0, u"SessPumpWin", u"", 0, 0, 0, 10, 10, 0, 0, 0);
    wprop_set(gone, WPROP_OBJECT, 77);  // no object 77 exists
    qw_post(gone, WM_USER + 1, 0, 0);
    qw_post(win, WM_USER + 2, 0, 0);
    msg_pump_pending(1);
    EXPECT_EQ(sesspump_seen, (std::vector<uint32_t>{WM_USER + 2}));
    void (*saved)() = app_quit_handler;
    app_quit_handler = sesspump_quit;
    qw_post_quit(0);
    EXPECT_EQ(err_guarded([] { msg_pump_once(); }), (uint32_t)EN_DOMAIN);
    EXPECT_STREQ(err_last_record().source, "test-quit");
    EXPECT_EQ(msg_in_pump, 0);
    app_quit_handler = saved;
}

TEST_F(SessPump, DrainKeepsHeapRegistersAndWaitState) {
    uint64_t saves = msg_pump_register_saves;
    Word r1 = reg_ctx.regs[1].value;
    EXPECT_EQ(msg_pump_pending(1), 0);
    EXPECT_EQ(msg_pump_register_saves, saves);  // nothing queued: nothing saved
    EXPECT_EQ(reg_ctx.regs[1].value, r1);
    qw_post(win, WM_USER, 0, 0);
    qw_post(win, WM_USER, 0, 0);
    int before = ws_select_heap(5);
    EXPECT_EQ(msg_pump_pending(1), 0);
    EXPECT_EQ(ws_current_heap(), 5);
    ws_select_heap(before);
    EXPECT_EQ(sesspump_seen.size(), 2u);
    EXPECT_EQ(sesspump_heap_seen, 4);
    EXPECT_EQ(sesspump_wait_seen, 3);
    EXPECT_EQ(DqWaitState, 0);
    EXPECT_EQ(msg_pump_register_saves, saves + 1);
}

TEST_F(SessPump, PendingActionJumpsToTheMainLoop) {
    CtxJmpBuf saved = interp_control_point;
    sesspump_action = 55;
    qw_post(win, WM_USER, 0, 0);
    volatile int reached = 0;
    int action = ctx_setjmp(&interp_control_point);
    if (action == 0) {
        msg_pump_once();
        reached = 1;
    }
    interp_control_point = saved;
    EXPECT_EQ(action, 55);
    EXPECT_EQ(reached, 0);
    EXPECT_EQ(pending_main_action, 0);
    EXPECT_EQ(msg_in_pump, 0);
    EXPECT_EQ(sesspump_seen.size(), 1u);  // after the message
    // A jump out of a wait for input takes the descriptor out of the pump's wait, and the wait's
    // state with it (the message saw the session's wait).
    int p[2];
    ASSERT_EQ(pipe(p), 0);
    qw_post(win, WM_USER, 0, 0);
    int stop = 0;
    if (ctx_setjmp(&interp_control_point) == 0) {
        msg_pump_wait_readable(p[0], &stop, PUMP_WAIT_SESSION);
        reached = 1;
    }
    interp_control_point = saved;
    EXPECT_EQ(reached, 0);
    EXPECT_EQ(sesspump_wait_seen, 3);
    EXPECT_EQ(DqWaitState, 0);
    EXPECT_FALSE(qw_unwatch_fd(p[0]));
    close(p[0]);
    close(p[1]);
}

TEST_F(SessPump, DialogFilterNavigatesTheActiveDialog) {
    qw_dialog_classes_ensure();
    QwHwnd dlg = qw_create_window(0, u"#32770", u"D", WS_POPUP | WS_VISIBLE, 0, 0, 200, 100, 0, 0, 0);
    QwHwnd a = qw_create_window(0, u"Button", u"A", WS_CHILD | WS_VISIBLE | WS_TABSTOP, 0, 0, 20, 20, dlg, 11, 0);
    qw_create_window(0, u"Static", u"-", WS_CHILD | WS_VISIBLE, 0, 30, 20, 20, dlg, 12, 0);
    QwHwnd c = qw_create_window(0, u"Button", u"C", WS_CHILD | WS_VISIBLE | WS_TABSTOP, 0, 60, 20, 20, dlg, 13, 0);
    dlg_active_window = dlg;
    qw_set_focus(a);
    QwMsg tab{a, WM_KEYDOWN, (uint64_t)VK_TAB, 0, 0};
    EXPECT_TRUE(msg_dialog_filter(&tab));
    EXPECT_EQ(qw_get_focus(), c);
    tab.hwnd = c;
    EXPECT_TRUE(msg_dialog_filter(&tab));
    EXPECT_EQ(qw_get_focus(), a);  // round again
    QwMsg outside{win, WM_KEYDOWN, (uint64_t)VK_TAB, 0, 0};
    EXPECT_FALSE(msg_dialog_filter(&outside));
    qw_post(win, WM_KEYDOWN, VK_TAB, 0);
    msg_pump_once();
    // Not an object's window: asked for a key command first (both answer 0), then dispatched.
    EXPECT_EQ(sesspump_seen, (std::vector<uint32_t>{MSG_KEY_COMMAND_ASK, MSG_KEY_COMMAND_ASK2, WM_KEYDOWN}));
    EXPECT_EQ(qw_get_focus(), a);
}

TEST_F(SessPump, QueueLimitsAndLiterals) {
    uint32_t beeps = qwt_beeps();
    for (int i = 0; i < KEY_QUEUE_MAX; i++) ASSERT_EQ(kbd_queue_push(i + 1), 1);
    EXPECT_EQ(kbd_queue_push(999), 0);
    EXPECT_EQ(kbd_queue_post_key(998), 0);
    EXPECT_EQ(qwt_beeps(), beeps + 2);
    EXPECT_EQ(KeyQueue.count, KEY_QUEUE_MAX);
    for (int i = 0; i < KEY_QUEUE_MAX; i++) ASSERT_EQ(kbd_queue_take(0), i + 1);
    EXPECT_EQ(kbd_queue_take(0), -2);
    EXPECT_EQ(kbd_queue_ready(), -1);
    for (int32_t ch : {8, 9, 10, 13, 27}) kbd_queue_push_literal(ch);
    EXPECT_EQ(KeyQueue.count, 0);
    kbd_queue_push_literal(65);
    EXPECT_EQ(kbd_queue_take(0), KEY_PASS_NEXT);
    EXPECT_EQ(kbd_queue_take(0), 65);
}

// A beep writes BEL to standard error when that is a terminal (a pseudo-terminal here), and
// nothing when it is not.
TEST_F(SessPump, BeepRingsOnlyATerminal) {
    int master = posix_openpt(O_RDWR | O_NOCTTY);
    ASSERT_GE(master, 0);
    ASSERT_EQ(grantpt(master), 0);
    ASSERT_EQ(unlockpt(master), 0);
    int slave = open(ptsname(master), O_RDWR | O_NOCTTY);
    ASSERT_GE(slave, 0);
    int p[2];
    ASSERT_EQ(pipe(p), 0);
    fflush(stderr);
    int saved = dup(2);
    dup2(slave, 2);
    qw_message_beep(MB_OK);
    dup2(p[1], 2);
    qw_message_beep(MB_OK);
    dup2(saved, 2);
    close(saved);
    char got[8];
    EXPECT_EQ(read(master, got, sizeof got), 1);
    EXPECT_EQ(got[0], '\a');
    close(p[1]);
    EXPECT_EQ(read(p[0], got, sizeof got), 0);
    for (int fd : {p[0], slave, master}) close(fd);
}

TEST_F(SessPump, PostedKeysWaitForTheirMessage) {
    qw_post(win, WM_USER + 5, 0, 0);
    kbd_queue_post_key(66);
    EXPECT_EQ(KeyQueue.count, 1);
    EXPECT_EQ(KeyQueue.entries[KeyQueue.head].flags & KEY_READY, 0u);
    EXPECT_EQ(kbd_queue_peek_code(), 66);  // pumped until the release ran
    EXPECT_EQ(sesspump_seen, (std::vector<uint32_t>{WM_USER + 5}));  // the earlier message first
    EXPECT_EQ(kbd_queue_take(1), 66);
    // Code 0 is skipped by every reader; a flush keeps -91 and -90 in order.
    for (int32_t c : {0, 5, -90, 0, 7, -91}) kbd_queue_push(c);
    EXPECT_EQ(kbd_queue_peek_code(), 5);
    kbd_queue_flush();
    int32_t code, extra;
    kbd_queue_take_entry(&code, &extra);
    EXPECT_EQ(code, -90);
    EXPECT_EQ(kbd_queue_take(0), -91);
    EXPECT_EQ(kbd_queue_take(0), -2);
}

TEST_F(SessPump, KeyDownReadsModifiers) {
    qwt_set_key_state(20, 1);  // Caps Lock toggled on
    kbd_key_down(20);
    EXPECT_EQ(KeyModifierFlags & 8, 8);
    EXPECT_EQ(KeyQueue.count, 0);
    qwt_set_key_state(16, (int16_t)0x8000);
    kbd_key_down(16);
    kbd_key_down(65);
    int32_t code, extra;
    kbd_queue_take_entry(&code, &extra);
    EXPECT_EQ(code, 1);
    EXPECT_EQ(extra, -1);
    kbd_queue_take_entry(&code, &extra);
    EXPECT_EQ(code, 65);
    EXPECT_EQ(extra, 0);
    qwt_set_key_state(16, 0);
    qwt_set_key_state(20, 0);
    kbd_read_modifiers();
}

// Stream 0 from the keyboard queue: keys pushed as a window pushes them (kbd_key_down with the
// modifiers held, a typed character as a literal) read as the keyboard command table's codes; a
// key with no command is passed over, a user's key counts first, and an empty queue asks the
// reader's wait.
TEST_F(SessPump, QueuedKeysReadAsTheirCommands) {
    tt_queue_input = 1;
    tt_queue_wait = [] { return (int32_t)0; };
    auto key = [](int32_t vk, int32_t mods) {
        KeyModifierFlags = mods;
        kbd_key_down(vk);
        KeyModifierFlags = 0;
    };
    struct Case {
        int32_t vk, mods, code;
    } cases[] = {{VK_LEFT, 0, -11},    {VK_LEFT, HOTKEYF_CONTROL, -68}, {VK_RIGHT, HOTKEYF_CONTROL, -69},
                 {VK_HOME, 0, -19},    {VK_END, 0, -18},               {VK_DELETE, 0, -25},
                 {VK_BACK, 0, -27},    {VK_UP, 0, -8},                 {VK_RETURN, 0, -4},
                 {VK_TAB, 0, -85},     {VK_PRIOR, 0, -12},             {VK_F1 + 2, 0, -259},
                 {VK_F1, HOTKEYF_SHIFT, -269}};
    for (const Case &c : cases) {
        key(c.vk, c.mods);
        EXPECT_EQ(tt_input_code(0), c.code) << c.vk << " " << c.mods;
    }
    key('Q', HOTKEYF_ALT);  // no command: passed over
    kbd_queue_push(KEY_PASS_NEXT);
    kbd_queue_push(U'⍳');
    EXPECT_EQ(tt_input_code(0), (int32_t)U'⍳');
    kbd_queue_push(KEY_PASS_NEXT);
    kbd_queue_push(' ');
    EXPECT_EQ(tt_input_code(0), -26) << "a blank is the destructive space";
    kbd_queue_push(TT_CODE_AS_IS);
    kbd_queue_push(-7);
    EXPECT_EQ(tt_input_code(0), -7);
    kbd_set_configured_key(-35, VK_F1 + 5, HOTKEYF_CONTROL);
    key(VK_F1 + 5, HOTKEYF_CONTROL);
    EXPECT_EQ(tt_input_code(0), -35) << "the user's key for BK";
    kbd_reset_bindings();
    // A screen read's own decoder, while it decodes, comes first (its codes are the screen
    // manager's); a stream not its own goes to the queue.
    tt_key_decoder = [](int) { return (int32_t)-20; };
    key(VK_HOME, 0);
    EXPECT_EQ(tt_input_code(0), -20);
    tt_key_decoder = [](int) { return TT_CODE_AS_IS; };
    EXPECT_EQ(tt_input_code(0), -19) << "the queued Home";
    tt_key_decoder = nullptr;
    EXPECT_EQ(tt_input_code(0), 0) << "nothing queued: the wait's answer";
    tt_queue_input = 0;
    tt_queue_wait = nullptr;
}

std::vector<uint64_t> sesspump_fired;
void sesspump_rtl(int32_t v) { sesspump_fired.push_back(qw_now_ms() + (uint64_t)v); }

TEST_F(SessPump, RtlTimerStepsInMinutes) {
    sesspump_fired.clear();
    rtl_timer_set(150, sesspump_rtl);
    while (sesspump_fired.empty() && qw_now_ms() < 400000) msg_pump_once();
    EXPECT_EQ(sesspump_fired, (std::vector<uint64_t>{150000}));
    msg_pump_once();  // stopped: nothing more comes
    EXPECT_EQ(sesspump_fired.size(), 1u);
    uint64_t start = qw_now_ms();
    rtl_timer_set(5, sesspump_rtl);
    while (sesspump_fired.size() < 2 && qw_now_ms() < start + 100000) msg_pump_once();
    EXPECT_EQ(sesspump_fired.back(), start + 5000);
    rtl_timer_set(7, sesspump_rtl);
    rtl_timer_set(0, sesspump_rtl);
    msg_pump_once();
    EXPECT_EQ(sesspump_fired.size(), 2u);
}

// ---- Waits that another thread ends ----

// Polls until the thread tid of this process sleeps in the epoll wait.
bool sesspump_in_epoll(pid_t tid) { return task_in_epoll_wait(("self/task/" + std::to_string(tid)).c_str()); }

std::atomic<uint64_t> sesspump_poster;  // the posting thread's id once it posts
std::atomic<bool> sesspump_gave_up;

// Ready (1) once the poster's record has been served and freed; 0 when the watchdog gave up.
int32_t sesspump_record_served() {
    if (sesspump_gave_up) return 0;
    uint64_t id = sesspump_poster.load();
    if (!id) return -1;
    for (XThreadReq *r = xthread_list(); r; r = r->next)
        if (r->os_thread == id) return -1;
    return 1;
}

// A thread posts a request (its record marked ended) while kbd_wait_until sleeps in the pump:
// the post wakes the wait, which serves the request (the record is freed) and sees it done.
TEST_F(SessPump, KeyWaitServesAnotherThreadsRequest) {
    sesspump_poster = 0;
    sesspump_gave_up = false;
    std::atomic<bool> done{false};
    qw_posters_add(1);  // the virtual clock's wait then waits for real
    pid_t me = gettid();
    std::thread poster([&] {
        EXPECT_TRUE(sesspump_in_epoll(me));
        sesspump_poster = xthread_self();
        XThreadReq t{};
        xthread_post(xthread_self(), XS_ENDED, &t, nullptr);
        // The watchdog: a wait that did not serve the request is woken to give up.
        for (int i = 0; i < 5000 && !done; i++) usleep(1000);
        if (!done) {
            sesspump_gave_up = true;
            qw_wake_all();
        }
    });
    int32_t r = kbd_wait_until(sesspump_record_served);
    done = true;
    poster.join();
    qw_posters_add(-1);
    EXPECT_EQ(r, 1);
}

// An interrupt from another thread ends a wait for input at once, with nothing raised.
TEST_F(SessPump, AnInterruptEndsAWaitForInput) {
    int p[2];
    ASSERT_EQ(pipe(p), 0);
    pid_t me = gettid();
    std::atomic<bool> done{false};
    std::thread operator_thread([&] {
        EXPECT_TRUE(sesspump_in_epoll(me));
        interrupt_weak();
        // The watchdog: a wait the interrupt did not end is ended by input (and fails).
        for (int i = 0; i < 5000 && !done; i++) usleep(1000);
        if (!done) {
            EXPECT_EQ(write(p[1], "w", 1), 1);
        }
    });
    int stop = 0;
    EXPECT_EQ(msg_pump_wait_readable(p[0], &stop), -1);
    done = true;
    operator_thread.join();
    intr_weak = 0;
    // Input that is there already ends it at once; a regular file always has input.
    ASSERT_EQ(write(p[1], "x", 1), 1);
    EXPECT_EQ(msg_pump_wait_readable(p[0], &stop), 1);
    close(p[0]);
    close(p[1]);
    int file = open("/proc/self/exe", O_RDONLY);
    EXPECT_EQ(msg_pump_wait_readable(file, &stop), 1);
    close(file);
}

// ---- Ready GUI events while the interpreter waits ----

int sesspump_pipe_in = -1;
uint64_t sesspump_writer;
// A thread timer that writes a line to the pipe once: the wait can only end through it.
void sesspump_write_line(QwHwnd, uint32_t, uint64_t, uint64_t) {
    qw_kill_timer(0, sesspump_writer);
    EXPECT_EQ(write(sesspump_pipe_in, "x\n", 2), 2);
}

int sesspump_defaults;
int sesspump_default_seen(Word, int64_t, int, int) {
    sesspump_defaults++;
    return 1;
}
int sesspump_polls;
int32_t sesspump_default_ran() {
    if (sesspump_defaults) return 1;
    return ++sesspump_polls > 3 ? 0 : -1;
}


// The session's wait for a line runs a ready event's callback and goes on waiting; the other
// waits for a descriptor (⎕ARBIN) leave it queued.
TEST_F(SessPump, TheSessionsWaitRunsReadyEvents) {
    guitest_objects_begin();
    harness_run({u"'F'⎕WC'Form' ('Event' 'MouseDown' 'cb')", u"n←0", u"cb←{n+←1 ⋄ 1}"});
    Word form = gui_index_of_name(u"F", 1);
    int p[2];
    ASSERT_EQ(pipe(p), 0);
    sesspump_pipe_in = p[1];
    char line[8];
    int stop = 0;
    for (int idle : {0, 1}) {
        qdq_post_event(EV_MOUSEDOWN, form, GuiEventArgs{}, 0);
        sesspump_writer = qw_set_timer(0, 0, 10, sesspump_write_line);
        Word depth = frame_list_depth();
        EXPECT_EQ(msg_pump_wait_readable(p[0], &stop, idle), 1);
        EXPECT_EQ(read(p[0], line, sizeof line), 2);
        EXPECT_EQ(frame_list_depth(), depth);
        EXPECT_EQ(harness_run({u"n"}).output, idle ? "2\n" : "0\n") << idle;
        if (!idle) {
            EXPECT_EQ(dq_run_idle_events(), 1) << "the event stayed queued";
            EXPECT_EQ(dq_run_idle_events(), 0);
        }
    }
    close(p[0]);
    close(p[1]);
    EXPECT_EQ(harness_drop_direct_calls(), 0);
    guitest_objects_end();
}

// kbd_wait_until runs ready events between polls, but not while an ⎕ED edit is open.
TEST_F(SessPump, KeyWaitRunsReadyEventsOutsideAnEdit) {
    guitest_objects_begin();
    Word form = guitest_create(GC_FORM, GUI_ROOT);
    auto saved = qdq_default_hook;
    qdq_default_hook = sesspump_default_seen;
    sesspump_defaults = 0;
    for (int32_t editing : {1, 0}) {
        jedit_ed_in_progress = editing;
        sesspump_polls = 0;
        qdq_post_event(EV_TIMER, form, GuiEventArgs{}, 0);
        EXPECT_EQ(kbd_wait_until(sesspump_default_ran), editing ? 0 : 1) << editing;
        EXPECT_EQ(sesspump_defaults, editing ? 0 : 2) << "both events ran together";
    }
    qdq_default_hook = saved;
    guitest_objects_end();
}

}  // namespace
