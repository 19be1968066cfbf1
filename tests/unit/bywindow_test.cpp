// Edit window services by handle and id.
#include "editcmd_fixture.h"

#include "editor/bywindow.h"
#include "editor/cursor.h"
#include "editor/editkind.h"
#include "editor/load.h"
#include "memory/intern.h"
#include "syserr.h"

struct ByWindow : EditCmd {
    int32_t h(int id) { return (int32_t)(uintptr_t)hwnd(id); }
};

TEST_F(ByWindow, LinesValue) {
    int id = open_lines({U"abcdef", U"xy"});
    LocalRoot v;
    roots_link(&v);
    jedit_lines_value(id, &v.value, 3, -1);
    ASSERT_EQ(ws_array_count(ws_ptr(v.value)), 2u);
    Word first = ws_array_data(ws_ptr(v.value))[0], second = ws_array_data(ws_ptr(v.value))[1];
    EXPECT_EQ(ws_array_count(ws_ptr(first)), 3u);
    EXPECT_EQ(std::u32string((const char32_t *)ws_array_data(ws_ptr(first)), 3), U"abc");
    EXPECT_NE(first, ws_word(jedit_line_text(rec(id), 0)));  // a new vector
    EXPECT_EQ(second, ws_word(jedit_line_text(rec(id), 1)));  // shorter: shared
    jedit_lines_value(id, &v.value, -1, 1);
    ASSERT_EQ(ws_array_count(ws_ptr(v.value)), 1u);
    Word shared = ws_array_data(ws_ptr(v.value))[0];
    EXPECT_EQ(shared, ws_word(jedit_line_text(rec(id), 0)));
    EXPECT_GE(ws_ptr(shared)[1], 2u);  // its count raised
    jedit_lines_value(id, &v.value, -1, 0);
    EXPECT_EQ(ws_array_count(ws_ptr(v.value)), 0u);
    EXPECT_EQ(ws_array_data(ws_ptr(v.value))[0], root_slot(INTERN_EMPTY_CHAR_SLOT));
    slot_release(&v.value);
    roots_unlink(&v);
}

TEST_F(ByWindow, ReadOnlyAndFixable) {
    int f = open(u"nf");
    EXPECT_EQ(jwm_is_readonly_hwnd(h(f)), 0);
    EXPECT_EQ(jedit_can_fix_hwnd(h(f)), 1);
    EXPECT_EQ(jedit_kind_hwnd(h(f)), EK_FUNCTION);
    editrec_set_int(rec(f), ER_READ_ONLY, RO_LOCALISED);
    EXPECT_EQ(jwm_is_readonly_hwnd(h(f)), 1);
    // The session's window (row 0, given a handle here) is never read-only.
    ASSERT_EQ(jwm_window_kind(0), WINDOW_KIND_SESSION);
    int32_t saved = jwm_row_values(0)[WR_HWND];
    jwm_row_values(0)[WR_HWND] = 0x7FF0;
    EXPECT_EQ(jwm_is_readonly_hwnd(0x7FF0), 0);
    jwm_row_values(0)[WR_HWND] = saved;
    int v = open_lines({U"a", U"b"});
    EXPECT_EQ(jedit_can_fix_hwnd(h(v)), 0);
    EXPECT_EQ(jedit_is_modified_by_id(v), 0);
    key(v, 'x');
    EXPECT_EQ(jedit_is_modified_by_id(v), 1);
}

TEST_F(ByWindow, ClearingAllMarksCountsThem) {
    run({u"⎕FX'r←f1' 'r←1'", u"⎕FX'r←f2' 'r←2' 'r←3'"});
    int a = open(u"f1"), b = open(u"f2");
    jedit_set_line_flags(rec(a), 1, jedit_line_flags(rec(a), 1) | 0x4000);
    jedit_set_line_flags(rec(b), 2, jedit_line_flags(rec(b), 2) | 0x4000 | 0x8000);
    MarkCounts counts{};
    jedit_clear_marks_all(&counts);
    EXPECT_EQ(counts.stop, 2);
    EXPECT_EQ(counts.monitor, 1);
    EXPECT_EQ(counts.trace, 0);
    for (int id : {a, b})
        for (int i = 0; i < field(id, ER_LINE_COUNT); i++) EXPECT_EQ(jedit_line_flags(rec(id), i) & 0xE000, 0u);
}

TEST_F(ByWindow, HandlesWithoutARowAreSystemError91) {
    EXPECT_EXIT(jwm_is_readonly_hwnd(12345), ::testing::ExitedWithCode(3), "");
}

TEST_F(ByWindow, TextValueJoinsTheLines) {
    auto joined = [&](int id) {
        std::u32string out;
        EditWindowRef ref;
        hold(id, &ref);
        editrec_set_int(rec(id), ER_LINE_SEP, SEP_LINE_FEED);
        EXPECT_EQ(err_guarded([&] {
            jedit_lines_value(id, &Rarg(), -1, -1);
            jedit_text_value(&ref);
        }), 0u);
        Word *v = ws_ptr(Rarg());
        EXPECT_EQ(ws_elem_type(v), ET_CHAR32);
        out.assign((const char32_t *)ws_array_data(v), (size_t)ws_array_count(v));
        slot_release(&Rarg());
        drop(&ref);
        return out;
    };
    EXPECT_EQ(joined(open_lines({U""})), U"");
    EXPECT_EQ(joined(open_lines({U"a", U"bc"})), U"a\nbc");
}

