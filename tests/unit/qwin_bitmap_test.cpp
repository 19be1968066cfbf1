// qwin's bitmaps and block transfers: device bitmaps and DIB sections, GetDIBits/SetDIBits,
// colour/monochrome conversion, every raster operation, StretchBlt, AlphaBlend,
// TransparentBlt and blits to and from windows. Fixtures are 2 by 2 (or a few pixels more);
// every case ends with no drawing object and no DC alive.
#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <vector>

#include "host/draw/bitmap.h"
#include "host/draw/blit.h"
#include "host/draw/dc.h"
#include "host/window/qwin_test.h"
#include "host/draw/syscolor.h"
#include "pngread.h"
#include "qwtest.h"

namespace {

const QwColor QWBM_RED = QW_RGB(255, 0, 0), QWBM_GREEN = QW_RGB(0, 255, 0), QWBM_BLUE = QW_RGB(0, 0, 255),
              QWBM_WHITE = QW_RGB(255, 255, 255), QWBM_BLACK = QW_RGB(0, 0, 0);

int64_t qwbm_proc(QwHwnd h, uint32_t msg, uint64_t wp, int64_t lp) { return qw_def_window_proc(h, msg, wp, lp); }

class QwBitmapTest : public ::testing::Test {
protected:
    std::vector<QwHdc> dcs;
    std::vector<QwGdiObj> objs;
    void SetUp() override {
        qwtest_begin(u"QwBitmapTest", qwbm_proc);
    }
    void TearDown() override {
        for (QwHdc dc : dcs) EXPECT_TRUE(qw_delete_dc(dc));
        for (QwGdiObj o : objs) EXPECT_TRUE(qw_delete_object(o));
        EXPECT_EQ(qw_dc_count(), 0u);
        EXPECT_EQ(qw_gdi_live_objects(), 0u);
        qwtest_end();
    }
    QwGdiObj keep(QwGdiObj o) {
        EXPECT_NE(o, 0u);
        objs.insert(objs.begin(), o);  // deleted after the DCs that hold them
        return o;
    }
    // A memory DC over a new 32-bit bitmap of the given pixels (row by row).
    QwHdc pixels(int32_t w, int32_t h, const std::vector<QwColor> &px) {
        std::vector<uint32_t> words;
        for (QwColor c : px) words.push_back(qw_color_word(c));
        QwHdc dc = qw_create_compatible_dc(0);
        dcs.push_back(dc);
        qw_select_object(dc, keep(qw_create_bitmap(w, h, 1, 32, words.data())));
        return dc;
    }
    static std::vector<QwColor> read(QwHdc dc, int32_t w, int32_t h) {
        std::vector<QwColor> out;
        for (int32_t y = 0; y < h; y++)
            for (int32_t x = 0; x < w; x++) out.push_back(qwt_dc_pixel(dc, x, y));
        return out;
    }
};

TEST_F(QwBitmapTest, DeviceBitmapsAndTheirObjects) {
    QwHwnd h = qw_create_window(0, u"QwBitmapTest", u"", 0, 0, 0, 8, 8, 0, 0, 0);
    QwHdc wdc = qw_get_dc(h), mem = qw_create_compatible_dc(wdc);
    dcs.push_back(mem);
    const uint8_t mono_bits[] = {0x40, 0, 0x80, 0};  // 3 by 2: rows padded to 2 bytes
    struct Case {
        const char *name;
        QwGdiObj bitmap;
        int32_t width, height, bpp, row_bytes;
    };
    const Case cases[] = {
        {"compatible with a window", keep(qw_create_compatible_bitmap(wdc, 5, 2)), 5, 2, 32, 20},
        {"compatible with a fresh memory DC", keep(qw_create_compatible_bitmap(mem, 5, 2)), 5, 2, 1, 2},
        {"monochrome with bits", keep(qw_create_bitmap(3, 2, 1, 1, mono_bits)), 3, 2, 1, 2},
        {"empty", keep(qw_create_compatible_bitmap(wdc, 0, 4)), 1, 1, 1, 2},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        QwBitmap bm;
        ASSERT_EQ(qw_get_object(c.bitmap, sizeof bm, &bm), (int32_t)sizeof bm);
        EXPECT_EQ(bm.bmWidth, c.width);
        EXPECT_EQ(bm.bmHeight, c.height);
        EXPECT_EQ(bm.bmBitsPixel, c.bpp);
        EXPECT_EQ(bm.bmWidthBytes, c.row_bytes);
        EXPECT_EQ(bm.bmBits, nullptr);
    }
    qw_select_object(mem, cases[2].bitmap);
    EXPECT_EQ(read(mem, 3, 2), (std::vector<QwColor>{QWBM_BLACK, QWBM_WHITE, QWBM_BLACK, QWBM_WHITE, QWBM_BLACK, QWBM_BLACK}));
    // Drawing on a monochrome bitmap leaves black and white only.
    QwGdiObj grey = keep(qw_create_solid_brush(QW_RGB(200, 200, 200)));
    QwRect r{0, 0, 1, 1};
    qw_fill_rect(mem, &r, grey);
    EXPECT_EQ(qwt_dc_pixel(mem, 0, 0), QWBM_WHITE);
    // One DC at a time; a selected bitmap is not deleted; bad sizes and depths give 0.
    QwHdc other = qw_create_compatible_dc(0);
    dcs.push_back(other);
    EXPECT_EQ(qw_select_object(other, cases[2].bitmap), 0u);
    EXPECT_FALSE(qw_delete_object(cases[2].bitmap));
    EXPECT_EQ(qw_select_object(wdc, cases[0].bitmap), 0u);  // only memory DCs hold bitmaps
    EXPECT_EQ(qw_create_bitmap(0, 2, 1, 1, nullptr), 0u);
    EXPECT_EQ(qw_create_bitmap(2, 2, 1, 16, nullptr), 0u);
    EXPECT_EQ(qw_create_bitmap(2, 2, 2, 1, nullptr), 0u);
    EXPECT_EQ(qw_create_compatible_bitmap(wdc, -1, 2), 0u);
    EXPECT_EQ(qw_create_compatible_bitmap(wdc, 40000, 2), 0u);  // no surface: nothing made
    EXPECT_EQ(qw_create_compatible_bitmap(wdc, 20000, 20000), 0u);
    EXPECT_EQ(qw_create_compatible_bitmap(0xDEAD, 2, 2), 0u);
    int32_t junk[2];
    EXPECT_EQ(qw_get_object(grey, sizeof(QwBitmap), junk), 0);
    EXPECT_TRUE(qw_release_dc(h, wdc));
}

// A DIB section's pixel at (x, y) written straight into its bits as index or colour.
void qwbm_poke(uint8_t *bits, int32_t bpp, int32_t stride, int32_t row, int32_t x, uint32_t v) {
    uint8_t *p = bits + (size_t)row * (size_t)stride;
    if (bpp >= 24) {
        for (int32_t i = 0; i < bpp / 8; i++) p[x * (bpp / 8) + i] = (uint8_t)(v >> (8 * i));
        return;
    }
    int32_t per = 8 / bpp, shift = 8 - bpp * (x % per + 1);
    p[x / per] = (uint8_t)((p[x / per] & ~(((1 << bpp) - 1) << shift)) | v << shift);
}

uint32_t qwbm_peek(const uint8_t *bits, int32_t bpp, int32_t stride, int32_t row, int32_t x) {
    const uint8_t *p = bits + (size_t)row * (size_t)stride;
    if (bpp >= 24) return (uint32_t)p[x * (bpp / 8)] | (uint32_t)p[x * (bpp / 8) + 1] << 8 | (uint32_t)p[x * (bpp / 8) + 2] << 16;
    int32_t per = 8 / bpp, shift = 8 - bpp * (x % per + 1);
    return (uint32_t)(p[x / per] >> shift & ((1 << bpp) - 1));
}

TEST_F(QwBitmapTest, DibSectionsOfEveryDepthAndOrientation) {
    QwHdc dc = qw_create_compatible_dc(0);
    dcs.push_back(dc);
    QwGdiObj blue = keep(qw_create_solid_brush(QWBM_BLUE));
    for (int32_t bpp : {1, 4, 8, 24, 32})
        for (bool top_down : {true, false}) {
            SCOPED_TRACE(::testing::Message() << bpp << (top_down ? " top-down" : " bottom-up"));
            QwBitmapInfo bi{};
            bi.bmiHeader = {sizeof(QwBitmapInfoHeader), 3, top_down ? -2 : 2, 1, (uint16_t)bpp, BI_RGB, 0, 0, 0, 0, 0};
            // Table: red at the last index, blue at index 1, green at 0; the rest grey.
            uint32_t n = bpp <= 8 ? 1u << bpp : 0, red_i = n - 1;
            for (uint32_t i = 0; i < n; i++) bi.bmiColors[i] = {100, 100, 100, 0};
            if (n) {
                bi.bmiColors[0] = {0, 255, 0, 0};
                bi.bmiColors[1] = {255, 0, 0, 0};
                bi.bmiColors[red_i] = {0, 0, 255, 0};
            }
            void *pv = nullptr;
            QwGdiObj b = qw_create_dib_section(dc, &bi, DIB_RGB_COLORS, &pv);
            ASSERT_NE(b, 0u);
            ASSERT_NE(pv, nullptr);
            uint8_t *bits = static_cast<uint8_t *>(pv);
            int32_t stride = (3 * bpp + 31) / 32 * 4;
            QwBitmap bm;
            qw_get_object(b, sizeof bm, &bm);
            EXPECT_EQ(bm.bmWidthBytes, stride);
            EXPECT_EQ(bm.bmBits, pv);
            // Red at the top-left, written into the bits.
            int32_t top = top_down ? 0 : 1, bottom = 1 - top;
            qwbm_poke(bits, bpp, stride, top, 0, n ? red_i : 0xFF0000u | (bpp == 32 ? 0xFF000000u : 0));
            qw_select_object(dc, b);
            EXPECT_EQ(qw_get_pixel(dc, 0, 0), QWBM_RED);
            EXPECT_EQ(qw_get_pixel(dc, 2, 1), n ? QWBM_GREEN : QWBM_BLACK);
            // Drawing lands in the bits at once.
            QwRect r{2, 1, 3, 2};
            ASSERT_TRUE(qw_fill_rect(dc, &r, blue));
            EXPECT_EQ(qwbm_peek(bits, bpp, stride, bottom, 2), bpp == 1 ? 0u : n ? 1u : 0xFFu);  // 1 bit: green is as near
            EXPECT_EQ(qwbm_peek(bits, bpp, stride, top, 0), n ? red_i : 0xFF0000u);
            EXPECT_FALSE(qw_delete_object(b));  // still selected
            QwHdc tmp = qw_create_compatible_dc(0);
            qw_select_object(dc, qw_get_current_object(tmp, OBJ_BITMAP));
            EXPECT_TRUE(qw_delete_dc(tmp));
            EXPECT_TRUE(qw_delete_object(b));
        }
    // Bad headers answer 0.
    QwBitmapInfo bad{};
    bad.bmiHeader = {sizeof(QwBitmapInfoHeader), 3, 2, 1, 16, BI_RGB, 0, 0, 0, 0, 0};
    void *pv = &bad;
    EXPECT_EQ(qw_create_dib_section(dc, &bad, DIB_RGB_COLORS, &pv), 0u);
    EXPECT_EQ(pv, nullptr);
    bad.bmiHeader.biBitCount = 32;
    bad.bmiHeader.biCompression = 3;
    EXPECT_EQ(qw_create_dib_section(dc, &bad, DIB_RGB_COLORS, nullptr), 0u);
    bad.bmiHeader.biCompression = BI_RGB;
    bad.bmiHeader.biWidth = 30000;
    bad.bmiHeader.biHeight = 30000;
    EXPECT_EQ(qw_create_dib_section(dc, &bad, DIB_RGB_COLORS, nullptr), 0u);
}

TEST_F(QwBitmapTest, DiBitsRoundTripWithPaddingAndColourTables) {
    QwHdc dc = qw_create_compatible_dc(0);
    dcs.push_back(dc);
    QwHwnd h = qw_create_window(0, u"QwBitmapTest", u"", 0, 0, 0, 8, 8, 0, 0, 0);
    QwHdc wdc = qw_get_dc(h);
    QwGdiObj b = keep(qw_create_compatible_bitmap(wdc, 3, 2));
    qw_release_dc(h, wdc);
    // 3 by 2 at 24 bits, bottom-up: rows of 9 bytes padded to 12.
    const uint8_t rows[24] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 0, 0, 0, 10, 11, 12, 13, 14, 15, 16, 17, 18, 0, 0, 0};
    QwBitmapInfo bi{};
    bi.bmiHeader = {sizeof(QwBitmapInfoHeader), 3, 2, 1, 24, BI_RGB, 0, 0, 0, 0, 0};
    EXPECT_EQ(qw_set_di_bits(dc, b, 0, 2, rows, &bi, DIB_RGB_COLORS), 2);
    qw_select_object(dc, b);
    EXPECT_EQ(qwt_dc_pixel(dc, 0, 1), QW_RGB(3, 2, 1));     // the first row given is the bottom one
    EXPECT_EQ(qwt_dc_pixel(dc, 2, 0), QW_RGB(18, 17, 16));
    uint8_t back[24];
    memset(back, 0xEE, sizeof back);
    QwBitmapInfo out{};
    out.bmiHeader = bi.bmiHeader;
    EXPECT_EQ(qw_get_di_bits(dc, b, 0, 2, back, &out, DIB_RGB_COLORS), 2);
    EXPECT_EQ(memcmp(back, rows, sizeof rows), 0);
    EXPECT_EQ(out.bmiHeader.biSizeImage, 24u);
    // The bitmap's own format when asked with no bits.
    QwBitmapInfo fmt{};
    fmt.bmiHeader.biSize = sizeof(QwBitmapInfoHeader);
    EXPECT_EQ(qw_get_di_bits(dc, b, 0, 2, nullptr, &fmt, DIB_RGB_COLORS), 2);
    EXPECT_EQ(fmt.bmiHeader.biBitCount, 32);
    EXPECT_EQ(fmt.bmiHeader.biWidth, 3);
    // 4 bits in with a table of two colours, 4 bits out with the caller's table of three.
    QwBitmapInfo b4{};
    b4.bmiHeader = {sizeof(QwBitmapInfoHeader), 3, -2, 1, 4, BI_RGB, 0, 0, 0, 2, 0};
    b4.bmiColors[0] = {0, 0, 255, 0};  // red
    b4.bmiColors[1] = {255, 0, 0, 0};  // blue
    const uint8_t nib[8] = {0x01, 0x00, 0, 0, 0x10, 0x10, 0, 0};  // rows: red blue red / blue red blue
    EXPECT_EQ(qw_set_di_bits(dc, b, 0, 2, nib, &b4, DIB_RGB_COLORS), 2);
    EXPECT_EQ(read(dc, 3, 2), (std::vector<QwColor>{QWBM_RED, QWBM_BLUE, QWBM_RED, QWBM_BLUE, QWBM_RED, QWBM_BLUE}));
    QwBitmapInfo g4{};
    g4.bmiHeader = {sizeof(QwBitmapInfoHeader), 3, -2, 1, 4, BI_RGB, 0, 0, 0, 3, 0};
    g4.bmiColors[0] = {0, 255, 0, 0};
    g4.bmiColors[1] = {255, 0, 0, 0};  // blue
    g4.bmiColors[2] = {0, 0, 250, 0};  // nearly red
    uint8_t got[8];
    EXPECT_EQ(qw_get_di_bits(dc, b, 0, 2, got, &g4, DIB_RGB_COLORS), 2);
    EXPECT_EQ(got[0], 0x21);
    EXPECT_EQ(got[1], 0x20);
    EXPECT_EQ(got[4], 0x12);
    // Without a table of the caller's, 1 bit reads against black and white.
    QwBitmapInfo g1{};
    g1.bmiHeader = {sizeof(QwBitmapInfoHeader), 3, -2, 1, 1, BI_RGB, 0, 0, 0, 0, 0};
    EXPECT_EQ(qw_get_di_bits(dc, b, 0, 1, got, &g1, DIB_RGB_COLORS), 1);
    EXPECT_EQ(g1.bmiColors[1].red, 255);
    EXPECT_EQ(got[0], 0x00);  // red and blue are both nearer black
    // Failures.
    EXPECT_EQ(qw_set_di_bits(dc, b, 2, 1, rows, &bi, DIB_RGB_COLORS), 0);
    EXPECT_EQ(qw_set_di_bits(dc, b, 0, 1, rows, &bi, 1), 0);
    EXPECT_EQ(qw_get_di_bits(0xBAD, b, 0, 1, got, &g1, DIB_RGB_COLORS), 0);
    EXPECT_EQ(qw_get_di_bits(dc, 0xBAD, 0, 1, got, &g1, DIB_RGB_COLORS), 0);
    qw_destroy_window(h);
}

