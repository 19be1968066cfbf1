// Text selection records: containment, normalising, line deletion, chains and the
// triple-click line selection; and the session's name-length and prefix helpers.
#include <gtest/gtest.h>

#include "gui/windows/winprops.h"
#include "session/selection.h"
#include "session/texthelp.h"

static TextSelection selection_make(int32_t sl, int32_t sc, int32_t el, int32_t ec, int32_t blk) {
    TextSelection r{};
    r.start_line = sl, r.start_col = sc, r.end_line = el, r.end_col = ec, r.block = blk;
    return r;
}

TEST(Selection, Contains) {
    struct Case {
        TextSelection sel;
        int32_t col, line;
        bool in;
    } cases[] = {
        {selection_make(1, 2, 3, 7, 1), 7, 3, true},    // a block holds its end column
        {selection_make(1, 2, 3, 7, 1), 1, 2, false},
        {selection_make(3, 2, 3, 7, 0), 7, 3, false},   // a stream does not
        {selection_make(3, 2, 3, 7, 0), 2, 3, true},
        {selection_make(3, 5, 3, 5, 0), 5, 3, false},   // empty
        {selection_make(3, 5, 3, 5, 1), 5, 3, false},
        {selection_make(2, 9, 4, 1, 0), 0, 3, true},    // a middle line, any column
        {selection_make(2, 9, 4, 1, 0), 500, 3, true},
        {selection_make(2, 9, 4, 1, 0), 8, 2, false},
        {selection_make(2, 9, 4, 1, 0), 9, 2, true},
        {selection_make(2, 9, 4, 1, 0), 1, 4, false},
        {selection_make(2, 9, 4, 1, 0), 0, 4, true},
        {selection_make(2, 9, 4, 1, 0), 0, 5, false},
    };
    for (const Case &c : cases)
        EXPECT_EQ(sel_contains(&c.sel, c.col, c.line), c.in) << c.col << "," << c.line;
    EXPECT_FALSE(sel_contains(nullptr, 0, 0));
}

TEST(Selection, Normalise) {
    TextSelection r = selection_make(5, 2, 3, 9, 0);  // lines swap, columns stay
    sel_normalise(&r);
    EXPECT_EQ(r.start_line, 3);
    EXPECT_EQ(r.end_line, 5);
    EXPECT_EQ(r.start_col, 2);
    EXPECT_EQ(r.end_col, 9);
    r = selection_make(4, 9, 4, 2, 0);  // one line: columns swap
    sel_normalise(&r);
    EXPECT_EQ(r.start_col, 2);
    EXPECT_EQ(r.end_col, 9);
    r = selection_make(-1, -3, 2, 1, 0);
    r.anchor_col = -4, r.last_line = -2;
    sel_normalise(&r);
    EXPECT_EQ(r.start_line, 0);
    EXPECT_EQ(r.start_col, 0);
    EXPECT_EQ(r.anchor_col, 0);
    EXPECT_EQ(r.last_line, 0);
}

TEST(Selection, LineDeleted) {
    struct Case {
        TextSelection sel;
        int32_t line;
        int32_t sl, sc, el, ec;
    } cases[] = {
        {selection_make(3, 2, 3, 8, 0), 3, 3, 0, 3, 0},        // the only line: empty
        {selection_make(3, 2, 5, 8, 0), 1, 2, 2, 4, 8},        // above: up one
        {selection_make(3, 2, 5, 8, 0), 3, 3, 0, 4, 8},        // its first line
        {selection_make(3, 2, 5, 8, 0), 5, 3, 2, 4, SEL_LINE_END},  // its last line
        {selection_make(3, 2, 5, 8, 0), 4, 3, 2, 4, 8},        // a middle line
        {selection_make(3, 2, 5, 8, 0), 6, 3, 2, 5, 8},        // below: unchanged
        {selection_make(3, 6, 4, 2, 0), 3, 3, 0, 3, 2},        // first of two lines
        {selection_make(3, 6, 4, 2, 0), 4, 3, 6, 3, SEL_LINE_END},
    };
    for (Case &c : cases) {
        EXPECT_EQ(sel_line_deleted(&c.sel, c.line), 1);
        EXPECT_EQ(c.sel.start_line, c.sl) << c.line;
        EXPECT_EQ(c.sel.start_col, c.sc) << c.line;
        EXPECT_EQ(c.sel.end_line, c.el) << c.line;
        EXPECT_EQ(c.sel.end_col, c.ec) << c.line;
    }
    EXPECT_EQ(sel_line_deleted(nullptr, 1), 0);
}

