// Split layout trees on headless qwin: a host window of the test's own that records the tree's
// notifications, pane windows inside it, and the bars dragged with the test driver's mouse.
// Positions kept from either edge, pins at a pane's minimum, parallel bars pushed and let back,
// the docking hit test, adding and removing panes, saved layouts (also damaged ones), and the
// bar window: cursor, colour, full-window and inverted tracking drags, capture and cursor clip.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "controls/splitbar.h"
#include "controls/splittree.h"
#include "gui/windows/winprops.h"
#include "host/draw/blit.h"
#include "host/draw/gdi.h"
#include "host/draw/shapes.h"
#include "host/draw/syscolor.h"
#include "host/window/cursor.h"
#include "host/window/input.h"
#include "qwtest.h"

namespace {

// What the host heard: the moves (id, position, mode) after they happened, the tracking
// rectangles; and the windows it gives restored nodes (by record number).
std::vector<SplitMoveNote> split_moves;
int split_tracks;
std::vector<QwHwnd> split_restore_windows;

int64_t split_host_test_proc(QwHwnd h, uint32_t msg, uint64_t wp, int64_t lp) {
    if (msg == SPLIT_NOTE_MOVED) split_moves.push_back(*reinterpret_cast<const SplitMoveNote *>(lp));
    if (msg == SPLIT_NOTE_TRACK) split_tracks++;
    if (msg == SPLIT_MSG_RESTORE_WINDOW)
        return wp < split_restore_windows.size() ? (int64_t)split_restore_windows[wp] : 0;
    return qw_def_window_proc(h, msg, wp, lp);
}

// A pane window answers its control id as its identity.
int64_t split_pane_test_proc(QwHwnd h, uint32_t msg, uint64_t wp, int64_t lp) {
    if (msg == SPLIT_MSG_IDENTITY) return (int64_t)qw_get_window_long(h, GWL_ID);
    return qw_def_window_proc(h, msg, wp, lp);
}

}  // namespace

struct SplitTree : ::testing::Test {
    QwHwnd host = 0;
    void SetUp() override {
        qwtest_begin(u"SplitHostTest", split_host_test_proc);
        QwClassInfo pane{u"SplitPaneTest", split_pane_test_proc, 0, COLOR_WINDOW + 1};
        ASSERT_NE(qw_register_class(&pane), 0u);
        split_moves.clear();
        split_tracks = 0;
        split_restore_windows.clear();
        host = make_host(400, 300);
    }
    void TearDown() override {
        qwt_set_system_parameter(SPI_GETDRAGFULLWINDOWS, 1);
        qwtest_end();
    }
    static QwHwnd make_host(int32_t w, int32_t h) {
        QwHwnd host = qw_create_window(0, u"SplitHostTest", u"", WS_POPUP | WS_VISIBLE, 0, 0, w, h, 0, 0, 0);
        EXPECT_EQ(splitter_install(host), 1);
        return host;
    }
    QwHwnd pane(uint64_t id, QwHwnd parent = 0) {
        return qw_create_window(0, u"SplitPaneTest", u"", WS_CHILD | WS_VISIBLE, 0, 0, 10, 10, parent ? parent : host,
                                id, 0);
    }
    // A split between two windows at a point of the host.
    static QwHwnd add(QwHwnd host, int64_t one, int64_t two, int32_t x, int32_t y, uint32_t flags, int32_t id = 7) {
        SplitterRequest q{};
        q.flags = flags, q.thickness = -1, q.window1 = one, q.window2 = two, q.x = x, q.y = y, q.object = id;
        return (QwHwnd)qw_send(host, GUI_MSG_SPLITTER_NEW, 0, (int64_t)&q);
    }
    QwRect rect_of(QwHwnd w) const { return gui_rect_in_host(w); }
    QwRect gui_rect_in_host(QwHwnd w) const {
        QwRect r{};
        qw_get_window_rect(w, &r);
        QwPoint a{r.left, r.top}, b{r.right, r.bottom};
        qw_screen_to_client(host, &a);
        qw_screen_to_client(host, &b);
        return QwRect{a.x, a.y, b.x, b.y};
    }
    static int32_t position(QwHwnd bar) {
        int32_t a = -1;
        qw_send(bar, SPLIT_BAR_GET_POSITION, 0, (int64_t)&a);
        return a;
    }
    static uint32_t flags(QwHwnd bar) {
        uint32_t f = 0;
        qw_send(bar, SPLIT_BAR_GET_FLAGS, 0, (int64_t)&f);
        return f;
    }
    // A drag of a bar with the driver's mouse: pressed at (1, 5) of the bar, moved to each
    // x (or y) given in host coordinates, released at the last one.
    void drag(QwHwnd bar, const std::vector<int32_t> &to) {
        bool v = flags(bar) & SPLIT_VERTICAL;
        ASSERT_TRUE(qw_input_mouse(bar, WM_LBUTTONDOWN, MK_LBUTTON, 1, 5));
        qwt_pump();
        QwRect at = rect_of(bar);
        for (int32_t p : to) {
            int32_t x = v ? p - at.left : 1, y = v ? 5 : p - at.top;
            ASSERT_TRUE(qw_input_mouse(bar, WM_MOUSEMOVE, MK_LBUTTON, x, y));
            qwt_pump();
        }
        int32_t last = to.empty() ? (v ? at.left + 1 : at.top + 5) : to.back();
        ASSERT_TRUE(qw_input_mouse(bar, WM_LBUTTONUP, 0, v ? last - at.left : 1, v ? 5 : last - at.top));
        qwt_pump();
    }
};

