// The sizing loop that SC_SIZE starts in the default procedure: the command recorded, and the
// driver's drag moving the edge or corner it names, top-level and child windows alike.
#include <gtest/gtest.h>

#include "host/window/qwin_test.h"
#include "host/window/user.h"
#include "qwtest.h"

namespace {

int64_t sizeloop_proc(QwHwnd h, uint32_t msg, uint64_t wp, int64_t lp) { return qw_def_window_proc(h, msg, wp, lp); }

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