// 16 bits (5-5-5 without masks) and bit fields at 16 and 32 bits: each channel scaled between 8
// bits and its mask's width, both ways.
TEST_F(QwBitmapTest, SixteenBitsAndBitFieldsBothWays) {
    QwHdc dc = qw_create_compatible_dc(0);
    dcs.push_back(dc);
    QwGdiObj b = keep(qw_create_bitmap(2, 1, 1, 32, nullptr));
    struct Case {
        uint16_t bits;
        uint32_t compression, masks[3];
        std::vector<uint8_t> row;   // two pixels, padded to 4 bytes
        std::vector<QwColor> colours;
    } cases[] = {
        {16, BI_RGB, {0, 0, 0}, {0x00, 0x7C, 0xFF, 0x7F}, {QWBM_RED, QWBM_WHITE}},
        {16, BI_BITFIELDS, {0xF800, 0x07E0, 0x001F}, {0xE0, 0x07, 0x1F, 0x00}, {QWBM_GREEN, QWBM_BLUE}},
        {32, BI_BITFIELDS, {0x0000FF, 0x00FF00, 0xFF0000}, {0xFF, 0, 0, 0, 0, 0, 0xFF, 0}, {QWBM_RED, QWBM_BLUE}},
    };
    for (const Case &k : cases) {
        SCOPED_TRACE(k.compression * 100 + k.bits);
        QwBitmapInfo bi{};
        bi.bmiHeader = {sizeof(QwBitmapInfoHeader), 2, -1, 1, k.bits, k.compression, 0, 0, 0, 0, 0};
        memcpy(bi.bmiColors, k.masks, 12);
        ASSERT_EQ(qw_set_di_bits(dc, b, 0, 1, k.row.data(), &bi, DIB_RGB_COLORS), 1);
        QwGdiObj old = qw_select_object(dc, b);
        EXPECT_EQ(read(dc, 2, 1), k.colours);
        qw_select_object(dc, old);
        std::vector<uint8_t> back(k.row.size(), 0xEE);
        ASSERT_EQ(qw_get_di_bits(dc, b, 0, 1, back.data(), &bi, DIB_RGB_COLORS), 1);
        EXPECT_EQ(back, k.row);
    }
    // Bit fields at 24 bits are no format of these calls; the screen has no system palette.
    QwBitmapInfo b24{};
    b24.bmiHeader = {sizeof(QwBitmapInfoHeader), 2, 1, 1, 24, BI_BITFIELDS, 0, 0, 0, 0, 0};
    uint8_t row[8] = {};
    EXPECT_EQ(qw_set_di_bits(dc, b, 0, 1, row, &b24, DIB_RGB_COLORS), 0);
    QwRgbQuad entries[4];
    EXPECT_EQ(qw_get_system_palette_entries(dc, 0, 4, entries), 0u);
}

