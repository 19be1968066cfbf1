// Tracers of the state indicator through the development environment's own road: functions
// defined and run by APL lines, suspensions made by errors and ⎕STOP, tracers opened with
// trace_open_stack and driven with jwm_run_command.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "app.h"
#include "core/defn.h"
#include "core/dfn/dfn.h"
#include "core/parseint.h"
#include "core/si.h"
#include "editor/bywindow.h"
#include "editor/editkind.h"
#include "editor/editstatus.h"
#include "editor/status.h"
#include "editor/editrec.h"
#include "editor/highlight.h"
#include "editor/lines.h"
#include "editor/command.h"
#include "editor/cursor.h"
#include "editor/load.h"
#include "editor/open.h"
#include "editor/outlinenav.h"
#include "editor/select.h"
#include "session/selection.h"
#include "threads/thread_life.h"
#include "editor/reload.h"
#include "editor/searchstate.h"
#include "editor/trace.h"
#include "editor/tracecmd.h"
#include "editor/tracestep.h"
#include "editor/wintable.h"
#include "editsession.h"
#include "err.h"
#include "harness.h"
#include "host/window/dialogs.h"
#include "host/window/qwin_test.h"
#include "host/window/user.h"
#include "ide/ideoptions.h"
#include "ide/debugger.h"
#include "ide/idewindows.h"
#include "ide/traceform.h"
#include "session/pump.h"
#include "memory/pockutil.h"
#include "names/symtab.h"
#include "threads/thread_debug.h"
#include "threads/thread_life.h"
#include "threads/thread_table.h"
#include "syserr.h"

static std::vector<std::string> trace_remote_sent;
static std::vector<int> trace_remote_lines;  // the lines of SetHighlightLine
static void trace_record_remote(const char *message, int, int value) {
    trace_remote_sent.push_back(message);
    if (std::string(message) == "SetHighlightLine") trace_remote_lines.push_back(value);
}

struct Trace : ::testing::Test {
    EditWindowRef session;
    void SetUp() override {
        editsession_begin(&session, 64 << 20);
        trace_remote_sent.clear();
        trace_remote_lines.clear();
        jedit_remote_send = trace_record_remote;
    }
    // Every suspension escaped, one → each.
    void reset() {
        for (int i = 0; i < 20 && !levels().empty(); i++) harness_run({u"→"});
    }
    void TearDown() override {
        reset();
        jedit_remote_send = nullptr;
        editsession_end(&session);
    }
    void run(const std::vector<std::u16string> &lines) {
        HarnessRun r = harness_run(lines);
        ASSERT_TRUE(r.errors.empty()) << "error " << r.errors[0].number << " in line " << r.errors[0].input;
    }
    // Runs a line that stops with an error.
    void stop(const std::u16string &line) { EXPECT_NE(harness_run({line}).errors.size(), 0u); }
    // The function levels from the top: their function names and window ids.
    struct Level { std::u16string name; int id; bool suspended; };
    std::vector<Level> levels() {
        std::vector<Level> out;
        for (Word *f = pi_top_frame(); f; f = ws_is_block(f[3]) ? ws_ptr(f[3]) : nullptr) {
            if (!(frame_class(f) == FC_FN && ws_block_words(f) == FN_FRAME_WORDS &&
                  (frame_subtype(f) == FNF_SUSPENDED || frame_subtype(f) == FNF_RUNNING)))
                continue;
            Word *e = fn_name_entry(f[FNW_FUNCTION]);
            out.push_back({e ? sym_name_u16(e) : u"", frame_window(f), frame_is_suspended(f) != 0});
        }
        return out;
    }
    int open_stack(int focus = 1) {
        int r = 0;
        EXPECT_EQ(err_guarded([&] { r = trace_open_stack(focus); }), 0u);
        return r;
    }
    Word *rec(int id) { return ws_ptr(jwm_record_word(jwm_row_of_id(id))); }
    int field(int id, int word) { return editrec_int(rec(id), word); }
    std::u32string line(int id, int i) {
        Word *t = jedit_line_text(rec(id), i);
        return std::u32string((const char32_t *)ws_array_data(t), (size_t)ws_array_count(t));
    }
    int kind(int id) { return jwm_kind_of_id(id); }
    // The newest dfn frame, or null; found again after every allocation (compaction moves
    // frames).
    static Word *newest_dfn() {
        for (Word *f = pi_top_frame(); f; f = ws_is_block(f[3]) ? ws_ptr(f[3]) : nullptr)
            if (pi_is_dfn_frame(f)) return f;
        return nullptr;
    }
    void jedit_set_cursor_for_test(int id, int line, int col) {
        EditWindowRef ref;
        roots_link(&ref.root);
        jwm_bind_record(&ref, jwm_row_of_id(id));
        jedit_set_cursor(&ref, line, col);
        slot_release(&ref.root.value);
        roots_unlink(&ref.root);
    }
};

// ---- Opening and closing ----

TEST_F(Trace, AnErrorThreeDeepOpensThreeTracers) {
    run({u"x←0", u"⎕FX'r←f' 'r←g'", u"⎕FX'r←g' 'r←h'", u"⎕FX'r←h' 'r←÷x' 'r←i'", u"⎕FX'r←i' 'r←÷x'"});
    stop(u"f");
    EXPECT_EQ(open_stack(), 1);
    std::vector<Level> l = levels();
    ASSERT_EQ(l.size(), 3u);
    EXPECT_EQ(l[0].name, u"h");
    for (const Level &v : l) ASSERT_GT(v.id, 0);
    // Innermost first: h's window is the oldest of the three, and the current one.
    EXPECT_EQ(jwm_row_of_id(l[0].id), 3);
    EXPECT_EQ(jwm_row_of_id(l[2].id), 1);
    EXPECT_EQ(jwm_state.current, jwm_row_of_id(l[0].id));
    EXPECT_EQ(jwm_traced_window(), jwm_row_of_id(l[0].id));
    EXPECT_EQ(jwm_outer_traced_row(), jwm_row_of_id(l[2].id));
    EXPECT_EQ(kind(l[0].id), WINDOW_KIND_TRACER);
    EXPECT_EQ(line(l[0].id, 0), U"r←h");
    EXPECT_EQ(field(l[0].id, ER_HILITE_START), 1);
    EXPECT_EQ(field(l[0].id, ER_HILITE_LEN), 1);
    // A tracer closed by hand: only that one opens again.
    Word *g = threads_find_traced(l[1].id);
    jwm_close_by_id(l[1].id, 0);
    frame_set_window(g, 0);
    EXPECT_EQ(open_stack(), 1);
    std::vector<Level> m = levels();
    EXPECT_EQ(m[0].id, l[0].id);
    EXPECT_GT(m[1].id, 0);
    EXPECT_EQ(m[2].id, l[2].id);
    EXPECT_EQ(jwm_state.count, 4);
    // → resumes h: the tracers of the levels that run again close; h calls i, which fails,
    // and every level gets a tracer again.
    stop(u"→2");
    m = levels();
    ASSERT_EQ(m.size(), 4u);
    EXPECT_EQ(m[0].name, u"i");
    for (const Level &v : m) EXPECT_EQ(v.id, 0);
    EXPECT_EQ(jwm_state.count, 1);
    EXPECT_EQ(open_stack(), 1);
    m = levels();
    for (const Level &v : m) EXPECT_GT(v.id, 0);
    EXPECT_EQ(jwm_state.count, 5);
    // Everything open: nothing listed, the innermost window selected.
    jwm_state.current = 0;
    EXPECT_EQ(open_stack(), 0);
    EXPECT_EQ(jwm_state.current, jwm_row_of_id(m[0].id));
}

TEST_F(Trace, SingleTraceOpensOneTracer) {
    run({u"⎕FX'r←f' 'r←g'", u"⎕FX'r←g' 'r←h'", u"⎕FX'r←h' 'r←÷0'"});
    stop(u"f");
    ide_options.single_trace = 1;
    EXPECT_EQ(open_stack(), 1);
    std::vector<Level> l = levels();
    EXPECT_GT(l[0].id, 0);
    EXPECT_EQ(l[1].id, 0);
    EXPECT_EQ(l[2].id, 0);
    EXPECT_EQ(jwm_state.count, 2);
    // Again: nothing more opens.
    open_stack();
    EXPECT_EQ(jwm_state.count, 2);
    ide_options.single_trace = 0;
}

TEST_F(Trace, AStopIsTracedAtItsLine) {
    run({u"⎕FX'r←f' 'r←g'", u"⎕FX'r←g' 'a←1' 'r←a'", u"2 ⎕STOP'g'"});
    stop(u"f");
    EXPECT_EQ(open_stack(), 1);
    std::vector<Level> l = levels();
    ASSERT_EQ(l.size(), 2u);
    EXPECT_EQ(l[0].name, u"g");
    EXPECT_EQ(field(l[0].id, ER_HILITE_START), 2);
    EXPECT_EQ(field(l[0].id, ER_CURSOR_LINE), 2);
}

TEST_F(Trace, OpeningMarksTheTracedThread) {
    run({u"⎕FX'r←f' 'r←÷0'"});
    stop(u"f");
    thread_entry(0)[TR_FLAGS] &= ~(Word)TF_SESSION;
    open_stack(0);
    EXPECT_NE(thread_entry(0)[TR_FLAGS] & TF_SESSION, 0u);
}

// The ready loop's road: a suspension's tracers open while the environment is present and the
// trace-stack question allows; a declined suspension is not asked about again at the next
// line, a new error at the same depth is.
TEST_F(Trace, TheReadyLoopOpensASuspensionsTracers) {
    run({u"⎕FX'r←f' 'r←g'", u"⎕FX'r←g' 'r←÷0'"});
    int runtime = app_runtime;
    uint32_t flags = app_bound_flags;
    app_runtime = 0;  // a development session, where the question is asked
    app_bound_flags = BF_CONSOLE;
    ide_options.trace_on_error = 1;
    ide_options.trace_level_warn = 1;  // two levels: the question comes
    stop(u"f");
    uint64_t boxes = qw_last_box.count;
    qwt_answer(IDNO);
    trace_open_suspension();
    EXPECT_EQ(qwt_answers_left(), 0u);
    EXPECT_EQ(qw_last_box.count, boxes + 1);
    EXPECT_EQ(jwm_state.count, 1);
    trace_open_suspension();
    EXPECT_EQ(qw_last_box.count, boxes + 1);
    reset();
    stop(u"f");
    qwt_answer(IDYES);
    trace_open_suspension();
    EXPECT_EQ(qwt_answers_left(), 0u);
    EXPECT_EQ(qw_last_box.count, boxes + 2);
    std::vector<Level> l = levels();
    ASSERT_EQ(l.size(), 2u);
    EXPECT_GT(l[0].id, 0);
    EXPECT_GT(l[1].id, 0);
    EXPECT_EQ(jwm_state.current, jwm_row_of_id(l[0].id));
    // Opened: the next line leaves them as they are.
    trace_open_suspension();
    EXPECT_EQ(jwm_state.count, 3);
    EXPECT_EQ(qw_last_box.count, boxes + 2);
    // Without the environment, or with Trace_on_error off, nothing opens.
    reset();
    stop(u"f");
    ide_options.trace_level_warn = 16;
    int32_t mode = jedit_ide_mode;
    jedit_ide_mode = 0;
    trace_open_suspension();
    jedit_ide_mode = mode;
    EXPECT_EQ(jwm_state.count, 1);
    ide_options.trace_on_error = 0;
    trace_open_suspension();
    EXPECT_EQ(jwm_state.count, 1);
    EXPECT_EQ(qw_last_box.count, boxes + 2);
    app_runtime = runtime;
    app_bound_flags = flags;
}

TEST_F(Trace, OnlyTheNewerSuspensionIsTraced) {
    run({u"⎕FX'r←f' 'r←g'", u"⎕FX'r←g' 'r←÷0'", u"⎕FX'r←p' 'r←q'", u"⎕FX'r←q' 'r←÷0'"});
    stop(u"f");
    stop(u"p");
    EXPECT_EQ(open_stack(), 1);
    std::vector<Level> l = levels();
    ASSERT_EQ(l.size(), 4u);
    EXPECT_GT(l[0].id, 0);
    EXPECT_GT(l[1].id, 0);
    EXPECT_EQ(l[2].id, 0);
    EXPECT_EQ(l[3].id, 0);
    EXPECT_EQ(jwm_state.count, 3);
}

