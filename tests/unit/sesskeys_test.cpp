// The session's keyboard commands, scroll and resize entry points, search, delete, paste and
// mouse selection over a headless session of 20 rows × 60 columns with a qwin window of 8×16
// cells.
#include <gtest/gtest.h>

#include <cstring>
#include <set>
#include <string>
#include <vector>

#include "cmdline.h"
#include "core/ctxjmp.h"
#include "editor/cursor.h"
#include "editor/lines.h"
#include "editor/open.h"
#include "editor/search.h"
#include "editor/searchstate.h"
#include "editor/views.h"
#include "editor/wintable.h"
#include "err.h"
#include "gui/windows/winprops.h"
#include "harness.h"
#include "sessiontest.h"
#include "host/draw/syscolor.h"
#include "host/window/caret.h"
#include "host/window/clipboard.h"
#include "host/window/cursor.h"
#include "host/window/dialogs.h"
#include "host/window/input.h"
#include "host/window/msgloop.h"
#include "host/window/qwin_test.h"
#include "ide/ideoptions.h"
#include "memory/memarea.h"
#include "memory/pockutil.h"
#include "memory/regs.h"
#include "names/symtab.h"
#include "partners/exchange.h"
#include "session/areas.h"
#include "session/editname.h"
#include "session/input.h"
#include "session/keycmds.h"
#include "session/logring.h"
#include "session/mousesel.h"
#include "session/selection.h"
#include "session/streams.h"
#include "sysfns/sysvar.h"
#include "testheap.h"