// StretchDIBits counts a bottom-up picture's source rows from its bottom.
TEST_F(QwBitmapTest, StretchDiBitsFromTheBottomRow) {
    QwHdc dc = pixels(2, 2, {QWBM_WHITE, QWBM_WHITE, QWBM_WHITE, QWBM_WHITE});
    QwBitmapInfo bi{};
    bi.bmiHeader = {sizeof(QwBitmapInfoHeader), 1, 2, 1, 24, BI_RGB, 0, 0, 0, 0, 0};
    const uint8_t rows[8] = {0, 0, 255, 0, 255, 0, 0, 0};  // bottom red, top blue
    ASSERT_EQ(qw_stretch_di_bits(dc, 0, 0, 2, 1, 0, 0, 1, 1, rows, &bi, DIB_RGB_COLORS, SRCCOPY), 1);
    EXPECT_EQ(qwt_dc_pixel(dc, 1, 0), QWBM_RED);
    ASSERT_EQ(qw_stretch_di_bits(dc, 0, 1, 2, 1, 0, 1, 1, 1, rows, &bi, DIB_RGB_COLORS, SRCCOPY), 1);
    EXPECT_EQ(qwt_dc_pixel(dc, 0, 1), QWBM_BLUE);
}

TEST_F(QwBitmapTest, MonochromeAndColourConvertThroughTheDcColours) {
    // Mono to colour: 0 bits take the target's text colour, 1 bits its background colour.
    const uint8_t bits[] = {0x40, 0};  // black, white
    QwHdc mono = qw_create_compatible_dc(0);
    dcs.push_back(mono);
    qw_select_object(mono, keep(qw_create_bitmap(2, 1, 1, 1, bits)));
    QwHdc colour = pixels(2, 1, {QWBM_GREEN, QWBM_GREEN});
    qw_set_text_color(colour, QWBM_RED);
    qw_set_bk_color(colour, QWBM_BLUE);
    ASSERT_TRUE(qw_bit_blt(colour, 0, 0, 2, 1, mono, 0, 0, SRCCOPY));
    EXPECT_EQ(read(colour, 2, 1), (std::vector<QwColor>{QWBM_RED, QWBM_BLUE}));
    // Colour to mono: 1 where the source equals the source DC's background colour.
    QwHdc src = pixels(2, 1, {QWBM_GREEN, QWBM_WHITE});
    qw_set_bk_color(src, QWBM_GREEN);
    ASSERT_TRUE(qw_bit_blt(mono, 0, 0, 2, 1, src, 0, 0, SRCCOPY));
    EXPECT_EQ(read(mono, 2, 1), (std::vector<QwColor>{QWBM_WHITE, QWBM_BLACK}));
}

