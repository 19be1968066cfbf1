// qwin's icons and cursors: handles made from two bitmaps and taken apart again, drawn with
// their mask (plain, monochrome and translucent pictures, stretched), read from .ICO, .CUR,
// .ANI files (DIB and PNG entries, chosen by size) that the tests write themselves, refused
// when a directory or picture does not fit its file, and the image lists' masked images.
// Every case ends with nothing alive.
#include <gtest/gtest.h>

#include <cairo.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "host/controls/comctl.h"
#include "host/draw/blit.h"
#include "host/draw/gdihandles.h"
#include "host/draw/icon.h"
#include "pngread.h"
#include "qwtest.h"
#include "testfiles.h"

namespace {

const QwColor QI_RED = QW_RGB(255, 0, 0), QI_GREEN = QW_RGB(0, 255, 0), QI_BLUE = QW_RGB(0, 0, 255),
              QI_WHITE = QW_RGB(255, 255, 255), QI_BLACK = QW_RGB(0, 0, 0);

void qi_put16(std::vector<uint8_t> &b, uint32_t v) {
    b.push_back((uint8_t)v);
    b.push_back((uint8_t)(v >> 8));
}
void qi_put32(std::vector<uint8_t> &b, uint32_t v) {
    qi_put16(b, v & 0xFFFF);
    qi_put16(b, v >> 16);
}

// An icon entry's DIB: w by h at 32 bits (every pixel argb) or 4 bits (every pixel entry 1
// of the table, which holds argb's colour), then the AND rows: 1 where mask(x, y) says so
// (the colour black there).
std::vector<uint8_t> qi_dib(int32_t w, int32_t h, int bpp, uint32_t argb, bool (*mask)(int32_t, int32_t) = nullptr,
                            int32_t claimed_height = 0) {
    std::vector<uint8_t> b;
    qi_put32(b, 40), qi_put32(b, (uint32_t)w), qi_put32(b, (uint32_t)(claimed_height ? claimed_height : 2 * h));
    qi_put16(b, 1), qi_put16(b, (uint32_t)bpp);
    for (int i = 0; i < 6; i++) qi_put32(b, 0);
    if (bpp == 4)
        for (int i = 0; i < 16; i++) qi_put32(b, i == 1 ? argb & 0xFFFFFF : 0);
    int32_t stride = (w * bpp + 31) / 32 * 4, mstride = (w + 31) / 32 * 4;
    for (int32_t y = h - 1; y >= 0; y--) {
        std::vector<uint8_t> row((size_t)stride, 0);
        for (int32_t x = 0; x < w; x++) {
            if (mask && mask(x, y)) continue;
            if (bpp == 32) memcpy(&row[4 * (size_t)x], &argb, 4);
            else row[(size_t)x / 2] |= (uint8_t)(x % 2 ? 1 : 0x10);
        }
        b.insert(b.end(), row.begin(), row.end());
    }
    for (int32_t y = h - 1; y >= 0; y--) {
        std::vector<uint8_t> row((size_t)mstride, 0);
        for (int32_t x = 0; x < w; x++)
            if (mask && mask(x, y)) row[(size_t)x / 8] |= (uint8_t)(0x80 >> (x % 8));
        b.insert(b.end(), row.begin(), row.end());
    }
    return b;
}

// A PNG picture of w by h, every pixel the straight-alpha colour argb.
std::vector<uint8_t> qi_png(int32_t w, int32_t h, uint32_t argb) {
    cairo_surface_t *s = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, w, h);
    uint32_t a = argb >> 24;
    uint32_t pre = a << 24 | ((argb >> 16 & 0xFF) * a / 255) << 16 | ((argb >> 8 & 0xFF) * a / 255) << 8 | (argb & 0xFF) * a / 255;
    cairo_surface_flush(s);
    for (int32_t y = 0; y < h; y++)
        for (int32_t x = 0; x < w; x++)
            reinterpret_cast<uint32_t *>(cairo_image_surface_get_data(s) + y * cairo_image_surface_get_stride(s))[x] = pre;
    cairo_surface_mark_dirty(s);
    std::vector<uint8_t> out = png_write_surface(s);
    cairo_surface_destroy(s);
    return out;
}