TEST_F(Trace, AnUnnamedDfnGetsNoTracer) {
    run({u"⎕FX'r←f' 'r←{÷⍵}0'"});
    stop(u"f");
    open_stack();
    std::vector<Level> l = levels();
    ASSERT_EQ(l.size(), 1u);
    EXPECT_GT(l[0].id, 0);
    EXPECT_EQ(jwm_state.count, 2);
    // A dfn of several lines made by a function that has returned, called from the session:
    // suspended on top, it lies in no function and its name went with mk's level.
    reset();
    for (int row = jwm_state.count - 1; row > 0; row--) jwm_close_by_id(jwm_row_values(row)[WR_ID], 0);
    run({u"⎕FX'r←mk' 'r←{' 'a←⍵' '÷a' '}'"});
    stop(u"(mk) 0");
    ASSERT_NE(newest_dfn(), nullptr);
    EXPECT_TRUE(frame_is_suspended(newest_dfn()));
    EXPECT_EQ(open_stack(), 0);
    EXPECT_EQ(frame_window(newest_dfn()), 0);
    EXPECT_EQ(jwm_state.count, 1);
}

// Deeper in the stack an unnamed dfn gets a tracer on the function its code lies in, at the
// dfn's line; without such a function there is nothing to show.
TEST_F(Trace, AnUnnamedDfnBelowATracedLevelShowsItsFunction) {
    run({u"⎕FX'r←f' 'a←1' 'r←{g ⍵}0'", u"⎕FX'r←g w' 'r←÷w'"});
    stop(u"f");
    EXPECT_EQ(open_stack(), 1);
    std::vector<Level> l = levels();
    ASSERT_EQ(l.size(), 2u);
    EXPECT_EQ(l[0].name, u"g");
    Word *dfn = newest_dfn();
    ASSERT_NE(dfn, nullptr);
    int id = frame_window(dfn);
    ASSERT_GT(id, 0);
    EXPECT_NE(id, l[0].id);
    EXPECT_NE(id, l[1].id);
    EXPECT_EQ(kind(id), WINDOW_KIND_TRACER);
    EXPECT_EQ(line(id, 0), U"r←f");
    EXPECT_EQ(field(id, ER_HILITE_START), 2);
    EXPECT_EQ(jwm_state.count, 4);
    // Typed in the session the dfn lies in no function: g alone is traced.
    reset();
    for (int row = jwm_state.count - 1; row > 0; row--) jwm_close_by_id(jwm_row_values(row)[WR_ID], 0);
    stop(u"{g ⍵}0");
    EXPECT_EQ(open_stack(), 1);
    EXPECT_EQ(jwm_state.count, 2);
}

// A named dfn gets a tracer on its own text at its line, its id in the dfn frame; → closes it
// with the level.
TEST_F(Trace, ANamedDfnIsTraced) {
    run({u"⎕FX'g←{' 'a←⍵' '÷a' '}'", u"⎕FX'r←f' 'r←g 0'"});
    stop(u"f");
    EXPECT_EQ(open_stack(), 1);
    // Found again after every allocation: compaction moves frames.
    auto find_dfn = [] {
        for (Word *f = pi_top_frame(); f; f = ws_is_block(f[3]) ? ws_ptr(f[3]) : nullptr)
            if (pi_is_dfn_frame(f)) return f;
        return (Word *)nullptr;
    };
    ASSERT_NE(find_dfn(), nullptr);
    int id = frame_window(find_dfn());
    ASSERT_GT(id, 0);
    EXPECT_EQ(kind(id), WINDOW_KIND_TRACER);
    EXPECT_EQ(field(id, ER_LINE_COUNT), 4);
    EXPECT_EQ(line(id, 2), U"÷a");
    EXPECT_EQ(field(id, ER_HILITE_START), 2);
    EXPECT_EQ(jwm_traced_window(), jwm_row_of_id(id));
    EXPECT_GT(levels()[0].id, 0);  // f's tracer too
    EXPECT_EQ(jwm_state.count, 3);
    EXPECT_EQ(jwm_is_traced(id), 1);
    // A tracer no frame holds any more (its dfn returned) closes at the next opening.
    Word old_record = jwm_record_word(jwm_row_of_id(id));
    frame_set_window(find_dfn(), 0);
    trace_close_stale();
    EXPECT_EQ(jwm_state.count, 2);
    EXPECT_GT(levels()[0].id, 0);  // f's stays
    frame_set_window(find_dfn(), 0);
    open_stack();
    EXPECT_EQ(jwm_state.count, 3);  // a new tracer for the dfn
    id = frame_window(find_dfn());
    EXPECT_NE(jwm_record_word(jwm_row_of_id(id)), old_record);
    ASSERT_GT(id, 0);
    harness_run({u"→"});
    EXPECT_LT(jwm_row_of_id(id), 0);
    EXPECT_EQ(jwm_state.count, 1);
    // → to a line of the suspended dfn: it and f run again, their tracers close.
    stop(u"f");
    open_stack();
    EXPECT_EQ(jwm_state.count, 3);
    run({u"a←1", u"→2"});
    EXPECT_EQ(jwm_state.count, 1);
    EXPECT_TRUE(levels().empty());
}

// A tracer of thread 0's levels is found while another thread runs, and opening tracers there
// leaves it open.
TEST_F(Trace, TracersOfAParkedThreadAreFound) {
    run({u"⎕FX'r←f' 'r←÷0'"});
    stop(u"f");
    open_stack();
    int id = levels()[0].id;
    ASSERT_GT(id, 0);
    Word *t = frame_new(0x49, TR_WORDS - 5, TR_COUNTED);
    t[TR_NUMBER] = 1;
    t[TR_WAIT] = WC_SESSION;
    thread_insert_record(t);
    ASSERT_EQ(thread_activate(1), 0u);
    EXPECT_EQ(traced_frame_suspended(id), 1);
    EXPECT_NE(threads_find_traced(id), nullptr);
    open_stack();
    EXPECT_GE(jwm_row_of_id(id), 0);
    EXPECT_EQ(thread_activate(0), 1u);
    EXPECT_EQ(traced_frame_suspended(id), 1);
}

static RecoveryPoint trace_limit_point;
static void trace_limit_jump() { err_jump(&trace_limit_point, 1); }

TEST_F(Trace, WindowLimitBeforeAnyTracerOpens) {
    run({u"⎕FX'r←f' 'r←g'", u"⎕FX'r←g' 'r←÷0'", u"v←1"});
    stop(u"f");
    void (*saved)() = jwm_window_limit_hook;
    jwm_window_limit_hook = trace_limit_jump;
    // Fill the table with bare rows.
    auto fill = [&](int count) {
        while (jwm_state.count < count) {
            EditWindowRef ref;
            roots_link(&ref.root, ws_word(editrec_new()));
            jwm_add_window(WINDOW_KIND_EDITOR, 0, 0, 0, 0, 0, 0, &ref);
            slot_release(&ref.root.value);
            roots_unlink(&ref.root);
        }
    };
    struct Case { int single; int count; bool refused; };
    const Case cases[] = {{1, 255, true}, {1, 254, false}, {0, 254, true}, {0, 253, false}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.count);
        for (int row = jwm_state.count - 1; row > 0; row--) jwm_remove_row(row, 0, 0);
        for (Word *f = pi_top_frame(); f; f = ws_is_block(f[3]) ? ws_ptr(f[3]) : nullptr) frame_set_window(f, 0);
        fill(c.count);
        ide_options.single_trace = c.single;
        uint64_t boxes = qw_last_box.count;
        int code = err_try(&trace_limit_point, [&] { trace_open_stack(1); });
        if (c.refused) {
            EXPECT_EQ(code, 1);
            EXPECT_EQ(qw_last_box.count, boxes + 1);
            EXPECT_EQ(std::u16string(qw_last_box.text), u"WINDOW LIMIT");
            EXPECT_EQ(jwm_state.count, c.count);
            EXPECT_EQ(levels()[0].id, 0);
        } else {
            EXPECT_EQ(code, 0);
            EXPECT_GT(levels()[0].id, 0);
        }
    }
    ide_options.single_trace = 0;
    jwm_window_limit_hook = saved;
}

TEST_F(Trace, BranchOutOfASuspensionClosesTheRunningTracers) {
    run({u"x←0", u"⎕FX'r←f' 'r←g'", u"⎕FX'r←g' 'r←÷0'", u"⎕FX'r←p' 'r←q'", u"⎕FX'r←q' 'r←÷x' 'r←1'"});
    stop(u"f");
    open_stack();
    stop(u"p");
    open_stack();
    std::vector<Level> l = levels();
    ASSERT_EQ(l.size(), 4u);
    for (const Level &v : l) ASSERT_GT(v.id, 0);
    // q and p run again and end, g stays suspended below them.
    run({u"x←1", u"→⎕LC"});
    std::vector<Level> m = levels();
    ASSERT_EQ(m.size(), 2u);
    EXPECT_EQ(m[0].id, l[2].id);
    EXPECT_EQ(m[1].id, l[3].id);
    EXPECT_LT(jwm_row_of_id(l[0].id), 0);
    EXPECT_LT(jwm_row_of_id(l[1].id), 0);
    EXPECT_EQ(jwm_state.count, 3);
}

TEST_F(Trace, TracedWindowQueries) {
    run({u"⎕FX'r←f' 'r←g'", u"⎕FX'r←g' 'r←÷0'"});
    EXPECT_EQ(jwm_traced_window(), 0);
    stop(u"f");
    EXPECT_EQ(jwm_traced_window(), 0);
    open_stack();
    std::vector<Level> l = levels();
    EXPECT_EQ(jwm_is_traced(l[0].id), 1);
    // A tracer turned editor is still traced; an editor of its own is not.
    jwm_row_values(jwm_row_of_id(l[0].id))[WR_KIND] = WINDOW_KIND_EDITOR;
    jwm_state.tracers--;
    EXPECT_EQ(jwm_is_traced(l[0].id), 1);
    run({u"v←1"});
    slot_release(&Rarg());
    Rarg() = ws_word(pk_vector_from_wstr(u"v"));
    int v = 0;
    EXPECT_EQ(err_guarded([&] { v = jedit_open_window(WINDOW_KIND_EDITOR, 0, 0, nullptr, 0, 0, 0); }), 0u);
    EXPECT_EQ(jwm_is_traced(v), 0);
    static RecoveryPoint point;
    sys_error_hook = [](int code) { err_jump(&point, code); };
    EXPECT_EQ(err_try(&point, [] { jwm_is_traced(200); }), 91);
    sys_error_hook = nullptr;
    // An id no longer in the table.
    jwm_close_by_id(l[0].id, 0);
    EXPECT_EQ(jwm_traced_window(), -1);
}

TEST_F(Trace, MinimisingTheInnermostHidesTheOlderTracers) {
    run({u"⎕FX'r←f' 'r←g'", u"⎕FX'r←g' 'r←h'", u"⎕FX'r←h' 'r←÷0'"});
    stop(u"f");
    open_stack();
    std::vector<Level> l = levels();
    auto visible = [&](int id) {
        return qw_is_window_visible(qw_get_ancestor_root((QwHwnd)jwm_row_values(jwm_row_of_id(id))[WR_HWND]));
    };
    for (const Level &v : l) qw_show_window(qw_get_ancestor_root((QwHwnd)jwm_row_values(jwm_row_of_id(v.id))[WR_HWND]), SW_SHOW);
    // h's window is the oldest row: the older tracers lie below its row.
    int inner = jwm_row_of_id(l[0].id);
    EXPECT_EQ(jwm_show_traced(-inner, 0), 1);
    EXPECT_TRUE(visible(l[0].id));
    EXPECT_FALSE(visible(l[1].id));
    EXPECT_FALSE(visible(l[2].id));
    jwm_show_traced(-inner, 1);
    EXPECT_TRUE(visible(l[1].id));
    EXPECT_TRUE(visible(l[2].id));
}