// The bitwise model of a truth table, bit by bit (independent of the evaluator).
uint32_t qwbm_model(uint8_t table, uint32_t p, uint32_t s, uint32_t d) {
    uint32_t r = 0;
    for (int b = 0; b < 32; b++) {
        uint32_t i = (p >> b & 1) << 2 | (s >> b & 1) << 1 | (d >> b & 1);
        r |= (uint32_t)(table >> i & 1) << b;
    }
    return r;
}

TEST_F(QwBitmapTest, EveryRasterOperationThroughOneEvaluator) {
    std::mt19937 rng(144);
    for (uint32_t t = 0; t < 256; t++) {
        uint32_t d[4], s[4], want[4], p = rng();
        for (int i = 0; i < 4; i++) {
            d[i] = rng();
            s[i] = rng();
            want[i] = qwbm_model((uint8_t)t, p, s[i], d[i]) | 0xFF000000u;
            EXPECT_EQ(qw_rop_eval((uint8_t)t, p, s[i], d[i]), qwbm_model((uint8_t)t, p, s[i], d[i])) << t;
        }
        qw_rop_span((uint8_t)t, d, s, p, 4);
        for (int i = 0; i < 4; i++) ASSERT_EQ(d[i], want[i]) << t;
        EXPECT_EQ(qw_rop_uses_source((uint8_t)t), qwbm_model((uint8_t)t, 0, 0, 0xF0F0) != qwbm_model((uint8_t)t, 0, ~0u, 0xF0F0) ||
                                                       qwbm_model((uint8_t)t, ~0u, 0, 0xF0F0) != qwbm_model((uint8_t)t, ~0u, ~0u, 0xF0F0))
            << t;
    }
    // The binary modes are the same tables with the source ignored.
    const int32_t r2[][2] = {{R2_BLACK, 0x00},   {R2_WHITE, 0xFF},   {R2_COPYPEN, 0xF0}, {R2_NOTCOPYPEN, 0x0F},
                             {R2_XORPEN, 0x5A},  {R2_NOT, 0x55},     {R2_NOP, 0xAA},     {R2_MERGEPEN, 0xFA},
                             {R2_MASKPEN, 0xA0}, {R2_NOTXORPEN, 0xA5}, {0, 0},           {17, 0}};
    for (const auto &c : r2) {
        EXPECT_EQ(qw_rop2_table(c[0]), c[1]) << c[0];
        EXPECT_FALSE(qw_rop_uses_source(qw_rop2_table(c[0])));
    }
    EXPECT_EQ(qw_rop3_table(0x990066), 0x99);
    EXPECT_EQ(qw_rop3_table(BLACKNESS), 0x00);
}