namespace {

// The session form's stand-in: the vertical scroll bar moves the log one line.
int64_t sesskeys_proc(QwHwnd h, uint32_t msg, uint64_t wp, int64_t lp) {
    if (msg == WM_VSCROLL) {
        session_vscroll(0, 0, (wp & 0xFFFF) == SB_LINEUP ? -1 : 1);
        return 1;
    }
    return qw_def_window_proc(h, msg, wp, lp);
}

QwHwnd sesskeys_release_window;
void sesskeys_release_later(QwHwnd, uint32_t, uint64_t id, uint64_t) {
    qw_kill_timer(0, id);
    qw_input_mouse(sesskeys_release_window, WM_LBUTTONUP, 0, 40, 400);
}

struct SessKeys : ::testing::Test {
    Word *rec = nullptr;
    QwHwnd win = 0;
    int saved_started = 0;
    void SetUp() override {
        harness_begin();
        saved_started = err_main_started;
        err_main_started = 1;
        qwt_reset();
        session_rows = 20, session_cols = 60;
        setenv("INPUT_SIZE", "64", 1);
        setenv("LOG_SIZE", "64", 1);
        session_buffers_init(false);
        SessionStreamShown[1] = SessionStreamShown[2] = true;
        switch_b = 0;
        rec = session_create(0);
        QwClassInfo c{u"SessKeysWin", sesskeys_proc, 0, 0};
        ASSERT_NE(qw_register_class(&c), 0u);
        win = qw_create_window(0, u"SessKeysWin", u"", WS_POPUP | WS_VISIBLE, 0, 0, 60 * 8, 20 * 16, 0, 0, 0);
        srec_set(rec, SR_WINDOW, (int32_t)win);
        sel_attach(win);
        setenv("CONFIRM_SESSION_DELETE", "0", 1);
    }
    void TearDown() override {
        session_line_open = false;
        slot_release(&root_slot(RT_OPEN_TEXT));
        slot_release(&root_slot(RT_OPEN_STATE));
        session_next_input(rec, true);
        sessiontest_release(rec);
        for (const char *v : {"INPUT_SIZE", "LOG_SIZE", "CONFIRM_SESSION_DELETE", "QUORVA_NOPOPUPS", "auto_pw"})
            unsetenv(v);
        SessionStreamShown[1] = SessionStreamShown[2] = false;
        session_history_pos = 0;
        session_rows = 25, session_cols = 80;
        session_no_indent = false;
        session_sel_clearing = true;
        session_no_edit_level = 0;
        slot_release(&root_slot(RT_SELECTED_TEXT));
        jwm_search_prompt_message.clear();
        for (SearchText &t : WindowSearchState.text) {
            pm_free(t.bytes);
            t = {};
        }
        jwm_state.insert_mode = 0;
        switch_b = 1;
        sel_detach(win);
        wprop_clear();
        qwt_reset();
        qwt_clock_from_setting();
        err_main_started = saved_started;
        harness_end();
    }
    void write(const std::u32string &s) {
        for (char32_t c : s) session_put_char(c, true);
    }
    // n lines "line 0" (oldest) … "line n-1", then the empty input line.
    void lines(int n) {
        for (int i = 0; i < n; i++) {
            std::string t = "line " + std::to_string(i);
            write(std::u32string(t.begin(), t.end()) + U"\r");
        }
        if (count() >= session_rows) session_set_scroll(rec, 0);  // the newest line on the last row
    }
    int32_t count() { return srec_int(rec, SR_LINE_COUNT); }
    int32_t current() { return srec_int(rec, SR_CURRENT); }
    int32_t scroll() { return srec_int(rec, SR_SCROLL); }
    int32_t col() { return session_cursor_column(rec); }
    int32_t row(int64_t n) { return count() - 1 - (int32_t)n; }
    int key(int code) { return session_run_command(code); }
    void at(int64_t n, int32_t c) { session_goto(rec, n, c); }
    // The text of line n as shown (open, changed or log text).
    std::u32string text(int64_t n) {
        Word *t = session_line_text(rec, row(n));
        return t ? testheap_text(t) : U"";
    }
    std::u32string log(int64_t n) {
        Word *line = session_line_at(rec, n);
        return line && line[LL_TEXT] ? testheap_text(ws_ptr(line[LL_TEXT])) : U"";
    }
    TextSelection sel() {
        TextSelection *s = sel_get(win);
        return s ? *s : TextSelection{};
    }
    void search(const char32_t *find, const char32_t *with = nullptr) {
        Word *t = pk_vector_from_str32n(find, std::char_traits<char32_t>::length(find));
        jwm_set_search_text(t);
        Word h = ws_word(t);
        ws_release(&h);
        if (with) {
            t = pk_vector_from_str32n(with, std::char_traits<char32_t>::length(with));
            jwm_set_replace_text(t);
            h = ws_word(t);
            ws_release(&h);
        }
    }
    void clip(uint32_t format, const void *bytes, size_t n) {
        QwGlobal g = qw_global_alloc(0, n);
        memcpy(qw_global_lock(g), bytes, n);
        qw_global_unlock(g);
        ASSERT_TRUE(qw_open_clipboard(0));
        qw_set_clipboard_data(format, g);
        qw_close_clipboard();
    }
    void clip_empty() {
        qw_open_clipboard(0);
        qw_empty_clipboard();
        qw_close_clipboard();
    }
    std::u32string clip_unicode() {
        qw_open_clipboard(0);
        QwGlobal g = qw_get_clipboard_data(CF_UNICODETEXT);
        std::u32string out;
        if (const char16_t *p = g ? (const char16_t *)qw_global_lock(g) : nullptr) {
            for (; *p; p++) out += (char32_t)*p;
            qw_global_unlock(g);
        }
        qw_close_clipboard();
        return out;
    }
};

// ---- Moves and view ----

TEST_F(SessKeys, CursorAndPageMoves) {
    lines(30);  // 31 lines, the newest empty
    ASSERT_EQ(count(), 31);
    EXPECT_EQ(scroll(), 0);
    key(SK_DC);  // on the newest line already
    EXPECT_EQ(current(), 0);
    key(SK_US);
    EXPECT_EQ(scroll(), 11);  // rows - 2 = 18, clamped at line count - rows
    EXPECT_EQ(current(), 18);
    key(SK_DS);
    EXPECT_EQ(scroll(), -7);  // a page newer: 11 - rows + 2
    EXPECT_EQ(current(), 0);
    key(SK_UL);
    EXPECT_EQ(current(), 30);
    EXPECT_EQ(col(), 0);
    EXPECT_EQ(scroll(), 11);  // the oldest line in view
    key(SK_UC);  // on the oldest line already
    EXPECT_EQ(current(), 30);
    key(SK_DL);
    EXPECT_EQ(current(), 0);
    EXPECT_EQ(col(), 6);
    EXPECT_EQ(scroll(), 0);
    at(3, 2);
    key(SK_HO);
    EXPECT_EQ(current(), 0);
    EXPECT_EQ(col(), 6);
    session_no_indent = true;
    key(SK_DL);
    EXPECT_EQ(col(), 0);
    // DL on a newest line with text: after the text.
    key('a');
    key('b');
    key(SK_UC);
    key(SK_DL);
    EXPECT_EQ(col(), 2);
}

TEST_F(SessKeys, TheWindowManagersSessionRowRunsTheCommands) {
    lines(3);
    jwm_create_table();
    EditWindowRef ref;
    roots_link(&ref.root, ws_counted(ws_word(rec)));
    jwm_add_window(WINDOW_KIND_SESSION, 0, 0, 0, 0, 0, (int64_t)win, &ref);
    WindowKindOps[WINDOW_KIND_SESSION].command(&ref, SK_UC, nullptr);
    EXPECT_EQ(current(), 1);
    // The cursor's place is stored in the session's row after the command.
    EXPECT_EQ(jwm_row_values(0)[WR_CURSOR_ROW], scroll() + session_rows - 1 - 1);
    EXPECT_EQ(jwm_row_values(0)[WR_CURSOR_COL], col());
    jwm_release_table();
    slot_release(&ref.root.value);
    roots_unlink(&ref.root);
}

TEST_F(SessKeys, PlainMovesClearTheSelectionAndCommitTheLine) {
    lines(5);
    key('x');
    EXPECT_TRUE(session_line_open);
    key(SK_UC);  // the line changes: the open line is committed
    EXPECT_FALSE(session_line_open);
    EXPECT_EQ(current(), 1);
    ASSERT_NE(session_find_change(rec, 0), nullptr);
    EXPECT_EQ(text(0), U"x");
    sel_set(win, row(2), 0, row(2), 3, 0, false);
    session_sel_clearing = false;
    key(SK_UC);
    EXPECT_TRUE(sel_exists(win));
    session_sel_clearing = true;
    key(SK_DC);
    EXPECT_FALSE(sel_exists(win));
}

// Every other code goes to the input line's editor: typing, deleting either way, insert and
// replace mode, start and end of the line; its moves end a selection of the session window.
TEST_F(SessKeys, OtherCodesGoToTheInputLineEditor) {
    lines(1);
    jwm_state.insert_mode = 1;
    at(0, 0);
    for (char32_t c : std::u32string(U"abcd")) key((int)c);
    key(SK_DB);
    EXPECT_EQ(text(0), U"abc");
    EXPECT_EQ(col(), 3);
    key(SK_LL);
    key(SK_DI);
    EXPECT_EQ(text(0), U"bc");
    EXPECT_EQ(col(), 0);
    key(SK_RL);
    EXPECT_EQ(col(), 2);
    key(SK_IN);  // replace mode: a backspace leaves a blank behind
    EXPECT_EQ(jwm_state.insert_mode, 0);
    key(SK_DB);
    EXPECT_EQ(text(0), U"b ");
    EXPECT_EQ(col(), 1);
    sel_set(win, row(1), 0, row(1), 3, 0, false);
    key(SK_RC);
    EXPECT_EQ(col(), 2);
    EXPECT_FALSE(sel_exists(win));
}

TEST_F(SessKeys, SelectingMoves) {
    lines(5);  // line 5 "line 0" … line 1 "line 4"
    at(3, 3);
    key(SK_DSC);
    TextSelection s = sel();
    EXPECT_EQ(current(), 2);
    EXPECT_EQ(s.start_line, row(3));
    EXPECT_EQ(s.start_col, 3);
    EXPECT_EQ(s.end_line, row(2));
    EXPECT_EQ(s.end_col, 3);
    EXPECT_EQ(session_find_change(rec, 3), nullptr);  // looking left no change behind
    EXPECT_EQ(session_find_change(rec, 2), nullptr);
    sel_clear(win, false, false);
    at(4, 2);
    key(SK_RSL);
    s = sel();
    EXPECT_EQ(s.start_line, row(4));
    EXPECT_EQ(s.end_line, row(4));
    EXPECT_EQ(s.start_col, 2);
    EXPECT_EQ(s.end_col, 6);  // the end of "line 1"
    EXPECT_EQ(session_find_change(rec, 4), nullptr);
    key(SK_LSC);  // one character back: the selection shrinks from the anchor's side
    EXPECT_EQ(sel().end_col, 5);
}

TEST_F(SessKeys, VerticalAndHorizontalScrolling) {
    lines(40);  // 41 lines: offsets -19 … 21
    struct {
        int kind, amount, expect;
    } cases[] = {{0, -1, 1}, {0, 1, 0}, {0, 1, -1}, {1, -1, 18}, {1, 1, -1}, {2, 0, 21}, {2, 1, 0},
                 {3, 5, 17}, {1, 1, -2}, {0, 1, -3}, {3, -100, 21}, {2, 1, 0}, {9, 1, 0}};
    for (auto &c : cases) {
        session_vscroll(0, c.kind, c.amount);
        EXPECT_EQ(scroll(), c.expect) << c.kind << " " << c.amount;
    }
    session_set_scroll(rec, -100);
    EXPECT_EQ(scroll(), -19);
    session_set_scroll(rec, 0);
    write(std::u32string(50, U'w') + U"\r");
    EXPECT_EQ(session_hscroll(0, 2, 0), 1);
    EXPECT_EQ(srec_int(rec, SR_LEFT_COL), 50);
    EXPECT_EQ(session_hscroll(0, 0, 1), 0);  // limited by the widest line
    EXPECT_EQ(session_hscroll(0, 1, -1), 1);
    EXPECT_EQ(srec_int(rec, SR_LEFT_COL), 35);
    EXPECT_EQ(session_hscroll(0, 3, 7), 1);
    EXPECT_EQ(srec_int(rec, SR_LEFT_COL), 7);
    EXPECT_EQ(session_hscroll(0, 2, 1), 1);
    EXPECT_EQ(srec_int(rec, SR_LEFT_COL), 0);
}

TEST_F(SessKeys, ResizeAndAutoPw) {
    lines(40);
    EXPECT_EQ(scroll(), 0);
    session_resize(10, 60);
    EXPECT_EQ(scroll(), 0);  // the newest line stays on the last row
    session_resize(20, 60);
    EXPECT_EQ(scroll(), 0);
    setenv("auto_pw", "1", 1);
    session_resize(20, 30);
    Word pw = sysvar_value(SVN_PW);
    EXPECT_EQ(pk_scalar_to_int(ws_ptr(pw), 0), 42);
    slot_release(&pw);
    session_resize(20, 120);
    pw = sysvar_value(SVN_PW);
    EXPECT_EQ(pk_scalar_to_int(ws_ptr(pw), 0), 120);
    slot_release(&pw);
    unsetenv("auto_pw");
    session_resize(20, 70);  // off: ⎕PW stays
    pw = sysvar_value(SVN_PW);
    EXPECT_EQ(pk_scalar_to_int(ws_ptr(pw), 0), 120);
    slot_release(&pw);
    session_resize(20, 60);
}

TEST_F(SessKeys, SetCursorAboveAndBelowTheLog) {
    lines(2);  // "line 0", "line 1", ""
    srec_set(rec, SR_SCROLL, -10);  // blank rows above: the oldest line on row 7, the newest on 9
    session_set_cursor(3, 4);
    EXPECT_EQ(current(), 2);
    EXPECT_EQ(col(), 4);
    session_set_cursor(15, 9);  // below the newest line: only the column
    EXPECT_EQ(current(), 2);
    EXPECT_EQ(col(), 9);
    session_set_cursor(9, 1);
    EXPECT_EQ(current(), 0);
    EXPECT_EQ(col(), 1);
    session_move_cursor(1, 2);
    EXPECT_EQ(current(), 1);
    EXPECT_EQ(col(), 3);
}

// ---- Search, replace and delete ----

TEST_F(SessKeys, SearchOlderAndNewer) {
    lines(30);
    search(U"ne 1");
    key(SK_PV);  // from the newest line: "line 19" is the nearest older match
    EXPECT_EQ(current(), 11);
    EXPECT_EQ(col(), 2);
    TextSelection s = sel();
    EXPECT_EQ(s.start_line, row(11));
    EXPECT_EQ(s.start_col, 2);
    EXPECT_EQ(s.end_col, 6);
    key(SK_PV);
    EXPECT_EQ(current(), 12);  // "line 18"
    key(SK_NX);
    EXPECT_EQ(current(), 11);
    search(U"absent");
    key(SK_NX);
    EXPECT_EQ(jwm_search_prompt_message, U" No Match ");
    EXPECT_EQ(current(), 11);
    EXPECT_EQ(col(), 2);
    at(0, 0);
    search(U"ne 2");
    key(SK_NX);  // nothing newer than the newest line
    EXPECT_EQ(current(), 0);
    EXPECT_EQ(jwm_search_prompt_message, U" No Match ");
    // The search and replace strings go to the Find dialog, not to the prompt.
    static std::vector<std::pair<int, std::u32string>> handed;
    jwm_find_text_hook = [](int kind, const char32_t *t, int32_t n) { handed.push_back({kind, std::u32string(t, n)}); };
    jwm_search_message(JWM_SEARCH_TEXT, U"abc", 3);
    jwm_search_message(JWM_REPLACE_TEXT, U"de", 2);
    jwm_search_message(2, U"x", 1);
    jwm_find_text_hook = nullptr;
    EXPECT_EQ(handed, (std::vector<std::pair<int, std::u32string>>{{1, U"abc"}, {3, U"de"}}));
    EXPECT_EQ(jwm_search_prompt_message, U" No Match ");
}

TEST_F(SessKeys, ReplaceAllRestoresTheCursor) {
    lines(4);
    write(U"line line\r");
    at(2, 1);
    search(U"line", U"row");
    key(SK_RA);
    EXPECT_EQ(current(), 2);
    EXPECT_EQ(col(), 1);
    for (int n = 2; n <= 5; n++) EXPECT_EQ(text(n), U"row " + std::u32string(1, U'0' + (5 - n)));
    EXPECT_EQ(text(1), U"row row");
    EXPECT_EQ(log(1), U"line line");  // changed lines, to run with ER or undo
    search(U"row", nullptr);
    pm_free(WindowSearchState.text[1].bytes);
    WindowSearchState.text[1] = {};
    key(SK_RA);  // no replace text: nothing
    EXPECT_EQ(text(1), U"row row");
}

// With a window table the search is its compiled pattern: the flags choose case (bit 0),
// whole words (bit 1) and regular expressions (bit 2); the match's own length is selected.
TEST_F(SessKeys, SearchThroughTheWindowTablesFlags) {
    lines(3);
    write(U"LINE Lines\r");  // 4 "line 0", 3 "line 1", 2 "line 2", 1 "LINE Lines", 0 ""
    jwm_create_table();
    struct Case {
        int32_t flags;
        const char32_t *find;
        int64_t line;
        int32_t col, end;
    } cases[] = {
        {0, U"line", 1, 5, 9},      // caseless: the last match of the nearest older line
        {1, U"line", 2, 0, 4},      // with case
        {2, U"line", 1, 0, 4},      // whole words, caseless: "Lines" is passed over
        {4, U"ne [02]", 2, 2, 6},   // a regular expression
        {5, U"i.*s", 1, 6, 10},     // its match's own length, with case
    };
    for (const Case &c : cases) {
        SCOPED_TRACE((int)c.flags);
        jwm_set_search_flags(c.flags);
        search(c.find);
        at(0, 0);
        key(SK_PV);
        EXPECT_EQ(current(), c.line);
        EXPECT_EQ(col(), c.col);
        TextSelection s = sel();
        EXPECT_EQ(s.start_col, c.col);
        EXPECT_EQ(s.end_col, c.end);
    }
    jwm_set_search_flags(4);
    search(U"ne [02]");
    key(SK_PV);
    EXPECT_EQ(current(), 2);
    key(SK_PV);  // from "line 2" column 2: on to "line 0"
    EXPECT_EQ(current(), 4);
    key(SK_NX);
    EXPECT_EQ(current(), 2);
    at(2, 3);
    search(U"(");  // refused by the pattern compiler: nothing moves
    key(SK_PV);
    EXPECT_EQ(current(), 2);
    EXPECT_EQ(col(), 3);
    jwm_set_search_flags(5);
    at(0, 0);
    search(U"l(i)ne", U"row");
    key(SK_RA);
    for (int n = 2; n <= 4; n++) EXPECT_EQ(text(n), U"row " + std::u32string(1, U'0' + (4 - n)));
    EXPECT_EQ(text(1), U"LINE Lines");
    EXPECT_EQ(current(), 0);
    // Anchored at the line start: one replacement per line, each line once.
    search(U"^row|^LINE", U"x");
    key(SK_RA);
    for (int n = 2; n <= 4; n++) EXPECT_EQ(text(n), U"x " + std::u32string(1, U'0' + (4 - n)));
    EXPECT_EQ(text(1), U"x Lines");
    write(U"aab\r");
    search(U"^a", U"");  // deleting the match: a second one would start the line again
    key(SK_RA);
    EXPECT_EQ(text(1), U"ab");
    jwm_set_search_flags(0);
    jwm_release_table();
}

// The changed-line list stays sorted and every look-up right whatever order lines are changed
// and dropped in (a look-up may start where the last one stopped).
TEST_F(SessKeys, ChangedLinesInAnyOrder) {
    lines(40);
    std::set<int64_t> want;
    auto check = [&] {
        int64_t last = INT64_MAX;
        for (Word *c = rec[SR_CHANGED] ? ws_ptr(rec[SR_CHANGED]) : nullptr; c; c = c[CHG_NEXT] ? ws_ptr(c[CHG_NEXT]) : nullptr) {
            EXPECT_LT((int64_t)c[CHG_INDEX], last);
            last = (int64_t)c[CHG_INDEX];
        }
        for (int64_t k = count() - 1; k >= 0; k--) EXPECT_EQ(session_find_change(rec, k) != nullptr, want.count(k) == 1) << k;
        for (int64_t k = 0; k < count(); k += 3) EXPECT_EQ(session_find_change(rec, k) != nullptr, want.count(k) == 1) << k;
    };
    uint32_t seed = 7;
    for (int step = 0; step < 200; step++) {
        seed = seed * 1103515245u + 12345u;
        int64_t k = 1 + (int64_t)((seed >> 8) % 39);
        if ((seed >> 20) % 3 == 0) {
            session_drop_change(rec, k, false);
            want.erase(k);
        } else {
            ASSERT_NE(session_changed_line(rec, k), nullptr);
            want.insert(k);
        }
        if (step % 20 == 0) check();
    }
    check();
    session_drop_changes(rec);
    want.clear();
    check();
    // The record a look-up stopped at is dropped; the next change goes below it.
    for (int64_t k : {20, 10}) ASSERT_NE(session_changed_line(rec, k), nullptr);
    ASSERT_NE(session_find_change(rec, 10), nullptr);
    session_drop_change(rec, 10, false);
    ASSERT_NE(session_changed_line(rec, 5), nullptr);
    want = {20, 5};
    check();
}

TEST_F(SessKeys, DeleteLineAsksAndSparesChangedLines) {
    lines(4);  // line 4 "line 0" … line 1 "line 3", line 0 ""
    unsetenv("CONFIRM_SESSION_DELETE");
    at(1, 0);
    qwt_answer(IDNO);
    key(SK_DK);
    EXPECT_EQ(count(), 5);
    setenv("QUORVA_NOPOPUPS", "1", 1);  // the suppressed default is No
    key(SK_DK);
    EXPECT_EQ(count(), 5);
    unsetenv("QUORVA_NOPOPUPS");
    qwt_answer(IDYES);
    key(SK_DK);
    EXPECT_EQ(count(), 4);
    EXPECT_EQ(current(), 0);
    EXPECT_EQ(log(1), U"line 2");
    setenv("CONFIRM_SESSION_DELETE", "0", 1);
    key(SK_DK);  // the newest line: nothing
    EXPECT_EQ(count(), 4);
    EXPECT_EQ(qwt_answers_left(), 0u);
    at(2, 0);
    key('z');
    key(SK_DK);  // a changed line stays
    EXPECT_EQ(count(), 4);
    at(1, 0);
    sel_set(win, row(3), 0, row(1), 2, 0, false);  // holds the changed line 2
    key(SK_DK);
    EXPECT_EQ(count(), 4);
    EXPECT_EQ(log(3), U"line 0");
}

TEST_F(SessKeys, DeleteBlockAndStreamSelections) {
    lines(6);  // line 6 "line 0" … line 1 "line 5"
    sel_set(win, row(5), 2, row(3), 4, 1, false);
    key(SK_DK);
    EXPECT_EQ(log(5), U"li 1");
    EXPECT_EQ(log(4), U"li 2");
    EXPECT_EQ(log(3), U"li 3");
    EXPECT_EQ(count(), 7);
    EXPECT_FALSE(sel_exists(win));
    // A stream from "li 2" column 3 to "line 4" column 2.
    int32_t sc = scroll();
    sel_set(win, row(4), 3, row(2), 2, 0, false);
    key(SK_DK);
    EXPECT_EQ(count(), 6);
    EXPECT_EQ(log(5), U"line 0");
    EXPECT_EQ(log(4), U"li 1");
    EXPECT_EQ(log(3), U"li ");
    EXPECT_EQ(log(2), U"ne 4");
    EXPECT_EQ(current(), 3);
    EXPECT_EQ(col(), 3);
    EXPECT_EQ(scroll(), sc - 1);
    EXPECT_FALSE(sel_exists(win));
}

TEST_F(SessKeys, DeleteHighlightedLeavesChangedLines) {
    lines(4);  // line 4 "line 0" … line 1 "line 3"
    sel_set(win, row(4), 2, row(2), 3, 0, false);
    key(SK_DH);
    EXPECT_EQ(count(), 5);
    EXPECT_EQ(text(4), U"lie 2");
    EXPECT_EQ(text(3), U"");
    EXPECT_EQ(text(2), U"");
    for (int n : {4, 3, 2}) EXPECT_NE(session_find_change(rec, n), nullptr) << n;
    EXPECT_EQ(log(4), U"line 0");  // the log keeps its text until ER
    EXPECT_EQ(current(), 4);
    EXPECT_EQ(col(), 2);
    session_drop_changes(rec);
    EXPECT_EQ(text(4), U"line 0");
    session_dh_busy = true;  // a nested DH does nothing
    sel_set(win, row(4), 0, row(4), 2, 0, false);
    key(SK_DH);
    session_dh_busy = false;
    EXPECT_EQ(text(4), U"line 0");
    sel_clear(win, false, false);
    // A first line that would reach 2048 characters loses the rest, with a beep.
    jwm_state.insert_mode = 1;
    at(1, 6);
    key('q');
    session_open_set(U"line 3" + std::u32string(2040, U'q'));
    at(0, 0);
    key('r');
    key('s');
    session_commit_open(rec);
    uint32_t beeps = qwt_beeps();
    sel_set(win, row(1), 2046, row(0), 0, 0, false);
    key(SK_DH);
    EXPECT_EQ(qwt_beeps(), beeps + 1);
    EXPECT_EQ(text(1).size(), 2046u);
    EXPECT_EQ(text(0), U"");
}

TEST_F(SessKeys, CopyAndCut) {
    lines(3);
    jwm_create_table();
    session_table_built();  // the session is row 0
    sel_set(win, row(3), 2, row(2), 3, 0, false);
    key(SK_CP);
    EXPECT_EQ(clip_unicode(), U"ne 0\r\nlin");
    key(SK_CT);
    EXPECT_EQ(text(3), U"lie 1");
    EXPECT_FALSE(sel_exists(win));
    jwm_release_table();
}

// ---- Paste ----

TEST_F(SessKeys, PasteFormats) {
    lines(2);
    clip_empty();
    clip(CF_TEXT, "ab\xe9", 4);
    at(0, 0);
    key(SK_PT);  // Unicode only: the text the clipboard makes of CF_TEXT
    EXPECT_EQ(text(0), U"ab\u00e9");
    key(SK_PA);
    EXPECT_EQ(text(0), U"ab\u00e9ab\u00e9");
    EXPECT_EQ(col(), 6);
    clip_empty();
    const char16_t u[] = u"x\u2374y";
    clip(CF_UNICODETEXT, u, sizeof u);
    key(SK_PU);
    EXPECT_EQ(text(0), U"ab\u00e9ab\u00e9x\u2374y");
    EXPECT_GE(srec_int(rec, SR_MODIFIED), 1);
}

TEST_F(SessKeys, PasteOwnFormatShowsDisplayRows) {
    lines(1);
    // 2 3⍴⍳6 in the interpreter's own clipboard format.
    Word *m = testheap_int_array(ET_INT32, {1, 2, 3, 4, 5, 6}, {2, 3});
    LocalRoot value;
    roots_link(&value, ws_word(m));
    const ExchangeFormat *f = exchange_format(0);
    uint64_t n = f->size(&value.value);
    std::vector<uint8_t> bytes(n);
    f->render(&value.value, bytes.data(), n);
    roots_unlink(&value);
    slot_release(&value.value);
    clip_empty();
    clip(f->format_id, bytes.data(), bytes.size());
    at(0, 0);
    int64_t lines_in = 0;
    session_paste(rec, false, &lines_in, 3);
    EXPECT_EQ(lines_in, 2);
    EXPECT_EQ(text(1), U"1 2 3");
    EXPECT_EQ(text(0), U"4 5 6");
}

TEST_F(SessKeys, MultiLinePasteSplitsTheLine) {
    lines(2);
    at(1, 0);
    for (char32_t c : std::u32string(U"abcXYZ")) key((int)c);
    at(1, 3);
    clip_empty();
    const char16_t u[] = u"1\r\n2\r\n3\r\n";
    clip(CF_UNICODETEXT, u, sizeof u);
    int32_t before = count();
    key(SK_PU);
    EXPECT_EQ(count(), before + 2);
    EXPECT_EQ(text(3), U"abc1");
    EXPECT_EQ(text(2), U"2");
    EXPECT_EQ(text(1), U"3XYZ");
    EXPECT_EQ(current(), 1);
    EXPECT_EQ(col(), 1);
    int created = 0;
    for (int n = 0; n < count(); n++) created += (session_line_at(rec, n)[LL_FLAGS] & LLF_EDIT_CREATED) != 0;
    EXPECT_EQ(created, 2);
    session_drop_changes(rec);  // undone: the made lines go
    EXPECT_EQ(count(), before);
}

// A chain of line records in the block buffer, as a drag or copy inside the IDE leaves it.
void sesskeys_block_buffer(const std::vector<std::u32string> &lines, bool block) {
    slot_release(&root_slot(RT_SELECTED_TEXT));
    for (size_t i = lines.size(); i-- > 0;) {  // newest first: each links to the chain so far
        LocalRoot text;
        roots_link(&text, ws_word(ws_alloc_array(ET_CHAR32, 1, lines[i].size())));
        std::copy(lines[i].begin(), lines[i].end(), (char32_t *)ws_array_data(ws_ptr(text.value)));
        Word *rec = line_record_new(text.value);
        text.value = 0;
        roots_unlink(&text);
        if (block) rec[2] |= SEL_TEXT_BLOCK_SUBTYPE << 4;
        rec[LR_NEXT] = root_slot(RT_SELECTED_TEXT);
        root_slot(RT_SELECTED_TEXT) = ws_word(rec);
    }
}

// The block buffer's texts.
std::vector<std::u32string> sesskeys_block_buffer_lines() {
    std::vector<std::u32string> out;
    for (Word v = root_slot(RT_SELECTED_TEXT); v; v = ws_ptr(v)[LR_NEXT]) {
        Word *t = ws_ptr(ws_ptr(v)[LR_TEXT]);
        out.emplace_back((const char32_t *)ws_array_data(t), (size_t)ws_array_count(t));
    }
    return out;
}

TEST_F(SessKeys, BlockPayloadTypesDownTheColumn) {
    lines(2);  // line 2 "line 0", line 1 "line 1", line 0 ""
    sesskeys_block_buffer({U"AA", U"BB", U"CC"}, true);
    at(1, 1);
    key(SK_PU);
    EXPECT_EQ(text(2), U"lAAine 1");
    EXPECT_EQ(text(1), U" BB");
    EXPECT_EQ(text(0), U" CC");
    EXPECT_EQ(count(), 4);
    EXPECT_EQ(root_slot(RT_SELECTED_TEXT), 0u);  // taken
}

// ---- Trace, edit and the rest ----

int sesskeys_opened;
std::u16string sesskeys_opened_name;  // the last name opened
int sesskeys_open(int, int, int, int) {
    Word r = Rarg();
    sesskeys_opened_name = ws_is_block(r) && ws_kind(ws_ptr(r)) == BK_SYMBOL ? sym_name_u16(ws_ptr(r)) : u"";
    return ++sesskeys_opened;
}

TEST_F(SessKeys, TraceAndEdit) {
    lines(1);
    int traced = session_trace_stack_calls;
    EXPECT_EQ(key(SK_TC), 0);
    EXPECT_EQ(session_trace_stack_calls, traced + 1);
    for (char32_t c : std::u32string(U"2+2")) key((int)c);
    EXPECT_EQ(key(SK_TC), 1);
    EXPECT_EQ(std::u32string(session_reader_buffer.chars, (size_t)session_reader_buffer.count), U"2+2");
    session_no_edit_level = 1;
    EXPECT_EQ(key(SK_TC), 0);
    EXPECT_EQ(session_trace_stack_calls, traced + 1);
    session_no_edit_level = 0;
    EditOpenFn saved = jedit_open_name;
    jedit_open_name = sesskeys_open;
    sesskeys_opened = 0;
    at(0, 0);
    for (char32_t c : std::u32string(U"   ")) key((int)c);
    key(SK_ED);  // an all-blank line: no name
    EXPECT_EQ(sesskeys_opened, 0);
    // A dotted name is found whole, from a cursor inside it or just after it.
    harness_run({u"ns←⎕NS ''", u"ns.val←1"});
    for (int32_t c : {10, 12}) {
        key(SK_QT);
        for (char32_t ch : std::u32string(U"ns.val+1")) key((int)ch);
        at(0, c);
        key(SK_ED);
        EXPECT_EQ(sesskeys_opened_name, u"val") << c;
    }
    EXPECT_EQ(sesskeys_opened, 2);
    jedit_open_name = saved;
}

// ---- Mouse ----

TEST_F(SessKeys, MouseSelectsAStream) {
    lines(30);  // rows 0-19 show lines 19 … 0
    qw_input_mouse(win, WM_MOUSEMOVE, MK_LBUTTON, 40, 40);
    qw_input_mouse(win, WM_LBUTTONUP, 0, 24, 72);
    sel_mouse_down(win, WM_LBUTTONDOWN, {16, 8}, 0);
    TextSelection s = sel();
    int32_t top = count() - session_rows;
    EXPECT_EQ(s.start_line, top);
    EXPECT_EQ(s.start_col, 2);
    EXPECT_EQ(s.end_line, top + 4);
    EXPECT_EQ(s.end_col, 3);
    EXPECT_EQ(sel_tracked_window(), 0u);
    EXPECT_EQ(qw_get_capture(), 0u);
    EXPECT_EQ(qw_get_window_long(win, GWL_WNDPROC), (int64_t)sesskeys_proc);
    // A second press ends the tracking as a release would.
    qw_input_mouse(win, WM_MOUSEMOVE, MK_LBUTTON, 40, 40);
    qw_input_mouse(win, WM_LBUTTONDOWN, MK_LBUTTON, 40, 56);
    sel_mouse_down(win, WM_LBUTTONDOWN, {16, 150}, 0);  // outside the selection: a new one
    EXPECT_EQ(sel().start_line, top + 3);
    EXPECT_EQ(sel().start_col, 5);
    EXPECT_EQ(sel().end_line, top + 9);
    EXPECT_EQ(sel().end_col, 2);
    EXPECT_EQ(qw_get_capture(), 0u);
    EXPECT_EQ(qw_get_window_long(win, GWL_WNDPROC), (int64_t)sesskeys_proc);
    // Scrolled three columns to the right: the columns shown first count.
    srec_set(rec, SR_LEFT_COL, 3);
    qw_input_mouse(win, WM_LBUTTONUP, 0, 24, 72);
    sel_mouse_down(win, WM_LBUTTONDOWN, {16, 8}, 0);
    EXPECT_EQ(sel().start_line, top);
    EXPECT_EQ(sel().start_col, 5);
    EXPECT_EQ(sel().end_line, top + 4);
    EXPECT_EQ(sel().end_col, 6);
    srec_set(rec, SR_LEFT_COL, 0);
}

TEST_F(SessKeys, HoldingBelowTheWindowScrolls) {
    lines(30);
    session_set_scroll(rec, 8);
    sesskeys_release_window = win;
    qw_input_mouse(win, WM_MOUSEMOVE, MK_LBUTTON, 40, 400);  // below the window
    qw_set_timer(0, 0, 100, sesskeys_release_later);
    sel_mouse_down(win, WM_LBUTTONDOWN, {16, 8}, 0);
    EXPECT_GE(8 - scroll(), 3);  // a line per 25 ms of qwin time
    EXPECT_LE(8 - scroll(), 4);
    TextSelection s = sel();
    EXPECT_EQ(s.end_line, count() - session_rows - scroll() + 19);
    EXPECT_EQ(qw_get_window_long(win, GWL_WNDPROC), (int64_t)sesskeys_proc);
}

TEST_F(SessKeys, EscapeAndClicksInsideADrag) {
    lines(30);
    int32_t top = count() - session_rows;
    sel_set(win, top + 2, 1, top + 2, 5, 0, false);
    at(0, 6);
    // Escape during a drag: nothing dropped, the caret back where it was.
    qw_input_mouse(win, WM_MOUSEMOVE, MK_LBUTTON, 8, 100);
    qw_input_key(win, true, 27, 0);
    sel_mouse_down(win, WM_LBUTTONDOWN, {16, 40}, 0);
    EXPECT_EQ(current(), 0);
    EXPECT_EQ(col(), 6);
    EXPECT_FALSE(sel_exists(win));
    EXPECT_EQ(qw_get_window_long(win, GWL_WNDPROC), (int64_t)sesskeys_proc);
    // A press and release at one place inside: nothing dropped, cleared, the caret there.
    qwt_pump();
    sel_set(win, top + 2, 1, top + 2, 5, 0, false);
    int32_t before = count();
    qw_input_mouse(win, WM_LBUTTONUP, 0, 24, 40);
    sel_mouse_down(win, WM_LBUTTONDOWN, {24, 40}, 0);
    EXPECT_EQ(count(), before);
    EXPECT_FALSE(sel_exists(win));
    EXPECT_EQ(current(), count() - 1 - (top + 2));
    EXPECT_EQ(col(), 3);
    EXPECT_EQ(text(current()), U"line " + std::u32string(1, U'0' + (top + 2) / 10) + std::u32string(1, U'0' + (top + 2) % 10));
}

// ---- Dragging between windows ----

struct SessDragCall {
    QwHwnd window;
    int code, line, col;
    std::u16string cursor;  // the cursor shown when the command came
};
std::vector<SessDragCall> sessdrag_calls;
void (*sessdrag_metrics_next)(QwHwnd, SelWindowMetrics *);

// The editors' command stand-in: records what reached which window, and where its cursor was.
int sessdrag_command(EditWindowRef *ref, int code, Word *) {
    Word *r = editref_record(ref);
    const char16_t *cursor = qw_cursor_name(qw_get_cursor());
    sessdrag_calls.push_back({(QwHwnd)editrec_int(r, ER_HWND), code, editrec_int(r, ER_CURSOR_LINE),
                              editrec_int(r, ER_CURSOR_COL), cursor ? cursor : u""});
    return 0;
}

// Editors show their text from line 0 in 8×16 cells.
void sessdrag_metrics(QwHwnd w, SelWindowMetrics *out) {
    sessdrag_metrics_next(w, out);
    int row = jwm_table() ? jwm_index_of_hwnd((int32_t)w) : -1;
    if (row >= 0 && jwm_window_kind(row) != WINDOW_KIND_SESSION) {
        EditWindowRef ref;
        roots_link(&ref.root, 0);
        jwm_bind_record(&ref, row);
        *out = {8, 16, 0, editrec_int(editref_record(&ref), ER_LINE_COUNT) - 1, 0};
        slot_release(&ref.root.value);
        roots_unlink(&ref.root);
    }
}

// ER with a selection in the session window runs the selected text; a selection whose first
// line has no text is passed over.
TEST_F(SessKeys, EnterRunsTheSelection) {
    lines(3);  // "line 0" (row 0) … "line 2" (row 2), the empty input line (row 3)
    jwm_create_table();
    EditWindowRef ref;
    roots_link(&ref.root, ws_counted(ws_word(rec)));
    jwm_add_window(WINDOW_KIND_SESSION, 0, 0, 0, 0, 0, (int64_t)win, &ref);
    auto reader = [] {
        return std::u32string(session_reader_buffer.chars, (size_t)session_reader_buffer.count);
    };
    sel_set(win, 1, 2, 1, 6, 0, false);  // "ne 1"
    EXPECT_EQ(key(SK_ER), 1);
    EXPECT_EQ(reader(), U"ne 1");
    EXPECT_FALSE(sel_exists(win) && !sel_empty(sel_get(win)));
    EXPECT_EQ(session_next_input(rec), 0);  // one selected line, one run
    EXPECT_EQ(log(1), U"ne 1");
    // From past the end of "line 0" into "line 1": the first line has no text; the current
    // line runs instead.
    at(2, 0);  // "line 2", under "ne 1" run above
    sel_set(win, 0, 20, 1, 3, 0, false);
    EXPECT_EQ(key(SK_ER), 1);
    EXPECT_EQ(reader(), U"line 2");
    EXPECT_EQ(session_next_input(rec), 0);
    EXPECT_EQ(root_slot(RT_SELECTED_TEXT), 0u);
    jwm_release_table();
    slot_release(&ref.root.value);
    roots_unlink(&ref.root);
}

QwHwnd sessdrag_tool;
bool sessdrag_is_tool(QwHwnd w) { return w == sessdrag_tool; }

struct SessDrag : SessKeys {
    EditWindowRef session_ref, refs[4];
    QwHwnd ed1 = 0, ed2 = 0, tracer = 0, read_only = 0;
    int (*saved_command)(EditWindowRef *, int, Word *) = nullptr;
    void SetUp() override {
        SessKeys::SetUp();
        jwm_create_table();
        roots_link(&session_ref.root, ws_counted(ws_word(rec)));  // the session is row 0
        jwm_add_window(WINDOW_KIND_SESSION, 0, 0, 0, 0, 0, (int64_t)win, &session_ref);
        ide_options = IDE_OPTIONS_INITIAL;
        saved_command = WindowKindOps[WINDOW_KIND_EDITOR].command;
        WindowKindOps[WINDOW_KIND_EDITOR].command = sessdrag_command;
        sessdrag_metrics_next = sel_metrics_hook;
        sel_metrics_hook = sessdrag_metrics;
        sessdrag_calls.clear();
        static const QwClassInfo cls = {u"SessDragWin", qw_def_window_proc, 0, 0};
        qw_register_class(&cls);
        // The session holds 0,0-480,320; the others lie to its right and below it.
        QwHwnd *hs[] = {&ed1, &ed2, &tracer, &read_only};
        int kinds[] = {WINDOW_KIND_EDITOR, WINDOW_KIND_EDITOR, WINDOW_KIND_TRACER, WINDOW_KIND_EDITOR};
        for (int i = 0; i < 4; i++) {
            *hs[i] = qw_create_window(0, u"SessDragWin", u"", WS_POPUP | WS_VISIBLE, 500 + 420 * (i % 2),
                                      400 * (i / 2), 400, 300, 0, 0, 0);
            roots_link(&refs[i].root, ws_word(editrec_new()));
            Word *v = ws_alloc_array(ET_POINTER, 1, 3);
            LocalRoot held;
            roots_link(&held, ws_word(v));
            for (int k = 0; k < 3; k++) {
                std::u32string t = U"ed" + std::u32string(1, U'0' + i) + U" text " + std::u32string(1, U'0' + k);
                Word *w = ws_alloc_array(ET_CHAR32, 1, t.size());
                std::copy(t.begin(), t.end(), (char32_t *)ws_array_data(w));
                ws_array_data(ws_ptr(held.value))[k] = ws_word(w);
            }
            jedit_set_text(&refs[i], held.value);
            slot_release(&held.value);
            roots_unlink(&held);
            editrec_set_int(editref_record(&refs[i]), ER_HWND, (int32_t)*hs[i]);
            editrec_set_int(editref_record(&refs[i]), ER_VIS_ROWS, 18);
            editrec_set_int(editref_record(&refs[i]), ER_VIS_COLS, 50);
            if (i == 3) editrec_set_int(editref_record(&refs[i]), ER_READ_ONLY, 1);
            jwm_add_window(kinds[i], 0, 0, 0, 0, 0, *hs[i], &refs[i]);
            sel_attach(*hs[i]);
        }
    }
    void TearDown() override {
        for (EditWindowRef *r : {&session_ref, &refs[0], &refs[1], &refs[2], &refs[3]}) {
            slot_release(&r->root.value);
            roots_unlink(&r->root);
        }
        for (QwHwnd h : {ed1, ed2, tracer, read_only}) sel_detach(h);
        slot_release(&root_slot(OPEN_LINE_SLOT));
        jwm_release_table();
        WindowKindOps[WINDOW_KIND_EDITOR].command = saved_command;
        sel_metrics_hook = sessdrag_metrics_next;
        sessdrag_tool = 0;
        sel_copy_tool_hook = sel_is_copy_tool;
        qwt_set_key_state(VK_CONTROL, 0);
        SessKeys::TearDown();
    }
    // Drags from a press at (x, y) of source to the screen point (sx, sy) and releases there.
    void drag(QwHwnd source, int x, int y, int sx, int sy) {
        QwPoint p = {sx, sy};
        qw_screen_to_client(source, &p);
        qw_input_mouse(source, WM_MOUSEMOVE, MK_LBUTTON, p.x, p.y);
        qw_input_mouse(source, WM_LBUTTONUP, 0, p.x, p.y);
        sel_mouse_down(source, WM_LBUTTONDOWN, {x, y}, 0);
    }
};

TEST_F(SessDrag, FromTheSessionIntoAnEditorCopies) {
    lines(30);
    int32_t top = count() - session_rows;
    sel_set(win, top + 1, 0, top + 1, 4, 0, false);  // "line 11"'s "line"
    drag(win, 8, 20, 500 + 3 * 8 + 2, 16 + 5);      // onto ed1's line 1, column 3
    ASSERT_EQ(sessdrag_calls.size(), 1u);
    EXPECT_EQ(sessdrag_calls[0].window, ed1);
    EXPECT_EQ(sessdrag_calls[0].code, SK_DD);
    EXPECT_EQ(sessdrag_calls[0].line, 1);
    EXPECT_EQ(sessdrag_calls[0].col, 3);
    EXPECT_EQ(sessdrag_calls[0].cursor, u"SelCopy");
    EXPECT_EQ(qw_get_cursor(), qw_load_cursor(IDC_ARROW));
    EXPECT_EQ(sesskeys_block_buffer_lines(), (std::vector<std::u32string>{U"line"}));
    EXPECT_EQ(count(), 31);  // the session keeps its text
    EXPECT_EQ(qw_get_window_long(win, GWL_WNDPROC), (int64_t)sesskeys_proc);
}

// The editor's own drop finds the dragged text in the block buffer.
TEST_F(SessDrag, TheEditorsDropTypesTheSessionsText) {
    lines(30);
    WindowKindOps[WINDOW_KIND_EDITOR].command = saved_command;
    int32_t top = count() - session_rows;
    sel_set(win, top + 1, 0, top + 1, 4, 0, false);  // "line 11"'s "line"
    drag(win, 8, 20, 500 + 3 * 8 + 2, 16 + 5);      // onto ed1's line 1, column 3
    Word *ed = editref_record(&refs[0]);
    EXPECT_EQ(session_text_string(jedit_line_text(ed, 1)), U"ed0line text 1");
    EXPECT_EQ(root_slot(RT_SELECTED_TEXT), 0u);
    EXPECT_EQ(count(), 31);  // the session keeps its text
}

TEST_F(SessDrag, BetweenEditorsMovesUnlessCtrl) {
    lines(2);
    sel_set(ed1, 0, 0, 0, 3, 0, false);
    drag(ed1, 8, 8, 920 + 16, 32 + 4);  // onto ed2's line 2, column 2
    ASSERT_EQ(sessdrag_calls.size(), 2u);
    EXPECT_EQ(sessdrag_calls[0].window, ed1);
    EXPECT_EQ(sessdrag_calls[0].code, SK_DH);
    EXPECT_EQ(sessdrag_calls[1].window, ed2);
    EXPECT_EQ(sessdrag_calls[1].code, SK_DD);
    EXPECT_EQ(sessdrag_calls[1].line, 2);
    EXPECT_EQ(sessdrag_calls[1].col, 2);
    EXPECT_EQ(sessdrag_calls[0].cursor, u"SelMove");
    EXPECT_EQ(sesskeys_block_buffer_lines(), (std::vector<std::u32string>{U"ed0"}));
    sessdrag_calls.clear();
    sel_set(ed1, 0, 0, 0, 3, 0, false);
    qwt_set_key_state(VK_CONTROL, (int16_t)0x8000);
    drag(ed1, 8, 8, 920 + 16, 32 + 4);
    ASSERT_EQ(sessdrag_calls.size(), 1u);
    EXPECT_EQ(sessdrag_calls[0].code, SK_DD);
    EXPECT_EQ(sessdrag_calls[0].cursor, u"SelCopy");
}

// EP shows the window whose Tab link names the current one and remembers the window current
// before; nothing while the system tracks the active window.
TEST_F(SessDrag, NextWindowGoesBackInTabOrder) {
    int32_t saved_mode = jedit_ide_mode;
    jedit_ide_mode = 1;
    static std::vector<int> shown;
    shown.clear();
    auto saved_hook = jwm_show_window_hook;
    jwm_show_window_hook = [](int row) {
        shown.push_back(row);
        jwm_state.current = row;
    };
    jwm_state.current = 0;
    qwt_set_system_parameter(SPI_GETACTIVEWINDOWTRACKING, 1);
    key(SK_EP);
    EXPECT_TRUE(shown.empty());
    qwt_set_system_parameter(SPI_GETACTIVEWINDOWTRACKING, 0);
    key(SK_EP);
    int before = -1;  // the row whose Tab link names the session
    for (int r = 0; r < jwm_state.count; r++)
        if (jwm_row_values(r)[WR_NEXT] == 0) before = r;
    ASSERT_GT(before, 0);
    EXPECT_EQ(shown, std::vector<int>{before});
    EXPECT_EQ(jwm_state.current, before);
    EXPECT_EQ(jwm_state.previous, 0);
    jwm_show_window_hook = saved_hook;
    jedit_ide_mode = saved_mode;
}

TEST_F(SessDrag, TracersReadOnlyEditorsAndTheCopyTool) {
    lines(2);
    for (QwHwnd target : {tracer, read_only}) {
        sel_set(ed1, 0, 0, 0, 3, 0, false);
        QwRect r;
        qw_get_window_rect(target, &r);
        uint32_t beeps = qwt_beeps();
        drag(ed1, 8, 8, r.left + 10, r.top + 10);
        EXPECT_EQ(qwt_beeps(), beeps + 1);
        EXPECT_TRUE(sessdrag_calls.empty());
        EXPECT_EQ(root_slot(RT_SELECTED_TEXT), 0u);
    }
    sessdrag_tool = tracer;  // stands for a button whose Select runs the Copy command
    sel_copy_tool_hook = sessdrag_is_tool;
    int32_t top = count() - session_rows - scroll();  // the line on the window's first row
    sel_set(win, row(2), 0, row(1), 4, 0, false);
    clip_empty();
    drag(win, 8, 16 * (row(2) - top) + 4, 510, 410);
    EXPECT_EQ(clip_unicode(), U"line 0\r\nline");
    EXPECT_TRUE(sessdrag_calls.empty());
}

}  // namespace
