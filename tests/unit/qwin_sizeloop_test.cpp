// The sizing loop that SC_SIZE starts in the default procedure: the command recorded, and the
// driver's drag moving the edge or corner it names, top-level and child windows alike; the
// tracking sizes the window answers to WM_GETMINMAXINFO stop the drag.
#include <gtest/gtest.h>

#include "host/draw/syscolor.h"
#include "host/window/qwin_test.h"
#include "host/window/sizeloop.h"
#include "host/window/user.h"
#include "qwtest.h"

namespace {

// Windows captioned "small" may be sized down to 10 by 8 and up to 300 by 250.
int64_t sizeloop_proc(QwHwnd h, uint32_t msg, uint64_t wp, int64_t lp) {
    char16_t caption[8] = {};
    if (msg == WM_GETMINMAXINFO && qw_get_window_text(h, caption, 8) && std::u16string(caption) == u"small") {
        auto *m = (QwMinMaxInfo *)(intptr_t)lp;
        m->min_track_size = {10, 8};
        m->max_track_size = {300, 250};
        return 0;
    }
    return qw_def_window_proc(h, msg, wp, lp);
}

QwRect sizeloop_rect_in_parent(QwHwnd w) {
    QwRect r;
    qw_get_window_rect(w, &r);
    if (QwHwnd p = qw_get_parent(w)) {
        QwPoint a{r.left, r.top}, b{r.right, r.bottom};
        qw_screen_to_client(p, &a);
        qw_screen_to_client(p, &b);
        r = QwRect{a.x, a.y, b.x, b.y};
    }
    return r;
}

}  // namespace

class QwSizeLoop : public ::testing::Test {
protected:
    void SetUp() override { qwtest_begin(u"QwSizeLoop", sizeloop_proc); }
    void TearDown() override { qwtest_end(); }
};

TEST_F(QwSizeLoop, TheDragMovesTheEdgeTheCommandNames) {
    QwHwnd top = qw_create_window(0, u"QwSizeLoop", u"t", WS_VISIBLE, 100, 100, 200, 150, 0, 0, 0);
    QwHwnd child = qw_create_window(0, u"QwSizeLoop", u"c", WS_CHILD | WS_VISIBLE, 10, 20, 50, 40, top, 0, 0);
    ASSERT_TRUE(top && child);
    EXPECT_FALSE(qwt_sizing(nullptr, nullptr, nullptr));
    EXPECT_FALSE(qwt_size_drag(5, 5)) << "no loop";
    struct Case {
        uint32_t edge;
        QwRect moved;  // left, top, right, bottom added
    } const cases[] = {
        {WMSZ_LEFT, {7, 0, 0, 0}},     {WMSZ_RIGHT, {0, 0, 7, 0}},       {WMSZ_TOP, {0, 5, 0, 0}},
        {WMSZ_TOPLEFT, {7, 5, 0, 0}},  {WMSZ_TOPRIGHT, {0, 5, 7, 0}},    {WMSZ_BOTTOM, {0, 0, 0, 5}},
        {WMSZ_BOTTOMLEFT, {7, 0, 0, 5}}, {WMSZ_BOTTOMRIGHT, {0, 0, 7, 5}},
    };
    for (QwHwnd w : {top, child})
        for (const Case &c : cases) {
            QwRect before = sizeloop_rect_in_parent(w);
            qw_send(w, WM_SYSCOMMAND, SC_SIZE + c.edge, 0x00140011);
            QwHwnd seen = 0;
            uint64_t command = 0;
            int64_t lp = 0;
            ASSERT_TRUE(qwt_sizing(&seen, &command, &lp)) << c.edge;
            EXPECT_EQ(seen, w);
            EXPECT_EQ(command, SC_SIZE + c.edge);
            EXPECT_EQ(lp, 0x00140011);
            ASSERT_TRUE(qwt_size_drag(7, 5));
            QwRect after = sizeloop_rect_in_parent(w);
            EXPECT_EQ(after.left, before.left + c.moved.left) << c.edge;
            EXPECT_EQ(after.top, before.top + c.moved.top) << c.edge;
            EXPECT_EQ(after.right, before.right + c.moved.right) << c.edge;
            EXPECT_EQ(after.bottom, before.bottom + c.moved.bottom) << c.edge;
            EXPECT_FALSE(qwt_sizing(nullptr, nullptr, nullptr)) << "the drag ended it";
        }
    // SC_MOVE's drag moves the whole window; SC_SIZE without an edge starts nothing; a
    // destroyed window ends the loop.
    QwRect before = sizeloop_rect_in_parent(child);
    qw_send(child, WM_SYSCOMMAND, SC_MOVE, 0);
    ASSERT_TRUE(qwt_size_drag(4, 3));
    QwRect after = sizeloop_rect_in_parent(child);
    EXPECT_EQ(after.left - before.left, 4);
    EXPECT_EQ(after.bottom - before.bottom, 3);
    EXPECT_EQ(qw_rect_width(after), qw_rect_width(before));
    qw_send(top, WM_SYSCOMMAND, SC_SIZE, 0);
    EXPECT_FALSE(qwt_sizing(nullptr, nullptr, nullptr));
    qw_send(child, WM_SYSCOMMAND, SC_SIZE + WMSZ_RIGHT, 0);
    qw_destroy_window(child);
    EXPECT_FALSE(qwt_sizing(nullptr, nullptr, nullptr));
    EXPECT_FALSE(qwt_size_drag(1, 1));
    qw_destroy_window(top);
}