struct QiEntry {
    int32_t w, h;
    std::vector<uint8_t> image;
    uint16_t hot_x = 0, hot_y = 0;
};
// The bytes of an icon (type 1) or cursor (type 2) file.
std::vector<uint8_t> qi_file(uint16_t type, const std::vector<QiEntry> &entries) {
    std::vector<uint8_t> b;
    qi_put16(b, 0), qi_put16(b, type), qi_put16(b, (uint32_t)entries.size());
    uint32_t at = 6 + 16 * (uint32_t)entries.size();
    for (const QiEntry &e : entries) {
        b.push_back((uint8_t)e.w), b.push_back((uint8_t)e.h), b.push_back(0), b.push_back(0);
        qi_put16(b, type == 2 ? e.hot_x : 1), qi_put16(b, type == 2 ? e.hot_y : 32);
        qi_put32(b, (uint32_t)e.image.size()), qi_put32(b, at);
        at += (uint32_t)e.image.size();
    }
    for (const QiEntry &e : entries) b.insert(b.end(), e.image.begin(), e.image.end());
    return b;
}

class QwIconTest : public ::testing::Test {
protected:
    QwtestCanvas canvas{};
    std::string dir;
    size_t live = 0;
    void SetUp() override {
        canvas = qwtest_canvas(40, 40);
        live = qw_gdi_live_objects();
        char tmpl[] = "/tmp/qwiconXXXXXX";
        ASSERT_NE(mkdtemp(tmpl), nullptr);
        dir = tmpl;
    }
    void TearDown() override {
        EXPECT_EQ(qw_icon_count(), 0u);
        EXPECT_EQ(qw_gdi_live_objects(), live);
        qwtest_canvas_end(canvas);
        std::string cmd = "rm -rf '" + dir + "'";
        EXPECT_EQ(system(cmd.c_str()), 0);
    }
    std::u16string write(const char *name, const std::vector<uint8_t> &bytes) { return write_bytes_file(dir, name, bytes); }
    void fill(QwColor c) {
        QwRect all{0, 0, 40, 40};
        QwGdiObj b = qw_create_solid_brush(c);
        qw_fill_rect(canvas.dc, &all, b);
        qw_delete_object(b);
    }
    QwColor at(int32_t x, int32_t y) { return qw_get_pixel(canvas.dc, x, y); }
    // The colour at (x, y) of an icon's colour bitmap (the XOR half of a monochrome one), and
    // its picture's size.
    static QwColor icon_pixel(QwGdiObj icon, int32_t x, int32_t y, int32_t *w = nullptr, int32_t *h = nullptr) {
        QwIconInfo info;
        if (!qw_get_icon_info(icon, &info)) return CLR_INVALID;
        int32_t iw, ih;
        qw_icon_size(icon, &iw, &ih);
        if (w) *w = iw;
        if (h) *h = ih;
        QwHdc dc = qw_create_compatible_dc(0);
        QwGdiObj old = qw_select_object(dc, info.hbmColor ? info.hbmColor : info.hbmMask);
        QwColor c = qw_get_pixel(dc, x, info.hbmColor ? y : y + ih);
        qw_select_object(dc, old);
        qw_delete_dc(dc);
        if (info.hbmColor) qw_delete_object(info.hbmColor);
        qw_delete_object(info.hbmMask);
        return c;
    }
};

// A 4 by 2 icon: red on top, green below; its mask transparent in the left column.
QwGdiObj qi_make(bool is_icon, uint32_t hx = 1, uint32_t hy = 1, uint32_t alpha = 0) {
    std::vector<uint32_t> c(8), m(8);
    for (int i = 0; i < 8; i++) {
        // Black under the mask's transparent pixels, so that XOR leaves the target.
        c[(size_t)i] = i % 4 == 0 ? 0 : (i < 4 ? 0xFF0000u : 0x00FF00u) | alpha << 24;
        m[(size_t)i] = i % 4 == 0 ? 0xFFFFFFFFu : 0xFF000000u;
    }
    QwGdiObj color = qw_create_bitmap(4, 2, 1, 32, c.data());
    std::vector<uint8_t> mono = {0x80, 0, 0x80, 0};  // rows padded to 2 bytes
    QwGdiObj mask = qw_create_bitmap(4, 2, 1, 1, mono.data());
    QwIconInfo info{is_icon, hx, hy, mask, color};
    QwGdiObj icon = qw_create_icon_indirect(&info);
    qw_delete_object(color);
    qw_delete_object(mask);
    return icon;
}

