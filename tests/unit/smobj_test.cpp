// The SM object's window: its screen window made with it, kept on whole cells in the middle,
// keys passed on to it, and the enter/leave notices that concern it.
#include <gtest/gtest.h>

#include <string>

#include "gui/dialogs/smobj.h"
#include "gui/events/evqueue.h"
#include "gui/events/forms.h"
#include "gui/guiobj.h"
#include "guitest.h"
#include "host/window/input.h"
#include "host/window/qwin_test.h"
#include "host/window/user.h"

namespace {

struct SmObjectWindow : ::testing::Test {
    Word s = 0;
    QwHwnd window = 0;
    void SetUp() override {
        guitest_begin();
        sm_screen_keys().clear();
        guitest_run({u"'F'⎕WC'Form'('Coord' 'Pixel')('Size' 600 900)", u"'F.S'⎕WC'SM'('Coord' 'Pixel')('Size' 403 805)"});
        s = guitest_index(u"F.S");
        window = guitest_hwnd(s);
    }
    void TearDown() override {
        sm_screen_set_cell(0, 0);
        guitest_end();
    }
    // The screen window's rectangle in its parent's client area.
    static QwRect screen_place() {
        QwRect r{};
        qw_get_window_rect(sm_main_screen_window(), &r);
        QwPoint a{r.left, r.top};
        qw_screen_to_client(qw_get_parent(sm_main_screen_window()), &a);
        return QwRect{a.x, a.y, a.x + r.right - r.left, a.y + r.bottom - r.top};
    }
};

TEST_F(SmObjectWindow, MadeWithItsOneScreenWindow) {
    ASSERT_NE(window, 0u);
    EXPECT_EQ(guitest_class_of(window).substr(0, 11), u"QuorvaSMObj");
    QwHwnd screen = sm_main_screen_window();
    ASSERT_NE(screen, 0u);
    EXPECT_EQ(qw_get_parent(screen), window);
    EXPECT_EQ(guitest_class_of(screen).substr(0, 8), u"QuorvaSM");
    EXPECT_NE(guitest_class_of(screen).substr(0, 11), u"QuorvaSMObj");
    EXPECT_EQ(qw_get_window_long(screen, GWL_ID), 1);
    EXPECT_EQ(sm_object_of_screen(), s);
    EXPECT_EQ(qw_send(window, 2178, 0, 0), (int64_t)s);
    guitest_run({u"⎕EX'F.S'"});
    EXPECT_EQ(sm_main_screen_window(), 0u);
    EXPECT_EQ(sm_object_of_screen(), 0u);
}

TEST_F(SmObjectWindow, ScreenWindowOnWholeCells) {
    struct Case {
        int32_t w, h;
        QwRect place;
    } cases[] = {
        {805, 403, {2, 1, 802, 401}},
        {800, 400, {0, 0, 800, 400}},
        {7, 5, {3, 2, 13, 22}},  // smaller than a cell: still one cell
    };
    sm_screen_set_cell(10, 20);
    // The window's frame around its client area.
    QwRect outer{}, inner{};
    qw_get_window_rect(window, &outer);
    qw_get_client_rect(window, &inner);
    int32_t fw = outer.right - outer.left - inner.right, fh = outer.bottom - outer.top - inner.bottom;
    for (const Case &c : cases) {
        qw_move_window(window, 0, 0, c.w + fw, c.h + fh, false);
        qw_send(window, SM_MSG_RECENTRE, 0, 0);
        QwRect r = screen_place();
        EXPECT_EQ(r.left, c.place.left) << c.w;
        EXPECT_EQ(r.top, c.place.top) << c.w;
        EXPECT_EQ(r.right, c.place.right) << c.w;
        EXPECT_EQ(r.bottom, c.place.bottom) << c.w;
    }
    // A resize re-centres by itself and raises Configure when bound.
    guitest_bind1(s, 31);
    qw_move_window(window, 0, 0, 415 + fw, 230 + fh, false);
    EXPECT_EQ(screen_place().left, 2);
    EXPECT_EQ(screen_place().top, 5);
    EXPECT_TRUE(gui_queue_holds(*gui_running_queue(), s, 31));
}

TEST_F(SmObjectWindow, KeysGoToTheScreenWindow) {
    qw_send(window, WM_KEYDOWN, 'Q', 0);
    qw_send(window, WM_KEYUP, 'Q', 0);
    qw_send(window, 2144, u'q', 0);
    qw_send(window, 2150, 13, 0);
    std::vector<SmScreenKey> &k = sm_screen_keys();
    ASSERT_EQ(k.size(), 4u);
    EXPECT_EQ(k[0].msg, 2148u);
    EXPECT_EQ(k[0].key, (uint64_t)'Q');
    EXPECT_EQ(k[1].msg, 2150u);
    EXPECT_EQ(k[2].msg, 2148u);
    EXPECT_EQ(k[2].key, (uint64_t)'Q') << "a character goes as its key";
    EXPECT_EQ(k[3].key, 13u);
    // The focus given to the object window goes on to the screen window.
    qw_set_focus(window);
    EXPECT_EQ(qw_get_focus(), sm_main_screen_window());
}

TEST_F(SmObjectWindow, EnterAndLeaveExceptForTheScreenWindow) {
    guitest_bind1(s, EV_MOUSELEAVE);
    guitest_bind1(s, EV_MOUSEENTER);
    Word f = guitest_index(u"F");
    FocusNotice onto_screen{window, sm_main_screen_window(), 1};
    EXPECT_EQ(qw_send(window, WM_FOCUS_LOST, 0, (int64_t)(intptr_t)&onto_screen), 1);
    EXPECT_FALSE(gui_queue_holds(*gui_running_queue(), s, EV_MOUSELEAVE));
    FocusNotice onto_form{window, guitest_hwnd(f), 2};
    qw_send(window, WM_FOCUS_LOST, 0, (int64_t)(intptr_t)&onto_form);
    EXPECT_TRUE(gui_queue_holds(*gui_running_queue(), s, EV_MOUSELEAVE));
    qw_send(window, WM_FOCUS_GAINED, 0, (int64_t)(intptr_t)&onto_form);
    EXPECT_TRUE(gui_queue_holds(*gui_running_queue(), s, EV_MOUSEENTER));
}

}  // namespace