// A bar measured from the far edge keeps its distance from the right edge as the host grows;
// one from the near edge keeps its distance from the left. The panes fill the two sides.
TEST_F(SplitTree, PositionsKeptFromTheirEdge) {
    QwHwnd a = pane(1), b = pane(2);
    QwHwnd far_bar = add(host, (int64_t)a, (int64_t)b, 300, 10, SPLIT_VERTICAL | SPLIT_FAR_EDGE);
    ASSERT_NE(far_bar, 0u);
    EXPECT_EQ(position(far_bar), 300);
    EXPECT_EQ(rect_of(a).right, 299);
    EXPECT_EQ(rect_of(b).left, 302);
    EXPECT_EQ(rect_of(far_bar).left, 299);
    EXPECT_EQ(qw_rect_width(rect_of(far_bar)), 3);
    qw_set_window_pos(host, 0, 0, 0, 500, 300, SWP_NOZORDER | SWP_NOMOVE);
    EXPECT_EQ(position(far_bar), 400);
    EXPECT_EQ(rect_of(a).right, 399);
    EXPECT_EQ(rect_of(b).right, 500);

    QwHwnd other = make_host(400, 300);
    QwHwnd c = pane(3, other), d = pane(4, other);
    QwHwnd near_bar = add(other, (int64_t)c, (int64_t)d, 10, 100, 0);
    ASSERT_NE(near_bar, 0u);
    qw_set_window_pos(other, 0, 0, 0, 400, 400, SWP_NOZORDER | SWP_NOMOVE);
    EXPECT_EQ(position(near_bar), 100);
    EXPECT_EQ(qw_rect_height(rect_of(near_bar)), 3);
    QwRect dr{};
    qw_get_window_rect(d, &dr);
    EXPECT_EQ(dr.bottom - dr.top, 400 - 102);
}