// The forms themselves: minimising any tracer's form takes the innermost one down with the
// older tracers hidden; restoring it shows them again.
TEST_F(Trace, MinimisingATracerFormHidesTheOlderTracers) {
    run({u"⎕FX'r←f' 'r←g'", u"⎕FX'r←g' 'r←h'", u"⎕FX'r←h' 'r←÷0'"});
    stop(u"f");
    open_stack();
    std::vector<Level> l = levels();
    ASSERT_EQ(l.size(), 3u);
    auto form = [&](int id) { return qw_get_ancestor_root((QwHwnd)jwm_row_values(jwm_row_of_id(id))[WR_HWND]); };
    for (const Level &v : l) {
        ASSERT_TRUE(trace_is_form(form(v.id)));
        EXPECT_TRUE(trace_form_is_tracer(form(v.id)));
        qw_show_window(form(v.id), SW_SHOW);
    }
    // Asked of f's form, the innermost form (h's) goes down.
    qw_send(form(l[2].id), WM_SYSCOMMAND, SC_MINIMIZE, 0);
    EXPECT_TRUE(qw_is_iconic(form(l[0].id)));
    EXPECT_FALSE(qw_is_iconic(form(l[2].id)));
    EXPECT_FALSE(qw_is_window_visible(form(l[1].id)));
    EXPECT_FALSE(qw_is_window_visible(form(l[2].id)));
    qw_send(form(l[0].id), WM_SYSCOMMAND, SC_RESTORE, 0);
    for (const Level &v : l) EXPECT_TRUE(qw_is_window_visible(form(v.id)));
    EXPECT_FALSE(qw_is_iconic(form(l[0].id)));
    EXPECT_EQ(trace_last_active, form(l[0].id));
    // A form sized: its view's rows and columns follow its text window's client size.
    qw_move_window(form(l[0].id), 0, 0, 400, 330, false);
    QwRect c;
    qw_get_client_rect((QwHwnd)jwm_row_values(jwm_row_of_id(l[0].id))[WR_HWND], &c);
    EXPECT_EQ(field(l[0].id, ER_VIS_COLS), (c.right - c.left) / 8);
    EXPECT_EQ(field(l[0].id, ER_VIS_ROWS), (c.bottom - c.top) / 16);
    // A form that is no stack window minimises alone.
    run({u"⎕FX'r←k' 'r←1'"});
    Rarg() = ws_word(pk_vector_from_wstr(u"k"));
    int e = jedit_open_window(WINDOW_KIND_EDITOR, 0, 0, nullptr, 0, 0, 0);
    ASSERT_GT(e, 0);
    EXPECT_FALSE(trace_form_is_tracer(form(e)));
    qw_send(form(e), WM_SYSCOMMAND, SC_MINIMIZE, 0);
    EXPECT_TRUE(qw_is_iconic(form(e)));
    for (const Level &v : l) EXPECT_TRUE(qw_is_window_visible(form(v.id)));
    jwm_close_by_id(e, 0);
}

// Closing a tracer form: refused while code runs (the box says why), closed by the key loop
// otherwise; a minimised one closes from the outermost traced window.
TEST_F(Trace, ClosingATracerForm) {
    run({u"⎕FX'r←f' 'r←g'", u"⎕FX'r←g' 'r←÷0'"});
    stop(u"f");
    open_stack();
    std::vector<Level> l = levels();
    ASSERT_EQ(l.size(), 2u);
    auto form = [&](int id) { return qw_get_ancestor_root((QwHwnd)jwm_row_values(jwm_row_of_id(id))[WR_HWND]); };
    static bool busy;
    trace_form_busy_hook = [] { return busy; };
    kbd_queue_flush();
    busy = true;
    qwt_answer(IDOK);
    qw_send(form(l[0].id), WM_CLOSE, 0, 0);
    EXPECT_EQ(qwt_answers_left(), 0u);
    EXPECT_EQ(kbd_queue_ready(), -1);
    busy = false;
    qw_send(form(l[0].id), WM_CLOSE, 0, 0);
    ASSERT_EQ(kbd_queue_ready(), 1);
    EXPECT_EQ(kbd_queue_peek_code(), -84);
    kbd_queue_flush();
    // Minimised, g's form sends the close to f's (the outermost).
    static int closes;
    closes = 0;
    static QwWndProc before;
    // The close goes to the outermost row's window (its form's text window).
    QwHwnd outer_window = (QwHwnd)jwm_row_values(jwm_row_of_id(l[1].id))[WR_HWND];
    before = (QwWndProc)(intptr_t)qw_set_window_long(outer_window, GWL_WNDPROC, (int64_t)(intptr_t)(QwWndProc)[](QwHwnd h, uint32_t m, uint64_t w, int64_t p) -> int64_t {
        if (m == WM_CLOSE) closes++;
        return qw_call_window_proc(before, h, m, w, p);
    });
    qw_send(form(l[0].id), WM_SYSCOMMAND, SC_MINIMIZE, 0);
    busy = true;
    qwt_answer(IDOK);
    qw_send(form(l[0].id), WM_CLOSE, 0, 0);
    EXPECT_EQ(qwt_answers_left(), 0u);
    EXPECT_EQ(closes, 1);
    trace_form_busy_hook = nullptr;
    EXPECT_EQ(jwm_row_of_id(l[0].id) > 0 && jwm_row_of_id(l[1].id) > 0, true);
}

// ---- Trace commands ----

struct TraceCmd : Trace {
    // f calls g, which fails on its last line; both traced. Answers {g's id, f's id}.
    std::pair<int, int> stopped_pair(const std::u16string &g_lines = u"'a←1' 'a←2' 'a←3' 'a←4' 'a←5' 'r←÷0'") {
        run({u"⎕FX'r←f' 'r←g'", u"⎕FX'r←g' " + g_lines});
        stop(u"f");
        open_stack();
        std::vector<Level> l = levels();
        return {l[0].id, l[1].id};
    }
    int key(int id, int code) { return jwm_run_command(jwm_row_of_id(id), code); }
    int key_out(int id, int code, Word *out) {
        EditWindowRef ref;
        roots_link(&ref.root);
        jwm_bind_record(&ref, jwm_row_of_id(id));
        int r = jedit_on_key(&ref, code, out);
        slot_release(&ref.root.value);
        roots_unlink(&ref.root);
        return r;
    }
    Word *frame_of(int id) { return threads_find_traced(id); }
    int frame_line(int id) { return (int)(int32_t)frame_of(id)[FNW_LINE_NO]; }
    // Runs a command that goes back to the main loop: 52 when it went, else 0.
    static RecoveryPoint *jump_point;
    static void jump_back() { err_jump(jump_point, 52); }
    int key_jumping(int id, int code) {
        RecoveryPoint point;
        jump_point = &point;
        auto saved = trace_return_to_main;
        trace_return_to_main = jump_back;
        int r = err_try(&point, [&] { key(id, code); });
        trace_return_to_main = saved;
        return r;
    }
    std::string si() { return harness_shown({u"⎕LC"}); }
    // Runs fn to its stop and opens the tracers: the id of the top level's, which stands at line.
    // ED in the tracer past the end of the line, the keys typed at the column and EP: answers
    // the line as it was fixed.
    std::u32string edit_and_fix(int id, int at, int col, const std::u32string &keys) {
        jedit_set_cursor_for_test(id, at, 40);
        EXPECT_EQ(key(id, TK_ED), 2);
        jedit_set_cursor_for_test(id, at, col);
        for (char32_t c : keys) key(id, (int)c);
        std::u32string fixed = line(id, at);
        key(id, TK_EP);
        return fixed;
    }
    // A step (TC or ER) asked in the tracer and run as the session reader runs it.
    void step(int id, int code) {
        Word out = 7;
        EXPECT_EQ(key_out(id, code, &out), 1);
        int action = trace_step_prepare();
        ASSERT_NE(action, 0);
        harness_enter(action);
    }
    int stop_traced(const char16_t *fn, int line) {
        stop(fn);
        open_stack();
        int id = levels()[0].id;
        EXPECT_GT(id, 0);
        if (id > 0) {
            EXPECT_EQ(frame_line(id), line);
        }
        return id;
    }
    // The top level is the function of tracer id, stopped at its end (line 0, leaving) with
    // the tracer past its last line; depth levels in all, ⎕LC as given.
    void expect_at_end(int id, const char16_t *name, size_t depth, const char *lc) {
        std::vector<Level> l = levels();
        ASSERT_EQ(l.size(), depth);
        EXPECT_EQ(l[0].name, name);
        EXPECT_TRUE(l[0].suspended);
        EXPECT_EQ(l[0].id, id);
        EXPECT_EQ(frame_line(id), 0);
        EXPECT_EQ(field(id, ER_HILITE_START), field(id, ER_LINE_COUNT) - 1);
        EXPECT_EQ(si(), lc);
    }
};

RecoveryPoint *TraceCmd::jump_point;

TEST_F(TraceCmd, BackAndForwardMoveTheExecutionLine) {
    auto [g, f] = stopped_pair();
    ASSERT_EQ(frame_line(g), 6);
    EXPECT_EQ(key(g, TK_FD), 0);
    EXPECT_EQ(frame_line(g), 6);
    for (int expect : {5, 4, 3, 2, 1, 0, 6}) {
        EXPECT_EQ(key(g, TK_BK), 0);
        EXPECT_EQ(frame_line(g), expect);
        EXPECT_EQ(field(g, ER_HILITE_START), expect);
        EXPECT_EQ(field(g, ER_CURSOR_LINE), expect);
    }
    key(g, TK_BK);
    key(g, TK_BK);
    key(g, TK_FD);
    EXPECT_EQ(frame_line(g), 5);
    // Only in the window of the top frame.
    uint32_t beeps = qwt_beeps();
    int line = frame_line(f);
    EXPECT_EQ(key(f, TK_BK), 0);
    EXPECT_EQ(key(f, TK_FD), 0);
    EXPECT_EQ(qwt_beeps(), beeps + 2);
    EXPECT_EQ(frame_line(f), line);
    // The moved line is where execution goes on.
    run({u"a←0"});
    key(g, TK_BK);
    key(g, TK_BK);
    key(g, TK_BK);  // line 2: a←2
    harness_run({u"→⎕LC"});
    EXPECT_EQ(harness_shown({u"a"}), "5\n");
}

TEST_F(TraceCmd, BackWrapsToTheLastLineOfAScriptBlock) {
    run({u"⎕FIX':Class Cb' '∇r←m' ':Access Public Shared' 'r←÷0' '∇' '∇r←n' 'r←1' '∇' ':EndClass'"});
    stop(u"Cb.m");
    open_stack();
    int id = levels()[0].id;
    ASSERT_GT(id, 0);
    // The window shows the whole script; m is its lines 1 to 3.
    ASSERT_EQ(line(id, 0), U":Class Cb");
    int offset = field(id, ER_HEADER_OFFSET);
    EXPECT_EQ(offset, 1);
    EXPECT_EQ(frame_line(id), 2);
    EXPECT_EQ(field(id, ER_HILITE_START), offset + 2);
    key(id, TK_BK);
    key(id, TK_BK);
    EXPECT_EQ(frame_line(id), 0);
    key(id, TK_BK);
    EXPECT_EQ(frame_line(id), 2);
    EXPECT_EQ(field(id, ER_HILITE_START), offset + 2);
    key(id, TK_FD);
    EXPECT_EQ(frame_line(id), 2);
}

TEST_F(TraceCmd, StepOnlyInTheTopWindow) {
    auto [g, f] = stopped_pair();
    Word out = 7;
    uint32_t beeps = qwt_beeps();
    EXPECT_EQ(key_out(f, TK_TC, &out), 0);
    EXPECT_EQ(key_out(f, TK_ER, &out), 0);
    EXPECT_EQ(qwt_beeps(), beeps + 2);
    EXPECT_EQ(out, 7u);
    EXPECT_EQ(key_out(g, TK_TC, &out), 1);
    EXPECT_EQ(out, 0u);
    out = 7;
    EXPECT_EQ(key_out(g, TK_ER, &out), 1);
    EXPECT_EQ(out, 0u);
}

