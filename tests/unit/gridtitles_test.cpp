// A Grid's titles: the layout of nested titles from their depths, the one title walk (groups
// walked once, a stopping routine), the hit test and measuring; default titles, alignment
// formats, the title pass on a memory DC read from its records; the sort glyphs.
#include <gtest/gtest.h>

#include "controls/gridcomments.h"

#include <string>
#include <vector>

#include "err.h"
#include "gui/create/create.h"
#include "gui/grid/model/model.h"
#include "gui/grid/paint/sortglyph.h"
#include "gui/grid/paint/titles.h"
#include "gui/grid/paint/titlewalk.h"
#include "guitest.h"
#include "host/draw/bitmap.h"
#include "host/draw/dc.h"
#include "host/draw/gdiobj.h"
#include "host/draw/syscolor.h"
#include "host/draw/text.h"
#include "memory/pockutil.h"
#include "memory/regs.h"
#include "qwtest.h"

namespace {

struct Seen {
    int32_t item;
    int leaf;
    QwRect r;
};
std::vector<Seen> seen;
int32_t stop_at = -1;
int32_t record_title(Word, int32_t item, int, int leaf, const QwRect *r, void *) {
    seen.push_back({item, leaf, *r});
    return item == stop_at ? 100 + item : GRID_WALK_ON;
}

struct GridTitles : ::testing::Test {
    Word grid = 0;
    QwHwnd gw = 0;
    QwtestCanvas canvas{};
    QwHdc dc = 0;
    void SetUp() override {
        guitest_begin();
        guitest_run({u"'F'⎕WC'Form' ('Coord' 'Pixel') ('Posn' 0 0) ('Size' 300 400)"});
        canvas = qwtest_memdc(300, 200);
        dc = canvas.dc;
        seen.clear();
        stop_at = -1;
    }
    void TearDown() override {
        qwtest_memdc_end(canvas);
        guitest_end();
        gui_unregister_classes();
    }
    void make(const std::u16string &props) {
        grid = guitest_make_grid(props);
        ASSERT_NE(grid, 0);
        gw = guitest_hwnd(grid);
    }
    std::vector<int32_t> spans(int is_col) {
        std::vector<int32_t> out;
        Word v = grid_word(grid, is_col ? GRID_W_COL_SPANS : GRID_W_ROW_SPANS);
        if (!v) return out;
        for (Word i = 0; i < ws_array_count(ws_ptr(v)); i++) out.push_back(pk_item_as_int(ws_ptr(v), (int64_t)i, -1));
        return out;
    }
    // The title pass's records.
    std::vector<QwDraw> pass(int mask) {
        size_t from = qwt_dc_records(dc).size();
        grid_paint_titles(grid, dc, mask);
        const std::vector<QwDraw> &r = qwt_dc_records(dc);
        return std::vector<QwDraw>(r.begin() + (ptrdiff_t)from, r.end());
    }
    static std::vector<std::u16string> texts(const std::vector<QwDraw> &r) {
        std::vector<std::u16string> out;
        for (const QwDraw &d : qwtest_of_kind(r, QW_DRAW_TEXT)) out.push_back(d.text);
        return out;
    }
};

TEST_F(GridTitles, DepthsLayNestedGroupsOutByLevel) {
    make(u"('Values' (4 4⍴0)) ('CellWidths' 50) ('TitleHeight' 60) ('TitleWidth' 40) "
         u"('ColTitles' ('abc' 'ab' 'a' 'b' 'c' 'd')) ('ColTitleDepth' (0 1 2 2 1 0))");
    EXPECT_EQ(spans(1), (std::vector<int32_t>{0, 0, 0, 1, 2, 3}));
    grid_title_walk(grid, 1, record_title, nullptr, 1);
    ASSERT_EQ(seen.size(), 6u);
    // Title 0 heads columns 0-2 in the top third, title 1 columns 0-1 in the second, 2 and 3 the
    // leaves of the third; 4 a leaf from the second level down; 5 a top-level leaf.
    EXPECT_EQ(seen[0].item, 0);
    EXPECT_EQ(seen[0].leaf, 0);
    EXPECT_EQ(seen[0].r.left, 40);
    EXPECT_EQ(seen[0].r.right, 40 + 150 - 1);
    EXPECT_EQ(seen[0].r.top, 0);
    EXPECT_EQ(seen[0].r.bottom, 59 / 3);
    EXPECT_EQ(seen[1].item, 1);
    EXPECT_EQ(seen[1].r.right, 40 + 100 - 1);
    EXPECT_EQ(seen[1].r.top, 59 / 3 + 1);
    EXPECT_EQ(seen[2].item, 2);
    EXPECT_EQ(seen[2].leaf, 1);
    EXPECT_EQ(seen[2].r.bottom, 59);
    EXPECT_EQ(seen[3].r.left, 90);
    EXPECT_EQ(seen[4].item, 4);
    EXPECT_EQ(seen[4].leaf, 1);
    EXPECT_EQ(seen[4].r.top, seen[1].r.top);
    EXPECT_EQ(seen[4].r.bottom, 59);
    EXPECT_EQ(seen[5].item, 5);
    EXPECT_EQ(seen[5].r.top, 0) << "a one-level group takes the whole height";
    EXPECT_EQ(seen[5].r.bottom, 59);
    // An empty depth vector empties the spans.
    grid_set_title_depth(grid, 1, ws_word(ws_alloc_array(ET_INT16, 1, 0)));
    EXPECT_TRUE(spans(1).empty());
}

TEST_F(GridTitles, AGroupCutByTheScrollIsWalkedOnceAndAStopEndsTheWalk) {
    make(u"('Values' (4 6⍴0)) ('CellWidths' 50) ('ColTitles' (,¨'gabcd')) ('ColTitleDepth' (0 1 1 0 0))");
    grid_set_scroll_position(grid, 1, 0);
    grid_title_walk(grid, 1, record_title, nullptr, 0);
    std::vector<int32_t> items;
    for (const Seen &s : seen) items.push_back(s.item);
    ASSERT_GE(items.size(), 4u);
    EXPECT_EQ(std::vector<int32_t>(items.begin(), items.begin() + 4), (std::vector<int32_t>{0, 1, 2, 3}));
    EXPECT_LT(seen[1].r.left, grid_title_width(grid)) << "the group's first column lies left of the cells";
    seen.clear();
    stop_at = 2;
    EXPECT_EQ(grid_title_walk(grid, 1, record_title, nullptr, 0), 102);
    EXPECT_EQ(seen.back().item, 2);
    stop_at = -1;
    EXPECT_EQ(grid_title_walk(grid, 1, record_title, nullptr, 0), -1);
}

TEST_F(GridTitles, HitTestAndMeasure) {
    make(u"('Values' (4 4⍴0)) ('CellWidths' 50) ('TitleWidth' 40) ('TitleHeight' 20)");
    EXPECT_LT(grid_title_hit_test(grid, 5, 5, 1), 0) << "the corner";
    EXPECT_LT(grid_title_hit_test(grid, 60, 100, 1), 0) << "below the band";
    EXPECT_EQ(grid_title_hit_test(grid, 40 + 2 * 50 + 10, 10, 1), 2);
    EXPECT_EQ(grid_title_hit_test(grid, 10, 20 + 10, 0), 0);
    guitest_run({u"'F.G'⎕WS ('ColTitles' (,¨'abcde')) ('ColTitleDepth' (0 1 0 0 0))"});
    GridTitleMeasure m{dc, 6, 1, 0};
    grid_title_walk(grid, 1, grid_title_measure_one, &m, 1);
    QwSize size{0, 0};
    qw_get_text_extent_point32(dc, u"a", 1, &size);
    EXPECT_EQ(grid_title_measure_result(&m), 2 * (size.cy + 6)) << "the two-level group";
}

TEST_F(GridTitles, DefaultTitlesAndFormats) {
    struct Case {
        int32_t n;
        int is_col;
        std::u16string text;
    } cases[] = {{0, 1, u"A"},    {1, 1, u"B"},    {25, 1, u"Z"},   {26, 1, u"AA"},  {27, 1, u"AB"},
                 {51, 1, u"AZ"},  {52, 1, u"BA"},  {100, 1, u"CW"}, {675, 1, u"YZ"}, {676, 1, u"AAA"},
                 {700, 1, u"AAY"}, {12, 0, u"13"}, {0, 0, u"1"}};
    for (const Case &c : cases) {
        int32_t n = grid_default_title(c.n, c.is_col);
        EXPECT_EQ(std::u16string(grid_title_buffer, (size_t)n), c.text) << c.n;
    }
    make(u"('Values' (2 3⍴0)) ('ColTitleAlign' 'Bottom')");
    EXPECT_EQ(grid_title_format(grid, 0, 1, u"x", 1, dc, 100), DT_SINGLELINE | DT_BOTTOM | DT_CENTER);
    EXPECT_EQ(grid_title_format(grid, 2, 1, u"x", 1, dc, 100), DT_SINGLELINE | DT_BOTTOM | DT_CENTER) << "one code for all";
    EXPECT_EQ(grid_title_format(grid, 0, 1, u"a\rb", 3, dc, 100), DT_BOTTOM | DT_CENTER);
    EXPECT_EQ(grid_title_format(grid, 0, 1, u"a long title", 12, dc, 5), DT_SINGLELINE | DT_BOTTOM | DT_END_ELLIPSIS);
    EXPECT_EQ(grid_title_format(grid, 0, 0, u"x", 1, dc, 100), DT_SINGLELINE | DT_VCENTER) << "row titles: None";
}

TEST_F(GridTitles, ThePassDrawsDefaultTitlesAndKeepsItsState) {
    make(u"('Values' (3 2⍴0)) ('CellWidths' 50) ('TitleWidth' 40) ('TitleHeight' 20)");
    guitest_run({u"⎕IO←0"});
    int32_t depth = qw_save_dc(dc);
    Word before = GuiValueReg() = ws_word(pk_vector_from_wstr(u"kept"));
    std::vector<QwDraw> r = pass(7);
    std::vector<std::u16string> t = texts(r);
    for (const char16_t *want : {u"A", u"B", u"1", u"2", u"3"})
        EXPECT_NE(std::find(t.begin(), t.end(), want), t.end()) << std::string(want, want + 1);
    EXPECT_EQ(GuiValueReg(), before);
    slot_release(&GuiValueReg());
    EXPECT_EQ(qw_save_dc(dc), depth + 1);
    qw_restore_dc(dc, depth);
    // The corner is filled only with mask bit 4.
    auto corner_fills = [&](const std::vector<QwDraw> &rec) {
        int n = 0;
        for (const QwDraw &d : qwtest_of_kind(rec, QW_DRAW_FILL)) n += d.box.left <= 1 && d.box.top <= 1 && d.box.right <= 40;
        return n;
    };
    EXPECT_GT(corner_fills(pass(4)), 0);
    EXPECT_EQ(corner_fills(pass(3)), 0);
}

TEST_F(GridTitles, ADisabledGridEmbossesItsTitles) {
    make(u"('Values' (1 1⍴0)) ('ColTitles' (,⊂,'x')) ('RowTitles' (,⊂,'y'))");
    qw_enable_window(gw, false);
    std::vector<QwDraw> r = qwtest_of_kind(pass(1), QW_DRAW_TEXT);
    ASSERT_EQ(r.size(), 2u);
    EXPECT_EQ(r[0].colors[0], qw_get_sys_color(COLOR_BTNHIGHLIGHT));
    EXPECT_EQ(r[1].colors[0], qw_get_sys_color(COLOR_GRAYTEXT));
    EXPECT_EQ(r[0].box.left, r[1].box.left + 1);
}

TEST_F(GridTitles, SortStatesGrowAndDrawTheirGlyph) {
    make(u"('Values' (2 8⍴0)) ('CellWidths' 30) ('TitleHeight' 20)");
    EXPECT_EQ(grid_sort_mark(grid, 5, 1), 1);
    Word v = grid_word(grid, GRID_W_SORT_STATE);
    ASSERT_NE(v, 0);
    std::vector<int32_t> states;
    for (Word i = 0; i < ws_array_count(ws_ptr(v)); i++) states.push_back(pk_item_as_int(ws_ptr(v), (int64_t)i, 9));
    EXPECT_EQ(states, (std::vector<int32_t>{0, 0, 0, 0, 0, 1}));
    EXPECT_EQ(grid_sort_state(grid, 7), 0);
    // Through ⎕NQ: a direction of 2 or a column below ⎕IO changes nothing; ¯1 sorts down.
    guitest_run({u"2⎕NQ'F.G' 'ColSorted' (⎕IO+7) 2", u"2⎕NQ'F.G' 'ColSorted' (⎕IO-1) 1",
                 u"2⎕NQ'F.G' 'ColSorted' (⎕IO+2) ¯1"});
    EXPECT_EQ(ws_array_count(ws_ptr(grid_word(grid, GRID_W_SORT_STATE))), 6u);
    EXPECT_EQ(grid_sort_state(grid, 2), -1);
    QwColor key;
    EXPECT_EQ(grid_sort_glyph(grid, 0, &key), (QwGdiObj)0) << "no glyph for an unsorted column";
    QwGdiObj up = grid_sort_glyph(grid, 5, &key);
    ASSERT_NE(up, (QwGdiObj)0);
    EXPECT_EQ(key, QW_RGB(255, 0, 0));
    std::vector<QwDraw> all = pass(1);
    std::vector<QwDraw> images = qwtest_of_kind(all, QW_DRAW_IMAGE);
    ASSERT_EQ(images.size(), 2u) << "columns 2 and 5";
    int32_t x5 = grid_cell_x(grid, 5);
    EXPECT_GT(images[1].box.left, x5);
    EXPECT_LT(images[1].box.right, x5 + 30);
    // A title narrower than its glyph: the glyph from the title's left edge.
    QwRect narrow{10, 0, 14, 20};
    EXPECT_EQ(grid_draw_sort_glyph(dc, up, &narrow, key), 10 - 5);
    // ColSortImages: Bitmaps by glyph index (down, none, up); an item that names no Bitmap gives
    // no glyph, nor does the built-in one stand in.
    guitest_run({u"'F.BM'⎕WC'Bitmap' ('CBits' (8 8⍴0))", u"'F.PL'⎕WC'Bitmap' ('CBits' (8 8⍴0))",
                 u"'F.X'⎕WC'Bitmap' ('CBits' (8 8⍴0))", u"'F.G'⎕WS'ColSortImages' ('F.BM' 'F.PL' 'F.X')", u"⎕EX'F.X'"});
    EXPECT_NE(grid_sort_glyph(grid, 2, &key), (QwGdiObj)0);
    EXPECT_EQ(key, CLR_INVALID) << "no MaskCol: nothing transparent";
    EXPECT_NE(grid_sort_glyph(grid, 0, &key), (QwGdiObj)0) << "an unsorted column takes index 1 when it is given";
    EXPECT_EQ(grid_sort_glyph(grid, 5, &key), (QwGdiObj)0) << "F.X names no Bitmap any longer";
}

}  // namespace

