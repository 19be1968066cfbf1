// Synchronous callbacks: the run-now road of a window procedure that needs an answer before it
// returns, with APL callbacks defined through the harness.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "core/parseint.h"
#include "core/si.h"
#include "err.h"
#include "editor/fix.h"
#include "editor/search.h"
#include "editor/wintable.h"
#include "gui/events/dq.h"
#include "gui/events/evqueue.h"
#include "gui/events/evsync.h"
#include "gui/guiobj.h"
#include "gui/objlife.h"
#include "gui/props/setter.h"
#include "gui/windows/winprops.h"
#include "census_test.h"
#include "guitest.h"
#include "harness.h"
#include "host/window/user.h"
#include "ide/idewindows.h"
#include "host/draw/syscolor.h"
#include "memory/pockutil.h"
#include "memory/regs.h"
#include "threads/thread_life.h"
#include "threads/thread_table.h"

namespace {

constexpr int EV_SELECT_TEST = 30;

// The window whose property 42 the viewer's hook reads when the run posts its record, and what
// it read.
QwHwnd watched_window;
uint64_t marker_seen;
int watch_marker(Word, int, int mode) {
    if (mode == 4) marker_seen = wprop_get(watched_window, 42);
    return 0;
}

// The viewer's rows of raised events.
int raised_rows;
int watch_raised(Word, int, int mode) { return mode == 2; }
void count_row(const GuiSpyRow &) { raised_rows++; }

// Binds an object's event to a fresh value (an action text or number), which the binding takes.
void set_binding(Word index, int64_t event, Word *fresh) {
    LocalRoot v;
    roots_link(&v, ws_word(fresh));
    gui_event_set(index, event, v.value);
    roots_unlink(&v);
    slot_release(&v.value);
}

struct GuiSyncCallbacks : ::testing::Test {
    Word form = 0;
    int started = 0;
    void SetUp() override {
        guitest_begin();
        started = err_main_started;
        err_main_started = 1;  // errors take the hooks, as in a running session
        ASSERT_TRUE(harness_run({u"'F'⎕WC'Form'('Coord' 'Pixel')('Posn' 10 20)('Size' 100 200)", u"n←0",
                                 u"⎕FX 'r←count m' 'n←n+1' 'r←7'", u"⎕FX 'none m' 'n←n+1'",
                                 u"⎕FX 'r←gone m' '{}⎕EX''F''' 'r←1'"})
                        .errors.empty());
        form = gui_index_of_name(u"F", 1);
        ASSERT_NE(form, 0u);
        qdq_tracking_object = form;
    }
    void TearDown() override {
        qdq_tracking_object = 0;
        drain();
        err_main_started = started;
        guitest_end();
    }
    void bind(int64_t event, const char16_t *action) { set_binding(form, event, pk_vector_from_wstr(action)); }
    void bind_number(int64_t event, int32_t action) { set_binding(form, event, pk_int_scalar(action)); }
    static int64_t count() { return pk_item_as_int(ws_ptr(harness_value(u"n")), 0, -1); }
    static int queued(int event) {
        int k = 0;
        while (Word *r = qdq_next_event(0)) {
            k += (int)r[GER_EVENT] == event;
            Word w = ws_word(r);
            slot_release(&w);
        }
        return k;
    }
    static void drain() { queued(-1); }
    // A defined function running (not inside ⎕DQ): the frame's class word says so while it is
    // on the list.
    static void push_function_frame() {
        Word *f = frame_push(0, 1, 0);
        f[2] = (f[2] & ~(Word)0xF000) | (Word)FC_FN << 12;
    }
    static void pop_function_frame() {
        Word *f = pi_top_frame();
        f[2] = (f[2] & ~(Word)0xF000) | (Word)FC_SERVICE << 12;
        frame_pop();
    }
};

// The Configure codes of the callback's answers; the window property of a Configure in progress
// is put back afterwards.
TEST_F(GuiSyncCallbacks, ConfigureCodes) {
    ASSERT_TRUE(harness_run({u"veto←{0}", u"move←{(2↑⍵),5 6 70 80}", u"text←{'abc'}", u"yes←{1}",
                             u"bad←{⍵[99]}", u"short←{2↑⍵}", u"odd←{(2↑⍵),'a' 6 70 80}"})
                    .errors.empty());
    QwHwnd w = guitest_hwnd(form);
    struct Case {
        const char16_t *cb;
        int32_t code;
        QwRect rect;  // afterwards
    } cases[] = {
        {u"veto", -3, {20, 10, 220, 110}}, {u"move", 0, {6, 5, 86, 75}},    {u"text", 11, {20, 10, 220, 110}},
        {u"yes", 0, {20, 10, 220, 110}},   {u"bad", 3, {20, 10, 220, 110}}, {u"short", 0, {20, 10, 220, 110}},
        {u"odd", 11, {20, 10, 220, 110}},
    };
    watched_window = w;
    qdq_spy_watches = watch_marker;
    for (const Case &c : cases) {
        bind(EV_CONFIGURE, c.cb);
        wprop_set(w, 42, 0x1234);
        marker_seen = 1;
        QwRect r{20, 10, 220, 110};
        EXPECT_EQ(qdq_configure_event(form, 0, &r), c.code) << (const char *)std::u16string(c.cb).c_str();
        EXPECT_EQ(r.left, c.rect.left);
        EXPECT_EQ(r.top, c.rect.top);
        EXPECT_EQ(r.right, c.rect.right);
        EXPECT_EQ(r.bottom, c.rect.bottom);
        EXPECT_EQ(marker_seen, 0u) << "taken out while the callback runs";
        EXPECT_EQ(wprop_get(w, 42), 0x1234u);
        EXPECT_EQ(queued(EV_CONFIGURE), 0) << "run now, not queued";
    }
    qdq_spy_watches = nullptr;
    EXPECT_EQ(harness_drop_direct_calls(), 0);
}

TEST_F(GuiSyncCallbacks, ConfigureDeletingItsObjectIsGone) {
    bind(EV_CONFIGURE, u"gone");
    QwRect r{20, 10, 220, 110};
    EXPECT_EQ(qdq_configure_event(form, 0, &r), -2);
    EXPECT_EQ(gui_index_of_name(u"F", 1), 0u);
}

// Not run now: APL is running a function outside ⎕DQ, the window is not the one being dragged,
// or full-window dragging is off; the event is queued instead.
TEST_F(GuiSyncCallbacks, ConfigureQueuedWhenNotRunNow) {
    bind(EV_CONFIGURE, u"count");
    QwRect r{20, 10, 220, 110};
    push_function_frame();
    EXPECT_EQ(qdq_configure_event(form, 0, &r), 1);
    pop_function_frame();
    EXPECT_EQ(queued(EV_CONFIGURE), 1);
    qdq_tracking_object = 0;
    EXPECT_EQ(qdq_configure_event(form, 0, &r), 1);
    EXPECT_EQ(queued(EV_CONFIGURE), 1);
    qdq_tracking_object = form;
    qwt_set_system_parameter(SPI_GETDRAGFULLWINDOWS, 0);
    EXPECT_EQ(qdq_configure_event(form, 0, &r), 1);
    EXPECT_EQ(queued(EV_CONFIGURE), 1);
    EXPECT_EQ(count(), 0);
    qwt_set_system_parameter(SPI_GETDRAGFULLWINDOWS, 1);
    EXPECT_EQ(qdq_configure_event(form, 0, &r), 0);
    EXPECT_EQ(count(), 1);
}

// GetTipText: the fifth item shown (cut to the buffer), 0 keeps the tip, 1 or nothing none.
TEST_F(GuiSyncCallbacks, TipText) {
    ASSERT_TRUE(harness_run({u"'F.T'⎕WC'TreeView'", u"tip←{(4↑⍵),⊂'new tip'}", u"keep←{0}", u"one←{1}", u"echo←{⍵}"})
                    .errors.empty());
    form = gui_index_of_name(u"F.T", 3);
    ASSERT_NE(form, 0u);
    struct Case {
        const char16_t *cb;
        int32_t length, answer;
        const char16_t *text;
    } cases[] = {
        {u"tip", 32, 1, u"new tip"}, {u"tip", 4, 1, u"new"}, {u"keep", 32, 1, u"old"},
        {u"one", 32, 0, u"old"},     {u"none", 32, 0, u"old"}, {u"echo", 32, 1, u"old"},
    };
    for (const Case &c : cases) {
        bind(325, c.cb);
        char16_t buffer[32] = u"old";
        EXPECT_EQ(qdq_tip_text_event(form, 1, 2, buffer, c.length), c.answer) << (const char *)c.cb;
        EXPECT_EQ(std::u16string(buffer), std::u16string(c.text));
    }
    for (int32_t action : {0, -1}) {
        bind_number(325, action);
        char16_t buffer[8] = u"old";
        EXPECT_EQ(qdq_tip_text_event(form, 1, 2, buffer, 8), 1);
    }
    EXPECT_EQ(count(), 1) << "only the callback without result counted";
}

// Bindings other than a callback are not run; a callback's integer result is the answer.
TEST_F(GuiSyncCallbacks, CallEventNow) {
    qdq_spy_watches = watch_raised;
    qdq_spy_add_row = count_row;
    raised_rows = 0;
    bind_number(EV_SELECT_TEST, 1);
    EXPECT_EQ(qdq_call_event_now(EV_SELECT_TEST, form), 1);
    bind(EV_SELECT_TEST, u"count&");
    EXPECT_EQ(qdq_call_event_now(EV_SELECT_TEST, form), 1);
    EXPECT_EQ(raised_rows, 2) << "both reported to the viewer";
    qdq_spy_watches = nullptr;
    qdq_spy_add_row = nullptr;
    EXPECT_EQ(count(), 0);
    EXPECT_EQ(queued(EV_SELECT_TEST), 0);
    ASSERT_TRUE(harness_run({u"chars←{'ab'}", u"two←{2 3}"}).errors.empty());
    struct Case {
        const char16_t *cb;
        int32_t answer;
    } cases[] = {{u"count", 7}, {u"none", 1}, {u"chars", 1}, {u"two", 1}};
    for (const Case &c : cases) {
        bind(EV_SELECT_TEST, c.cb);
        EXPECT_EQ(qdq_call_event_now(EV_SELECT_TEST, form), c.answer) << (const char *)c.cb;
    }
    EXPECT_EQ(count(), 2);
}

// An error ends at the run's guard: its number is the answer, and the caller's registers,
// PFUNCTION, frames and staged batch are as they were.
TEST_F(GuiSyncCallbacks, ErrorsAndTheCallersState) {
    ASSERT_TRUE(harness_run({u"fail←{÷0}", u"make←{'G'⎕WC'Form' ⋄ 1}"}).errors.empty());
    Word left = ws_word(pk_int_scalar(5)), right = ws_word(pk_int_scalar(6)), result = ws_word(pk_int_scalar(7));
    Larg() = left, Rarg() = right, Rslt() = result;
    Word frames = reg_ctx.frame_list;
    gui_props_reset_defaults(GC_BUTTON, GuiClassTable[GC_BUTTON].kind, form);
    GivenPropertyFlags[12] = 1;
    gui_staging.style = 3;
    const int64_t p[4] = {0, 0, 0, 0};
    bind(EV_SELECT_TEST, u"fail");
    int heap = ws_current_heap();
    EXPECT_EQ(qdq_run_callback_now(EV_SELECT_TEST, form, 0, p, 0, 0), (int32_t)EN_DOMAIN);
    EXPECT_EQ(ws_current_heap(), heap);
    EXPECT_EQ(Rslt(), 0u);
    bind(EV_SELECT_TEST, u"make");
    EXPECT_EQ(qdq_run_callback_now(EV_SELECT_TEST, form, 0, p, 0, 0), 0);
    EXPECT_NE(gui_index_of_name(u"G", 1), 0u) << "the inner ⎕WC made its object";
    slot_release(&Rslt());
    EXPECT_EQ(GivenPropertyFlags[12], 1);
    EXPECT_EQ(gui_staging.style, 3);
    EXPECT_EQ(Larg(), left);
    EXPECT_EQ(Rarg(), right);
    Rslt() = result;
    EXPECT_EQ(qdq_call_event_now(EV_SELECT_TEST, form), 1);
    EXPECT_EQ(Rslt(), result);
    EXPECT_EQ(reg_ctx.frame_list, frames);
    EXPECT_EQ(qdq_event_frame(), nullptr);
    memset(GivenPropertyFlags, 0, sizeof GivenPropertyFlags);
    reg_release_args();
    slot_release(&Rslt());
}

// The run switches to the APL thread that owns the object and back, also after an error: a
// second thread, parked behind the running one as a spawn leaves it, owns the Form.
TEST_F(GuiSyncCallbacks, TheOwnersThreadRunsAndThePreviousOneComesBack) {
    ASSERT_TRUE(harness_run({u"tid←¯1", u"fail←{tid∘←⎕TID ⋄ ÷0}", u"ok←{tid∘←⎕TID ⋄ 1}"}).errors.empty());
    Word *t = frame_new(0x49, TR_WORDS - 5, TR_COUNTED);
    t[TR_NUMBER] = 1;
    t[TR_WAIT] = WC_SESSION;
    thread_insert_record(t);
    gui_set_object_thread(form, 1);
    const int64_t p[4] = {0, 0, 0, 0};
    struct Case {
        const char16_t *cb;
        int32_t answer;
    } cases[] = {{u"fail", (int32_t)EN_DOMAIN}, {u"ok", 0}};
    for (const Case &c : cases) {
        bind(EV_SELECT_TEST, c.cb);
        int heap = ws_current_heap();
        EXPECT_EQ(qdq_run_callback_now(EV_SELECT_TEST, form, 0, p, 0, 0), c.answer) << (const char *)c.cb;
        slot_release(&Rslt());
        EXPECT_EQ(thread_current_tid(), 0u) << "the previous thread is running again";
        EXPECT_EQ(thread_running()[TR_WAIT], WC_SESSION);
        EXPECT_EQ(ws_current_heap(), heap);
        EXPECT_EQ(qdq_event_frame(), nullptr);
        EXPECT_EQ(pk_item_as_int(ws_ptr(harness_value(u"tid")), 0, -1), 1) << "ran in the owner's thread";
        ASSERT_TRUE(harness_run({u"tid←¯1"}).errors.empty());
    }
    gui_set_object_thread(form, 0);
}

// An error inside the callback ends an open search prompt of the session as the guard unwinds,
// as every error unwinding does; a run without an error leaves it open.
TEST_F(GuiSyncCallbacks, AnErrorEndsTheSearchPrompt) {
    ASSERT_TRUE(harness_run({u"fail←{÷0}", u"ok←{1}"}).errors.empty());
    const int64_t p[4] = {0, 0, 0, 0};
    for (bool error : {false, true}) {
        bind(EV_SELECT_TEST, error ? u"fail" : u"ok");
        jwm_state.prompt = JWM_PROMPT_SEARCH;
        jwm_search_prompt_message = U" No Match ";
        EXPECT_EQ(qdq_run_callback_now(EV_SELECT_TEST, form, 0, p, 0, 0), error ? (int32_t)EN_DOMAIN : 0);
        slot_release(&Rslt());
        EXPECT_EQ(jwm_state.prompt, error ? 0 : JWM_PROMPT_SEARCH);
        EXPECT_EQ(jwm_search_prompt_message.empty(), error);
    }
    jwm_state.prompt = 1;
    jwm_end_search(-7);
    EXPECT_EQ(jwm_state.prompt, 1) << "the session's own prompt is not a search prompt";
    jwm_state.prompt = 0;
    jwm_search_prompt_message.clear();
}

// Scroll events while a bar is tracked: a nested answer gives the new code and position.
TEST_F(GuiSyncCallbacks, ScrollNow) {
    ASSERT_TRUE(harness_run({u"pos←{(2↑⍵),5 9}", u"stop←{0}"}).errors.empty());
    int64_t code = 1, position = 2;
    bind(37, u"pos");
    EXPECT_EQ(qdq_scroll_event_now(form, 37, &code, &position), 1);
    EXPECT_EQ(code, 5);
    EXPECT_EQ(position, 9);
    bind(37, u"stop");
    EXPECT_EQ(qdq_scroll_event_now(form, 37, &code, &position), 0);
    push_function_frame();
    EXPECT_EQ(qdq_scroll_event_now(form, 37, &code, &position), -1) << "only inside ⎕DQ";
    pop_function_frame();
    bind_number(37, 1);
    EXPECT_EQ(qdq_scroll_event_now(form, 37, &code, &position), 0);
    bind_number(37, 0);
    EXPECT_EQ(qdq_scroll_event_now(form, 37, &code, &position), 1);
}

// Live tracking: always without full-window dragging or when APL may run now; otherwise only
// when no Configure handler would be missed.
TEST_F(GuiSyncCallbacks, SyncAllowedAndLiveTracking) {
    EXPECT_EQ(qdq_sync_allowed(), 1);
    EXPECT_EQ(qdq_configure_may_track(form, 0), 1);
    qdq_callback_launch_flag = 1;
    EXPECT_EQ(qdq_sync_allowed(), 0);
    EXPECT_EQ(qdq_configure_may_track(form, 0), 1) << "nothing handles Configure";
    EXPECT_EQ(qdq_configure_may_track(form, 1), 1);
    bind(EV_CONFIGURE, u"count");
    EXPECT_EQ(qdq_configure_may_track(form, 0), 0);
    EXPECT_EQ(qdq_configure_may_track(form, 1), 0);
    dq_push_frame(DQ_SUBTYPE, 0, DQM_DQ);
    reg_save(REG_WORK, 1);
    EXPECT_EQ(qdq_sync_allowed(), 1) << "a ⎕DQ frame under register saves";
    reg_restore(REG_WORK, 1);
    dq_pop_frame();
    qwt_set_system_parameter(SPI_GETDRAGFULLWINDOWS, 0);
    EXPECT_EQ(qdq_configure_may_track(form, 0), 1);
    qwt_set_system_parameter(SPI_GETDRAGFULLWINDOWS, 1);
    qdq_callback_launch_flag = 0;
}

}  // namespace

