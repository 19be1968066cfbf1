// Pictures, icons and cursors of the program's own resources: a bound copy of a small file
// made here holds a names entry and a BITMAP, an RCDATA PNG, a sized strip, an icon group and
// a cursor group; they are found by name without regard to case, through ⎕WC's empty module
// too, and a name not there gives nothing.
#include <gtest/gtest.h>

#include <cairo.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "controls/pictures/dib.h"
#include "controls/pictures/picobjects.h"
#include "controls/pictures/resources.h"
#include "gui/create/create.h"
#include "guitest.h"
#include "host/draw/gdihandles.h"
#include "host/draw/icon.h"
#include "host/system/resource.h"
#include "pngread.h"
#include "resstub.h"

namespace {

// A w × h 24-bit packed DIB of one colour (0xRRGGBB).
std::vector<uint8_t> picres_dib(int32_t w, int32_t h, uint32_t rgb) {
    uint32_t row = dib_row_length(w, 24);
    std::vector<uint8_t> b(40 + (size_t)row * h, 0);
    const uint32_t head[3] = {40, (uint32_t)w, (uint32_t)h};
    memcpy(b.data(), head, 12);
    b[12] = 1, b[14] = 24;
    for (int32_t y = 0; y < h; y++)
        for (int32_t x = 0; x < w; x++) memcpy(&b[40 + (size_t)y * row + 3 * (size_t)x], &rgb, 3);
    return b;
}

std::vector<uint8_t> picres_png(int32_t w, int32_t h) {
    cairo_surface_t *s = cairo_image_surface_create(CAIRO_FORMAT_RGB24, w, h);
    std::vector<uint8_t> out = png_write_surface(s);
    cairo_surface_destroy(s);
    return out;
}

// An icon (type 1) or cursor (type 2) file of one 32-bit 8 × 8 picture, hot spot 2 6 (or x y).
std::vector<uint8_t> picres_icon_file(uint16_t type, uint8_t x = 2, uint8_t y = 6) {
    std::vector<uint8_t> image(40 + 8 * 8 * 4 + 8 * 4, 0);
    const uint32_t head[3] = {40, 8, 16};
    memcpy(image.data(), head, 12);
    image[12] = 1, image[14] = 32;
    for (size_t i = 40; i < 40 + 256; i += 4) image[i + 3] = 255;
    std::vector<uint8_t> f = {0, 0, (uint8_t)type, 0, 1, 0, 8, 8, 0, 0, x, 0, y, 0};
    uint32_t size = (uint32_t)image.size(), at = 22;
    f.insert(f.end(), (uint8_t *)&size, (uint8_t *)&size + 4);
    f.insert(f.end(), (uint8_t *)&at, (uint8_t *)&at + 4);
    f.insert(f.end(), image.begin(), image.end());
    return f;
}

struct PicResources : ::testing::Test {
    std::string dir;
    void SetUp() override {
        guitest_begin();
        char tmpl[] = "/tmp/picresXXXXXX";
        ASSERT_NE(mkdtemp(tmpl), nullptr);
        dir = tmpl;
        ResourceUpdate *u = resstub_begin(dir);
        ASSERT_NE(u, nullptr);
        std::string names = "2\tPic\t300\n10\tPNG\t301\n2\tTB_NORMAL_16\t302\n14\tAPP\t303\n12\tHAND\t304\n";
        resource_update_add(u, RES_NAMES, names.data(), names.size());
        const std::vector<uint8_t> items[] = {picres_dib(3, 2, 0xFF0000), picres_png(5, 4), picres_dib(64, 32, 0x00FF00),
                                              picres_icon_file(1), picres_icon_file(2)};
        for (uint32_t i = 0; i < 5; i++) resource_update_add(u, 300 + i, items[i].data(), items[i].size());
        // The resource library: a cursor of the program's name (hot spot 1 1) and one of its own
        // (3 3), under the library's ids.
        std::string library = "12\tHAND\t1001\n12\tLIBHAND\t1002\n";
        resource_update_add(u, RES_LIBRARY_NAMES, library.data(), library.size());
        std::vector<uint8_t> hand = picres_icon_file(2, 1, 1), own = picres_icon_file(2, 3, 3);
        resource_update_add(u, 1001, hand.data(), hand.size());
        resource_update_add(u, 1002, own.data(), own.size());
        ASSERT_TRUE(resource_write(u));
        ASSERT_EQ(resource_open(resstub_bound(dir).c_str()), RES_BOUND);
    }
    void TearDown() override {
        resource_open("/proc/self/exe");  // the table read at start-up, as others expect it
        std::string cmd = "rm -rf '" + dir + "'";
        EXPECT_EQ(system(cmd.c_str()), 0);
        guitest_end();
        gui_unregister_classes();
    }
};

TEST_F(PicResources, NamedPicturesIconsAndCursorsAreFound) {
    size_t blocks = qw_global_count();
    int32_t w = 0, h = 0;
    QwGlobal pic = res_load_image(RES_PROGRAM, u"PIC", 0, true), png = res_load_image(RES_PROGRAM, u"png", 0, true);
    ASSERT_TRUE(dib_size(pic, &w, &h));
    EXPECT_EQ(w * 10 + h, 32);
    ASSERT_TRUE(dib_size(png, &w, &h));
    EXPECT_EQ(w * 10 + h, 54);
    qw_global_free(pic);
    qw_global_free(png);
    EXPECT_EQ(res_load_image(RES_PROGRAM, u"NONE", 0, true), 0u);
    EXPECT_EQ(res_load_image(RES_LIBRARY, u"PIC", 0, true), 0u);
    // A sized name: its strip of square frames at the size asked (16 at 96 dots per inch).
    char16_t look[64];
    EXPECT_TRUE(bmp_theme_name(u"tb_normal", look));
    EXPECT_EQ(std::u16string(look), u"TB_NORMAL");  // no visual styles: the name kept
    EXPECT_TRUE(bmp_theme_name(u"CLASSES", look));
    EXPECT_EQ(std::u16string(look), u"CLASSES_THEME");
    EXPECT_FALSE(bmp_theme_name(u"PIC", look));
    QwGlobal strip = bmp_load_named_image(0, u"TB_NORMAL", 16);
    ASSERT_TRUE(dib_size(strip, &w, &h));
    EXPECT_EQ(w, 32);
    EXPECT_EQ(h, 16);
    qw_global_free(strip);
    EXPECT_EQ(qw_global_count(), blocks);
    QwGdiObj icon = res_load_icon(u"app"), cursor = res_load_cursor(u"HAND");
    ASSERT_TRUE(qw_is_icon(icon));
    QwIconInfo info;
    ASSERT_TRUE(qw_get_icon_info(cursor, &info));
    EXPECT_EQ(info.xHotspot * 10 + info.yHotspot, 26u);
    qw_delete_object(info.hbmColor);
    qw_delete_object(info.hbmMask);
    qw_destroy_icon(icon);
    qw_destroy_cursor(cursor);
    EXPECT_EQ(res_load_icon(u"PIC"), 0u);
    // Cursors: the program's first, then the library's.
    QwGdiObj library = res_load_cursor(u"LIBHAND");
    ASSERT_TRUE(qw_get_icon_info(library, &info));
    EXPECT_EQ(info.xHotspot * 10 + info.yHotspot, 33u);
    qw_delete_object(info.hbmColor);
    qw_delete_object(info.hbmMask);
    qw_destroy_cursor(library);
}

TEST_F(PicResources, AFileOfTheEmptyModuleNamesTheProgramsOwn) {
    HarnessRun r = harness_run({u"'B'⎕WC'Bitmap' ('File' ('' 'pic'))", u"'I'⎕WC'Icon' ('File' ('' 'APP'))",
                                u"'C'⎕WC'Cursor' ('File' ('' 'HAND'))", u"'X'⎕WC'Bitmap' ('File' ('' 'NONE'))",
                                u"'X'⎕WC'Icon' ('File' ('' 'NONE'))"});
    ASSERT_EQ(r.errors.size(), 2u);
    EXPECT_EQ(r.errors[0].number, 11u);
    EXPECT_EQ(r.errors[1].number, 11u);
    EXPECT_EQ(harness_shown({u"'B'⎕WG'Size'", u"'I'⎕WG'Size'", u"'C'⎕WG'HotSpot'"}), "2 3\n8 8\n16 16\n");
}

}  // namespace