TEST_F(ByWindow, ScrollRequestsStayInsideTheText) {
    EcText lines;
    for (int i = 0; i < 30; i++) lines.push_back(std::u32string(i == 3 ? 40 : 1, U'x'));
    int id = open_lines(lines);
    int32_t w = h(id);
    Word *r = rec(id);
    editrec_set_int(r, ER_VIS_ROWS, 10);
    int gutter = jedit_gutter_width(r);
    editrec_set_int(r, ER_VIS_COLS, gutter + 20);
    editrec_set_int(r, ER_WIDEST, 40);
    editrec_set_int(r, ER_TOP_LINE, 0);
    EXPECT_EQ(jedit_vscroll(w, 1, 1), 9);  // a page down
    EXPECT_EQ(field(id, ER_TOP_LINE), 9);
    EXPECT_EQ(jedit_vscroll(w, 0, -1), -1);
    EXPECT_EQ(field(id, ER_TOP_LINE), 8);
    EXPECT_EQ(jedit_vscroll(w, 2, 1), 12);  // to the end: the last page
    EXPECT_EQ(field(id, ER_TOP_LINE), 20);
    EXPECT_EQ(jedit_vscroll(w, 1, 1), 0);  // page down on the last page
    EXPECT_EQ(field(id, ER_TOP_LINE), 20);
    EXPECT_EQ(jedit_vscroll(w, 3, 5), -16);  // the thumb
    EXPECT_EQ(field(id, ER_TOP_LINE), 4);
    EXPECT_EQ(jedit_vscroll(w, 1, -1), -4);
    EXPECT_EQ(field(id, ER_TOP_LINE), 0);
    EXPECT_EQ(jedit_vscroll(w, 7, 1), 0);
    // Horizontally within 0 and the widest line's limit.
    editrec_set_int(r, ER_LEFT_COL, 0);
    EXPECT_EQ(jedit_hscroll(w, 0, -1), 0);
    int limit = 40 - 20;
    EXPECT_GE(jedit_hscroll(w, 3, 100), limit);
    limit = field(id, ER_LEFT_COL);
    EXPECT_GE(limit, 20);
    EXPECT_LE(limit, 20 + 16);
    EXPECT_EQ(jedit_hscroll(w, 0, 1), 0);  // at the limit
    EXPECT_EQ(jedit_hscroll(w, 2, 0), -limit);
    EXPECT_EQ(jedit_hscroll(w, 1, 1), 19);
    EXPECT_EQ(jedit_hscroll(w, 1, -1), -19);
}

// Clearing through marks_clear_all: the functions' settings and the windows' marks, both counted.
TEST_F(ByWindow, MarksClearAllClearsFunctionsAndWindows) {
    run({u"⎕FX'r←g1' 'r←1'", u"⎕FX'r←g2' 'r←2' 'r←3'", u"1 ⎕STOP'g1'", u"2 ⎕STOP'g2'"});
    int a = open(u"g1"), b = open(u"g2");
    EXPECT_TRUE(jedit_line_flags(rec(a), 1) & 0x4000);
    LineFlagCounts counts = {};
    EXPECT_EQ(err_guarded([&] { counts = marks_clear_all(); }), 0u);
    EXPECT_EQ(counts.stops, 4u);  // two settings, two window marks
    for (int id : {a, b})
        for (int i = 0; i < field(id, ER_LINE_COUNT); i++) EXPECT_EQ(jedit_line_flags(rec(id), i) & 0xE000, 0u);
    EXPECT_EQ(harness_shown({u"⍴⎕STOP'g1'", u"⍴⎕STOP'g2'"}), "0\n0\n");
}

// New line texts, then the reformat.
TEST_F(ByWindow, SetLineTextsReformats) {
    run({u"⎕FX'r←sl' 'r←1'"});
    int id = open(u"sl");
    LocalRoot v;
    roots_link(&v, texts32({U"r←sl", U"r←2   +   3"}));
    EXPECT_EQ(err_guarded([&] { jedit_set_line_texts(h(id), 2, v.value); }), 0u);
    slot_release(&v.value);
    roots_unlink(&v);
    EcText t = text(id);
    ASSERT_EQ(t.size(), 2u);
    EXPECT_EQ(t[1].substr(t[1].find(U'r')), U"r←2+3");
}

TEST_F(ByWindow, SmallQueriesAndOperations) {
    run({u"⎕FX'r←mq' 'r←1' 'r←2'"});
    int id = open(u"mq");
    int32_t w = h(id);
    EXPECT_EQ(jwm_object_kind_of_hwnd(w), EK_FUNCTION);
    EXPECT_EQ(jedit_colouring_hwnd(w), field(id, ER_COLOURING));
    EXPECT_EQ(jedit_editor_call_word(w), 0);
    jedit_set_line_flags(rec(id), 2, jedit_line_flags(rec(id), 2) | 3);
    EXPECT_EQ(jedit_line_fold_depth(w, 2), 3);
    jedit_set_line_flags(rec(id), 2, jedit_line_flags(rec(id), 2) & ~0xFFu);
    jedit_monitor_all(w, 1);
    for (int i = 0; i < 3; i++) EXPECT_TRUE(jedit_line_flags(rec(id), i) & 0x8000);
    EXPECT_EQ(field(id, ER_MARKS_CHANGED), 1);
    jedit_monitor_all(w, 0);
    EXPECT_FALSE(jedit_line_flags(rec(id), 1) & 0x8000);
    jedit_show_range_hwnd(w, 1, 5);
    EXPECT_EQ(field(id, ER_CURSOR_LINE), 1);
    EXPECT_EQ(field(id, ER_CURSOR_COL), 0);
    int v = open_lines({U"a"});
    jedit_monitor_all(h(v), 1);  // not a function: nothing
    EXPECT_FALSE(jedit_line_flags(rec(v), 0) & 0x8000);
}
