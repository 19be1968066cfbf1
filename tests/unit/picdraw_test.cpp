// Pictures drawn into rectangles: icons and Bitmaps in the four styles, on the screen with and
// without a transparent colour and on a printer, read from the target's display list and a few
// of its pixels. Every case ends with no drawing object, DC or block of its own alive.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "controls/pictures/dib.h"
#include "controls/pictures/picdraw.h"
#include "host/draw/blit.h"
#include "host/draw/gdihandles.h"
#include "host/draw/icon.h"
#include "qwtest.h"

namespace {

const QwColor PD_RED = QW_RGB(255, 0, 0), PD_BLUE = QW_RGB(0, 0, 255), PD_WHITE = QW_RGB(255, 255, 255),
              PD_GREEN = QW_RGB(0, 255, 0);

class PicDraw : public ::testing::Test {
protected:
    QwtestCanvas canvas{};
    size_t objects = 0, blocks = 0;
    std::vector<QwGlobal> dibs;
    void SetUp() override {
        canvas = qwtest_canvas(128, 128);
        objects = qw_gdi_live_objects();
        blocks = qw_global_count();
    }
    void TearDown() override {
        for (QwGlobal d : dibs) qw_global_free(d);
        EXPECT_EQ(qw_gdi_live_objects(), objects);
        EXPECT_EQ(qw_global_count(), blocks);
        EXPECT_EQ(qw_dc_count(), 1u);
        qwtest_canvas_end(canvas);
    }
    void fill(QwColor c) {
        QwRect all{0, 0, 128, 128};
        QwGdiObj b = qw_create_solid_brush(c);
        qw_fill_rect(canvas.dc, &all, b);
        qw_delete_object(b);
    }
    QwColor at(int32_t x, int32_t y) { return qw_get_pixel(canvas.dc, x, y); }
    size_t records() { return qwt_dc_records(canvas.dc).size(); }
    // A w × h DIB of 0xAARRGGBB words given top row first (32 bits), or their colours (24 bits).
    QwGlobal dib(int32_t w, int32_t h, const std::vector<uint32_t> &argb, int bits = 24) {
        uint8_t *d;
        QwGlobal block = dib_new(w, h, (uint32_t)bits, 0, &d);
        uint32_t row = dib_row_length(w, (uint32_t)bits);
        for (int32_t y = 0; y < h; y++)
            for (int32_t x = 0; x < w; x++) {
                uint32_t v = argb[((size_t)y * w + x) % argb.size()];
                memcpy(d + DIB_HEADER + (size_t)(h - 1 - y) * row + (size_t)x * (bits / 8), &v, (size_t)bits / 8);
            }
        qw_global_unlock(block);
        dibs.push_back(block);
        return block;
    }
};

// A w × h icon of one colour, its left column transparent.
QwGdiObj pd_icon(int32_t w, int32_t h, uint32_t rgb) {
    std::vector<uint32_t> c((size_t)w * h), m((size_t)w * h);
    for (int32_t i = 0; i < w * h; i++) c[(size_t)i] = i % w ? rgb : 0;
    QwGdiObj color = qw_create_bitmap(w, h, 1, 32, c.data()), mask = qw_create_bitmap(w, h, 1, 1, nullptr);
    QwHdc dc = qw_create_compatible_dc(0);
    QwGdiObj old = qw_select_object(dc, mask);
    QwRect column{0, 0, 1, h};
    qw_fill_rect(dc, &column, qw_get_stock_object(WHITE_BRUSH));
    qw_select_object(dc, old);
    qw_delete_dc(dc);
    QwIconInfo info{true, 0, 0, mask, color};
    QwGdiObj icon = qw_create_icon_indirect(&info);
    qw_delete_object(color);
    qw_delete_object(mask);
    return icon;
}

TEST_F(PicDraw, IconsTileFromTheMultiplesBeforeTheRectangle) {
    QwGdiObj icon = pd_icon(32, 32, 0xFF0000);
    size_t before = records();
    QwRect r{10, 10, 100, 100};
    EXPECT_EQ(pic_draw_icon(canvas.dc, &r, icon, PIC_TILE, 0), 1);
    EXPECT_EQ(r.left, 0);
    EXPECT_EQ(r.top, 0);
    const std::vector<QwDraw> &list = qwt_dc_records(canvas.dc);
    ASSERT_EQ(list.size(), before + 16);
    EXPECT_EQ(list[before].rop, QW_IMAGE_ICON);
    EXPECT_EQ(list[before].box.left, 0);
    EXPECT_EQ(list[before].box.top, 0);
    EXPECT_EQ(list.back().box.left, 96);
    EXPECT_EQ(list.back().box.top, 96);
    // Centred, normal and scaled: one copy each; the transparent column shows the target.
    fill(PD_BLUE);
    QwRect c{0, 0, 100, 50};
    pic_draw_icon(canvas.dc, &c, icon, PIC_CENTRE, 0);
    EXPECT_EQ(at(34, 9), PD_BLUE);
    EXPECT_EQ(at(35, 9), PD_RED);
    QwRect s{0, 60, 64, 124};
    pic_draw_icon(canvas.dc, &s, icon, PIC_SCALE, 0);
    EXPECT_EQ(at(1, 70), QW_RGB(0, 0, 0));  // stretched from a bitmap without a brush: black there
    EXPECT_EQ(at(60, 120), PD_RED);
    // Option 0x40 and styles past centre draw nothing and count as done.
    size_t n = records();
    EXPECT_EQ(pic_draw_icon(canvas.dc, &r, icon, PIC_DRAW_NOTHING, qw_get_stock_object(WHITE_BRUSH)), 1);
    EXPECT_EQ(pic_draw_icon(canvas.dc, &r, icon, 7, 0), 1);
    EXPECT_EQ(records(), n);
    qw_destroy_icon(icon);
}

TEST_F(PicDraw, ACentredLargerBitmapShowsItsMiddle) {
    QwGlobal big = dib(100, 100, {0xFF0000});
    QwRect r{10, 10, 60, 60};
    ASSERT_EQ(pic_draw_bitmap(canvas.dc, &r, big, PIC_CENTRE, 0, 0), 1);
    const QwDraw &rec = qwt_dc_records(canvas.dc).back();
    EXPECT_EQ(rec.from.left, 25);
    EXPECT_EQ(rec.from.top, 25);
    EXPECT_EQ(rec.from.right, 75);
    EXPECT_EQ(rec.from.bottom, 75);
    EXPECT_EQ(rec.box.left, 10);
    EXPECT_EQ(rec.box.right, 60);
    // A smaller one is placed in the middle, the rest filled with the brush first.
    fill(PD_WHITE);
    QwGdiObj brush = qw_create_solid_brush(PD_BLUE);
    QwRect c{0, 0, 20, 20};
    ASSERT_EQ(pic_draw_bitmap(canvas.dc, &c, dib(4, 4, {0x00FF00}), PIC_CENTRE, brush, 0), 1);
    EXPECT_EQ(at(1, 1), PD_BLUE);
    EXPECT_EQ(at(9, 9), PD_GREEN);
    qw_delete_object(brush);
}

TEST_F(PicDraw, AnEightByEightBitmapTilesAsAPatternBrush) {
    std::vector<uint32_t> checks(64);
    for (int i = 0; i < 64; i++) checks[(size_t)i] = (i / 8 + i % 8) % 2 ? 0xFF0000 : 0x0000FF;
    QwRect r{0, 0, 40, 24};
    size_t before = records();
    ASSERT_EQ(pic_draw_bitmap(canvas.dc, &r, dib(8, 8, checks), PIC_TILE, 0, 0), 1);
    ASSERT_EQ(records(), before + 1);
    EXPECT_EQ(qwt_dc_records(canvas.dc).back().kind, QW_DRAW_FILL);
    EXPECT_EQ(at(0, 0), PD_BLUE);
    EXPECT_EQ(at(1, 0), PD_RED);
    EXPECT_EQ(at(33, 16), PD_RED);
    // Another size tiles copy by copy, only where the canvas (128 by 128) shows them, the last
    // copies cut at the rectangle's right and bottom; a small picture is first grown into one
    // tile of at least 128 pixels each way.
    QwRect t{0, 0, 300, 4};
    before = records();
    pic_draw_bitmap(canvas.dc, &t, dib(60, 60, {0xFF0000}), PIC_TILE, 0, 0);
    ASSERT_EQ(records(), before + 1);
    EXPECT_EQ(qwt_dc_records(canvas.dc).back().box.right, 180) << "three copies grown into one";
    EXPECT_EQ(qwt_dc_records(canvas.dc).back().box.bottom, 4);
    QwRect u{0, 0, 12, 4};
    before = records();
    pic_draw_bitmap(canvas.dc, &u, dib(4, 4, {0xFF0000, 0x00FF00, 0x00FF00, 0x00FF00}), PIC_TILE, 0, 0);
    EXPECT_EQ(records(), before + 1);
    EXPECT_EQ(at(8, 0), PD_RED);
    EXPECT_EQ(at(9, 0), PD_GREEN);
}

TEST_F(PicDraw, TheMaskColourAndTheAlphaLeaveTheTargetShowing) {
    fill(PD_BLUE);
    // White transparent: MaskCol mode 1 with red, green and blue 255.
    uint32_t white = 1 | 255u << 8 | 255u << 16 | 255u << 24;
    QwRect r{0, 0, 40, 40};
    ASSERT_EQ(pic_draw_bitmap(canvas.dc, &r, dib(2, 1, {0xFFFFFF, 0xFF0000}), PIC_NORMAL, 0, white), 1);
    EXPECT_EQ(at(0, 0), PD_BLUE);
    EXPECT_EQ(at(1, 0), PD_RED);
    // Scaled with the colour left out.
    QwRect s{10, 10, 14, 12};
    ASSERT_EQ(pic_draw_bitmap(canvas.dc, &s, dib(2, 1, {0xFFFFFF, 0xFF0000}), PIC_SCALE, 0, white), 1);
    EXPECT_EQ(at(11, 11), PD_BLUE);
    EXPECT_EQ(at(13, 11), PD_RED);
    // A 32-bit picture (premultiplied: alpha 128, red 128) blends by its alpha.
    QwRect a{20, 0, 40, 20};
    ASSERT_EQ(pic_draw_bitmap(canvas.dc, &a, dib(1, 1, {0x80800000u}, 32), PIC_NORMAL, 0, 0), 1);
    EXPECT_EQ(at(20, 0), QW_RGB(128, 0, 127));
    EXPECT_EQ(pic_mask_colour(2, true), 1u);
    EXPECT_EQ(pic_mask_colour(2, false), 0u);
    EXPECT_EQ(pic_mask_colour(0, false), CLR_INVALID);
}

TEST_F(PicDraw, ATwoColourPictureKeepsItsColours) {
    uint8_t *d;
    QwGlobal one = dib_new(2, 1, 1, 2, &d);
    const uint8_t table[8] = {0, 0, 255, 0, 255, 0, 0, 0};  // red, blue
    memcpy(d + DIB_HEADER, table, 8);
    d[DIB_HEADER + 8] = 0x40;  // pixels 0 then 1
    qw_global_unlock(one);
    dibs.push_back(one);
    QwColor text = qw_get_text_color(canvas.dc), bk = qw_get_bk_color(canvas.dc);
    QwRect r{0, 0, 10, 10};
    ASSERT_EQ(pic_draw_bitmap(canvas.dc, &r, one, PIC_NORMAL, 0, 0), 1);
    EXPECT_EQ(at(0, 0), PD_RED);
    EXPECT_EQ(at(1, 0), PD_BLUE);
    EXPECT_EQ(qw_get_text_color(canvas.dc), text);
    EXPECT_EQ(qw_get_bk_color(canvas.dc), bk);
    ASSERT_EQ(pic_draw_bitmap_print(canvas.dc, &r, one, PIC_NORMAL, 0), 1);
    EXPECT_EQ(at(2, 5), PD_RED);
    EXPECT_EQ(at(7, 5), PD_BLUE);
}

TEST_F(PicDraw, OnAPrinterNormalStretchesAndNothingIsFilled) {
    fill(PD_WHITE);
    QwGlobal four = dib(2, 2, {0xFF0000, 0x00FF00, 0x0000FF, 0xFFFFFF});
    QwRect r{0, 0, 20, 20};
    size_t before = records();
    ASSERT_EQ(pic_draw_bitmap_print(canvas.dc, &r, four, PIC_NORMAL, 0), 1);
    for (size_t i = before; i < records(); i++) EXPECT_NE(qwt_dc_records(canvas.dc)[i].kind, QW_DRAW_FILL);
    EXPECT_EQ(at(2, 2), PD_RED);
    EXPECT_EQ(at(15, 2), PD_GREEN);
    EXPECT_EQ(at(2, 15), PD_BLUE);
    // Centre on a printer shows the middle of a larger picture.
    QwRect c{40, 40, 42, 41};
    ASSERT_EQ(pic_draw_bitmap_print(canvas.dc, &c, dib(4, 1, {0xFF0000, 0x00FF00, 0x0000FF, 0xFFFFFF}), PIC_CENTRE, 0), 1);
    EXPECT_EQ(at(40, 40), PD_GREEN);  // half the excess of 2 columns: from the second
    EXPECT_EQ(at(41, 40), PD_BLUE);
    EXPECT_EQ(at(42, 40), PD_WHITE);
    // Nothing to draw on, a picture of no width: 0; option 0x40 and styles 4-15: 1, nothing drawn.
    before = records();
    EXPECT_EQ(pic_draw_bitmap(0, &r, four, PIC_NORMAL, 0, 0), 0);
    EXPECT_EQ(pic_draw_bitmap(canvas.dc, &r, four, PIC_DRAW_NOTHING, 0, 0), 1);
    EXPECT_EQ(pic_draw_bitmap(canvas.dc, &r, four, 4, 0, 0), 1);
    EXPECT_EQ(pic_draw_bitmap_print(canvas.dc, &r, four, 15, 0), 1);
    QwGlobal empty = qw_global_alloc(GMEM_MOVEABLE | GMEM_ZEROINIT, 64);
    uint8_t *e = static_cast<uint8_t *>(qw_global_lock(empty));
    e[0] = 40, e[12] = 1, e[14] = 24;  // no width
    qw_global_unlock(empty);
    dibs.push_back(empty);
    EXPECT_EQ(pic_draw_bitmap(canvas.dc, &r, empty, PIC_NORMAL, 0, 0), 0);
    EXPECT_EQ(pic_draw_bitmap_print(canvas.dc, &r, empty, PIC_NORMAL, 0), 0);
    EXPECT_EQ(records(), before);
}

}  // namespace