// TC and ER in the top tracer run one line: the level stops again at the next line with its
// tracer showing it; over a call (ER) the called function runs through, into it (TC) it stops
// before its first line; a level that ends hands the step to its caller.
TEST_F(TraceCmd, ASingleStepRunsOneLine) {
    run({u"⎕FX'r←f' 'r←g' 'r←r+1'", u"⎕FX'r←g' 'a←1' 'a←2' 'a←k 3' 'r←a'", u"⎕FX'r←k w' 'r←w×10' 'r←r+1'",
         u"2 ⎕STOP'g'"});
    stop(u"f");
    open_stack();
    auto step = [&](int id, int code) {
        Word out = 7;
        EXPECT_EQ(key_out(id, code, &out), 1);
        EXPECT_EQ(trace_step_request, code == TK_TC ? TRACE_STEP_INTO : TRACE_STEP_OVER);
        ASSERT_EQ(trace_step_prepare(), WC_DEFINED);
        EXPECT_EQ(trace_step_request, TRACE_STEP_NONE);
        harness_enter(WC_DEFINED);
        EXPECT_EQ(interp_flags[IFB_TRACE], 0);
    };
    std::vector<Level> l = levels();
    ASSERT_EQ(l[0].name, u"g");
    int g = l[0].id;
    EXPECT_EQ(frame_line(g), 2);
    // Over: line 2 runs, g stops at line 3 and its tracer shows it.
    step(g, TK_ER);
    EXPECT_EQ(harness_shown({u"a"}), "2\n");
    l = levels();
    ASSERT_EQ(l.size(), 2u);
    EXPECT_TRUE(l[0].suspended);
    EXPECT_EQ(l[0].id, g);
    EXPECT_EQ(frame_line(g), 3);
    EXPECT_EQ(field(g, ER_HILITE_START), 3);
    // Into: line 3 calls k, which stops before its first line; the tracer of k opens as a
    // suspension's do.
    step(g, TK_TC);
    l = levels();
    ASSERT_EQ(l.size(), 3u);
    EXPECT_EQ(l[0].name, u"k");
    EXPECT_TRUE(l[0].suspended);
    EXPECT_EQ(l[0].id, 0);
    EXPECT_EQ(open_stack(), 1);
    int k = levels()[0].id;
    ASSERT_GT(k, 0);
    EXPECT_EQ(frame_line(k), 1);
    step(k, TK_ER);
    EXPECT_EQ(frame_line(k), 2);
    EXPECT_EQ(harness_shown({u"r"}), "30\n");
    // k's last line: k stops at its end, leaving, its tracer showing it past its last line.
    step(k, TK_ER);
    expect_at_end(k, u"k", 3, "0 3 1\n");
    EXPECT_EQ(harness_shown({u"⎕SI"}), " k  g  f \n");
    EXPECT_EQ(harness_shown({u"r"}), "31\n");
    // The next step returns: g's line 3 ends with k's result and g stops at line 4.
    step(k, TK_ER);
    l = levels();
    ASSERT_EQ(l.size(), 2u);
    EXPECT_EQ(l[0].name, u"g");
    EXPECT_EQ(frame_line(g), 4);
    EXPECT_EQ(harness_shown({u"a"}), "31\n");
    EXPECT_EQ(harness_shown({u"⎕LC"}), "4 1\n");
    // g's last line: g stops at its end; the next step lands on f's next line with g's result.
    step(g, TK_ER);
    expect_at_end(g, u"g", 2, "0 1\n");
    step(g, TK_ER);
    l = levels();
    ASSERT_EQ(l.size(), 1u);
    EXPECT_EQ(l[0].name, u"f");
    EXPECT_TRUE(l[0].suspended);
    EXPECT_EQ(frame_line(l[0].id), 2);
    EXPECT_EQ(harness_shown({u"⎕LC"}), "2\n");
    EXPECT_EQ(harness_shown({u"r"}), "31\n");
    // Nothing asked, nothing stepped; a step that ends in an error leaves no mark.
    EXPECT_EQ(trace_step_prepare(), 0);
    trace_step_reset();
}

// A branch out of a stepped function stops at its end as running past its last line does; a
// level stopped at its end and resumed (not stepped) just returns, its result whole.
TEST_F(TraceCmd, AStepThatLeavesByABranchStopsAtTheEnd) {
    run({u"⎕FX'r←f' 'r←1+g' 'z←r×2'", u"⎕FX'r←g' 'r←5' '→0' 'r←7'", u"2 ⎕STOP'g'"});
    int g = stop_traced(u"f", 2);
    ASSERT_GT(g, 0);
    Word out = 7;
    EXPECT_EQ(key_out(g, TK_ER, &out), 1);
    ASSERT_EQ(trace_step_prepare(), WC_DEFINED);
    harness_enter(WC_DEFINED);
    expect_at_end(g, u"g", 2, "0 1\n");
    // Resumed without a step: g returns 5 and f runs on to its end.
    harness_enter(WC_DEFINED);
    EXPECT_TRUE(levels().empty());
    EXPECT_EQ(harness_shown({u"z"}), "12\n");
    EXPECT_EQ(interp_flags[IFB_TRACE], 0);
}

// In a dfn's tracer a step runs the statements of one line and stops at the next line; over
// the dfn's end the step goes on in its caller.
TEST_F(TraceCmd, ASingleStepInADfn) {
    run({u"⎕FX'g←{' 'a←⍵+1 ⋄ b←a×2' 'c←b+1' '÷0×c' '}'", u"⎕FX'r←f' 'r←g 1' 'r←2'"});
    stop(u"f");
    open_stack();
    auto dfn = newest_dfn;
    ASSERT_NE(dfn(), nullptr);
    int g = frame_window(dfn());
    ASSERT_GT(g, 0);
    EXPECT_EQ(si_frame_line(dfn()), 3u);
    // The dfn's names start again from 0 (the failed call set them).
    run({u"a←b←c←0"});
    key(g, TK_BK);
    key(g, TK_BK);
    EXPECT_EQ(si_frame_line(dfn()), 1u);
    auto step = [&](int id) {
        Word out = 7;
        EXPECT_EQ(key_out(id, TK_ER, &out), 1);
        ASSERT_EQ(trace_step_prepare(), WC_DFN);
        harness_enter(WC_DFN);
    };
    // Both statements of line 1 run; the dfn stops at line 2, its tracer showing it.
    step(g);
    ASSERT_NE(dfn(), nullptr);
    EXPECT_TRUE(frame_is_suspended(dfn()));
    EXPECT_EQ(si_frame_line(dfn()), 2u);
    EXPECT_EQ(field(g, ER_HILITE_START), 2);
    EXPECT_EQ(harness_shown({u"a b c"}), "2 4 0\n");
    step(g);
    EXPECT_EQ(si_frame_line(dfn()), 3u);
    EXPECT_EQ(harness_shown({u"c"}), "5\n");
    EXPECT_EQ(dfn()[DFN_FLAGS] & DFNF_STEP, 0u);
    // Its last line: ÷0 fails and suspends it there as any error does.
    key_out(g, TK_ER, nullptr);
    ASSERT_EQ(trace_step_prepare(), WC_DFN);
    harness_enter(WC_DFN);
    EXPECT_EQ(si_frame_line(dfn()), 3u);
    trace_step_reset();
    EXPECT_EQ(dfn()[DFN_FLAGS] & DFNF_STEP, 0u);
}

// TC into a line that calls a dfn of several lines stops the dfn before its first line; its
// steps then end in the caller's next line.
TEST_F(TraceCmd, AStepIntoADfn) {
    run({u"⎕FX'g←{' 'a←⍵+1' 'a×2' '}'", u"⎕FX'r←f' 'r←g 1' 'r←r+1'", u"1 ⎕STOP'f'"});
    int f = stop_traced(u"f", 1);
    ASSERT_GT(f, 0);
    auto dfn = newest_dfn;
    step(f, TK_TC);
    ASSERT_NE(dfn(), nullptr);
    EXPECT_TRUE(frame_is_suspended(dfn()));
    EXPECT_EQ(si_frame_line(dfn()), 1u);
    EXPECT_EQ(interp_flags[IFB_TRACE], 0);
    EXPECT_EQ(open_stack(), 1);
    int g = frame_window(dfn());
    ASSERT_GT(g, 0);
    step(g, TK_ER);
    EXPECT_EQ(si_frame_line(dfn()), 2u);
    // Over the dfn's end: f's line 1 ends and f stops at line 2 with the dfn's result.
    step(g, TK_ER);
    EXPECT_EQ(dfn(), nullptr);
    std::vector<Level> l = levels();
    ASSERT_EQ(l.size(), 1u);
    EXPECT_TRUE(l[0].suspended);
    EXPECT_EQ(frame_line(f), 2);
    EXPECT_EQ(harness_shown({u"r"}), "4\n");
}

TEST_F(TraceCmd, HomeShowsTheCurrentLineAgain) {
    auto [g, f] = stopped_pair();
    key(g, TK_UL);
    key(g, TK_DC);
    EXPECT_EQ(field(g, ER_CURSOR_LINE), 1);
    EXPECT_EQ(key(g, TK_HO), 0);
    EXPECT_EQ(field(g, ER_CURSOR_LINE), 6);
    EXPECT_EQ(field(g, ER_HILITE_START), 6);
    (void)f;
}

TEST_F(TraceCmd, AbandonUnderSingleTraceClearsTheStack) {
    auto [g, f] = stopped_pair();
    ide_options.single_trace = 1;
    EXPECT_EQ(key_jumping(g, TK_AB), 52);
    ide_options.single_trace = 0;
    EXPECT_LT(jwm_row_of_id(g), 0);
    EXPECT_TRUE(levels().empty());
    EXPECT_EQ(harness_shown({u"1+1"}), "2\n");
    EXPECT_EQ(si(), "\n");
    (void)f;
}

TEST_F(TraceCmd, AbandonWithoutSingleTraceQuitsLikeQuit) {
    for (int code : {TK_QT, TK_AB}) {
        SCOPED_TRACE(code);
        auto [g, f] = stopped_pair();
        EXPECT_EQ(key(g, code), 0);
        std::vector<Level> l = levels();

        ASSERT_EQ(l.size(), 1u);
        EXPECT_EQ(l[0].name, u"f");
        EXPECT_TRUE(l[0].suspended);
        EXPECT_EQ(l[0].id, f);
        EXPECT_LT(jwm_row_of_id(g), 0);
        reset();
        for (int row = jwm_state.count - 1; row > 0; row--) jwm_remove_row(row, 0, 0);
    }
}

// Opening tracers brings the Threads debugger's list in line; a quit refreshes the session's
// caption and the debugger's windows too (neither exists in the program yet: hooks).
static std::vector<int32_t> trace_debugger_masks;
static int trace_captions;
TEST_F(TraceCmd, TheSessionAndTheThreadsDebuggerFollow) {
    auto kept_debugger_hook = threads_debugger_hook;
    // Every ready refreshes everything (7); the tracers' own calls are the others.
    threads_debugger_hook = [](int32_t mask) {
        if (mask != DEBUGGER_REFRESH_ALL) trace_debugger_masks.push_back(mask);
    };
    session_update_caption_hook = [] { trace_captions++; };
    trace_debugger_masks.clear();
    trace_captions = 0;
    auto [g, f] = stopped_pair();
    EXPECT_EQ(trace_debugger_masks, std::vector<int32_t>{0});
    trace_debugger_masks.clear();
    EXPECT_EQ(key(g, TK_QT), 0);
    EXPECT_EQ(trace_debugger_masks, std::vector<int32_t>{-1});
    EXPECT_EQ(trace_captions, 1);
    // In ClassicMode the opening leaves the debugger alone.
    trace_debugger_masks.clear();
    ide_options.classic_mode = 1;
    reset();
    stopped_pair();
    ide_options.classic_mode = 0;
    EXPECT_TRUE(trace_debugger_masks.empty());
    threads_debugger_hook = kept_debugger_hook;
    session_update_caption_hook = nullptr;
    (void)f;
}

// QT in a named dfn's tracer quits the dfn: its tracer closes, its caller is suspended; BK there
// moves the dfn's line.
TEST_F(TraceCmd, QuitAndBackInADfnTracer) {
    run({u"⎕FX'g←{' 'a←⍵' '÷a' '}'", u"⎕FX'r←f' 'r←g 0'"});
    stop(u"f");
    open_stack();
    auto dfn_id = [] {
        for (Word *f = pi_top_frame(); f; f = ws_is_block(f[3]) ? ws_ptr(f[3]) : nullptr)
            if (pi_is_dfn_frame(f)) return frame_window(f);
        return -1;
    };
    int g = dfn_id();
    ASSERT_GT(g, 0);
    EXPECT_EQ(key(g, TK_BK), 0);
    EXPECT_EQ(field(g, ER_HILITE_START), 1);
    for (Word *f = pi_top_frame(); f; f = ws_is_block(f[3]) ? ws_ptr(f[3]) : nullptr) {
        if (pi_is_dfn_frame(f)) {
            EXPECT_EQ(si_frame_line(f), 1u);
            break;
        }
    }
    EXPECT_EQ(key(g, TK_QT), 0);
    EXPECT_LT(jwm_row_of_id(g), 0);
    EXPECT_EQ(dfn_id(), -1);
    std::vector<Level> l = levels();
    ASSERT_EQ(l.size(), 1u);
    EXPECT_EQ(l[0].name, u"f");
    EXPECT_TRUE(l[0].suspended);
    EXPECT_GT(l[0].id, 0);
    // The dfn's finish asks for a dfn frame on top.
    EXPECT_EQ(err_guarded([] { dfn_frame_finish(false); }), (uint32_t)EN_SYNTAX);
    EXPECT_EQ(levels().size(), 1u);
}