// Dragged against the first pane's minimum the bar is pinned near; growing the host keeps that
// pane at its minimum; after the drag the stored position is the one before the drag, which the
// bar takes again when the pin is released.
TEST_F(SplitTree, DragAgainstAMinimumPins) {
    QwHwnd a = pane(1), b = pane(2);
    QwHwnd bar = add(host, (int64_t)a, (int64_t)b, 200, 10, SPLIT_VERTICAL | SPLIT_FAR_EDGE);
    ASSERT_EQ(qw_send(host, SPLIT_MSG_PANE_MIN, a, 50), 1);
    split_moves.clear();
    drag(bar, {150, 20});
    EXPECT_TRUE(flags(bar) & SPLIT_PIN_NEAR);
    // The centre line a bar's odd half past the minimum: the pane 51 pixels wide.
    EXPECT_EQ(qw_rect_width(rect_of(a)), 51);
    EXPECT_EQ(split_bar_node(bar)->position, 200);  // from the far edge: the place at 200 before the drag
    ASSERT_FALSE(split_moves.empty());
    EXPECT_EQ(split_moves.back().mode, SPLIT_MOVE_FINAL);
    EXPECT_EQ(split_moves.back().position, 52);
    EXPECT_EQ(split_moves.back().id, 7);
    qw_set_window_pos(host, 0, 0, 0, 700, 300, SWP_NOZORDER | SWP_NOMOVE);
    EXPECT_EQ(qw_rect_width(rect_of(a)), 51);
    // Released from the pin, the bar goes back to its place measured from the far edge.
    split_pin(split_bar_node(bar), 0);
    EXPECT_FALSE(flags(bar) & SPLIT_PINS);
    EXPECT_EQ(position(bar), 500);
    // Nothing of the drag is left: capture, cursor clip, the bar lists.
    EXPECT_EQ(qw_get_capture(), 0u);
    EXPECT_FALSE(qw_get_clip_cursor(nullptr));
    EXPECT_EQ(wprop_get(host, WPROP_SPLIT_LISTS), 0u);
    EXPECT_EQ(split_bar_dragging(), 0u);
}

// Dragging a bar over a parallel bar that overlaps it pushes that one along with the gap (the
// pane's minimum and half of each bar); going back lets it return no further than its old place.
TEST_F(SplitTree, ParallelBarsArePushedAndReturn) {
    QwHwnd a = pane(1), b = pane(2), c = pane(3);
    QwHwnd outer = add(host, (int64_t)a, (int64_t)b, 100, 10, SPLIT_VERTICAL, 1);
    QwHwnd inner = add(host, (int64_t)b, (int64_t)c, 250, 10, SPLIT_VERTICAL, 2);
    ASSERT_TRUE(outer && inner);
    ASSERT_EQ(qw_send(host, SPLIT_MSG_PANE_MIN, b, 20), 1);
    const int32_t gap = 20 + 1 + 1;
    ASSERT_TRUE(qw_input_mouse(outer, WM_LBUTTONDOWN, MK_LBUTTON, 1, 5));
    qwt_pump();
    auto step = [&](int32_t x) {
        ASSERT_TRUE(qw_input_mouse(outer, WM_MOUSEMOVE, MK_LBUTTON, x - rect_of(outer).left, 5));
        qwt_pump();
    };
    step(300);
    EXPECT_EQ(position(outer), 300);
    EXPECT_EQ(position(inner), 300 + gap);
    EXPECT_TRUE(flags(inner) & SPLIT_PUSHED_FAR);
    step(290);
    EXPECT_EQ(position(inner), 290 + gap);
    step(150);
    EXPECT_EQ(position(inner), 250);  // back at its own place, not nearer
    EXPECT_FALSE(flags(inner) & SPLIT_PUSHES);
    ASSERT_TRUE(qw_input_mouse(outer, WM_LBUTTONUP, 0, 150 - rect_of(outer).left, 5));
    qwt_pump();
    EXPECT_EQ(position(outer), 150);
    EXPECT_EQ(position(inner), 250);
    // A host notified of every live step, then of the final move.
    bool live = false;
    for (const SplitMoveNote &m : split_moves) live |= m.mode == SPLIT_MOVE_LIVE && m.id == 1;
    EXPECT_TRUE(live);
    EXPECT_EQ(split_moves.back().mode, SPLIT_MOVE_FINAL);
}