TEST_F(QwBitmapTest, BitBltCodesOnTwoByTwoFixtures) {
    const QwColor D[4] = {QW_RGB(0x0F, 0x33, 0x55), QW_RGB(0xF0, 0xCC, 0xAA), QW_RGB(0x12, 0x34, 0x56), QWBM_WHITE};
    const QwColor S[4] = {QW_RGB(0xFF, 0x00, 0x0F), QW_RGB(0x3C, 0x3C, 0x3C), QWBM_BLACK, QW_RGB(0x81, 0x42, 0x24)};
    const QwColor P = QW_RGB(0x5A, 0xA5, 0x69);
    struct Case {
        const char *name;
        uint32_t rop;
        QwColor (*f)(QwColor p, QwColor s, QwColor d);
    };
    const Case cases[] = {
        {"SRCCOPY", SRCCOPY, [](QwColor, QwColor s, QwColor) { return s; }},
        {"SRCPAINT", SRCPAINT, [](QwColor, QwColor s, QwColor d) { return s | d; }},
        {"SRCAND", SRCAND, [](QwColor, QwColor s, QwColor d) { return s & d; }},
        {"SRCINVERT", SRCINVERT, [](QwColor, QwColor s, QwColor d) { return s ^ d; }},
        {"NOTSRCCOPY", NOTSRCCOPY, [](QwColor, QwColor s, QwColor) { return ~s & 0xFFFFFF; }},
        {"DSTINVERT", DSTINVERT, [](QwColor, QwColor, QwColor d) { return ~d & 0xFFFFFF; }},
        {"PATCOPY", PATCOPY, [](QwColor p, QwColor, QwColor) { return p; }},
        {"BLACKNESS", BLACKNESS, [](QwColor, QwColor, QwColor) { return (QwColor)0; }},
        {"WHITENESS", WHITENESS, [](QwColor, QwColor, QwColor) { return (QwColor)0xFFFFFF; }},
        {"0x990066", 0x990066, [](QwColor, QwColor s, QwColor d) { return ~(s ^ d) & 0xFFFFFF; }},
        {"MERGECOPY", MERGECOPY, [](QwColor p, QwColor s, QwColor) { return p & s; }},
    };
    QwGdiObj brush = keep(qw_create_solid_brush(P));
    QwHdc src = pixels(2, 2, {S[0], S[1], S[2], S[3]});
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        QwHdc dst = pixels(2, 2, {D[0], D[1], D[2], D[3]});
        qw_select_object(dst, brush);
        ASSERT_TRUE(qw_bit_blt(dst, 0, 0, 2, 2, src, 0, 0, c.rop));
        std::vector<QwColor> want;
        for (int i = 0; i < 4; i++) want.push_back(c.f(P, S[i], D[i]));
        EXPECT_EQ(read(dst, 2, 2), want);
        const QwDraw &rec = qwt_dc_records(dst).back();
        EXPECT_EQ(rec.kind, QW_DRAW_IMAGE);
        EXPECT_EQ(rec.rop, c.rop);
        EXPECT_EQ(rec.source, qw_rop_uses_source(qw_rop3_table(c.rop)) ? qw_get_current_object(src, OBJ_BITMAP) : 0u);
    }
    // Partly outside: only the pixels with a source change; a clip keeps the rest.
    QwHdc dst = pixels(2, 2, {D[0], D[1], D[2], D[3]});
    ASSERT_TRUE(qw_bit_blt(dst, 0, 0, 2, 2, src, 1, 1, SRCCOPY));
    EXPECT_EQ(read(dst, 2, 2), (std::vector<QwColor>{S[3], D[1], D[2], D[3]}));
    QwGdiObj rgn = keep(qw_create_rect_rgn(1, 0, 2, 2));
    qw_select_clip_rgn(dst, rgn);
    ASSERT_TRUE(qw_pat_blt(dst, 0, 0, 2, 2, BLACKNESS));
    EXPECT_EQ(read(dst, 2, 2), (std::vector<QwColor>{S[3], QWBM_BLACK, D[2], QWBM_BLACK}));
    EXPECT_FALSE(qw_pat_blt(dst, 0, 0, 2, 2, SRCCOPY));
    // Negative sizes and stale handles never fault.
    EXPECT_TRUE(qw_bit_blt(dst, 2, 2, -2, -2, src, 2, 2, SRCCOPY));
    EXPECT_FALSE(qw_bit_blt(dst, 0, 0, 2, 2, 0xBAD, 0, 0, SRCCOPY));
    EXPECT_FALSE(qw_bit_blt(0xBAD, 0, 0, 2, 2, src, 0, 0, SRCCOPY));
    EXPECT_TRUE(qw_bit_blt(dst, 0, 0, 2, 2, 0xBAD, 0, 0, DSTINVERT));  // no source needed
    // Extreme extents, origins and sizes stay within the arithmetic.
    qw_select_clip_rgn(dst, 0);
    qw_set_map_mode(dst, MM_ISOTROPIC);
    qw_set_window_ext_ex(dst, INT32_MAX, 1, nullptr);
    qw_set_viewport_ext_ex(dst, 1, INT32_MAX, nullptr);
    qw_set_map_mode(dst, MM_ANISOTROPIC);
    qw_set_window_ext_ex(dst, 1, -1, nullptr);
    qw_set_viewport_ext_ex(dst, INT32_MAX, INT32_MIN + 1, nullptr);
    qw_offset_window_org_ex(dst, INT32_MAX, INT32_MIN, nullptr);
    qw_offset_window_org_ex(dst, INT32_MAX, INT32_MIN, nullptr);
    QwRect huge{INT32_MIN, INT32_MIN, INT32_MAX, INT32_MAX};
    EXPECT_TRUE(qw_fill_rect(dst, &huge, brush));
    EXPECT_TRUE(qw_stretch_blt(dst, INT32_MIN, INT32_MAX, INT32_MAX, INT32_MIN, src, INT32_MAX, 0, INT32_MIN, 3, SRCCOPY));
    qw_set_map_mode(dst, MM_TEXT);
    qw_set_window_org_ex(dst, 0, 0, nullptr);
    EXPECT_TRUE(qw_stretch_blt(dst, 0, 0, 1, 1, src, -1000000000, 0, 2000000000, 2000000000, SRCAND));
    EXPECT_EQ(qwt_dc_pixel(dst, 0, 0), QWBM_BLACK);  // BLACKONWHITE: the AND of all four pixels
    QwPoint pt{INT32_MAX, INT32_MIN};
    EXPECT_TRUE(qw_dp_to_lp(dst, &pt, 1));
    EXPECT_TRUE(qw_lp_to_dp(dst, &pt, 1));
}