// ED past the end of a line in a named dfn's tracer edits the dfn in place; QT goes back to
// tracing it at its line.
TEST_F(TraceCmd, EditInADfnTracer) {
    run({u"⎕FX'g←{' 'a←⍵' '÷a' '}'", u"⎕FX'r←f' 'r←g 0'"});
    stop(u"f");
    open_stack();
    int g = 0;
    for (Word *f = pi_top_frame(); f && !g; f = ws_is_block(f[3]) ? ws_ptr(f[3]) : nullptr)
        if (pi_is_dfn_frame(f)) g = frame_window(f);
    ASSERT_GT(g, 0);
    jedit_set_cursor_for_test(g, 2, 40);
    EXPECT_EQ(key(g, TK_ED), 2);
    EXPECT_EQ(kind(g), WINDOW_KIND_EDITOR);
    EXPECT_EQ(field(g, ER_READ_ONLY), 0);
    EXPECT_EQ(line(g, 2), U"÷a");
    EXPECT_EQ(rec(g)[ER_NAME], ws_word(harness_symbol(u"g")));
    key(g, TK_QT);
    ASSERT_GE(jwm_row_of_id(g), 0);
    EXPECT_EQ(kind(g), WINDOW_KIND_TRACER);
    EXPECT_EQ(field(g, ER_LINE_COUNT), 4);
    EXPECT_EQ(field(g, ER_HILITE_START), 2);
    // Edited and fixed: g is the new dfn, the tracer shows the text the level runs.
    EXPECT_EQ(edit_and_fix(g, 2, 2, U"+1"), U"÷a+1");
    EXPECT_EQ(harness_shown({u"g 1"}), "0.5\n");
    ASSERT_GE(jwm_row_of_id(g), 0);
    EXPECT_EQ(kind(g), WINDOW_KIND_TRACER);
    EXPECT_EQ(line(g, 2), U"÷a");
}

// Under SingleTrace the one tracer shows the dfn on top; QT there hands it to the caller.
TEST_F(TraceCmd, UnderSingleTraceTheDfnsTracerGoesToItsCaller) {
    run({u"⎕FX'g←{' '÷⍵' '}'", u"⎕FX'r←f' 'a←1' 'r←g 0'"});
    stop(u"f");
    ide_options.single_trace = 1;
    EXPECT_EQ(open_stack(), 1);
    int g = 0;
    for (Word *f = pi_top_frame(); f && !g; f = ws_is_block(f[3]) ? ws_ptr(f[3]) : nullptr)
        if (pi_is_dfn_frame(f)) g = frame_window(f);
    ASSERT_GT(g, 0);
    EXPECT_EQ(levels()[0].id, 0);
    EXPECT_EQ(jwm_state.count, 2);
    EXPECT_EQ(line(g, 1), U"÷⍵");
    EXPECT_EQ(field(g, ER_HILITE_START), 1);
    // The tracer held by the caller (as when it was traced before the dfn started) moves over.
    auto frames = [] {
        std::pair<Word *, Word *> fg{nullptr, nullptr};
        for (Word *f = pi_top_frame(); f; f = ws_is_block(f[3]) ? ws_ptr(f[3]) : nullptr) {
            if (pi_is_dfn_frame(f)) fg.second = f;
            else if (frame_class(f) == FC_FN && ws_block_words(f) == FN_FRAME_WORDS) fg.first = f;
        }
        return fg;
    };
    frame_set_window(frames().second, 0);
    frame_set_window(frames().first, g);
    EXPECT_EQ(open_stack(), 1);
    EXPECT_EQ(jwm_state.count, 2);
    EXPECT_EQ(frame_window(frames().second), g);
    EXPECT_EQ(frame_window(frames().first), 0);
    EXPECT_EQ(line(g, 1), U"÷⍵");
    EXPECT_EQ(field(g, ER_LINE_COUNT), 3);
    EXPECT_EQ(key(g, TK_QT), 0);
    ide_options.single_trace = 0;
    ASSERT_GE(jwm_row_of_id(g), 0);
    std::vector<Level> l = levels();
    ASSERT_EQ(l.size(), 1u);
    EXPECT_EQ(l[0].id, g);
    EXPECT_TRUE(l[0].suspended);
    EXPECT_EQ(kind(g), WINDOW_KIND_TRACER);
    EXPECT_EQ(line(g, 2), U"r←g 0");
    EXPECT_EQ(field(g, ER_HILITE_START), 2);
    EXPECT_EQ(jwm_state.count, 2);
}

// A service frame of the subtype put between the top frame and its caller.
static void trace_insert_frame(Word *top, int subtype) {
    Word *f = frame_new(subtype, 5, 0);
    f[3] = top[3];
    top[3] = ws_word(f);
}

TEST_F(TraceCmd, QuitAcrossExternalCallFrames) {
    auto [g, f] = stopped_pair();
    trace_insert_frame(frame_of(g), 0xBF);
    uint32_t beeps = qwt_beeps();
    EXPECT_EQ(key(g, TK_QT), 0);
    EXPECT_EQ(qwt_beeps(), beeps + 1);
    EXPECT_EQ(levels().size(), 2u);
    EXPECT_GT(jwm_row_of_id(g), 0);
    // Take it out again and put a call frame there instead.
    Word *top = frame_of(g);
    Word *bf = ws_ptr(top[3]);
    top[3] = bf[3];
    bf[3] = 0;
    Word gone = ws_word(bf);
    slot_release(&gone);
    trace_insert_frame(frame_of(g), 0x8E);
    uint32_t en = err_guarded([&] { key(g, TK_QT); });
    EXPECT_EQ(en, 32774u);
    ErrRecord last = err_last_record();
    EXPECT_STREQ(last.source, "jedit");
    EXPECT_EQ(last.line, 9956);
    EXPECT_EQ(levels()[0].name, u"f");
    (void)f;
}

static int trace_name_opened;
static int trace_edit_name(EditWindowRef *) { return ++trace_name_opened; }

TEST_F(TraceCmd, EditSwitchesTheTracerInPlace) {
    auto [g, f] = stopped_pair(u"'a←1' 'a←2' 'r←1+ab÷0'");
    trace_remote_sent.clear();
    // On a name: the name routine.
    auto saved = jedit_later.edit_name_at_cursor;
    jedit_later.edit_name_at_cursor = trace_edit_name;
    trace_name_opened = 0;
    jedit_set_cursor_for_test(g, 3, 4);
    EXPECT_EQ(key(g, TK_ED), 2);
    jedit_later.edit_name_at_cursor = saved;
    EXPECT_EQ(trace_name_opened, 1);
    EXPECT_EQ(kind(g), WINDOW_KIND_TRACER);
    // Past the end of the line: the traced function itself.
    jedit_set_cursor_for_test(g, 3, 40);
    EXPECT_EQ(key(g, TK_ED), 2);
    EXPECT_EQ(kind(g), WINDOW_KIND_EDITOR);
    EXPECT_EQ(field(g, ER_TRACE_RETURN), 4);
    EXPECT_EQ(field(g, ER_HILITE_LEN), 0);
    ASSERT_FALSE(trace_remote_sent.empty());
    EXPECT_EQ(trace_remote_sent.back(), "WindowTypeChanged");
    (void)f;
}

// ED on a name in a tracer opens an editor on that name; the tracer stays as it was.
TEST_F(TraceCmd, EditOnANameOpensItsEditor) {
    auto [g, f] = stopped_pair(u"'a←1' 'a←2' 'r←1+ab÷0'");
    run({u"ab←'pq' 'rs'"});
    int windows = jwm_state.count;
    jedit_set_cursor_for_test(g, 3, 5);
    EXPECT_EQ(key(g, TK_ED), 2);
    EXPECT_EQ(kind(g), WINDOW_KIND_TRACER);
    EXPECT_EQ(jwm_state.count, windows + 1);
    int editor = (int)((harness_symbol(u"ab")[2] & SYMF_EDIT) >> 16);
    ASSERT_GT(editor, 0);
    EXPECT_NE(editor, g);
    EXPECT_EQ(kind(editor), WINDOW_KIND_EDITOR);
    EXPECT_EQ(line(editor, 1), U"rs");
    (void)f;
}

TEST_F(TraceCmd, EditRefusals) {
    auto [g, f] = stopped_pair();
    auto refused = [&](int id, const std::u16string &text) {
        uint64_t boxes = qw_last_box.count;
        EXPECT_EQ(key(id, TK_ED), 0);
        EXPECT_EQ(qw_last_box.count, boxes + 1);
        EXPECT_EQ(qw_last_box.text, text);
        EXPECT_EQ(kind(id), WINDOW_KIND_TRACER);
    };
    jedit_set_cursor_for_test(f, 1, 40);
    refused(f, u"Can't Edit: Function is not at the top of the call stack");
    // An editor of its own on g.
    slot_release(&Rarg());
    Rarg() = ws_word(pk_vector_from_wstr(u"g"));
    int editor = 0;
    ASSERT_EQ(err_guarded([&] { editor = jedit_open_window(WINDOW_KIND_EDITOR, 0, 0, nullptr, 0, 0, 0); }), 0u);
    ASSERT_NE(editor, g);
    refused(g, u"Can't Edit: Function is already being edited");
    jwm_close_by_id(editor, 0);
    harness_symbol(u"g")[2] &= ~SYMF_EDIT;
    run({u"⎕EX'g'", u"⎕FX'r←g' 'r←2'"});
    refused(g, u"Can't Edit: The value of the name has changed");
}

TEST_F(TraceCmd, EditRefusedWhileTheClassIsEdited) {
    run({u"⎕FIX':Class Ce' '∇r←m' ':Access Public Shared' 'r←÷0' '∇' ':EndClass'", u"⎕FX'r←outside' 'r←1'"});
    Word outside = harness_value(u"outside");
    stop(u"Ce.m");
    open_stack();
    int id = levels()[0].id;
    ASSERT_GT(id, 0);
    slot_release(&Rarg());
    Rarg() = ws_word(pk_vector_from_wstr(u"#.Ce"));  // the suspension's space is the class's
    int editor = 0;
    ASSERT_EQ(err_guarded([&] { editor = jedit_open_window(WINDOW_KIND_EDITOR, 0, 0, nullptr, 0, 0, 0); }), 0u);
    ASSERT_NE(editor, id);
    EXPECT_EQ(jedit_class_editor_of(frame_of(id)[FNW_FUNCTION]), editor);
    // A function of the space around the class is not the class's.
    ASSERT_TRUE(ws_is_block(outside));
    EXPECT_EQ(jedit_class_editor_of(outside), 0);
    uint64_t boxes = qw_last_box.count;
    EXPECT_EQ(key(id, TK_ED), 0);
    EXPECT_EQ(qw_last_box.count, boxes + 1);
    EXPECT_EQ(qw_last_box.text, u"Can't Edit: The function's class is already being edited");
}

static int trace_resumed, trace_resumed_all;
static void trace_resume_record(int raise) { trace_resumed += raise; }
static void trace_resume_all_record() { trace_resumed_all++; }

TEST_F(TraceCmd, ResumeAndUnknownCodes) {
    auto [g, f] = stopped_pair();
    auto saved = trace_resume;
    auto saved_all = trace_resume_all;
    trace_resume = trace_resume_record;
    trace_resume_all = trace_resume_all_record;
    trace_resumed = trace_resumed_all = 0;
    for (int code : {(int)U'a', (int)U'⍳', -999, -1}) EXPECT_EQ(key(g, code), 0);
    EXPECT_EQ(frame_line(g), 6);
    Word out = 7;
    EXPECT_EQ(key_out(g, TK_RM, &out), 1);
    EXPECT_EQ(out, 0u);
    EXPECT_EQ(trace_resumed, 1);
    // RM closed both tracers (g and f run again): MA from a new one.
    EXPECT_EQ(jwm_state.count, 1);
    open_stack();
    out = 7;
    EXPECT_EQ(key_out(levels()[1].id, TK_MA, &out), 1);
    EXPECT_EQ(out, 0u);
    EXPECT_EQ(trace_resumed_all, 1);
    (void)f;
    trace_resume = saved;
    trace_resume_all = saved_all;
}

