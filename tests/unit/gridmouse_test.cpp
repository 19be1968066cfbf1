// A Grid's cell mouse events and its own response to the mouse on headless qwin: the event's
// parameters, a bound event holding the response back, title and corner clicks, the double
// click's input mode and the wheel's target.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "gui/create/create.h"
#include "gui/events/evqueue.h"
#include "gui/grid/model/model.h"
#include "gui/grid/window/mouse.h"
#include "gui/grid/window/selection.h"
#include "gui/grid/window/wndproc.h"
#include "gui/grid/window/hittest.h"
#include "guitest.h"
#include "harness.h"
#include "host/window/qwin_test.h"
#include "host/window/user.h"

namespace {

struct GridMouse : ::testing::Test {
    Word grid = 0;
    QwHwnd w = 0;
    void SetUp() override {
        grid_install_routes();
        guitest_begin();
        guitest_run({u"'F'⎕WC'Form' ('Coord' 'Pixel') ('Posn' 0 0) ('Size' 300 400)",
                     u"'F.B'⎕WC'Button' ('Posn' 250 0) ('Size' 20 50)"});
    }
    void TearDown() override {
        guitest_end();
        gui_unregister_classes();
    }
    void make(const std::u16string &props) {
        guitest_run({u"⎕EX'F.G'", u"'F.G'⎕WC'Grid' ('Posn' 0 0) ('Size' 200 300) ('TitleWidth' 30) ('TitleHeight' 10)"
                     u" ('CellWidths' 50) ('CellHeights' 20) ('Values' (4 4⍴0)) " + props});
        grid = guitest_index(u"F.G");
        w = guitest_hwnd(grid);
        ASSERT_TRUE(w);
    }
};

TEST_F(GridMouse, CellDownCarriesTheMessageShiftPointAndTitle) {
    make(u"('Event' 'CellDown' 1)");
    // Column title 1 (x 85 in column 1, y 5 in the title row) with Shift.
    EXPECT_EQ(grid_cell_mouse_event(grid, GRID_EV_CELL_DOWN, WM_LBUTTONDOWN, MK_SHIFT, 85, 5), 0)
        << "bound: the response waits for the event's default action";
    Word *r = qdq_next_event(0);
    ASSERT_TRUE(r);
    EXPECT_EQ(r[GER_EVENT], (Word)GRID_EV_CELL_DOWN);
    EXPECT_EQ(r[GER_PARAMS], (Word)(WM_LBUTTONDOWN | (1 << 16)));
    EXPECT_EQ(r[GER_PARAMS + 1], (Word)(5 * 65536 + 85));
    EXPECT_EQ(r[GER_PARAMS + 2], (Word)1) << "the title index";
    // Below the last row: no event, but the Grid is focused.
    qw_set_focus(guitest_hwnd(guitest_index(u"F.B")));
    EXPECT_EQ(grid_cell_mouse_event(grid, GRID_EV_CELL_DOWN, WM_LBUTTONDOWN, 0, 35, 150), 1);
    EXPECT_EQ(qdq_next_event(0), nullptr);
    EXPECT_TRUE(focus_within(w));
}

TEST_F(GridMouse, CornerAndTitleClicksSelect) {
    make(u"('CellSelect' ('Any' 'Columns'))");
    grid_mouse_default(grid, WM_LBUTTONDOWN, 1, -1, -1, 5, 5);
    EXPECT_TRUE(grid_all_selected(grid)) << "the corner selects every cell";
    grid_mouse_default(grid, WM_LBUTTONDOWN, 1, 2, -1, 135, 5);
    TextSelection *h = grid_cell_rect_array(grid);
    EXPECT_EQ(h->start_col, 2);
    EXPECT_EQ(h->end_col, 2);
    EXPECT_EQ(h->end_line, 3) << "a column title selects its column";
}

TEST_F(GridMouse, AClickThroughTheWindowSelectsAColumnAndMovesTheCurrentCell) {
    make(u"('CellSelect' 'Columns')");
    ASSERT_TRUE(qwt_click(w, 85, 5));
    qwt_pump();
    TextSelection *h = grid_cell_rect_array(grid);
    EXPECT_EQ(h->start_col, 1);
    EXPECT_EQ(h->end_line, 3) << "the column title's column";
    int32_t c0 = -1, r0 = -1;
    grid_current_cell(grid, &c0, &r0);
    EXPECT_EQ(c0, 1) << "the title's column becomes current";
    EXPECT_EQ(r0, 0);
    EXPECT_EQ(grid_cell_rect_array(grid)->end_line, 3) << "and the block stays";
    ASSERT_TRUE(qwt_click(w, 140, 35));
    qwt_pump();
    int32_t col, row;
    grid_current_cell(grid, &col, &row);
    EXPECT_EQ(col, 2);
    EXPECT_EQ(row, 1);
}

TEST_F(GridMouse, DoubleClickOnTheCurrentCellSwitchesToInCell) {
    make(u"");
    grid_mouse_default(grid, 0x203, 1, 0, 0, 35, 15);
    EXPECT_EQ(grid_stored_input_mode(grid), 1);
    make(u"('InputMode' 'AlwaysScroll')");
    qw_set_cursor_pos(7, 9);
    grid_mouse_default(grid, 0x203, 1, 0, 0, 35, 15);
    EXPECT_EQ(grid_stored_input_mode(grid), 2) << "fixed";
    QwPoint p;
    ASSERT_TRUE(qw_get_cursor_pos(&p));
    EXPECT_EQ(p.x, 7) << "the cursor is set again where it is";
}

TEST_F(GridMouse, TheWheelsTarget) {
    make(u"");
    guitest_run({u"'F.G.E'⎕WC'Edit' ('Style' 'Multi')", u"'F.G.B'⎕WC'Button'"});
    Word edit = guitest_index(u"F.G.E"), button = guitest_index(u"F.G.B");
    EXPECT_EQ(grid_wheel_target(edit), grid);
    grid_set_input_mode(grid, 1);
    EXPECT_EQ(grid_wheel_target(edit), 0u) << "a multi-line Edit in InCell mode keeps the wheel";
    EXPECT_EQ(grid_wheel_target(button), grid);
    EXPECT_EQ(grid_wheel_target(guitest_index(u"F.B")), 0u) << "not an input of a Grid";
}

}