TEST_F(QwIconTest, AnIconHoldsCopiesOfItsBitmapsAndGivesCopiesBack) {
    size_t before = qw_gdi_live_objects();
    QwGdiObj icon = qi_make(true, 1, 1), cursor = qi_make(false, 3, 1);
    ASSERT_TRUE(qw_is_icon(icon));
    // The icon, its colour and its mask: three objects each.
    EXPECT_EQ(qw_gdi_live_objects(), before + 6);
    QwIconInfo ii, ci;
    ASSERT_TRUE(qw_get_icon_info(icon, &ii));
    ASSERT_TRUE(qw_get_icon_info(cursor, &ci));
    EXPECT_TRUE(ii.fIcon);
    EXPECT_EQ(ii.xHotspot, 2u);  // an icon's hot spot is its centre
    EXPECT_EQ(ii.yHotspot, 1u);
    EXPECT_FALSE(ci.fIcon);
    EXPECT_EQ(ci.xHotspot, 3u);
    EXPECT_EQ(icon_pixel(icon, 1, 0), QI_RED);
    EXPECT_EQ(icon_pixel(icon, 1, 1), QI_GREEN);
    QwBitmap bm{};
    ASSERT_EQ(qw_get_object(ii.hbmMask, sizeof bm, &bm), (int32_t)sizeof bm);
    EXPECT_EQ(bm.bmBitsPixel, 1);
    EXPECT_EQ(bm.bmHeight, 2);
    // An icon is no drawing object to DeleteObject; the copies are the caller's.
    EXPECT_FALSE(qw_delete_object(icon));
    for (QwGdiObj b : {ii.hbmColor, ii.hbmMask, ci.hbmColor, ci.hbmMask}) EXPECT_TRUE(qw_delete_object(b));
    QwGdiObj copy = qw_copy_icon(icon);
    EXPECT_EQ(icon_pixel(copy, 1, 1), QI_GREEN);
    EXPECT_TRUE(qw_destroy_icon(copy));
    EXPECT_TRUE(qw_destroy_icon(icon));
    EXPECT_TRUE(qw_destroy_cursor(cursor));
    EXPECT_FALSE(qw_destroy_icon(icon));
    EXPECT_EQ(qw_gdi_live_objects(), before);
    // No mask, or bitmaps of two sizes: no icon.
    QwGdiObj color = qw_create_bitmap(4, 2, 1, 32, nullptr), small = qw_create_bitmap(2, 2, 1, 1, nullptr);
    QwIconInfo none{true, 0, 0, 0, color}, unlike{true, 0, 0, small, color};
    EXPECT_EQ(qw_create_icon_indirect(&none), 0u);
    EXPECT_EQ(qw_create_icon_indirect(&unlike), 0u);
    qw_delete_object(color);
    qw_delete_object(small);
}

TEST_F(QwIconTest, DrawingPutsTheColourWhereTheMaskIsClearInOneRecord) {
    fill(QI_BLUE);
    QwGdiObj icon = qi_make(true);
    size_t records = qwt_dc_records(canvas.dc).size();
    ASSERT_TRUE(qw_draw_icon_ex(canvas.dc, 10, 20, icon, 0, 0, 0, 0, DI_NORMAL));
    ASSERT_EQ(qwt_dc_records(canvas.dc).size(), records + 1);
    const QwDraw &r = qwt_dc_records(canvas.dc).back();
    EXPECT_EQ(r.rop, QW_IMAGE_ICON);
    EXPECT_EQ(r.source, icon);
    EXPECT_EQ(r.box.left, 10);
    EXPECT_EQ(r.box.bottom, 22);
    EXPECT_EQ(at(10, 20), QI_BLUE);  // transparent column: blue XOR black
    EXPECT_EQ(at(11, 20), QI_RED);
    EXPECT_EQ(at(12, 21), QI_GREEN);
    // Stretched twice as wide and high: the mask goes with the picture.
    ASSERT_TRUE(qw_draw_icon_ex(canvas.dc, 0, 0, icon, 8, 4, 0, 0, DI_NORMAL));
    EXPECT_EQ(at(1, 3), QI_BLUE);
    EXPECT_EQ(at(2, 0), QI_RED);
    EXPECT_EQ(at(7, 3), QI_GREEN);
    // The colour alone, the mask alone.
    ASSERT_TRUE(qw_draw_icon_ex(canvas.dc, 20, 0, icon, 0, 0, 0, 0, DI_IMAGE));
    EXPECT_EQ(at(20, 0), QI_BLACK);
    EXPECT_EQ(at(21, 0), QI_RED);
    ASSERT_TRUE(qw_draw_icon_ex(canvas.dc, 30, 0, icon, 0, 0, 0, 0, DI_MASK));
    EXPECT_EQ(at(30, 0), QI_WHITE);
    EXPECT_EQ(at(31, 0), QI_BLACK);
    EXPECT_FALSE(qw_draw_icon_ex(canvas.dc, 0, 0, canvas.bitmap, 0, 0, 0, 0, DI_NORMAL));
    qw_destroy_icon(icon);
}