TEST_F(TraceCmd, ResumingClosesTheTracersOfTheLevelsThatRunAgain) {
    run({u"⎕FX'r←f' 'r←g'", u"⎕FX'r←g' 'r←÷0'", u"⎕FX'r←p' 'r←q'", u"⎕FX'r←q' 'r←÷0'"});
    stop(u"f");
    open_stack();
    stop(u"p");
    open_stack();
    std::vector<Level> l = levels();  // q p g f
    ASSERT_EQ(l.size(), 4u);
    auto saved = trace_resume;
    auto saved_all = trace_resume_all;
    trace_resume = trace_resume_record;
    trace_resume_all = trace_resume_all_record;
    Word out = 7;
    // RM in q: q and p run again, g's suspension below them keeps its tracers.
    EXPECT_EQ(key_out(l[0].id, TK_RM, &out), 1);
    std::vector<Level> m = levels();
    EXPECT_EQ(m[0].id, 0);
    EXPECT_EQ(m[1].id, 0);
    EXPECT_LT(jwm_row_of_id(l[0].id), 0);
    EXPECT_LT(jwm_row_of_id(l[1].id), 0);
    EXPECT_EQ(m[2].id, l[2].id);
    EXPECT_EQ(m[3].id, l[3].id);
    // MA once g is on top again: g and f.
    harness_run({u"→"});
    EXPECT_EQ(key_out(l[2].id, TK_MA, &out), 1);
    for (const Level &v : levels()) EXPECT_EQ(v.id, 0);
    EXPECT_EQ(jwm_state.count, 1);
    trace_resume = saved;
    trace_resume_all = saved_all;
}

// Resuming closes the tracers of the levels that run again, so the next error opens theirs
// anew: only the missing ones open, and a level that kept its tracer (the older suspension's)
// gets no second one.
TEST_F(TraceCmd, AfterResumingTheNextErrorOpensTheMissingTracers) {
    run({u"x←0", u"⎕FX'r←f' 'r←g'", u"⎕FX'r←g' 'r←h'", u"⎕FX'r←h' 'r←÷x'", u"⎕FX'r←p' 'r←q'",
         u"⎕FX'r←q' 'r←÷x'"});
    stop(u"p");
    open_stack();
    stop(u"f");
    open_stack();
    std::vector<Level> l = levels();  // h g f q p
    ASSERT_EQ(l.size(), 5u);
    for (const Level &v : l) ASSERT_GT(v.id, 0);
    EXPECT_EQ(jwm_state.count, 6);
    // QT in h's tracer: g is the suspended level, in its own tracer.
    EXPECT_EQ(key(l[0].id, TK_QT), 0);
    std::vector<Level> m = levels();
    ASSERT_EQ(m.size(), 4u);
    EXPECT_EQ(m[0].name, u"g");
    EXPECT_TRUE(m[0].suspended);
    EXPECT_EQ(m[0].id, l[1].id);
    EXPECT_EQ(jwm_state.count, 5);
    // → resumes g: g and f run again and their tracers close; g calls h, which fails again.
    stop(u"→⎕LC");
    m = levels();
    ASSERT_EQ(m.size(), 5u);
    EXPECT_EQ(m[0].name, u"h");
    for (int i = 0; i < 3; i++) EXPECT_EQ(m[i].id, 0) << i;
    EXPECT_LT(jwm_row_of_id(l[1].id), 0);
    EXPECT_LT(jwm_row_of_id(l[2].id), 0);
    EXPECT_EQ(jwm_state.count, 3);
    // The next opening: h, g and f get tracers again, q and p keep theirs.
    EXPECT_EQ(open_stack(), 1);
    m = levels();
    for (int i = 0; i < 3; i++) EXPECT_GT(m[i].id, 0) << i;
    EXPECT_EQ(m[3].id, l[3].id);
    EXPECT_EQ(m[4].id, l[4].id);
    EXPECT_EQ(jwm_state.count, 6);
    EXPECT_EQ(jwm_state.current, jwm_row_of_id(m[0].id));
}

TEST_F(TraceCmd, CursorKeysMoveOverTheText) {
    auto [g, f] = stopped_pair(u"'a←1+bb' 'r←÷0'");
    jedit_set_cursor_for_test(g, 0, 0);
    key(g, TK_RW);
    int col = field(g, ER_CURSOR_COL);
    EXPECT_GT(col, 0);
    key(g, TK_LW);
    EXPECT_LT(field(g, ER_CURSOR_COL), col);
    // The selecting moves move the cursor too.
    jedit_set_cursor_for_test(g, 0, 0);
    key(g, -67);  // Rc: one character right
    EXPECT_EQ(field(g, ER_CURSOR_COL), 1);
    (void)f;
}

// ---- The executing line ----

TEST_F(Trace, SyncFrameMovesTheHighlightAndScrolls) {
    std::u16string lines = u"⎕FX'r←long' 'r←÷0'";
    for (int i = 0; i < 60; i++) lines += u" 'a←" + std::u16string(1, (char16_t)(u'0' + i % 10)) + u"'";
    run({lines});
    stop(u"long");
    open_stack();
    int id = levels()[0].id;
    Word *frame = threads_find_traced(id);
    editrec_set_int(rec(id), ER_VIS_ROWS, 10);
    editrec_set_int(rec(id), ER_TOP_LINE, 0);
    trace_remote_sent.clear();
    trace_sync_frame(frame, 40);
    EXPECT_EQ(field(id, ER_HILITE_START), 40);
    EXPECT_EQ(field(id, ER_CURSOR_LINE), 40);
    int top = field(id, ER_TOP_LINE);
    EXPECT_EQ(top, 40 - 5 + 1);  // re-centred
    ASSERT_EQ(trace_remote_sent.size(), 1u);
    EXPECT_EQ(trace_remote_sent[0], "SetHighlightLine");
    editrec_set_int(rec(id), ER_CHANGED, 0);
    trace_sync_frame(threads_find_traced(id), 41);
    EXPECT_EQ(field(id, ER_HILITE_START), 41);
    EXPECT_EQ(field(id, ER_HILITE_LEN), 1);
    EXPECT_EQ(field(id, ER_TOP_LINE), top);
    EXPECT_EQ(field(id, ER_CHANGED), 0);
    // A view not a whole row high (a small docked Debugger) shows the line in what it has of one,
    // not the line after it.
    editrec_set_int(rec(id), ER_VIS_ROWS, 0);
    editrec_set_int(rec(id), ER_TOP_LINE, 0);
    trace_sync_frame(threads_find_traced(id), 3);
    EXPECT_EQ(field(id, ER_TOP_LINE), 3);
    editrec_set_int(rec(id), ER_VIS_ROWS, 10);
    // Past the end: the last line.
    trace_sync_frame(threads_find_traced(id), 500);
    EXPECT_EQ(field(id, ER_HILITE_START), 61);
    // A frame without a window.
    frame = threads_find_traced(id);
    frame_set_window(frame, 0);
    trace_remote_sent.clear();
    trace_sync_frame(frame, 3);
    EXPECT_TRUE(trace_remote_sent.empty());
    EXPECT_EQ(field(id, ER_HILITE_START), 61);
    frame_set_window(frame, id);
}

// A tracer opened on the running level while it assigns an edited variable.
static void trace_open_while_assigning(EditWindowRef *, int) { trace_open_stack(0); }

TEST_F(Trace, EachLineATracedLevelRunsMovesItsHighlight) {
    run({u"v←'ab' 'cd'", u"⎕FX'r←f' 'v←''ab'' ''xy''' 'a←1' 'a←2' 'r←÷0'"});
    slot_release(&Rarg());
    Rarg() = ws_word(pk_vector_from_wstr(u"v"));
    ASSERT_EQ(err_guarded([&] { jedit_open_window(WINDOW_KIND_EDITOR, 0, 0, nullptr, 0, 0, 0); }), 0u);
    auto saved = jedit_reload_loader;
    jedit_reload_loader = trace_open_while_assigning;
    trace_remote_lines.clear();
    stop(u"f");
    jedit_reload_loader = saved;
    std::vector<Level> l = levels();
    ASSERT_EQ(l.size(), 1u);
    ASSERT_GT(l[0].id, 0);
    // Opened at line 1; lines 2, 3 and 4 shown as they ran; the error left it on line 4.
    EXPECT_EQ(trace_remote_lines, (std::vector<int>{1, 2, 3, 4}));
    EXPECT_EQ(field(l[0].id, ER_HILITE_START), 4);
    EXPECT_EQ(field(l[0].id, ER_CURSOR_LINE), 4);
}

TEST_F(Trace, ATracerGoesWithItsLevel) {
    run({u"v←'ab' 'cd'", u"⎕FX'r←f' 'v←''ab'' ''xy''' 'a←1' 'r←2 3'", u"⎕FX'r←g' 'r←h'", u"⎕FX'r←h' 'r←÷0'"});
    slot_release(&Rarg());
    Rarg() = ws_word(pk_vector_from_wstr(u"v"));
    ASSERT_EQ(err_guarded([&] { jedit_open_window(WINDOW_KIND_EDITOR, 0, 0, nullptr, 0, 0, 0); }), 0u);
    ASSERT_EQ(jwm_state.count, 2);
    // f is traced while it runs and returns: its tracer closes, its result is whole.
    auto saved = jedit_reload_loader;
    jedit_reload_loader = trace_open_while_assigning;
    EXPECT_EQ(harness_shown({u"+/f"}), "5\n");
    jedit_reload_loader = saved;
    EXPECT_EQ(trace_remote_lines, (std::vector<int>{1, 2, 3}));
    EXPECT_EQ(jwm_state.count, 2);
    // → out of a traced suspension: the tracers of every level it clears close.
    stop(u"g");
    open_stack();
    EXPECT_EQ(jwm_state.count, 4);
    harness_run({u"→"});
    EXPECT_TRUE(levels().empty());
    EXPECT_EQ(jwm_state.count, 2);
}

TEST_F(Trace, UnderSingleTraceTheTracerFollowsTheLevelBelow) {
    run({u"v←'ab' 'cd'", u"⎕FX'r←f' 'r←g' 'r←÷0'", u"⎕FX'r←g' 'v←''ab'' ''xy''' 'r←1'"});
    slot_release(&Rarg());
    Rarg() = ws_word(pk_vector_from_wstr(u"v"));
    ASSERT_EQ(err_guarded([&] { jedit_open_window(WINDOW_KIND_EDITOR, 0, 0, nullptr, 0, 0, 0); }), 0u);
    ide_options.single_trace = 1;
    auto saved = jedit_reload_loader;
    jedit_reload_loader = trace_open_while_assigning;
    stop(u"f");
    jedit_reload_loader = saved;
    ide_options.single_trace = 0;
    // g's tracer went over to f when g returned, and shows f's failing line.
    std::vector<Level> l = levels();
    ASSERT_EQ(l.size(), 1u);
    EXPECT_GT(l[0].id, 0);
    EXPECT_EQ(jwm_state.count, 3);
    EXPECT_EQ(line(l[0].id, 1), U"r←g");
    EXPECT_EQ(field(l[0].id, ER_HILITE_START), 2);
}

// ---- Reload ----

static void trace_refusing_loader(EditWindowRef *, int) { err_raise(EN_DOMAIN, 0, 0, "test", 1); }