namespace {

// The session callbacks, bound on the Root (the current space's object).
struct GuiSessionCallbacks : ::testing::Test {
    void SetUp() override { guitest_begin(); }
    void TearDown() override {
        qdq_ws_loaded_flag = 0;
        guitest_end();
    }
    static void bind_root(int64_t event, const char16_t *action) {
        set_binding(GUI_ROOT, event, pk_vector_from_wstr(action));
    }
    // A child C of the Root made a SessionScriptCompiler whose ScriptCompilerError runs report,
    // fixed by the line given; got starts empty. The caller gives C its own class back.
    static Word root_script_compiler(const char16_t *report) {
        if (!harness_run({u"got←⍬", report}).errors.empty()) return 0;
        Word compiler = guitest_named(GC_TIMER, GUI_ROOT, u"C");
        if (!compiler) return 0;
        guitest_rec(compiler)[GREC_CLASS] = 87;
        set_binding(compiler, 830, pk_vector_from_wstr(u"report"));
        return compiler;
    }
};

// After a load the callback runs at the next prompt, once, and the line read then runs as it
// would have; the flag bytes and the result register are as they were.
TEST_F(GuiSessionCallbacks, WorkspaceLoadedRunsBeforeTheNextLine) {
    ASSERT_TRUE(harness_run({u"log←''", u"⎕FX 'loaded m' 'log,←''L'',⊃⌽m'"}).errors.empty());
    bind_root(525, u"loaded");
    EXPECT_EQ(harness_shown({u"log,←'a'", u"log"}), "a\n") << "nothing without a load";
    qdq_ws_loaded_flag = 1;
    EXPECT_EQ(harness_shown({u"log,←'b'", u"log,←'c'", u"log"}), "aLWorkspaceLoadedbc\n");
    EXPECT_EQ(qdq_ws_loaded_flag, 0);
    EXPECT_EQ(qdq_event_frame(), nullptr);
    EXPECT_EQ(qdq_workspace_loaded_running(), 0);
}

// Flag bytes 5 and 12 are cleared while the WorkspaceLoaded callback runs and put back after.
int flags_seen = -1;
TEST_F(GuiSessionCallbacks, WorkspaceLoadedKeepsTheFlagBytes) {
    ASSERT_TRUE(harness_run({u"log←''", u"⎕FX 'loaded m' 'log,←''L'''"}).errors.empty());
    bind_root(525, u"loaded");
    qdq_spy_watches = [](Word, int event, int) {
        if (event == 525) flags_seen = interp_flags[5] | interp_flags[12] << 8;
        return 0;
    };
    const uint8_t five = interp_flags[5], twelve = interp_flags[12];
    interp_flags[5] = 9;
    interp_flags[12] = 3;
    qdq_ws_loaded_flag = 1;
    EXPECT_EQ(harness_shown({u"log,←'b'", u"log"}), "Lb\n");
    qdq_spy_watches = nullptr;
    EXPECT_EQ(flags_seen, 0) << "cleared while the callback runs";
    EXPECT_EQ(interp_flags[5], 9) << "put back";
    EXPECT_EQ(interp_flags[12], 3) << "put back";
    interp_flags[5] = five;
    interp_flags[12] = twelve;
}

// Without a binding, or with one of another kind, the flag is only cleared.
TEST_F(GuiSessionCallbacks, WorkspaceLoadedUnbound) {
    ASSERT_TRUE(harness_run({u"log←''"}).errors.empty());
    qdq_ws_loaded_flag = 1;
    EXPECT_EQ(harness_shown({u"log,←'x'", u"log"}), "x\n");
    EXPECT_EQ(qdq_ws_loaded_flag, 0);
}

// A value the session would show goes to the callback as its left argument instead; other
// output is left alone.
TEST_F(GuiSessionCallbacks, SessionPrintTakesShownValues) {
    ASSERT_TRUE(harness_run({u"got←⍬", u"⎕FX 'v print m' 'got,←⊂v'"}).errors.empty());
    bind_root(526, u"print");
    const uint8_t twelve = interp_flags[12];
    interp_flags[12] = 3;
    EXPECT_EQ(harness_shown({u"1 2 3", u"'ab'", u"x←5", u"x"}), "");
    EXPECT_EQ(interp_flags[12], 3) << "flag byte 12 put back";
    interp_flags[12] = twelve;
    EXPECT_EQ(harness_shown({u"⎕←≢got"}), "3\n") << "⎕← is not a value shown at the end of a line";
    set_binding(GUI_ROOT, 526, pk_int_scalar(0));
    EXPECT_EQ(harness_shown({u"got"}), " 1 2 3  ab  5\n");
    EXPECT_EQ(qdq_event_frame(), nullptr);
}

// The SessionPrint record runs alone: an event queued before stays queued when the callback
// returns.
TEST_F(GuiSessionCallbacks, SessionPrintRunsAlone) {
    ASSERT_TRUE(harness_run({u"log←''", u"⎕FX 'v print m' 'log,←''P'''", u"⎕FX 'sel m' 'log,←''S'''",
                             u"'F'⎕WC'Form' ('Event' 'Select' 'sel')"})
                    .errors.empty());
    bind_root(526, u"print");
    EXPECT_EQ(harness_shown({u"x←0⎕NQ'F' 'Select'", u"1 2 3"}), "");
    set_binding(GUI_ROOT, 526, pk_int_scalar(0));
    EXPECT_EQ(harness_shown({u"log"}), "P\n") << "the queued Select did not run";
    int selects = 0;
    while (Word *r = qdq_next_event(0)) {
        selects += r[GER_EVENT] == 30;
        Word w = ws_word(r);
        slot_release(&w);
    }
    EXPECT_EQ(selects, 1);
    EXPECT_EQ(qdq_event_frame(), nullptr);
}

// The SessionEditor's Fix: nothing bound accepts; the callback's integer result decides; a
// nested result of three items or more gives the text to use (its third item).
TEST_F(GuiSessionCallbacks, EditorEventsAskTheSessionEditor) {
    ASSERT_TRUE(harness_run({u"refuse←{0}", u"accept←{1}", u"swap←{(2↑⍵),⊂'new text'}", u"echo←{⍵}",
                             u"a←'old' '#' 'f' ''"})
                    .errors.empty());
    LocalRoot args;
    roots_link(&args);
    auto text = [&] {
        Word *a = ws_ptr(args.value);
        if (ws_kind(a) != BK_SIMPLE) return std::u32string(U"(nested)");
        char32_t t[16] = {};
        return std::u32string(t, (size_t)pk_chars_to_str32(a, t, 15));
    };
    auto fresh = [&] {
        slot_release(&args.value);
        args.value = ws_counted(harness_value(u"a"));
    };
    fresh();
    EXPECT_EQ(qdq_session_editor_event(820, &args.value, 0), 1) << "no SessionEditor";
    // The session makes its SessionEditor itself (no class owns one through ⎕WC): a Timer of the
    // Form stands in, its class byte changed while the test runs.
    Word session = guitest_named(GC_FORM, GUI_ROOT, u"F");
    Word editor = guitest_create(GC_TIMER, session);
    ASSERT_NE(editor, 0u);
    guitest_rec(editor)[GREC_CLASS] = 86;
    EXPECT_EQ(qdq_child_of_class(session, 86), editor);
    EXPECT_EQ(qdq_session_editor_event(820, &args.value, 0), 1) << "not a child of the current object";
    // The event as the editor raises it, with the Form's space current.
    auto raise = [&] {
        ns_push_frame();
        gui_enter_object_space(session);
        int32_t answer = qdq_session_editor_event(820, &args.value, 0);
        ns_pop_frame();
        return answer;
    };
    EXPECT_EQ(qdq_session_editor_event(820, &args.value, 0), 1) << "nothing bound";
    struct Case {
        const char16_t *cb;
        int32_t answer;
        const char32_t *text;
    } cases[] = {{u"refuse", 0, U"(nested)"}, {u"accept", 1, U"(nested)"}, {u"echo", 1, U"old"}, {u"swap", 1, U"new text"}};
    for (const Case &c : cases) {
        fresh();
        set_binding(editor, 820, pk_vector_from_wstr(c.cb));
        EXPECT_EQ(raise(), c.answer) << (const char *)c.cb;
        EXPECT_EQ(text(), std::u32string(c.text));
    }
    // Through the editor's hook the text to use becomes the right argument the fix goes on with.
    fresh();
    set_binding(editor, 820, pk_vector_from_wstr(u"swap"));
    Rarg() = ws_word(pk_int_scalar(5));
    ns_push_frame();
    gui_enter_object_space(session);
    EXPECT_TRUE(qdq_editor_event_now(nullptr, 820, args.value));
    ns_pop_frame();
    {
        char32_t t[16] = {};
        Word *r = ws_ptr(Rarg());
        EXPECT_EQ(std::u32string(t, (size_t)pk_chars_to_str32(r, t, 15)), U"new text");
        slot_release(&Rarg());
    }
    // The editor's window is disabled while the callback runs, then enabled and shown again; the
    // Threads debugger follows the thread in focus.
    static int32_t focus_mask;
    static bool enabled_inside;
    static QwHwnd edit_window;
    focus_mask = 0;
    auto kept_debugger_hook = threads_debugger_hook;
    threads_debugger_hook = [](int32_t mask) { focus_mask = mask; };
    edit_window = guitest_hwnd(session);
    qw_show_window(edit_window, SW_HIDE);
    qdq_spy_watches = [](Word, int event, int mode) {
        if (mode == 2 && event == 820) enabled_inside = qw_is_window_enabled(edit_window);
        return 0;
    };
    enabled_inside = true;
    fresh();
    set_binding(editor, 820, pk_vector_from_wstr(u"accept"));
    ns_push_frame();
    gui_enter_object_space(session);
    EXPECT_EQ(qdq_session_editor_event(820, &args.value, (uint64_t)edit_window), 1);
    ns_pop_frame();
    qdq_spy_watches = nullptr;
    threads_debugger_hook = kept_debugger_hook;
    EXPECT_FALSE(enabled_inside);
    EXPECT_TRUE(qw_is_window_enabled(edit_window));
    EXPECT_TRUE(qw_is_window_visible(edit_window));
    EXPECT_EQ(focus_mask, 7);
    guitest_rec(editor)[GREC_CLASS] = GC_TIMER;
    roots_unlink(&args);
    slot_release(&args.value);
}

// A script compiler's error goes to the SessionScriptCompiler's callback at once, with the
// message as its last item; the registers are kept and the result is discarded.
TEST_F(GuiSessionCallbacks, ScriptCompilerErrorRunsNow) {
    ASSERT_TRUE(harness_run({u"got←''", u"⎕FX 'r←report m' 'got←(2⊃m)(⊃⌽m)' 'r←99'"}).errors.empty());
    Word form = guitest_named(GC_FORM, GUI_ROOT, u"F");
    Word compiler = guitest_named(GC_TIMER, form, u"C");
    ASSERT_NE(compiler, 0u);
    guitest_rec(compiler)[GREC_CLASS] = 87;
    set_binding(compiler, 830, pk_vector_from_wstr(u"report"));
    qdq_script_error_event(u"bad line", 8);
    EXPECT_EQ(harness_shown({u"got"}), "\n") << "not a child of the current object";
    Word left = ws_word(pk_int_scalar(5)), result = ws_word(pk_int_scalar(7));
    Larg() = left, Rslt() = result;
    ns_push_frame();
    gui_enter_object_space(form);
    qdq_script_error_event(u"bad line", 8);
    ns_pop_frame();
    EXPECT_EQ(Larg(), left);
    EXPECT_EQ(Rslt(), result);
    reg_release_args();
    slot_release(&Rslt());
    EXPECT_EQ(harness_shown({u"got"}), " ScriptCompilerError  bad line \n");
    guitest_rec(compiler)[GREC_CLASS] = GC_TIMER;
}

// A diagnostic of ⎕FIX reaches the Root's SessionScriptCompiler as its FixDiagnostic: line
// index, cursor position, code, the line's text and the message.
TEST_F(GuiSessionCallbacks, FixDiagnosticsReachTheScriptCompiler) {
    Word compiler = root_script_compiler(u"⎕FX 'report m' 'got,←⊂2↓m'");
    ASSERT_NE(compiler, 0u);
    HarnessRun fix = harness_run({u"⎕FIX ':Class c' ':Frobnicate' ':EndClass'"});
    EXPECT_EQ(fix.errors.size(), 1u);
    EXPECT_EQ(harness_shown({u"≢got", u"3↑⊃got", u"4⊃⊃got", u"5⊃⊃got"}),
              "1\n1 0 534\n:Frobnicate\nunrecognised keyword encountered\n");
    guitest_rec(compiler)[GREC_CLASS] = GC_TIMER;
}

// The compiler's callback runs APL code in the middle of a fix: whatever the fix's readers held
// of its frame and line before a report is read again after it. An :Attribute target's report
// then went on through the old frame (its cursor written there, the heap damaged).
TEST_F(GuiSessionCallbacks, FixDiagnosticsAcrossAMovingHeap) {
    Word compiler = root_script_compiler(u"⎕FX 'report m' 'got,←⊂3↑2↓m'");
    ASSERT_NE(compiler, 0u);
    const std::vector<std::u16string> lines = {
        u"got←⍬",
        u"{11::⎕EN ⋄ ⎕FIX ⍵}':Class A1' '∇ f' ':Attribute <return junk> System.Obsolete' '∇' ':EndClass'",
        u"{11::⎕EN ⋄ ⎕FIX ⍵}':Class A2' '∇ f' ':Attribute <return System.Obsolete' '∇' ':EndClass'", u"got"};
    EXPECT_EQ(harness_run(lines).output, "11\n11\n 2 12 503  2 11 501 \n");
    census_expect_same_when_shifted(lines);
    guitest_rec(compiler)[GREC_CLASS] = GC_TIMER;
}

}  // namespace