TEST_F(QwIconTest, MonochromeAndTranslucentIconsDrawByTheirOwnRules) {
    fill(QW_RGB(0, 0, 255));
    // Monochrome, 2 by 1: mask rows (1 0), XOR rows (1 1): the left pixel inverts, the right is white.
    std::vector<uint8_t> mono = {0x80, 0, 0xC0, 0};
    QwGdiObj mask = qw_create_bitmap(2, 2, 1, 1, mono.data());
    QwIconInfo info{true, 0, 0, mask, 0};
    QwGdiObj icon = qw_create_icon_indirect(&info);
    qw_delete_object(mask);
    int32_t w, h;
    ASSERT_TRUE(qw_icon_size(icon, &w, &h));
    EXPECT_EQ(h, 1);
    ASSERT_TRUE(qw_draw_icon_ex(canvas.dc, 0, 0, icon, 0, 0, 0, 0, DI_NORMAL));
    EXPECT_EQ(at(0, 0), QW_RGB(255, 255, 0));
    EXPECT_EQ(at(1, 0), QI_WHITE);
    QwIconInfo back;
    ASSERT_TRUE(qw_get_icon_info(icon, &back));
    EXPECT_EQ(back.hbmColor, 0u);
    qw_delete_object(back.hbmMask);
    qw_destroy_icon(icon);
    // Alpha 128 over blue: half red, half blue, whatever the mask says.
    QwGdiObj half = qi_make(true, 0, 0, 128);
    std::vector<uint32_t> words(8, 0xFF0000u | 128u << 24);
    words[0] = 0x00FF0000u;  // one pixel fully transparent: translucency present
    QwGdiObj color = qw_create_bitmap(4, 2, 1, 32, words.data()), m2 = qw_create_bitmap(4, 2, 1, 1, nullptr);
    QwIconInfo ti{true, 0, 0, m2, color};
    QwGdiObj tr = qw_create_icon_indirect(&ti);
    qw_delete_object(color);
    qw_delete_object(m2);
    ASSERT_TRUE(qw_draw_icon_ex(canvas.dc, 10, 0, tr, 0, 0, 0, 0, DI_NORMAL));
    EXPECT_EQ(at(10, 0), QI_BLUE);
    EXPECT_EQ(at(11, 0), QW_RGB(128, 0, 127));
    qw_destroy_icon(half);
    qw_destroy_icon(tr);
}

bool qi_corner(int32_t x, int32_t y) { return x == 0 && y == 0; }

