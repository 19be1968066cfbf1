// The Grid window's procedure and its paint: messages sent to a Grid made by ⎕WC on headless
// qwin, the routes it takes (the stand-ins' counts or a test's own routines), the order of the
// cell pass read from the drawing records, the buffered paint's blits and title masks, the
// visibility and opacity tests of graphics on a Grid.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <string>
#include <vector>

#include "err.h"
#include "controls/themes.h"
#include "gui/create/create.h"
#include "gui/windows/formproc.h"
#include "gui/events/evqueue.h"
#include "gui/grid/paint/buffered.h"
#include "gui/grid/paint/childgraphics.h"
#include "gui/grid/paint/format.h"
#include "gui/grid/model/model.h"
#include "gui/grid/paint/paint.h"
#include "gui/grid/paint/titles.h"
#include "gui/grid/window/wndproc.h"
#include "guitest.h"
#include "host/draw/bitmap.h"
#include "host/draw/dc.h"
#include "host/draw/theme.h"
#include "host/window/cursor.h"
#include "host/window/msgloop.h"
#include "host/window/popupmenu.h"
#include "memory/regs.h"
#include "qwtest.h"

namespace {

// What the routes and drawers a test puts in saw, in order.
std::vector<std::string> trace;
QwHdc trace_dc = 0;
size_t trace_from = 0;
void trace_mark(const std::string &what) {
    trace.push_back(what + "@" + std::to_string(trace_dc ? qwt_dc_records(trace_dc).size() - trace_from : 0));
}

struct GridProc : ::testing::Test {
    Word grid = 0;
    QwHwnd gw = 0;
    int started = 0;
    void SetUp() override {
        guitest_begin();
        grid_route_reset();
        grid_paint_settings_reset();
        trace.clear();
        trace_dc = 0;
        started = err_main_started;
        err_main_started = 1;
        guitest_run({u"'F'⎕WC'Form' ('Coord' 'Pixel') ('Posn' 0 0) ('Size' 300 400)"});
    }
    void TearDown() override {
        err_main_started = started;
        grid_child_drawer = nullptr;
        unsetenv("GridDoubleBuffering");
        unsetenv("GridInvertSelection");
        grid_paint_settings_reset();
        grid_route_reset();
        slot_release(&GridScratchReg());
        guitest_end();
        gui_unregister_classes();
    }
    void make(const std::u16string &props) {
        grid = guitest_make_grid(props);
        ASSERT_NE(grid, 0);
        gw = guitest_hwnd(grid);
    }
    int64_t send(uint32_t msg, uint64_t wp = 0, int64_t lp = 0) { return qw_send(gw, msg, wp, lp); }
    int64_t calls(int route) { return grid_route_calls[route]; }
};

// A memory DC of the Grid's client size.
struct MemDc {
    QwtestCanvas c;
    QwHdc dc;
    MemDc(int32_t w, int32_t h) : c(qwtest_memdc(w, h)), dc(c.dc) {}
    ~MemDc() { qwtest_memdc_end(c); }
};

TEST_F(GridProc, TheClassProcedurePaintsAndAnswersItsFixedMessages) {
    make(u"('Values' (2 2⍴'ab' 'cd' 12 34))");
    EXPECT_EQ((QwWndProc)qw_get_window_long(gw, GWL_WNDPROC), (QwWndProc)grid_wndproc);
    // Unbuffered, the cells' texts and the titles are drawn straight onto the window.
    setenv("GridDoubleBuffering", "0", 1);
    grid_paint_settings_reset();
    qw_invalidate_rect(gw, nullptr, true);
    qw_update_window(gw);
    std::vector<std::u16string> texts;
    for (const QwDraw &d : qwtest_of_kind(qw_display_list(gw), QW_DRAW_TEXT)) texts.push_back(d.text);
    EXPECT_NE(std::find(texts.begin(), texts.end(), u"ab"), texts.end());
    EXPECT_NE(std::find(texts.begin(), texts.end(), u"34"), texts.end());
    // Buffered (the default), the window receives one blit of the update box.
    unsetenv("GridDoubleBuffering");
    grid_paint_settings_reset();
    qw_invalidate_rect(gw, nullptr, true);
    qw_update_window(gw);
    EXPECT_EQ(qwtest_of_kind(qw_display_list(gw), QW_DRAW_IMAGE).size(), 1u);
    EXPECT_EQ(qwt_dc_unbalanced(), 0u);

    EXPECT_EQ(send(WM_GETDLGCODE), 4);
    for (uint64_t sc : {0xF010u, 0xF030u, 0xF120u, 0xF012u}) EXPECT_EQ(send(WM_SYSCOMMAND, sc), 0) << sc;
    qw_set_active_window(0);
    EXPECT_EQ(send(0x21), 2) << "no foreground window";
    qw_set_active_window(guitest_hwnd(guitest_index(u"F")));
    EXPECT_EQ(send(0x21), 1) << "the Grid's own top-level window in front";
    EXPECT_EQ(send(GRID_MSG_DROP_QUERY), 1);
}

// A current cell set from APL is painted where the Grid scrolled to show it; one beyond Values
// is the last cell, shown too.
TEST_F(GridProc, ACurrentCellSetFromAplIsScrolledIntoTheCellsPainted) {
    make(u"('Values' (50 20⍴1000+⍳1000))");
    setenv("GridDoubleBuffering", "0", 1);
    grid_paint_settings_reset();
    auto painted = [&](const std::u16string &text) {
        qw_invalidate_rect(gw, nullptr, true);
        qw_update_window(gw);
        for (const QwDraw &d : qwtest_of_kind(qw_display_list(gw), QW_DRAW_TEXT))
            if (d.text == text) return true;
        return false;
    };
    EXPECT_TRUE(painted(u"1001"));
    EXPECT_FALSE(painted(u"1795"));
    guitest_run({u"'F.G'⎕WS'CurCell' 40 15"});
    EXPECT_TRUE(painted(u"1795")) << "row 40, column 15";
    EXPECT_FALSE(painted(u"1001"));
    guitest_run({u"'F.G'⎕WS'CurCell' 99 99"});
    EXPECT_TRUE(painted(u"2000")) << "the last cell";
    EXPECT_EQ(guitest_run({u"⎕←'F.G'⎕WG'CurCell'"}), "50 20\n");
}

int conversions = 0;
void fake_sizes_to_pixels(Word) { conversions++; }

TEST_F(GridProc, CreationBindsLoadsTheCursorsAndDestructionLeavesNothing) {
    GridRouteTable.sizes_to_pixels = fake_sizes_to_pixels;
    conversions = 0;
    make(u"('Values' (2 2⍴0))");
    EXPECT_EQ(gui_window_object((uint64_t)gw), grid);
    EXPECT_EQ(conversions, 1) << "made by ⎕WC: the creation parameter is given";
    const char16_t *names[4] = {u"GRIDSIZENS", u"GRIDSIZEEW", u"GRIDMOVE", u"GRIDDRAG"};
    for (int i = 0; i < 4; i++) EXPECT_EQ(std::u16string(qw_cursor_name(grid_cursor(i))), names[i]);
    EXPECT_GT(grid_row_height_default(grid), 0);
    // ClipCells 0: the first WM_SIZE keeps the cell extent under key 70; destruction frees it.
    gui_rec_set_u32(guitest_rec(grid), GREC_FLAGS, gui_rec_flags(guitest_rec(grid)) | GRID_F_NO_CLIP_CELLS);
    send(WM_SIZE, 0, 0);
    EXPECT_NE(wprop_get((uint64_t)gw, GRID_WPROP_CELL_EXTENT), 0u);
    guitest_run({u"⎕EX'F.G'"});
    EXPECT_EQ(wprop_get((uint64_t)gw, GRID_WPROP_CELL_EXTENT), 0u);
}

TEST_F(GridProc, QueuedInvalidationsAreDrainedByTheFirst) {
    make(u"('Values' (2 2⍴0))");
    for (int i = 0; i < 3; i++) qw_post(gw, GRID_MSG_INVALIDATE_A, 0, 4);
    qw_validate_rect(gw, nullptr);
    QwMsg m;
    ASSERT_TRUE(qw_peek(&m, gw, GRID_MSG_INVALIDATE_A, GRID_MSG_INVALIDATE_A, PM_REMOVE));
    EXPECT_EQ(qw_dispatch(&m), 1);
    EXPECT_FALSE(qw_peek(&m, gw, GRID_MSG_INVALIDATE_A, GRID_MSG_INVALIDATE_A, PM_NOREMOVE)) << "the others drained";
    QwRect r;
    ASSERT_TRUE(qw_get_update_rect(gw, &r));
    EXPECT_EQ(r.right, grid_title_width(grid)) << "the corner only";
    EXPECT_EQ(r.bottom, grid_title_height(grid));
}

// The scroll steps the procedure asks of the scrolling code.
struct ScrollCall {
    std::string kind;
    int32_t a, b, place;
};
std::vector<ScrollCall> scrolls;
int32_t locked_cols = 0;
void fake_scroll_to(Word, int32_t col, int32_t row, int, int, int, int) { scrolls.push_back({"to", col, row, 0}); }
void fake_scroll_by(Word, int32_t dx, int32_t dy, int place, int) { scrolls.push_back({"by", dx, dy, place}); }
int32_t fake_locked(Word, int is_col) { return is_col ? locked_cols : 0; }

TEST_F(GridProc, ScrollBarCodesBecomeScrollSteps) {
    make(u"('Values' (10 10⍴0)) ('CellHeights' 30 0 0 30 30 30 30 30 30 30)");
    GridRouteTable.scroll_to = fake_scroll_to;
    GridRouteTable.scroll_by = fake_scroll_by;
    GridRouteTable.locked_count = fake_locked;
    scrolls.clear();
    send(WM_VSCROLL, 5 | (3u << 16));  // SB_THUMBTRACK, thumb 3: positions 1 and 2 are hidden
    ASSERT_EQ(scrolls.size(), 1u);
    EXPECT_EQ(scrolls[0].kind, "to");
    EXPECT_EQ(scrolls[0].b, 5);
    scrolls.clear();
    send(WM_VSCROLL, 7);  // SB_BOTTOM: the last row, then one row back
    ASSERT_EQ(scrolls.size(), 3u) << "to, then the columns' step of 0 and the rows' step";
    EXPECT_EQ(scrolls[0].b, 9);
    EXPECT_EQ(scrolls[2].kind, "by");
    EXPECT_EQ(scrolls[2].b, -1);
    // A locked column: a page of 5 is five one-column steps, only the last placing the input.
    locked_cols = 1;
    guitest_run({u"'F.G'⎕WS'CellWidths' 40"});
    scrolls.clear();
    int32_t ncols, nrows;
    grid_visible_cells(grid, nullptr, &ncols, &nrows);
    send(WM_HSCROLL, 3);
    int32_t expected = ncols - 1 - 1 < 1 ? 1 : ncols - 1 - 1;
    std::vector<ScrollCall> cols;
    for (const ScrollCall &c : scrolls)
        if (c.a != 0) cols.push_back(c);
    ASSERT_EQ((int32_t)cols.size(), expected);
    for (size_t i = 0; i < cols.size(); i++) EXPECT_EQ(cols[i].place, i + 1 == cols.size()) << i;
    locked_cols = 0;
}

TEST_F(GridProc, PageDownWithOneVisibleRowStepsByOne) {
    make(u"('Values' (10 10⍴0)) ('CellHeights' 500)");
    GridRouteTable.scroll_by = fake_scroll_by;
    scrolls.clear();
    send(WM_VSCROLL, 3);
    ASSERT_EQ(scrolls.size(), 2u);
    EXPECT_EQ(scrolls[1].b, 1);
}

int fake_hit(Word, int32_t, int32_t, int32_t *col, int32_t *row) {
    *col = 1;
    *row = 1;
    return 1;
}
int extends = 0, selects = 0, overs = 0;
void fake_extend(Word, int32_t, int32_t, int) { extends++; }
int fake_cell_mouse(Word, int event, uint32_t, uint64_t, int32_t, int32_t) {
    overs += event == GRID_EV_CELL_OVER;
    return 0;
}
void fake_grid_select(Word) { selects++; }
int drag_points = 0;
int fake_drag_point(Word, int32_t *, int32_t *, int32_t *, int32_t *, int flags) {
    drag_points++;
    return flags;
}

TEST_F(GridProc, ALeftDragFromOutsideRaisesCellOver) {
    make(u"('Values' (4 4⍴0))");
    GridRouteTable.hit_test = fake_hit;
    GridRouteTable.extend_selection = fake_extend;
    GridRouteTable.raise_grid_select = fake_grid_select;
    GridRouteTable.cell_mouse_event = fake_cell_mouse;
    GridRouteTable.drag_point = fake_drag_point;
    extends = selects = overs = drag_points = 0;
    send(WM_MOUSEMOVE, 1, (40 << 16) | 150);  // MK_LBUTTON, no press in the Grid, no capture
    EXPECT_EQ(overs, 1) << "CellOver";
    EXPECT_EQ(extends, 0);
    EXPECT_EQ(drag_points, 0);
    // Pressed in the Grid: the drag takes the capture and asks the drag point.
    send(WM_LBUTTONDOWN, 1, (40 << 16) | 150);
    send(WM_MOUSEMOVE, 1, (40 << 16) | 150);
    EXPECT_EQ(drag_points, 1);
    EXPECT_EQ(extends, 1) << "the selection follows on the axes the drag point answers";
    EXPECT_EQ(qw_get_capture(), gw);
    EXPECT_EQ(std::u16string(qw_cursor_name(qw_get_cursor())), u"GRIDDRAG");
    send(WM_LBUTTONUP, 0, (40 << 16) | 150);
    EXPECT_NE(qw_get_capture(), gw);
    EXPECT_EQ(selects, 1);
    EXPECT_EQ(wprop_get((uint64_t)gw, GRID_WPROP_BUTTON_DOWN), 0u);
}

TEST_F(GridProc, InputNotificationsMarkSelectAndPassDropDownsOn) {
    make(u"('Values' (2 2⍴0))");
    guitest_run({u"'F.G.B'⎕WC'Button' ('Style' 'Check') ('Event' 'Select' 1)"});
    Word b = guitest_index(u"F.G.B");
    QwHwnd bw = guitest_hwnd(b);
    // The input routes counted here, not run.
    GridRouteTable.input_changed = [](Word, int) { grid_route_calls[GRID_ROUTE(input_changed)]++; };
    GridRouteTable.copy_input_text = [](Word, int) { grid_route_calls[GRID_ROUTE(copy_input_text)]++; };
    pending_change_index = 0;
    grid_loading_input = 1;
    send(WM_COMMAND, 0, (int64_t)bw);
    EXPECT_EQ(pending_change_index, 0) << "while the input is being loaded";
    EXPECT_EQ(calls(GRID_ROUTE(input_changed)), 0);
    grid_loading_input = 0;
    send(WM_COMMAND, 0, (int64_t)bw);
    EXPECT_EQ(pending_change_index, b);
    EXPECT_TRUE(gui_rec_flags(guitest_rec(b)) & GRID_INPUT_MODIFIED);
    EXPECT_EQ(calls(GRID_ROUTE(input_changed)), 1);
    EXPECT_TRUE(gui_queue_holds(*gui_running_queue(), b, 30)) << "Select raised on the Button";
    pending_change_index = 0;
    // CBN_DROPDOWN goes to the Grid's parent, whose answer comes back.
    EXPECT_EQ(send(WM_COMMAND, 7u << 16, (int64_t)bw), qw_send(qw_get_parent(gw), WM_COMMAND, 7u << 16, (int64_t)bw));
    // 2197 from an input's change reaches the input-text route.
    send(GUI_MSG_GRID_INPUT_CHANGED);
    EXPECT_EQ(calls(GRID_ROUTE(copy_input_text)), 1);
}

// ---- The cell pass ----

void trace_child(Word child, QwHdc) { trace_mark("child" + std::to_string(grid_child_on_top(child))); }
void trace_selection(Word, QwHdc, int inverted) { trace_mark(inverted ? "inverted" : "selection"); }
// Where a mark was taken (the records drawn before it).
size_t mark_of(const std::string &what) {
    for (const std::string &t : trace)
        if (t.rfind(what + "@", 0) == 0) return std::stoul(t.substr(what.size() + 1));
    return SIZE_MAX;
}
std::vector<std::string> trace_names() {
    std::vector<std::string> names;
    for (const std::string &t : trace) names.push_back(t.substr(0, t.find('@')));
    return names;
}

struct GridPass : GridProc {
    void children() {
        guitest_run({u"'F.G.A'⎕WC'Rect' ('Points' 0 0) ('Size' 1 1) ('Coord' 'Cell') ('OnTop' 0)",
                     u"'F.G.B'⎕WC'Rect' ('Points' 0 0) ('Size' 1 1) ('Coord' 'Cell') ('OnTop' 1)",
                     u"'F.G.C'⎕WC'Rect' ('Points' 0 0) ('Size' 1 1) ('Coord' 'Cell') ('OnTop' 2)"});
        grid_child_drawer = trace_child;
        GridRouteTable.paint_selection = trace_selection;
    }
    // One cell pass on a memory DC: the records it drew (marks count from its first record).
    std::vector<QwDraw> pass(MemDc &m) {
        trace.clear();
        trace_dc = m.dc;
        QwRect all = grid_client_rect(grid);
        size_t from = trace_from = qwt_dc_records(m.dc).size();
        grid_paint_cells(grid, m.dc, &all);
        const std::vector<QwDraw> &r = qwt_dc_records(m.dc);
        return std::vector<QwDraw>(r.begin() + (ptrdiff_t)from, r.end());
    }
};

TEST_F(GridPass, LayersControlsSelectionLinesAndTextsComeInOrder) {
    make(u"('Values' (3 3⍴0 1 'ab')) ('CellTypes' (3 3⍴1 2 1))");
    children();
    MemDc m(300, 200);
    std::vector<QwDraw> r = pass(m);
    EXPECT_EQ(trace_names(), (std::vector<std::string>{"child0", "selection", "child1", "child2"}));
    auto kinds_between = [&](size_t from, size_t to, QwDrawKind kind) {
        int n = 0;
        for (size_t i = from; i < to && i < r.size(); i++) n += r[i].kind == kind;
        return n;
    };
    EXPECT_GT(kinds_between(mark_of("selection"), mark_of("child1"), QW_DRAW_SHAPE), 0) << "the lines over the selection";
    EXPECT_EQ(kinds_between(mark_of("child1"), r.size(), QW_DRAW_SHAPE), 0);
    EXPECT_GT(kinds_between(mark_of("child1"), mark_of("child2"), QW_DRAW_TEXT), 0) << "the texts between OnTop 1 and 2";
    EXPECT_EQ(kinds_between(0, mark_of("child1"), QW_DRAW_TEXT), 0);
    // The recording theme: the lines under the selection.
    qwt_theme_recording(true);
    theme_visual_styles = 1;
    r = pass(m);
    EXPECT_GT(kinds_between(mark_of("child0"), mark_of("selection"), QW_DRAW_SHAPE), 0);
    EXPECT_EQ(kinds_between(mark_of("selection"), mark_of("child1"), QW_DRAW_SHAPE), 0);
    qwt_theme_recording(false);
    theme_visual_styles = -1;
    // Inverted: the selection last, after OnTop 2.
    setenv("GridInvertSelection", "1", 1);
    grid_paint_settings_reset();
    pass(m);
    EXPECT_EQ(trace_names(), (std::vector<std::string>{"child0", "child1", "child2", "inverted"}));
    EXPECT_EQ(grid_paint_setting_reads, 2) << "each setting read once";
    pass(m);
    EXPECT_EQ(grid_paint_setting_reads, 2);
}

TEST_F(GridPass, EveryExitLeavesTheDcRegistersAndSpaceAsFound) {
    make(u"('Values' (3 3⍴0)) ('TitleWidth' 300)");  // titles fill the client area across
    MemDc m(300, 200);
    Word space = root_slot(12);
    Word r1 = reg_ctx.regs[1].value;
    auto levels = [&] {
        int32_t n = qw_save_dc(m.dc);
        qw_restore_dc(m.dc, -1);
        return n - 1;
    };
    qw_save_dc(m.dc);
    pass(m);
    EXPECT_EQ(levels(), 1) << "the early exit restored its save";
    guitest_run({u"'F.G'⎕WS'TitleWidth' 20"});
    pass(m);
    EXPECT_EQ(levels(), 1);
    qw_restore_dc(m.dc, -1);
    EXPECT_EQ(root_slot(12), space);
    EXPECT_EQ(reg_ctx.regs[1].value, r1);
}

TEST_F(GridPass, AnOpaqueTopChildIsClippedOutOfTheTextsWithoutBuffering) {
    make(u"('Values' (3 3⍴⊂'abcdef')) ('TitleWidth' 20) ('TitleHeight' 20) ('CellHeights' 30)");
    guitest_run({u"'F.G.C'⎕WC'Rect' ('Points' 0 0) ('Size' 1 1) ('Coord' 'Cell') ('OnTop' 2) ('FStyle' 0)"});
    setenv("GridDoubleBuffering", "0", 1);
    grid_paint_settings_reset();
    MemDc m(300, 200);
    std::vector<QwDraw> r = pass(m);
    bool clipped = false;
    for (const QwDraw &d : qwtest_of_kind(r, QW_DRAW_TEXT))
        if (d.box.left < 120 && d.box.top < 50) clipped |= d.clip.left >= 120 || d.clip.top >= 50 || d.clip.right <= d.box.left;
    EXPECT_TRUE(clipped) << "the first cell's text lies under the opaque Rect";
}

TEST_F(GridPass, ShowInputChoosesControlsOrTexts) {
    make(u"('Values' (2 2⍴1 0 1 0))");
    guitest_run({u"'F.G.B'⎕WC'Button' ('Style' 'Check') ('Caption' 'own')", u"'F.G'⎕WS'Input' 'F.G.B'"});
    Word b = guitest_index(u"F.G.B");
    if (grid_cell_input_object(grid, 0, 0) != b) GTEST_SKIP() << "cell inputs come with the input objects";
    MemDc m(300, 200);
    std::vector<QwDraw> r = pass(m);
    EXPECT_FALSE(qwtest_of_kind(r, QW_DRAW_TEXT).empty()) << "ShowInput empty: texts";
    guitest_run({u"'F.G'⎕WS'ShowInput' 1"});
    r = pass(m);
    std::vector<std::u16string> texts;
    for (const QwDraw &d : qwtest_of_kind(r, QW_DRAW_TEXT)) texts.push_back(d.text);
    EXPECT_NE(std::find(texts.begin(), texts.end(), u"own"), texts.end()) << "the Button's own caption";
    for (const std::u16string &t : texts) EXPECT_NE(t, u"1") << "not the cell value";
}

TEST_F(GridPass, InvalidationMasksNameTheirAreas) {
    make(u"('Values' (2 2⍴0)) ('TitleWidth' 40) ('TitleHeight' 25)");
    QwRect client = grid_client_rect(grid);
    struct Case {
        int mask;
        QwRect r;
    } cases[] = {{4, {0, 0, 40, 25}}, {1, {40, 0, client.right, 25}}, {2, {0, 25, 40, client.bottom}}};
    for (const Case &c : cases) {
        qw_validate_rect(gw, nullptr);
        send(GRID_MSG_INVALIDATE, (uint64_t)c.mask);
        QwRect u;
        ASSERT_TRUE(qw_get_update_rect(gw, &u)) << c.mask;
        EXPECT_EQ(u.left, c.r.left) << c.mask;
        EXPECT_EQ(u.top, c.r.top) << c.mask;
        EXPECT_EQ(u.right, c.r.right) << c.mask;
        EXPECT_EQ(u.bottom, c.r.bottom) << c.mask;
    }
}

// ---- Buffered painting ----

std::vector<int> title_masks;

TEST_F(GridPass, BufferedPaintBlitsRectanglesOrTheirBox) {
    make(u"('Values' (4 4⍴0)) ('TitleWidth' 40) ('TitleHeight' 25)");
    qw_validate_rect(gw, nullptr);
    auto paint = [&] {
        size_t before = qwtest_of_kind(qw_display_list(gw), QW_DRAW_IMAGE).size();
        qw_update_window(gw);
        return qwtest_of_kind(qw_display_list(gw), QW_DRAW_IMAGE).size() - before;
    };
    QwRect a{60, 40, 80, 60}, b{200, 150, 220, 170};
    qw_invalidate_rect(gw, &a, false);
    qw_invalidate_rect(gw, &b, false);
    qw_set_focus(0);
    EXPECT_EQ(paint(), 1u) << "the bounding box once";
    qw_invalidate_rect(gw, &a, false);
    qw_invalidate_rect(gw, &b, false);
    qw_set_focus(gw);
    EXPECT_EQ(paint(), 2u) << "each rectangle with the focus in the Grid";
    EXPECT_EQ(qwt_dc_unbalanced(), 0u);
    // An empty update region: validated, nothing drawn.
    size_t n = qw_display_list(gw).size();
    grid_paint_buffered(grid);
    EXPECT_EQ(qw_display_list(gw).size(), n);
    // The title masks by where a rectangle lies.
    struct Case {
        QwRect r;
        int mask;
    } cases[] = {{{5, 60, 30, 90}, 6}, {{60, 5, 90, 20}, 5}, {{0, 0, 60, 60}, 7}, {{60, 60, 90, 90}, 0}};
    for (const Case &c : cases) EXPECT_EQ(grid_rect_title_mask(grid, &c.r), c.mask);
}

TEST_F(GridPass, KeyDownsWaitWhileAPaintRuns) {
    make(u"('Values' (2 2⍴0))");
    auto row = [&] {
        int32_t c = 0, r = 0;
        grid_current_cell(grid, &c, &r);
        return r;
    };
    grid_painting_depth = 1;
    EXPECT_EQ(send(WM_KEYDOWN, 40), 0);
    EXPECT_EQ(row(), 0);
    grid_painting_depth = 0;
    EXPECT_EQ(send(WM_KEYDOWN, 40), 0) << "taken by the GUI's key handler";
    EXPECT_EQ(row(), 1) << "Down reached the Grid's keys through KeyPress";
}

// ---- Graphics on a Grid ----

TEST_F(GridPass, GraphicsMeetTheVisibleCellsAndAreOpaqueByTheirFills) {
    make(u"('Values' (50 20⍴0))");
    guitest_run({u"'F.G.R'⎕WC'Rect' ('Points' 4 12) ('Size' 1 2) ('Coord' 'Cell')",
                 u"'F.G.P'⎕WC'Rect' ('Points' 4 12) ('Size' 1 2) ('Coord' 'Prop')",
                 u"'F.G.T'⎕WC'Text' 'x' (40 1) ('Coord' 'Cell') ('VAlign' 4)",
                 u"'F.G.U'⎕WC'Text' 'x' (40 1) ('Coord' 'Cell') ('VAlign' 3)",
                 u"'F.G.H'⎕WC'Text' 'x' (40 1) ('Coord' 'Cell') ('HAlign' 1)"});
    Word rect = guitest_index(u"F.G.R"), prop = guitest_index(u"F.G.P");
    EXPECT_EQ(grafx_meets_cells(rect, 0, 0, 8, 10), 0) << "columns 0-8 and rows 0-10";
    EXPECT_EQ(grafx_meets_cells(rect, 10, 0, 4, 10), 1) << "columns 10-14";
    EXPECT_EQ(grafx_meets_cells(prop, 0, 0, 8, 10), 1);
    EXPECT_EQ(grafx_meets_cells(guitest_index(u"F.G.T"), 0, 0, 5, 25), 0) << "hangs down from row 40";
    EXPECT_EQ(grafx_meets_cells(guitest_index(u"F.G.U"), 0, 0, 5, 25), 1) << "stands up from row 40";
    EXPECT_EQ(grafx_meets_cells(guitest_index(u"F.G.H"), 0, 0, 5, 25), 1) << "centred";
    struct Case {
        std::u16string props;
        int opaque;
    } cases[] = {{u"'Rect' ('Points' 1 1) ('Size' 1 1) ('FStyle' 0)", 1},
                 {u"'Rect' ('Points' 1 1) ('Size' 1 1) ('FStyle' ¯1)", 0},
                 {u"'Rect' ('Points' (1 1)(2 2)) ('Size' 1 1) ('FStyle' (¯1 0))", 1},
                 {u"'Text' 'x' (1 1)", 0},
                 {u"'Text' 'x' (1 1) ('BCol' 255 0 0)", 1}};
    for (const Case &c : cases) {
        guitest_run({u"'F.G.O'⎕WC" + c.props});
        EXPECT_EQ(grafx_is_opaque(guitest_index(u"F.G.O")), c.opaque) << std::string(c.props.begin(), c.props.end());
    }
    // Painting a layer draws only the children that meet the shown cells.
    int drawn = grid_paint_child_layer(grid, 0, 2);
    EXPECT_GE(drawn, 1);
}

}  // namespace

