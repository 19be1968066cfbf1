// Touch gestures: qwin's gesture records and default processing, and the gesture events of GUI
// windows (which object gets them, the message their callbacks receive, the configuration).
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "err.h"
#include "gui/dialogs/gestures.h"
#include "gui/guiobj.h"
#include "guitest.h"
#include "harness.h"
#include "host/window/input.h"
#include "host/window/qwin_test.h"
#include "host/window/user.h"

namespace {

struct QwGestures : ::testing::Test {
    void SetUp() override { qwt_reset(); }
    void TearDown() override { qwt_reset(); }
};

int64_t gesture_seen_on = 0;
int64_t gesture_consumer(QwHwnd h, uint32_t msg, uint64_t wp, int64_t lp) {
    if (msg == WM_GESTURE) {
        gesture_seen_on = h;
        return 7;
    }
    return qw_def_window_proc(h, msg, wp, lp);
}

TEST_F(QwGestures, FunctionsOnlyWithATouchScreen) {
    EXPECT_EQ(qw_gesture_api(), nullptr);
    qwt_touch_present(true);
    const QwGestureApi *api = qw_gesture_api();
    ASSERT_NE(api, nullptr);
    QwHwnd top = qw_create_window(0, u"STATIC", u"", WS_OVERLAPPED, 0, 0, 100, 100, 0, 0, 0);
    const QwGestureConfig c[2] = {{3, 1, 0}, {4, 22, 8}};
    EXPECT_FALSE(api->set_config(top, 0, 2, c, 16)) << "entries are 12 bytes";
    EXPECT_TRUE(api->set_config(top, 0, 2, c, sizeof c[0]));
    ASSERT_EQ(qwt_gesture_config(top).size(), 2u);
    EXPECT_EQ(qwt_gesture_config(top)[1].dwWant, 22u);
    // A top-level window's default processing closes the handle; a record of the wrong size is
    // not filled.
    EXPECT_EQ(qwt_gesture(top, GID_ZOOM, GF_BEGIN, 5, 6, 42), 0);
    EXPECT_EQ(qwt_gesture_handles_open(), 0u);
    qwt_reset();
    EXPECT_EQ(qw_gesture_api(), nullptr) << "the reset takes the touch screen away";
}

TEST_F(QwGestures, DefaultProcessingPassesToTheParent) {
    qwt_touch_present(true);
    const QwClassInfo wc{u"GestureConsumer", gesture_consumer, 0, 0};
    qw_register_class(&wc);
    QwHwnd top = qw_create_window(0, u"GestureConsumer", u"", WS_OVERLAPPED, 0, 0, 100, 100, 0, 0, 0);
    QwHwnd child = qw_create_window(0, u"STATIC", u"", WS_CHILD | WS_VISIBLE, 0, 0, 50, 50, top, 0, 0);
    EXPECT_EQ(qwt_gesture(child, GID_PAN, 0, 1, 1, 0), 7);
    EXPECT_EQ(gesture_seen_on, (int64_t)top);
    EXPECT_EQ(qwt_gesture_handles_open(), 1u) << "the parent kept it";
    QwGestureInfo g{};
    g.cbSize = sizeof g;
    ASSERT_TRUE(qw_gesture_api()->get_info(0x6E57, &g));
    EXPECT_EQ(g.dwID, GID_PAN);
    EXPECT_TRUE(qw_gesture_api()->close_handle(0x6E57));
    EXPECT_FALSE(qw_gesture_api()->get_info(0x6E57, &g));
}

struct GuiGestures : ::testing::Test {
    int started = 0;
    void SetUp() override {
        guitest_begin();
        started = err_main_started;
        err_main_started = 1;
        qwt_touch_present(true);
        gesture_api_forget();
        guitest_run({u"'F'⎕WC'Form'('Coord' 'Pixel')('Posn' 10 20)('Size' 200 300)",
                     u"'F.B'⎕WC'Button'('Coord' 'Pixel')('Posn' 50 60)('Size' 40 80)", u"M←⍬",
                     u"⎕FX 'r←take m' 'M←m' 'r←0'"});
    }
    void TearDown() override {
        gesture_api_forget();
        err_main_started = started;
        guitest_end();
    }
    static QwPoint screen(Word index, int32_t x, int32_t y) {
        QwPoint p{x, y};
        qw_client_to_screen(guitest_hwnd(index), &p);
        return p;
    }
    static std::string last() { return guitest_run({u"⎕←M"}); }
};

TEST_F(GuiGestures, ChildWithoutBindingRaisesOnItsParent) {
    guitest_run({u"'F'⎕WS'Event' 'GestureZoom' 'take'"});
    Word b = guitest_index(u"F.B");
    QwPoint at = screen(b, 10, 20);
    EXPECT_EQ(qwt_gesture(guitest_hwnd(b), GID_ZOOM, GF_BEGIN, at.x, at.y, 0x00030002), 0);
    EXPECT_EQ(qwt_gesture_handles_open(), 0u) << "closed by the consumer";
    // Named as bound; (y x) in the Form's pixels (the Button's top left is at y 50, x 60).
    EXPECT_EQ(last(), " F  GestureZoom  1  70 70  2 3 \n");
}

TEST_F(GuiGestures, InnermostBinderUnderTheGesture) {
    guitest_run({u"'F'⎕WS'Event' 'GestureRotate' 'take'", u"'F.B'⎕WS'Event' 'GestureRotate' 'take'"});
    Word f = guitest_index(u"F"), b = guitest_index(u"F.B");
    QwPoint at = screen(b, 4, 8);
    qwt_gesture(guitest_hwnd(f), GID_ROTATE, GF_END, at.x, at.y, 32768);
    EXPECT_EQ(guitest_run({u"(1⊃M) (2⊃M) (3⊃M) (4⊃M) (0.0002>|5⊃M) (0<5⊃M)"}), " F.B  GestureRotate  4  8 4  1 1\n");
    // A point outside the Button: the Form's own.
    at = screen(f, 5, 5);
    qwt_gesture(guitest_hwnd(f), GID_ROTATE, 0, at.x, at.y, 32768);
    EXPECT_EQ(guitest_run({u"1⊃M"}), "F\n");
}

TEST_F(GuiGestures, UnboundOrRefusedGoesOnAndConfigIsSet) {
    Word f = guitest_index(u"F");
    QwPoint at = screen(f, 5, 5);
    // Nothing binds it: not consumed, default processing closes the handle.
    EXPECT_EQ(qwt_gesture(guitest_hwnd(f), GID_TWOFINGERTAP, 0, at.x, at.y, 0), 0);
    EXPECT_EQ(qwt_gesture_handles_open(), 0u);
    EXPECT_EQ(last(), "\n");
    // Ids that map to no event, and begin and end, raise nothing.
    guitest_run({u"'F'⎕WS'Event' 'All' 'take'"});
    qwt_gesture(guitest_hwnd(f), GID_BEGIN, 0, at.x, at.y, 0);
    qwt_gesture(guitest_hwnd(f), 9, 0, at.x, at.y, 0);
    EXPECT_EQ(last(), "\n");
    // WM_GESTURENOTIFY: zoom, pan (22, gutter 8) and rotate; not consumed.
    int64_t answer = 5;
    EXPECT_EQ(gui_gesture_event(f, guitest_hwnd(f), WM_GESTURENOTIFY, 0, 0, &answer), 0);
    std::vector<QwGestureConfig> c = qwt_gesture_config(guitest_hwnd(f));
    ASSERT_EQ(c.size(), 3u);
    EXPECT_EQ(c[0].dwID, GID_ZOOM);
    EXPECT_EQ(c[1].dwWant, 22u);
    EXPECT_EQ(c[1].dwBlock, 8u);
    EXPECT_EQ(c[2].dwID, GID_ROTATE);
    // Without the gesture functions nothing is recognised.
    qwt_touch_present(false);
    gesture_api_forget();
    EXPECT_EQ(gui_gesture_event(f, guitest_hwnd(f), WM_GESTURE, GID_ZOOM, 1, &answer), 0);
    EXPECT_EQ(answer, 5);
}

}  // namespace
