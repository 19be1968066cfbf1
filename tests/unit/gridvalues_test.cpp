// A Grid's cell stores and undo list: stores outside Values, the undo record of a store, the
// element type widened, CellChanged, CellSet; eight kept changes, a resize undone with the
// current cell and the scroll position; SetCellType making CellTypes.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "err.h"
#include "gui/create/create.h"
#include "gui/events/evqueue.h"
#include "gui/grid/model/model.h"
#include "gui/grid/model/undo.h"
#include "gui/grid/model/values.h"
#include "gui/grid/window/resize.h"
#include "gui/objlife.h"
#include "guitest.h"
#include "memory/pockutil.h"
#include "memory/regs.h"

namespace {

struct GridValues : ::testing::Test {
    Word grid = 0;
    void SetUp() override {
        guitest_begin();
        guitest_run({u"'F'⎕WC'Form' ('Coord' 'Pixel') ('Posn' 0 0) ('Size' 300 400)"});
    }
    void TearDown() override {
        guitest_end();
        gui_unregister_classes();
    }
    void make(const std::u16string &props) {
        grid = guitest_make_grid(props);
        ASSERT_NE(grid, 0);
    }
    // A cell's value as the session shows it (⎕IO 1).
    std::string cell(int32_t col, int32_t row) {
        return guitest_run({u"⎕←⊃('F.G'⎕WG'Values')[" + std::u16string(1, (char16_t)(u'1' + row)) + u";" +
                            std::u16string(1, (char16_t)(u'1' + col)) + u"]"});
    }
    int store(int32_t col, int32_t row, Word value, int undo = 1) {
        int done = grid_set_cell_value(grid, col, row, value, nullptr, undo);
        slot_release(&value);
        return done;
    }
};

TEST_F(GridValues, AStoreRecordsWidensRaisesAndMarks) {
    make(u"('Values' (2 3⍴⍳6)) ('CellSet' (2 3⍴1 0 1)) ('Event' 'CellChanged' 1)");
    EXPECT_EQ(store(3, 0, ws_word(pk_int_scalar(9))), 0) << "outside Values";
    EXPECT_EQ(store(0, 2, ws_word(pk_int_scalar(9))), 0);
    EXPECT_EQ(grid_undo_count(grid), 0);
    EXPECT_EQ(grid_cellset_bit(grid, 1, 0), 0);
    EXPECT_EQ(store(1, 0, ws_word(pk_vector_from_wstr(u"abc"))), 1);
    EXPECT_EQ(cell(1, 0), "abc\n") << "Values made nested";
    EXPECT_EQ(cell(0, 1), "4\n");
    EXPECT_EQ(grid_cellset_bit(grid, 1, 0), 1) << "the store sets the cell";
    EXPECT_TRUE(gui_queue_holds(*gui_running_queue(), grid, 164)) << "CellChanged";
    ASSERT_EQ(grid_undo_count(grid), 1);
    Word *r = ws_ptr(ws_ptr(grid_word(grid, GRID_W_STATE))[GST_UNDO]);
    EXPECT_EQ((int)r[GU_KIND], GRID_UNDO_CELL);
    EXPECT_EQ((int)r[GU_COL], 1);
    EXPECT_EQ((int)r[GU_AUX_A], 0) << "the old CellSet bit";
    EXPECT_EQ(pk_item_as_int(ws_ptr(r[GU_VALUE]), 0, -1), 2) << "the old item";
    // Undo puts back the value and whether the cell counted as set.
    EXPECT_EQ(grid_undo(grid, 1), 1);
    EXPECT_EQ(cell(1, 0), "2\n");
    EXPECT_EQ(grid_cellset_bit(grid, 1, 0), 0);
    EXPECT_EQ(grid_undo(grid, 1), 0) << "no history left";
}

TEST_F(GridValues, EightChangesAreKept) {
    make(u"('Values' (1 10⍴0))");
    for (int32_t i = 0; i < 10; i++) store(i, 0, ws_word(pk_int_scalar(i + 1)));
    EXPECT_EQ(grid_undo_count(grid), GRID_UNDO_LIMIT);
    EXPECT_EQ(grid_undo(grid, 10), 0) << "two steps had no record";
    EXPECT_EQ(guitest_run({u"⎕←'F.G'⎕WG'Values'"}), "1 2 0 0 0 0 0 0 0 0\n");
}

TEST_F(GridValues, UndoingASizeRestoresItWithTheCellAndScroll) {
    make(u"('Values' (20 3⍴0)) ('CellHeights' 20)");
    grid_store_current_cell(grid, 1, 4);
    grid_set_scroll_position(grid, 0, 2);
    grid_push_undo(grid, 3, 0, 20, 0, 0, 0, GRID_UNDO_ROW_SIZE, 1);
    grid_set_line_size(grid, 3, 0, 45, 0);
    grid_store_current_cell(grid, 0, 0);
    grid_set_scroll_position(grid, 0, 0);
    EXPECT_EQ(grid_row_height(grid, 3), 45);
    EXPECT_EQ(grid_undo(grid, 1), 1);
    EXPECT_EQ(grid_row_height(grid, 3), 20);
    int32_t col, row;
    grid_current_cell(grid, &col, &row);
    EXPECT_EQ(col, 1);
    EXPECT_EQ(row, 4);
}

TEST_F(GridValues, SetCellTypeMakesCellTypes) {
    make(u"('Values' (2 3⍴0))");
    EXPECT_EQ(grid_set_cell_type(grid, 5, 0, 2), 0);
    EXPECT_EQ(grid_set_cell_type(grid, 2, 1, 2), 1);
    Word *t = ws_ptr(gui_held_value(grid, GRID_S_CELLTYPES));
    EXPECT_EQ(ws_elem_type(t), ET_INT16);
    std::vector<int32_t> items;
    for (Word i = 0; i < ws_array_count(t); i++) items.push_back(pk_item_as_int(t, (int64_t)i, -1));
    EXPECT_EQ(items, (std::vector<int32_t>{0, 0, 0, 0, 0, 2}));
    EXPECT_EQ(grid_cell_type(grid, 2, 1), 1) << "type 2 from 1";
}

}  // namespace

