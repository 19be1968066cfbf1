// Tree rows of a Grid on headless qwin: the glyph click (Expanding and Retracting, held back by a
// binding), the glyph's place and the width the title text gives up, the styles and images.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "gui/create/create.h"
#include "gui/events/evqueue.h"
#include "gui/grid/model/model.h"
#include "gui/grid/window/hittest.h"
#include "gui/grid/window/mouse.h"
#include "gui/grid/window/tree.h"
#include "guitest.h"
#include "harness.h"
#include "host/draw/gdi.h"
#include "host/draw/gdiobj.h"
#include "host/draw/syscolor.h"
#include "host/window/qwin_test.h"
#include "host/window/user.h"

namespace {

struct GridTree : ::testing::Test {
    Word grid = 0;
    void SetUp() override {
        grid_install_routes();
        guitest_begin();
    }
    void TearDown() override {
        guitest_end();
        gui_unregister_classes();
    }
    // Rows of 20 under a title row of 10; row r's title spans y 10 + 20r to 30 + 20r.
    void make(const std::u16string &props) {
        guitest_run({u"'F'⎕WC'Form' ('Coord' 'Pixel') ('Posn' 0 0) ('Size' 300 400)"});
        grid = guitest_make_grid(u"('TitleWidth' 80) ('TitleHeight' 10) ('CellHeights' 20) ('Values' (5 2⍴0)) " + props);
        ASSERT_NE(grid, 0);
    }
    QwRect glyph(int32_t row) {
        QwRect cell{0, 10 + 20 * row, 79, 29 + 20 * row}, g;
        grid_tree_glyph_rect(grid, &cell, &g, row);
        return g;
    }
    int32_t height(int32_t row) { return grid_row_height(grid, row); }
};

TEST_F(GridTree, AClickOnAGlyphExpandsOneLevelAndAgainRetracts) {
    make(u"('RowTreeDepth' (0 1 2 0 1))");
    EXPECT_EQ(height(1), 0);
    EXPECT_EQ(height(2), 0);
    EXPECT_EQ(height(4), 0);
    QwRect g = glyph(0);
    EXPECT_EQ(grid_tree_hit(grid, g.left + 1, g.top + 1), 0);
    grid_mouse_default(grid, WM_LBUTTONDOWN, 1, -1, 0, g.left + 1, g.top + 1);
    EXPECT_EQ(height(1), 20) << "row 1 shows";
    EXPECT_EQ(height(2), 0) << "row 2 stays hidden: its count went from 2 to 1";
    QwColor key;
    EXPECT_EQ(grid_tree_glyph(grid, 1, &key), grid_tree_glyph(grid, 1, &key));
    grid_mouse_default(grid, WM_LBUTTONDOWN, 1, -1, 0, g.left + 1, g.top + 1);
    EXPECT_EQ(height(1), 0) << "clicked again: hidden";
    // Bound: the click raises Expanding with the row and waits for its default action.
    make(u"('RowTreeDepth' (0 1 2 0 1)) ('Event' 'Expanding' 1)");
    grid_toggle_row(grid, 0);
    EXPECT_EQ(height(1), 0);
    Word *r = qdq_next_event(0);
    ASSERT_TRUE(r);
    EXPECT_EQ(r[GER_EVENT], (Word)302);
    EXPECT_EQ(r[GER_PARAMS], (Word)0);
}

TEST_F(GridTree, GlyphsIndentByLevelAndTheTextGivesUpTheirWidth) {
    make(u"('RowTreeDepth' (0 1 2 0 1))");
    grid_set_visible_depth(grid, 5);
    // The built-in glyphs are 9 by 9: each level indents 13; centred above the row's gridline.
    struct Case {
        int32_t row, left, top;
    } cases[] = {{0, 4, 14}, {1, 17, 34}, {2, 30, 54}};
    for (const Case &c : cases) {
        QwRect g = glyph(c.row);
        EXPECT_EQ(g.left, c.left) << c.row;
        EXPECT_EQ(g.right, c.left + 9);
        EXPECT_EQ(g.top, c.top) << c.row;
    }
    QwHdc dc = qw_get_dc(guitest_hwnd(grid));
    QwRect title{0, 30, 79, 49};
    EXPECT_EQ(grid_paint_tree(grid, dc, &title, 1), 17 + 9 + 4) << "g.right − rect.left + 4";
    // LinesOnly draws no glyph but indents as if it did.
    guitest_run({u"'F.G'⎕WS'RowTreeStyle' 'LinesOnly'"});
    size_t before = qw_display_list(guitest_hwnd(grid)).size();
    EXPECT_EQ(grid_paint_tree(grid, dc, &title, 1), 30);
    // Its lines: a dotted cosmetic pen in the window-frame colour.
    const std::vector<QwDraw> &list = qw_display_list(guitest_hwnd(grid));
    int lines = 0;
    for (size_t i = before; i < list.size(); i++)
        if (list[i].kind == QW_DRAW_SHAPE) {
            lines++;
            EXPECT_EQ(list[i].pen_style & 0xF, (int32_t)PS_ALTERNATE);
            EXPECT_FALSE(list[i].pen_geometric);
            EXPECT_EQ(list[i].colors[0], qw_get_sys_color(COLOR_WINDOWFRAME));
        }
    EXPECT_GT(lines, 0);
    // A RowTreeImages item that names no Bitmap (any longer): no glyph, 4 pixels a level.
    guitest_run({u"'F.BM'⎕WC'Bitmap' ('CBits' (9 9⍴0))", u"'F.G'⎕WS'RowTreeImages' ('F.BM' 'F.BM' 'F.BM')",
                 u"⎕EX'F.BM'"});
    EXPECT_EQ(grid_paint_tree(grid, dc, &title, 1), 4 + 4 + 4);
    qw_release_dc(guitest_hwnd(grid), dc);
}

TEST_F(GridTree, AllImagesOnlyShowsTheLeafGlyphWithoutDepths) {
    make(u"('RowTreeStyle' 'AllImagesOnly')");
    EXPECT_TRUE(grid_tree_shown(grid));
    EXPECT_TRUE(grid_row_is_leaf(grid, 0));
    QwHdc dc = qw_get_dc(guitest_hwnd(grid));
    QwRect title{0, 10, 79, 29};
    EXPECT_EQ(grid_paint_tree(grid, dc, &title, 0), 4 + 9 + 4);
    qw_release_dc(guitest_hwnd(grid), dc);
    make(u"");
    EXPECT_FALSE(grid_tree_shown(grid)) << "no style bit 4, no depths: no tree";
}

}  // namespace
