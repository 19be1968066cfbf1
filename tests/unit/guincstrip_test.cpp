// The arrow strips of bars whose HScroll or VScroll is -2: shown only on overflow with the
// non-client size grown, button geometry, scrolling the children, and holding a button down
// on the virtual clock; qwin's WM_NCCALCSIZE underneath.
#include <gtest/gtest.h>

#include "gui/create/create.h"
#include "gui/windows/ncstrip.h"
#include "gui/windows/repaint.h"
#include "gui/windows/winprops.h"
#include "gui/windows/winutil.h"
#include "guitest.h"
#include "host/draw/syscolor.h"
#include "host/window/cursor.h"
#include "host/window/msgloop.h"
#include "host/window/nonclient.h"
#include "host/window/qwin_test.h"

namespace {

struct GuiNcStrip : ::testing::Test {
    Word form = 0, bar = 0;
    QwHwnd bw = 0;
    void SetUp() override {
        guitest_begin();
        form = guitest_create(GC_FORM, GUI_ROOT);
        bar = guitest_create(GC_TOOLBAR, form);
        bw = guitest_hwnd(bar);
        ASSERT_TRUE(bw);
        qw_move_window(bw, 0, 0, 200, 40, false);
    }
    void TearDown() override { guitest_end(); }
    void set_edge(Word i, int edge) {
        uint8_t *r = guitest_rec(i);
        gui_rec_set_u32(r, GREC_FLAGS, (gui_rec_flags(r) & ~GF_EDGE) | (uint32_t)edge << GF_EDGE_SHIFT);
    }
    void want(int field) { gui_rec_set_u32(guitest_rec(bar), field, (uint32_t)-2); }
    QwHwnd child(int32_t x, int32_t y, int32_t w, int32_t h) {
        return qw_create_window(0, u"STATIC", u"", WS_CHILD | WS_VISIBLE, x, y, w, h, bw, 0, 0);
    }
    int32_t client_width() {
        QwRect r;
        qw_get_client_rect(bw, &r);
        return r.right;
    }
    int32_t child_left(QwHwnd c) {
        QwRect r;
        wnd_rect_in_parent(c, &r);
        return r.left;
    }
    QwPoint button_point(int vertical, int button) {
        QwRect b = nc_strip_button_rect(bar, bw, vertical, button), w;
        qw_get_window_rect(bw, &w);
        return {w.left + (b.left + b.right) / 2, w.top + (b.top + b.bottom) / 2};
    }
};

TEST_F(GuiNcStrip, ShownOnlyOnOverflowAndTheFrameGrows) {
    want(GREC_HSCROLL);
    const struct {
        int edge, extent;
    } cases[] = {{EDGE_DEFAULT, 65}, {EDGE_NONE, 65}, {EDGE_PLINTH, 67}, {EDGE_RECESS, 65}};
    child(0, 0, 100, 20);
    QwHwnd wide = 0;
    for (const auto &c : cases) {
        set_edge(form, EDGE_PLINTH);
        set_edge(bar, c.edge);
        if (wide) qw_destroy_window(wide);
        wide = 0;
        nc_strip_update(bar);
        EXPECT_EQ(nc_strip_shown(bar, 0), 0) << "children that fit: no strip";
        int32_t before = client_width();
        wide = child(120, 0, 300, 20);
        nc_strip_update(bar);
        EXPECT_EQ(nc_strip_shown(bar, 0), 1) << c.edge;
        EXPECT_EQ(wprop_get(bw, WPROP_HSCROLL_BAR), 1u);
        EXPECT_EQ(before - client_width(), c.extent) << c.edge;
        EXPECT_EQ(nc_strip_extent(bw), c.extent);
        EXPECT_EQ(nc_strip_shown(bar, 1), 0) << "VScroll not -2";
    }
    qw_destroy_window(wide);
    nc_strip_update(bar);
    EXPECT_EQ(nc_strip_shown(bar, 0), 0) << "fitting again hides it";
    qw_move_window(bw, 0, 0, 60, 40, false);
    EXPECT_EQ(nc_strip_shown(bar, 0), 1) << "a new size measures again";
    qw_move_window(bw, 0, 0, 300, 40, false);
    EXPECT_EQ(nc_strip_shown(bar, 0), 0);
    EXPECT_EQ(qw_nc_extra(bw).left, 0);
}

// Painted on the window DC: a fill, the four buttons' edges and the frame round the strip;
// arrows in the button text colour, greyed on a disabled bar.
TEST_F(GuiNcStrip, PaintedOnTheWindowSurface) {
    want(GREC_HSCROLL);
    set_edge(form, EDGE_PLINTH);
    set_edge(bar, EDGE_PLINTH);
    child(0, 0, 400, 20);
    nc_strip_update(bar);
    ASSERT_EQ(nc_strip_shown(bar, 0), 1);
    for (int enabled : {1, 0}) {
        qw_enable_window(bw, enabled);
        QwHdc dc = qw_get_window_dc(bw);
        size_t first = qwt_dc_records(dc).size();
        nc_strip_paint(dc, bar);
        const std::vector<QwDraw> &d = qwt_dc_records(dc);
        int buttons = 0, frames = 0, fills = 0, arrows = 0;
        QwRect s = nc_strip_rect(bar, bw, 0);
        for (size_t i = first; i < d.size(); i++) {
            const QwDraw &r = d[i];
            if (r.kind == QW_DRAW_FILL) fills++;
            if (r.kind == QW_DRAW_SHAPE) arrows += r.colors[0] == qw_get_sys_color(enabled ? COLOR_BTNTEXT : COLOR_GRAYTEXT);
            if (r.kind != QW_DRAW_EDGE) continue;
            for (int b = 0; b < 4; b++) {
                QwRect br = nc_strip_button_rect(bar, bw, 0, b);
                buttons += r.box.left == br.left && r.box.right == br.right && r.box.top == br.top;
            }
            frames += r.box.left == s.left && r.box.right == s.right && r.box.top == s.top - 1;
        }
        EXPECT_EQ(fills, 1);
        EXPECT_EQ(buttons, 4);
        EXPECT_EQ(frames, 1) << "a border: the strip framed";
        EXPECT_GT(arrows, 0) << enabled;
        qw_release_dc(bw, dc);
    }
}

TEST_F(GuiNcStrip, VerticalButtonsAndHitTests) {
    want(GREC_VSCROLL);
    qw_move_window(bw, 0, 0, 40, 200, false);
    for (int edge : {EDGE_PLINTH, EDGE_NONE}) {
        set_edge(form, EDGE_PLINTH);
        set_edge(bar, edge);
        QwRect b = nc_strip_button_rect(bar, bw, 1, 2);
        EXPECT_EQ(b.bottom - b.top, edge == EDGE_PLINTH ? 15 : 16);
        EXPECT_EQ(b.right - b.left, 16);
    }
    child(0, 0, 20, 400);
    nc_strip_update(bar);
    ASSERT_EQ(nc_strip_shown(bar, 1), 1);
    QwPoint on = button_point(1, 0);
    EXPECT_EQ(nc_strip_hit(bar, bw, on), 1);
    EXPECT_EQ(qw_send(bw, WM_NCHITTEST, 0, (uint16_t)on.x | (int64_t)(uint16_t)on.y << 16), HTBORDER);
    EXPECT_EQ(nc_strip_press(bar, bw, on, 1), 1) << "hit only";
    EXPECT_EQ(nc_strip_press(bar, bw, QwPoint{-500, -500}, 0), 0) << "off every button";
    EXPECT_EQ(nc_strip_hit(bar, bw, QwPoint{-500, -500}), 0);
}

TEST_F(GuiNcStrip, ButtonsScrollTheChildren) {
    want(GREC_HSCROLL);
    QwHwnd c = child(0, 0, 400, 20);
    nc_strip_update(bar);
    ASSERT_EQ(nc_strip_shown(bar, 0), 1);
    int32_t cw = client_width();
    const int32_t *s = gui_bar_strip_state(bar);
    ASSERT_TRUE(s);
    int32_t range = 400 - cw + 2, step = range / 8;
    EXPECT_EQ(s[0], range);
    EXPECT_EQ(s[2], step);
    EXPECT_EQ(s[3], range / 4);
    qw_send(bw, WM_HSCROLL, SB_LINEDOWN, 0);
    EXPECT_EQ(child_left(c), -step) << "an inner button: an eighth";
    nc_strip_scroll(bar, bw, 0, 2);
    EXPECT_EQ(child_left(c), -(range - 1)) << "the outer one: to the end";
    nc_strip_scroll(bar, bw, 0, 1);
    EXPECT_EQ(child_left(c), -(range - 1)) << "no further";
    nc_strip_scroll(bar, bw, 0, -1);
    EXPECT_EQ(child_left(c), -(range - 1) + step);
    nc_strip_scroll(bar, bw, 0, -2);
    EXPECT_EQ(child_left(c), 0) << "back to the start";
    nc_strip_scroll(bar, bw, 0, 5);
    EXPECT_EQ(child_left(c), 0) << "another type does nothing";
    EXPECT_EQ(gui_bar_strip_state(bar)[0], range) << "the range stays as the children move";
    nc_strip_scroll(bar, bw, 0, 2);
    qw_move_window(bw, 0, 0, 800, 40, false);
    nc_strip_update(bar);
    EXPECT_EQ(nc_strip_shown(bar, 0), 0);
    EXPECT_EQ(child_left(c), 0) << "fitting again: back at the start";
}

QwHwnd repeat_bar;
QwPoint repeat_off, repeat_on;
void post_off(QwHwnd, uint32_t, uint64_t id, uint64_t) {
    qw_kill_timer(0, id);
    qw_post(repeat_bar, WM_NCMOUSEMOVE, 0, (uint16_t)repeat_off.x | (int64_t)(uint16_t)repeat_off.y << 16);
}
void post_on(QwHwnd, uint32_t, uint64_t id, uint64_t) {
    qw_kill_timer(0, id);
    qw_post(repeat_bar, WM_NCMOUSEMOVE, 0, (uint16_t)repeat_on.x | (int64_t)(uint16_t)repeat_on.y << 16);
}
void post_up(QwHwnd, uint32_t, uint64_t id, uint64_t) {
    qw_kill_timer(0, id);
    qw_post(repeat_bar, WM_LBUTTONUP, 0, 0);
}

TEST_F(GuiNcStrip, HoldingAButtonRepeatsWhileOnIt) {
    want(GREC_HSCROLL);
    QwHwnd c = child(0, 0, 2000, 20);
    nc_strip_update(bar);
    ASSERT_TRUE(qw_clock_is_virtual());
    int32_t step = gui_bar_strip_state(bar)[2];
    ASSERT_GT(step, 0);
    repeat_bar = bw;
    repeat_on = button_point(0, 2);
    repeat_off = QwPoint{repeat_on.x + 500, repeat_on.y};
    QwWndProc proc = (QwWndProc)qw_get_window_long(bw, GWL_WNDPROC);
    uint64_t t0 = qw_now_ms();
    // Repeats fall due at 150, 300, 450, 600 and 750 ms: off from 320 to 620, up at 700.
    qw_set_timer(0, 0, 320, post_off);
    qw_set_timer(0, 0, 620, post_on);
    qw_set_timer(0, 0, 700, post_up);
    EXPECT_EQ(nc_strip_press(bar, bw, repeat_on, 0), 1);
    EXPECT_EQ(qw_now_ms() - t0, 700u);
    EXPECT_EQ(child_left(c), -3 * step) << "the press and the repeats at 150 and 300";
    EXPECT_EQ((QwWndProc)qw_get_window_long(bw, GWL_WNDPROC), proc) << "the procedure back";
    EXPECT_NE(qw_get_capture(), bw) << "the capture released";
    qw_clock_advance(1000);
    qwt_pump();
    EXPECT_EQ(child_left(c), -3 * step) << "the repeat timer is gone";
}

// qwin: what WM_NCCALCSIZE takes shrinks the client area; a grown rectangle takes nothing.
int32_t nc_take_left;
int64_t nc_taker(QwHwnd h, uint32_t msg, uint64_t wp, int64_t lp) {
    if (msg == WM_NCCALCSIZE) {
        QwRect *r = (QwRect *)(intptr_t)lp;
        r->left += nc_take_left;
        return 0;
    }
    return qw_def_window_proc(h, msg, wp, lp);
}

TEST(QwinNonClient, CalcSizeTakesFromTheClient) {
    qwt_reset();
    QwClassInfo ci{u"NcTaker", nc_taker, 0, 0};
    ASSERT_TRUE(qw_register_class(&ci));
    QwHwnd h = qw_create_window(0, u"NcTaker", u"", WS_POPUP | WS_BORDER, 0, 0, 100, 50, 0, 0, 0);
    QwRect r;
    qw_get_client_rect(h, &r);
    int32_t w0 = r.right, x0 = qw_client_origin(h).x;
    for (int32_t take : {10, -5, 0}) {
        nc_take_left = take;
        qw_set_window_pos(h, 0, 0, 0, 0, 0, SWP_NOSIZE | SWP_NOMOVE | SWP_NOZORDER | SWP_FRAMECHANGED);
        qw_get_client_rect(h, &r);
        EXPECT_EQ(r.right, take > 0 ? w0 - take : w0) << take;
        EXPECT_EQ(qw_client_origin(h).x, take > 0 ? x0 + take : x0);
    }
    qwt_reset();
}

}  // namespace
