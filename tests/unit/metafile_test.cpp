// Metafile objects: drawing goes on over what was recorded (the old metafile replayed into the
// new recording), the handle kept while nothing records, played over a canvas where it was drawn
// only; on qwin's true-colour display played once without a palette, on a 256-colour palette
// device through a palette of the distinct pen and brush colours, at most 256.
#include <gtest/gtest.h>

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

}  // namespace