TEST_F(QwBitmapTest, StretchBltScalesByNearestPixel) {
    const QwColor K = QWBM_BLACK, W = QWBM_WHITE;
    QwHdc checker = pixels(2, 2, {K, W, W, K});
    QwHdc big = pixels(4, 4, std::vector<QwColor>(16, QWBM_RED));
    qw_set_stretch_blt_mode(big, COLORONCOLOR);
    ASSERT_TRUE(qw_stretch_blt(big, 0, 0, 4, 4, checker, 0, 0, 2, 2, SRCCOPY));
    EXPECT_EQ(read(big, 4, 4), (std::vector<QwColor>{K, K, W, W, K, K, W, W, W, W, K, K, W, W, K, K}));
    // Shrinking drops rows and columns; BLACKONWHITE ANDs what it drops.
    QwHdc stripes = pixels(4, 4, {K, W, K, W, W, W, W, W, K, W, K, W, W, W, W, W});
    QwHdc small = pixels(2, 2, {QWBM_RED, QWBM_RED, QWBM_RED, QWBM_RED});
    qw_set_stretch_blt_mode(small, COLORONCOLOR);
    ASSERT_TRUE(qw_stretch_blt(small, 0, 0, 2, 2, stripes, 0, 0, 4, 4, SRCCOPY));
    EXPECT_EQ(read(small, 2, 2), (std::vector<QwColor>{K, K, K, K}));
    QwHdc white = pixels(4, 4, std::vector<QwColor>(16, W));
    QwHdc dot = pixels(4, 4, {W, W, W, W, W, K, W, W, W, W, W, W, W, W, W, W});
    qw_set_stretch_blt_mode(small, BLACKONWHITE);
    ASSERT_TRUE(qw_stretch_blt(small, 0, 0, 2, 2, dot, 0, 0, 4, 4, SRCCOPY));
    EXPECT_EQ(read(small, 2, 2), (std::vector<QwColor>{K, W, W, W}));
    qw_set_stretch_blt_mode(small, WHITEONBLACK);
    ASSERT_TRUE(qw_stretch_blt(small, 0, 0, 2, 2, white, 0, 0, 4, 4, SRCCOPY));
    EXPECT_EQ(read(small, 2, 2), (std::vector<QwColor>{W, W, W, W}));
    // A negative width mirrors.
    QwHdc row = pixels(3, 1, {QWBM_RED, QWBM_GREEN, QWBM_BLUE});
    QwHdc out = pixels(3, 1, {K, K, K});
    ASSERT_TRUE(qw_stretch_blt(out, 3, 0, -3, 1, row, 0, 0, 3, 1, SRCCOPY));
    EXPECT_EQ(read(out, 3, 1), (std::vector<QwColor>{QWBM_BLUE, QWBM_GREEN, QWBM_RED}));
    // Within one bitmap, overlapping rectangles copy as if through a buffer.
    ASSERT_TRUE(qw_bit_blt(row, 1, 0, 2, 1, row, 0, 0, SRCCOPY));
    EXPECT_EQ(read(row, 3, 1), (std::vector<QwColor>{QWBM_RED, QWBM_RED, QWBM_GREEN}));
}