TEST_F(QwIconTest, FilesGiveTheEntryNearestTheSizeAsked) {
    std::vector<uint8_t> ico = qi_file(1, {{16, 16, qi_dib(16, 16, 4, 0xFF0000, qi_corner)},
                                           {32, 32, qi_dib(32, 32, 32, 0x0000FF00u)}});
    std::u16string path = write("two.ico", ico);
    struct {
        int32_t cx, cy, size;
        QwColor colour;
    } cases[] = {{32, 32, 32, QI_GREEN}, {16, 16, 16, QI_RED}, {20, 20, 20, QI_RED}, {0, 0, 16, QI_RED}, {48, 48, 48, QI_GREEN}};
    for (const auto &c : cases) {
        QwGdiObj icon = qw_load_image(path.c_str(), IMAGE_ICON, c.cx, c.cy, LR_LOADFROMFILE);
        int32_t w = 0, h = 0;
        EXPECT_EQ(icon_pixel(icon, 5, 5, &w, &h), c.colour) << c.cx;
        EXPECT_EQ(w, c.size);
        EXPECT_EQ(h, c.size);
        qw_destroy_icon(icon);
    }
    // A palette entry keeps its depth and table: its colour bitmap is a 4-bit DIB section.
    QwGdiObj four = qw_load_image(path.c_str(), IMAGE_ICON, 16, 16, LR_LOADFROMFILE);
    QwIconInfo fi;
    ASSERT_TRUE(qw_get_icon_info(four, &fi));
    QwBitmap fb{};
    ASSERT_EQ(qw_get_object(fi.hbmColor, sizeof fb, &fb), (int32_t)sizeof fb);
    EXPECT_EQ(fb.bmBitsPixel, 4);
    qw_delete_object(fi.hbmColor), qw_delete_object(fi.hbmMask);
    qw_destroy_icon(four);
    // The 16-pixel entry's corner is transparent; drawn, the target shows there.
    fill(QI_BLUE);
    QwGdiObj small = 0, large = 0;
    EXPECT_EQ(qw_extract_icon_ex(path.c_str(), -1, nullptr, nullptr, 0), 1u);
    EXPECT_EQ(qw_extract_icon_ex(path.c_str(), 0, &large, &small, 1), 2u);
    int32_t w, h;
    ASSERT_TRUE(qw_icon_size(small, &w, &h));
    EXPECT_EQ(w, 16);
    ASSERT_TRUE(qw_icon_size(large, &w, &h));
    EXPECT_EQ(w, 32);
    qw_draw_icon_ex(canvas.dc, 0, 0, small, 0, 0, 0, 0, DI_NORMAL);
    EXPECT_EQ(at(0, 0), QI_BLUE);
    EXPECT_EQ(at(1, 0), QI_RED);
    qw_destroy_icon(small);
    qw_destroy_icon(large);
    EXPECT_EQ(qw_extract_icon_ex(path.c_str(), 1, &large, &small, 1), 0u);
    // A cursor of the icon file: its first entry, hot spot 0 0; of a .CUR file: its own.
    QwGdiObj c1 = qw_load_cursor_from_file(path.c_str());
    QwIconInfo info;
    ASSERT_TRUE(qw_get_icon_info(c1, &info));
    EXPECT_FALSE(info.fIcon);
    EXPECT_EQ(info.xHotspot, 0u);
    qw_delete_object(info.hbmColor), qw_delete_object(info.hbmMask);
    qw_destroy_cursor(c1);
    QiEntry cur{8, 8, qi_dib(8, 8, 32, 0xFFFFFFFFu)};
    cur.hot_x = 3, cur.hot_y = 5;
    std::vector<uint8_t> cur_bytes = qi_file(2, {cur});
    QwGdiObj c2 = qw_load_cursor_from_file(write("a.cur", cur_bytes).c_str());
    ASSERT_TRUE(qw_get_icon_info(c2, &info));
    EXPECT_EQ(info.xHotspot, 3u);
    EXPECT_EQ(info.yHotspot, 5u);
    qw_delete_object(info.hbmColor), qw_delete_object(info.hbmMask);
    qw_destroy_cursor(c2);
    // An .ANI file: its first frame.
    std::vector<uint8_t> ani = {'R', 'I', 'F', 'F', 0, 0, 0, 0, 'A', 'C', 'O', 'N', 'L', 'I', 'S', 'T', 0, 0, 0, 0,
                                'f', 'r', 'a', 'm', 'i', 'c', 'o', 'n', 0, 0, 0, 0};
    uint32_t frame = (uint32_t)cur_bytes.size(), list = 4 + 8 + frame + (frame & 1), riff = 4 + 8 + list;
    memcpy(&ani[4], &riff, 4), memcpy(&ani[16], &list, 4), memcpy(&ani[28], &frame, 4);
    ani.insert(ani.end(), cur_bytes.begin(), cur_bytes.end());
    if (frame & 1) ani.push_back(0);
    QwGdiObj c3 = qw_load_cursor_from_file(write("a.ani", ani).c_str());
    ASSERT_TRUE(qw_get_icon_info(c3, &info));
    EXPECT_EQ(info.yHotspot, 5u);
    qw_delete_object(info.hbmColor), qw_delete_object(info.hbmMask);
    qw_destroy_cursor(c3);
}

