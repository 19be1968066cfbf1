// qwin's monitors (the default screen, a test's two monitors, the nearest one, the virtual
// screen), the fitting of saved rectangles to them, and DragDetect over the driver's pointer.
#include <gtest/gtest.h>

#include "config.h"
#include "host/draw/syscolor.h"
#include "host/window/input.h"
#include "host/window/monitor.h"
#include "host/window/msgloop.h"
#include "host/window/qwin_test.h"
#include "session/dlgsub.h"
#include "qwtest.h"

namespace {

int64_t qwmon_proc(QwHwnd h, uint32_t msg, uint64_t wp, int64_t lp) { return qw_def_window_proc(h, msg, wp, lp); }

struct QwMonitors : ::testing::Test {
    void SetUp() override { qwtest_begin(u"QwMon", qwmon_proc); }
    void TearDown() override { qwtest_end(); }
};

bool qwmon_equal(const QwRect &a, const QwRect &b) {
    return a.left == b.left && a.top == b.top && a.right == b.right && a.bottom == b.bottom;
}

// Two monitors: the primary of 1920 by 1080 and one of 1280 by 1024 to its left, 200 pixels lower.
const QwRect QWMON_RECTS[2] = {{0, 0, 1920, 1080}, {-1280, 200, 0, 1224}};
const QwRect QWMON_WORK[2] = {{0, 0, 1920, 1040}, {-1280, 230, 0, 1224}};

TEST_F(QwMonitors, OneScreenByDefault) {
    QwMonitor m = qw_monitor_from_point({10, 10}, MONITOR_DEFAULTTONULL);
    ASSERT_NE(m, 0u);
    QwMonitorInfo mi{sizeof(QwMonitorInfo), {}, {}, 0};
    ASSERT_TRUE(qw_get_monitor_info(m, &mi));
    EXPECT_TRUE(qwmon_equal(mi.rcMonitor, QwRect{0, 0, 1920, 1080}));
    EXPECT_TRUE(qwmon_equal(mi.rcWork, QwRect{0, 0, 1920, 1040}));
    EXPECT_EQ(mi.dwFlags, MONITORINFOF_PRIMARY);
    EXPECT_EQ(qw_screen_dpi(), 96);
    const int32_t metrics[][2] = {{SM_CXSCREEN, 1920}, {SM_CYSCREEN, 1080}, {SM_XVIRTUALSCREEN, 0},
                                  {SM_YVIRTUALSCREEN, 0}, {SM_CXVIRTUALSCREEN, 1920}, {SM_CYVIRTUALSCREEN, 1080},
                                  {SM_CMONITORS, 1},  {SM_CXDRAG, 4},       {SM_CYDRAG, 4}};
    for (const auto &mv : metrics) EXPECT_EQ(qw_get_system_metrics(mv[0]), mv[1]) << "metric " << mv[0];
    // Off the screen: the flags decide.
    EXPECT_EQ(qw_monitor_from_point({-5, 5}, MONITOR_DEFAULTTONULL), 0u);
    EXPECT_EQ(qw_monitor_from_point({-5, 5}, MONITOR_DEFAULTTOPRIMARY), m);
    EXPECT_EQ(qw_monitor_from_point({5000, 5}, MONITOR_DEFAULTTONEAREST), m);
    // Refusals: an unknown handle, a short record, a null record, a stale window.
    EXPECT_FALSE(qw_get_monitor_info(m + 1, &mi));
    EXPECT_FALSE(qw_get_monitor_info(0, &mi));
    EXPECT_FALSE(qw_get_monitor_info(m, nullptr));
    QwMonitorInfo small{sizeof(QwMonitorInfo) - 4, {}, {}, 0};
    EXPECT_FALSE(qw_get_monitor_info(m, &small));
    EXPECT_EQ(qw_monitor_from_window(12345, MONITOR_DEFAULTTONEAREST), 0u);
}

TEST_F(QwMonitors, TwoSideBySideAndTheNearest) {
    EXPECT_FALSE(qwt_set_monitors(QWMON_RECTS, QWMON_WORK, 0));
    const QwRect bad_work[2] = {QWMON_WORK[0], {-1300, 230, 0, 1224}};  // outside its monitor
    EXPECT_FALSE(qwt_set_monitors(QWMON_RECTS, bad_work, 2));
    EXPECT_EQ(qw_get_system_metrics(SM_CMONITORS), 1) << "a refused layout changes nothing";
    ASSERT_TRUE(qwt_set_monitors(QWMON_RECTS, QWMON_WORK, 2));
    QwMonitor primary = qw_monitor_from_point({0, 0}, MONITOR_DEFAULTTONULL);
    QwMonitor left = qw_monitor_from_point({-1, 200}, MONITOR_DEFAULTTONULL);
    ASSERT_NE(left, 0u);
    EXPECT_NE(left, primary);
    QwMonitorInfo mi{sizeof(QwMonitorInfo), {}, {}, 0};
    ASSERT_TRUE(qw_get_monitor_info(left, &mi));
    EXPECT_TRUE(qwmon_equal(mi.rcWork, QWMON_WORK[1]));
    EXPECT_EQ(mi.dwFlags, 0u);
    // The virtual screen spans both.
    const int32_t metrics[][2] = {{SM_XVIRTUALSCREEN, -1280}, {SM_YVIRTUALSCREEN, 0}, {SM_CXVIRTUALSCREEN, 3200},
                                  {SM_CYVIRTUALSCREEN, 1224}, {SM_CMONITORS, 2},       {SM_CXSCREEN, 1920}};
    for (const auto &mv : metrics) EXPECT_EQ(qw_get_system_metrics(mv[0]), mv[1]) << "metric " << mv[0];
    // Points on neither: the nearest one answers.
    struct {
        QwPoint p;
        QwMonitor expected;
    } const nearest[] = {
        {{-10, 100}, primary},   // above the left monitor, beside the primary's edge
        {{-10, 1300}, left},     // below both, under the left one
        {{-600, -50}, left},     // 250 above the left one, 600 beside the primary
        {{2500, 2000}, primary},
    };
    for (const auto &c : nearest) {
        EXPECT_EQ(qw_monitor_from_point(c.p, MONITOR_DEFAULTTONULL), 0u);
        EXPECT_EQ(qw_monitor_from_point(c.p, MONITOR_DEFAULTTONEAREST), c.expected) << c.p.x << "," << c.p.y;
    }
    // A window belongs where most of it lies; a child where its top-level window does.
    QwHwnd w = qw_create_window(0, u"QwMon", u"", WS_OVERLAPPED, -900, 300, 1000, 200, 0, 0, 0);
    QwHwnd child = qw_create_window(0, u"QwMon", u"", WS_CHILD, 950, 0, 10, 10, w, 0, 0);
    EXPECT_EQ(qw_monitor_from_window(w, MONITOR_DEFAULTTONULL), left);
    EXPECT_EQ(qw_monitor_from_window(child, MONITOR_DEFAULTTONULL), left);
    qw_move_window(w, -200, 300, 1000, 200, false);
    EXPECT_EQ(qw_monitor_from_window(w, MONITOR_DEFAULTTONULL), primary);
    // The reset puts the one screen back.
    qwt_reset();
    EXPECT_EQ(qw_get_system_metrics(SM_CMONITORS), 1);
    EXPECT_EQ(qw_get_system_metrics(SM_XVIRTUALSCREEN), 0);
}

TEST_F(QwMonitors, SavedRectanglesFitTheNearestWorkArea) {
    ASSERT_TRUE(qwt_set_monitors(QWMON_RECTS, QWMON_WORK, 2));
    struct {
        ConfigRect in, out;
    } const cases[] = {
        {{100, 1000, 400, 1100}, {100, 940, 400, 1040}},        // below the primary's work area
        {{-1000, 100, -700, 400}, {-1000, 230, -700, 530}},     // mostly on the left one, above its work area
        {{-2000, 500, -1500, 600}, {-1280, 500, -780, 600}},    // left of everything: the left one
        {{5000, 5000, 5200, 5100}, {1720, 940, 1920, 1040}},    // far off: the nearest, the primary
        {{0, 0, 3000, 2000}, {0, 0, 3000, 2000}},               // larger than the work area: at its top-left, size kept
    };
    for (const auto &c : cases) {
        ConfigRect r = c.in;
        fit_rect_to_monitor(&r);
        EXPECT_TRUE(r.left == c.out.left && r.top == c.out.top && r.right == c.out.right && r.bottom == c.out.bottom)
            << c.in.left << "," << c.in.top << " → " << r.left << "," << r.top << "," << r.right << "," << r.bottom;
    }
}

// A rectangle kept beside a point (a tip, a list under the caret): shifted onto the work area
// of the monitor nearest the point; when that leaves it left of the point it goes above the
// point if it fits there, else below it by the gap.
TEST_F(QwMonitors, PointedRectanglesGoAboveOrBelowThePoint) {
    ASSERT_TRUE(qwt_set_monitors(QWMON_RECTS, QWMON_WORK, 2));
    struct {
        QwPoint at;
        int32_t gap;
        ConfigRect in, out;
    } const cases[] = {
        {{500, 500}, 10, {500, 500, 700, 600}, {500, 500, 700, 600}},      // fits: unchanged
        {{500, 1000}, 10, {500, 1000, 700, 1100}, {500, 940, 700, 1040}},  // only up: still right of the point
        {{1850, 500}, 10, {1850, 500, 2050, 600}, {1720, 400, 1920, 500}}, // shifted left: above the point
        {{1850, 50}, 10, {1850, 50, 2050, 150}, {1720, 60, 1920, 160}},    // no room above: below by the gap
        {{-100, 300}, 0, {-100, 300, 200, 400}, {-300, 300, 0, 400}},      // the left monitor's own work area
    };
    for (const auto &c : cases) {
        ConfigRect r = c.in;
        fit_rect_to_monitor(c.at, &r, c.gap);
        EXPECT_TRUE(r.left == c.out.left && r.top == c.out.top && r.right == c.out.right && r.bottom == c.out.bottom)
            << c.in.left << "," << c.in.top << " → " << r.left << "," << r.top << "," << r.right << "," << r.bottom;
    }
}

// DragDetect reads what the driver queued after the press at (50, 50).
TEST_F(QwMonitors, DragDetectFollowsTheQueuedPointer) {
    QwHwnd w = qw_create_window(0, u"QwMon", u"", WS_OVERLAPPED | WS_VISIBLE, 100, 100, 300, 300, 0, 0, 0);
    qwt_pump();
    QwPoint press = {50, 50};
    qw_client_to_screen(w, &press);
    struct Move {
        uint32_t msg;
        int32_t x, y;
    };
    struct {
        std::vector<Move> queued;
        bool drag;
        uint32_t left_first;  // the message left at the head of the queue (0: none)
    } const cases[] = {
        {{{WM_MOUSEMOVE, 53, 54}, {WM_MOUSEMOVE, 55, 50}}, true, 0},       // 5 across: beyond 4
        {{{WM_MOUSEMOVE, 50, 45}}, true, 0},                               // 5 up
        {{{WM_MOUSEMOVE, 54, 46}, {WM_LBUTTONUP, 54, 46}}, false, WM_LBUTTONUP},  // within, then up
        {{{WM_LBUTTONUP, 50, 50}, {WM_MOUSEMOVE, 90, 90}}, false, WM_LBUTTONUP},  // up before the move
        {{{WM_MOUSEMOVE, 52, 52}}, false, 0},                              // nothing more comes
    };
    for (const auto &c : cases) {
        for (const Move &m : c.queued) qw_input_mouse(w, m.msg, m.msg == WM_MOUSEMOVE ? MK_LBUTTON : 0, m.x, m.y);
        EXPECT_EQ(qw_drag_detect(w, press), c.drag) << c.queued.size() << " messages, first at " << c.queued[0].x;
        EXPECT_EQ(qw_get_capture(), 0u);
        QwMsg m;
        bool any = qw_peek(&m, 0, 0, 0, PM_NOREMOVE);
        EXPECT_EQ(any ? m.message : 0u, c.left_first);
        qwt_pump();
    }
    // Escape ends it; a stale window answers false at once.
    qw_input_key(w, true, 27, 0);
    qw_input_mouse(w, WM_MOUSEMOVE, MK_LBUTTON, 90, 90);
    EXPECT_FALSE(qw_drag_detect(w, press));
    qwt_pump();
    EXPECT_FALSE(qw_drag_detect(9999, press));
}

}  // namespace
