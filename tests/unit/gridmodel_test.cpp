// A Grid's model on headless qwin (the test font: "W" 16 pixels high): cell types and the
// per-type lookups, default sizes and the stored size vectors, the locked rows and columns with
// their display maps, the cell geometry, and sizes and cell coordinates.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "gui/create/create.h"
#include "gui/grafx/scale.h"
#include "gui/grid/window/hittest.h"
#include "gui/grid/model/locks.h"
#include "gui/grid/model/model.h"
#include "gui/grid/window/tree.h"
#include "gui/grid/model/sizes.h"
#include "gui/props/coords.h"
#include "guitest.h"
#include "harness.h"
#include "host/window/qwin_test.h"
#include "memory/pockutil.h"
#include "memory/regs.h"
#include "memory/util.h"

namespace {

struct GridModel : ::testing::Test {
    Word grid = 0;
    void SetUp() override {
        grid_install_routes();
        guitest_begin();
        guitest_run({u"'F'⎕WC'Form' ('Coord' 'Pixel') ('Posn' 0 0) ('Size' 300 400)"});
    }
    void TearDown() override {
        guitest_run({u"⎕IO←1"});
        qwt_set_dpi(96);
        dpi_init();
        guitest_end();
        gui_unregister_classes();
    }
    void make(const std::u16string &props) {
        guitest_run({u"⎕EX'F.G'", u"'F.G'⎕WC'Grid' ('Posn' 0 0) ('Size' 200 300) " + props});
        grid = guitest_index(u"F.G");
        ASSERT_NE(grid, 0);
    }
    std::vector<int32_t> held(int slot) {
        std::vector<int32_t> v;
        Word a = gui_held_value(grid, slot);
        for (Word i = 0; a && i < ws_array_count(ws_ptr(a)); i++) v.push_back(pk_item_as_int(ws_ptr(a), (int64_t)i, -99));
        return v;
    }
    std::vector<int32_t> map(int columns) {
        int32_t n;
        const int32_t *m = grid_display_map(grid, columns, &n);
        return m ? std::vector<int32_t>(m, m + n) : std::vector<int32_t>{};
    }
    std::vector<int32_t> matrix(int columns) {
        Word *m = grid_locked_matrix(grid, columns);
        std::vector<int32_t> v;
        for (Word i = 0; i < ws_array_count(m); i++) v.push_back(pk_item_as_int(m, (int64_t)i, -99));
        Word w = ws_word(m);
        slot_release(&w);
        return v;
    }
    // Rows hidden by collapsed trees: one int8 per row.
    void hide_rows(const std::vector<int8_t> &hidden) {
        Word *a = ws_alloc_array(ET_INT8, 1, hidden.size());
        memcpy(ws_array_data(a), hidden.data(), hidden.size());
        grid_word_set(grid, GRID_W_TREE_HIDDEN, ws_word(a));
    }
};

// ---- Cells, types and default sizes ----

TEST_F(GridModel, CellTypesAndTheLookupsByType) {
    make(u"('Values' (3 3⍴0)) ('CellTypes' (2 2⍴1 0 ¯4 3)) ('BCol' (255 0 0)(0 255 0)) ('ShowInput' 1 0)"
         u" ('FormatString' ('I5' 'F5.2'))");
    EXPECT_EQ(grid_cell_type(grid, 0, 0), 0);
    EXPECT_EQ(grid_cell_type(grid, 1, 0), 0) << "item 0";
    EXPECT_EQ(grid_cell_type(grid, 0, 1), 0) << "item ¯4";
    EXPECT_EQ(grid_cell_type(grid, 1, 1), 2) << "item 3";
    EXPECT_EQ(grid_cell_type(grid, 2, 2), 0) << "outside CellTypes";
    ResolvedColor rc;
    EXPECT_TRUE(grid_type_colour(grid, 1, 0, false, &rc));
    EXPECT_FALSE(grid_type_colour(grid, 2, 0, false, &rc)) << "BCol of two colours gives none for type 2";
    EXPECT_EQ(grid_cell_show_input(grid, 0, 0), 1);
    EXPECT_EQ(grid_cell_show_input(grid, 1, 1), 0) << "past ShowInput's end";
    Word f = grid_cell_format_string(grid, 0, 1, 1);
    ASSERT_TRUE(f);
    EXPECT_EQ(ws_array_count(ws_ptr(f)), 4u) << "the last item, F5.2";
    guitest_run({u"'F.G'⎕WS'ShowInput' 1"});
    EXPECT_EQ(grid_cell_show_input(grid, 1, 1), 1) << "one value serves every type";
    // A Grid without Values: every lookup answers none.
    guitest_run({u"'F.E'⎕WC'Grid'"});
    Word e = guitest_index(u"F.E");
    EXPECT_EQ(grid_cell_type(e, 0, 0), 0);
    EXPECT_EQ(grid_cell_format_string(e, 0, 0, 0), 0u);
    EXPECT_EQ(grid_cell_show_input(e, 0, 0), 0);
    int32_t rows, cols;
    grid_values_count(e, &rows, &cols);
    EXPECT_EQ(rows + cols, 0);
}

TEST_F(GridModel, DefaultSizesFromTheFontAndTheDisplay) {
    make(u"('Values' (2 2⍴0))");
    EXPECT_EQ(grid_row_height_default(grid), 24) << "W 16 + 8";
    EXPECT_EQ(grid_title_height(grid), 22) << "W 16 + 6";
    EXPECT_EQ(grid_title_width(grid), 100);
    EXPECT_EQ(grid_col_width(grid, 0), 100);
    guitest_run({u"'F.Big'⎕WC'Font' 'Sans' 40", u"'F.G'⎕WS'CellFonts' 'F.Big'"});
    EXPECT_GT(grid_cellfonts_height(grid), 16);
    EXPECT_EQ(grid_row_height_default(grid), grid_cellfonts_height(grid) + 8) << "the tallest X of CellFonts";
    qwt_set_dpi(144);
    make(u"('Values' (2 2⍴0))");
    EXPECT_EQ(grid_title_width(grid), 150) << "DPI-scaled";
    EXPECT_EQ(grid_col_width(grid, 1), 150);
}

TEST_F(GridModel, StoredSizeVectorsExpandPadAndFill) {
    make(u"('Values' (2 3⍴0)) ('CellWidths' 50)");
    grid_expand_sizes(grid);
    EXPECT_EQ(held(GRID_S_CELLWIDTHS), (std::vector<int32_t>{50, 50, 50}));
    EXPECT_EQ(held(GRID_S_CELLHEIGHTS), (std::vector<int32_t>{-1, -1})) << "absent: one ¯1 per row";
    guitest_run({u"'F.G'⎕WS'CellWidths' (7 ¯1)"});
    grid_expand_sizes(grid);
    EXPECT_EQ(held(GRID_S_CELLWIDTHS), (std::vector<int32_t>{7, -1})) << "two items are left";
    guitest_run({u"'F.G'⎕WS'ResizeCols' (1 1)"});
    grid_resize_size_vectors(grid);
    EXPECT_EQ(held(GRID_S_CELLWIDTHS), (std::vector<int32_t>{7, -1, -1}));
    EXPECT_EQ(held(GRID_S_RESIZECOLS), (std::vector<int32_t>{1, 1, 0}));
    Word *filled = grid_fill_default_sizes(grid, ws_ptr(gui_held_value(grid, GRID_S_CELLWIDTHS)), 1);
    EXPECT_EQ(pk_item_as_int(filled, 1, 0), 100);
    Word w = ws_word(filled);
    slot_release(&w);
    EXPECT_EQ(held(GRID_S_CELLWIDTHS)[1], -1) << "the stored vector keeps its defaults";
}

TEST_F(GridModel, ANewGridHasItsStateAndAllOneCellSet) {
    guitest_run({u"⎕IO←0"});
    make(u"('Values' (3 4⍴0)) ('CurCell' 2 1)");
    int32_t col, row;
    grid_current_cell(grid, &col, &row);
    EXPECT_EQ(col, 1);
    EXPECT_EQ(row, 2);
    Word s = grid_word(grid, GRID_W_STATE);
    ASSERT_TRUE(s);
    EXPECT_EQ(ws_ptr(s)[2], GRID_STATE_TYPE);
    EXPECT_EQ(guitest_run({u"'F.G'⎕WG'CurCell'", u"∧/,'F.G'⎕WG'CellSet'", u"⍴'F.G'⎕WG'CellSet'"}), "2 1\n1\n3 4\n");
}

// ---- Locks ----

TEST_F(GridModel, LockingMakesTheDisplayMap) {
    make(u"('Values' (3 6⍴0))");
    EXPECT_EQ(map(1), (std::vector<int32_t>{0, 1, 2, 3, 4, 5})) << "no locks: the identity";
    EXPECT_EQ(grid_display_position(grid, 4, 1), 4);
    grid_lock_item(grid, 2, 4, 1);
    EXPECT_EQ(map(1), (std::vector<int32_t>{0, 1, 3, 4, 2, 5}));
    EXPECT_EQ(matrix(1), (std::vector<int32_t>{3, 5})) << "the 2 by 1 matrix 3 over 5 (⎕IO 1)";
    EXPECT_EQ(grid_display_position(grid, 2, 1), 4);
    EXPECT_EQ(grid_display_position(grid, 3, 1), 2);
    EXPECT_EQ(grid_position_item(grid, 4, 1), 2);
    EXPECT_EQ(grid_position_item(grid, 2, 1), 3);
    // ⎕IO 0: rows 1 2 and 0 1 lock column 1 at 0 and column 2 at 1.
    guitest_run({u"⎕IO←0"});
    make(u"('Values' (3 6⍴0))");
    guitest_run({u"r←2 ⎕NQ 'F.G' 'LockColumns' (2 2⍴1 2 0 1)"});
    EXPECT_EQ(map(1), (std::vector<int32_t>{1, 2, 0, 3, 4, 5}));
    EXPECT_EQ(guitest_run({u"r"}), "1 2\n0 1\n");
    // A row locked with no position keeps its own; the map stays the identity; it counts.
    guitest_run({u"r←2 ⎕NQ 'F.G' 'LockRows' 2"});
    EXPECT_EQ(map(0), (std::vector<int32_t>{0, 1, 2}));
    EXPECT_EQ(grid_locked_count(grid, 0), 1);
    EXPECT_EQ(grid_lock_moved(grid, 2, 0), 0);
    EXPECT_TRUE(grid_has_locked_rows(grid));
    // Rank 3 is RANK ERROR; an index past the last row locks nothing and answers the matrix.
    HarnessRun bad = harness_run({u"2 ⎕NQ 'F.G' 'LockRows' (1 1 1⍴0)"});
    ASSERT_EQ(bad.errors.size(), 1u);
    EXPECT_EQ(bad.errors[0].number, 4);
    EXPECT_EQ(guitest_run({u"2 ⎕NQ 'F.G' 'LockRows' 9"}), "2\n2\n");
    guitest_run({u"r←2 ⎕NQ 'F.G' 'LockRows' 2 0"});
    EXPECT_EQ(grid_locked_count(grid, 0), 0) << "unlocked";
}

TEST_F(GridModel, LockItemCases) {
    make(u"('Values' (8 8⍴0))");
    grid_lock_item(grid, 5, 1, 0);
    grid_lock_item(grid, 6, 3, 0);
    // A position held by another line: that node is taken over.
    grid_lock_item(grid, 2, 1, 0);
    EXPECT_EQ(matrix(0), (std::vector<int32_t>{3, 7, 2, 4}));
    // A line locked elsewhere moves and keeps its place in the list.
    grid_lock_item(grid, 2, 6, 0);
    EXPECT_EQ(matrix(0), (std::vector<int32_t>{3, 7, 7, 4}));
    // Both: the line's own node is released, the position's node taken.
    grid_lock_item(grid, 2, 3, 0);
    EXPECT_EQ(matrix(0), (std::vector<int32_t>{3, 4})) << "row 2 (⎕IO 1: 3) at position 3 (4)";
    EXPECT_EQ(grid_locked_count(grid, 0), 1);
    EXPECT_EQ(grid_locked_at_position(grid, 3, 0), grid_lock_item(grid, 2, -1, 0));
    EXPECT_EQ(grid_first_free_position(grid, 3, 0, 0), 4);
    EXPECT_EQ(grid_first_free_position(grid, 3, 0, 1), 4);
    grid_lock_item(grid, 4, 4, 0);
    EXPECT_EQ(grid_first_free_position(grid, 4, 0, 1), 4) << "locked at its own index";
}

TEST_F(GridModel, LocksFollowScrollsAndChanges) {
    make(u"('Values' (20 3⍴0))");
    grid_lock_item(grid, 7, 0, 0);
    EXPECT_EQ(grid_scroll_locks(grid, 0, 5), 3);
    EXPECT_EQ(matrix(0), (std::vector<int32_t>{8, 6})) << "position 5";
    grid_scroll_locks(grid, 0, 40);
    EXPECT_EQ(matrix(0), (std::vector<int32_t>{8, 20})) << "never past n − 1";
    grid_lock_item(grid, 3, 3, 0);
    grid_scroll_locks(grid, 0, -100);
    EXPECT_EQ(matrix(0), (std::vector<int32_t>{4, 8, 1, 2})) << "row 7 stays after the lock of row 3";
    // Deletions and insertions.
    make(u"('Values' (8 3⍴0))");
    grid_lock_item(grid, 3, 3, 0);
    grid_lock_item(grid, 4, 4, 0);
    grid_locked_after_change(grid, 0, 3, 0);
    EXPECT_EQ(matrix(0), (std::vector<int32_t>{4, 5})) << "row 3's lock is gone, row 4 became 3";
    grid_locked_after_change(grid, 1, 0, 0);
    EXPECT_EQ(matrix(0), (std::vector<int32_t>{5, 5}));
    grid_locked_after_change(grid, 0, 0, 0);
    EXPECT_EQ(matrix(0), (std::vector<int32_t>{4, 5}));
    grid_lock_duplicate(grid, 3, 6, 0);
    EXPECT_EQ(matrix(0), (std::vector<int32_t>{4, 7, 5, 7}));
    // Values replaced by 4 rows: a lock of row 6 goes, a lock of row 2 at 7 goes back to 2.
    make(u"('Values' (8 3⍴0))");
    grid_lock_item(grid, 6, 6, 0);
    grid_lock_item(grid, 2, 7, 0);
    map(0);
    gui_held_set(grid, GRID_S_VALUES, ws_word(pk_alloc_matrix(ET_INT32, 4, 3)));
    grid_trim_locks(grid);
    EXPECT_EQ(matrix(0), (std::vector<int32_t>{3, 3}));
    EXPECT_EQ(map(0), (std::vector<int32_t>{0, 1, 2, 3})) << "no map of the old counts is used";
}

// ---- Geometry ----

TEST_F(GridModel, LineWidthsHiddenRowsAndPositions) {
    make(u"('Values' (4 6⍴0)) ('CellWidths' 50) ('CellHeights' 20) ('TitleWidth' 30) ('TitleHeight' 10)"
         u" ('GridLineWidth' 1 4) ('ColLineTypes' 1 2 0)");
    EXPECT_EQ(grid_col_width(grid, 1), 53) << "line type 2 of width 4";
    EXPECT_EQ(grid_col_width(grid, 0), 50);
    EXPECT_EQ(grid_col_width(grid, 2), 50) << "line type 0 behaves as 1";
    guitest_run({u"'F.G'⎕WS'GridLineWidth' (0 0)"});
    EXPECT_EQ(grid_col_width(grid, 1), 50) << "width 0 adds nothing";
    hide_rows({0, 1, 0, 0});
    EXPECT_EQ(grid_row_height(grid, 1), 0);
    EXPECT_EQ(grid_cell_y(grid, 2), grid_cell_y(grid, 1)) << "the hidden row adds nothing below it";
    grid_set_scroll_position(grid, 3, 0);
    EXPECT_LT(grid_cell_x(grid, 1), grid_title_width(grid));
    EXPECT_EQ(grid_cell_x(grid, 1), 30 - 100);
    QwRect r;
    EXPECT_FALSE(grid_cell_rect(grid, 7, 0, &r));
    EXPECT_TRUE(grid_cell_rect(grid, 6, 4, &r)) << "one past the last line";
    guitest_run({u"'F.E'⎕WC'Grid' ('Posn' 0 0) ('Size' 100 100)"});
    Word e = guitest_index(u"F.E");
    ASSERT_TRUE(grid_cell_rect(e, 0, 0, &r));
    EXPECT_EQ(r.left, grid_title_width(e) - 1);
    EXPECT_EQ(r.top, grid_title_height(e) - 1);
}

// The edges come from a table kept between changes: after each kind of change they agree with a
// walk over the lines' sizes.
TEST_F(GridModel, CachedEdgesFollowEveryChangeOfSizes) {
    make(u"('Values' (6 8⍴0)) ('CellWidths' 40) ('CellHeights' 20) ('RowTreeDepth' (0 1 1 0 1 0))");
    auto walked = [&](int is_col, int32_t pos) {
        int32_t first = is_col ? grid_left_col(grid) : grid_top_row(grid);
        int64_t x = is_col ? grid_title_width(grid) : grid_title_height(grid);
        for (int32_t p = first; p < pos; p++) x += is_col ? grid_display_col_width(grid, p) : grid_display_row_height(grid, p);
        for (int32_t p = pos; p < first; p++) x -= is_col ? grid_display_col_width(grid, p) : grid_display_row_height(grid, p);
        return (int32_t)x;
    };
    auto agree = [&](const std::string &after) {
        for (int32_t p = 0; p <= 8; p++) EXPECT_EQ(grid_cell_x(grid, p), walked(1, p)) << after << ", column " << p;
        for (int32_t p = 0; p <= 6; p++) EXPECT_EQ(grid_cell_y(grid, p), walked(0, p)) << after << ", row " << p;
    };
    agree("made");
    const char16_t *changes[] = {u"'F.G'⎕WS'CellWidths' (40 60 80 40 60 80 40 60)", u"'F.G'⎕WS'GridLineWidth' (1 3)",
                                 u"2⎕NQ'F.G' 'SetColSize' 3 90", u"2⎕NQ'F.G' 'LockColumns' 6",
                                 u"2⎕NQ'F.G' 'AddCol' 1", u"'F.G'⎕WS'CellHeights' (10 20 30 40 50 60)"};
    for (size_t i = 0; i < std::size(changes); i++) {
        guitest_run({changes[i]});
        agree("change " + std::to_string(i));
    }
    grid_expand_row(grid, 0, 0);
    agree("a tree retracted");
    grid_set_visible_depth(grid, 2);
    agree("every row shown");
    grid_set_scroll_position(grid, 2, 1);
    agree("scrolled");
}

TEST_F(GridModel, VisibleCellsWithAndWithoutClipCells) {
    // 300 wide less the 20 of the titles: columns of 100 fit twice; the third is cut.
    make(u"('Values' (3 4⍴0)) ('TitleWidth' 20) ('TitleHeight' 10) ('CellWidths' 100) ('CellHeights' 20)");
    int32_t ncols, nrows;
    EXPECT_EQ(grid_visible_cells(grid, nullptr, &ncols, &nrows) & 1, 1);
    EXPECT_EQ(ncols, 3) << "ClipCells 1 counts the cut column";
    guitest_run({u"'F.G'⎕WS'ClipCells' 0"});
    grid_visible_cells(grid, nullptr, &ncols, &nrows);
    EXPECT_EQ(ncols, 2) << "ClipCells 0 does not";
    guitest_run({u"'F.G'⎕WS'CellWidths' 400"});
    grid_visible_cells(grid, nullptr, &ncols, &nrows);
    EXPECT_EQ(ncols, 1) << "unless the first visible cell itself does not fit";
}

TEST_F(GridModel, TitleSpansAndTheInputRectangle) {
    make(u"('Values' (4 6⍴0)) ('CellWidths' 50) ('CellHeights' 20) ('TitleWidth' 30) ('TitleHeight' 10)");
    EXPECT_EQ(grid_title_of_cell(grid, 1, 3, 0), 3) << "no span slot: the cell itself";
    Word *spans = ws_alloc_array(ET_INT32, 1, 4);
    const int32_t s[4] = {0, 0, 1, 2};
    memcpy(ws_array_data(spans), s, sizeof s);
    grid_word_set(grid, GRID_W_COL_SPANS, ws_word(spans));
    EXPECT_EQ(grid_title_first_cell(grid, 1, 3), 2);
    EXPECT_EQ(grid_title_first_cell(grid, 1, 5), 4);
    EXPECT_EQ(grid_title_of_cell(grid, 1, 1, -1), 2);
    EXPECT_EQ(grid_title_of_cell(grid, 1, 0, 1), 1);
    EXPECT_EQ(grid_title_of_cell(grid, 1, 0, -1), 0);
    // The current cell (1, 1) at x 80, y 30: 50 by 20, widened to a text of 150 by 40.
    guitest_run({u"'F.G'⎕WS'CurCell' 2 2"});
    QwRect r;
    ASSERT_TRUE(grid_input_rect(grid, 0, 0, &r));
    EXPECT_EQ(r.left, 80);
    EXPECT_EQ(r.top, 30);
    EXPECT_EQ(r.right, 80 + 50 - 1);
    ASSERT_TRUE(grid_input_rect(grid, 150, 40, &r));
    EXPECT_EQ(r.right - r.left, 160 - 1);
    EXPECT_EQ(r.bottom - r.top, 50 - 1);
    grid_set_scroll_position(grid, 2, 0);
    EXPECT_FALSE(grid_input_rect(grid, 0, 0, &r)) << "not visible";
}

// ---- Sizes and cell coordinates ----

TEST_F(GridModel, SizesConvertBetweenTheCoordAndPixels) {
    make(u"('Values' (2 2⍴0))");
    for (double v : {0.0, 7.0, 60.0, 1234.0}) {
        EXPECT_EQ(grid_size_to_pixels(grid, v, 1), (int32_t)v);
        EXPECT_EQ(grid_pixels_to_size(grid, (int32_t)v, 0), v);
    }
    guitest_run({u"'P'⎕WC'Form' ('Coord' 'Pixel') ('Size' 300 400)", u"'P'⎕WS'Coord' 'Prop'",
                 u"'P.G'⎕WC'Grid' ('Posn' 0 0) ('Size' 100 100) ('Values' (2 2⍴0)) ('CellWidths' 25)"});
    Word g = guitest_index(u"P.G");
    QwRect client;
    qw_get_client_rect(guitest_hwnd(guitest_index(u"P")), &client);
    ASSERT_EQ(client.right % 4, 0) << "a client width of whole quarters";
    int32_t quarter = client.right / 4;
    EXPECT_EQ(grid_size_to_pixels(g, 25, 1), quarter);
    EXPECT_DOUBLE_EQ(grid_pixels_to_size(g, quarter, 1), 25);
    EXPECT_EQ(grid_col_width(g, 0), quarter) << "kept in pixels";
    EXPECT_EQ(guitest_run({u"'P.G'⎕WG'CellWidths'"}), "25 25\n");
}

TEST_F(GridModel, CellCoordinatesAndTheExtent) {
    make(u"('Values' (2 3⍴0)) ('CellWidths' 80) ('CellHeights' 24) ('TitleWidth' 30) ('TitleHeight' 10)");
    EXPECT_DOUBLE_EQ(grid_cell_to_pixel(grid, 1.25, 1), 99) << "80 − 1 + 20";
    EXPECT_DOUBLE_EQ(grid_pixel_to_cell(grid, 99, 1), 1.25);
    EXPECT_DOUBLE_EQ(grid_cell_to_pixel(grid, 5.5, 1), 5 * 80 - 1 + 40) << "past the last column";
    QwRect e;
    grid_extent(grid, &e);
    EXPECT_EQ(e.left, 30);
    EXPECT_EQ(e.top, 10);
    EXPECT_EQ(e.right - e.left, 240);
    EXPECT_EQ(e.bottom - e.top, 48);
    guitest_run({u"'F.E'⎕WC'Grid'"});
    Word g = guitest_index(u"F.E");
    grid_extent(g, &e);
    EXPECT_EQ(e.left, e.right);
    EXPECT_EQ(e.top, e.bottom);
    EXPECT_EQ(e.left, grid_title_width(g));
}

TEST_F(GridModel, TheCellInverseUndoesTheConverterWhereverTheGridIsScrolled) {
    make(u"('Values' (10 10⍴0)) ('CellWidths' 80 60 70 90 50 80 60 70 90 50) ('CellHeights' 24)"
         u" ('TitleWidth' 30) ('TitleHeight' 10)");
    grid_lock_item(grid, 6, 0, 1);
    for (int32_t left : {0, 3}) {
        grid_set_scroll_position(grid, left, left ? 2 : 0);
        for (double c : {0.0, 0.5, 1.25, 2.0, 4.75, 6.5, 9.1}) {
            double p = std::trunc(grid_cell_to_pixel(grid, c, 1));
            EXPECT_NEAR(grid_pixel_to_cell(grid, p, 1), c, 1.0 / 50) << "column " << c << " left " << left;
            double q = std::trunc(grid_cell_to_pixel(grid, c, 0));
            EXPECT_NEAR(grid_pixel_to_cell(grid, q, 0), c, 1.0 / 24) << "row " << c;
        }
    }
}

}