namespace {

TEST_F(GridTitles, The3DLookRaisesTitlesAndAMoveRepaintsOnlyEdges) {
    make(u"('Values' (3 3⍴0)) ('CellWidths' 50) ('TitleWidth' 40) ('TitleHeight' 20) ('HighlightHeaders' 1)");
    uint8_t *rec = guitest_rec(grid);
    gui_rec_set_u32(rec, GREC_FLAGS, gui_rec_flags(rec) | GRID_F_COL_TITLES_3D | GRID_F_ROW_TITLES_3D);
    ASSERT_TRUE(grid_titles_3d(grid, 1));
    std::vector<QwDraw> r = pass(1);
    EXPECT_FALSE(texts(r).empty());
    // Moving the current cell: the old and new titles' edges only, no text.
    size_t before = qw_display_list(gw).size();
    grid_store_current_cell(grid, 2, 1);
    grid_repaint_cell_titles(grid, 2, 1);
    const std::vector<QwDraw> &all = qw_display_list(gw);
    std::vector<QwDraw> since(all.begin() + (ptrdiff_t)before, all.end());
    EXPECT_FALSE(since.empty()) << "the edges drawn";
    EXPECT_TRUE(qwtest_of_kind(since, QW_DRAW_TEXT).empty()) << "not their text";
}

TEST_F(GridTitles, ACellMoveRedrawsTheCommentMarkerOfATitle) {
    make(u"('Values' (3 3⍴0)) ('CellWidths' 50) ('TitleWidth' 40) ('TitleHeight' 20)");
    auto repaint = [&] {
        size_t before = qw_display_list(gw).size();
        grid_repaint_cell_titles(grid, 1, 0);
        const std::vector<QwDraw> &all = qw_display_list(gw);
        return qwtest_of_kind(std::vector<QwDraw>(all.begin() + (ptrdiff_t)before, all.end()), QW_DRAW_SHAPE).size();
    };
    size_t plain = repaint();
    Word text = ws_word(pk_vector_from_wstr(u"note"));
    ASSERT_EQ(comment_add(grid, 1, -1, 0, 0, text), 1);
    slot_release(&text);
    EXPECT_EQ(repaint(), plain + 1) << "the red triangle of column 1's title";
}

}  // namespace

#include "gui/grid/window/selection.h"

namespace {

TEST_F(GridTitles, TitlesOfASelectedBlockAreHighlighted) {
    make(u"('Values' (3 4⍴0)) ('CellWidths' 50) ('TitleWidth' 40) ('TitleHeight' 20) ('HighlightHeaders' 1) "
         u"('CellSelect' 'Any')");
    grid_set_selection_anchor(grid, 1, 0, 0);
    grid_extend_selection(grid, 2, 1, 1);
    if (!grid_selection_is_block(grid)) GTEST_SKIP() << "no block made";
    EXPECT_FALSE(grid_title_highlighted(grid, 0, 1));
    EXPECT_TRUE(grid_title_highlighted(grid, 1, 1));
    EXPECT_TRUE(grid_title_highlighted(grid, 2, 1));
    EXPECT_FALSE(grid_title_highlighted(grid, 3, 1));
    int white = 0;
    for (const QwDraw &d : qwtest_of_kind(pass(1), QW_DRAW_FILL))
        white += d.colors[0] == QW_RGB(255, 255, 255) && d.box.left >= 90 && d.box.right <= 141;
    EXPECT_GT(white, 0) << "column 1's title drawn hot";
}

}  // namespace