TEST_F(QwIconTest, APngEntryKeepsItsAlpha) {
    std::vector<uint8_t> ico = qi_file(1, {{4, 4, qi_png(4, 4, 0x80FF0000u)}});
    QwGdiObj icon = qw_load_image(write("png.ico", ico).c_str(), IMAGE_ICON, 0, 0, LR_LOADFROMFILE);
    ASSERT_NE(icon, 0u);
    fill(QI_BLUE);
    ASSERT_TRUE(qw_draw_icon_ex(canvas.dc, 0, 0, icon, 0, 0, 0, 0, DI_NORMAL));
    QwColor c = at(1, 1);
    EXPECT_NEAR((int)(c & 0xFF), 128, 2);
    EXPECT_NEAR((int)(c >> 16 & 0xFF), 127, 2);
    qw_destroy_icon(icon);
}

TEST_F(QwIconTest, FilesThatDoNotFitTheirLengthGiveNoIcon) {
    std::vector<uint8_t> good = qi_file(1, {{8, 8, qi_dib(8, 8, 32, 0xFF00FF00u)}});
    auto patched = [&](size_t at, uint32_t v, size_t width = 4) {
        std::vector<uint8_t> b = good;
        memcpy(&b[at], &v, width);
        return b;
    };
    std::vector<uint8_t> truncated(good.begin(), good.end() - 40);
    std::vector<std::vector<uint8_t>> bad = {
        patched(4, 2, 2),                  // two entries, one in the file
        patched(6 + 12, 5000),             // offset past the end
        patched(6 + 8, 100000),            // size past the end
        truncated,                         // the entry's bytes cut short
        patched(22 + 8, 2 * 200),          // the DIB claims 200 rows
        patched(22 + 14, 16, 2),           // 16 bits per pixel
        patched(22 + 8, 17),               // an odd height
        patched(22 + 16, 1),               // compressed
        patched(2, 3, 2),                  // neither icon nor cursor
        {0, 0, 1, 0},                      // no directory
    };
    // A 4-bit entry whose table of 30 colours leaves no room for its rows; one of 300.
    for (uint32_t colours : {30u, 300u}) {
        bad.push_back(qi_file(1, {{8, 8, qi_dib(8, 8, 4, 0xFF0000, nullptr)}}));
        memcpy(&bad.back()[22 + 32], &colours, 4);
    }
    for (size_t i = 0; i < bad.size(); i++) {
        std::u16string path = write("bad.ico", bad[i]);
        EXPECT_EQ(qw_load_image(path.c_str(), IMAGE_ICON, 0, 0, LR_LOADFROMFILE), 0u) << i;
        EXPECT_EQ(qw_load_cursor_from_file(path.c_str()), 0u) << i;
        EXPECT_EQ(qw_icon_from_file_bytes(bad[i].data(), bad[i].size(), IMAGE_ICON, 0, 0), 0u) << i;
    }
    std::u16string missing = std::u16string(dir.begin(), dir.end()) + u"/none.ico";
    EXPECT_EQ(qw_load_image(missing.c_str(), IMAGE_ICON, 0, 0, LR_LOADFROMFILE), 0u);
    EXPECT_EQ(qw_extract_icon_ex(missing.c_str(), 0, nullptr, nullptr, 1), 0u);
    EXPECT_EQ(qw_load_image(write("ok.ico", good).c_str(), IMAGE_BITMAP, 0, 0, LR_LOADFROMFILE), 0u);
}

TEST_F(QwIconTest, AnImageListDrawsAReplacedIconWithItsMask) {
    fill(QI_BLUE);
    QwImageList list = qw_image_list_create(4, 2, ILC_COLOR32 | ILC_MASK, 1, 1);
    QwGdiObj icon = qi_make(true);
    ASSERT_EQ(qw_image_list_replace_icon(list, -1, icon), 0);
    qw_destroy_icon(icon);
    ASSERT_TRUE(qw_image_list_draw(list, 0, canvas.dc, 5, 5, ILD_NORMAL));
    EXPECT_EQ(at(5, 5), QI_BLUE);
    EXPECT_EQ(at(6, 5), QI_RED);
    EXPECT_EQ(qw_image_list_replace_icon(list, -1, canvas.bitmap), -1);
    EXPECT_TRUE(qw_image_list_destroy(list));
}

}  // namespace