TEST_F(Trace, AssigningAnEditedVariableReloadsItsWindow) {
    run({u"v←'ab' 'c'"});
    slot_release(&Rarg());
    Rarg() = ws_word(pk_vector_from_wstr(u"v"));
    int id = 0;
    ASSERT_EQ(err_guarded([&] { id = jedit_open_window(WINDOW_KIND_EDITOR, 0, 0, nullptr, 0, 0, 0); }), 0u);
    ASSERT_EQ(field(id, ER_KIND_FLAGS), EK_NESTED);
    jedit_set_cursor_for_test(id, 1, 1);
    editrec_set_int(rec(id), ER_CHANGED, 0);
    EXPECT_EQ(harness_shown({u"⍴v←'xyz' 'wv' 'qq'"}), "3\n");
    EXPECT_EQ(field(id, ER_LINE_COUNT), 3);
    EXPECT_EQ(line(id, 0), U"xyz");
    EXPECT_EQ(line(id, 2), U"qq");
    EXPECT_EQ(field(id, ER_CURSOR_LINE), 0);
    EXPECT_EQ(field(id, ER_CURSOR_COL), 0);
    EXPECT_EQ(field(id, ER_CHANGED), 1);
    // Indexed, modified and selective assignment too.
    run({u"v[2]←⊂'zz'"});
    EXPECT_EQ(line(id, 1), U"zz");
    run({u"v,←⊂'mm'"});
    EXPECT_EQ(field(id, ER_LINE_COUNT), 4);
    EXPECT_EQ(line(id, 3), U"mm");
    run({u"(1↑v)←⊂'sel'"});
    EXPECT_EQ(line(id, 0), U"sel");
    // A value the loader refuses.
    // A search prompt open in the session ends as the error's cancel ends it.
    auto saved = jedit_reload_loader;
    jedit_reload_loader = trace_refusing_loader;
    uint64_t boxes = qw_last_box.count;
    jwm_state.prompt = JWM_PROMPT_SEARCH;
    EXPECT_EQ(harness_shown({u"+/v←1 2 3"}), "6\n");
    jedit_reload_loader = saved;
    EXPECT_EQ(jwm_state.prompt, 0);
    EXPECT_EQ(qw_last_box.count, boxes + 1);
    EXPECT_EQ(qw_last_box.text, u"Cannot display this value in editor");
    EXPECT_NE(field(id, ER_READ_ONLY) & RO_VALUE, 0);
    EXPECT_EQ(field(id, ER_KIND_FLAGS), EK_CHAR_MATRIX);
    EXPECT_EQ(field(id, ER_LINE_COUNT), 1);
    EXPECT_EQ(line(id, 0), U"");
    EXPECT_EQ(harness_shown({u"v"}), "1 2 3\n");
}

// Character scalars among the items are one-character lines: the window stays editable.
TEST_F(Trace, ScalarItemsReloadAsOneCharacterLines) {
    run({u"v←'a' 'bc'"});
    slot_release(&Rarg());
    Rarg() = ws_word(pk_vector_from_wstr(u"v"));
    int id = 0;
    ASSERT_EQ(err_guarded([&] { id = jedit_open_window(WINDOW_KIND_EDITOR, 0, 0, nullptr, 0, 0, 0); }), 0u);
    EXPECT_EQ(field(id, ER_KIND_FLAGS), EK_NESTED);
    EXPECT_EQ(field(id, ER_READ_ONLY), 0);
    ASSERT_EQ(field(id, ER_LINE_COUNT), 2);
    EXPECT_EQ(line(id, 0), U"a");
    EXPECT_EQ(line(id, 1), U"bc");
    jedit_set_cursor_for_test(id, 1, 1);
    editrec_set_int(rec(id), ER_CHANGED, 0);
    run({u"v←'xyz' 'w' 'q'"});
    EXPECT_EQ(field(id, ER_LINE_COUNT), 3);
    EXPECT_EQ(line(id, 0), U"xyz");
    EXPECT_EQ(line(id, 1), U"w");
    EXPECT_EQ(line(id, 2), U"q");
    EXPECT_EQ(field(id, ER_CURSOR_LINE), 0);
    EXPECT_EQ(field(id, ER_CURSOR_COL), 0);
    EXPECT_EQ(field(id, ER_CHANGED), 1);
    EXPECT_EQ(field(id, ER_READ_ONLY), 0);
    // The value itself is untouched by the window's copy; a mixed vector stays read-only.
    EXPECT_EQ(harness_shown({u"≡¨v"}), "1 0 0\n");
    run({u"v←'ab' 1"});
    EXPECT_NE(field(id, ER_READ_ONLY) & RO_VALUE, 0);
}

// ---- Ending a pending mode ----

struct EndMode : Trace {
    int id = 0;
    void open_v() {
        run({u"v←'ab' 'cd' 'ef' 'gh'"});
        slot_release(&Rarg());
        Rarg() = ws_word(pk_vector_from_wstr(u"v"));
        ASSERT_EQ(err_guarded([&] { id = jedit_open_window(WINDOW_KIND_EDITOR, 0, 0, nullptr, 0, 0, 0); }), 0u);
    }
    void end(int reason) {
        EditWindowRef ref;
        roots_link(&ref.root);
        jwm_bind_record(&ref, jwm_row_of_id(id));
        EXPECT_EQ(err_guarded([&] { editor_end_mode(&ref, reason); }), 0u);
        slot_release(&ref.root.value);
        roots_unlink(&ref.root);
    }
    Word line_record(int i) { return ws_array_data(ws_ptr(rec(id)[ER_LINES]))[i]; }
};

static int end_mode_blocks;
static void end_mode_delete_block(EditWindowRef *) { end_mode_blocks++; }

TEST_F(EndMode, DropsTheHighlightOrTheBlock) {
    open_v();
    editrec_set_int(rec(id), ER_HILITE_START, 1);
    editrec_set_int(rec(id), ER_HILITE_LEN, 2);
    editrec_set_int(rec(id), ER_GUTTER_REPAINT, 0);
    // Through the window manager, as a pending mode ends.
    jwm_end_mode(1);
    EXPECT_EQ(field(id, ER_HILITE_LEN), 0);
    EXPECT_EQ(field(id, ER_GUTTER_REPAINT), 1);
    EXPECT_EQ(field(id, ER_MODIFIED) & 1, 0);
    end_mode_blocks = 0;
    jedit_later.delete_block = end_mode_delete_block;
    end(2);
    EXPECT_EQ(end_mode_blocks, 1);
    EXPECT_EQ(field(id, ER_MODIFIED) & 1, 1);
    EXPECT_EQ(field(id, ER_CHANGED), 1);
    EXPECT_EQ(field(id, ER_LINE_COUNT), 4);
}

TEST_F(EndMode, HighlightedLinesComeBackAsPrivateCopies) {
    open_v();
    struct Case { int start, len; std::vector<int> copied; };
    // Downwards, upwards (starting that many lines earlier), none (the cursor line).
    for (const Case &c : {Case{1, 2, {1, 2}}, Case{3, -2, {1, 2}}, Case{0, 0, {3}}}) {
        editrec_set_int(rec(id), ER_HILITE_START, c.start);
        editrec_set_int(rec(id), ER_HILITE_LEN, c.len);
        jedit_set_cursor_for_test(id, 3, 0);
        std::vector<LocalRoot> held(4);
        for (int i = 0; i < 4; i++) roots_link(&held[i], ws_counted(line_record(i)));
        Word mark = ws_word(pk_vector_from_str32(U"kept"));
        slot_release(&Larg());
        Larg() = mark;
        end(3);
        EXPECT_EQ(root_slot(OPEN_LINE_SLOT), mark);
        EXPECT_EQ(Larg(), 0u);
        ASSERT_EQ(field(id, ER_LINE_COUNT), 4);
        const char32_t *texts[] = {U"ab", U"cd", U"ef", U"gh"};
        for (int i = 0; i < 4; i++) {
            EXPECT_EQ(line(id, i), texts[i]);
            bool copied = std::find(c.copied.begin(), c.copied.end(), i) != c.copied.end();
            EXPECT_EQ(line_record(i) != held[i].value, copied) << "line " << i << " start " << c.start;
        }
        for (int i = 3; i >= 0; i--) {
            slot_release(&held[i].value);
            roots_unlink(&held[i]);
        }
        slot_release(&root_slot(OPEN_LINE_SLOT));
    }
}

// ---- Search highlighting ----

static std::u32string trace_search_text;
static bool trace_has_box;
static std::vector<int> trace_reports;
static int trace_box_text(int32_t, char32_t *text, int max) {
    if (!trace_has_box) return -1;
    int n = (int)trace_search_text.size() < max ? (int)trace_search_text.size() : max;
    for (int i = 0; i < n; i++) text[i] = trace_search_text[i];
    return n;
}
static void trace_box_report(int32_t, int count) { trace_reports.push_back(count); }

struct Highlight : Trace {
    int id = 0;
    void SetUp() override {
        Trace::SetUp();
        jedit_search_box_text = trace_box_text;
        search_combo_set_colour = trace_box_report;
        trace_has_box = true;
        trace_search_text.clear();
        trace_reports.clear();
        jwm_set_search_flags(0);
        highlight_search_matches(1);
        run({u"⎕FX'r←hl' 'aaaa' 'r←1' 'xaax'"});
        slot_release(&Rarg());
        Rarg() = ws_word(pk_vector_from_wstr(u"hl"));
        ASSERT_EQ(err_guarded([&] { id = jedit_open_window(WINDOW_KIND_EDITOR, 0, 0, nullptr, 0, 0, 0); }), 0u);
        ASSERT_NE(field(id, ER_COLOURING), 0);
        trace_reports.clear();  // opening reported the empty box
    }
    void TearDown() override {
        jedit_search_box_text = saved_text;
        search_combo_set_colour = saved_report;
        highlight_search_matches(1);
        Trace::TearDown();
    }
    decltype(jedit_search_box_text) saved_text = jedit_search_box_text;
    decltype(search_combo_set_colour) saved_report = search_combo_set_colour;
    void highlight(const std::u32string &text) {
        trace_search_text = text;
        EditWindowRef ref;
        roots_link(&ref.root);
        jwm_bind_record(&ref, jwm_row_of_id(id));
        jedit_highlight_matches(&ref, field(id, ER_LINE_COUNT));
        slot_release(&ref.root.value);
        roots_unlink(&ref.root);
    }
    // The match bits of a line as a string of 0 and 1, empty without attribute bytes.
    std::string marks(int l) {
        Word v = jedit_line_record(rec(id), l)[LR_ATTRS];
        if (!ws_is_block(v)) return "";
        std::string s;
        const uint8_t *a = (const uint8_t *)ws_array_data(ws_ptr(v));
        for (Word i = 0; i < ws_array_count(ws_ptr(v)); i++) s += (a[i] & SEARCH_MATCH_BIT) ? '1' : '0';
        return s;
    }
};

TEST_F(Highlight, MatchesAreMarkedAndCounted) {
    highlight(U"aa");
    EXPECT_EQ(marks(1), "1111");  // columns 0-1 and 2-3: two matches
    EXPECT_EQ(marks(3), "0110");
    EXPECT_EQ(marks(2), "");
    ASSERT_EQ(trace_reports.size(), 1u);
    EXPECT_EQ(trace_reports[0], 3);
    // No match: 0, and the old marks go.
    highlight(U"zz");
    EXPECT_EQ(marks(1), "");
    EXPECT_EQ(trace_reports.back(), 0);
    // An empty search box clears every mark and reports -1.
    highlight(U"aa");
    highlight(U"");
    EXPECT_EQ(marks(1), "");
    EXPECT_EQ(marks(3), "");
    EXPECT_EQ(trace_reports.back(), -1);
    // A form without a search box.
    trace_has_box = false;
    highlight(U"aa");
    EXPECT_EQ(marks(1), "");
    EXPECT_EQ(trace_reports.back(), -1);
}

TEST_F(Highlight, NewWindowsShowTheMatches) {
    trace_search_text = U"aa";
    run({u"⎕FX'r←hm' 'baab'"});
    slot_release(&Rarg());
    Rarg() = ws_word(pk_vector_from_wstr(u"hm"));
    ASSERT_EQ(err_guarded([&] { id = jedit_open_window(WINDOW_KIND_EDITOR, 0, 0, nullptr, 0, 0, 0); }), 0u);
    EXPECT_EQ(marks(1), "0110");
    EXPECT_EQ(trace_reports.back(), 1);
}

TEST_F(Highlight, EmptyMatchesMoveOn) {
    jwm_set_search_flags(4);
    highlight(U"x*");
    EXPECT_EQ(marks(1), "");
    EXPECT_EQ(marks(3), "1001");
    EXPECT_EQ(trace_reports.back(), 2);
    jwm_set_search_flags(0);
}

TEST_F(Highlight, TheSetting) {
    EXPECT_EQ(highlight_search_matches(0), 1);
    highlight(U"aa");
    EXPECT_EQ(marks(1), "");
    EXPECT_EQ(trace_reports.back(), -1);
    EXPECT_EQ(highlight_search_matches(-2), 0);
    EXPECT_EQ(highlight_search_matches(-2), 1);
    EXPECT_EQ(highlight_search_matches(7), 0);
    // A set redoes every window's marks with the form's search text.
    trace_search_text = U"aa";
    trace_reports.clear();
    EXPECT_EQ(highlight_search_matches(1), 0);
    EXPECT_EQ(marks(1), "1111");
    EXPECT_EQ(trace_reports, std::vector<int>({3}));
}

