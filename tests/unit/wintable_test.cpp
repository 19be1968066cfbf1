// The window table: rows and ids, the Tab order, closing, limits, bad rows, the pending mark,
// colouring and the sweep of I-beam 2023.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "editor/cursor.h"
#include "editor/editkind.h"
#include "editor/editrec.h"
#include "editor/gutter.h"
#include "editor/lifecycle.h"
#include "editor/open.h"
#include "editor/views.h"
#include "editor/wintable.h"
#include "app.h"
#include "config.h"
#include "err.h"
#include "harness.h"
#include "host/draw/gdi.h"
#include "host/window/dialogs.h"
#include "ide/ideoptions.h"
#include "host/window/qwin_test.h"
#include "host/window/user.h"
#include "memory/walks/wscheck.h"
#include "names/external/term.h"
#include "session/pump.h"
#include "session/selection.h"
#include "session/winhelp.h"
#include "syserr.h"
#include "wintabletest.h"

// Opens a window of the kind with its own EditRecord (hwnd given) and answers its id.
static int wintable_open(int kind, int32_t hwnd = 0, int32_t colouring = 1) {
    return wintest_open(kind, hwnd, colouring);
}

// The ids in Tab order from row 0 through jwm_for_each_window, up to a stop id.
struct WintableWalk {
    std::vector<int> ids;
    int stop;
};
static int wintable_collect(int row, void *data) {
    WintableWalk *w = (WintableWalk *)data;
    int id = jwm_row_values(row)[WR_ID];
    w->ids.push_back(id);
    return id == w->stop;
}
static std::vector<int> wintable_order(int stop = -1) {
    WintableWalk w{{}, stop};
    jwm_for_each_window(wintable_collect, &w);
    return w.ids;
}
static int wintable_current_id() { return jwm_row_values(jwm_state.current)[WR_ID]; }

struct WinTable : ::testing::Test {
    void SetUp() override {
        harness_begin();
        jwm_create_table();
    }
    void TearDown() override {
        jwm_show_window_hook = nullptr;
        jwm_release_table();
        harness_end();
    }
};

TEST_F(WinTable, RowsIdsAndOrderSurviveCompaction) {
    EXPECT_EQ(wintable_open(WINDOW_KIND_SESSION), 0);
    EXPECT_EQ(jwm_row_values(0)[WR_NEXT], 0);
    EXPECT_EQ(wintable_order(), (std::vector<int>{0}));  // only the session: fn called once
    int e1 = wintable_open(WINDOW_KIND_EDITOR, 11);
    EXPECT_EQ(e1, 1);
    EXPECT_EQ(jwm_row_of_id(e1), 1);
    EXPECT_EQ(jwm_row_values(0)[WR_NEXT], 1);
    int e2 = wintable_open(WINDOW_KIND_EDITOR, 12);
    EXPECT_EQ(e2, 2);
    EXPECT_EQ(jwm_row_of_id(e2), 1);
    EXPECT_EQ(jwm_row_of_id(e1), 2);  // the older window moved down, its id kept
    ws_compact(0, -1);
    EXPECT_EQ(ws_check_guarded(), 0);
    EXPECT_EQ(jwm_hwnd_of_id(e1), 11);
    EXPECT_EQ(jwm_index_of_hwnd(12), 1);
    EXPECT_EQ(jwm_count_kind(WINDOW_KIND_EDITOR), 2);
    EXPECT_EQ(jwm_last_editor_row(), 1);
    EXPECT_EQ(ide_windows_open, 3);
    // Newest first after the session; the walk stops where fn answers non-zero.
    EXPECT_EQ(wintable_order(), (std::vector<int>{0, e2, e1}));
    EXPECT_EQ(wintable_order(e2), (std::vector<int>{0, e2}));
    // TB from the session reaches E2, then E1, then the session; BT the other way.
    jwm_state.current = 0;
    std::vector<int> tb, bt;
    for (int i = 0; i < 3; i++) tb.push_back((jwm_tab(JWM_TB), wintable_current_id()));
    for (int i = 0; i < 3; i++) bt.push_back((jwm_tab(JWM_BT), wintable_current_id()));
    EXPECT_EQ(tb, (std::vector<int>{e2, e1, 0}));
    EXPECT_EQ(bt, (std::vector<int>{e1, e2, 0}));
    // A window without a handle is passed over.
    int hidden = wintable_open(WINDOW_KIND_EDITOR, 0);
    jwm_state.current = 0;
    jwm_tab(JWM_TB);
    EXPECT_NE(wintable_current_id(), hidden);
    EXPECT_EQ(wintable_current_id(), e2);
}