// The docking hit test: near a pane's left edge in its upper left, top only above the pane's
// diagonal, else left; deeper than the hit size inside, nothing; a side the split is pinned
// against is refused.
TEST_F(SplitTree, DockingHitTest) {
    QwHwnd a = pane(1), b = pane(2), dragged = pane(9);
    QwHwnd bar = add(host, (int64_t)a, (int64_t)b, 200, 10, SPLIT_VERTICAL);
    ASSERT_NE(bar, 0u);
    const struct {
        int32_t x, y, code, found;
    } cases[] = {
        {5, 3, 3, 1},        // above the diagonal: top
        {5, 20, 6, 1},       // below it: left
        {5, 297, 9, 1},      // the lower left: bottom
        {100, 150, -1, 0},   // deep inside
        {195, 150, 12, 1},   // near the right edge of the left pane
        {220, 150, 6, 1},    // the right pane (202..400), near its left edge
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(std::to_string(c.x) + "," + std::to_string(c.y));
        SplitDockRequest q{};
        q.point = QwPoint{c.x, c.y};
        EXPECT_EQ(qw_send(host, SPLIT_MSG_DOCK_HIT, dragged, (int64_t)&q), c.found);
        EXPECT_EQ(q.code, c.code);
    }
    SplitDockRequest q{};
    q.point = QwPoint{5, 20};
    qw_send(host, SPLIT_MSG_DOCK_HIT, dragged, (int64_t)&q);
    EXPECT_EQ(q.pane.left, 0);
    EXPECT_EQ(q.pane.right, 199);
    // Pinned near, the split refuses the left side of its panes.
    split_pin(split_bar_node(bar), SPLIT_PIN_NEAR);
    q = SplitDockRequest{};
    q.point = QwPoint{5, 20};
    EXPECT_EQ(qw_send(host, SPLIT_MSG_DOCK_HIT, dragged, (int64_t)&q), 0);
    // The dragged window's own pane is out of the test: the point falls in its sibling's area.
    split_pin(split_bar_node(bar), 0);
    q = SplitDockRequest{};
    q.point = QwPoint{250, 3};
    EXPECT_EQ(qw_send(host, SPLIT_MSG_DOCK_HIT, b, (int64_t)&q), 1);
    EXPECT_EQ(q.pane.right, 400);
    EXPECT_EQ(qw_send(host, SPLIT_MSG_COUNT_NODES, 0, 0), 3);  // put back
}

// -1 for a window takes the visible window under the point; removing a pane lets the sibling
// take over the split; the counts of nodes and bars; requests without a pane or node.
TEST_F(SplitTree, AddingAndRemovingPanes) {
    QwHwnd under = pane(1), hidden = pane(2), b = pane(3);
    qw_set_window_pos(under, 0, 0, 0, 100, 100, SWP_NOZORDER);
    qw_set_window_pos(hidden, 0, 0, 0, 100, 100, SWP_NOZORDER);
    qw_show_window(hidden, SW_HIDE);
    QwHwnd bar = add(host, -1, (int64_t)b, 50, 50, SPLIT_VERTICAL);
    ASSERT_NE(bar, 0u);
    uint64_t panes[2] = {0, 0};
    ASSERT_EQ(qw_send(bar, SPLIT_BAR_GET_PANES, 0, (int64_t)panes), 1);
    EXPECT_EQ(panes[0], under);
    EXPECT_EQ(panes[1], b);
    EXPECT_EQ(qw_send(host, SPLIT_MSG_COUNT_NODES, 0, 0), 3);
    EXPECT_EQ(qw_send(host, SPLIT_MSG_COUNT_BARS, 0, 0), 1);
    EXPECT_EQ(qw_send(host, SPLIT_MSG_BAR_OF, 0, b), (int64_t)bar);
    uint32_t f = 0;
    ASSERT_EQ(qw_send(host, SPLIT_MSG_PANE_FLAGS, b, (int64_t)&f), 1);
    EXPECT_EQ(f & (SPLIT_VERTICAL | SPLIT_SECOND_PANE), SPLIT_VERTICAL | SPLIT_SECOND_PANE);
    // A second split in the right pane; then the left pane goes and the right split takes the root.
    QwHwnd c = pane(4);
    QwHwnd inner = add(host, (int64_t)b, (int64_t)c, 200, 150, 0, 8);
    ASSERT_NE(inner, 0u);
    EXPECT_EQ(qw_send(host, SPLIT_MSG_COUNT_NODES, 0, 0), 5);
    EXPECT_EQ(qw_send(host, SPLIT_MSG_PREVIOUS_PANE, 0, c), (int64_t)b);
    EXPECT_EQ(qw_send(host, SPLIT_MSG_REMOVE_PANE, 0, under), 1);
    EXPECT_FALSE(qw_is_window(bar));
    EXPECT_EQ(qw_send(host, SPLIT_MSG_COUNT_NODES, 0, 0), 3);
    EXPECT_EQ(qw_send(host, SPLIT_MSG_COUNT_BARS, 0, 0), 1);
    EXPECT_EQ(rect_of(b).right, 400);
    EXPECT_EQ(rect_of(b).left, 0);
    EXPECT_EQ(rect_of(b).bottom, 149);
    EXPECT_EQ(split_bar_node(inner)->parent, nullptr);
    // Windows without a pane, bars without a node.
    EXPECT_EQ(qw_send(host, SPLIT_MSG_REMOVE_PANE, 0, under), 0);
    EXPECT_EQ(qw_send(host, SPLIT_MSG_BAR_OF, 0, hidden), 0);
    EXPECT_EQ(qw_send(host, SPLIT_MSG_PANE_MIN, hidden, 10), 0);
    QwHwnd bare = qw_create_window(0, split_bar_class(), u"", WS_CHILD, 0, 0, 3, 10, host, 0, 0);
    int32_t out = 5;
    EXPECT_EQ(qw_send(bare, SPLIT_BAR_GET_ID, 0, 0), -1);
    EXPECT_EQ(qw_send(bare, SPLIT_BAR_GET_POSITION, 0, (int64_t)&out), 0);
    EXPECT_EQ(qw_send(bare, SPLIT_BAR_BEGIN_DRAG, 0, 0), 0);
    EXPECT_EQ(qw_send(bare, SPLIT_BAR_SET_POSITION, 0, 20), 0);
    // The bar of the root's split going takes the whole tree with it.
    EXPECT_EQ(qw_send(inner, SPLIT_BAR_REMOVE, 0, 0), 1);
    EXPECT_FALSE(qw_is_window(inner));
    EXPECT_EQ(qw_send(host, SPLIT_MSG_COUNT_NODES, 0, 0), 1);
    EXPECT_FALSE(split_has_splits(host));
}

