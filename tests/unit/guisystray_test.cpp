// The SysTrayItem from APL: its item in qwin's notification area (tip, icon, balloon), the
// shell's notifications played by the test driver arriving as the object's events and
// callbacks, the Popup menu on a left press that goes ahead, the wake-up posted to the hidden
// owner window, and the item and its window gone with the object.
#include <gtest/gtest.h>

#include <string>

#include "controls/pictures/picobjects.h"
#include "controls/systray.h"
#include "gui/create/create.h"
#include "guitest.h"
#include "host/system/shelltray.h"
#include "host/window/input.h"
#include "host/window/msgloop.h"

namespace {

int gst_tracks = 0;
int64_t gst_track(QwMenu, QwHwnd) {
    gst_tracks++;
    return 0;
}

class GuiSysTray : public ::testing::Test {
protected:
    void SetUp() override {
        guitest_begin();
        gst_tracks = 0;
        qwt_menu_driver = gst_track;
    }
    void TearDown() override {
        guitest_end();
        gui_unregister_classes();
    }
    Word index() { return guitest_index(u"S"); }
    QwHwnd window() { return guitest_hwnd(index()); }
    const QwTrayItem *item() { return qwt_tray_item(window(), (uint32_t)index()); }
    void notify(uint32_t notice) { ASSERT_TRUE(qwt_tray_notify(window(), (uint32_t)index(), notice)); }
    // The tray item's Popup: a Menu whose menu handle the test makes (menus have none of their own yet).
    void give_popup() {
        guitest_run({u"'S.M'⎕WC'Menu'", u"'S'⎕WS'Popup' 'S.M'"});
        QwMenu m = qw_create_menu();
        qw_append_menu(m, 0, 1, u"One");
        gui_rec_set_u64(guitest_rec(guitest_index(u"S.M")), GREC_OS_HANDLE, m);
    }
};

TEST_F(GuiSysTray, TheItemKeepsTheTipAndGoesWithTheObject) {
    guitest_run({u"'S'⎕WC'SysTrayItem' ('Tip' (100⍴'x'))"});
    QwHwnd w = window();
    ASSERT_NE(w, 0u);
    EXPECT_EQ(guitest_class_of(w).substr(0, 13), u"QuorvaSysTray");
    EXPECT_FALSE(qw_is_window_visible(w));
    ASSERT_NE(item(), nullptr);
    EXPECT_EQ(item()->tip, std::u16string(63, u'x'));
    EXPECT_EQ(item()->callback, SYSTRAY_WM_CALLBACK);
    guitest_run({u"'S'⎕WS'Tip' 'ready'"});
    EXPECT_EQ(item()->tip, u"ready");
    EXPECT_EQ(guitest_run({u"'S'⎕WG'Tip'"}), "ready\n");
    guitest_run({u"⎕EX'S'"});
    EXPECT_EQ(qwt_tray_count(), 0u);
    EXPECT_FALSE(qw_is_window(w));
}

TEST_F(GuiSysTray, TheIconFromIconObjAndFromWmSetIcon) {
    guitest_run({u"'I'⎕WC'Icon' ('CBits' (2 2⍴255)) ('Mask' (2 2⍴0))",
                 u"'J'⎕WC'Icon' ('CBits' (2 2⍴0)) ('Mask' (2 2⍴0))", u"'S'⎕WC'SysTrayItem' ('IconObj' 'I')"});
    uint64_t i = pic_image(guitest_index(u"I")), j = pic_image(guitest_index(u"J"));
    ASSERT_NE(i, 0u);
    EXPECT_EQ(item()->icon, i);
    EXPECT_EQ(qw_send(window(), WM_SETICON, 0, (int64_t)j), 1);
    EXPECT_EQ(item()->icon, j);
}

TEST_F(GuiSysTray, ALeftPressRaisesMouseDownAndOpensThePopupUnlessRefused) {
    guitest_run({u"answer←1 ⋄ cb←{⎕←⍵ ⋄ answer}",
                 u"'S'⎕WC'SysTrayItem' ('Event' ('MouseDown' 'cb') ('MouseUp' 1) ('MouseDblClick' 'cb'))"});
    give_popup();
    notify(WM_LBUTTONDOWN);
    // Each notification wakes the interpreter's wait through the hidden owner window.
    QwMsg m;
    EXPECT_TRUE(qw_peek(&m, (QwHwnd)hidden_parent_window(), SYSTRAY_WM_WAKE, SYSTRAY_WM_WAKE, 0));
    notify(WM_LBUTTONUP);
    EXPECT_EQ(guitest_run({u"r←⎕DQ'S'", u"r"}), " S  MouseDown  0 0 1 0\n S  MouseUp  0 0 1 0\n");
    EXPECT_EQ(gst_tracks, 1) << "the callback's 1 lets the menu open";

    guitest_run({u"answer←0"});
    notify(WM_LBUTTONDOWN);
    notify(WM_LBUTTONUP);
    guitest_run({u"r←⎕DQ'S'"});
    EXPECT_EQ(gst_tracks, 1) << "a callback answering 0 keeps the menu shut";

    guitest_run({u"answer←1"});
    qwt_set_key_state(VK_SHIFT, -128);
    notify(WM_RBUTTONDOWN);
    notify(WM_RBUTTONDBLCLK);
    notify(WM_RBUTTONUP);
    qwt_set_key_state(VK_SHIFT, 0);
    EXPECT_EQ(guitest_run({u"r←⎕DQ'S'", u"r"}),
              " S  MouseDown  0 0 2 1\n S  MouseDblClick  0 0 2 1\n S  MouseUp  0 0 2 1\n");
    EXPECT_EQ(gst_tracks, 1) << "the right button opens nothing";
}

TEST_F(GuiSysTray, WithoutACallbackTheMenuOpensAtOnce) {
    guitest_run({u"'S'⎕WC'SysTrayItem'"});
    give_popup();
    notify(WM_LBUTTONDOWN);
    EXPECT_EQ(gst_tracks, 1);
    notify(WM_MOUSEMOVE);
    notify(WM_MBUTTONDOWN);
    EXPECT_EQ(gst_tracks, 1);
}

TEST_F(GuiSysTray, BalloonsAndTheirEvents) {
    guitest_run({u"cb←{⎕←⍵ ⋄ 1}", u"'S'⎕WC'SysTrayItem' ('Event' ('BalloonShow' 'cb') ('BalloonHide' 'cb') "
                                  u"('BalloonTimeout' 'cb') ('BalloonUserClick' 1))"});
    EXPECT_EQ(guitest_run({u"2⎕NQ'S' 'ShowBalloonTip' (80⍴'t') (300⍴'b') 2 16"}), "1\n");
    EXPECT_EQ(item()->info_title, std::u16string(63, u't'));
    EXPECT_EQ(item()->info, std::u16string(255, u'b'));
    EXPECT_EQ(item()->info_flags, NIIF_WARNING | NIIF_NOSOUND);
    EXPECT_EQ(item()->balloon_icon, 0u);
    guitest_run({u"'I'⎕WC'Icon' ('CBits' (2 2⍴255)) ('Mask' (2 2⍴0))"});
    EXPECT_EQ(guitest_run({u"2⎕NQ'S' 'ShowBalloonTip' 'Title' 'Text' 'I' 35"}), "1\n");
    EXPECT_EQ(item()->info_flags, NIIF_USER | 32u) << "the icon's own bit, the flags' low four bits dropped";
    EXPECT_EQ(item()->balloon_icon, pic_image(guitest_index(u"I")));
    HarnessRun five = harness_run({u"2⎕NQ'S' 'ShowBalloonTip' 'a' 'b' 1 0 9"});
    ASSERT_EQ(five.errors.size(), 1u);
    EXPECT_EQ(five.errors[0].number, 5);
    EXPECT_EQ(item()->balloons, 2u);

    for (uint32_t n : {NIN_BALLOONSHOW, NIN_BALLOONHIDE, NIN_BALLOONTIMEOUT, NIN_BALLOONUSERCLICK}) notify(n);
    EXPECT_EQ(guitest_run({u"r←⎕DQ'S'", u"r"}),
              " S  BalloonShow \n S  BalloonHide \n S  BalloonTimeout \n S  BalloonUserClick \n");
}

}  // namespace