namespace {

TEST_F(GridModel, GraphicsInCellCoordinatesOnAGrid) {
    make(u"('Values' (5 5⍴0)) ('CellWidths' 80) ('CellHeights' 24) ('TitleWidth' 30) ('TitleHeight' 10)");
    grafx_set_scale(grid, 0);
    grafx_select_converters(COORD_CELL);
    EXPECT_EQ(grafx_scale.origin_x, 30) << "the origin of all cells";
    EXPECT_EQ(grafx_scale.origin_y, 10);
    // Points 1.25 3: row 1.25, column 3, relative to the Grid's origin.
    EXPECT_EQ(grafx_scale.to_px_y(1.25, 0) - grafx_scale.origin_y, 24 - 1 + 6);
    EXPECT_EQ(grafx_scale.to_px_x(3, 0) - grafx_scale.origin_x, 240 - 1);
    EXPECT_DOUBLE_EQ(grafx_scale.to_px_x_real(3, 0), 30 + 239);
    const double at[2] = {3, 1.25};  // x, y
    grafx_scale.cell_point = at;
    EXPECT_EQ(grafx_scale.to_px_y(1, 1), 24 + 1) << "one row height and one pixel";
    EXPECT_EQ(grafx_scale.to_px_x(1, 1), 80 + 1);
    grafx_scale.cell_point = nullptr;
}

TEST_F(GridModel, HitTestingPointsOfTheClientArea) {
    make(u"('Values' (6 4⍴0)) ('CellWidths' 50) ('CellHeights' 20) ('TitleWidth' 30) ('TitleHeight' 10)");
    hide_rows({0, 0, 1, 0, 0, 0});
    struct Case {
        int32_t x, y, col, row, result;
    } cases[] = {
        {5, 5, -1, -1, 1},     // the corner
        {35, 5, 0, -1, 1},     // a column title
        {5, 15, -1, 0, 1},     // a row title
        {35, 29, 0, 0, 1},     // the last pixel of row 0
        {35, 30, 0, 1, 1},     // on the line between rows 0 and 1: the lower
        {35, 50, 0, 3, 1},     // row 2 is hidden: the pixel below row 1 is row 3
        {35, 199, 0, 6, 0},    // below the last row
        {280, 15, 4, 0, 0},    // right of the last column
    };
    for (const Case &c : cases) {
        int32_t col, row;
        EXPECT_EQ(grid_hit_test(grid, c.x, c.y, &col, &row), c.result) << c.x << "," << c.y;
        EXPECT_EQ(col, c.col) << c.x << "," << c.y;
        EXPECT_EQ(row, c.row) << c.x << "," << c.y;
    }
    // A locked row's strip answers the locked row's data index.
    grid_lock_item(grid, 5, 0, 0);
    int32_t col, row;
    grid_hit_test(grid, 35, 15, &col, &row);
    EXPECT_EQ(row, 5);
    // Scrolled: points before the cell area find the lines scrolled out above and left.
    make(u"('Values' (6 4⍴0)) ('CellWidths' 50) ('CellHeights' 20) ('TitleWidth' 30) ('TitleHeight' 10)");
    grid_set_scroll_position(grid, 2, 3);
    grid_cell_from_point(grid, 29, 9, &col, &row);
    EXPECT_EQ(col, 1);
    EXPECT_EQ(row, 2);
    grid_cell_from_point(grid, 0, 0, &col, &row);
    EXPECT_EQ(col, 1) << "30 pixels back: still column 1";
    grid_cell_from_point(grid, 31, 200, &col, &row);
    EXPECT_EQ(col, 2);
    EXPECT_EQ(row, -1) << "below the last row";
}

}
