// The small routines around a Grid's window on headless qwin: an input's mouse buttons handed
// to the Grid (a double click made across the two windows), the capture handed back, the
// ClipCells and caret tests, the graphical children's regions dropped.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "gui/create/create.h"
#include "gui/grid/model/model.h"
#include "gui/grid/window/helpers.h"
#include "gui/grid/window/hittest.h"
#include "gui/grid/window/wndproc.h"
#include "gui/guiobj.h"
#include "guitest.h"
#include "harness.h"
#include "host/window/classes.h"
#include "host/window/input.h"
#include "host/window/keyboard.h"
#include "host/window/msgloop.h"
#include "host/window/qwin_test.h"
#include "host/window/user.h"

namespace {

// What the Grid's window was sent, through a procedure put in front of its own.
QwWndProc helpers_grid_previous = nullptr;
std::vector<std::pair<uint32_t, uint64_t>> helpers_sent;
int64_t helpers_grid_proc(QwHwnd h, uint32_t msg, uint64_t wp, int64_t lp) {
    if (msg >= WM_MOUSEMOVE && msg <= WM_MBUTTONDBLCLK) helpers_sent.push_back({msg, wp});
    return qw_call_window_proc(helpers_grid_previous, h, msg, wp, lp);
}

struct GridHelpers : ::testing::Test {
    Word grid = 0, edit = 0;
    QwHwnd w = 0, ew = 0;
    void SetUp() override {
        grid_install_routes();
        guitest_begin();
        helpers_sent.clear();
    }
    void TearDown() override {
        qwt_set_key_state(VK_RBUTTON, 0);
        guitest_end();
        gui_unregister_classes();
    }
    void make(const std::u16string &props, const std::u16string &edit_props = u"") {
        guitest_run({u"'F'⎕WC'Form' ('Coord' 'Pixel') ('Posn' 0 0) ('Size' 300 400)"});
        grid = guitest_make_grid(u"('TitleWidth' 30) ('TitleHeight' 10) ('CellWidths' 50) ('CellHeights' 20) "
                                 u"('Values' (4 4⍴0)) " + props);
        guitest_run({u"'F.G.E'⎕WC'Edit' ('Posn' 10 30) ('Size' 20 50) " + edit_props, u"'F.G'⎕WS'Input' 'F.G.E'"});
        edit = guitest_index(u"F.G.E");
        w = guitest_hwnd(grid);
        ew = guitest_hwnd(edit);
        ASSERT_TRUE(w && ew);
    }
    void watch() { helpers_grid_previous = (QwWndProc)qw_set_window_long(w, GWL_WNDPROC, (int64_t)helpers_grid_proc); }
};

TEST_F(GridHelpers, ASecondClickOnTheInputBecomesTheGridsDoubleClick) {
    make(u"");
    watch();
    qwt_set_double_click_time(500);
    // The first click's release over the Grid at screen (40, 15), then 300 ms later one on the input.
    struct Case {
        int32_t moved;
        uint32_t expect;
    } cases[] = {{3, WM_LBUTTONDBLCLK}, {5, WM_LBUTTONUP}};
    for (const Case &c : cases) {
        helpers_sent.clear();
        grid_last_up_point = QwPoint{40, 15};
        qw_client_to_screen(w, &grid_last_up_point);
        grid_last_up_time = (uint32_t)qw_now_ms();
        qw_clock_advance(300);
        QwPoint at = grid_last_up_point;
        qw_set_cursor_pos(at.x + c.moved, at.y);
        mouse_forward_to_parent(ew, WM_LBUTTONUP, (5 << 16) | (10 + c.moved));
        ASSERT_EQ(helpers_sent.size(), 1u) << c.moved;
        EXPECT_EQ(helpers_sent[0].first, c.expect) << c.moved;
    }
    helpers_sent.clear();
    qwt_set_key_state(VK_RBUTTON, (int16_t)0x8000);
    mouse_forward_to_parent(ew, WM_RBUTTONUP, 0);
    EXPECT_TRUE(helpers_sent.empty()) << "a right release is not forwarded";
    mouse_forward_to_parent(ew, WM_RBUTTONDOWN, 0);
    ASSERT_EQ(helpers_sent.size(), 1u);
    EXPECT_EQ(helpers_sent[0].first, (uint32_t)WM_RBUTTONDOWN);
    EXPECT_EQ(helpers_sent[0].second & MK_RBUTTON, MK_RBUTTON);
}

TEST_F(GridHelpers, TheCaptureGoesToTheGridOnlyWhenItSelectsByMouse) {
    make(u"('CellSelect' 'None')");
    qw_set_capture(ew);
    EXPECT_EQ(grid_input_capture_release(edit, MK_LBUTTON, (5 << 16) | 200), 0);
    EXPECT_EQ(qw_get_capture(), ew);
    guitest_run({u"'F.G'⎕WS'CellSelect' 'Any'"});
    EXPECT_EQ(grid_input_capture_release(edit, MK_LBUTTON, (5 << 16) | 10), 0) << "still inside the input";
    EXPECT_EQ(grid_input_capture_release(edit, MK_LBUTTON, (5 << 16) | 200), 1);
    EXPECT_EQ(qw_get_capture(), w);
}

QwWndProc helpers_button_previous = nullptr;
std::vector<uint32_t> helpers_button_got;
int64_t helpers_button_proc(QwHwnd h, uint32_t msg, uint64_t wp, int64_t lp) {
    helpers_button_got.push_back(msg);
    return qw_call_window_proc(helpers_button_previous, h, msg, wp, lp);
}

TEST_F(GridHelpers, ALeavingButtonLetsGoOfItsPushAndADroppedComboClosesItsList) {
    make(u"('CellSelect' 'Any')");
    guitest_run({u"'F.G.B'⎕WC'Button' ('Posn' 10 30) ('Size' 20 50)", u"'F.G.C'⎕WC'Combo' ('a' 'b') ('Posn' 30 30) ('Size' 20 50)"});
    Word b = guitest_index(u"F.G.B"), c = guitest_index(u"F.G.C");
    QwHwnd bw = guitest_hwnd(b), cw = guitest_hwnd(c);
    helpers_button_got.clear();
    helpers_button_previous = (QwWndProc)qw_set_window_long(bw, GWL_WNDPROC, (int64_t)helpers_button_proc);
    qw_set_capture(bw);
    EXPECT_EQ(grid_input_capture_release(b, MK_LBUTTON, (5 << 16) | 200), 1);
    EXPECT_NE(std::find(helpers_button_got.begin(), helpers_button_got.end(), 2162u), helpers_button_got.end())
        << "its pushed look released first";
    EXPECT_EQ(qw_get_capture(), w);
    qw_send(cw, CB_SHOWDROPDOWN, 1, 0);
    ASSERT_NE(qw_send(cw, CB_GETDROPPEDSTATE, 0, 0), 0);
    EXPECT_EQ(grid_input_capture_release(c, MK_LBUTTON, (5 << 16) | 200), 1);
    EXPECT_EQ(qw_send(cw, CB_GETDROPPEDSTATE, 0, 0), 0) << "the pointer is not in the list";
    EXPECT_EQ(qw_get_capture(), w);
}

TEST_F(GridHelpers, ClipCellsAndTheCaretDecide) {
    make(u"('ClipCells' 1)", u"('Style' 'Multi')");
    EXPECT_EQ(grid_first_cell_fits(grid), 0);
    guitest_run({u"'F.G'⎕WS'ClipCells' 0"});
    EXPECT_EQ(grid_first_cell_fits(grid), 6) << "the first cell ends inside the client area both ways";
    qw_set_window_text(ew, u"abcde\r\nfg");
    struct Case {
        uint32_t s, e;
        int32_t key;
        int inside;
    } cases[] = {{0, 0, VK_LEFT, 0}, {3, 3, VK_LEFT, 1}, {3, 3, VK_DOWN, 1}, {8, 8, VK_DOWN, 0},
                 {9, 9, VK_RIGHT, 0}, {3, 3, VK_UP, 0}, {8, 8, VK_UP, 1}, {3, 3, VK_TAB, 0}};
    for (const Case &c : cases) {
        qw_send(ew, EM_SETSEL, c.s, c.e);
        EXPECT_EQ(grid_input_caret_at_edge(grid, c.key), c.inside) << c.s << " key " << c.key;
    }
}

TEST_F(GridHelpers, ChildRegionsAreDroppedAndVisibleChildrenCounted) {
    make(u"");
    guitest_run({u"'F.G.R'⎕WC'Rect' (1 1) (1 1) ('FStyle' 0)", u"'F.G.S'⎕WC'Rect' (2 2) (1 1) ('Visible' 0)"});
    qw_update_window(w);
    uint8_t *before = guitest_rec(guitest_index(u"F.G.R"));
    ASSERT_TRUE(before);
    EXPECT_NE(gui_rec_u64(before, GREC_OS_HANDLE), 0u) << "measured with a region";
    EXPECT_EQ(grid_release_child_pixels(grid), 1) << "the Edit is no graphical child; one Rect is hidden";
    uint8_t *r = guitest_rec(guitest_index(u"F.G.R"));
    ASSERT_TRUE(r);
    EXPECT_EQ(gui_rec_u64(r, GREC_OS_HANDLE), 0u) << "its region is gone";
}

TEST_F(GridHelpers, OnlyOpaqueTopmostChildrenOverTheCellsAreClippedOut) {
    make(u"('Values' (50 5⍴0))");
    guitest_run({u"'F.G.A'⎕WC'Rect' ('Points' 35 85) ('Size' 10 20) ('OnTop' 2) ('FStyle' 0)",
                 u"'F.G.B'⎕WC'Rect' ('Points' 35 135) ('Size' 10 20) ('OnTop' 1) ('FStyle' 0)",
                 u"'F.G.C'⎕WC'Rect' ('Points' 55 85) ('Size' 10 20) ('OnTop' 2)",
                 u"'F.G.D'⎕WC'Rect' ('Points' 815 85) ('Size' 10 20) ('OnTop' 2) ('FStyle' 0)"});
    qw_update_window(w);
    QwHdc dc = qw_get_dc(w);
    const int32_t block[4] = {0, 0, 5, 10};
    EXPECT_EQ(grid_clip_child_regions(grid, dc, block), 2)
        << "A and D (a child in pixels counts as reaching the cells); B is a layer below, C is not filled";
    qw_release_dc(w, dc);
}

}  // namespace