TEST_F(WinTable, ClosingReusesIdsAndMovesTheCurrentRow) {
    struct Case {
        const char *what;
        int close;       // id closed (windows 0, 1, 2, 3; row = 4 - id for 1..3)
        int current;     // id current before
        int previous;    // id previous before
        int current_after, previous_after;  // ids after (-1: row 0 expected for previous)
    };
    const Case cases[] = {
        // Removing the current row with TB order makes its predecessor current.
        {"current removed", 2, 2, 1, 1, 1},
        // A row before the current one: the current row moves down, the same window stays.
        {"row before current", 3, 1, 2, 1, 2},
        {"previous removed", 1, 3, 1, 3, -1},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        jwm_create_table();
        wintable_open(WINDOW_KIND_SESSION);
        for (int i = 1; i <= 3; i++) wintable_open(WINDOW_KIND_EDITOR, 10 + i);
        jwm_state.current = jwm_row_of_id(c.current);
        jwm_state.previous = jwm_row_of_id(c.previous);
        jwm_close_by_id(c.close, 1);
        EXPECT_EQ(jwm_row_of_id(c.close), -1);
        EXPECT_EQ(wintable_current_id(), c.current_after);
        EXPECT_EQ(jwm_state.previous, c.previous_after < 0 ? 0 : jwm_row_of_id(c.previous_after));
        std::vector<int> order = wintable_order();
        EXPECT_EQ(order.size(), 3u);
        EXPECT_EQ(wintable_open(WINDOW_KIND_TRACER, 20), c.close);  // the gap is reused
        EXPECT_EQ(jwm_state.tracers, 1);
        EXPECT_EQ(ws_check_guarded(), 0);
    }
}

static RecoveryPoint *wintable_point;
static void wintable_limit_jump() { err_jump(wintable_point, 7); }
static void wintable_sys_error_jump(int code) { err_jump(wintable_point, code); }

TEST_F(WinTable, LimitsAndBadRows) {
    wintable_open(WINDOW_KIND_SESSION);
    for (int i = 1; i < WT_MAX_ROWS; i++) wintable_open(WINDOW_KIND_EDITOR, i);
    EXPECT_EQ(jwm_state.count, WT_MAX_ROWS);
    RecoveryPoint point;
    wintable_point = &point;
    void (*saved)() = jwm_window_limit_hook;
    jwm_window_limit_hook = wintable_limit_jump;
    uint64_t boxes = qw_last_box.count;
    EXPECT_EQ(err_try(&point, [] { jwm_add_window(WINDOW_KIND_EDITOR, 0, 0, 0, 0, 0, 9, nullptr); }),
              7);
    jwm_window_limit_hook = saved;
    EXPECT_EQ(qw_last_box.count, boxes + 1);
    EXPECT_EQ(qw_last_box.text, u"WINDOW LIMIT");
    EXPECT_EQ(jwm_state.count, WT_MAX_ROWS);
    EXPECT_EQ(jwm_count_kind(WINDOW_KIND_EDITOR), WT_MAX_ROWS - 1);
    // An hwnd beyond 31 bits: LIMIT ERROR, the table unchanged.
    jwm_close_by_id(5, 0);
    err_main_started = 1;  // the error goes to the guard, not to the start-up point
    EXPECT_EQ(err_guarded([] {
                  jwm_add_window(WINDOW_KIND_EDITOR, 0, 0, 0, 0, 0, 0x80000000LL, nullptr);
              }),
              (uint32_t)EN_LIMIT);
    err_main_started = 0;
    EXPECT_EQ(jwm_state.count, WT_MAX_ROWS - 1);
    EXPECT_EQ(ws_check_guarded(), 0);
    // System error 91 with the row as the operating-system error.
    jwm_row_values(3)[WR_KIND] = 3;
    struct Bad {
        void (*call)();
        int32_t row;
    };
    const Bad bad[] = {
        {[] { jwm_window_kind(-2); }, -2},
        {[] { jwm_window_kind(3); }, 3},
        {[] { jwm_kind_of_id(5); }, -1},
        {[] { jwm_close_by_id(5, 0); }, -1},
        {[] { jwm_window_kind(WT_MAX_ROWS); }, WT_MAX_ROWS},
    };
    for (const Bad &b : bad) {
        jwm_error_row = 12345;
        sys_error_hook = wintable_sys_error_jump;
        EXPECT_EQ(err_try(&point, b.call), 91);
        sys_error_hook = nullptr;
        EXPECT_EQ(jwm_error_row, b.row);
    }
    jwm_row_values(3)[WR_KIND] = WINDOW_KIND_EDITOR;
}