TEST_F(QwBitmapTest, AlphaBlendAndTransparentBlt) {
    QwHdc black = pixels(2, 2, std::vector<QwColor>(4, QWBM_BLACK));
    QwHdc white = pixels(2, 2, std::vector<QwColor>(4, QWBM_WHITE));
    ASSERT_TRUE(qw_alpha_blend(white, 0, 0, 2, 2, black, 0, 0, 2, 2, {AC_SRC_OVER, 0, 128, 0}));
    EXPECT_EQ(read(white, 2, 2), std::vector<QwColor>(4, QW_RGB(127, 127, 127)));
    const QwDraw &rec = qwt_dc_records(white).back();
    EXPECT_EQ(rec.rop, QW_IMAGE_ALPHA);
    EXPECT_EQ(rec.edge >> 16 & 0xFF, 128u);
    // Per-pixel alpha: a premultiplied half-opaque red over white.
    QwBitmapInfo bi{};
    bi.bmiHeader = {sizeof(QwBitmapInfoHeader), 1, -1, 1, 32, BI_RGB, 0, 0, 0, 0, 0};
    void *pv;
    QwGdiObj dib = keep(qw_create_dib_section(0, &bi, DIB_RGB_COLORS, &pv));
    *static_cast<uint32_t *>(pv) = 0x80800000u;  // alpha 128, red 128
    QwHdc src = qw_create_compatible_dc(0);
    dcs.push_back(src);
    qw_select_object(src, dib);
    QwHdc dst = pixels(1, 1, {QWBM_WHITE});
    ASSERT_TRUE(qw_alpha_blend(dst, 0, 0, 1, 1, src, 0, 0, 1, 1, {AC_SRC_OVER, 0, 255, AC_SRC_ALPHA}));
    EXPECT_EQ(qwt_dc_pixel(dst, 0, 0), QW_RGB(255, 127, 127));
    // Failures change nothing and record nothing.
    size_t n = qwt_dc_records(dst).size();
    EXPECT_FALSE(qw_alpha_blend(dst, 0, 0, 1, 1, black, 1, 1, 2, 2, {AC_SRC_OVER, 0, 255, 0}));
    EXPECT_FALSE(qw_alpha_blend(dst, 0, 0, -1, 1, black, 0, 0, 1, 1, {AC_SRC_OVER, 0, 255, 0}));
    EXPECT_FALSE(qw_alpha_blend(dst, 0, 0, 1, 1, black, 0, 0, 1, 1, {1, 0, 255, 0}));
    EXPECT_EQ(qwt_dc_pixel(dst, 0, 0), QW_RGB(255, 127, 127));
    EXPECT_EQ(qwt_dc_records(dst).size(), n);
    // TransparentBlt keeps the target where the source has the key colour.
    QwHdc keyed = pixels(2, 1, {QWBM_GREEN, QWBM_RED});
    QwHdc under = pixels(4, 1, {QWBM_BLUE, QWBM_BLUE, QWBM_BLUE, QWBM_BLUE});
    ASSERT_TRUE(qw_transparent_blt(under, 0, 0, 4, 1, keyed, 0, 0, 2, 1, QWBM_GREEN));
    EXPECT_EQ(read(under, 4, 1), (std::vector<QwColor>{QWBM_BLUE, QWBM_BLUE, QWBM_RED, QWBM_RED}));
    EXPECT_EQ(qwt_dc_records(under).back().colors[0], QWBM_GREEN);
    EXPECT_FALSE(qw_transparent_blt(under, 0, 0, -4, 1, keyed, 0, 0, 2, 1, QWBM_GREEN));
}

