// A Grid's current-cell moves and key handler on headless qwin: Tab's walk over enterable cells
// with wrapping, AutoExpand, Tab inside a block, the second click's CellMove, and a table of keys
// through grid_key.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "gui/create/create.h"
#include "gui/events/evqueue.h"
#include "gui/grid/input/inputs.h"
#include "gui/grid/model/model.h"
#include "gui/grid/window/hittest.h"
#include "gui/grid/window/keys.h"
#include "gui/grid/window/mouse.h"
#include "gui/grid/window/move.h"
#include "gui/grid/window/selection.h"
#include "gui/grid/window/wndproc.h"
#include "gui/guiobj.h"
#include "guitest.h"
#include "harness.h"
#include "gui/windows/winprops.h"
#include "host/window/classes.h"
#include "host/window/dlgnav.h"
#include "host/window/keyboard.h"
#include "host/window/qwin_test.h"
#include "host/window/user.h"

namespace {

struct GridKeys : ::testing::Test {
    Word grid = 0;
    void SetUp() override {
        grid_install_routes();
        guitest_begin();
    }
    void TearDown() override {
        guitest_end();
        gui_unregister_classes();
    }
    void make(const std::u16string &props) {
        guitest_run({u"'F'⎕WC'Form' ('Coord' 'Pixel') ('Posn' 0 0) ('Size' 300 400)"});
        grid = guitest_make_grid(u"('TitleWidth' 30) ('TitleHeight' 10) ('CellWidths' 50) ('CellHeights' 20) " + props);
        ASSERT_NE(grid, 0);
    }
    std::pair<int32_t, int32_t> cur() {
        int32_t c = 0, r = 0;
        grid_current_cell(grid, &c, &r);
        return {c, r};
    }
    int key(int32_t k, int32_t shift = 0) { return grid_key(grid, WM_KEYDOWN, k, shift); }
    TextSelection block() {
        TextSelection *h = grid_cell_rect_array(grid);
        return h ? *h : TextSelection{};
    }
    void select(int32_t c0, int32_t r0, int32_t c1, int32_t r1) {
        grid_set_selection_anchor(grid, c0, r0, 0);
        grid_extend_selection(grid, c1, r1, 3);
    }
};

using Cell = std::pair<int32_t, int32_t>;

TEST_F(GridKeys, TabSkipsWhatCannotBeEnteredAndWraps) {
    make(u"('Values' (2 4⍴0)) ('EnterReadOnlyCells' 0) ('CellWidths' 50 50 0 50) ('CellTypes' (2 4⍴1 2 1 1))");
    guitest_run({u"'F.G.E'⎕WC'Edit'", u"'F.G.L'⎕WC'Label'", u"'F.G'⎕WS'Input' ('F.G.E' 'F.G.L')"});
    // Column 1 holds Labels, column 2 has no width: from (0, 0) Tab goes to (3, 0), then wraps.
    std::vector<Cell> expect = {{3, 0}, {0, 1}, {3, 1}, {0, 0}};
    for (const Cell &e : expect) {
        EXPECT_EQ(key(VK_TAB), 1);
        EXPECT_EQ(cur(), e);
    }
    EXPECT_EQ(key(VK_TAB, 1), 1);
    EXPECT_EQ(cur(), Cell(3, 1)) << "Shift+Tab at the first cell wraps back to the last";
}

TEST_F(GridKeys, AutoExpandAddsARowBeforeMovingDown) {
    make(u"('Values' (2 2⍴0)) ('AutoExpand' 1 0)");
    grid_store_current_cell(grid, 1, 1);
    EXPECT_EQ(key(VK_DOWN), 1);
    int32_t rows = 0, cols = 0;
    grid_values_count(grid, &rows, &cols);
    EXPECT_EQ(rows, 3) << "unbound: the row is added at once";
    EXPECT_EQ(cur(), Cell(1, 2));
    make(u"('Values' (2 2⍴0)) ('AutoExpand' 1 0) ('Event' 'AddRow' 1)");
    grid_store_current_cell(grid, 0, 1);
    key(VK_DOWN);
    Word *r = qdq_next_event(0);
    ASSERT_TRUE(r);
    EXPECT_EQ(r[GER_EVENT], (Word)152);
    EXPECT_EQ(r[GER_PARAMS], (Word)2) << "the position after the last row";
    EXPECT_EQ(cur(), Cell(0, 1)) << "the move waits for the row";
}

TEST_F(GridKeys, TabInsideABlockCyclesItsCellsAndKeepsIt) {
    make(u"('Values' (4 4⍴0))");
    select(1, 1, 2, 2);
    grid_store_current_cell(grid, 1, 1);
    std::vector<Cell> expect = {{2, 1}, {1, 2}, {2, 2}, {1, 1}};
    for (const Cell &e : expect) {
        key(VK_TAB);
        EXPECT_EQ(cur(), e);
    }
    TextSelection b = block();
    EXPECT_EQ(b.start_col, 1);
    EXPECT_EQ(b.end_col, 2);
    EXPECT_EQ(b.end_line, 2) << "the block stays selected";
}

TEST_F(GridKeys, ACellMoveStillQueuedIsNotRaisedAgain) {
    make(u"('Values' (4 4⍴0)) ('Event' 'CellMove' 1)");
    EXPECT_EQ(grid_move_current(grid, 2, 1, 0, 0, 1), -1) << "bound: the move waits";
    EXPECT_EQ(grid_move_current(grid, 2, 1, 0, 0, 1), -1);
    ASSERT_TRUE(qdq_next_event(0));
    qdq_next_event(0);
    EXPECT_EQ(cur(), Cell(0, 0));
    int events = 0;
    while (Word *r = qdq_next_event(0)) events += r[GER_EVENT] == 151;
    EXPECT_EQ(events, 0) << "one CellMove for the two clicks";
}

TEST_F(GridKeys, AnOpenListTheCaretAndEscKeepOrReloadTheInput) {
    make(u"('Values' (3 3⍴⊂'abc')) ('CellWidths' 50 50 0)");
    guitest_run({u"'F.G.C'⎕WC'Combo' ('abc' 'de') ('Style' 'DropEdit')", u"'F.G'⎕WS'Input' 'F.G.C'"});
    QwHwnd combo = guitest_hwnd(guitest_index(u"F.G.C"));
    grid_store_current_cell(grid, 1, 1);
    grid_place_input(grid, 0, 0, 1);
    qw_send(combo, CB_SHOWDROPDOWN, 1, 0);
    ASSERT_EQ(qw_dropped_combo(), combo);
    EXPECT_EQ(key(VK_DOWN), 0) << "the list's own";
    EXPECT_EQ(cur(), Cell(1, 1));
    EXPECT_EQ(key(VK_TAB), 1);
    EXPECT_EQ(cur(), Cell(0, 2)) << "Tab moves (column 2 has no width)";
    EXPECT_EQ(qw_send(combo, CB_GETDROPPEDSTATE, 0, 0), 0) << "and closed the list first";
    // AutoEdit: the arrows move the caret until it reaches the text's edge.
    guitest_run({u"'F.G.E'⎕WC'Edit'", u"'F.G'⎕WS'Input' 'F.G.E'", u"'F.G'⎕WS'InputMode' 'AutoEdit'"});
    QwHwnd edit = guitest_hwnd(guitest_index(u"F.G.E"));
    grid_store_current_cell(grid, 1, 0);
    grid_place_input(grid, 0, 0, 1);
    qw_send(edit, EM_SETSEL, 2, 2);
    EXPECT_EQ(key(VK_LEFT), 0);
    EXPECT_EQ(cur(), Cell(1, 0));
    qw_send(edit, EM_SETSEL, 0, 0);
    EXPECT_EQ(key(VK_LEFT), 1);
    EXPECT_EQ(cur(), Cell(0, 0));
    uint8_t *rec = guitest_rec(grid);
    rec[GREC_GRID_INPUT_MODE_KEY] = VK_F6, rec[GREC_GRID_INPUT_MODE_KEY + 1] = 0;
    qw_send(edit, EM_SETSEL, 0, 3);
    EXPECT_EQ(key(VK_F6), 1);
    EXPECT_EQ(qw_send(edit, EM_GETSEL, 0, 0), 3 | 3 << 16) << "the input mode key puts the caret after the selection";
    rec = guitest_rec(grid);
    rec[GREC_GRID_INPUT_MODE_KEY] = 0;
    // Esc puts the cell's value back into the input and clears its mark.
    guitest_run({u"'F.G'⎕WS'InputMode' 'Scroll'"});
    qw_set_window_text(edit, u"typed");
    grid_input_changed(guitest_index(u"F.G.E"), 1);
    EXPECT_EQ(key(VK_ESCAPE), 0);
    char16_t text[16] = {};
    qw_get_window_text(edit, text, 16);
    EXPECT_EQ(std::u16string(text), u"abc");
    EXPECT_EQ(wprop_get(edit, GRID_WPROP_TEXT_CHANGED), 0u);
    // PgUp with no enterable row from the target down leaves the current cell.
    grid_store_current_cell(grid, 2, 2);
    EXPECT_EQ(key(VK_PRIOR), 1);
    EXPECT_EQ(cur(), Cell(2, 2));
}

TEST_F(GridKeys, TheKeyTable) {
    make(u"('Values' (6 5⍴0)) ('CellHeights' 20 20 20 20 20 0)");
    // Alt with any key; the InputModeKey toggles with its exact shift state only.
    uint8_t *rec = guitest_rec(grid);
    rec[GREC_GRID_INPUT_MODE_KEY] = VK_RETURN, rec[GREC_GRID_INPUT_MODE_KEY + 1] = 0;
    EXPECT_EQ(key(VK_RETURN, 4), 0);
    EXPECT_EQ(key(VK_RETURN), 1);
    EXPECT_EQ(grid_stored_input_mode(grid), 1) << "InCell";
    // In InCell the navigation keys are the input's; Tab still moves.
    for (int32_t k : {VK_PRIOR, VK_NEXT, VK_HOME, VK_END, VK_LEFT, VK_DOWN}) EXPECT_EQ(key(k), 0) << k;
    EXPECT_EQ(key(VK_TAB), 1);
    EXPECT_EQ(cur(), Cell(1, 0));
    EXPECT_EQ(grid_stored_input_mode(grid), 0) << "the move went back to Scroll";
    EXPECT_EQ(key(VK_RETURN, 1), 1) << "Shift+Enter is Enter's move, not the toggle";
    EXPECT_EQ(cur(), Cell(0, 4)) << "up from the top: the previous column's last row with a height";
    EXPECT_EQ(grid_stored_input_mode(grid), 0);
    EXPECT_EQ(key(VK_RETURN), 1);
    EXPECT_EQ(grid_stored_input_mode(grid), 1);
    EXPECT_EQ(key(VK_ESCAPE), 0);
    EXPECT_EQ(grid_stored_input_mode(grid), 0) << "Esc sets Scroll";
    rec = guitest_rec(grid);
    rec[GREC_GRID_INPUT_MODE_KEY] = 0;
    // PgDn stops at the last enterable row (row 5 has no height); Ctrl+End looks at rows 5 … 1.
    grid_store_current_cell(grid, 0, 0);
    EXPECT_EQ(key(VK_NEXT), 1);
    EXPECT_EQ(cur(), Cell(0, 4));
    EXPECT_EQ(key(VK_HOME, 2), 1);
    EXPECT_EQ(cur(), Cell(0, 0));
    EXPECT_EQ(key(VK_END, 2), 1);
    EXPECT_EQ(cur(), Cell(4, 4));
    EXPECT_EQ(key(VK_HOME), 1);
    EXPECT_EQ(cur(), Cell(0, 4));
    // Space: Shift takes every column of the block's rows, Ctrl every row of its columns.
    select(1, 2, 2, 4);
    EXPECT_EQ(key(VK_SPACE), 0);
    EXPECT_EQ(key(VK_SPACE, 1), 1);
    TextSelection b = block();
    EXPECT_EQ(b.start_col, 0);
    EXPECT_EQ(b.end_col, 4);
    EXPECT_EQ(b.start_line, 2);
    EXPECT_EQ(b.end_line, 4);
    EXPECT_EQ(key(VK_LEFT, 1), 1);
    EXPECT_EQ(block().start_col, 0) << "a block of whole rows keeps its columns";
    select(1, 2, 2, 4);
    key(VK_SPACE, 2);
    EXPECT_EQ(block().start_line, 0);
    EXPECT_EQ(block().end_line, 5);
    // Shift+Right then Shift+Left gives back the block.
    select(1, 1, 2, 2);
    key(VK_RIGHT, 1);
    EXPECT_EQ(block().end_col, 3);
    key(VK_LEFT, 1);
    b = block();
    EXPECT_EQ(b.start_col, 1);
    EXPECT_EQ(b.end_col, 2);
    // Delete: a block goes to the clipboard code's delete; the current cell alone is the input's.
    int64_t before = grid_route_calls[GRID_ROUTE(cut_or_delete)];
    GridRoutes saved = GridRouteTable;
    GridRouteTable.cut_or_delete = [](Word, int) -> int64_t { grid_route_calls[GRID_ROUTE(cut_or_delete)]++; return 1; };
    EXPECT_EQ(key(VK_DELETE), 1);
    EXPECT_EQ(grid_route_calls[GRID_ROUTE(cut_or_delete)], before + 1);
    grid_set_selection_anchor(grid, 1, 1, 0);
    EXPECT_EQ(key(VK_DELETE), 0);
    GridRouteTable = saved;
    // A multi-line text shown cut: keys outside the table answer 2.
    grid_set_multiline_cut(grid, 1);
    EXPECT_EQ(key('A'), 2);
    grid_set_multiline_cut(grid, 0);
    EXPECT_EQ(key('A'), 0);
}

}  // namespace
