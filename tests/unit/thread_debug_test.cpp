// The thread services of the development environment: the texts, the refusals and the start of
// )TID, pausing and resuming, the state indicator of all threads when its listing fails, session
// input, trace windows; and the console rule and setting order of the command launcher.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "app.h"
#include "census.h"
#include "config.h"
#include "core/aplmain.h"
#include "core/ctxjmp.h"
#include "core/dfn/dfn.h"
#include "core/parseint.h"
#include "core/si.h"
#include "err.h"
#include "memory/pockutil.h"
#include "memory/regs.h"
#include "memory/walks/wscheck.h"
#include "names/siwalk.h"
#include "scalar/sf.h"
#include "testheap.h"
#include "threads/cmdlaunch.h"
#include "threads/thread_debug.h"
#include "threads/thread_life.h"
#include "threads/thread_table.h"

namespace {

struct ThreadDebug : ::testing::Test {
    void SetUp() override {
        testheap_real_init(64 << 20);
        sf_tables_init();
        ws_make_clear();
        thread_debug_options = 0;
    }
    void TearDown() override {
        thread_debug_options = 0;
        reg_release_all();
        EXPECT_EQ(census_faults(), 0);
        testheap_real_free();
    }
};

// A suspended function frame with a trace-window id on the live chain.
Word *push_fn(int window, int subtype = FNF_SUSPENDED) {
    Word *f = frame_push_class(FN_FRAME_WORDS, FC_FN, subtype);
    f[2] |= FN_FRAME_BIT;
    f[FNW_TRACER] = (Word)window;
    return f;
}

// A thread's own frames: function frames with these windows (top first), ended by its marker.
Word own_chain(const std::vector<int> &windows) {
    Word keep = reg_ctx.frame_list;
    reg_ctx.frame_list = ws_word(frame_new(0x49, 1, 1));
    for (size_t i = windows.size(); i-- > 0;) push_fn(windows[i]);
    Word chain = reg_ctx.frame_list;
    reg_ctx.frame_list = keep;
    return chain;
}

// A thread record behind the running one, with its own frames and, when given, its parent.
Word *add_thread(uint32_t number, int code, const std::vector<int> &windows = {},
                 Word *parent = nullptr) {
    LocalRoot chain;
    roots_link(&chain, own_chain(windows));
    Word *t = frame_new(0x49, TR_WORDS - 5, TR_COUNTED);
    t[TR_NUMBER] = number;
    t[TR_WAIT] = code;
    t[TR_FRAMES] = chain.value;
    roots_unlink(&chain);
    if (parent) {
        ws_add_ref(ws_word(parent));
        t[TR_PARENT] = ws_word(parent);
    }
    thread_insert_record(t);
    return thread_by_number(number);
}

std::u16string caption(uint32_t number, Word size) {
    std::vector<char16_t> b((size_t)size + 1, u'?');
    Word n = thread_caption(number, b.data(), size);
    return std::u16string(b.data(), (size_t)n);
}

void set_name(Word *t, const char16_t *name) {
    Word v = ws_word(pk_vector_from_wstr(name));
    slot_release(&t[TR_NAME]);
    t[TR_NAME] = v;
}

TEST_F(ThreadDebug, Texts) {
    Word *t = add_thread(3, WC_DELAY);
    struct Row {
        const char16_t *name;
        Word size;
        uint32_t number;
        std::u16string want;
    } rows[] = {
        {u"worker", 64, 3, u"Tid:3 (worker)"},
        {nullptr, 64, 3, u"Tid:3"},
        {u"worker", 20, 3, u""},
        {u"worker", 21, 3, u"Tid:3 (worker)"},
        {u"abcdefghijklm", 22, 3, u"Tid:3 (abcdefghijklm)"},
        {u"abcdefghijklm", 21, 3, u"Tid:3"},
        {u"worker", 64, 9, u""},
        {u"a-name-much-too-long-for-the-buffer", 30, 3, u"Tid:3"},
        {u"w", 10 + 21, 3, u"Tid:3 (w)"},
    };
    for (const Row &r : rows) {
        t = thread_by_number(3);
        if (r.name) set_name(t, r.name);
        else slot_release(&t[TR_NAME]);
        EXPECT_EQ(caption(r.number, r.size), r.want) << r.size;
    }

    EXPECT_EQ(std::u16string(thread_state_text(0)), u"Session");
    thread_set_flags(0, 0, TF_SESSION);
    EXPECT_EQ(std::u16string(thread_state_text(0)), u"(no stack)");
    EXPECT_EQ(std::u16string(thread_state_text(3)), u"⎕DL");
    thread_by_number(3)[TR_WAIT] = WC_TSYNC_DONE;
    EXPECT_EQ(std::u16string(thread_state_text(3)), u"⎕TSYNC");
    thread_by_number(3)[TR_WAIT] = 99;
    EXPECT_EQ(std::u16string(thread_state_text(3)), u"");
    push_fn(0);
    EXPECT_EQ(std::u16string(thread_state_text(0)), u"Suspended");

    EXPECT_EQ(std::u16string(thread_run_text(3)), u"Normal");
    thread_set_flags(3, TF_PAUSED, TF_PAUSED);
    EXPECT_EQ(std::u16string(thread_run_text(3)), u"Paused");
    EXPECT_EQ(std::u16string(thread_run_text(8)), u"Terminated");
}

TEST_F(ThreadDebug, SwitchRefusesWhatItCannotResume) {
    for (int code : {14, 20, 22, 25, 28, 31, 84, 85}) {
        add_thread(5, code);
        EXPECT_EQ(thread_switch_to(5, 0), -1) << code;
        EXPECT_EQ(thread_current_tid(), 0u);
        thread_remove(1);
    }
    EXPECT_EQ(thread_switch_to(6, 0), -1) << "no such thread";
    // Frames lent without a marker that names the thread.
    Word *t = add_thread(5, WC_DELAY);
    slot_release(&t[TR_FRAMES]);
    EXPECT_EQ(thread_switch_to(5, 0), -1);
    thread_remove(1);
    // A running line on top of the session thread cannot be left.
    add_thread(5, WC_DELAY, {0});
    Word *f = push_fn(0, FNF_RUNNING);
    EXPECT_EQ(thread_switch_to(5, 0), -1);
    f[2] = (f[2] & ~(Word)0xFF0) | (Word)FNF_SUSPENDED << 4;
    for (int code : {15, 16, 17, 18, 19, 21, 23, 29, 30}) {
        thread_by_number(5)[TR_WAIT] = code;
        EXPECT_EQ(thread_switch_to(5, 0), 0) << code;
        EXPECT_EQ(thread_current_tid(), 5u);
        EXPECT_EQ(thread_session_tid(), 5);
        EXPECT_EQ(thread_switch_to(0, 0), 5);
        EXPECT_EQ(thread_current_tid(), 0u);
        EXPECT_EQ(frame_subtype(pi_top_frame()), FNF_SUSPENDED) << "thread 0's frames are back";
    }
    EXPECT_EQ(thread_switch_to(0, 0), 0) << "the running thread";
}

TEST_F(ThreadDebug, SwitchStartsAThreadThatNeverRan) {
    add_thread(7, WC_PENDING);
    CtxJmpBuf saved = interp_control_point;
    volatile int landed = ctx_setjmp(&interp_control_point);
    if (landed == 0) {
        thread_switch_to(7, 0);
        ADD_FAILURE() << "no start";
    }
    interp_control_point = saved;
    EXPECT_EQ(landed, WC_STARTING);
    Word *t = thread_running();
    EXPECT_EQ(t[TR_NUMBER], 7);
    EXPECT_EQ(t[TR_WAIT], WC_STARTING);
    EXPECT_TRUE(t[TR_FLAGS] & TF_INTERRUPT);
    EXPECT_TRUE(PFUNCTION());
    slot_release(&PFUNCTION());
}

TEST_F(ThreadDebug, Pausing) {
    thread_set_flags(0, 0, TF_SESSION);
    add_thread(1, WC_DELAY, {0});
    add_thread(2, WC_SESSION);
    thread_set_flags(2, TF_SESSION, TF_SESSION);
    // Thread 0 has only its base frame; thread 2 serves the session.
    EXPECT_EQ(thread_toggle_pause(0), 0);
    EXPECT_FALSE(thread_is_paused(0));
    EXPECT_EQ(thread_toggle_pause(2), 0);
    EXPECT_FALSE(thread_is_paused(2));
    EXPECT_EQ(thread_toggle_pause(1), 0);
    EXPECT_TRUE(thread_is_paused(1));
    EXPECT_EQ(thread_toggle_pause(1), 1);
    EXPECT_FALSE(thread_is_paused(1));

    threads_pause_all(1);
    EXPECT_FALSE(thread_is_paused(0));
    EXPECT_TRUE(thread_is_paused(1));
    EXPECT_FALSE(thread_is_paused(2));
    threads_pause_all(0);
    for (uint32_t n : {0u, 1u, 2u}) EXPECT_FALSE(thread_is_paused(n));

    // On an error: the thread in error serves the session, the busy ones stop unless an
    // interrupt is on its way to them or they hold interrupts off.
    add_thread(3, WC_DELAY, {0});
    add_thread(4, WC_DELAY, {0});
    thread_set_flags(3, TF_INTERRUPT, TF_INTERRUPT);
    thread_set_flags(4, TF_HOLD_INTERRUPT, TF_HOLD_INTERRUPT);
    push_fn(0);
    thread_set_flags(0, TF_PAUSED, TF_PAUSED);
    threads_pause_on_error();
    EXPECT_EQ(thread_session_tid(), 0);
    EXPECT_FALSE(thread_is_paused(0));
    EXPECT_TRUE(thread_is_paused(1));
    EXPECT_TRUE(thread_is_paused(2)) << "no longer the session thread";
    EXPECT_FALSE(thread_is_paused(3));
    EXPECT_FALSE(thread_is_paused(4));

    // Resuming all passes the session on to the first other thread at the session.
    thread_by_number(1)[TR_WAIT] = WC_SESSION;
    threads_resume_all();
    for (uint32_t n : {0u, 1u, 2u, 3u, 4u}) EXPECT_FALSE(thread_is_paused(n));
    EXPECT_EQ(thread_wait_code(1), WC_DEFINED) << "its suspension goes on";
    EXPECT_FALSE(thread_running()[TR_FLAGS] & TF_SESSION);
    EXPECT_TRUE(thread_running()[TR_FLAGS] & TF_RESTART_LINE);
    Word first = 0;
    for (Word i = 1; i < thread_count(); i++)
        if (thread_entry(i)[TR_WAIT] == WC_SESSION) {
            first = thread_entry(i)[TR_NUMBER];
            break;
        }
    EXPECT_EQ(thread_session_tid(), (int32_t)first);
    EXPECT_EQ(first, 2);
}

// The frames each thread holds, top first.
std::vector<Word> frames_of(Word chain) {
    std::vector<Word> v;
    for (Word *f = ws_ptr(chain); f; f = ws_ptr(f[3])) v.push_back(ws_word(f));
    return v;
}

std::vector<Word> visited;
int fail_call;
void record_frame(void *) {
    visited.push_back(ws_word(si_cursor));
    if ((int)visited.size() == fail_call) err_raise(EN_DOMAIN, 0, 0, "test", 0);
}

TEST_F(ThreadDebug, ListingChainsAllThreadsAndGivesThemBack) {
    push_fn(1);
    Word *a = add_thread(1, WC_DELAY, {2}, thread_running());
    add_thread(2, WC_DELAY, {3, 4}, a);
    add_thread(3, WC_PENDING, {5});
    std::vector<Word> live = frames_of(reg_ctx.frame_list);
    std::vector<std::vector<Word>> own;
    for (Word i = 1; i < thread_count(); i++) own.push_back(frames_of(thread_entry(i)[TR_FRAMES]));
    std::vector<Word> two = frames_of(thread_by_number(2)[TR_FRAMES]);
    std::vector<Word> one = frames_of(thread_by_number(1)[TR_FRAMES]);

    // The guards of a running interpreter catch the error (before the main loop starts it
    // would go to the start-up point).
    err_main_started = 1;
    for (int fail : {0, 1, 4, 7}) {
        visited.clear();
        fail_call = fail;
        uint32_t en = err_guarded([] { si_list_threads(record_frame, 0, 0, 0); });
        EXPECT_EQ(en, fail ? (uint32_t)EN_DOMAIN : 0u) << fail;
        EXPECT_EQ(frames_of(reg_ctx.frame_list), live) << fail;
        for (Word i = 1; i < thread_count(); i++)
            EXPECT_EQ(frames_of(thread_entry(i)[TR_FRAMES]), own[i - 1]) << fail;
        for (Word i = 0; i < thread_count(); i++) EXPECT_EQ(thread_entry(i)[TR_MARK], 0);
        EXPECT_EQ(ws_check_guarded(), 0) << fail;
    }
    err_main_started = 0;
    // Deeper threads first, each section after a marker naming it; the pending one is left out.
    visited.clear();
    fail_call = 0;
    si_list_threads(record_frame, 0, 0, 0);
    ASSERT_EQ(visited.size(), 1 + two.size() + one.size() + live.size());
    size_t k = 1;
    for (Word f : two) EXPECT_EQ(visited[k++], f);
    for (Word f : one) EXPECT_EQ(visited[k++], f);
    for (Word f : live) EXPECT_EQ(visited[k++], f);
}

TEST_F(ThreadDebug, SessionInputWanted) {
    EXPECT_TRUE(session_input_wanted(0, 0));
    add_thread(1, WC_DELAY);
    thread_running()[TR_WAIT] = WC_DEFINED;
    EXPECT_FALSE(session_input_wanted(0, 0)) << "another thread runs, none at the session";
    EXPECT_FALSE(threads_any_at_session(0, 0));
    thread_by_number(1)[TR_WAIT] = WC_SESSION;
    EXPECT_TRUE(session_input_wanted(0, 0));
    EXPECT_FALSE(session_input_wanted(1, 1)) << "the one at the session skipped";
    thread_by_number(1)[TR_WAIT] = WC_DELAY;
    Word *f = push_fn(0, FNF_INPUT);
    EXPECT_TRUE(session_input_wanted(0, 0)) << "evaluated input on the live chain";
    (void)f;
}

TEST_F(ThreadDebug, TraceWindowsAndTheirThreads) {
    push_fn(0);
    push_fn(11);
    Word *a = add_thread(1, WC_DELAY, {21, 0, 22});
    add_thread(2, WC_DELAY, {31});
    EXPECT_EQ(frame_window(threads_find_traced(11)), 11);
    EXPECT_EQ(frame_window(threads_find_traced(22)), 22);
    EXPECT_EQ(threads_find_traced(40), nullptr);
    EXPECT_EQ(traced_frame_suspended(21), 1);
    EXPECT_EQ(traced_frame_suspended(40), 0);
    EXPECT_EQ(thread_of_trace_window(11, -5), 0);
    EXPECT_EQ(thread_of_trace_window(22, -5), 1);
    EXPECT_EQ(thread_of_trace_window(31, -5), 2);
    EXPECT_EQ(thread_of_trace_window(40, -5), -5);
    EXPECT_EQ(thread_of_trace_window(0, -5), 0) << "the session thread";
    EXPECT_EQ(thread_trace_window(1), 21);
    EXPECT_EQ(thread_trace_window(0), 11);
    EXPECT_EQ(thread_trace_window(9), -1);
    // Frames after a marker count as the thread it names: thread 1 with thread 2 lending it
    // a view of its frames.
    Word *b = add_thread(3, WC_DELAY, {41}, a);
    Word *m = ws_ptr(b[TR_FRAMES]);
    while (!thread_is_marker(m)) m = ws_ptr(m[3]);
    m[3] = a[TR_FRAMES];
    a[TR_FRAMES] = 0;
    ws_add_ref(ws_word(a));
    m[5] = ws_word(a);
    EXPECT_EQ(thread_of_trace_window(41, -5), 3);
    EXPECT_EQ(thread_of_trace_window(21, -5), 1);
    EXPECT_EQ(thread_of_trace_window(22, -5), 1);
    EXPECT_TRUE(thread_traced_at_session(11));
    // Given back, so that the records are released as they were made.
    a[TR_FRAMES] = m[3];
    m[3] = 0;
    slot_release(&m[5]);
}

TEST(CmdLaunch, WindowChoice) {
    struct Row {
        const char16_t *command;
        int visible;
    } rows[] = {
        {u"dir > out.txt", 1}, {u"a;b", 0},   {u"x>y;z", 0}, {u"a#>b", 0},
        {u"dir", 0},           {u"a;b>c", 1}, {u"a>b#;c", 1}, {u"", 0},
    };
    for (const Row &r : rows) {
        std::u16string c = r.command;
        EXPECT_EQ(cmd_window_choice(c.data(), c.size()), r.visible) << std::string(c.begin(), c.end());
    }
}

const char16_t *host_prefix(const char16_t *name) {
    return std::u16string(name) == u"cmd_prefix" ? u"host " : nullptr;
}

TEST(CmdLaunch, PrefixSettingOrder) {
    EXPECT_EQ(config_default_value(u"cmd_prefix"), nullptr);
    EXPECT_EQ(config_default_value(u"cmd_postfix"), nullptr);
    EXPECT_EQ(config_default_value(u"COMSPEC"), nullptr);
    unsetenv("cmd_prefix");
    EXPECT_EQ(config_get(u"cmd_prefix"), nullptr);
    setenv("cmd_prefix", "env ", 1);
    EXPECT_EQ(std::u16string(config_get(u"cmd_prefix")), u"env ");
    const char16_t *line = app_cmdline;
    app_cmdline = u"quorva cmd_prefix=line";
    EXPECT_EQ(std::u16string(config_get(u"cmd_prefix")), u"line") << "config_value before the environment";
    auto saved = app_host_lookup;
    app_host_lookup = host_prefix;
    EXPECT_EQ(std::u16string(config_get(u"cmd_prefix")), u"host ");
    app_host_lookup = saved;
    app_cmdline = line;
    unsetenv("cmd_prefix");
}

}  // namespace