namespace {

// A stored layout's record i: its three links.
void splittest_links(std::string &s, int32_t i, int64_t parent, int64_t first, int64_t second) {
    int64_t l[3] = {parent, first, second};
    memcpy(&s[8 + (size_t)i * SPLIT_RECORD_SIZE], l, sizeof l);
}

}  // namespace

// Saving gives the records in visiting order, the root last; restoring into another host makes
// the same bars and panes from the windows the host gives; NoSplitters stops it; positions past
// the client area are pulled in; a damaged string is refused and the tree kept.
TEST_F(SplitTree, SavedLayouts) {
    QwHwnd a = pane(11), b = pane(12), c = pane(13);
    add(host, (int64_t)a, (int64_t)b, 100, 10, SPLIT_VERTICAL, 1);
    add(host, (int64_t)b, (int64_t)c, 250, 200, 0, 2);
    std::string s = split_save(host);
    ASSERT_EQ(s.size(), 8u + 5 * 96);
    int32_t head[2];
    memcpy(head, s.data(), 8);
    EXPECT_EQ(head[0], 5);
    EXPECT_EQ(head[1], 96);
    SplitNode last;
    memcpy(&last, s.data() + 8 + 4 * 96, 96);
    EXPECT_EQ((int64_t)last.parent, -1);
    EXPECT_EQ(last.position, 100);
    SplitNode first;
    memcpy(&first, s.data() + 8, 96);
    EXPECT_EQ(first.content, 11u);  // the identity of window a
    EXPECT_TRUE(split_layout_check(s));

    QwHwnd other = make_host(400, 300);
    QwHwnd a2 = pane(11, other), b2 = pane(12, other), c2 = pane(13, other);
    // Visiting order: a, b, c, the inner split, the root.
    split_restore_windows = {a2, b2, c2, 0, 0};
    ASSERT_EQ(split_restore(other, s), 1);
    EXPECT_EQ(qw_send(other, SPLIT_MSG_COUNT_NODES, 0, 0), 5);
    EXPECT_EQ(qw_send(other, SPLIT_MSG_COUNT_BARS, 0, 0), 2);
    QwHwnd bar = (QwHwnd)qw_send(other, SPLIT_MSG_BAR_OF, 0, a2);
    ASSERT_NE(bar, 0u);
    EXPECT_EQ(position(bar), 100);
    QwRect cr{};
    qw_get_window_rect(c2, &cr);
    EXPECT_EQ(cr.top, 202);

    // Nothing done with NoSplitters set.
    QwHwnd third = make_host(400, 300);
    setenv("NoSplitters", "1", 1);
    EXPECT_EQ(split_restore(third, s), 0);
    unsetenv("NoSplitters");
    EXPECT_FALSE(split_has_splits(third));

    // A position beyond the client area comes inside it.
    std::string wide = s;
    SplitNode root = last;
    root.position = 5000;
    memcpy(&wide[8 + 4 * 96], &root, 96);
    split_restore_windows = {pane(11, third), pane(12, third), pane(13, third), 0, 0};
    ASSERT_EQ(split_restore(third, wide), 1);
    QwHwnd wbar = (QwHwnd)qw_send(third, SPLIT_MSG_BAR_OF, 0, split_restore_windows[0]);
    EXPECT_EQ(position(wbar), 400 - 1);

    // Damaged strings: each refused, the host's tree as it was.
    std::vector<std::string> bad;
    bad.push_back(s.substr(0, s.size() - 1));  // too short for its count
    {
        std::string t = s;
        int32_t size = 95;
        memcpy(&t[4], &size, 4);
        bad.push_back(t);
    }
    {
        std::string t = s;  // a link beyond the count
        splittest_links(t, 0, 17, -1, -1);
        bad.push_back(t);
    }
    {
        std::string t = s;  // two roots
        splittest_links(t, 0, -1, -1, -1);
        bad.push_back(t);
    }
    {
        std::string t = s;  // a child named by two parents
        splittest_links(t, 3, 4, 1, 1);
        bad.push_back(t);
    }
    {
        std::string t = s;  // a cycle: the inner split its own parent's parent
        splittest_links(t, 3, 3, 1, 2);
        bad.push_back(t);
    }
    {
        std::string t = s;
        int32_t count = 1;
        memcpy(&t[0], &count, 4);
        bad.push_back(t);
    }
    for (size_t i = 0; i < bad.size(); i++) {
        SCOPED_TRACE(i);
        EXPECT_FALSE(split_layout_check(bad[i]));
        EXPECT_EQ(split_restore(other, bad[i]), 0);
        EXPECT_EQ(qw_send(other, SPLIT_MSG_COUNT_NODES, 0, 0), 5);
        EXPECT_EQ(position(bar), 100);
    }
}

