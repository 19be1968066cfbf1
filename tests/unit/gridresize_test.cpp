// Resizing a Grid's lines by their title borders on headless qwin: the hot zones and cursors,
// the drag loop driven by qwin's input (a feed posts the next step whenever the loop has run
// dry), Esc, the event and its veto, the stores and their undo records, the double click.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "gui/create/create.h"
#include "gui/events/evqueue.h"
#include "gui/grid/model/model.h"
#include "gui/grid/model/undo.h"
#include "gui/grid/window/autosize.h"
#include "gui/grid/window/hittest.h"
#include "gui/grid/window/resize.h"
#include "gui/grid/window/wndproc.h"
#include "guitest.h"
#include "harness.h"
#include "host/draw/blit.h"
#include "host/draw/gdi.h"
#include "host/draw/syscolor.h"
#include "host/window/cursor.h"
#include "host/window/input.h"
#include "host/window/keyboard.h"
#include "host/window/qwin_test.h"
#include "host/window/user.h"

namespace {

// The steps the feed posts, one per dry run of the loop.
struct ResizeFeedStep {
    uint32_t msg;
    int32_t x, y;
};
std::vector<ResizeFeedStep> resize_feed_steps;
size_t resize_feed_next = 0;
QwHwnd resize_feed_window = 0;

bool resize_feed() {
    if (resize_feed_next >= resize_feed_steps.size()) return false;
    const ResizeFeedStep &s = resize_feed_steps[resize_feed_next++];
    if (s.msg == WM_KEYDOWN) return qw_input_key(resize_feed_window, true, s.x, 0);
    return qw_input_mouse(resize_feed_window, s.msg, s.msg == WM_MOUSEMOVE ? MK_LBUTTON : 0, s.x, s.y);
}

// The Form's WM_COMMAND notices of code 65 (a line resized by the user).
QwWndProc resize_form_previous = nullptr;
int resize_notices = 0;
int64_t resize_form_proc(QwHwnd h, uint32_t msg, uint64_t wp, int64_t lp) {
    if (msg == WM_COMMAND && (wp >> 16) == 65) resize_notices++;
    return qw_call_window_proc(resize_form_previous, h, msg, wp, lp);
}

struct GridResize : ::testing::Test {
    Word grid = 0;
    QwHwnd w = 0;
    void SetUp() override {
        grid_install_routes();
        guitest_begin();
        grid_loop_feed = resize_feed;
        grid_loops_run_dry = 0;
    }
    void TearDown() override {
        grid_loop_feed = nullptr;
        resize_feed_steps.clear();
        resize_feed_next = 0;
        guitest_end();
        gui_unregister_classes();
    }
    // Four by four cells of 50 by 20 under titles of 30 across and 10 down, in a Form of pixels.
    void make(const std::u16string &props) {
        guitest_run({u"'F'⎕WC'Form' ('Coord' 'Pixel') ('Posn' 0 0) ('Size' 300 400)"});
        grid = guitest_make_grid(u"('TitleWidth' 30) ('TitleHeight' 10) ('CellWidths' 50) ('CellHeights' 20) "
                                 u"('Values' (4 4⍴0)) " + props);
        w = guitest_hwnd(grid);
        ASSERT_TRUE(w);
        resize_feed_window = w;
    }
    // A press at (x, y), then the steps fed one by one while the loop runs.
    void drag(int32_t x, int32_t y, std::vector<ResizeFeedStep> steps) {
        resize_feed_steps = std::move(steps);
        resize_feed_next = 0;
        ASSERT_TRUE(qw_input_mouse(w, WM_LBUTTONDOWN, MK_LBUTTON, x, y));
        qwt_pump();
    }
    std::string widths() { return guitest_run({u"⎕←'F.G'⎕WG'CellWidths'"}); }
    bool own_procedure() { return (QwWndProc)qw_get_window_long(w, GWL_WNDPROC) == grid_wndproc; }
};

std::u16string resize_cursor_name() {
    const char16_t *n = qw_cursor_name(qw_get_cursor());
    return n ? n : u"";
}

TEST_F(GridResize, BordersAreHotOnlyWhereResizingIsAllowed) {
    make(u"");
    int32_t index = 5;
    EXPECT_EQ(grid_title_border_at(grid, 5, 32, &index), -1) << "ResizeRows absent: no row border";
    EXPECT_EQ(grid_title_border_at(grid, 80, 5, &index), -1);
    make(u"('ResizeRows' 1) ('ResizeCols' 1)");
    // Row 0 ends at y 30 (title 10 + 20): y = 30 + 2 is on it, 30 + 3 is not.
    struct Case {
        int32_t x, y;
        int result;
        int32_t index;
        const char16_t *cursor;
    } cases[] = {
        {5, 32, 0, 0, u"GRIDSIZENS"}, {5, 33, -1, -1, nullptr}, {5, 25, 0, 0, u"GRIDSIZENS"},
        {5, 52, 0, 1, u"GRIDSIZENS"}, {82, 5, 1, 0, u"GRIDSIZEEW"}, {83, 5, -1, -1, nullptr},
        {130, 5, 1, 1, u"GRIDSIZEEW"}, {100, 50, -1, -1, nullptr},
    };
    for (const Case &c : cases) {
        qw_set_cursor(qw_load_cursor(IDC_ARROW));
        index = -7;
        EXPECT_EQ(grid_title_border_at(grid, c.x, c.y, &index), c.result) << c.x << "," << c.y;
        if (c.result < 0) continue;
        EXPECT_EQ(index, c.index) << c.x << "," << c.y;
        EXPECT_EQ(resize_cursor_name(), c.cursor);
    }
}

TEST_F(GridResize, DraggingAColumnBorderStoresTheWidthAndRaisesSetColSize) {
    make(u"('ResizeCols' 1)");
    QwHwnd form = qw_get_parent(w);
    resize_notices = 0;
    resize_form_previous = (QwWndProc)qw_set_window_long(form, GWL_WNDPROC, (int64_t)resize_form_proc);
    size_t live = qwt_live(), drawn = qw_display_list(w).size();
    drag(80, 5, {{WM_MOUSEMOVE, 95, 5}, {WM_MOUSEMOVE, 100, 5}, {WM_LBUTTONUP, 100, 5}});
    EXPECT_EQ(widths(), "70 50 50 50\n");
    // The moving line: drawn and erased again with R2_NOT, inside the title strip.
    int inverted = 0;
    const std::vector<QwDraw> &list = qw_display_list(w);
    for (size_t i = drawn; i < list.size(); i++)
        if (list[i].kind == QW_DRAW_SHAPE && list[i].rop2 == R2_NOT) {
            inverted++;
            EXPECT_LE(list[i].clip.bottom - list[i].clip.top, grid_title_height(grid)) << "clipped to the column titles";
        }
    EXPECT_GT(inverted, 0);
    EXPECT_EQ(inverted % 2, 0) << "every line drawn is erased";
    EXPECT_TRUE(own_procedure());
    EXPECT_EQ(qw_get_capture(), (QwHwnd)0);
    EXPECT_EQ(qwt_live(), live) << "the drag's pen and DC are gone";
    EXPECT_EQ(grid_loops_run_dry, 0);
    EXPECT_EQ(resize_notices, 1) << "the parent hears of the user's resize";
    EXPECT_EQ(grid_undo_count(grid), 1) << "a user's change is undoable";
    EXPECT_EQ(grid_undo(grid, 1), 1);
    EXPECT_EQ(widths(), "50 50 50 50\n");
    // Left of the column's left edge the width is 0.
    drag(130, 5, {{WM_MOUSEMOVE, 10, 5}, {WM_LBUTTONUP, 10, 5}});
    EXPECT_EQ(widths(), "50 0 50 50\n");
}

TEST_F(GridResize, EscAndAnUnmovedReleaseChangeNothing) {
    make(u"('ResizeCols' 1) ('Event' 'SetColSize' 1)");
    drag(80, 5, {{WM_MOUSEMOVE, 120, 5}, {WM_KEYDOWN, VK_ESCAPE, 0}});
    EXPECT_EQ(widths(), "50 50 50 50\n");
    EXPECT_TRUE(own_procedure());
    EXPECT_EQ(qw_get_capture(), (QwHwnd)0);
    drag(80, 5, {{WM_LBUTTONUP, 80, 5}});
    EXPECT_EQ(qdq_next_event(0), nullptr) << "released where it started: no SetColSize";
    // A loop whose script runs dry ends as if cancelled (and so does the drag along the titles
    // that the press on the title goes on to while the button is held).
    grid_loops_run_dry = 0;
    drag(80, 5, {{WM_MOUSEMOVE, 120, 5}});
    EXPECT_EQ(grid_loops_run_dry, 2);
    EXPECT_TRUE(own_procedure());
    EXPECT_EQ(widths(), "50 50 50 50\n");
}

TEST_F(GridResize, ABoundSetColSizeWaitsForItsDefaultAction) {
    make(u"('ResizeCols' 1) ('Event' 'SetColSize' 1)");
    drag(80, 5, {{WM_MOUSEMOVE, 100, 5}, {WM_LBUTTONUP, 100, 5}});
    EXPECT_EQ(widths(), "50 50 50 50\n") << "the size waits for the event";
    Word *r = qdq_next_event(0);
    ASSERT_TRUE(r);
    EXPECT_EQ(r[GER_EVENT], (Word)GRID_UNDO_COL_SIZE);
    EXPECT_EQ(r[GER_PARAMS], (Word)0);
    EXPECT_EQ(r[GER_PARAMS + 1], (Word)70);
    EXPECT_EQ(r[GER_PARAMS + 2], (Word)1) << "by the user";
}

TEST_F(GridResize, StoresClampToTheLastLineAndTitlesTakeTheirDefault) {
    make(u"");
    EXPECT_EQ(grid_set_line_size(grid, 9, 1, 33, 0), 1);
    EXPECT_EQ(widths(), "50 50 50 33\n") << "beyond the last column: the last";
    EXPECT_EQ(grid_undo_count(grid), 0) << "not the user's: no undo record";
    EXPECT_EQ(grid_set_line_size(grid, -1, 1, -5, 1), 1);
    EXPECT_EQ(guitest_run({u"⎕←'F.G'⎕WG'TitleWidth'"}), "100\n");
    EXPECT_EQ(grid_set_line_size(grid, 2, 0, 44, 1), 1);
    EXPECT_EQ(guitest_run({u"⎕←'F.G'⎕WG'CellHeights'"}), "20 20 44 20\n");
    EXPECT_EQ(grid_undo_count(grid), 1);
}

TEST_F(GridResize, ADoubleClickOnARowBorderAsksForTheAutomaticSize) {
    make(u"('ResizeRows' 1) ('Event' 'SetRowSize' 1)");
    EXPECT_EQ(grid_border_autosize(grid, 100, 100), 0) << "away from a border";
    EXPECT_EQ(grid_border_autosize(grid, 5, 31), 1);
    Word *r = qdq_next_event(0);
    ASSERT_TRUE(r);
    EXPECT_EQ(r[GER_EVENT], (Word)GRID_UNDO_ROW_SIZE);
    EXPECT_EQ(r[GER_PARAMS + 1], (Word)-3);
    make(u"('ResizeRows' 1)");
    ASSERT_TRUE(qw_input_mouse(w, WM_LBUTTONDBLCLK, 0, 5, 31));
    qwt_pump();
    EXPECT_EQ(guitest_run({u"⎕←'F.G'⎕WG'CellHeights'"}), "24 20 20 20\n") << "unbound: the row's own height";
}

TEST_F(GridResize, AutomaticWidthsCountTheInputsAndTheTextBeingTyped) {
    make(u"('Values' (3 1⍴'abcd' 'ab' 'a'))");
    int32_t plain = grid_autosize(grid, 0, 1, 0, 0);
    ASSERT_GT(plain, 10);
    guitest_run({u"'F.G.B'⎕WC'Button' ('Style' 'Check') ('Caption' 'abcd')", u"'F.G'⎕WS'Input' 'F.G.B'"});
    EXPECT_EQ(grid_autosize(grid, 0, 1, 0, 0), plain + 21) << "a check box's caption + 21 in every row";
    // A Combo adds its button (and 10 unless it is a drop-down list); the current cell's text is the
    // Combo's own.
    guitest_run({u"'F.G.C'⎕WC'Combo' ('Style' 'DropEdit')", u"'F.G'⎕WS'Input' 'F.G.C'"});
    grid_store_current_cell(grid, 0, 2);  // 'a'
    qw_set_window_text(guitest_hwnd(guitest_index(u"F.G.C")), u"ab");
    EXPECT_EQ(grid_autosize(grid, 0, 1, 0, 0), plain + qw_get_system_metrics(SM_CXVSCROLL) + 10);
    guitest_run({u"'F.G.D'⎕WC'Combo' ('Style' 'Drop')", u"'F.G'⎕WS'Input' 'F.G.D'"});
    EXPECT_EQ(grid_autosize(grid, 0, 1, 0, 0), plain + qw_get_system_metrics(SM_CXVSCROLL));
    // The current cell is measured with the text its input shows.
    guitest_run({u"'F.G.E'⎕WC'Edit'", u"'F.G'⎕WS'Input' 'F.G.E'", u"'F.G'⎕WS'Values' (3 1⍴'a' 'b' 'c')"});
    grid_store_current_cell(grid, 0, 1);
    qw_set_window_text(guitest_hwnd(guitest_index(u"F.G.E")), u"abcd");
    EXPECT_EQ(grid_autosize(grid, 0, 1, 0, 0), plain);
}

}  // namespace
