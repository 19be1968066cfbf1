// WM_PRINT of qwin's track bar, date and time picker and up-down models: each draws its state as
// it is now (not the surface of its last paint) into the DC it is given, at that DC's viewport
// origin, and leaves the DC's state as it was.
#include <gtest/gtest.h>

#include <string>

#include "host/controls/comctl.h"
#include "host/draw/dc.h"
#include "host/draw/printwindow.h"
#include "host/draw/syscolor.h"
#include "host/draw/text.h"
#include "qwtest.h"

namespace {

const uint32_t QP_SETPOS = WM_USER + 5, QP_GETTHUMB = WM_USER + 25;

struct QwPrint : ::testing::Test {
    QwtestCanvas canvas{};
    QwHwnd parent = 0;
    void SetUp() override {
        canvas = qwtest_canvas(300, 100);
        QwClassInfo c{u"QwPrintParent", qw_def_window_proc, 0, COLOR_WINDOW + 1};
        ASSERT_NE(qw_register_class(&c), 0u);
        parent = qw_create_window(0, u"QwPrintParent", u"p", WS_VISIBLE, 0, 0, 400, 200, 0, 0, 0);
    }
    void TearDown() override { qwtest_canvas_end(canvas); }
    QwHwnd make(const char16_t *cls, uint32_t style, int32_t w, int32_t h) {
        return qw_create_window(0, cls, u"", WS_CHILD | WS_VISIBLE | style, 10, 10, w, h, parent, 7, 0);
    }
    QwColor at(int32_t x, int32_t y) { return qwt_dc_pixel(canvas.dc, x, y); }
};

TEST_F(QwPrint, ATrackBarPrintsItsPositionAsItIsNowAtTheViewportOrigin) {
    QwHwnd t = make(u"msctls_trackbar32", 0, 100, 24);
    qw_update_window(t);
    qw_send(t, QP_SETPOS, 0, 75);  // no redraw: the surface still shows 0
    QwRect thumb;
    qw_send(t, QP_GETTHUMB, 0, (int64_t)(intptr_t)&thumb);
    QwPoint old;
    qw_set_viewport_org_ex(canvas.dc, 50, 20, &old);
    EXPECT_EQ(qw_send(t, WM_PRINT, (uint64_t)canvas.dc, PRF_CLIENT | PRF_NONCLIENT | PRF_ERASEBKGND), 1);
    QwPoint after;
    qw_set_viewport_org_ex(canvas.dc, 0, 0, &after);
    EXPECT_EQ(after.x, 50) << "the viewport is the caller's";
    QwColor shadow = qw_get_sys_color(COLOR_BTNSHADOW);
    int32_t mid_x = (thumb.left + thumb.right) / 2, mid_y = (thumb.top + thumb.bottom) / 2;
    EXPECT_EQ(at(50 + mid_x, 20 + mid_y), shadow) << "the thumb at 75";
    EXPECT_EQ(at(50 + 10, 20 + 2), qw_get_sys_color(COLOR_BTNFACE)) << "the thumb is no longer at 0";
    EXPECT_EQ(at(mid_x, mid_y), 0xFFFFFFu) << "nothing at the DC's own origin";
}

TEST_F(QwPrint, APickerPrintsItsValueAndAnUpDownItsArrows) {
    QwHwnd p = make(u"SysDateTimePick32", 0, 160, 24);
    std::u16string shown = qwt_datetime_text(p);
    ASSERT_FALSE(shown.empty());
    EXPECT_EQ(qw_send(p, WM_PRINT, (uint64_t)canvas.dc, PRF_CLIENT | PRF_NONCLIENT), 1);
    std::u16string drawn;
    for (const QwDraw &d : qwt_dc_records(canvas.dc))
        if (d.kind == QW_DRAW_TEXT) drawn += d.text;
    EXPECT_EQ(drawn, shown);
    size_t before = qwt_dc_records(canvas.dc).size();
    // Without PRF_CLIENT nothing is drawn.
    EXPECT_EQ(qw_send(p, WM_PRINT, (uint64_t)canvas.dc, PRF_NONCLIENT), 1);
    EXPECT_EQ(qwt_dc_records(canvas.dc).size(), before);

    QwHwnd u = make(u"msctls_updown32", 0, 16, 30);
    qw_send(u, WM_PRINT, (uint64_t)canvas.dc, PRF_CLIENT);
    int edges = 0;
    for (size_t i = before; i < qwt_dc_records(canvas.dc).size(); i++)
        if (qwt_dc_records(canvas.dc)[i].kind == QW_DRAW_EDGE) edges++;
    EXPECT_EQ(edges, 2) << "the two raised arrow buttons";
}

}  // namespace