static int32_t wintable_settings;
static int32_t wintable_settings_hook() { return wintable_settings; }

TEST_F(WinTable, ColouringAndThePendingMark) {
    int s = wintable_open(WINDOW_KIND_SESSION);
    int t = wintable_open(WINDOW_KIND_TRACER, 5);
    int e = wintable_open(WINDOW_KIND_EDITOR, 6, 1);
    int plain = wintable_open(WINDOW_KIND_EDITOR, 7, 0);
    int32_t (*saved)() = jwm_colour_settings_hook;
    jwm_colour_settings_hook = wintable_settings_hook;
    struct Case {
        int32_t settings;
        int session, tracer, editor, plain_editor;
    };
    const Case cases[] = {{-1, 1, 1, 1, 0}, {2, 1, 0, 0, 0}, {4, 0, 1, 0, 0}, {1, 0, 0, 1, 0}};
    for (const Case &c : cases) {
        wintable_settings = c.settings;
        EXPECT_EQ(jwm_colouring_on(s), c.session) << c.settings;
        EXPECT_EQ(jwm_colouring_on(t), c.tracer) << c.settings;
        EXPECT_EQ(jwm_colouring_on(e), c.editor) << c.settings;
        EXPECT_EQ(jwm_colouring_on(plain), c.plain_editor) << c.settings;
    }
    jwm_colour_settings_hook = saved;
    EXPECT_EQ(jwm_table()[WT_MARK_OWNER], MARK_OWNER_NONE);
    jwm_state.current = jwm_row_of_id(e);
    jwm_end_mode(0);
    EXPECT_EQ(jwm_table()[WT_MARK_OWNER], e);
    jwm_state.current = jwm_row_of_id(t);
    jwm_end_mode(1);
    EXPECT_EQ(jwm_table()[WT_MARK_OWNER], MARK_OWNER_NONE);
    EXPECT_EQ(wintable_current_id(), t);
    // Closing the owner ends the mark.
    jwm_end_mode(0);
    jwm_close_by_id(t, 1);
    EXPECT_EQ(jwm_table()[WT_MARK_OWNER], MARK_OWNER_NONE);
    EXPECT_EQ(jwm_state.tracers, 0);
}

TEST_F(WinTable, IbeamClosesEveryEditor) {
    wintable_open(WINDOW_KIND_SESSION);
    wintable_open(WINDOW_KIND_EDITOR, 4);
    int t = wintable_open(WINDOW_KIND_TRACER, 5);
    wintable_open(WINDOW_KIND_EDITOR, 6);
    EXPECT_EQ(harness_shown({u"2023⌶0"}), "1\n");
    EXPECT_EQ(jwm_count_kind(WINDOW_KIND_EDITOR), 0);
    EXPECT_EQ(wintable_order(), (std::vector<int>{0, t}));
    jwm_release_table();
    EXPECT_EQ(jwm_sweep_all(), 1);  // no table
    EXPECT_EQ(harness_shown({u"2023⌶0"}), "1\n");
}

// An editor whose record holds count lines, those in folded with fold depth 1.
static int32_t wintable_editor_with_lines(int count, std::vector<int> folded, int32_t hwnd) {
    return wintest_editor(std::vector<std::u32string>((size_t)count), folded, hwnd);
}