TEST(Selection, ChainsAppendCopyDetach) {
    const QwHwnd w = 0x7F01;
    sel_attach(w);
    TextSelection *head = (TextSelection *)wprop_get(w, WPROP_TEXT_SELECTION);
    ASSERT_NE(head, nullptr);
    EXPECT_FALSE(sel_exists(w));
    TextSelection a = selection_make(1, 1, 2, 2, 0);
    a.extra = 77;
    EXPECT_EQ(sel_append(head, &a), head);  // the empty first record is reused
    TextSelection b = selection_make(4, 0, 4, 3, 1);
    TextSelection *second = sel_append(head, &b);
    EXPECT_EQ(head->next, second);
    EXPECT_EQ(second->block, 1);
    TextSelection *copy = sel_copy_chain(head);
    ASSERT_TRUE(copy && copy->next && !copy->next->next);
    EXPECT_NE(copy->next, second);
    EXPECT_EQ(copy->extra, 77u);
    EXPECT_EQ(copy->next->end_col, 3);
    sel_free(copy);  // zeroes the first, frees the rest
    EXPECT_EQ(copy->next, nullptr);
    EXPECT_TRUE(sel_empty(copy));
    free(copy);
    EXPECT_EQ(sel_get(w), head);
    sel_detach(w);
    EXPECT_EQ(wprop_get(w, WPROP_TEXT_SELECTION), 0u);
}

static void selection_test_metrics(QwHwnd, SelWindowMetrics *m) { *m = {8, 16, 10, 14, 0}; }

TEST(Selection, SetClearAndSelectLine) {
    const QwHwnd w = 0x7F02;
    sel_metrics_hook = selection_test_metrics;
    sel_attach(w);
    sel_set(w, -2, 3, 1, 4, 1, true);
    TextSelection *r = sel_get(w);
    ASSERT_NE(r, nullptr);
    EXPECT_EQ(r->start_line, 0);
    EXPECT_EQ(r->anchor_line, -2);
    EXPECT_EQ(r->block, 1);
    sel_clear(w, true, false);
    EXPECT_FALSE(sel_exists(w));
    // Rows of 16 pixels from line 10: y 40 is line 12, y 64 line 14 (the last).
    sel_select_line(w, 40 << 16);
    r = sel_get(w);
    ASSERT_NE(r, nullptr);
    EXPECT_EQ(r->start_line, 12);
    EXPECT_EQ(r->end_line, 13);
    EXPECT_EQ(r->end_col, 0);
    EXPECT_EQ(r->block, 0);  // a selection was cleared first
    sel_select_line(w, 64 << 16);
    r = sel_get(w);
    ASSERT_NE(r, nullptr);
    EXPECT_EQ(r->start_line, 14);
    EXPECT_EQ(r->end_line, 14);
    EXPECT_EQ(r->end_col, SEL_LINE_END);
    QwRect box;
    EXPECT_TRUE(sel_screen_rect(0, &box) == false);
    sel_select_line(w, 80 << 16);  // below the last line
    EXPECT_FALSE(sel_exists(w));
    sel_detach(w);
    sel_metrics_hook = [](QwHwnd, SelWindowMetrics *m) { *m = {8, 16, 0, -1, 0}; };
}

TEST(SessionText, NamePrefixLength) {
    struct Case {
        const char32_t *text;
        int flags;
        Word want;
    } cases[] = {
        {U"⎕SE.x", 0, 5}, {U")ed", 1, 3},   {U")ed", 0, 0},    {U"]tool", 2, 5},
        {U":If", 4, 3},   {U":If", 0, 0},   {U"#.ns.f", 0, 6}, {U"##.a", 0, 4},
        {U"#x", 0, 0},    {U"a.b c", 0, 3}, {U"", 7, 0},       {U"abc+1", 7, 3},
        {U"a.", 0, 0},    {U"⎕IO", 0, 3},   {U")⎕SE.y", 1, 6}, {U"1abc", 0, 0},
    };
    for (const Case &c : cases) {
        Word n = (Word)std::char_traits<char32_t>::length(c.text);
        EXPECT_EQ(name_prefix_length(c.text, n, c.flags), c.want) << (&c - cases);
    }
}

TEST(SessionText, PrefixMatchNoCase) {
    EXPECT_TRUE(prefix_match_nocase(u"LOAD", U"lo"));
    EXPECT_FALSE(prefix_match_nocase(u"LO", U"lo"));
    EXPECT_FALSE(prefix_match_nocase(u"", U"x"));
    EXPECT_TRUE(prefix_match_nocase(u"ABC", U"ab"));
    EXPECT_FALSE(prefix_match_nocase(u"AB", U"ab"));
    EXPECT_FALSE(prefix_match_nocase(u"AXC", U"ab"));
    EXPECT_TRUE(prefix_match_nocase(u"x", U""));
}