TEST_F(QwBitmapTest, BlitsBetweenWindowsAndBitmaps) {
    QwHwnd h = qw_create_window(0, u"QwBitmapTest", u"", WS_BORDER, 0, 0, 6, 6, 0, 0, 0);  // 4 by 4 client
    QwHdc wdc = qw_get_dc(h);
    QwRect all{0, 0, 4, 4};
    QwGdiObj red = keep(qw_create_solid_brush(QWBM_RED));
    ASSERT_TRUE(qw_fill_rect(wdc, &all, red));
    // The window's PNG decodes red where the client is.
    std::vector<uint8_t> png;
    ASSERT_TRUE(qw_render_png(h, false, &png));
    int w = 0, ht = 0;
    std::vector<uint32_t> px = png_read_pixels(png, &w, &ht);
    ASSERT_EQ(w, 6);
    EXPECT_EQ(qw_word_color(px[(size_t)(1 * 6 + 1)]), QWBM_RED);
    EXPECT_EQ(qw_word_color(px[(size_t)(4 * 6 + 4)]), QWBM_RED);
    // Window to bitmap reads the window's surface at the DC's origin.
    QwHdc mem = pixels(4, 4, std::vector<QwColor>(16, QWBM_BLACK));
    ASSERT_TRUE(qw_bit_blt(mem, 0, 0, 4, 4, wdc, 0, 0, SRCCOPY));
    EXPECT_EQ(qw_get_pixel(mem, 0, 0), QWBM_RED);
    EXPECT_EQ(qw_get_pixel(mem, 3, 3), QWBM_RED);
    EXPECT_EQ(qwt_dc_records(mem).back().source_window, h);
    // Bitmap to window changes its surface and records the transfer in surface coordinates.
    QwHdc blue = pixels(2, 2, std::vector<QwColor>(4, QWBM_BLUE));
    QwRect changed;
    qw_take_changed(h, &changed);
    ASSERT_TRUE(qw_bit_blt(wdc, 1, 1, 2, 2, blue, 0, 0, SRCCOPY));
    EXPECT_EQ(qw_get_pixel(wdc, 1, 1), QWBM_BLUE);
    EXPECT_EQ(qw_get_pixel(wdc, 0, 0), QWBM_RED);
    const QwDraw &rec = qw_display_list(h).back();
    EXPECT_EQ(rec.kind, QW_DRAW_IMAGE);
    EXPECT_EQ(rec.source, qw_get_current_object(blue, OBJ_BITMAP));
    EXPECT_EQ(rec.box.left, 2);
    EXPECT_EQ(rec.box.bottom, 4);
    EXPECT_EQ(rec.from.right, 2);
    EXPECT_EQ(rec.rop, SRCCOPY);
    ASSERT_TRUE(qw_take_changed(h, &changed));
    EXPECT_EQ(changed.left, 2);
    // The client DC clips to the client area: nothing lands on the border.
    QwHdc big = pixels(8, 8, std::vector<QwColor>(64, QWBM_GREEN));
    ASSERT_TRUE(qw_bit_blt(wdc, -1, -1, 8, 8, big, 0, 0, SRCCOPY));
    QwHdc win = qw_get_window_dc(h);
    EXPECT_NE(qw_get_pixel(win, 0, 0), QWBM_GREEN);
    EXPECT_EQ(qw_get_pixel(win, 1, 1), QWBM_GREEN);
    EXPECT_TRUE(qw_release_dc(h, win));
    EXPECT_TRUE(qw_release_dc(h, wdc));
}

}  // namespace
