// A Grid's cursors and drags on headless qwin with the virtual clock: the block-edge and cell
// cursors, drag selection that scrolls on the drag timer, dragging along the titles, moving and
// copying a block (GridDropSel), Esc; the loops are fed one input step each time they run dry.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "gui/create/create.h"
#include "gui/events/evmessage.h"
#include "gui/events/evqueue.h"
#include "gui/grid/model/clipboard.h"
#include "gui/grid/model/undo.h"
#include "gui/grid/model/model.h"
#include "gui/grid/window/drag.h"
#include "gui/grid/window/hittest.h"
#include "gui/grid/window/resize.h"
#include "gui/grid/window/scrollbars.h"
#include "gui/grid/window/selection.h"
#include "gui/grid/window/wndproc.h"
#include "guitest.h"
#include "harness.h"
#include "host/window/cursor.h"
#include "host/window/input.h"
#include "host/window/keyboard.h"
#include "host/window/msgloop.h"
#include "host/window/qwin_test.h"
#include "host/window/user.h"

namespace {

struct DragStep {
    uint32_t msg;
    int32_t x, y;
};
std::vector<DragStep> drag_steps;
size_t drag_next = 0;
QwHwnd drag_window = 0;

bool drag_feed() {
    if (drag_next >= drag_steps.size()) return false;
    const DragStep &s = drag_steps[drag_next++];
    if (s.msg == WM_KEYDOWN) return qw_input_key(drag_window, true, s.x, 0);
    return qw_input_mouse(drag_window, s.msg, s.msg == WM_MOUSEMOVE ? MK_LBUTTON : 0, s.x, s.y);
}

std::u16string drag_cursor_name() {
    const char16_t *n = qw_cursor_name(qw_get_cursor());
    return n ? n : u"";
}

struct GridDrag : ::testing::Test {
    Word grid = 0;
    QwHwnd w = 0;
    void SetUp() override {
        grid_install_routes();
        guitest_begin();
        grid_loop_feed = drag_feed;
    }
    void TearDown() override {
        grid_loop_feed = nullptr;
        drag_steps.clear();
        drag_next = 0;
        qwt_set_key_state(VK_CONTROL, 0);
        qwt_set_key_state(VK_SHIFT, 0);
        guitest_end();
        gui_unregister_classes();
    }
    // Cells of 50 by 20 under titles of 30 across and 10 down: column c starts at x 30 + 50c,
    // row r at y 10 + 20r.
    void make(const std::u16string &props) {
        guitest_run({u"'F'⎕WC'Form' ('Coord' 'Pixel') ('Posn' 0 0) ('Size' 300 400)"});
        grid = guitest_make_grid(u"('TitleWidth' 30) ('TitleHeight' 10) ('CellWidths' 50) ('CellHeights' 20) " + props);
        w = guitest_hwnd(grid);
        ASSERT_TRUE(w);
        drag_window = w;
    }
    void select(int32_t c0, int32_t r0, int32_t c1, int32_t r1) {
        grid_set_selection_anchor(grid, c0, r0, 0);
        grid_extend_selection(grid, c1, r1, 3);
    }
    void press(int32_t x, int32_t y, std::vector<DragStep> steps) {
        drag_steps = std::move(steps);
        drag_next = 0;
        ASSERT_TRUE(qw_input_mouse(w, WM_LBUTTONDOWN, MK_LBUTTON, x, y));
        qwt_pump();
    }
    std::string values() { return guitest_run({u"⎕←'F.G'⎕WG'Values'"}); }
    bool own_procedure() { return (QwWndProc)qw_get_window_long(w, GWL_WNDPROC) == grid_wndproc; }
};

TEST_F(GridDrag, TheBlockEdgeShowsTheMoveCursorAndCellsTheDragCursor) {
    make(u"('Values' (4 4⍴0))");
    select(0, 0, 1, 1);  // x 30..130, y 10..50
    struct Case {
        int32_t x, y;
        int edge;
    } cases[] = {{31, 30, 1}, {128, 30, 1}, {80, 12, 1}, {80, 30, 0}, {34, 30, 0}, {200, 30, 0}};
    for (const Case &c : cases) EXPECT_EQ(grid_block_edge_cursor(grid, c.x, c.y), c.edge) << c.x << "," << c.y;
    EXPECT_EQ(grid_block_edge_cursor(grid, 31, 30), 1);
    EXPECT_EQ(drag_cursor_name(), u"GRIDMOVE");
    qw_set_cursor_pos(80, 30);
    EXPECT_EQ(grid_cell_cursor(grid, w), 1);
    EXPECT_EQ(drag_cursor_name(), u"GRIDDRAG");
    // Two blocks never show the move cursor.
    make(u"('Values' (4 4⍴0)) ('CellSelect' ('Any' 'Multi'))");
    select(0, 0, 1, 1);
    qwt_set_key_state(VK_CONTROL, (int16_t)0x8000);
    grid_set_selection_anchor(grid, 3, 3, 1);
    qwt_set_key_state(VK_CONTROL, 0);
    EXPECT_EQ(grid_block_edge_cursor(grid, 31, 30), 0);
}

TEST_F(GridDrag, OverAShownButtonInputTheCursorIsTheArrow) {
    make(u"('Values' (2 2⍴0)) ('ShowInput' 1)");
    guitest_run({u"'F.G.B'⎕WC'Button' ('Style' 'Check')", u"'F.G'⎕WS'Input' 'F.G.B'"});
    qw_set_cursor_pos(130, 40);  // column 1, row 1: not the current cell
    EXPECT_EQ(grid_cell_cursor(grid, w), 1);
    EXPECT_EQ(qw_get_cursor(), qw_load_cursor(IDC_ARROW));
    guitest_run({u"'F.G'⎕WS'Input' ''"});
    EXPECT_EQ(grid_cell_cursor(grid, w), 1);
    EXPECT_EQ(drag_cursor_name(), u"GRIDDRAG") << "without the input";
}

TEST_F(GridDrag, HoldingTheButtonLeftOfTheCellsScrollsOnTheTimerAndExtends) {
    make(u"('Values' (4 10⍴0))");
    grid_scroll_to(grid, 3, 0, 1, 0, 1, 1);
    ASSERT_EQ(grid_left_col(grid), 3);
    ASSERT_TRUE(qw_input_mouse(w, WM_LBUTTONDOWN, MK_LBUTTON, 80, 20));  // column 4, row 0
    ASSERT_TRUE(qw_input_mouse(w, WM_MOUSEMOVE, MK_LBUTTON, 60, 40));    // column 3, row 1: the timer starts
    ASSERT_TRUE(qw_input_mouse(w, WM_MOUSEMOVE, MK_LBUTTON, 5, 40));     // left of the cells
    qwt_pump();
    for (int32_t expect : {2, 1}) {
        qw_clock_advance(100);
        qwt_pump();
        EXPECT_EQ(grid_left_col(grid), expect);
        TextSelection *h = grid_cell_rect_array(grid);
        ASSERT_TRUE(h);
        EXPECT_EQ(h->start_col, expect) << "the selection follows the column scrolled in";
        EXPECT_EQ(h->end_col, 4);
    }
    ASSERT_TRUE(qw_input_mouse(w, WM_LBUTTONUP, 0, 5, 40));
    qwt_pump();
    qw_clock_advance(300);
    qwt_pump();
    EXPECT_EQ(grid_left_col(grid), 1) << "the timer stopped with the button";
    EXPECT_EQ(grid_scroll_timer, 0u);
}

TEST_F(GridDrag, DraggingAlongTheColumnTitlesExtendsWholeColumns) {
    make(u"('Values' (4 4⍴0)) ('CellSelect' ('Any' 'Columns'))");
    press(85, 5, {{WM_MOUSEMOVE, 135, 5}, {WM_KEYDOWN, VK_ESCAPE, 0}, {WM_MOUSEMOVE, 185, 5}, {WM_LBUTTONUP, 185, 5}});
    TextSelection *h = grid_cell_rect_array(grid);
    ASSERT_TRUE(h);
    EXPECT_EQ(h->start_col, 1);
    EXPECT_EQ(h->end_col, 3) << "Esc does not end the drag";
    EXPECT_EQ(h->start_line, 0);
    EXPECT_EQ(h->end_line, 3);
    EXPECT_TRUE(own_procedure());
    EXPECT_EQ(qw_get_capture(), (QwHwnd)0);
}

TEST_F(GridDrag, MovingABlockStopsAtTheLastColumnAndKeepsItsWidth) {
    make(u"('Values' (2 4⍴⍳8))");
    select(0, 0, 1, 0);
    size_t live = qwt_live();
    press(31, 20, {{WM_MOUSEMOVE, 180, 20}, {WM_LBUTTONUP, 180, 20}});  // the pointer to column 3
    EXPECT_EQ(values(), "      1 2\n5  6  7 8\n") << "moved to columns 2 and 3";
    EXPECT_TRUE(own_procedure());
    EXPECT_EQ(qwt_live(), live);
    // Esc leaves the cells as they are.
    select(2, 1, 3, 1);
    press(131, 40, {{WM_MOUSEMOVE, 31, 40}, {WM_KEYDOWN, VK_ESCAPE, 0}});
    EXPECT_EQ(values(), "      1 2\n5  6  7 8\n");
}

TEST_F(GridDrag, OverALockedColumnTheBlockMovesOnlyVertically) {
    make(u"('Values' (3 4⍴⍳12))");
    guitest_run({u"r←2⎕NQ'F.G' 'LockColumns' 1"});
    select(1, 0, 2, 0);
    press(81, 20, {{WM_MOUSEMOVE, 40, 40}, {WM_LBUTTONUP, 40, 40}});  // the pointer to column 0, row 1
    EXPECT_EQ(guitest_run({u"⎕←'F.G'⎕WG'Values'"}), "1          4\n5  2   3   8\n9 10  11  12\n") << "one row down, same columns";
}

TEST_F(GridDrag, CtrlCopiesAndABoundDropSelWaits) {
    make(u"('Values' (2 4⍴⍳8))");
    select(0, 0, 1, 0);
    qwt_set_key_state(VK_CONTROL, (int16_t)0x8000);
    press(31, 20, {{WM_MOUSEMOVE, 31, 40}, {WM_LBUTTONUP, 31, 40}});
    EXPECT_EQ(values(), "1 2 3 4\n1 2 7 8\n") << "Ctrl alone copies";
    make(u"('Values' (2 4⍴⍳8)) ('Event' 'GridDropSel' 1)");
    select(0, 0, 1, 0);
    qwt_set_key_state(VK_SHIFT, (int16_t)0x8000);
    press(31, 20, {{WM_MOUSEMOVE, 31, 40}, {WM_LBUTTONUP, 31, 40}});
    EXPECT_EQ(values(), "1 2 3 4\n5 6 7 8\n") << "bound: nothing until the event's default";
    Word *r = qdq_next_event(0);
    ASSERT_TRUE(r);
    EXPECT_EQ(r[GER_EVENT], (Word)195);
    EXPECT_EQ(r[GER_RELATED], (Word)(3 + 65536)) << "Ctrl and Shift";
    EXPECT_EQ(r[GER_PARAMS], (Word)1) << "the target's row";
}

// After a callback the event's default carries the drop out from the record: moved from the
// source cell (Param3, Param4) by the data's shape, with one undo record of both places.
TEST_F(GridDrag, ABoundDropSelsDefaultMovesTheBlock) {
    make(u"('Values' (2 4⍴⍳8)) ('Event' 'GridDropSel' 1)");
    grid_copy_block(grid, GridBlock{0, 0, 1, 0}, 1);
    Word data = reg_take(REG_RSLT);
    guitest_current_native(195, {1, 2, 0, 0}, 65536);
    ws_ptr(guitest_current_event())[GER_DATA] = data;
    EXPECT_EQ(qdq_default_action(grid, 195, 1, 0), 1);
    guitest_current_event_end();
    EXPECT_EQ(guitest_run({u"⎕←0=≢¨1 2↑'F.G'⎕WG'Values'", u"⎕←1 2↑1 2↓'F.G'⎕WG'Values'"}), "1 1\n1 2\n");
    EXPECT_EQ(grid_undo_count(grid), 1);
    guitest_run({u"2⎕NQ'F.G' 'Undo' 1"});
    EXPECT_EQ(values(), "1 2 3 4\n5 6 7 8\n") << "both places back";
}

TEST_F(GridDrag, CancelModeStopsTheTimerAndCtrlShiftMovesWithTheContentsAsData) {
    make(u"('Values' (4 10⍴0))");
    grid_scroll_to(grid, 3, 0, 1, 0, 1, 1);
    ASSERT_TRUE(qw_input_mouse(w, WM_LBUTTONDOWN, MK_LBUTTON, 80, 20));
    ASSERT_TRUE(qw_input_mouse(w, WM_MOUSEMOVE, MK_LBUTTON, 60, 40));
    ASSERT_TRUE(qw_input_mouse(w, WM_MOUSEMOVE, MK_LBUTTON, 5, 40));
    qwt_pump();
    ASSERT_NE(grid_scroll_timer, 0u);
    qw_send(w, WM_CANCELMODE, 0, 0);
    EXPECT_EQ(grid_scroll_timer, 0u);
    int32_t left = grid_left_col(grid);
    qw_clock_advance(300);
    qwt_pump();
    EXPECT_EQ(grid_left_col(grid), left) << "no more scrolling";
    EXPECT_EQ(qw_get_capture(), (QwHwnd)0);
    ASSERT_TRUE(qw_input_mouse(w, WM_LBUTTONUP, 0, 5, 40));
    qwt_pump();
    // Ctrl with Shift at the release moves the block; a bound GridDropSel carries the contents.
    make(u"('Values' (2 4⍴⍳8))");
    select(0, 0, 1, 0);
    qwt_set_key_state(VK_CONTROL, (int16_t)0x8000);
    qwt_set_key_state(VK_SHIFT, (int16_t)0x8000);
    press(31, 20, {{WM_MOUSEMOVE, 31, 40}, {WM_LBUTTONUP, 31, 40}});
    EXPECT_EQ(values(), "      3 4\n1  2  7 8\n") << "moved, not copied";
    make(u"('Values' (2 4⍴⍳8)) ('Event' 'GridDropSel' 1)");
    select(0, 0, 1, 0);
    press(31, 20, {{WM_MOUSEMOVE, 31, 40}, {WM_LBUTTONUP, 31, 40}});
    Word *r = qdq_next_event(0);
    ASSERT_TRUE(r);
    EXPECT_EQ(r[GER_EVENT], (Word)195);
    ASSERT_TRUE(ws_is_block(r[GER_DATA]));
    Word *d = ws_ptr(r[GER_DATA]);
    EXPECT_GT(ws_array_count(d), 0u) << "the copied GridContents";
}

}  // namespace