// The bar window: the sizing cursor by orientation, a custom colour painted and read back.
TEST_F(SplitTree, BarCursorAndColour) {
    QwHwnd a = pane(1), b = pane(2), c = pane(3);
    QwHwnd across = add(host, (int64_t)a, (int64_t)b, 200, 10, SPLIT_VERTICAL);
    QwHwnd down = add(host, (int64_t)b, (int64_t)c, 300, 150, 0);
    ASSERT_TRUE(across && down);
    ASSERT_TRUE(qw_input_mouse(across, WM_MOUSEMOVE, 0, 1, 50));
    EXPECT_EQ(qw_cursor_id(qw_get_cursor()), IDC_SIZEWE);
    ASSERT_TRUE(qw_input_mouse(down, WM_MOUSEMOVE, 0, 50, 1));
    EXPECT_EQ(qw_cursor_id(qw_get_cursor()), IDC_SIZENS);
    qwt_pump();

    const uint32_t red = 0x0000FF;
    ASSERT_EQ(qw_send(across, GUI_MSG_SPLITTER_COLOUR, 0, (int64_t)&red), 1);
    uint32_t got = 1;
    ASSERT_EQ(qw_send(across, SPLIT_BAR_GET_COLOUR, 0, (int64_t)&got), 1);
    EXPECT_EQ(got, red);
    qw_update_window(across);
    QwHdc dc = qw_get_dc(across);
    EXPECT_EQ(qwt_dc_pixel(dc, 1, 40), red);
    qw_release_dc(across, dc);
    ASSERT_EQ(qw_send(across, GUI_MSG_SPLITTER_COLOUR, 0, 0), 1);
    qw_update_window(across);
    dc = qw_get_dc(across);
    EXPECT_EQ(qwt_dc_pixel(dc, 1, 40), qw_get_sys_color(COLOR_BTNFACE));
    qw_release_dc(across, dc);
}

