// Grid cell comments on a test Grid whose cells have fixed sizes: the methods through ⎕NQ, the
// placement beside the cell, the hover on qwin's virtual clock with the test driver's mouse, the
// comment window's capture and clicks, the upkeep when rows change, and the marker and arrow
// drawing; the workspace is checked after each.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "controls/commentwin.h"
#include "controls/gridcomments.h"
#include "err.h"
#include "gui/create/create.h"
#include "guitest.h"
#include "host/draw/syscolor.h"
#include "host/draw/printwindow.h"
#include "host/draw/syscolor.h"
#include "host/window/input.h"
#include "host/window/msgloop.h"
#include "memory/walks/wscheck.h"

namespace {

// The test Grid: a title column 40 wide, a title row 20 high, cells 50 × 20, 4 columns by 5 rows.
const int32_t GC_TITLE_W = 40, GC_TITLE_H = 20, GC_CELL_W = 50, GC_CELL_H = 20, GC_COLUMNS = 4, GC_ROWS = 5;
int32_t gc_current_column = -2, gc_current_row = -2;
const int32_t GC_NONE = -9;
int32_t gc_hidden_row = GC_NONE;  // a row given no height (hidden)

int gc_cell_rect(Word, int32_t column, int32_t row, QwRect *out) {
    int32_t left = column < 0 ? 0 : GC_TITLE_W + GC_CELL_W * column;
    int32_t top = row < 0 ? 0 : GC_TITLE_H + GC_CELL_H * row;
    int32_t height = row == gc_hidden_row ? 0 : row < 0 ? GC_TITLE_H : GC_CELL_H;
    *out = QwRect{left, top, left + (column < 0 ? GC_TITLE_W : GC_CELL_W), top + height};
    return 1;
}
int gc_hit_test(Word, int32_t x, int32_t y, int32_t *column, int32_t *row) {
    *column = x < GC_TITLE_W ? -1 : (x - GC_TITLE_W) / GC_CELL_W;
    *row = y < GC_TITLE_H ? -1 : (y - GC_TITLE_H) / GC_CELL_H;
    return *column < GC_COLUMNS && *row < GC_ROWS;
}
int gc_current(Word, int32_t *column, int32_t *row) {
    *column = gc_current_column, *row = gc_current_row;
    return gc_current_column > -2;
}
Word gc_input = 0;  // the input object of every cell
Word gc_cell_input(Word, int32_t, int32_t) { return gc_input; }
int gc_visible(Word, int32_t *first_column, int32_t *first_row, int32_t *last_column, int32_t *last_row) {
    *first_column = *first_row = 0;
    *last_column = GC_COLUMNS - 1, *last_row = GC_ROWS - 1;
    return 1;
}

struct GridComments : ::testing::Test {
    GridCommentServices saved;
    void SetUp() override {
        guitest_begin();
        saved = GridCommentTable;
        GridCommentTable = GridCommentServices{};
        GridCommentTable.cell_rect = gc_cell_rect;
        GridCommentTable.hit_test = gc_hit_test;
        GridCommentTable.current_cell = gc_current;
        GridCommentTable.visible_range = gc_visible;
        gc_current_column = gc_current_row = -2;
        gc_hidden_row = GC_NONE;
        gc_input = 0;
        GridCommentTable.cell_input = gc_cell_input;
        // A Select on the Form ends a ⎕DQ once the events before it are done. The Grid has no
        // scroll bars: its client area is its Size whatever its Values.
        guitest_run({u"'F'⎕WC'Form' ('Coord' 'Pixel') ('Posn' 0 0) ('Size' 300 400) ('Event' 'Select' 1)",
                     u"'F.G'⎕WC'Grid' ('Values' (5 4⍴0)) ('Posn' 0 0) ('Size' 200 300) ('EdgeStyle' 'None') ('Border' 0) "
                     u"('HScroll' 0) ('VScroll' 0)"});
    }
    void TearDown() override {
        EXPECT_EQ(ws_check_guarded(), 0);
        GridCommentTable = saved;
        guitest_end();
        gui_unregister_classes();
    }
    Word grid() { return guitest_index(u"F.G"); }
    QwHwnd grid_window() { return guitest_hwnd(grid()); }
    Word *comment(int32_t column, int32_t row) { return comment_find(grid(), column, row); }
    QwHwnd window_of(int32_t column, int32_t row) {
        Word *c = comment(column, row);
        return c ? (QwHwnd)c[CW_WINDOW] : 0;
    }
    // A comment window's rectangle in Grid client coordinates.
    QwRect placed(QwHwnd w) {
        QwRect r;
        qw_get_window_rect(w, &r);
        QwPoint a{r.left, r.top};
        qw_screen_to_client(grid_window(), &a);
        return QwRect{a.x, a.y, a.x + qw_rect_width(r), a.y + qw_rect_height(r)};
    }
};

TEST_F(GridComments, TheMethodsKeepTheStoredTextAndSize) {
    EXPECT_EQ(guitest_run({u"2⎕NQ'F.G' 'AddComment' 2 3 'note' 50 80", u"2⎕NQ'F.G' 'GetComment' 2 3"}),
              "1\n2 3  note  50 80\n");
    EXPECT_EQ(guitest_run({u"2⎕NQ'F.G' 'AddComment' 1 1 'plain'", u"2⎕NQ'F.G' 'GetComment' 1 1"}),
              "1\n1 1  plain  100 175\n");
    ASSERT_NE(comment(2, 1), nullptr) << "rows and columns from ⎕IO to 0";
    EXPECT_EQ((uint32_t)comment(2, 1)[CW_FLAGS], CF_SHADOW);
    // A showing with its own text and size; hiding gives the stored ones back.
    guitest_run({u"2⎕NQ'F.G' 'ShowComment' 2 3 'for now' 30 60"});
    QwHwnd w = window_of(2, 1);
    ASSERT_NE(w, 0u);
    EXPECT_TRUE(is_comment_window(w));
    EXPECT_EQ(qw_get_parent(w), grid_window());
    EXPECT_EQ(qw_rect_width(placed(w)), 60);
    EXPECT_EQ(qw_rect_height(placed(w)), 30);
    EXPECT_NE(wprop_get(w, COMMENT_KEY_SHADOW_RIGHT), 0u);
    EXPECT_EQ(guitest_run({u"2⎕NQ'F.G' 'GetComment' 2 3"}), "2 3  note  50 80\n");
    guitest_run({u"2⎕NQ'F.G' 'HideComment' 2 3"});
    EXPECT_FALSE(qw_is_window(w));
    EXPECT_EQ(window_of(2, 1), 0u);
    EXPECT_EQ(comment(2, 1)[CW_WIDTH], 80);
    EXPECT_EQ(comment(2, 1)[CW_HEIGHT], 50);
    EXPECT_EQ(comment(2, 1)[CW_DISPLAY], 0);
    EXPECT_EQ(guitest_run({u"2⎕NQ'F.G' 'GetComment' 2 3"}), "2 3  note  50 80\n");
    // Titles are ¯1; no comment gives nothing.
    EXPECT_EQ(guitest_run({u"2⎕NQ'F.G' 'AddComment' ¯1 2 'title'", u"⍴2⎕NQ'F.G' 'GetComment' ¯1 2",
                           u"⍴2⎕NQ'F.G' 'GetComment' 4 4"}),
              "1\n5\n\n");
}

TEST_F(GridComments, OmittedCellsMeanEveryCommentOnlyForDelAndHide) {
    guitest_run({u"2⎕NQ'F.G' 'AddComment' 1 1 'a'", u"2⎕NQ'F.G' 'AddComment' 2 2 'b'",
                 u"2⎕NQ'F.G' 'ShowComment' 1 1", u"2⎕NQ'F.G' 'ShowComment' 2 2"});
    QwHwnd a = window_of(0, 0), b = window_of(1, 1);
    ASSERT_TRUE(a && b);
    guitest_run({u"2⎕NQ'F.G' 'HideComment'"});
    EXPECT_FALSE(qw_is_window(a));
    EXPECT_FALSE(qw_is_window(b));
    ASSERT_NE(comment(0, 0), nullptr);
    struct Case {
        const char16_t *line;
        uint32_t error;
    } cases[] = {
        {u"2⎕NQ'F.G' 'GetComment'", 11},           {u"2⎕NQ'F.G' 'AddComment'", 11},
        {u"2⎕NQ'F.G' 'ShowComment'", 11},          {u"2⎕NQ'F.G' 'AddComment' 6 1 'x'", 11},
        {u"2⎕NQ'F.G' 'AddComment' 1 5 'x'", 11},   {u"2⎕NQ'F.G' 'GetComment' 0 1", 11},
    };
    for (const Case &c : cases) {
        HarnessRun r = harness_run({c.line});
        EXPECT_EQ(r.errors.size(), 1u) << &c - cases << " " << r.output;
        if (!r.errors.empty()) {
            EXPECT_EQ(r.errors[0].number, c.error) << &c - cases;
        }
    }
    guitest_run({u"2⎕NQ'F.G' 'DelComment'"});
    EXPECT_EQ(comment_first_of(grid()), nullptr);
}

TEST_F(GridComments, PlacementBesideTheCell) {
    QwRect k;
    qw_get_client_rect(grid_window(), &k);
    ASSERT_EQ(k.right, 300);
    ASSERT_EQ(k.bottom, 200);
    struct Case {
        int32_t column, row, width, height;
        QwRect expected;
        int side;
    } cases[] = {
        // Row 0 opens 2 below the cell's top, other rows 20 above; 20 right of the cell.
        {0, 0, 60, 30, {110, 22, 170, 52}, 0},
        {0, 2, 60, 30, {110, 40, 170, 70}, 0},
        // Too wide on the right: left of the cell, which fits.
        {3, 1, 100, 30, {70, 20, 170, 50}, 2},
        // Too wide on both sides: the side that overflows less.
        {1, 1, 280, 30, {160, 20, 440, 50}, 0},
        // Near the bottom: pinned to the client's bottom.
        {0, 4, 60, 150, {110, 50, 170, 200}, 0},
        // Taller than the client: the top stays at 0.
        {0, 4, 60, 250, {110, 0, 170, 250}, 0},
    };
    for (const Case &c : cases) {
        ASSERT_EQ(comment_add(grid(), c.column, c.row, c.width, c.height, 0), 1);
        QwRect r;
        EXPECT_EQ(comment_place(grid(), comment(c.column, c.row), &r), c.side) << c.column << " " << c.row;
        EXPECT_EQ(r.left, c.expected.left) << c.column << " " << c.row << " " << c.height;
        EXPECT_EQ(r.top, c.expected.top) << c.column << " " << c.row << " " << c.height;
        EXPECT_EQ(r.right, c.expected.right) << c.column << " " << c.row;
        EXPECT_EQ(r.bottom, c.expected.bottom) << c.column << " " << c.row << " " << c.height;
        comment_delete(grid(), c.column, c.row);
    }
    // A bottom above the client's top compares unsigned as overflowing: pinned to the bottom.
    comment_add(grid(), 0, 1, 60, 30, 0);
    comment(0, 1)[CW_VOFFSET] = -100;
    QwRect r;
    comment_place(grid(), comment(0, 1), &r);
    EXPECT_EQ(r.top, 170);
    // A top above the client's own top opens 2 below the cell's top.
    comment(0, 1)[CW_VOFFSET] = -45;
    comment_place(grid(), comment(0, 1), &r);
    EXPECT_EQ(r.top, 42);
}

TEST_F(GridComments, HoverShowsTransientlyAndLeavingHides) {
    qw_clock_set_virtual(true, 1000);
    guitest_run({u"2⎕NQ'F.G' 'AddComment' 2 2 'hover'"});
    QwHwnd g = grid_window();
    // A move over a cell without a comment starts nothing; over the commented one the timer.
    qw_input_mouse(g, WM_MOUSEMOVE, 0, 45, 25);
    qwt_pump();
    Word pending_grid;
    int32_t column, row;
    EXPECT_EQ(comment_hover_pending(&pending_grid, &column, &row), 0);
    qw_input_mouse(g, WM_MOUSEMOVE, 0, 100, 50);
    qwt_pump();
    ASSERT_EQ(comment_hover_pending(&pending_grid, &column, &row), 1);
    EXPECT_EQ(column, 1);
    EXPECT_EQ(row, 1);
    qw_clock_advance(99);
    qwt_pump();
    EXPECT_EQ(window_of(1, 1), 0u) << "not yet";
    qw_clock_advance(1);
    qwt_pump();
    QwHwnd w = window_of(1, 1);
    ASSERT_NE(w, 0u);
    EXPECT_EQ(comment_hover_pending(&pending_grid, &column, &row), 0);
    EXPECT_TRUE((uint32_t)comment(1, 1)[CW_FLAGS] & CF_TRANSIENT);
    EXPECT_EQ(qw_get_capture(), w);
    EXPECT_NE(wprop_get(w, COMMENT_KEY_HOVER), 0u);
    // Moving inside the cell keeps it; off the cell (the move goes to the capture) hides it.
    QwPoint p{110, 55};
    qw_client_to_screen(g, &p);
    qw_screen_to_client(w, &p);
    qw_send(w, WM_MOUSEMOVE, 0, (int64_t)(((uint32_t)(uint16_t)p.y << 16) | (uint16_t)p.x));
    EXPECT_TRUE(qw_is_window(w));
    p = QwPoint{160, 55};
    qw_client_to_screen(g, &p);
    qw_screen_to_client(w, &p);
    qw_send(w, WM_MOUSEMOVE, 0, (int64_t)(((uint32_t)(uint16_t)p.y << 16) | (uint16_t)p.x));
    EXPECT_FALSE(qw_is_window(w));
    EXPECT_EQ(qw_get_capture(), 0u) << "no capture left with a destroyed comment window";
    // Another window taking the capture also hides a transient comment.
    comment_show(grid(), 1, 1, 1, -1, -1, 0);
    w = window_of(1, 1);
    ASSERT_EQ(qw_get_capture(), w);
    qw_set_capture(g);
    EXPECT_FALSE(qw_is_window(w));
    qw_release_capture();
    // The hover of a Grid that goes is not left running.
    qw_input_mouse(g, WM_MOUSEMOVE, 0, 100, 50);
    qwt_pump();
    ASSERT_EQ(comment_hover_pending(&pending_grid, &column, &row), 1);
    guitest_run({u"⎕EX'F.G'"});
    EXPECT_EQ(comment_hover_pending(&pending_grid, &column, &row), 0);
    qw_clock_set_virtual(true, 0);
}

// A system command to the Grid's form (its menu opened by the keyboard, say) dismisses a
// transient comment holding the capture.
TEST_F(GridComments, ASystemCommandOfTheFormDismissesATransientComment) {
    guitest_run({u"2⎕NQ'F.G' 'AddComment' 2 2 'sys'"});
    comment_show(grid(), 1, 1, 1, -1, -1, 0);
    QwHwnd w = window_of(1, 1);
    ASSERT_EQ(qw_get_capture(), w);
    qw_send(guitest_hwnd(guitest_index(u"F")), WM_SYSCOMMAND, SC_KEYMENU, 0);
    EXPECT_FALSE(qw_is_window(w));
    EXPECT_EQ(qw_get_capture(), 0u);
}

TEST_F(GridComments, AShowCommentCallbackSeesTheHoverAndItsDefaultActionShows) {
    qw_clock_set_virtual(true, 1000);
    guitest_run({u"answer←1 ⋄ cb←{⎕←2↓⍵ ⋄ answer}", u"'F.G'⎕WS'Event' 'ShowComment' 'cb'",
                 u"2⎕NQ'F.G' 'AddComment' 2 2 'hover' 40 90"});
    qw_input_mouse(grid_window(), WM_MOUSEMOVE, 0, 100, 50);
    qwt_pump();
    qw_clock_advance(100);
    qwt_pump();
    EXPECT_EQ(window_of(1, 1), 0u) << "left to the callback";
    EXPECT_EQ(guitest_run({u"⎕NQ'F' 'Select'", u"⍴⎕DQ'F'"}), "2 2  hover  40 90 1\n2\n");
    QwHwnd w = window_of(1, 1);
    ASSERT_NE(w, 0u);
    EXPECT_TRUE((uint32_t)comment(1, 1)[CW_FLAGS] & CF_TRANSIENT);
    EXPECT_EQ(qw_get_capture(), w);
    guitest_run({u"2⎕NQ'F.G' 'HideComment' 2 2"});
    // A callback answering 0 leaves it unshown.
    guitest_run({u"answer←0"});
    qw_input_mouse(grid_window(), WM_MOUSEMOVE, 0, 101, 50);
    qwt_pump();
    qw_clock_advance(100);
    qwt_pump();
    EXPECT_EQ(guitest_run({u"⎕NQ'F' 'Select'", u"⍴⎕DQ'F'"}), "2 2  hover  40 90 1\n2\n");
    EXPECT_EQ(window_of(1, 1), 0u);
    EXPECT_EQ(guitest_run({u"2⎕NQ'F.G' 'GetComment' 2 2"}), "2 2  hover  40 90\n");
    qw_clock_set_virtual(true, 0);
}

TEST_F(GridComments, AHideCommentCallbackAnsweringZeroKeepsItShownForGood) {
    qw_clock_set_virtual(true, 1000);
    guitest_run({u"cb←{⎕←2↓⍵ ⋄ 0}", u"'F.G'⎕WS'Event' 'HideComment' 'cb'",
                 u"2⎕NQ'F.G' 'AddComment' 2 2 'stay'"});
    comment_show(grid(), 1, 1, 1, -1, -1, 0);
    QwHwnd w = window_of(1, 1);
    ASSERT_EQ(qw_get_capture(), w);
    qw_set_capture(grid_window());  // the comment asks to be hidden
    qw_release_capture();
    EXPECT_EQ(guitest_run({u"⎕NQ'F' 'Select'", u"⍴⎕DQ'F'"}), "2 2\n2\n");
    ASSERT_TRUE(qw_is_window(w));
    EXPECT_FALSE((uint32_t)comment(1, 1)[CW_FLAGS] & CF_TRANSIENT);
    EXPECT_EQ(wprop_get(w, COMMENT_KEY_HOVER), 0u);
    EXPECT_NE(qw_get_capture(), w);
    qw_clock_set_virtual(true, 0);
}

TEST_F(GridComments, ClicksInsideRaiseClickCommentAndOutsideGoToTheWindowUnder) {
    guitest_run({u"cb←{⎕←2↓⍵ ⋄ 1}", u"'F.G'⎕WS'Event' 'ClickComment' 'cb'",
                 u"2⎕NQ'F.G' 'AddComment' 1 1 'under' 50 120", u"2⎕NQ'F.G' 'AddComment' 2 1 'over' 50 120",
                 u"2⎕NQ'F.G' 'ShowComment' 1 1", u"2⎕NQ'F.G' 'ShowComment' 2 1"});
    QwHwnd under = window_of(0, 0), over = window_of(0, 1);
    ASSERT_TRUE(under && over);
    EXPECT_EQ(comment_first_of(grid()), comment(0, 1)) << "the last shown is on top";
    qwt_set_key_state(VK_SHIFT, -128);
    qw_send(under, WM_RBUTTONDOWN, MK_RBUTTON | MK_SHIFT, (10 << 16) | 10);
    qwt_set_key_state(VK_SHIFT, 0);
    EXPECT_EQ(guitest_run({u"⎕NQ'F' 'Select'", u"⍴⎕DQ'F'"}), "1 1 2 1\n2\n");
    EXPECT_EQ(comment_first_of(grid()), comment(0, 0)) << "the clicked comment comes to the top";
    EXPECT_EQ(qw_get_window(grid_window(), GW_CHILD), under);

    // A transient comment holding the capture passes a click outside it on, in the target's
    // coordinates.
    guitest_run({u"'F.B'⎕WC'Button' 'b' (250 10) (20 60)", u"2⎕NQ'F.G' 'HideComment'"});
    std::vector<std::pair<uint32_t, int64_t>> heard;
    static std::vector<std::pair<uint32_t, int64_t>> *sink;
    static QwWndProc previous;
    sink = &heard;
    QwHwnd button = guitest_hwnd(guitest_index(u"F.B"));
    previous = (QwWndProc)qw_set_window_long(button, GWL_WNDPROC, (int64_t)+[](QwHwnd h, uint32_t m, uint64_t wp, int64_t lp) {
        if (m == WM_LBUTTONDOWN) sink->push_back({m, lp});
        return qw_call_window_proc(previous, h, m, wp, lp);
    });
    comment_show(grid(), 0, 0, 1, -1, -1, 0);
    QwHwnd w = window_of(0, 0);
    ASSERT_EQ(qw_get_capture(), w);
    QwPoint p{15, 255};
    qw_client_to_screen(guitest_hwnd(guitest_index(u"F")), &p);
    qw_screen_to_client(w, &p);
    qw_send(w, WM_LBUTTONDOWN, MK_LBUTTON, (int64_t)(((uint32_t)(uint16_t)p.y << 16) | (uint16_t)p.x));
    ASSERT_EQ(heard.size(), 1u);
    EXPECT_EQ(heard[0].second, (5 << 16) | 5);
    qw_set_window_long(button, GWL_WNDPROC, (int64_t)previous);
}

int gc_paints = 0;
QwWndProc gc_paint_previous = nullptr;
int64_t gc_count_paints(QwHwnd h, uint32_t m, uint64_t wp, int64_t lp) {
    if (m == WM_PAINT) gc_paints++;
    return qw_call_window_proc(gc_paint_previous, h, m, wp, lp);
}

TEST_F(GridComments, DestroyingAWindowRepaintsItsArrowElsewhere) {
    guitest_run({u"2⎕NQ'F.G' 'AddComment' 1 1 'a' 50 120", u"2⎕NQ'F.G' 'AddComment' 2 2 'b' 50 120",
                 u"2⎕NQ'F.G' 'ShowComment' 1 1", u"2⎕NQ'F.G' 'ShowComment' 2 2"});
    QwHwnd a = window_of(0, 0);
    QwRect arrow;
    ASSERT_TRUE(comment_arrow_rect(grid(), comment(1, 1), &arrow));
    // b's window opens at (160, 20); its arrow runs from there to its cell's corner (140, 40).
    EXPECT_EQ(arrow.left, 140);
    EXPECT_EQ(arrow.top, 20);
    EXPECT_EQ(arrow.right, 161);
    EXPECT_EQ(arrow.bottom, 41);
    gc_paints = 0;
    gc_paint_previous = (QwWndProc)qw_set_window_long(a, GWL_WNDPROC, (int64_t)gc_count_paints);
    qw_update_window(a);
    gc_paints = 0;
    guitest_run({u"2⎕NQ'F.G' 'HideComment' 2 2"});
    // a's window (from (110, 22)) lies under that arrow: painted again at once.
    EXPECT_EQ(gc_paints, 1);
    guitest_run({u"2⎕NQ'F.G' 'HideComment' 1 1"});
}

TEST_F(GridComments, MovingAWindowReDerivesItsOffsets) {
    guitest_run({u"2⎕NQ'F.G' 'AddComment' 2 2 'a' 50 120", u"2⎕NQ'F.G' 'ShowComment' 2 2"});
    QwHwnd w = window_of(1, 1);
    qw_move_window(w, 200, 100, 120, 50, true);
    EXPECT_EQ(comment(1, 1)[CW_HOFFSET], 200 - 140);
    EXPECT_EQ(comment(1, 1)[CW_VOFFSET], 100 - 40);
    QwRect r;
    comment_place(grid(), comment(1, 1), &r);
    EXPECT_EQ(r.left, 200);
    EXPECT_EQ(r.top, 100);
}

TEST_F(GridComments, ThePlainTextIsWrappedInTheInfoTextColourInsideABlackBorder) {
    guitest_run({u"2⎕NQ'F.G' 'AddComment' 1 1 'one two three four five six seven' 60 70",
                 u"2⎕NQ'F.G' 'ShowComment' 1 1"});
    QwHwnd w = window_of(0, 0);
    QwHdc dc = qw_get_dc(w);
    ASSERT_EQ(qw_send(w, WM_PRINT, (uint64_t)dc, PRF_CLIENT), 1);
    EXPECT_EQ(qwt_dc_pixel(dc, 0, 0), 0u) << "the border";
    EXPECT_EQ(qwt_dc_pixel(dc, 69, 59), 0u);
    EXPECT_EQ(qwt_dc_pixel(dc, 5, 55), qw_get_sys_color(COLOR_INFOBK));
    bool text = false, wrapped = false;
    int32_t first_y = -1;
    for (const QwDraw &d : qwt_dc_records(dc)) {
        if (d.kind != QW_DRAW_TEXT) continue;
        int32_t y = d.points.empty() ? d.box.top : d.points[0].y;
        if (!text) first_y = y;
        else if (y > first_y) wrapped = true;
        text = true;
        EXPECT_EQ(d.colors[0], qw_get_sys_color(COLOR_INFOTEXT));
    }
    EXPECT_TRUE(text);
    EXPECT_TRUE(wrapped);
    qw_release_dc(w, dc);
}

TEST_F(GridComments, AnRtfTextIsMarkedRichForItsShowing) {
    guitest_run({u"2⎕NQ'F.G' 'AddComment' 1 1 '{\\rtf1 bold}'", u"2⎕NQ'F.G' 'ShowComment' 1 1"});
    EXPECT_TRUE((uint32_t)comment(0, 0)[CW_FLAGS] & CF_RICH);
    guitest_run({u"2⎕NQ'F.G' 'ShowComment' 1 1 'plain now'"});
    EXPECT_FALSE((uint32_t)comment(0, 0)[CW_FLAGS] & CF_RICH);
    EXPECT_EQ(guitest_run({u"2⎕NQ'F.G' 'GetComment' 1 1"}), "1 1  {\\rtf1 bold}  100 175\n");
}

TEST_F(GridComments, RowUpkeepDeleteUndoCopyAndShrink) {
    guitest_run({u"2⎕NQ'F.G' 'AddComment' 1 1 'r0'", u"2⎕NQ'F.G' 'AddComment' 2 2 'r1' 40 90",
                 u"2⎕NQ'F.G' 'AddComment' 4 1 'r3'", u"2⎕NQ'F.G' 'ShowComment' 2 2"});
    // Deleting row 1: its comment goes to the removed list, later rows move up.
    Word chain = comment_delete_line(grid(), COMMENT_ROWS, 1);
    comment_shift(grid(), 0, COMMENT_ROWS, 1);
    EXPECT_EQ(comment(1, 1), nullptr);
    ASSERT_NE(comment(0, 2), nullptr);
    EXPECT_NE(comment(0, 0), nullptr);
    LocalRoot removed;
    roots_link(&removed, chain);
    ASSERT_TRUE(ws_is_block(removed.value));
    EXPECT_TRUE((uint32_t)ws_ptr(removed.value)[CW_FLAGS] & CF_RESHOW) << "it was shown";
    // Undo: rows back down, the removed comments back and shown again.
    comment_shift(grid(), 1, COMMENT_ROWS, 0);
    Word list = removed.value;
    removed.value = 0;
    roots_unlink(&removed);
    comment_restore_list(grid(), list);
    ASSERT_NE(comment(1, 1), nullptr);
    EXPECT_NE(window_of(1, 1), 0u);
    EXPECT_EQ(comment(1, 1)[CW_WIDTH], 90);
    EXPECT_NE(comment(0, 3), nullptr);
    // A row inserted as a copy of row 1 (at row 4) copies its comment.
    comment_copy_line(grid(), 1, 4, COMMENT_ROWS);
    ASSERT_NE(comment(1, 4), nullptr);
    EXPECT_EQ(comment(1, 4)[CW_HEIGHT], 40);
    EXPECT_EQ(guitest_run({u"2⎕NQ'F.G' 'GetComment' 5 2"}), "5 2  r1  40 90\n");
    // Values shrunk to 2 rows and 1 column.
    comment_drop_beyond(grid(), COMMENT_ROWS, 2);
    comment_drop_beyond(grid(), COMMENT_COLUMNS, 1);
    EXPECT_NE(comment(0, 0), nullptr);
    EXPECT_EQ(comment(1, 1), nullptr);
    EXPECT_EQ(comment(0, 3), nullptr);
    EXPECT_EQ(comment(1, 4), nullptr);
}

TEST_F(GridComments, ShiftingMovesEachCommentOnceEvenPastANeighbour) {
    // Rows 1 and 2 of one column: an insertion above moves them to 2 and 3, not both to 3.
    guitest_run({u"2⎕NQ'F.G' 'AddComment' 3 1 'second'", u"2⎕NQ'F.G' 'AddComment' 2 1 'first'"});
    comment_shift(grid(), 1, COMMENT_ROWS, 0);
    EXPECT_EQ(guitest_run({u"2⎕NQ'F.G' 'GetComment' 3 1", u"2⎕NQ'F.G' 'GetComment' 4 1"}),
              "3 1  first  100 175\n4 1  second  100 175\n");
    comment_shift(grid(), 0, COMMENT_ROWS, 1);
    EXPECT_EQ(guitest_run({u"2⎕NQ'F.G' 'GetComment' 2 1", u"2⎕NQ'F.G' 'GetComment' 3 1"}),
              "2 1  first  100 175\n3 1  second  100 175\n");
}

TEST_F(GridComments, HiddenRowsHideTheirCommentsOnReanchor) {
    guitest_run({u"2⎕NQ'F.G' 'AddComment' 2 2 'a'", u"2⎕NQ'F.G' 'ShowComment' 2 2"});
    QwHwnd w = window_of(1, 1);
    QwRect before = placed(w);
    comment_reanchor(grid());
    EXPECT_EQ(placed(w).left, before.left);
    gc_hidden_row = 1;
    comment_reanchor(grid());
    EXPECT_FALSE(qw_is_window(w));
}

TEST_F(GridComments, TheMarkerAndTheArrowHead) {
    guitest_run({u"2⎕NQ'F.G' 'AddComment' 1 1 'a'", u"2⎕NQ'F.G' 'AddComment' ¯1 2 'title'"});
    QwHdc dc = qw_get_dc(grid_window());
    const int32_t range[4] = {0, 0, GC_COLUMNS - 1, GC_ROWS - 1};
    comment_paint_cell_marks(grid(), dc, range);
    // Cell (0, 0) spans 40…90 × 20…40: the corner at (88, 21), the triangle (83…88, 21…26).
    QwColor red = QW_RGB(255, 0, 0);
    EXPECT_EQ(qwt_dc_pixel(dc, 87, 22), red);
    EXPECT_EQ(qwt_dc_pixel(dc, 84, 21), red);
    EXPECT_NE(qwt_dc_pixel(dc, 84, 25), red) << "below the diagonal";
    EXPECT_NE(qwt_dc_pixel(dc, 89, 21), red) << "the cell's last column is left alone";
    // The title cell of column 1 (90…140 × 0…20): its corner 1 left, not moved down.
    EXPECT_EQ(qwt_dc_pixel(dc, 138, 0), red);
    qw_release_dc(grid_window(), dc);
    // The arrow head: 10 pixels back along the line, turned ±20°.
    QwPoint head[2], from{100, 0}, to{0, 0};
    ASSERT_TRUE(comment_head_points_of(from, to, head));
    EXPECT_EQ(head[0].x, 9);
    EXPECT_EQ(head[0].y, 3);
    EXPECT_EQ(head[1].x, 9);
    EXPECT_EQ(head[1].y, -3);
}

TEST_F(GridComments, AnInputOfTheCurrentCellShowsTheMarkerAndFeedsTheHover) {
    guitest_run({u"'F.G.E'⎕WC'Edit' '' (41 91) (19 49)", u"2⎕NQ'F.G' 'AddComment' 2 2 'on the input'"});
    gc_input = guitest_index(u"F.G.E");
    QwHwnd e = guitest_hwnd(gc_input);
    comment_child_subclass(e);
    QwRect k;
    qw_get_window_rect(e, &k);
    int32_t w = qw_rect_width(k);
    QwColor red = QW_RGB(255, 0, 0);
    QwHdc dc = qw_get_window_dc(e);
    // Not the current cell: no marker.
    gc_current_column = gc_current_row = 0;
    qw_send(e, WM_PAINT, 0, 0);
    EXPECT_NE(qwt_dc_pixel(dc, w - 2, 1), red);
    gc_current_column = gc_current_row = 1;
    qw_send(e, WM_PAINT, 0, 0);
    EXPECT_EQ(qwt_dc_pixel(dc, w - 2, 1), red) << "at the input's own top-right";
    EXPECT_EQ(qwt_dc_pixel(dc, w - 6, 0), red);
    EXPECT_NE(qwt_dc_pixel(dc, w - 6, 3), red);
    qw_release_dc(e, dc);
    // A move over the input is a move over its cell of the Grid.
    qw_send(e, WM_MOUSEMOVE, 0, (5 << 16) | 5);
    Word pending;
    int32_t column, row;
    ASSERT_EQ(comment_hover_pending(&pending, &column, &row), 1);
    EXPECT_EQ(column, 1);
    EXPECT_EQ(row, 1);
    comment_hover_cancel(grid());
    guitest_run({u"⎕EX'F.G.E'"});
}

TEST_F(GridComments, CompactionMovesTheCommentsWithTheirTexts) {
    // Holes below the comments: compaction slides them down, their links and texts with them.
    guitest_run({u"junk←{⍵⍴'x'}¨⍳200", u"2⎕NQ'F.G' 'AddComment' 1 1 'kept one'", u"junk2←⍳1000",
                 u"2⎕NQ'F.G' 'AddComment' 2 2 'kept two' 30 60", u"2⎕NQ'F.G' 'ShowComment' 2 2", u"⎕EX'junk'"});
    Word *before = comment(1, 1);
    ws_compact(0, -1);
    EXPECT_NE(comment(1, 1), before) << "moved";
    EXPECT_EQ(ws_check_guarded(), 0);
    EXPECT_EQ(guitest_run({u"2⎕NQ'F.G' 'GetComment' 1 1", u"2⎕NQ'F.G' 'GetComment' 2 2"}),
              "1 1  kept one  100 175\n2 2  kept two  30 60\n");
    ASSERT_TRUE(ws_is_block(comment(1, 1)[CW_DISPLAY]));
    EXPECT_EQ(std::u16string((const char16_t *)ws_array_data(ws_ptr(comment(1, 1)[CW_DISPLAY]))), u"kept two");
}

TEST_F(GridComments, AGridThatGoesTakesItsCommentWindowsAndTheCapture) {
    guitest_run({u"2⎕NQ'F.G' 'AddComment' 1 1 'a'", u"2⎕NQ'F.G' 'AddComment' 2 2 'b'", u"2⎕NQ'F.G' 'ShowComment' 1 1"});
    comment_show(grid(), 1, 1, 1, -1, -1, 0);
    QwHwnd a = window_of(0, 0), b = window_of(1, 1);
    ASSERT_EQ(qw_get_capture(), b);
    guitest_run({u"⎕EX'F.G'"});
    EXPECT_FALSE(qw_is_window(a));
    EXPECT_FALSE(qw_is_window(b));
    EXPECT_EQ(qw_get_capture(), 0u);
    EXPECT_EQ(ws_check_guarded(), 0);
}

TEST_F(GridComments, AWalkEndsQuietlyOnAnErrorAndSurvivesDeletingTheCurrent) {
    guitest_run({u"2⎕NQ'F.G' 'AddComment' 1 1 'a'", u"2⎕NQ'F.G' 'AddComment' 2 2 'b'",
                 u"2⎕NQ'F.G' 'AddComment' 3 3 'c'"});
    static int seen;
    seen = 0;
    Word r = comment_walk(grid(), [](Word g, Word *c, void *) -> Word {
        seen++;
        comment_delete(g, (int32_t)c[CW_COLUMN], (int32_t)c[CW_ROW]);
        return 0;
    }, nullptr);
    EXPECT_EQ(r, 0);
    EXPECT_EQ(seen, 3);
    EXPECT_EQ(comment_first_of(grid()), nullptr);
    guitest_run({u"2⎕NQ'F.G' 'AddComment' 1 1 'a'", u"2⎕NQ'F.G' 'AddComment' 2 2 'b'"});
    // Raised as in a callback of the main loop: the walk's own guard takes it.
    seen = 0;
    int started = err_main_started;
    err_main_started = 1;
    r = comment_walk(grid(), [](Word, Word *, void *) -> Word {
        if (++seen == 1) err_raise(EN_DOMAIN, 0, 0, "test", 1);
        return 1;
    }, nullptr);
    err_main_started = started;
    EXPECT_EQ(r, 0);
    EXPECT_EQ(seen, 1);
    EXPECT_NE(comment(1, 1), nullptr) << "the comments stay";
}

}  // namespace