// A drag past the tracking sizes stops there, the edge opposite the dragged one staying: the
// default sizes (SM_CXMINTRACK by SM_CYMINTRACK for a captioned window, none for one without a
// frame), and those a window answers of its own.
TEST_F(QwSizeLoop, TheDragStopsAtTheTrackingSizes) {
    const uint32_t framed = WS_VISIBLE | WS_CAPTION | WS_THICKFRAME;
    QwHwnd plain = qw_create_window(0, u"QwSizeLoop", u"plain", framed, 100, 100, 200, 150, 0, 0, 0);
    QwHwnd small = qw_create_window(0, u"QwSizeLoop", u"small", framed, 100, 100, 200, 150, 0, 0, 0);
    QwHwnd bare = qw_create_window(0, u"QwSizeLoop", u"bare", WS_VISIBLE, 100, 100, 200, 150, 0, 0, 0);
    ASSERT_TRUE(plain && small && bare);
    QwMinMaxInfo m = qw_min_max_info(plain);
    EXPECT_EQ(m.min_track_size.x, qw_get_system_metrics(SM_CXMINTRACK));
    EXPECT_EQ(m.min_track_size.y, qw_get_system_metrics(SM_CYMINTRACK));
    EXPECT_GE(m.max_track_size.x, qw_get_system_metrics(SM_CXSCREEN));
    struct Case {
        QwHwnd w;
        uint32_t edge;
        int32_t dx, dy;
        QwRect after;  // in the screen
    } cases[] = {
        {plain, WMSZ_BOTTOMRIGHT, -190, -140, {100, 100, 236, 139}},
        {plain, WMSZ_TOPLEFT, 190, 140, {164, 211, 300, 250}},
        {small, WMSZ_BOTTOMRIGHT, -195, -146, {100, 100, 110, 108}},
        {small, WMSZ_RIGHT, 400, 0, {100, 100, 400, 250}},
        {bare, WMSZ_BOTTOMRIGHT, -195, -148, {100, 100, 105, 102}},
    };
    for (const Case &c : cases) {
        qw_set_window_pos(c.w, 0, 100, 100, 200, 150, SWP_NOZORDER);
        qw_send(c.w, WM_SYSCOMMAND, SC_SIZE + c.edge, 0);
        ASSERT_TRUE(qwt_size_drag(c.dx, c.dy));
        QwRect r;
        qw_get_window_rect(c.w, &r);
        EXPECT_TRUE(r.left == c.after.left && r.top == c.after.top && r.right == c.after.right && r.bottom == c.after.bottom)
            << c.edge << ": " << r.left << " " << r.top << " " << r.right << " " << r.bottom;
    }
    qw_destroy_window(plain);
    qw_destroy_window(small);
    qw_destroy_window(bare);
}
