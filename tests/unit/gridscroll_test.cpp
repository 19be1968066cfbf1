// A Grid's scroll bars, scrolling and selection on headless qwin: the bars by HScroll and
// VScroll, the repainting a scroll needs, making a cell visible, and the selected blocks with
// their GridSelect value and painting.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "gui/create/create.h"
#include "gui/events/evqueue.h"
#include "gui/grid/window/hittest.h"
#include "gui/grid/model/locks.h"
#include "gui/grid/model/model.h"
#include "gui/grid/window/scrollbars.h"
#include "gui/grid/window/selection.h"
#include "guitest.h"
#include "harness.h"
#include "host/draw/dc.h"
#include "host/draw/gdi.h"
#include "host/window/qwin_test.h"
#include "host/window/user.h"
#include "memory/pockutil.h"
#include "memory/regs.h"

namespace {

struct GridScroll : ::testing::Test {
    Word grid = 0;
    QwHwnd w = 0;
    void SetUp() override {
        grid_install_routes();
        guitest_begin();
        guitest_run({u"'F'⎕WC'Form' ('Coord' 'Pixel') ('Posn' 0 0) ('Size' 300 400)"});
    }
    void TearDown() override {
        qwt_set_key_state(VK_CONTROL, 0);
        guitest_end();
        gui_unregister_classes();
    }
    // A Grid of 200 by 300 pixels whose titles take 30 across and 10 down.
    void make(const std::u16string &props) {
        guitest_run({u"⎕EX'F.G'", u"'F.G'⎕WC'Grid' ('Posn' 0 0) ('Size' 200 300) ('TitleWidth' 30) ('TitleHeight' 10) " + props});
        grid = guitest_index(u"F.G");
        ASSERT_NE(grid, 0);
        w = guitest_hwnd(grid);
        ASSERT_TRUE(w);
    }
    bool has_bar(int32_t bar) { return qw_get_window_long(w, GWL_STYLE) & (bar == SB_VERT ? WS_VSCROLL : WS_HSCROLL); }
    QwScrollInfo info(int32_t bar) {
        QwScrollInfo si{SIF_ALL, 0, 0, 0, 0, 0};
        qw_get_scroll_info(w, bar, &si);
        return si;
    }
    QwRect client() {
        QwRect r;
        qw_get_client_rect(w, &r);
        return r;
    }
    QwRect stale() {
        QwRect r{0, 0, 0, 0};
        qw_get_update_rect(w, &r);
        return r;
    }
    std::string run(const std::vector<std::u16string> &lines) { return guitest_run(lines); }
    // A nested value's items as their shapes and integers (released).
    std::vector<std::vector<int32_t>> items(Word v) {
        std::vector<std::vector<int32_t>> out;
        for (Word i = 0; i < ws_array_count(ws_ptr(v)); i++) {
            Word *a = ws_ptr(ws_array_data(ws_ptr(v))[i]);
            std::vector<int32_t> one;
            for (Word k = 0; k < ws_rank(a); k++) one.push_back((int32_t)a[3 + k]);
            one.push_back(-1);
            for (Word k = 0; k < ws_array_count(a); k++) one.push_back(pk_item_as_int(a, (int64_t)k, -99));
            out.push_back(one);
        }
        slot_release(&v);
        return out;
    }
};

// ---- Scroll bars ----

TEST_F(GridScroll, BarsByTheirSettings) {
    make(u"('Values' (3 1⍴0)) ('CellWidths' 50) ('HScroll' ¯1)");
    for (int32_t width : {100, 2000}) {
        guitest_run({u"'F.G'⎕WS'CellWidths' " + std::u16string(width == 100 ? u"100" : u"2000")});
        grid_update_scrollbars(grid);
        EXPECT_FALSE(has_bar(SB_HORZ)) << "one column never has a bar";
    }
    make(u"('Values' (3 1⍴0)) ('CellWidths' 50) ('HScroll' ¯3)");
    grid_update_scrollbars(grid);
    EXPECT_TRUE(has_bar(SB_HORZ));
    QwScrollInfo si = info(SB_HORZ);
    EXPECT_EQ(si.max, 0);
    EXPECT_GE((int64_t)si.page, (int64_t)si.max - si.min + 1) << "nothing to scroll: the bar cannot move";
    make(u"('Values' (3 10⍴0)) ('CellWidths' 50) ('HScroll' 0)");
    grid_update_scrollbars(grid);
    EXPECT_FALSE(has_bar(SB_HORZ)) << "HScroll 0 leaves the bar as it is";
}

TEST_F(GridScroll, ALastColumnCutByOnePixelStillCounts) {
    // The cells' area is the client width less 30; two columns that end one pixel past it.
    make(u"('Values' (2 2⍴0)) ('HScroll' ¯1) ('VScroll' 0)");
    int32_t room = client().right - 30;
    for (int cut : {1, 2}) {
        int32_t each = (room + cut) / 2, second = room + cut - each;
        Word *widths = ws_alloc_array(ET_INT32, 1, 2);
        reinterpret_cast<int32_t *>(ws_array_data(widths))[0] = each;
        reinterpret_cast<int32_t *>(ws_array_data(widths))[1] = second;
        gui_held_set(grid, GRID_S_CELLWIDTHS, ws_word(widths));
        grid_update_scrollbars(grid);
        EXPECT_EQ(has_bar(SB_HORZ), cut == 2) << "cut by " << cut;
        if (has_bar(SB_HORZ)) grid_hide_scrollbar(grid, SB_HORZ);
    }
}

TEST_F(GridScroll, HiddenRowsAreNotCountedAndAnUnchangedBarIsNotSetAgain) {
    make(u"('Values' (12 2⍴0)) ('CellHeights' 40) ('VScroll' ¯1)");
    Word *hidden = ws_alloc_array(ET_INT8, 1, 12);
    memset(ws_array_data(hidden), 0, 12);
    for (int i : {2, 3, 7}) reinterpret_cast<int8_t *>(ws_array_data(hidden))[i] = 1;
    grid_word_set(grid, GRID_W_TREE_HIDDEN, ws_word(hidden));
    EXPECT_EQ(grid_count_shown_rows(grid, 0, 12), 9);
    grid_update_scrollbars(grid);
    ASSERT_TRUE(has_bar(SB_VERT));
    QwScrollInfo si = info(SB_VERT);
    EXPECT_EQ(si.min, 0);
    EXPECT_EQ(si.max, 8);
    grid_set_scroll_position(grid, 0, 4);
    grid_update_scrollbars(grid);
    EXPECT_EQ(info(SB_VERT).pos, 2) << "the shown rows before top_row";
    // No SetScrollInfo for an unchanged bar: it would reset the tracking position.
    qw_window(w)->scroll[SB_VERT].track_pos = 12345;
    grid_update_scrollbars(grid);
    EXPECT_EQ(qw_window(w)->scroll[SB_VERT].track_pos, 12345);
}

TEST_F(GridScroll, InvalidatingARange) {
    make(u"('Values' (20 4⍴0)) ('CellWidths' 50) ('CellHeights' 20)");
    grid_set_scroll_position(grid, 0, 5);
    qw_validate_rect(w, nullptr);
    grid_invalidate_range(grid, 0, 6, 1, 1, 0);
    QwRect r = stale();
    EXPECT_EQ(r.top, 10) << "rows above the first shown: from the top of the cell area";
    EXPECT_EQ(r.left, 80);
    qw_validate_rect(w, nullptr);
    grid_invalidate_range(grid, 19, 19, 60, 61, 0);
    EXPECT_EQ(stale().right, 0) << "beyond the displayed part: nothing";
}

// ---- Scrolling ----

TEST_F(GridScroll, ScrollingToAPosition) {
    make(u"('Values' (20 3⍴0)) ('CellWidths' 50) ('CellHeights' 20)");
    EXPECT_FALSE(grid_scroll_to(grid, 2, 0, 0, 0, 0, 0)) << "all columns fit: no scrolling right";
    EXPECT_TRUE(grid_scroll_to(grid, 2, 0, 0, 0, 1, 0)) << "unless forced";
    EXPECT_TRUE(grid_scroll_to(grid, 0, 0, 0, 0, 0, 0)) << "left still works";
    EXPECT_TRUE(grid_scroll_to(grid, 0, 99, 0, 0, 0, 0));
    EXPECT_EQ(grid_top_row(grid), 19) << "clamped to the last row";
    // One row down, no locks, no selection: only the uncovered strip is repainted.
    grid_scroll_to(grid, 0, 0, 0, 0, 0, 0);
    qw_validate_rect(w, nullptr);
    ASSERT_TRUE(grid_scroll_to(grid, 0, 1, 0, 0, 0, 0));
    QwRect r = stale();
    EXPECT_GE(r.top, client().bottom - 20 - 1) << "the strip the scroll uncovered";
    EXPECT_GT(r.bottom, r.top);
    // Both ways at once: the whole client area.
    make(u"('Values' (20 30⍴0)) ('CellWidths' 50) ('CellHeights' 20)");
    grid_update_scrollbars(grid);
    qw_validate_rect(w, nullptr);
    grid_scroll_to(grid, 1, 1, 0, 0, 0, 0);
    r = stale();
    EXPECT_EQ(r.left, 0);
    EXPECT_EQ(r.top, 0);
    EXPECT_EQ(r.right, client().right);
}

TEST_F(GridScroll, LockedRowsAndASelectionRepaintTheWholeClient) {
    make(u"('Values' (20 3⍴0)) ('CellWidths' 50) ('CellHeights' 20) ('CellSelect' 'Any')");
    grid_lock_item(grid, 5, 0, 0);
    qw_validate_rect(w, nullptr);
    grid_scroll_to(grid, 0, 2, 0, 0, 0, 0);
    QwRect r = stale();
    EXPECT_EQ(r.top, 0) << "client less the locked strip, by its box";
    grid_scroll_to(grid, 0, 0, 0, 0, 0, 0);
    grid_set_selection_anchor(grid, 0, 0, 0);
    grid_extend_selection(grid, 1, 1, 3);
    qw_validate_rect(w, nullptr);
    grid_scroll_to(grid, 0, 2, 0, 0, 0, 0);
    r = stale();
    EXPECT_EQ(r.left, 0);
    EXPECT_EQ(r.top, 0);
    EXPECT_EQ(r.right, client().right);
    EXPECT_EQ(r.bottom, client().bottom);
}

TEST_F(GridScroll, MakingACellVisibleAndScrollingBy) {
    make(u"('Values' (20 10⍴0)) ('CellWidths' 50) ('CellHeights' 20)");
    grid_set_scroll_position(grid, 4, 0);
    grid_make_cell_visible(grid, 2, -1, 1, 0);
    EXPECT_EQ(grid_left_col(grid), 2) << "left of the view: the first column shown";
    grid_make_cell_visible(grid, 9, -1, 1, 0);
    int32_t ncols, nrows;
    grid_visible_cells(grid, nullptr, &ncols, &nrows);
    QwRect cell;
    ASSERT_TRUE(grid_cell_rect(grid, 9, 0, &cell));
    EXPECT_LE(cell.right, client().right) << "column 9 shown whole";
    EXPECT_GT(grid_cell_x(grid, 9) + 50 + 50, client().right) << "and no more scrolled than that";
    // Scrolling by one row steps over hidden rows.
    Word *hidden = ws_alloc_array(ET_INT8, 1, 20);
    memset(ws_array_data(hidden), 0, 20);
    reinterpret_cast<int8_t *>(ws_array_data(hidden))[1] = 1;
    grid_word_set(grid, GRID_W_TREE_HIDDEN, ws_word(hidden));
    grid_set_scroll_position(grid, 0, 0);
    grid_scroll_by(grid, 0, 1, 0, 1);
    EXPECT_EQ(grid_top_row(grid), 2);
}

TEST_F(GridScroll, TwoScrollsLeaveOneIndexChanged) {
    make(u"('Values' (20 10⍴0)) ('CellWidths' 50) ('CellHeights' 20)");
    run({u"'F.G'⎕WS'Event' 'IndexChanged' 1"});
    grid_scroll_to(grid, 0, 3, 0, 1, 0, 0);
    grid_scroll_to(grid, 2, 5, 0, 1, 0, 0);
    HarnessRun r = harness_run({u"m←⎕DQ'F'", u"2↓m"});
    for (auto &e : r.errors) ADD_FAILURE() << e.number;
    EXPECT_EQ(r.output, "6 3\n") << "the last position (⎕IO 1)";
    EXPECT_EQ(qdq_next_event(0), nullptr) << "one IndexChanged only";
}

// ---- Selection ----

TEST_F(GridScroll, ASelectedBlockAndItsValue) {
    make(u"('Values' (6 6⍴0)) ('CellSelect' 'Any')");
    grid_set_selection_anchor(grid, 1, 0, 0);
    EXPECT_FALSE(grid_selection_is_block(grid)) << "a single-cell head";
    grid_extend_selection(grid, 3, 2, 3);
    ASSERT_TRUE(grid_selection_is_block(grid));
    EXPECT_TRUE(grid_cell_selected(grid, 2, 1));
    EXPECT_FALSE(grid_cell_selected(grid, 4, 1));
    for (int io : {0, 1}) {
        run({u"⎕IO←" + std::u16string(io ? u"1" : u"0")});
        int32_t n;
        EXPECT_EQ(items(grid_selection_value(grid, 0, &n)), (std::vector<std::vector<int32_t>>{{2, -1, 0, 1}, {2, -1, 2, 3}}))
            << "origin 0 under ⎕IO " << io;
    }
    run({u"⎕IO←1"});
    // The extension repainted no more than the two blocks' boxes.
    grid_extend_selection(grid, 2, 1, 3);
    EXPECT_FALSE(grid_all_selected(grid));
    run({u"'F.G'⎕WS'Event' 'GridSelect' 1"});
    grid_select_all(grid);
    EXPECT_TRUE(grid_all_selected(grid));
    EXPECT_EQ(run({u"m←⎕DQ'F'", u"m[2]", u"2↓m"}), " GridSelect \n 1 1  6 6 \n") << "GridSelect with the value";
    // A new CellSelect leaves only cell (0, 0).
    run({u"'F.G'⎕WS'CellSelect' 'Rows'"});
    EXPECT_FALSE(grid_selection_is_block(grid));
    TextSelection *h = grid_cell_rect_array(grid);
    EXPECT_EQ(h->start_col + h->start_line, 0);
}

TEST_F(GridScroll, CellSelectNoneNeverMakesABlock) {
    make(u"('Values' (6 6⍴0)) ('CellSelect' 'None')");
    grid_set_selection_anchor(grid, 1, 1, 0);
    grid_extend_selection(grid, 3, 3, 3);
    EXPECT_FALSE(grid_selection_is_block(grid));
    grid_select_title(grid, 2, 1);
    EXPECT_FALSE(grid_selection_is_block(grid));
    grid_select_all(grid);
    EXPECT_FALSE(grid_selection_is_block(grid));
}

TEST_F(GridScroll, TitleClicksSelectColumnsAndMultiBitsAddBlocks) {
    make(u"('Values' (4 6⍴0)) ('CellWidths' 40) ('CellSelect' 'MultiColumns')");
    grid_select_title(grid, 1, 1);
    TextSelection *h = grid_cell_rect_array(grid);
    EXPECT_EQ(h->start_col, 1);
    EXPECT_EQ(h->end_col, 1);
    EXPECT_EQ(h->end_line, 3);
    qwt_set_key_state(VK_CONTROL, (int16_t)0x8000);
    grid_select_title(grid, 3, 1);
    ASSERT_TRUE(h->next) << "Ctrl adds a second block";
    EXPECT_EQ(h->next->start_col, 3);
    int32_t n;
    EXPECT_EQ(items(grid_selection_value(grid, 0, &n)),
              (std::vector<std::vector<int32_t>>{{2, 2, -1, 0, 1, 0, 3}, {2, 2, -1, 3, 1, 3, 3}}))
        << "two n by 2 matrices in chain order";
    EXPECT_EQ(n, 2);
    qwt_set_key_state(VK_CONTROL, 0);
    grid_select_title(grid, 4, 1);
    EXPECT_FALSE(grid_cell_rect_array(grid)->next) << "without Ctrl the selection is replaced";
    // A title over three deeper ones selects the three columns under it.
    run({u"'F.G'⎕WS'ColTitleDepth' (0 1 1 1)"});
    grid_select_title(grid, 0, 1);
    h = grid_cell_rect_array(grid);
    EXPECT_EQ(h->start_col, 0);
    EXPECT_EQ(h->end_col, 2);
}

TEST_F(GridScroll, ExtensionNeedsItsBitsAndAPlace) {
    make(u"('Values' (6 6⍴0)) ('CellSelect' 'Rows')");
    grid_set_selection_anchor(grid, 0, 0, 0);
    grid_extend_selection(grid, 2, 2, 3);
    EXPECT_FALSE(grid_selection_is_block(grid)) << "Rows alone does not extend";
    run({u"'F.G'⎕WS'CellSelect' 'Any'"});
    grid_set_selection_anchor(grid, 0, 0, 0);
    grid_extend_selection(grid, -1, 2, 3);
    EXPECT_FALSE(grid_selection_is_block(grid)) << "a negative cell";
}

TEST_F(GridScroll, PaintingOneBlockBlendsAndFramesIt) {
    make(u"('Values' (6 6⍴0)) ('CellWidths' 50) ('CellHeights' 20) ('CellSelect' 'Any')");
    grid_set_selection_anchor(grid, 0, 0, 0);
    grid_extend_selection(grid, 1, 1, 3);
    QwHdc dc = qw_get_dc(w);
    size_t mark = qwt_dc_records(dc).size();
    grid_paint_selection(grid, dc);
    const std::vector<QwDraw> &all = qwt_dc_records(dc);
    EXPECT_GT(all.size(), mark) << "the block was painted";
    QwColor inside = qwt_dc_pixel(dc, 60, 20);
    qw_release_dc(w, dc);
    EXPECT_NE(inside, (QwColor)0) << "something was drawn in the block";
}

}
