// Drop shadows of comment windows (two black strips along the right and bottom edges, kept under
// keys 44 and 45, moved with the window, gone with it) and the screen drawing window (the
// screen's DC without composition; with it one transparent topmost window at a time).
#include <gtest/gtest.h>

#include <array>

#include "controls/pictures/dropshadow.h"
#include "gui/windows/winprops.h"
#include "host/window/layered.h"
#include "host/window/monitor.h"
#include "qwtest.h"

namespace {

using Box = std::array<int32_t, 4>;  // left, top, right, bottom
Box ds_box(const QwRect &r) { return Box{r.left, r.top, r.right, r.bottom}; }

struct DropShadow : ::testing::Test {
    QwHwnd parent = 0, comment = 0;
    void SetUp() override {
        qwtest_begin(u"DropShadowTest", nullptr);
        parent = qw_create_window(0, u"DropShadowTest", u"", WS_POPUP | WS_VISIBLE, 100, 100, 300, 200, 0, 0, 0);
        comment = qw_create_window(0, u"DropShadowTest", u"", WS_CHILD | WS_VISIBLE, 10, 20, 50, 30, parent, 0, 0);
    }
    void TearDown() override {
        wprop_clear();
        qwtest_end();
    }
    // A strip's rectangle in the parent's client coordinates.
    Box place(int key) {
        QwHwnd strip = (QwHwnd)wprop_get(comment, key);
        QwRect r{};
        EXPECT_NE(strip, 0u);
        EXPECT_EQ(qw_get_parent(strip), parent);
        qw_get_window_rect(strip, &r);
        QwPoint a{r.left, r.top}, b{r.right, r.bottom};
        qw_screen_to_client(parent, &a);
        qw_screen_to_client(parent, &b);
        return Box{a.x, a.y, b.x, b.y};
    }
};

TEST_F(DropShadow, StripsAlongTheRightAndBottomEdgesFollowTheWindow) {
    size_t windows = qw_window_count();
    ASSERT_TRUE(shadow_create(comment, parent));
    EXPECT_EQ(qw_window_count(), windows + 2);
    // Right: (right, top + 2), 2 × (height − 2); bottom: (left + 2, bottom), width × 2.
    EXPECT_EQ(place(WPROP_SHADOW_RIGHT), (Box{60, 22, 62, 50}));
    EXPECT_EQ(place(WPROP_SHADOW_BOTTOM), (Box{12, 50, 62, 52}));
    QwHwnd right = (QwHwnd)wprop_get(comment, WPROP_SHADOW_RIGHT);
    EXPECT_FALSE(qw_is_window_visible(right));
    EXPECT_EQ(qw_get_window_long(right, GWL_STYLE) & (WS_CHILD | WS_CLIPSIBLINGS), WS_CHILD | WS_CLIPSIBLINGS);
    EXPECT_EQ(qw_get_window_long(right, GWL_EXSTYLE), (int64_t)(WS_EX_TOOLWINDOW | WS_EX_NOPARENTNOTIFY));
    // Shown, a strip paints black.
    qw_show_window(right, SW_SHOWNA);
    qw_update_window(right);
    QwHdc dc = qw_get_dc(right);
    EXPECT_EQ(qw_get_pixel(dc, 1, 5), QW_RGB(0, 0, 0));
    qw_release_dc(right, dc);
    // Moved and resized: the strips follow (the right one the whole height now).
    qw_move_window(comment, 30, 40, 60, 20, true);
    shadow_follow(comment);
    EXPECT_EQ(place(WPROP_SHADOW_RIGHT), (Box{90, 42, 92, 62}));
    EXPECT_EQ(place(WPROP_SHADOW_BOTTOM), (Box{32, 60, 92, 62}));
    // Made again: the earlier strips go first.
    ASSERT_TRUE(shadow_create(comment, parent));
    EXPECT_EQ(qw_window_count(), windows + 2);
    EXPECT_FALSE(qw_is_window(right));
    shadow_destroy(comment);
    EXPECT_EQ(qw_window_count(), windows);
    EXPECT_EQ(wprop_get(comment, WPROP_SHADOW_BOTTOM), 0u);
}

TEST_F(DropShadow, WithoutTheFlagNothingFollows) {
    size_t windows = qw_window_count();
    qw_move_window(comment, 30, 40, 60, 20, true);
    shadow_follow(comment);
    EXPECT_EQ(qw_window_count(), windows);
    EXPECT_EQ(wprop_get(comment, WPROP_SHADOW_RIGHT), 0u);
    EXPECT_EQ(wprop_get(comment, WPROP_SHADOW_BOTTOM), 0u);
    // On the desktop the comment's screen rectangle is used as it is.
    QwHwnd popup = qw_create_window(0, u"DropShadowTest", u"", WS_POPUP, 400, 300, 20, 10, 0, 0, 0);
    ASSERT_TRUE(shadow_create(popup, 0));
    QwRect r;
    qw_get_window_rect((QwHwnd)wprop_get(popup, WPROP_SHADOW_BOTTOM), &r);
    EXPECT_EQ(ds_box(r), (Box{402, 310, 422, 312}));
    shadow_destroy(popup);
}

TEST_F(DropShadow, TheScreenWindowOnlyWithComposition) {
    size_t windows = qw_window_count(), dcs = qw_dc_count();
    // Without composition: the screen's own DC, no window.
    QwHdc screen = screen_dc_get();
    ASSERT_NE(screen, 0u);
    EXPECT_EQ(qw_window_count(), windows);
    QwHdc again = screen_dc_get();
    EXPECT_NE(again, 0u);
    screen_dc_release(again);
    screen_dc_release(screen);
    EXPECT_EQ(qw_dc_count(), dcs);
    // With it: one transparent topmost window over the virtual screen (here two monitors, one
    // left of the primary), keyed on its grey, its DC's origin the virtual screen's.
    const QwRect monitors[] = {{0, 0, 1920, 1080}, {-1280, 0, 0, 1024}};
    ASSERT_TRUE(qwt_set_monitors(monitors, monitors, 2));
    qwt_composition = true;
    QwHdc dc = screen_dc_get();
    ASSERT_NE(dc, 0u);
    EXPECT_EQ(qw_window_count(), windows + 1);
    EXPECT_EQ(screen_dc_get(), 0u) << "a second one while the first is out";
    QwHwnd w = qw_window_from_dc(dc);
    ASSERT_NE(w, 0u);
    EXPECT_EQ(qw_get_window_long(w, GWL_EXSTYLE),
              (int64_t)(WS_EX_LAYERED | WS_EX_TOOLWINDOW | WS_EX_TRANSPARENT | WS_EX_TOPMOST));
    EXPECT_TRUE(qw_is_window_visible(w));
    QwRect r;
    qw_get_window_rect(w, &r);
    int32_t x = qw_get_system_metrics(SM_XVIRTUALSCREEN), y = qw_get_system_metrics(SM_YVIRTUALSCREEN);
    EXPECT_EQ(ds_box(r), (Box{x, y, x + qw_get_system_metrics(SM_CXVIRTUALSCREEN), y + qw_get_system_metrics(SM_CYVIRTUALSCREEN)}));
    QwPoint org{};
    qw_get_window_org_ex(dc, &org);
    EXPECT_EQ(org.x, -1280) << "drawn in screen coordinates";
    EXPECT_EQ(org.y, 0);
    QwLayered attrs{};
    ASSERT_TRUE(qw_get_layered_window_attributes(w, &attrs));
    EXPECT_EQ(attrs.key, QW_RGB(0x80, 0x80, 0x80));
    EXPECT_EQ(attrs.flags, LWA_COLORKEY);
    screen_dc_release(dc);
    EXPECT_FALSE(qw_is_window(w));
    EXPECT_EQ(qw_dc_count(), dcs);
    // Released, the next one is made afresh.
    QwHdc next = screen_dc_get();
    EXPECT_NE(next, 0u);
    screen_dc_release(next);
    EXPECT_EQ(qw_window_count(), windows);
}

}  // namespace