// TC, ER, HO, BK and FD drop a selection of the window.
TEST_F(TraceCmd, StepHomeAndMovesDropTheSelection) {
    auto [g, f] = stopped_pair();
    QwHwnd h = (QwHwnd)jwm_row_values(jwm_row_of_id(g))[WR_HWND];
    ASSERT_TRUE(h);
    for (int code : {TK_HO, TK_BK, TK_FD, TK_TC}) {
        sel_set(h, 1, 0, 2, 3, 0, false);
        ASSERT_TRUE(jedit_selection(rec(g)));
        Word out = 7;
        key_out(g, code, &out);
        EXPECT_FALSE(jedit_selection(rec(g))) << code;
    }
    // Not the top window: the beep leaves the selection.
    QwHwnd hf = (QwHwnd)jwm_row_values(jwm_row_of_id(f))[WR_HWND];
    sel_set(hf, 0, 0, 0, 2, 0, false);
    Word out = 7;
    EXPECT_EQ(key_out(f, TK_ER, &out), 0);
    EXPECT_TRUE(jedit_selection(rec(f)));
    sel_clear(hf, false, false);
}

// A tracer that goes to a name becomes an editor coming back to its line.
TEST_F(TraceCmd, GoingToANameMakesTheTracerAnEditor) {
    auto [g, f] = stopped_pair();
    int hilite = field(g, ER_HILITE_START), lines = field(g, ER_LINE_COUNT);
    slot_release(&Rslt());
    EditWindowRef ref;
    roots_link(&ref.root);
    jwm_bind_record(&ref, jwm_row_of_id(g));
    EXPECT_EQ(err_guarded([&] { jedit_goto_name(&ref, U"nosuch", 0); }), 0u);
    slot_release(&ref.root.value);
    roots_unlink(&ref.root);
    EXPECT_EQ(jwm_window_kind(jwm_row_of_id(g)), WINDOW_KIND_EDITOR);
    // The unknown name became a new method's skeleton above: the line to come back to moved
    // down with the lines it added.
    EXPECT_EQ(field(g, ER_TRACE_RETURN), hilite + 1 + field(g, ER_LINE_COUNT) - lines);
    EXPECT_EQ(field(g, ER_HILITE_LEN), 0);
    EXPECT_NE(std::find(trace_remote_sent.begin(), trace_remote_sent.end(), "WindowTypeChanged"), trace_remote_sent.end());
    (void)f;
}

// A tracer's colour class and read-only state follow its frame: suspended 0xFC and writable,
// running below it 0xFD and read-only.
TEST_F(TraceCmd, ClassAndReadOnlyFollowTheFrame) {
    auto [g, f] = stopped_pair();
    int32_t hg = (int32_t)jwm_row_values(jwm_row_of_id(g))[WR_HWND];
    int32_t hf = (int32_t)jwm_row_values(jwm_row_of_id(f))[WR_HWND];
    EXPECT_EQ(jedit_window_class(hg), 0xFC);
    EXPECT_EQ(jedit_window_class(hf), 0xFD);
    EXPECT_EQ(jwm_is_readonly_hwnd(hg), 0);
    EXPECT_EQ(jwm_is_readonly_hwnd(hf), 1);
    EXPECT_EQ(jedit_can_fix_hwnd(hg), 1);
}

// Line backgrounds of a tracer: the highlighted line 255, the others by the frame's state.
TEST_F(TraceCmd, LineBackgrounds) {
    auto [g, f] = stopped_pair();
    int32_t hg = (int32_t)jwm_row_values(jwm_row_of_id(g))[WR_HWND];
    int32_t hf = (int32_t)jwm_row_values(jwm_row_of_id(f))[WR_HWND];
    uint32_t out = 1;
    int hilite = field(g, ER_HILITE_START);
    EXPECT_EQ(line_background_class(hg, hilite, &out), 255);
    EXPECT_EQ(out, 0x800000u);
    EXPECT_EQ(line_background_class(hg, hilite - 1, &out), 0xFC);
    EXPECT_EQ(line_background_class(hf, 0, &out), 0xFD);
    // A script block: the lines around the function.
    editrec_set_int(rec(f), ER_HEADER_OFFSET, 0);
    editrec_set_int(rec(f), ER_BLOCK_LENGTH, 1);
    editrec_set_int(rec(f), ER_HILITE_LEN, 0);
    EXPECT_EQ(line_background_class(hf, 1, &out), 0xFD);
    EXPECT_EQ(out, 0xA00000u);
    editrec_set_int(rec(f), ER_BLOCK_LENGTH, 0);
}

// An unnamed dfn of several lines written in a function's body keeps its level when it fails;
// on top, that level gets a tracer of its own on the function at the dfn's line, beside the
// function's own tracer; BK moves it in the function's numbering and ED edits the function.
TEST_F(TraceCmd, AnUnnamedDfnInAFunctionBodyIsTracedInThatFunction) {
    run({u"⎕FX'r←h x' 'a←1' 'r←{' 'b←⍵' '÷b' '}x'"});
    stop(u"h 0");
    ASSERT_NE(newest_dfn(), nullptr);
    EXPECT_EQ(frame_is_suspended(newest_dfn()), 1);
    EXPECT_EQ(open_stack(), 1);
    int id = frame_window(newest_dfn());
    ASSERT_GT(id, 0);
    EXPECT_EQ(kind(id), WINDOW_KIND_TRACER);
    EXPECT_EQ(line(id, 0), U"r←h x");
    EXPECT_EQ(field(id, ER_HILITE_START), 4);
    EXPECT_EQ(jwm_traced_window(), jwm_row_of_id(id));
    std::vector<Level> l = levels();
    ASSERT_EQ(l.size(), 1u);
    EXPECT_GT(l[0].id, 0);
    EXPECT_NE(l[0].id, id);
    EXPECT_EQ(jwm_state.count, 3);
    EXPECT_EQ(key(id, TK_BK), 0);
    EXPECT_EQ(field(id, ER_HILITE_START), 3);
    EXPECT_EQ(si_frame_line(newest_dfn()), 3u);
    jedit_set_cursor_for_test(id, 3, 40);
    EXPECT_EQ(key(id, TK_ED), 2);
    EXPECT_EQ(kind(id), WINDOW_KIND_EDITOR);
    EXPECT_EQ(rec(id)[ER_NAME], ws_word(harness_symbol(u"h")));
    key(id, TK_QT);
    EXPECT_EQ(kind(id), WINDOW_KIND_TRACER);
    // QT there quits the dfn: its tracer goes, the function is suspended in its own.
    EXPECT_EQ(key(id, TK_QT), 0);
    EXPECT_EQ(newest_dfn(), nullptr);
    EXPECT_LT(jwm_row_of_id(id), 0);
    l = levels();
    ASSERT_EQ(l.size(), 1u);
    EXPECT_TRUE(l[0].suspended);
    EXPECT_GT(jwm_row_of_id(l[0].id), 0);
    // Under SingleTrace the one tracer is the dfn's.
    reset();
    for (int row = jwm_state.count - 1; row > 0; row--) jwm_close_by_id(jwm_row_values(row)[WR_ID], 0);
    stop(u"h 0");
    ide_options.single_trace = 1;
    EXPECT_EQ(open_stack(), 1);
    ide_options.single_trace = 0;
    EXPECT_GT(frame_window(newest_dfn()), 0);
    EXPECT_EQ(levels()[0].id, 0);
    EXPECT_EQ(jwm_state.count, 2);
}

// An unnamed dfn written in a named dfn shows that dfn's text at its own line.
TEST_F(TraceCmd, AnUnnamedDfnInANamedDfnIsTracedInThatDfn) {
    run({u"⎕FX'g←{' 'r←{' '÷⍵' '}⍵' 'r' '}'", u"⎕FX'r←f' 'r←g 0'"});
    stop(u"f");
    EXPECT_EQ(open_stack(), 1);
    Word *inner = newest_dfn();
    ASSERT_NE(inner, nullptr);
    int id = frame_window(inner);
    ASSERT_GT(id, 0);
    EXPECT_EQ(line(id, 0), U"g←{");
    EXPECT_EQ(field(id, ER_HILITE_START), 2);
    EXPECT_EQ(rec(id)[ER_NAME], ws_word(harness_symbol(u"g")));
    // g's own level and f's have their tracers too.
    EXPECT_EQ(jwm_state.count, 4);
}

// TC into a line whose unnamed dfn spans several lines stops the dfn before its first line,
// traced in a tracer of its own on the function; its steps end in the function's next line.
TEST_F(TraceCmd, AStepIntoAnUnnamedDfnOfTheBody) {
    run({u"⎕FX'r←h x' 'r←{' 'b←⍵+1' 'b×2' '}x' 'r←r+1'", u"1 ⎕STOP'h'"});
    int h = stop_traced(u"h 1", 1);
    ASSERT_GT(h, 0);
    step(h, TK_TC);
    ASSERT_NE(newest_dfn(), nullptr);
    EXPECT_TRUE(frame_is_suspended(newest_dfn()));
    EXPECT_EQ(si_frame_line(newest_dfn()), 2u);
    EXPECT_EQ(open_stack(), 1);
    int d = frame_window(newest_dfn());
    ASSERT_GT(d, 0);
    EXPECT_NE(d, h);
    EXPECT_EQ(line(d, 0), U"r←h x");
    EXPECT_EQ(field(d, ER_HILITE_START), 2);
    step(d, TK_ER);
    EXPECT_EQ(si_frame_line(newest_dfn()), 3u);
    EXPECT_EQ(field(d, ER_HILITE_START), 3);
    step(d, TK_ER);
    EXPECT_EQ(newest_dfn(), nullptr);
    trace_close_stale();  // as the ready loop does
    EXPECT_LT(jwm_row_of_id(d), 0);
    EXPECT_EQ(frame_line(h), 5);
    EXPECT_EQ(harness_shown({u"r"}), "4\n");
}

// Edited from the tracer of an unnamed dfn of its body and fixed, the function is the new one;
// the tracer goes back to the text the level runs, at the dfn's line.
TEST_F(TraceCmd, FixedFromAnUnnamedDfnsTracer) {
    run({u"⎕FX'r←h x' 'a←1' 'r←{' 'b←⍵' '÷b' '}x'"});
    stop(u"h 0");
    open_stack();
    int id = frame_window(newest_dfn());
    ASSERT_GT(id, 0);
    EXPECT_EQ(edit_and_fix(id, 1, 3, U"+2"), U"a←1+2");
    EXPECT_EQ(harness_shown({u"2⊃⎕NR'h'"}), "a←1+2\n");
    ASSERT_GE(jwm_row_of_id(id), 0);
    EXPECT_EQ(kind(id), WINDOW_KIND_TRACER);
    EXPECT_EQ(line(id, 1), U"a←1");
    EXPECT_EQ(line(id, 4), U"÷b");
    EXPECT_EQ(field(id, ER_HILITE_START), 4);
}

// Under SingleTrace the one tracer follows a step into an unnamed dfn of the function's body
// (showing the function at the dfn's line) and back to the function when the dfn ends.
TEST_F(TraceCmd, UnderSingleTraceTheTracerFollowsAStepIntoAnUnnamedDfn) {
    run({u"⎕FX'r←h x' 'r←{' 'b←⍵+1' 'b×2' '}x' 'r←r+1'", u"1 ⎕STOP'h'"});
    ide_options.single_trace = 1;
    int h = stop_traced(u"h 1", 1);
    ASSERT_GT(h, 0);
    step(h, TK_TC);
    ASSERT_NE(newest_dfn(), nullptr);
    open_stack();
    EXPECT_EQ(jwm_state.count, 2);
    EXPECT_EQ(frame_window(newest_dfn()), h);
    EXPECT_EQ(levels()[0].id, 0);
    EXPECT_EQ(line(h, 0), U"r←h x");
    EXPECT_EQ(field(h, ER_HILITE_START), 2);
    step(h, TK_ER);
    EXPECT_EQ(field(h, ER_HILITE_START), 3);
    step(h, TK_ER);
    EXPECT_EQ(newest_dfn(), nullptr);
    open_stack();  // as the ready loop does at the suspension
    ide_options.single_trace = 0;
    int back = levels()[0].id;
    ASSERT_GT(back, 0);
    EXPECT_EQ(frame_line(back), 5);
    EXPECT_EQ(field(back, ER_HILITE_START), 5);
    EXPECT_EQ(jwm_state.count, 2);
}