#include "gui/grid/model/structure.h"
#include "gui/grid/window/wndproc.h"

namespace {

std::vector<int32_t> numbers(Word grid, int slot) {
    std::vector<int32_t> out;
    Word v = gui_held_value(grid, slot);
    if (!ws_is_block(v)) return out;
    for (Word i = 0; i < ws_array_count(ws_ptr(v)); i++) out.push_back(pk_item_as_int(ws_ptr(v), (int64_t)i, -99));
    return out;
}

QwWndProc grid_proc = nullptr;
std::vector<GridLineChange> changes;
int64_t record_changes(QwHwnd h, uint32_t msg, uint64_t wp, int64_t lp) {
    if (msg == GRID_MSG_LINES_CHANGED) changes.push_back(*reinterpret_cast<const GridLineChange *>(lp));
    return grid_proc(h, msg, wp, lp);
}

TEST_F(GridValues, AddRowKeepsEveryArrayInStep) {
    make(u"('Values' (5 2⍴⍳10)) ('CellTypes' (5 2⍴1 2 3 4 5 6 7 8 9 10)) ('CellHeights' 20 21 22 23 24) "
         u"('RowTitles' (,¨'abc'))");
    QwHwnd gw = guitest_hwnd(grid);
    grid_proc = (QwWndProc)qw_set_window_long(gw, GWL_WNDPROC, (int64_t)record_changes);
    changes.clear();
    EXPECT_EQ(grid_change_lines(grid, 0, 2, 1, -1, 0, 0, -1, 1), 1);
    EXPECT_EQ(numbers(grid, GRID_S_VALUES), (std::vector<int32_t>{1, 2, 3, 4, 0, 0, 5, 6, 7, 8, 9, 10}));
    EXPECT_EQ(numbers(grid, GRID_S_CELLTYPES), (std::vector<int32_t>{1, 2, 3, 4, 5, 6, 5, 6, 7, 8, 9, 10}))
        << "the old row 2's types";
    ASSERT_EQ(changes.size(), 1u);
    EXPECT_EQ(changes[0].insert, 1);
    EXPECT_EQ(changes[0].position, 2);
    EXPECT_EQ(changes[0].rows, 1);
    EXPECT_EQ(numbers(grid, GRID_S_ROWTITLES).size(), 3u) << "no title given: the titles stay";
    // Appending copies the last row's types and height.
    grid_change_lines(grid, 0, 99, 1, -1, 0, 0, -1, 1);
    std::vector<int32_t> t = numbers(grid, GRID_S_CELLTYPES), h = numbers(grid, GRID_S_CELLHEIGHTS);
    ASSERT_EQ(t.size(), 14u);
    EXPECT_EQ(t[12], 9);
    EXPECT_EQ(h.back(), h[h.size() - 2]);
    // A title given goes in at the position.
    Word title = ws_word(pk_vector_from_wstr(u"new"));
    grid_change_lines(grid, 0, 1, 1, -1, 0, title, -1, 1);
    slot_release(&title);
    Word titles = gui_held_value(grid, GRID_S_ROWTITLES);
    ASSERT_EQ(ws_array_count(ws_ptr(titles)), 4u);
    EXPECT_EQ(ws_array_count(ws_ptr(ws_array_data(ws_ptr(titles))[1])), 3u);
    qw_set_window_long(gw, GWL_WNDPROC, (int64_t)grid_proc);
}

TEST_F(GridValues, BitsAndNumbersMoveWithTheirRows) {
    make(u"('Values' (3 3⍴⍳9)) ('CellSet' (3 3⍴1 0 0 0 1 0 0 0 1))");
    EXPECT_EQ(grid_change_lines(grid, 0, 1, 1, -1, 0, 0, -1, 1), 1);
    EXPECT_EQ(numbers(grid, GRID_S_CELLSET), (std::vector<int32_t>{1, 0, 0, 1, 1, 1, 0, 1, 0, 0, 0, 1}))
        << "a new row counts as set";
    EXPECT_EQ(numbers(grid, GRID_S_VALUES), (std::vector<int32_t>{1, 2, 3, 0, 0, 0, 4, 5, 6, 7, 8, 9}));
    EXPECT_EQ(grid_change_lines(grid, 0, 2, 1, 0, 0, 0, -1, 1), 1);
    EXPECT_EQ(numbers(grid, GRID_S_CELLSET), (std::vector<int32_t>{1, 0, 0, 1, 1, 1, 1, 0, 0, 0, 1, 0, 0, 0, 1}))
        << "a copy of row 0 and its marks";
    EXPECT_EQ(grid_change_lines(grid, 0, 0, 0, -1, 0, 0, -1, 1), 1);
    EXPECT_EQ(numbers(grid, GRID_S_VALUES), (std::vector<int32_t>{0, 0, 0, 1, 2, 3, 4, 5, 6, 7, 8, 9}));
    EXPECT_EQ(numbers(grid, GRID_S_CELLSET), (std::vector<int32_t>{1, 1, 1, 1, 0, 0, 0, 1, 0, 0, 0, 1}));
}

TEST_F(GridValues, AWsFullWhileBuildingLeavesEveryArray) {
    make(u"('Values' (3 2⍴⍳6)) ('CellTypes' (3 2⍴1)) ('CellHeights' 20 21 22)");
    grid_change_fail_after = 3;
    HarnessError e = harness_error(u"2⎕NQ'F.G' 'AddRow' 1");
    grid_change_fail_after = 0;
    EXPECT_EQ(e.number, 1u) << "WS FULL";
    EXPECT_EQ(numbers(grid, GRID_S_VALUES), (std::vector<int32_t>{1, 2, 3, 4, 5, 6}));
    EXPECT_EQ(numbers(grid, GRID_S_CELLTYPES).size(), 6u);
    EXPECT_EQ(numbers(grid, GRID_S_CELLHEIGHTS), (std::vector<int32_t>{20, 21, 22}));
    EXPECT_EQ(grid_undo_count(grid), 0) << "no record of a change that did not happen";
}

TEST_F(GridValues, ColumnsOfTextAndSizesOfOneItem) {
    make(u"('Values' (2 2⍴'ab' 'cd' 'ef' 'gh')) ('CellWidths' 80)");
    grid_change_lines(grid, 1, 1, 1, -1, 0, 0, -1, 1);
    EXPECT_EQ(guitest_run({u"⎕←⍴¨'F.G'⎕WG'Values'"}), " 2  0  2 \n 2  0  2 \n") << "empty character vectors";
    EXPECT_EQ(numbers(grid, GRID_S_CELLWIDTHS), (std::vector<int32_t>{80}));
    guitest_run({u"⎕EX'F.G'"});
    make(u"('Values' (2 2⍴0)) ('CellWidths' 70 90)");
    std::vector<int32_t> w = numbers(grid, GRID_S_CELLWIDTHS);
    ASSERT_EQ(w.size(), 2u);
    grid_change_lines(grid, 1, 1, 1, -1, 0, 0, -1, 1);
    EXPECT_EQ(numbers(grid, GRID_S_CELLWIDTHS), (std::vector<int32_t>{w[0], w[1], w[1]})) << "70 90 90";
}

TEST_F(GridValues, DeletingAndUndoingADeletion) {
    make(u"('Values' (0 3⍴0))");
    EXPECT_EQ(grid_change_lines(grid, 0, 0, 0, -1, 0, 0, -1, 1), 0) << "nothing to delete";
    EXPECT_EQ(grid_undo_count(grid), 0);
    guitest_run({u"⎕EX'F.G'"});
    make(u"('Values' (5 2⍴⍳10)) ('CellHeights' 20 21 22 23 24) ('RowTitles' (,¨'abcde'))");
    int32_t last_height = numbers(grid, GRID_S_CELLHEIGHTS)[4];
    EXPECT_EQ(grid_change_lines(grid, 0, 9, 0, -1, 0, 0, -1, 1), 1);
    EXPECT_EQ(numbers(grid, GRID_S_VALUES), (std::vector<int32_t>{1, 2, 3, 4, 5, 6, 7, 8})) << "row 4 went";
    EXPECT_EQ(ws_array_count(ws_ptr(gui_held_value(grid, GRID_S_ROWTITLES))), 4u);
    EXPECT_EQ(grid_undo(grid, 1), 1);
    EXPECT_EQ(numbers(grid, GRID_S_VALUES), (std::vector<int32_t>{1, 2, 3, 4, 5, 6, 7, 8, 9, 10}));
    EXPECT_EQ(ws_array_count(ws_ptr(gui_held_value(grid, GRID_S_ROWTITLES))), 5u) << "its title back";
    std::vector<int32_t> before_heights = numbers(grid, GRID_S_CELLHEIGHTS);
    ASSERT_EQ(before_heights.size(), 5u);
    EXPECT_EQ(before_heights[4], last_height) << "its height back";
    // A Grid without Values: AddRow makes 1 by 1 Values of 0.
    guitest_run({u"'F.E'⎕WC'Grid'"});
    Word e = guitest_index(u"F.E");
    EXPECT_EQ(grid_change_lines(e, 0, 0, 1, -1, 0, 0, -1, 1), 1);
    EXPECT_EQ(guitest_run({u"⎕←⍴'F.E'⎕WG'Values'", u"⎕←'F.E'⎕WG'Values'"}), "1 1\n0\n");
}

}  // namespace