TEST_F(WinTable, RowsAndLines) {
    wintable_open(WINDOW_KIND_SESSION, 1);
    EditWindowRef s;
    roots_link(&s.root);
    jwm_bind_record(&s, 0);
    editrec_set_int(editref_record(&s), ER_LINE_COUNT, 40);  // log lines
    editrec_set_int(editref_record(&s), ER_TOP_LINE, 3);     // scrolled up
    editrec_set_int(editref_record(&s), ER_VIS_ROWS, 20);
    slot_release(&s.root.value);
    roots_unlink(&s.root);
    for (int l = 17; l < 37; l++) EXPECT_EQ(jwm_row_to_line(1, jwm_line_to_row(1, l)), l);
    EXPECT_EQ(jwm_line_to_row(1, 17), 0);
    int32_t ed = wintable_editor_with_lines(10, {3, 4, 5}, 2);
    ws_compact(0, -1);
    EXPECT_EQ(ws_check_guarded(), 0);
    struct Case {
        int row, line;
    };
    for (Case c : {Case{0, 0}, Case{2, 2}, Case{3, 6}, Case{6, 9}}) {
        EXPECT_EQ(jwm_row_to_line(ed, c.row), c.line) << c.row;
        EXPECT_EQ(jwm_line_to_row(ed, c.line), c.row) << c.line;
    }
    EXPECT_EQ(jwm_window_to_buffer_line(ed, 30), 9);  // below the last line: the last line
    EXPECT_EQ(jwm_next_visible_line(ed, 2), 6);
    EXPECT_EQ(jwm_next_visible_line(ed, 9), 10);      // the last line: the line count
    EXPECT_EQ(jwm_next_visible_line(ed, -1), 0);
}