namespace {

std::vector<std::string> configured;
void fake_resize(Word, const QwRect *) { configured.push_back(gui_internal_change ? "inside" : "outside"); }

TEST_F(GridProc, PrivateMessagesReachTheirRoutes) {
    make(u"('Values' (2 2⍴0))");
    QwRect placed{10, 20, 130, 90};
    EXPECT_EQ(send(GRID_MSG_CONFIGURE, 0, (int64_t)&placed), 0);
    EXPECT_EQ(guitest_run({u"⎕←'F.G'⎕WG'Posn'", u"⎕←'F.G'⎕WG'Size'"}), "20 10\n70 120\n")
        << "the configured rectangle is the Grid's Posn and Size";
    GridRouteTable.resize_object = fake_resize;
    QwRect r{0, 0, 100, 100};
    configured.clear();
    EXPECT_EQ(send(GRID_MSG_CONFIGURE, 0, (int64_t)&r), 0);
    EXPECT_EQ(configured, std::vector<std::string>{"inside"}) << "gui_internal_change set around it";
    EXPECT_EQ(gui_internal_change, 0);
    // A picked colour with nothing bound is stored at once; the list opening runs DropDown now.
    guitest_run({u"'F.G.C'⎕WC'ColorButton'"});
    Word c = guitest_index(u"F.G.C");
    uint32_t colour = 0x00FF00;
    EXPECT_EQ(send(GRID_MSG_COLOUR_PICKED, (uint64_t)c, (int64_t)&colour), 0);
    EXPECT_EQ(guitest_run({u"⎕←'F.G.C'⎕WG'CurrentColor'"}), "0 255 0\n") << "stored as its CurrentColor";
    EXPECT_EQ(pending_change_index, c) << "marked modified";
    pending_change_index = 0;
    // With ColorChange bound the event decides; the colour is not stored meanwhile.
    guitest_run({u"'F.G.C'⎕WS'Event' 'ColorChange' 1"});
    colour = 0x0000FF;
    EXPECT_EQ(send(GRID_MSG_COLOUR_PICKED, (uint64_t)c, (int64_t)&colour), 0);
    EXPECT_EQ(guitest_run({u"⎕←'F.G.C'⎕WG'CurrentColor'"}), "0 255 0\n");
    EXPECT_EQ(guitest_run({u"⎕←⎕DQ'F'"}), " F.G.C  ColorChange  255 0 0 \n");
    pending_change_index = 0;
    EXPECT_EQ(send(GRID_MSG_COLOUR_LIST, (uint64_t)c), 1);
    // 5128: WM_USER posted once when exactly one of the two focus windows is inside the Grid.
    QwHwnd form = guitest_hwnd(guitest_index(u"F")), cw = guitest_hwnd(c);
    QwMsg m;
    while (qw_peek(&m, gw, WM_USER, WM_USER, PM_REMOVE)) {
    }
    QwHwnd pairs[3][2] = {{form, gw}, {gw, cw}, {form, form}};
    int posted[3] = {1, 0, 0};
    for (int i = 0; i < 3; i++) {
        send(GRID_MSG_FOCUS_MOVED, 0, (int64_t)pairs[i]);
        int n = 0;
        while (qw_peek(&m, gw, WM_USER, WM_USER, PM_REMOVE)) n++;
        EXPECT_EQ(n, posted[i]) << i;
    }
}

// WM_CONTEXTMENU raises the Grid's ContextMenu when bound (1), else goes to the default; the
// default menu of the event (2241) raises nothing again. A TrackBar input's scroll request
// raises its Scroll.
TEST_F(GridProc, ContextMenusAndScrollsOfInputs) {
    make(u"('Values' (4 2⍴0))");
    QwPoint p{30, 40};
    qw_client_to_screen(gw, &p);
    int64_t at = (int64_t)(((uint32_t)(uint16_t)p.y << 16) | (uint16_t)p.x);
    EXPECT_EQ(send(WM_CONTEXTMENU, (uint64_t)gw, at), 0) << "nothing bound";
    guitest_run({u"'F.G'⎕WS'Event' 'ContextMenu' 1"});
    EXPECT_EQ(send(WM_CONTEXTMENU, (uint64_t)gw, at), 1);
    EXPECT_TRUE(gui_queue_holds(*gui_running_queue(), grid, 410));
    EXPECT_EQ(guitest_run({u"⎕←⎕DQ'F'"}), " F.G  ContextMenu  F.G  40 30\n");
    send(GRID_MSG_CONTEXT_A, (uint64_t)gw, at);
    EXPECT_FALSE(gui_queue_holds(*gui_running_queue(), grid, 410)) << "the default raises no second event";
    guitest_run({u"'F.G.T'⎕WC'TrackBar' ('Event' 'Scroll' 1)"});
    Word t = guitest_index(u"F.G.T");
    send(WM_HSCROLL, SB_LINEDOWN, (int64_t)guitest_hwnd(t));
    EXPECT_TRUE(gui_queue_holds(*gui_running_queue(), t, 37));
}

TEST_F(GridProc, TheWheelScrollsRowsOrRaisesMouseWheelAndInputBrushesOutliveTheirAnswer) {
    make(u"('Values' (40 2⍴0)) ('CellHeights' 20)");
    uint64_t down = (uint64_t)(uint16_t)-120 << 16;
    EXPECT_EQ(send(WM_MOUSEWHEEL, down, 0), 0);
    EXPECT_EQ(grid_top_row(grid), 3) << "three lines a notch";
    EXPECT_EQ(send(WM_MOUSEWHEEL, (uint64_t)120 << 16, 0), 0);
    EXPECT_EQ(grid_top_row(grid), 0);
    guitest_run({u"'F.G'⎕WS'Event' 'MouseWheel' 1"});
    send(WM_MOUSEWHEEL, down, 0);
    EXPECT_EQ(grid_top_row(grid), 0) << "bound: the event first";
    Word *r = qdq_next_event(0);
    ASSERT_TRUE(r);
    EXPECT_EQ(r[GER_EVENT], (Word)8);
    send(GRID_MSG_WHEEL, down, 0);
    EXPECT_EQ(grid_top_row(grid), 3) << "re-posted after the event: it scrolls";
    // The brush answered to an input's WM_CTLCOLOREDIT is still there for it to paint with.
    guitest_run({u"'F.G.E'⎕WC'Edit' '' ('BCol' 255 0 0)"});
    QwHwnd ew = guitest_hwnd(guitest_index(u"F.G.E"));
    QwHdc dc = qw_get_dc(ew);
    size_t live = qwt_live();
    QwGdiObj brush = (QwGdiObj)send(WM_CTLCOLOREDIT, (uint64_t)dc, (int64_t)ew);
    ASSERT_NE(brush, (QwGdiObj)0);
    EXPECT_EQ(qwt_live(), live + 1) << "kept, not deleted at once";
    for (int i = 0; i < 8; i++) send(WM_CTLCOLOREDIT, (uint64_t)dc, (int64_t)ew);
    EXPECT_LE(qwt_live(), live + 4) << "only the last few are kept";
    qw_release_dc(ew, dc);
}

TEST_F(GridProc, FontChangeMeasuresTheRowHeightAgainAndDropsTheAlignWidths) {
    make(u"('Values' (2 2⍴1.5)) ('AlignChar' '.')");
    grid_align_width(grid, 0, 1);
    EXPECT_NE(wprop_get((uint64_t)gw, GRID_WPROP_ALIGN_WIDTHS), 0u);
    gui_rec_set_u32(guitest_rec(grid), GREC_GRID_ROW_HEIGHT, 999);
    GridRouteTable.place_input = [](Word) { grid_route_calls[GRID_ROUTE(place_input)]++; };
    send(0x30);
    EXPECT_EQ(wprop_get((uint64_t)gw, GRID_WPROP_ALIGN_WIDTHS), 0u);
    EXPECT_NE(gui_rec_u32(guitest_rec(grid), GREC_GRID_ROW_HEIGHT), 999u);
    EXPECT_EQ(calls(GRID_ROUTE(place_input)), 1);
}

}  // namespace

