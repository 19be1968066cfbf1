// qwin's drawing: display lists and their raster, DCs and clipping, invalidation and
// painting, scrolling, composing and PNG output, system colours and metrics. Every case ends
// with no drawing object and no DC alive.
#include <gtest/gtest.h>

#include <cairo.h>
#include <cstring>
#include <vector>

#include "host/draw/gdi.h"
#include "host/window/msgloop.h"
#include "host/window/qwin_test.h"
#include "host/draw/syscolor.h"
#include "pngread.h"
#include "qwtest.h"

namespace {

const QwColor QWGDI_RED = QW_RGB(255, 0, 0), QWGDI_BLUE = QW_RGB(0, 0, 255), QWGDI_WHITE = QW_RGB(255, 255, 255);

// Paints the client area with the brush of the window's user data.
int64_t qwgdi_fill_proc(QwHwnd h, uint32_t msg, uint64_t wp, int64_t lp) {
    if (msg == WM_PAINT) {
        QwPaint ps;
        QwHdc dc = qw_begin_paint(h, &ps);
        QwRect r;
        qw_get_client_rect(h, &r);
        qw_fill_rect(dc, &r, (QwGdiObj)qw_get_window_long(h, GWL_USERDATA));
        qw_end_paint(h, &ps);
        return 0;
    }
    return qw_def_window_proc(h, msg, wp, lp);
}

class QwGdi : public ::testing::Test {
protected:
    void SetUp() override {
        qwtest_begin(u"QwGdiTest", qwgdi_fill_proc);
    }
    void TearDown() override {
        EXPECT_EQ(qw_dc_count(), 0u);
        EXPECT_EQ(qw_gdi_live_objects(), 0u);
        qwtest_end();
    }
    QwHwnd make(int32_t w, int32_t h, QwHwnd parent = 0, int32_t x = 0, int32_t y = 0, uint32_t style = 0) {
        return qw_create_window(0, u"QwGdiTest", u"", style | (parent ? WS_CHILD : 0u), x, y, w, h, parent, parent ? 1 : 0, 0);
    }
    // The decoded pixels of PNG bytes, as colours row by row.
    static std::vector<QwColor> decode(const std::vector<uint8_t> &png, int *w) {
        int h = 0;
        std::vector<QwColor> out;
        for (uint32_t p : png_read_pixels(png, w, &h)) out.push_back(QW_RGB(p >> 16 & 0xFF, p >> 8 & 0xFF, p & 0xFF));
        return out;
    }
};

TEST_F(QwGdi, FillRedReadsBackAndEncodes) {
    QwHwnd h = make(4, 4);
    QwGdiObj red = qw_create_solid_brush(QWGDI_RED);
    QwHdc dc = qw_get_dc(h);
    QwRect r{0, 0, 4, 4};
    ASSERT_TRUE(qw_fill_rect(dc, &r, red));
    EXPECT_EQ(qw_get_pixel(dc, 0, 0), QWGDI_RED);
    EXPECT_EQ(qw_get_pixel(dc, 3, 3), QWGDI_RED);
    EXPECT_EQ(qw_get_pixel(dc, 4, 0), CLR_INVALID);
    EXPECT_EQ(qw_get_pixel(dc, -1, 0), CLR_INVALID);
    const std::vector<QwDraw> &list = qw_display_list(h);
    ASSERT_EQ(list.size(), 1u);
    EXPECT_EQ(list[0].kind, QW_DRAW_FILL);
    EXPECT_EQ(list[0].colors[0], QWGDI_RED);
    std::vector<uint8_t> png;
    ASSERT_TRUE(qw_render_png(h, false, &png));
    int w;
    EXPECT_EQ(decode(png, &w), std::vector<QwColor>(16, QWGDI_RED));
    EXPECT_EQ(w, 4);
    QwRect changed;
    ASSERT_TRUE(qw_take_changed(h, &changed));
    EXPECT_EQ(changed.right, 4);
    EXPECT_FALSE(qw_take_changed(h, &changed));
    qw_release_dc(h, dc);
    EXPECT_TRUE(qw_delete_object(red));
    EXPECT_FALSE(qw_delete_object(red));
}

TEST_F(QwGdi, ChildComposesOverItsParent) {
    QwHwnd p = make(4, 4, 0, 0, 0, WS_VISIBLE);
    QwHwnd c = make(2, 2, p, 1, 1, WS_VISIBLE);
    QwGdiObj white = qw_create_solid_brush(QWGDI_WHITE), blue = qw_create_solid_brush(QWGDI_BLUE);
    qw_set_window_long(p, GWL_USERDATA, white);
    qw_set_window_long(c, GWL_USERDATA, blue);
    qw_update_window(p);
    qw_update_window(c);
    std::vector<uint8_t> png;
    ASSERT_TRUE(qw_render_png(p, true, &png));
    int w;
    std::vector<QwColor> px = decode(png, &w);
    const QwColor W = QWGDI_WHITE, B = QWGDI_BLUE;
    EXPECT_EQ(px, (std::vector<QwColor>{W, W, W, W, W, B, B, W, W, B, B, W, W, W, W, W}));
    // The parent's own surface holds none of the child.
    ASSERT_TRUE(qw_render_png(p, false, &png));
    EXPECT_EQ(decode(png, &w), std::vector<QwColor>(16, W));
    // A hidden child is not composed; one hanging out is clipped to the parent's client area.
    qw_show_window(c, SW_HIDE);
    QwSurface *s = qw_compose(p);
    EXPECT_EQ(qw_surface_pixel(s, 1, 1), W);
    qw_surface_free(s);
    qw_show_window(c, SW_SHOWNA);
    qw_move_window(c, 3, 3, 2, 2, true);
    s = qw_compose(p);
    EXPECT_EQ(qw_surface_pixel(s, 3, 3), B);
    EXPECT_EQ(s->width, 4);
    qw_surface_free(s);
    qw_destroy_window(p);
    qw_delete_object(white);
    qw_delete_object(blue);
}

TEST_F(QwGdi, InvalidateValidateAndPaint) {
    QwHwnd h = make(20, 10, 0, 0, 0, WS_VISIBLE);
    QwRect r;
    ASSERT_TRUE(qw_get_update_rect(h, &r));  // shown: all of it
    EXPECT_EQ(r.right, 20);
    qw_validate_rect(h, nullptr);
    EXPECT_FALSE(qw_get_update_rect(h, &r));
    QwRect a{2, 2, 6, 6}, b{4, 4, 10, 8};
    qw_invalidate_rect(h, &a, false);
    qw_invalidate_rect(h, &b, true);
    ASSERT_TRUE(qw_get_update_rect(h, &r));
    EXPECT_EQ(r.left, 2);
    EXPECT_EQ(r.bottom, 8);
    QwGdiObj rgn = qw_create_rect_rgn(0, 0, 0, 0);
    EXPECT_TRUE(qw_get_update_rgn(h, rgn));
    EXPECT_TRUE(qw_pt_in_region(rgn, 5, 5));
    EXPECT_TRUE(qw_pt_in_region(rgn, 9, 7));
    EXPECT_FALSE(qw_pt_in_region(rgn, 3, 7));  // the union, not its box
    QwRect v{0, 0, 20, 5};
    qw_validate_rect(h, &v);
    ASSERT_TRUE(qw_get_update_rect(h, &r));
    EXPECT_EQ(r.top, 5);
    // Painting: the erase with the class brush, then the window's own fill, both clipped to
    // the update region.
    QwGdiObj red = qw_create_solid_brush(QWGDI_RED);
    qw_set_window_long(h, GWL_USERDATA, red);
    EXPECT_TRUE(qw_update_window(h));
    EXPECT_FALSE(qw_get_update_rect(h, &r));
    const std::vector<QwDraw> &list = qw_display_list(h);
    ASSERT_EQ(list.size(), 2u);
    EXPECT_EQ(list[0].kind, QW_DRAW_ERASE);
    EXPECT_EQ(list[0].colors[0], qw_get_sys_color(COLOR_WINDOW));
    EXPECT_EQ(list[1].kind, QW_DRAW_FILL);
    QwHdc dc = qw_get_dc(h);
    EXPECT_EQ(qw_get_pixel(dc, 5, 5), QWGDI_RED);
    EXPECT_EQ(qw_get_pixel(dc, 1, 1), qw_get_sys_color(COLOR_WINDOW));  // never painted: the class's colour
    // Painting everything again drops the records it covers: the list is what the window shows.
    qw_invalidate_rect(h, nullptr, true);
    qw_update_window(h);
    EXPECT_EQ(qw_display_list(h).size(), 2u);
    EXPECT_EQ(qw_display_list(h)[1].box.right, 20);
    qw_release_dc(h, dc);
    qw_delete_object(rgn);
    qw_delete_object(red);
}

TEST_F(QwGdi, DcOriginsClipsAndEdges) {
    QwHwnd h = qw_create_window(0, u"QwGdiTest", u"", WS_BORDER, 0, 0, 10, 10, 0, 0, 0);
    QwHdc client = qw_get_dc(h), whole = qw_get_window_dc(h);
    QwGdiObj red = qw_create_solid_brush(QWGDI_RED);
    QwRect all{-5, -5, 50, 50};
    qw_fill_rect(client, &all, red);  // clipped to the client area
    EXPECT_EQ(qw_get_pixel(whole, 0, 0), qw_get_sys_color(COLOR_WINDOW));  // the border: the class's colour so far
    EXPECT_EQ(qw_get_pixel(whole, 1, 1), QWGDI_RED);
    EXPECT_EQ(qw_get_pixel(client, 0, 0), QWGDI_RED);
    EXPECT_EQ(qw_get_pixel(client, 8, 0), CLR_INVALID);  // outside the client clip
    QwRect frame{0, 0, 10, 10};
    QwGdiObj face = qw_get_sys_color_brush(COLOR_BTNFACE);
    qw_frame_rect(whole, &frame, face);  // non-client drawing lands in the same surface
    EXPECT_EQ(qw_get_pixel(whole, 0, 5), qw_get_sys_color(COLOR_BTNFACE));
    EXPECT_EQ(qw_get_pixel(whole, 1, 5), QWGDI_RED);
    QwRect e{0, 0, 6, 6};
    ASSERT_TRUE(qw_draw_edge(client, &e, EDGE_SUNKEN, BF_RECT | BF_ADJUST | BF_MIDDLE));
    EXPECT_EQ(e.left, 2);
    EXPECT_EQ(e.right, 4);
    EXPECT_EQ(qw_get_pixel(client, 0, 0), qw_get_sys_color(COLOR_BTNSHADOW));
    EXPECT_EQ(qw_get_pixel(client, 5, 5), qw_get_sys_color(COLOR_BTNHIGHLIGHT));
    EXPECT_EQ(qw_get_pixel(client, 1, 1), qw_get_sys_color(COLOR_3DDKSHADOW));
    EXPECT_EQ(qw_get_pixel(client, 4, 4), qw_get_sys_color(COLOR_3DLIGHT));
    EXPECT_EQ(qw_get_pixel(client, 3, 3), qw_get_sys_color(COLOR_BTNFACE));
    const QwDraw &d = qw_display_list(h).back();
    EXPECT_EQ(d.kind, QW_DRAW_EDGE);
    EXPECT_EQ(d.box.left, 1);  // surface coordinates
    // Stock brushes are never freed; an object selected in a DC is not freed either.
    EXPECT_FALSE(qw_delete_object(face));
    EXPECT_EQ(qw_select_object(client, red), qw_get_stock_object(WHITE_BRUSH)) << "a DC starts with the stock brush";
    EXPECT_FALSE(qw_delete_object(red));
    qw_release_dc(h, client);
    qw_release_dc(h, whole);
    EXPECT_TRUE(qw_delete_object(red));
    // Resizing keeps the content at the top-left; destroying frees the surface and its DCs.
    qw_move_window(h, 0, 0, 20, 5, true);
    whole = qw_get_window_dc(h);
    EXPECT_EQ(qw_get_pixel(whole, 8, 3), QWGDI_RED);
    EXPECT_EQ(qw_get_pixel(whole, 1, 5), CLR_INVALID);
    qw_destroy_window(h);
    EXPECT_EQ(qw_window_from_dc(whole), 0u);
}

TEST_F(QwGdi, ScrollMovesRecordsAndPixels) {
    QwHwnd h = make(10, 10);
    QwHdc dc = qw_get_dc(h);
    QwGdiObj red = qw_create_solid_brush(QWGDI_RED);
    QwRect r{0, 0, 2, 2};
    qw_fill_rect(dc, &r, red);
    ASSERT_TRUE(qw_scroll_window(h, 3, 4, nullptr));
    EXPECT_EQ(qw_get_pixel(dc, 3, 4), QWGDI_RED);
    EXPECT_EQ(qw_get_pixel(dc, 0, 0), 0u);
    ASSERT_EQ(qw_display_list(h).size(), 1u);
    EXPECT_EQ(qw_display_list(h)[0].box.left, 3);
    EXPECT_EQ(qw_display_list(h)[0].box.top, 4);
    QwRect u;
    ASSERT_TRUE(qw_get_update_rect(h, &u));  // the strips left uncovered
    EXPECT_EQ(u.left, 0);
    EXPECT_EQ(u.top, 0);
    EXPECT_EQ(u.right, 10);
    QwGdiObj rgn = qw_create_rect_rgn(0, 0, 0, 0);
    qw_get_update_rgn(h, rgn);
    EXPECT_TRUE(qw_pt_in_region(rgn, 9, 3));
    EXPECT_TRUE(qw_pt_in_region(rgn, 2, 9));
    EXPECT_FALSE(qw_pt_in_region(rgn, 5, 5));
    qw_scroll_window(h, 20, 0, nullptr);  // moved wholly out: the record goes
    EXPECT_TRUE(qw_display_list(h).empty());
    qw_release_dc(h, dc);
    qw_delete_object(red);
    qw_delete_object(rgn);
}

TEST_F(QwGdi, SystemColoursAndMetrics) {
    EXPECT_EQ(qw_get_sys_color(COLOR_BTNFACE), QW_RGB(240, 240, 240));
    EXPECT_EQ(qw_get_sys_color(COLOR_WINDOW), QW_RGB(255, 255, 255));
    EXPECT_EQ(qw_get_sys_color(COLOR_WINDOWTEXT), QW_RGB(0, 0, 0));
    EXPECT_EQ(qw_get_sys_color(31), 0u);
    EXPECT_EQ(qw_get_sys_color(-1), 0u);
    EXPECT_EQ(qw_get_sys_color_brush(31), 0u);
    QwGdiObj b = qw_get_sys_color_brush(COLOR_HIGHLIGHT);
    EXPECT_EQ(qw_get_sys_color_brush(COLOR_HIGHLIGHT), b);
    EXPECT_EQ(qw_object_color(b), qw_get_sys_color(COLOR_HIGHLIGHT));
    EXPECT_EQ(qw_get_system_metrics(SM_CXVSCROLL), 17);
    EXPECT_EQ(qw_get_system_metrics(SM_CYCAPTION), 23);
    EXPECT_EQ(qw_get_system_metrics(9999), 0);
    EXPECT_EQ(qw_screen_dpi(), 96);
    EXPECT_FALSE(qw_is_themed());
    qw_set_themed(true);
    EXPECT_TRUE(qw_is_themed());
    qw_set_themed(false);
}

}  // namespace