TEST_F(WinTable, LineRecordsAndTexts) {
    struct Case {
        const char16_t *expr;
        std::vector<std::u32string> texts;
    };
    const Case cases[] = {
        {u"''", {U""}},
        {u"'ab'", {U"a", U"b"}},
        {u"'x' 'yz' (⎕UCS 955 8902)", {U"x", U"yz", U"λ⋆"}},
        {u"(1⍴'q') ''", {U"q", U""}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(std::string(c.expr, c.expr + std::char_traits<char16_t>::length(c.expr)));
        harness_run({std::u16string(u"v←") + c.expr});
        LocalRoot recs;
        roots_link(&recs, ws_word(line_records_from_texts(harness_value(u"v"))));
        Word n = ws_array_count(ws_ptr(recs.value));
        ASSERT_EQ((size_t)n, c.texts.size());
        // Chain the records through word 5 and read the texts back.
        Word *items = ws_array_data(ws_ptr(recs.value));
        for (Word i = 0; i + 1 < n; i++) {
            ws_add_ref(items[i + 1]);
            ws_ptr(items[i])[LR_NEXT] = items[i + 1];
        }
        LocalRoot texts;
        roots_link(&texts, ws_word(line_texts_from_chain(items[0])));
        for (Word i = 0; i < n; i++) {
            Word *rec = ws_ptr(ws_array_data(ws_ptr(recs.value))[i]);
            Word *t = ws_ptr(rec[LR_TEXT]);
            EXPECT_EQ(ws_elem_type(t), c.texts[i].empty() ? ws_elem_type(t) : ET_CHAR32);
            EXPECT_EQ(ws_rank(t), 1);
            Word *back = ws_ptr(ws_array_data(ws_ptr(texts.value))[i]);
            EXPECT_EQ(ws_elem_type(back), ET_CHAR32);
            EXPECT_EQ(std::u32string((char32_t *)ws_array_data(back), ws_array_count(back)),
                      c.texts[i]);
        }
        slot_release(&texts.value);
        roots_unlink(&texts);
        slot_release(&recs.value);
        roots_unlink(&recs);
        EXPECT_EQ(ws_check_guarded(), 0);
    }
    harness_run({u"⎕EX'v'"});
}

static std::vector<uint32_t> wintable_posted;
static int64_t wintable_recorder(QwHwnd h, uint32_t msg, uint64_t wp, int64_t lp) {
    if (msg == JWM_LISTS_CHANGED) wintable_posted.push_back(h);
    return qw_def_window_proc(h, msg, wp, lp);
}
static std::vector<int> wintable_commands;
static int wintable_command(EditWindowRef *, int code, Word *) {
    wintable_commands.push_back(code);
    return 0;
}
static int wintable_quit_row = -1;
static void wintable_quit(int row) { wintable_quit_row = row; }

TEST_F(WinTable, ClosingATracerRefreshesTheListsAndCommandsRunOrQueue) {
    qwt_reset();
    QwClassInfo info{u"WintableRecorder", wintable_recorder, 0, 0};
    qw_register_class(&info);
    QwHwnd explorer = qw_create_window(0, u"WintableRecorder", u"", WS_POPUP, 0, 0, 0, 0, 0, 0, 0);
    wintable_posted.clear();
    jwm_explorer_hwnd = (int32_t)explorer;
    wintable_open(WINDOW_KIND_SESSION);
    int ed = wintable_open(WINDOW_KIND_EDITOR, 0);
    int tr = wintable_open(WINDOW_KIND_TRACER, 0);
    jwm_close_by_id(ed, 1);
    qwt_pump();
    EXPECT_TRUE(wintable_posted.empty());  // an editor: nothing
    jwm_close_by_id(tr, 1);
    qwt_pump();
    EXPECT_EQ(wintable_posted, (std::vector<uint32_t>{explorer}));
    jwm_explorer_hwnd = 0;
    qw_destroy_window(explorer);
    // PV runs at once through the kind's command, a key goes to the queue.
    auto saved = WindowKindOps[WINDOW_KIND_EDITOR].command;
    WindowKindOps[WINDOW_KIND_EDITOR].command = wintable_command;
    wintable_commands.clear();
    kbd_queue_flush();
    jwm_state.current = jwm_row_of_id(wintable_open(WINDOW_KIND_EDITOR, 0));
    jwm_send_command(-40);
    jwm_send_command(65);
    EXPECT_EQ(wintable_commands, (std::vector<int>{-40}));
    ASSERT_EQ(KeyQueue.count, 1);
    EXPECT_EQ(KeyQueue.entries[KeyQueue.head].code, 65);
    kbd_queue_flush();
    // QT ends the wait of an editor system function only when its editor is the one modal edit.
    void (*saved_quit)(int) = jwm_quit_modal_hook;
    jwm_quit_modal_hook = wintable_quit;
    jwm_send_command(-3);
    EXPECT_EQ(wintable_quit_row, -1);
    jwm_state.modal_edits = 1;
    jwm_send_command(-3);
    EXPECT_EQ(wintable_quit_row, -1) << "an editor that is no modal edit";
    editrec_set_int(ws_ptr(jwm_record_word(jwm_state.current)), ER_EDITOR_CALLS, 1);
    jwm_send_command(-3);
    EXPECT_EQ(wintable_quit_row, jwm_state.current);
    jwm_state.modal_edits = 0;
    jwm_quit_modal_hook = saved_quit;
    WindowKindOps[WINDOW_KIND_EDITOR].command = saved;
}

TEST_F(WinTable, SelectingAWindowAndClosingByRecord) {
    wintable_open(WINDOW_KIND_SESSION, 1);
    int e1 = wintable_open(WINDOW_KIND_EDITOR, 11);
    int e2 = wintable_open(WINDOW_KIND_EDITOR, 12);
    jwm_state.current = 0;
    EXPECT_EQ(jwm_select_window(e1), 0);  // no IDE: nothing
    EXPECT_EQ(jwm_state.current, 0);
    int32_t saved_mode = jedit_ide_mode;
    jedit_ide_mode = 1;
    EXPECT_EQ(jwm_select_window(e1), 0);
    EXPECT_EQ(wintable_current_id(), e1);
    EXPECT_EQ(jwm_state.previous, 0);
    EXPECT_EQ(jwm_select_window(e2), e1);
    EXPECT_EQ(wintable_current_id(), e2);
    EXPECT_EQ(jwm_row_values(jwm_state.previous)[WR_ID], e1);
    // A window that may not become current: the next one Tab reaches instead.
    int hidden = wintable_open(WINDOW_KIND_EDITOR, 0);
    jwm_select_window(hidden);
    EXPECT_NE(wintable_current_id(), hidden);
    jedit_ide_mode = saved_mode;
    jwm_close_record(ws_ptr(jwm_record_word(jwm_row_of_id(e1))));
    EXPECT_EQ(jwm_row_of_id(e1), -1);
    EXPECT_EQ(wintable_order(), (std::vector<int>{0, hidden, e2}));
}

static std::vector<std::pair<int, int64_t>> wintable_kind_sends;  // (frame, lparam)
static int64_t wintable_frame_proc(QwHwnd h, uint32_t msg, uint64_t wp, int64_t lp) {
    if (msg == JWM_KIND_CHANGED) wintable_kind_sends.push_back({(int)h, lp});
    return qw_def_window_proc(h, msg, wp, lp);
}
static std::vector<std::pair<std::string, int>> wintable_remote;
static void wintable_remote_send(const char *message, int id, int) { wintable_remote.push_back({message, id}); }

// A tracer turned into an editor and back: the remote IDE is told each time, the frame above
// the window is sent 2234 with the kind, and the window is repainted.
TEST_F(WinTable, ChangingTheKindTellsTheRemoteIdeAndTheFrame) {
    qwt_reset();
    QwClassInfo info{u"WintableFrame", wintable_frame_proc, 0, 0};
    qw_register_class(&info);
    QwHwnd frame = qw_create_window(0, u"WintableFrame", u"", WS_POPUP, 0, 0, 200, 100, 0, 0, 0);
    QwHwnd child = qw_create_window(0, u"WintableFrame", u"", WS_CHILD, 0, 0, 200, 100, frame, 0, 0);
    qwt_pump();
    wintable_open(WINDOW_KIND_SESSION);
    int tr = wintable_open(WINDOW_KIND_TRACER, (int32_t)child);
    auto saved = jedit_remote_send;
    jedit_remote_send = wintable_remote_send;
    wintable_kind_sends.clear();
    wintable_remote.clear();
    int row = jwm_row_of_id(tr);
    jwm_set_kind(row, WINDOW_KIND_EDITOR);
    EXPECT_EQ(jwm_state.tracers, 0);
    EXPECT_TRUE(qw_get_update_rect(child, nullptr));
    jwm_set_kind(row, WINDOW_KIND_TRACER);
    EXPECT_EQ(jwm_state.tracers, 1);
    EXPECT_EQ(jwm_window_kind(row), WINDOW_KIND_TRACER);
    using Sends = std::vector<std::pair<int, int64_t>>;
    EXPECT_EQ(wintable_kind_sends, (Sends{{(int)frame, WINDOW_KIND_EDITOR}, {(int)frame, WINDOW_KIND_TRACER}}));
    using Notices = std::vector<std::pair<std::string, int>>;
    EXPECT_EQ(wintable_remote, (Notices{{"WindowTypeChanged", tr}, {"WindowTypeChanged", tr}}));
    jedit_remote_send = saved;
    qw_destroy_window(frame);
    qw_unregister_class(u"WintableFrame");
}

// An editor's view (lines 3-5 folded, top line 2, left column 1) and a session's, as the scroll
// bars, the selection and the repaints see them.
TEST_F(WinTable, ViewOriginsScrollBarsAndFoundText) {
    qwt_reset();
    QwClassInfo info{u"WintableView", qw_def_window_proc, 0, 0};
    qw_register_class(&info);
    QwHwnd w = qw_create_window(0, u"WintableView", u"", WS_POPUP, 0, 0, 800, 480, 0, 0, 0);
    qwt_pump();
    wintable_open(WINDOW_KIND_SESSION, 1);
    EditWindowRef s;
    roots_link(&s.root);
    jwm_bind_record(&s, 0);
    editrec_set_int(editref_record(&s), ER_LINE_COUNT, 40);
    editrec_set_int(editref_record(&s), ER_TOP_LINE, 3);
    editrec_set_int(editref_record(&s), ER_VIS_ROWS, 20);
    slot_release(&s.root.value);
    roots_unlink(&s.root);
    int32_t ed = wintest_editor({U"abc", U"", U"", U"", U"", U"", U"x←1", U"", U"", U"z"}, {3, 4, 5}, (int32_t)w);
    EditWindowRef e;
    roots_link(&e.root);
    jwm_bind_record(&e, jwm_index_of_hwnd(ed));
    Word *rec = editref_record(&e);
    editrec_set_int(rec, ER_TOP_LINE, 2);
    editrec_set_int(rec, ER_LEFT_COL, 1);
    editrec_set_int(rec, ER_VIS_ROWS, 4);
    editrec_set_int(rec, ER_VIS_COLS, 30);
    editrec_set_int(rec, ER_WIDEST, 50);
    int g = jedit_gutter_width(rec);
    int first = -9, top = -9, last = -9;
    ASSERT_TRUE(jwm_view_origin(1, 0, &first, &top, &last));
    EXPECT_EQ(std::vector<int>({first, top, last}), std::vector<int>({0, 17, 39}));
    ASSERT_TRUE(jwm_view_origin(ed, 0, &first, &top, &last));
    EXPECT_EQ(std::vector<int>({first, top, last}), std::vector<int>({1 - g, 2, 9}));
    EXPECT_FALSE(jwm_view_origin(99, 0, &first, &top, &last));
    int column = 0, row = 0;
    jwm_buffer_to_window(jwm_index_of_hwnd(ed), 5, 6, &column, &row);
    EXPECT_EQ(column, 5 + g - 1);
    EXPECT_EQ(row, 1);  // line 2, then the folded 3-5
    jwm_buffer_to_window(0, 4, 20, &column, &row);
    EXPECT_EQ(std::vector<int>({column, row}), std::vector<int>({4, 3}));
    JwmScrollMetrics m{};
    ASSERT_TRUE(jwm_scroll_metrics(ed, &m));
    EXPECT_EQ(std::vector<int>({m.rows, m.total, m.above, m.left, m.text_width, m.range}),
              std::vector<int>({4, 7, 2, 2, 30 - g, 50}));
    EXPECT_FALSE(jwm_scroll_metrics(99, &m));
    // The selection reads the editor's view origin from the table.
    SelWindowMetrics sm{};
    sel_metrics(w, &sm);
    EXPECT_EQ(std::vector<int>({sm.top_line, sm.last_line}), std::vector<int>({2, 9}));
    // Sizes and the first line.
    jwm_mark_user_sized(ed);
    jwm_set_view_size(ed, 12, 60);
    rec = editref_record(&e);
    EXPECT_EQ(editrec_int(rec, ER_USER_SIZED), 1);
    EXPECT_EQ(std::vector<int>({editrec_int(rec, ER_REQ_ROWS), editrec_int(rec, ER_REQ_COLS)}),
              std::vector<int>({12, 60}));
    ASSERT_NE(jwm_first_line_text(ed), 0u);
    EXPECT_EQ(ws_array_count(ws_ptr(jwm_first_line_text(ed))), 3u);
    EXPECT_EQ(jwm_first_line_text(1), 0u);  // not an editor
    // Found text: the place in the current row's cursor fields, the range selected.
    jwm_state.current = jwm_index_of_hwnd(ed);
    jwm_select_range(&e, 6, 0, 6, 3);
    EXPECT_EQ(jwm_row_values(jwm_state.current)[WR_CURSOR_COL], g);
    EXPECT_TRUE(jwm_is_selection_start(&e, 6, 0));
    EXPECT_FALSE(jwm_is_selection_start(&e, 6, 1));
    // A repaint from a column of a line: that row from the column on.
    qw_validate_rect(w, nullptr);
    jwm_invalidate_from(&e, 6, 5);
    QwRect r{};
    ASSERT_TRUE(qw_get_update_rect(w, &r));
    int cw = text_cell_metrics.cell_width > 0 ? text_cell_metrics.cell_width : 8;
    int lh = text_cell_metrics.line_height > 0 ? text_cell_metrics.line_height : 16;
    EXPECT_EQ(r.top, lh);
    EXPECT_EQ(r.bottom, 2 * lh);
    EXPECT_EQ(r.left, (5 + g - 1) * cw);
    sel_detach(w);
    slot_release(&e.root.value);
    roots_unlink(&e.root);
    jwm_state.current = -1;
    qw_destroy_window(w);
    qw_unregister_class(u"WintableView");
}

static std::vector<int> wintable_turns;  // the current id at each command or leave
static int wintable_turn(EditWindowRef *, int, Word *) {
    wintable_turns.push_back(jwm_row_values(jwm_state.current)[WR_ID]);
    return 0;
}
static std::vector<int> wintable_leaves;
static void wintable_leave(EditWindowRef *ref) { wintable_leaves.push_back(jwm_id_of_record(editref_record(ref))); }

// A broadcast runs the command on every window from the current one on, by row index, and the
// current window comes back; a focus change leaves the old row and makes the focused one current.
TEST_F(WinTable, BroadcastCommandsAndFocusChanges) {
    WindowKindOpsRow saved[3];
    for (int k = 0; k < 3; k++) saved[k] = WindowKindOps[k];
    for (auto &row : WindowKindOps) row.command = wintable_turn, row.leave = wintable_leave;
    wintable_open(WINDOW_KIND_SESSION, 10);
    int e1 = wintable_open(WINDOW_KIND_EDITOR, 11);
    int e2 = wintable_open(WINDOW_KIND_EDITOR, 12);  // rows: session, e2, e1
    jwm_state.current = jwm_row_of_id(e2);
    wintable_turns.clear();
    wintable_leaves.clear();
    jwm_broadcast_command(-52);
    EXPECT_EQ(wintable_turns, (std::vector<int>{e2, e1, 0}));
    EXPECT_EQ(wintable_leaves, (std::vector<int>{e2}));
    EXPECT_EQ(jwm_row_values(jwm_state.current)[WR_ID], e2);
    wintable_leaves.clear();
    EXPECT_EQ(jwm_focus_changed(11), 12);
    EXPECT_EQ(jwm_row_values(jwm_state.current)[WR_ID], e1);
    EXPECT_EQ(wintable_leaves, (std::vector<int>{e2}));
    EXPECT_EQ(jwm_focus_changed(77), 11);  // not a table window: no current row
    EXPECT_EQ(jwm_state.current, -1);
    EXPECT_EQ(jwm_focus_changed(10), 0);
    EXPECT_EQ(jwm_state.current, 0);
    for (int k = 0; k < 3; k++) WindowKindOps[k] = saved[k];
}

// "WINDOW LIMIT" inside a guarded call (⎕ED opens its editor inside one) goes back to the main
// loop's point and drops the guard's hook: left behind, the next error would jump into the
// guard's frame, which is gone.
TEST_F(WinTable, WindowLimitDropsTheAbandonedGuard) {
    wintable_open(WINDOW_KIND_SESSION);
    for (int i = 1; i < WT_MAX_ROWS; i++) wintable_open(WINDOW_KIND_EDITOR, i);
    RecoveryPoint main_point;
    RecoveryPoint *saved = err_main_point;
    err_main_point = &main_point;
    int v = err_try(&main_point, [] {
        err_guarded([] { jwm_add_window(WINDOW_KIND_EDITOR, 0, 0, 0, 0, 0, 9, nullptr); });
    });
    err_main_point = saved;
    EXPECT_EQ(v, 52);
    EXPECT_EQ(err_hook, nullptr);
    EXPECT_EQ(qw_last_box.text, u"WINDOW LIMIT");
    EXPECT_EQ(jwm_state.count, WT_MAX_ROWS);
}

// A first table starts the editing state afresh (insert mode on, no prompt, each kind's gutter
// columns as the settings give them); a table built again keeps what the user changed.
TEST_F(WinTable, AFirstTableStartsTheEditingStateAfresh) {
    char folder[] = "/tmp/quorva-wintable-XXXXXX";
    ASSERT_NE(mkdtemp(folder), nullptr);
    const char *old_home = getenv("XDG_CONFIG_HOME");
    std::string saved_home = old_home ? old_home : "";
    setenv("XDG_CONFIG_HOME", folder, 1);
    int runtime = app_runtime;
    app_runtime = 0;  // a runtime writes no settings
    config_store_reset();
    // The text column alone (the function row is read under both names).
    config_write_string(u"Editor\\Columns\\Function", u"0");
    config_write_string(u"Editor\\Columns\\Session", u"0");
    jedit_gutter_masks_reset();  // the built-in columns until the settings are read
    ASSERT_NE(jedit_kind_mask(EK_FUNCTION), GUTTER_TEXT_BIT);
    jwm_state.insert_mode = 0;
    jwm_state.prompt = 1;
    jwm_create_table();
    EXPECT_EQ(jwm_state.insert_mode, 0);
    EXPECT_NE(jedit_kind_mask(EK_FUNCTION), GUTTER_TEXT_BIT);
    jwm_create_table(false);
    EXPECT_EQ(jwm_state.insert_mode, 1);
    EXPECT_EQ(jwm_state.prompt, 0);
    EXPECT_EQ(jedit_kind_mask(EK_FUNCTION), GUTTER_TEXT_BIT);
    if (old_home) setenv("XDG_CONFIG_HOME", saved_home.c_str(), 1);
    else unsetenv("XDG_CONFIG_HOME");
    config_store_reset();
    app_runtime = runtime;
    jedit_gutter_masks_reset();  // the built-in columns again, as the other tests find them
    std::filesystem::remove_all(folder);
}

// A terminal session without a terminal to set up gets no table, and the environment goes off.
TEST_F(WinTable, ATerminalSessionWithoutATerminalHasNoTable) {
    int mode = jedit_ide_mode;
    const char *old_term = getenv("TERM");
    std::string saved_term = old_term ? old_term : "";
    setenv("TERM", "dumb", 1);  // a family the terminal set-up does not serve
    term_forget();
    jedit_ide_mode = 2;
    jwm_create_table();
    EXPECT_EQ(jwm_table(), nullptr);
    EXPECT_EQ(jedit_ide_mode, 0);
    jedit_ide_mode = mode;
    if (old_term) setenv("TERM", saved_term.c_str(), 1);
    else unsetenv("TERM");
    term_forget();
    jwm_create_table();
    EXPECT_NE(jwm_table(), nullptr);
}
