// The packed-DIB toolkit: header layouts (one table of cases), pixels read by index, the 3-D
// system colours mapped into tables and pixels, palettes, pattern brushes, and drawing on a
// qwin canvas (blended, copied, recoloured for the drawing only, with a transparent colour).
// Every case ends with no block, drawing object or DC of its own alive.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "controls/pictures/dib.h"
#include "host/draw/bitmap.h"
#include "host/draw/blit.h"
#include "host/draw/gdiobj.h"
#include "host/draw/palette.h"
#include "host/draw/syscolor.h"
#include "qwtest.h"

namespace {

uint32_t dk_u32(const uint8_t *p) {
    uint32_t v;
    memcpy(&v, p, 4);
    return v;
}

// A block of a raw header: width, height, bits, compression, biClrUsed, biSizeImage, then
// extra bytes (table, masks, rows) zeroed, or given.
QwGlobal dk_block(int32_t w, int32_t h, uint16_t bits, uint32_t compression, uint32_t used, uint32_t image,
                  size_t extra, const std::vector<uint8_t> &body = {}) {
    QwGlobal b = qw_global_alloc(GMEM_MOVEABLE | GMEM_ZEROINIT, DIB_HEADER + extra);
    uint8_t *d = static_cast<uint8_t *>(qw_global_lock(b));
    uint32_t v[] = {DIB_HEADER, (uint32_t)w, (uint32_t)h};
    memcpy(d, v, 12);
    d[12] = 1;
    memcpy(d + 14, &bits, 2);
    memcpy(d + 16, &compression, 4);
    memcpy(d + 20, &image, 4);
    memcpy(d + 32, &used, 4);
    if (!body.empty()) memcpy(d + DIB_HEADER, body.data(), body.size() < extra ? body.size() : extra);
    qw_global_unlock(b);
    return b;
}

class DibKit : public ::testing::Test {
protected:
    size_t blocks = 0, objects = 0;
    std::vector<QwGlobal> mine;
    void count() {
        blocks = qw_global_count();
        objects = qw_gdi_live_objects();
    }
    void SetUp() override {
        qwt_reset();
        count();
    }
    void TearDown() override {
        for (QwGlobal b : mine) qw_global_free(b);
        EXPECT_EQ(qw_global_count(), blocks);
        EXPECT_EQ(qw_gdi_live_objects(), objects);
        qwt_reset();
    }
    QwGlobal keep(QwGlobal b) {
        mine.push_back(b);
        return b;
    }
    // An 8-bit picture w × h with the table given (0xRRGGBB) and index rows given top row first.
    QwGlobal indexed(int32_t w, int32_t h, const std::vector<uint32_t> &table, const std::vector<uint8_t> &top_first,
                     uint16_t bits = 8) {
        uint32_t row = dib_row_length(w, bits);
        std::vector<uint8_t> body(4 * table.size() + (size_t)row * h);
        for (size_t i = 0; i < table.size(); i++) {
            body[4 * i] = (uint8_t)table[i], body[4 * i + 1] = (uint8_t)(table[i] >> 8);
            body[4 * i + 2] = (uint8_t)(table[i] >> 16);
        }
        for (int32_t y = 0; y < h; y++)
            for (int32_t x = 0; x < w; x++) {
                uint8_t v = top_first[(size_t)y * w + x];
                uint8_t *r = body.data() + 4 * table.size() + (size_t)(h - 1 - y) * row;
                if (bits == 8) r[x] = v;
                else r[x / 2] = (uint8_t)(r[x / 2] | (x % 2 ? v : v << 4));
            }
        return keep(dk_block(w, h, bits, DIB_BI_RGB, (uint32_t)table.size(), 0, body.size(), body));
    }
    // A true-colour picture of 0xRRGGBB words top row first, 24 or 32 bits (alpha from argb).
    QwGlobal deep(int32_t w, int32_t h, const std::vector<uint32_t> &argb, uint16_t bits) {
        uint32_t row = dib_row_length(w, bits);
        std::vector<uint8_t> body((size_t)row * h, 0xEE);  // 0xEE marks the row padding
        for (int32_t y = 0; y < h; y++)
            for (int32_t x = 0; x < w; x++) {
                uint32_t v = argb[(size_t)y * w + x];
                memcpy(body.data() + (size_t)(h - 1 - y) * row + (size_t)x * (bits / 8), &v, bits / 8);
            }
        return keep(dk_block(w, h, bits, DIB_BI_RGB, 0, 0, body.size(), body));
    }
};

TEST_F(DibKit, HeadersGiveTheirTablesMasksRowsAndImageSizes) {
    struct Case {
        const char *what;
        int32_t w;
        uint16_t bits;
        uint32_t compression, used, image;
        uint32_t colours, row;
        size_t pixels;  // offset of the rows
        uint32_t image_size;
    } cases[] = {
        {"8 bits, biClrUsed 0", 4, 8, DIB_BI_RGB, 0, 0, 256, 4, 40 + 1024, 8},
        {"8 bits, biClrUsed 20", 4, 8, DIB_BI_RGB, 20, 0, 20, 4, 40 + 80, 8},
        {"1 bit", 4, 1, DIB_BI_RGB, 0, 0, 2, 4, 40 + 8, 8},
        {"4 bits", 9, 4, DIB_BI_RGB, 0, 0, 16, 8, 40 + 64, 16},
        {"16 bits", 3, 16, DIB_BI_RGB, 0, 0, 0, 8, 40, 16},
        {"24 bits, 3 pixels: 9 bytes padded to 12", 3, 24, DIB_BI_RGB, 0, 0, 0, 12, 40, 24},
        {"32 bits", 3, 32, DIB_BI_RGB, 0, 0, 0, 12, 40, 24},
        {"16-bit bit fields", 3, 16, DIB_BI_BITFIELDS, 0, 0, 0, 8, 40 + 12, 16},
        {"32-bit bit fields", 1, 32, DIB_BI_BITFIELDS, 0, 0, 0, 4, 40 + 12, 8},
        {"biSizeImage given", 3, 24, DIB_BI_RGB, 0, 100, 0, 12, 40, 100},
    };
    for (const Case &k : cases) {
        SCOPED_TRACE(k.what);
        QwGlobal b = dk_block(k.w, 2, k.bits, k.compression, k.used, k.image, 2048);
        const uint8_t *d = static_cast<const uint8_t *>(qw_global_lock(b));
        DibLayout l;
        ASSERT_TRUE(dib_layout(d, qw_global_size(b), &l));
        EXPECT_EQ(l.colours, k.colours);
        EXPECT_EQ(dib_table_entries(d), k.colours);
        EXPECT_EQ(l.row, k.row);
        EXPECT_EQ(l.pixels, k.pixels);
        EXPECT_EQ(dib_bits(d), d + k.pixels);
        EXPECT_EQ(dib_image_size(d, k.w, 2, k.bits), k.image_size);
        qw_global_unlock(b);
        // A block one byte short of its rows is refused.
        QwGlobal cut = dk_block(k.w, 2, k.bits, k.compression, k.used, k.image, k.pixels - DIB_HEADER + 2 * k.row - 1);
        const uint8_t *c = static_cast<const uint8_t *>(qw_global_lock(cut));
        EXPECT_FALSE(dib_layout(c, qw_global_size(cut), &l));
        qw_global_unlock(cut);
        qw_global_free(cut);
        qw_global_free(b);
    }
}

TEST_F(DibKit, PixelsReadByIndexCountRowsFromTheTop) {
    const std::vector<uint32_t> table = {0x000000, 0xFF0000, 0x00FF00, 0x0000FF};
    QwGlobal eight = indexed(3, 2, table, {1, 2, 3, 0, 0, 2});
    QwGlobal four = indexed(3, 2, table, {1, 2, 3, 0, 0, 2}, 4);
    for (QwGlobal d : {eight, four}) {
        SCOPED_TRACE(dib_bit_count(d));
        EXPECT_EQ(dib_get_pixel(d, 0, 0), 0xFF0000);  // the top row
        EXPECT_EQ(dib_get_pixel(d, 1, 0), 0x00FF00);
        EXPECT_EQ(dib_get_pixel(d, 2, 0), 0x0000FF);
        EXPECT_EQ(dib_get_pixel(d, 2, 1), 0x00FF00);
        for (auto [x, y] : {std::pair{3, 0}, {0, 2}, {-1, 0}, {0, -1}}) EXPECT_EQ(dib_get_pixel(d, x, y), -1);
    }
    EXPECT_EQ(dib_get_pixel(deep(3, 2, std::vector<uint32_t>(6, 0xFF0000), 24), 0, 0), -1);
    EXPECT_EQ(dib_get_pixel(0, 0, 0), -1);
    // The table written: by (red, green, blue) bytes, and one entry; past the table refused.
    const uint8_t rgbx[] = {1, 2, 3, 0, 4, 5, 6, 0, 7, 8, 9, 0, 10, 11, 12, 0, 13, 14, 15, 0};
    EXPECT_EQ(dib_set_colors(eight, rgbx, 5), 4);
    EXPECT_EQ(dib_get_pixel(eight, 0, 0), 0x040506);
    EXPECT_TRUE(dib_set_color(eight, 3, 0xABCDEF));
    EXPECT_FALSE(dib_set_color(eight, 4, 0x111111));
    uint32_t out[256];
    ASSERT_EQ(dib_get_colors(eight, out), 4);
    EXPECT_EQ(std::vector<uint32_t>(out, out + 4), (std::vector<uint32_t>{0x010203, 0x040506, 0x070809, 0xABCDEF}));
}

// The four button colours set apart from the greys they replace.
const int32_t DK_INDEXES[] = {COLOR_BTNSHADOW, COLOR_BTNFACE, COLOR_BTNHIGHLIGHT, COLOR_BTNTEXT};
const QwColor DK_COLOURS[] = {QW_RGB(0x11, 0x22, 0x33), QW_RGB(0x44, 0x55, 0x66), QW_RGB(0x77, 0x88, 0x99),
                              QW_RGB(0xAA, 0xBB, 0xCC)};
const uint32_t DK_SHADOW = 0x112233, DK_FACE = 0x445566, DK_HIGH = 0x778899, DK_TEXT = 0xAABBCC;

TEST_F(DibKit, SystemColoursReplaceTheGreysByMode) {
    qw_set_sys_colors(4, DK_INDEXES, DK_COLOURS);
    const std::vector<uint32_t> greys = {0x808080, 0xC0C0C0, 0xBFBFBF, 0xFFFFFF, 0x000000, 0x123456};
    struct Case {
        int mode;
        uint32_t answer;
        std::vector<uint32_t> table;
    } cases[] = {
        {0, DK_TEXT, greys},
        {1, DK_FACE, {DK_SHADOW, DK_FACE, DK_FACE, DK_HIGH, DK_TEXT, 0x123456}},
        {2, DK_HIGH, {DK_SHADOW, DK_HIGH, DK_HIGH, DK_HIGH, DK_TEXT, 0x123456}},
        {3, DK_FACE, {DK_SHADOW, DK_FACE, DK_FACE, 0xFFFFFF, 0x000000, 0x123456}},
    };
    for (const Case &k : cases) {
        SCOPED_TRACE(k.mode);
        QwGlobal d = indexed(2, 1, greys, {0, 1});
        uint8_t *p = static_cast<uint8_t *>(qw_global_lock(d));
        EXPECT_EQ(dib_map_syscolors(p, qw_global_size(d), k.mode), k.answer);
        qw_global_unlock(d);
        uint32_t out[256];
        ASSERT_EQ(dib_get_colors(d, out), 6);
        EXPECT_EQ(std::vector<uint32_t>(out, out + 6), k.table);
    }
    // 24 and 32 bits, 3 pixels a row: every grey pixel recoloured, the padding and alpha kept.
    for (uint16_t bits : {24, 32}) {
        SCOPED_TRACE(bits);
        QwGlobal d = deep(3, 2, {0x7F808080, 0x7FC0C0C0, 0x7F123456, 0x7FFFFFFF, 0x7F000000, 0x7F808081}, bits);
        uint8_t *p = static_cast<uint8_t *>(qw_global_lock(d));
        dib_map_syscolors(p, qw_global_size(d), 1);
        std::vector<uint32_t> got;
        for (int y = 1; y >= 0; y--)
            for (int x = 0; x < 3; x++) {
                uint32_t v = 0;
                memcpy(&v, p + DIB_HEADER + (size_t)y * 12 + (size_t)x * (bits / 8), bits / 8);
                got.push_back(v);
            }
        uint32_t a = bits == 32 ? 0x7F000000u : 0;
        EXPECT_EQ(got, (std::vector<uint32_t>{a | DK_SHADOW, a | DK_FACE, a | 0x123456, a | DK_HIGH, a | DK_TEXT,
                                              a | 0x808081}));
        if (bits == 24) {
            for (int y = 0; y < 2; y++)
                for (int i = 9; i < 12; i++) EXPECT_EQ(p[DIB_HEADER + y * 12 + i], 0xEE) << "padding of row " << y;
        }
        qw_global_unlock(d);
    }
    // 16-bit pictures stay as they are; a block its header does not fit is not touched.
    QwGlobal sixteen = keep(dk_block(2, 1, 16, DIB_BI_RGB, 0, 0, 4, {0x10, 0x42, 0x10, 0x42}));
    uint8_t *p = static_cast<uint8_t *>(qw_global_lock(sixteen));
    dib_map_syscolors(p, qw_global_size(sixteen), 1);
    EXPECT_EQ(dk_u32(p + DIB_HEADER), 0x42104210u);
    dib_map_syscolors(p, DIB_HEADER, 1);
    qw_global_unlock(sixteen);
}

TEST_F(DibKit, PalettesAndPatternBrushesOfPictures) {
    QwGlobal small = indexed(8, 8, {0x808080, 0xFF0000, 0x00FF00}, std::vector<uint8_t>(64, 1));
    const uint8_t *d = static_cast<const uint8_t *>(qw_global_lock(small));
    QwGdiObj pal = dib_palette(d, qw_global_size(small));
    qw_global_unlock(small);
    ASSERT_NE(pal, 0u);
    QwPaletteEntry e[4];
    EXPECT_EQ(qw_get_palette_entries(pal, 0, 0, nullptr), 3u);
    ASSERT_EQ(qw_get_palette_entries(pal, 0, 4, e), 3u);
    EXPECT_EQ((int)e[1].peRed, 255);
    EXPECT_EQ((int)e[2].peGreen, 255);
    EXPECT_TRUE(qw_delete_object(pal));
    QwGlobal rgb = deep(8, 8, std::vector<uint32_t>(64, 0x808080), 24);
    const uint8_t *r = static_cast<const uint8_t *>(qw_global_lock(rgb));
    EXPECT_EQ(dib_palette(r, qw_global_size(rgb)), 0u) << "no palette above 8 bits";
    qw_global_unlock(rgb);

    // dib_make_bitmap hands out the palette with the bitmap; a true-colour picture has none.
    QwGdiObj bm = 0, bm_pal = 0;
    ASSERT_TRUE(dib_make_bitmap(0, small, &bm, &bm_pal, false));
    EXPECT_NE(bm_pal, 0u);
    EXPECT_TRUE(qw_delete_object(bm));
    EXPECT_TRUE(qw_delete_object(bm_pal));
    ASSERT_TRUE(dib_make_bitmap(0, rgb, &bm, &bm_pal, false));
    EXPECT_EQ(bm_pal, 0u);
    EXPECT_TRUE(qw_delete_object(bm));

    // An 8 × 8 picture gives a pattern brush, recoloured for the brush only; 16 × 16 none.
    QwHdc dc = qw_create_compatible_dc(0);
    QwGdiObj surface = qw_create_bitmap(16, 16, 1, 32, nullptr), old = qw_select_object(dc, surface);
    QwGdiObj brush = dib_pattern_brush(rgb, 1);
    ASSERT_NE(brush, 0u);
    QwRect all{0, 0, 16, 16};
    qw_fill_rect(dc, &all, brush);
    EXPECT_EQ(qw_get_pixel(dc, 9, 9), qw_get_sys_color(COLOR_BTNSHADOW));
    EXPECT_TRUE(qw_delete_object(brush));
    qw_select_object(dc, old);
    qw_delete_dc(dc);
    qw_delete_object(surface);
    uint32_t out[256];
    ASSERT_EQ(dib_get_colors(small, out), 3);
    EXPECT_EQ(out[0], 0x808080u);
    r = static_cast<const uint8_t *>(qw_global_lock(rgb));
    EXPECT_EQ(dk_u32(r + DIB_HEADER) & 0xFFFFFF, 0x808080u) << "the picture itself unchanged";
    qw_global_unlock(rgb);
    EXPECT_EQ(dib_pattern_brush(deep(16, 16, std::vector<uint32_t>(256, 0), 24), 0), 0u);
}

class DibDraw : public DibKit {
protected:
    QwtestCanvas canvas{};
    void SetUp() override {
        canvas = qwtest_canvas(64, 64);
        count();
    }
    void TearDown() override {
        for (QwGlobal b : mine) qw_global_free(b);
        mine.clear();
        EXPECT_EQ(qw_global_count(), blocks);
        EXPECT_EQ(qw_gdi_live_objects(), objects);
        EXPECT_EQ(qw_dc_count(), 1u);
        qwtest_canvas_end(canvas);
    }
    void fill(QwColor c) {
        QwRect all{0, 0, 64, 64};
        QwGdiObj b = qw_create_solid_brush(c);
        qw_fill_rect(canvas.dc, &all, b);
        qw_delete_object(b);
    }
    QwColor at(int32_t x, int32_t y) { return qw_get_pixel(canvas.dc, x, y); }
    const QwDraw &last() { return qwt_dc_records(canvas.dc).back(); }
};

TEST_F(DibDraw, ThirtyTwoBitsBlendAndOthersCopy) {
    fill(QW_RGB(0, 0, 255));
    // Premultiplied: alpha 128 and red 255 store red 128, and blend into half red on blue.
    std::vector<uint32_t> argb(4 * 4, 0x80FF0000u);
    QwGlobal thirty_two = keep(dib_from_argb(4, 4, argb.data(), true));
    const uint8_t *d = static_cast<const uint8_t *>(qw_global_lock(thirty_two));
    EXPECT_EQ(dk_u32(d + DIB_HEADER), 0x80800000u);
    qw_global_unlock(thirty_two);
    EXPECT_EQ(dk_u32(static_cast<const uint8_t *>(qw_global_lock(keep(dib_from_argb(1, 1, argb.data(), false)))) +
                     DIB_HEADER),
              0x80FF0000u);
    qw_global_unlock(mine.back());

    ASSERT_TRUE(dib_draw(canvas.dc, thirty_two, {0, 0, 8, 8}, {0, 0, 4, 4}, 0));
    EXPECT_EQ(last().kind, QW_DRAW_IMAGE);
    EXPECT_EQ(last().rop, QW_IMAGE_ALPHA) << "an AlphaBlend record";
    EXPECT_EQ(at(7, 7), QW_RGB(128, 0, 127));
    EXPECT_EQ(at(8, 8), QW_RGB(0, 0, 255));

    QwGlobal twenty_four = deep(2, 2, {0xFF0000, 0x00FF00, 0x808080, 0xFFFFFF}, 24);
    ASSERT_TRUE(dib_draw(canvas.dc, twenty_four, {20, 20, 24, 24}, {0, 0, 2, 2}, 0));
    EXPECT_EQ(last().kind, QW_DRAW_IMAGE);
    EXPECT_EQ(last().rop, SRCCOPY) << "StretchDIBits copies";
    EXPECT_EQ(at(20, 20), QW_RGB(255, 0, 0));
    EXPECT_EQ(at(23, 21), QW_RGB(0, 255, 0));
    EXPECT_EQ(at(21, 23), QW_RGB(128, 128, 128));
    // Part of the picture: its bottom-left pixel only (rows counted from the top).
    ASSERT_TRUE(dib_draw(canvas.dc, twenty_four, {30, 30, 32, 32}, {0, 1, 1, 2}, 0));
    EXPECT_EQ(at(31, 31), QW_RGB(128, 128, 128));

    // Recoloured for the drawing, and the picture as it was afterwards.
    qw_set_sys_colors(4, DK_INDEXES, DK_COLOURS);
    ASSERT_TRUE(dib_draw(canvas.dc, twenty_four, {40, 40, 42, 42}, {0, 0, 2, 2}, 1));
    EXPECT_EQ(at(40, 41), DK_COLOURS[0]);
    EXPECT_EQ(at(41, 41), DK_COLOURS[2]);
    const uint8_t *p = static_cast<const uint8_t *>(qw_global_lock(twenty_four));
    EXPECT_EQ(dk_u32(p + DIB_HEADER) & 0xFFFFFF, 0x808080u);
    qw_global_unlock(twenty_four);
    QwGlobal table = indexed(1, 1, {0xC0C0C0}, {0});
    ASSERT_TRUE(dib_draw(canvas.dc, table, {50, 50, 51, 51}, {0, 0, 1, 1}, 2));
    EXPECT_EQ(at(50, 50), DK_COLOURS[2]);
    EXPECT_EQ(dib_get_pixel(table, 0, 0), 0xC0C0C0);

    EXPECT_FALSE(dib_draw(canvas.dc, 0, {0, 0, 1, 1}, {0, 0, 1, 1}, 0));
}

TEST_F(DibDraw, TheTransparentColourLeavesTheDestination) {
    fill(QW_RGB(0, 0, 255));
    const uint32_t M = 0xFF00FF, R = 0xFF0000;
    // A 4 × 4 picture, magenta but for its middle 2 × 2, at 24 and 32 bits.
    std::vector<uint32_t> px = {M, M, M, M, M, R, R, M, M, R, R, M, M, M, M, M};
    int32_t x = 0;
    for (uint16_t bits : {24, 32}) {
        SCOPED_TRACE(bits);
        std::vector<uint32_t> opaque = px;
        for (uint32_t &v : opaque) v |= 0xFF000000u;
        QwGlobal d = deep(4, 4, opaque, bits);
        ASSERT_TRUE(dib_draw_transparent(canvas.dc, d, {x, 0, x + 4, 4}, {0, 0, 4, 4}, 0, QW_RGB(255, 0, 255)));
        for (int32_t y = 0; y < 4; y++)
            for (int32_t i = 0; i < 4; i++) {
                bool inner = y >= 1 && y <= 2 && i >= 1 && i <= 2;
                EXPECT_EQ(at(x + i, y), inner ? QW_RGB(255, 0, 0) : QW_RGB(0, 0, 255)) << i << "," << y;
            }
        x += 10;
    }
    // Drawn unstretched at the destination less the source origin, clipped to the destination:
    // the source's column 1 lands on the destination's left edge, nothing left of it.
    QwGlobal d = deep(4, 4, px, 24);
    ASSERT_TRUE(dib_draw_transparent(canvas.dc, d, {30, 30, 32, 34}, {1, 0, 3, 4}, 0, QW_RGB(255, 0, 255)));
    EXPECT_EQ(at(30, 31), QW_RGB(255, 0, 0));
    EXPECT_EQ(at(31, 31), QW_RGB(255, 0, 0));
    EXPECT_EQ(at(29, 31), QW_RGB(0, 0, 255));
    EXPECT_EQ(at(32, 31), QW_RGB(0, 0, 255)) << "clipped at the destination's right";
    // No transparent colour: drawn as dib_draw draws.
    ASSERT_TRUE(dib_draw_transparent(canvas.dc, d, {40, 40, 44, 44}, {0, 0, 4, 4}, 0, CLR_INVALID));
    EXPECT_EQ(at(40, 40), QW_RGB(255, 0, 255));
}

TEST_F(DibDraw, BlankAndInvertedAlphaBitmaps) {
    QwGlobal d = deep(2, 2, {0xFF00FF00, 0xFF00FF00, 0xFF00FF00, 0xFF00FF00}, 32);
    QwGdiObj blank = dib_blank_bitmap(canvas.dc, d);
    ASSERT_NE(blank, 0u);
    QwBitmap bm{};
    ASSERT_EQ(qw_get_object(blank, sizeof bm, &bm), (int32_t)sizeof bm);
    EXPECT_EQ(bm.bmWidth, 2);
    EXPECT_EQ(bm.bmBitsPixel, 32);
    QwHdc mem = qw_create_compatible_dc(canvas.dc);
    QwGdiObj old = qw_select_object(mem, blank);
    EXPECT_EQ(qw_get_pixel(mem, 1, 1), QW_RGB(0, 0, 0));
    qw_select_object(mem, old);
    qw_delete_dc(mem);
    // The blank bitmap's alpha complemented (0xFF → 0); the canvas (white) blended over green.
    QwGdiObj copy = dib_invert_alpha_copy(canvas.dc, d, blank);
    ASSERT_NE(copy, 0u);
    uint32_t px[4];
    static QwBitmapInfo info;
    memset(&info, 0, sizeof info);
    info.bmiHeader = {DIB_HEADER, 2, -2, 1, 32, DIB_BI_RGB, 0, 0, 0, 0, 0};
    ASSERT_EQ(qw_get_di_bits(canvas.dc, blank, 0, 2, px, &info, DIB_RGB_COLORS), 2);
    EXPECT_EQ(px[0] >> 24, 0u);
    ASSERT_EQ(qw_get_di_bits(canvas.dc, copy, 0, 2, px, &info, DIB_RGB_COLORS), 2);
    EXPECT_EQ(px[0] & 0xFFFFFF, 0xFFFFFFu) << "the canvas's white over the picture's green";
    qw_delete_object(copy);
    qw_delete_object(blank);
}

}  // namespace