namespace {

TEST_F(GridPass, ADateCellWhoseValueIsNoDatePaintsNothing) {
    make(u"('Values' (1 1⍴⊂'not a date'))");
    guitest_run({u"'F.G.D'⎕WC'DateTimePicker'", u"'F.G'⎕WS'Input' 'F.G.D'", u"'F.G'⎕WS'ShowInput' 1"});
    if (grid_cell_control_class(grid, 0, 0, nullptr) != GC_DATETIMEPICKER) GTEST_SKIP() << "no picker input";
    MemDc m(300, 200);
    std::vector<QwDraw> r = pass(m);
    for (const QwDraw &d : qwtest_of_kind(r, QW_DRAW_TEXT)) EXPECT_NE(d.text, u"not a date");
    EXPECT_TRUE(qwtest_of_kind(r, QW_DRAW_IMAGE).empty()) << "the picker printed nothing into the cell";
}

TEST_F(GridPass, GraphicalChildrenAreDrawnByTheGraphicsCode) {
    make(u"('Values' (3 3⍴0)) ('TitleWidth' 30) ('TitleHeight' 10) ('CellWidths' 50) ('CellHeights' 20)");
    guitest_run({u"'F.G.R'⎕WC'Rect' ('Points' 40 60) ('Size' 20 20) ('FStyle' 0) ('FCol' 255 0 0) ('FillCol' 255 0 0)"});
    MemDc m(300, 200);
    QwRect all = grid_client_rect(grid);
    grid_paint_cells(grid, m.dc, &all);
    // Its pixels count from the cell area's corner (30, 10): x 90 to 110, y 50 to 70.
    EXPECT_EQ(qwt_dc_pixel(m.dc, 100, 60), QW_RGB(255, 0, 0)) << "the Rect's fill, drawn over the cells";
    EXPECT_NE(qwt_dc_pixel(m.dc, 70, 60), QW_RGB(255, 0, 0));
    EXPECT_NE(qwt_dc_pixel(m.dc, 100, 80), QW_RGB(255, 0, 0));
}

}  // namespace