// Pressing and releasing without moving leaves the split; with full-window dragging off only
// an inverted bar moves (drawn twice at each step) and the panes change on release; losing the
// capture ends a drag like a release; a second drag cannot start during one.
TEST_F(SplitTree, DragsWithAndWithoutFullWindows) {
    QwHwnd a = pane(1), b = pane(2);
    QwHwnd bar = add(host, (int64_t)a, (int64_t)b, 200, 10, SPLIT_VERTICAL);
    split_moves.clear();
    drag(bar, {});
    EXPECT_EQ(position(bar), 200);
    EXPECT_EQ(rect_of(a).right, 199);

    qwt_set_system_parameter(SPI_GETDRAGFULLWINDOWS, 0);
    ASSERT_TRUE(qw_input_mouse(bar, WM_LBUTTONDOWN, MK_LBUTTON, 1, 5));
    qwt_pump();
    EXPECT_EQ(qw_get_capture(), bar);
    EXPECT_TRUE(qw_get_clip_cursor(nullptr));
    EXPECT_EQ(qw_send(bar, SPLIT_BAR_BEGIN_DRAG, 0, 0), 0);  // one drag at a time
    size_t before = qw_display_list(host).size();
    ASSERT_TRUE(qw_input_mouse(bar, WM_MOUSEMOVE, MK_LBUTTON, 1 - 50, 5));
    qwt_pump();
    EXPECT_EQ(position(bar), 200);  // the panes wait for the release
    EXPECT_EQ(rect_of(a).right, 199);
    // The old tracking bar erased and the new one drawn, both inverted rectangles.
    const std::vector<QwDraw> &list = qw_display_list(host);
    int inverted = 0;
    for (size_t i = before; i < list.size(); i++) inverted += list[i].kind == QW_DRAW_SHAPE && list[i].shape == QW_SHAPE_RECT && list[i].rop2 == R2_NOT;
    EXPECT_EQ(inverted, 2);
    // Losing the capture ends it: the split moves to where the tracking bar was.
    qw_release_capture();
    qwt_pump();
    EXPECT_EQ(split_bar_dragging(), 0u);
    EXPECT_EQ(position(bar), 150);
    EXPECT_EQ(rect_of(a).right, 149);
    EXPECT_FALSE(qw_get_clip_cursor(nullptr));
    EXPECT_EQ(split_moves.back().mode, SPLIT_MOVE_FINAL);
    // No live move was reported for that drag.
    for (const SplitMoveNote &m : split_moves) EXPECT_NE(m.mode, SPLIT_MOVE_LIVE);
    EXPECT_GE(split_tracks, 2);
}

// ClipCursor holds the pointer inside its rectangle until it is released.
TEST(QwinClipCursor, HoldsThePointerInside) {
    qwt_reset();
    QwRect r{10, 20, 110, 220};
    ASSERT_TRUE(qw_clip_cursor(&r));
    QwRect got{};
    EXPECT_TRUE(qw_get_clip_cursor(&got));
    EXPECT_EQ(got.left, r.left);
    EXPECT_EQ(got.bottom, r.bottom);
    qw_set_cursor_pos(500, 0);
    QwPoint p{};
    qw_get_cursor_pos(&p);
    EXPECT_EQ(p.x, 109);
    EXPECT_EQ(p.y, 20);
    ASSERT_TRUE(qw_clip_cursor(nullptr));
    EXPECT_FALSE(qw_get_clip_cursor(nullptr));
    qw_set_cursor_pos(500, 0);
    qw_get_cursor_pos(&p);
    EXPECT_EQ(p.x, 500);
    qwt_reset();
}
