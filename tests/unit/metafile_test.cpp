// Metafile objects: drawing goes on over what was recorded (the old metafile replayed into the
// new recording), the handle kept while nothing records, played over a canvas where it was drawn
// only; on qwin's true-colour display played once without a palette, on a 256-colour palette
// device through a palette of the distinct pen and brush colours, at most 256.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <unistd.h>
#include <vector>

#include "controls/pictures/metafile.h"
#include "gui/guiobj.h"
#include "guitest.h"
#include "host/draw/bitmap.h"
#include "host/draw/dc.h"
#include "host/draw/gdiobj.h"
#include "host/draw/metafile.h"
#include "host/draw/palette.h"
#include "host/draw/shapes.h"
#include "host/window/qwin_test.h"

namespace {

struct Metafile : ::testing::Test {
    Word m = 0;
    void SetUp() override {
        guitest_begin();
        guitest_run({u"'F'⎕WC'Form' ('Coord' 'Pixel') ('Size' 64 64)", u"'F.M'⎕WC'Metafile'"});
        m = guitest_index(u"F.M");
        ASSERT_NE(m, 0);
    }
    void TearDown() override { guitest_end(); }
    // Draws into the object's recording with a pen and a brush of those colours.
    void draw(QwColor pen_colour, QwColor brush_colour, void (*shape)(QwHdc)) {
        QwHdc dc = metafile_begin(m);
        ASSERT_NE(dc, 0u);
        QwGdiObj pen = qw_create_pen(PS_SOLID, 1, pen_colour), brush = qw_create_solid_brush(brush_colour);
        QwGdiObj old_pen = qw_select_object(dc, pen), old_brush = qw_select_object(dc, brush);
        shape(dc);
        qw_select_object(dc, old_pen);
        qw_select_object(dc, old_brush);
        qw_delete_object(pen);
        qw_delete_object(brush);
    }
};

TEST_F(Metafile, DrawingGoesOnOverWhatWasRecorded) {
    size_t objects = qw_gdi_live_objects();
    draw(QW_RGB(255, 0, 0), QW_RGB(0, 0, 0), [](QwHdc dc) {
        qw_move_to_ex(dc, 2, 2, nullptr);
        qw_line_to(dc, 30, 2);
    });
    EXPECT_EQ(metafile_begin(m), metafile_begin(m)) << "the recording stays open until it is used";
    QwGdiObj first = (QwGdiObj)metafile_finish(m);
    ASSERT_NE(first, 0u);
    EXPECT_EQ(metafile_finish(m), first) << "nothing records: the handle as it is";
    draw(QW_RGB(0, 0, 0), QW_RGB(0, 0, 255), [](QwHdc dc) { qw_rectangle(dc, 5, 10, 15, 20); });
    QwGdiObj second = (QwGdiObj)metafile_finish(m);
    ASSERT_NE(second, 0u);
    EXPECT_EQ(qw_gdi_live_objects(), objects + 1) << "the first metafile went into the second";
    // Played over a white canvas: the line and the rectangle, white where nothing was drawn.
    std::vector<uint32_t> white(64 * 64, 0xFFFFFFFFu);
    QwHdc canvas = qw_create_compatible_dc(0);
    QwGdiObj target = qw_create_bitmap(64, 64, 1, 32, white.data()), old = qw_select_object(canvas, target);
    EXPECT_TRUE(metafile_play(canvas, second));
    EXPECT_EQ(qw_get_pixel(canvas, 10, 2), QW_RGB(255, 0, 0)) << "the line kept";
    EXPECT_EQ(qw_get_pixel(canvas, 10, 15), QW_RGB(0, 0, 255));
    EXPECT_EQ(qw_get_pixel(canvas, 40, 40), QW_RGB(255, 255, 255));
    qw_select_object(canvas, old);
    qw_delete_dc(canvas);
    qw_delete_object(target);
}

TEST_F(Metafile, APaletteOnlyOnAPaletteDevice) {
    draw(QW_RGB(255, 0, 0), QW_RGB(0, 0, 255), [](QwHdc dc) { qw_rectangle(dc, 1, 1, 9, 9); });
    draw(QW_RGB(255, 0, 0), QW_RGB(0, 255, 0), [](QwHdc dc) { qw_rectangle(dc, 20, 20, 30, 30); });
    QwGdiObj mf = (QwGdiObj)metafile_finish(m);
    ASSERT_NE(mf, 0u);
    // Black first, then red, blue and green once each.
    QwGdiObj pal = metafile_palette(mf);
    QwPaletteEntry e[8];
    ASSERT_EQ(qw_get_palette_entries(pal, 0, 0, nullptr), 4u);
    qw_get_palette_entries(pal, 0, 4, e);
    EXPECT_EQ(e[1].peRed * 1000000 + e[1].peGreen * 1000 + e[1].peBlue, 255000000);
    EXPECT_EQ(e[3].peGreen, 255);
    qw_delete_object(pal);
    std::vector<uint32_t> white(64 * 64, 0xFFFFFFFFu);
    QwHdc screen = qw_create_compatible_dc(0);
    QwGdiObj target = qw_create_bitmap(64, 64, 1, 32, white.data()), old = qw_select_object(screen, target);
    size_t objects = qw_gdi_live_objects();
    for (bool device : {false, true}) {
        SCOPED_TRACE(device);
        qwt_palette_device = device;
        size_t before = qwt_dc_records(screen).size();
        EXPECT_TRUE(metafile_play(screen, mf));
        EXPECT_EQ(qwt_dc_records(screen).size(), before + 1) << "played once";
        EXPECT_EQ(qw_realize_palette(screen), 0u) << "no palette left selected";
        EXPECT_EQ(qw_gdi_live_objects(), objects);
    }
    qwt_palette_device = false;
    qw_select_object(screen, old);
    qw_delete_dc(screen);
    qw_delete_object(target);
}

TEST_F(Metafile, ThePaletteHoldsAtMost256Colours) {
    draw(QW_RGB(0, 0, 0), QW_RGB(0, 0, 0), [](QwHdc dc) {
        for (int i = 0; i < 300; i++) {
            QwGdiObj b = qw_create_solid_brush(QW_RGB(i % 256, i / 256, 7));
            QwGdiObj old = qw_select_object(dc, b);
            qw_rectangle(dc, 0, 0, 2, 2);
            qw_select_object(dc, old);
            qw_delete_object(b);
        }
    });
    QwGdiObj pal = metafile_palette((QwGdiObj)metafile_finish(m));
    EXPECT_EQ(qw_get_palette_entries(pal, 0, 0, nullptr), 256u);
    qw_delete_object(pal);
}

// A placeable header gives the pixel size at the screen's pixels per millimetre (96 dots per
// inch here), truncated; a file without one leaves it 0 0; the mapping mode is 1 for both.
TEST_F(Metafile, AFileGivesItsPixelSizeFromThePlaceableHeader) {
    char dir[] = "/tmp/mfXXXXXX";
    ASSERT_NE(mkdtemp(dir), nullptr);
    auto w16 = [](std::string &b, uint16_t v) { b += (char)(v & 0xFF), b += (char)(v >> 8); };
    std::string plain;
    for (uint16_t v : {1, 9, 0x300, 12, 0, 0, 3, 0, 0, 3, 0, 0}) w16(plain, v);
    std::string placeable;
    uint16_t head[10] = {0xCDD7, 0x9AC6, 0, 10, 20, 1131 + 10, 565 + 20, 575, 0, 0}, sum = 0;
    for (uint16_t v : head) w16(placeable, v), sum ^= v;
    w16(placeable, sum);
    placeable += plain;
    struct Case {
        const char *name;
        const std::string *bytes;
        int32_t width, height;
    } cases[] = {{"plain.wmf", &plain, 0, 0}, {"placeable.wmf", &placeable, 188, 94}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        std::string path = std::string(dir) + "/" + c.name;
        FILE *f = fopen(path.c_str(), "wb");
        ASSERT_NE(f, nullptr);
        fwrite(c.bytes->data(), 1, c.bytes->size(), f);
        fclose(f);
        std::u16string name(path.begin(), path.end());
        guitest_run({u"'F.N'⎕WC'Metafile' ('File' '" + name + u"')"});
        Word n = guitest_index(u"F.N");
        ASSERT_NE(n, 0);
        uint8_t *r = gui_object_find(n);
        EXPECT_EQ(gui_rec_u32(r, GREC_HEAD), 1u);
        EXPECT_EQ((int32_t)gui_rec_u32(r, GREC_HEAD + 4), c.width);
        EXPECT_EQ((int32_t)gui_rec_u32(r, GREC_HEAD + 8), c.height);
        EXPECT_NE(gui_rec_u64(r, GREC_METAFILE_HANDLE), 0u);
        unlink(path.c_str());
    }
    rmdir(dir);
}

}  // namespace
