// What graphical objects are drawn on and the pictures drawn for them: the device context of each
// kind of target, the measuring DC of a Metafile, a Bitmap drawn into a rectangle in each mode,
// window backgrounds, the pattern brush of an 8 by 8 Bitmap, and shapes filled with a picture
// (checked on the pixels of a memory bitmap).
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "controls/pictures/dib.h"
#include "controls/pictures/metafile.h"
#include "controls/pictures/picobjects.h"
#include "err.h"
#include "gui/grafx/draw.h"
#include "gui/grafx/model.h"
#include "gui/grafx/paint.h"
#include "gui/grafx/pixcache.h"
#include "gui/grafx/targets.h"
#include "gui/guiobj.h"
#include "gui/props/scalarprops.h"
#include "guitest.h"
#include "harness.h"
#include "host/draw/bitmap.h"
#include "host/draw/dc.h"
#include "host/draw/gdi.h"
#include "host/draw/gdiobj.h"
#include "host/draw/shapes.h"
#include "host/window/qwin_test.h"

namespace {

// The colours of the 2 by 2 test picture, row by row (CBits are 256⊥red green blue).
const QwColor TGT_RED = QW_RGB(255, 0, 0), TGT_GREEN = QW_RGB(0, 255, 0), TGT_BLUE = QW_RGB(0, 0, 255),
              TGT_WHITE = QW_RGB(255, 255, 255), TGT_GREY = QW_RGB(128, 128, 128);

}  // namespace

struct GrafxTargetsTest : ::testing::Test {
    QwHdc mem = 0;
    QwGdiObj bitmap = 0, old_bitmap = 0;
    int saved_started = 0;
    void SetUp() override {
        guitest_begin();
        saved_started = err_main_started;
        err_main_started = 1;
        grafx_state = GraphicsDrawState{};
        guitest_run({u"'f'⎕WC'Form'('Coord' 'Pixel')('Size' 200 300)",
                     u"'bm'⎕WC'Bitmap'('CBits'(2 2⍴16711680 65280 255 16777215))",
                     u"'b8'⎕WC'Bitmap'('Bits'(8 8⍴0 1))('CMap'(2 3⍴255 0 0 0 0 255))"});
        // A 60 by 60 memory bitmap, grey all over, drawn on in device pixels.
        QwHdc screen = qw_get_dc(0);
        mem = qw_create_compatible_dc(screen);
        bitmap = qw_create_compatible_bitmap(screen, 60, 60);
        qw_release_dc(0, screen);
        old_bitmap = qw_select_object(mem, bitmap);
        clear();
    }
    void TearDown() override {
        qw_select_object(mem, old_bitmap);
        qw_delete_object(bitmap);
        qw_delete_dc(mem);
        grafx_state = GraphicsDrawState{};
        err_main_started = saved_started;
        guitest_end();
    }
    void clear() {
        QwRect all{0, 0, 60, 60};
        QwGdiObj grey = qw_create_solid_brush(TGT_GREY);
        qw_fill_rect(mem, &all, grey);
        qw_delete_object(grey);
    }
    QwColor at(int32_t x, int32_t y) { return qwt_dc_pixel(mem, x, y); }
    // Draws a child of f onto the memory bitmap.
    void draw(const char16_t *name) {
        grafx_state.dc = mem;
        grafx_draw_object(guitest_index(name));
        grafx_state.dc = 0;
    }
};

// The DC of each kind of target, and what giving it back does.
TEST_F(GrafxTargetsTest, DeviceContextsOfEachTarget) {
    guitest_run({u"'f.mf'⎕WC'Metafile'"});
    Word f = guitest_index(u"f"), bm = guitest_index(u"bm"), mf = guitest_index(u"f.mf");
    QwHwnd window = guitest_hwnd(f);
    // A window object's DC draws into its window.
    QwHdc own = qw_get_dc(window), dc = gui_object_dc(f);
    EXPECT_EQ(&qwt_dc_records(dc), &qwt_dc_records(own));
    gui_release_object_dc(f, dc);
    qw_release_dc(window, own);
    // A Bitmap's is a memory DC holding the shared 1 by 1 measuring bitmap, deleted on release.
    dc = gui_object_dc(bm);
    QwGdiObj first = grafx_measuring_bitmap();
    ASSERT_NE(first, 0u);
    EXPECT_EQ(qw_get_object_type(first), OBJ_BITMAP);
    QwBitmap info{};
    ASSERT_TRUE(qw_get_object(first, sizeof info, &info));
    EXPECT_EQ(info.bmWidth, 1);
    EXPECT_EQ(info.bmHeight, 1);
    gui_release_object_dc(bm, dc);
    EXPECT_EQ(grafx_measuring_bitmap(), 0u);
    EXPECT_EQ(qw_get_object_type(first), 0) << "deleted";
    dc = gui_object_dc(bm);
    EXPECT_NE(grafx_measuring_bitmap(), 0u) << "the next request makes a new one";
    gui_release_object_dc(bm, dc);
    // A Metafile's is its recording DC; as a measuring DC it stands for the Form's.
    QwHdc recording = gui_object_dc(mf);
    ASSERT_NE(recording, 0u);
    EXPECT_EQ(recording, metafile_begin(mf));
    gui_release_object_dc(mf, recording);
    EXPECT_EQ(metafile_begin(mf), recording) << "nothing is done on release";
    EXPECT_EQ(grafx_resolve_dc(bm, mem), mem);
    QwHdc measuring = grafx_resolve_dc(mf, recording);
    own = qw_get_dc(window);
    EXPECT_EQ(&qwt_dc_records(measuring), &qwt_dc_records(own));
    qw_release_dc(window, own);
    grafx_resolve_release(mf, measuring);
    // The Root's is the screen's.
    QwHdc screen = gui_object_dc(0), real = qw_get_dc(0);
    EXPECT_EQ(&qwt_dc_records(screen), &qwt_dc_records(real));
    qw_release_dc(0, real);
    gui_release_object_dc(0, screen);
}

// A Bitmap drawn into (10, 10, 30, 30) at the corner, tiled, stretched and centred.
TEST_F(GrafxTargetsTest, PicturesInEachMode) {
    Word bm = guitest_index(u"bm");
    const QwRect box{10, 10, 30, 30};
    struct Case {
        uint32_t mode;
        int32_t x, y;
        QwColor colour;
    } cases[] = {
        {PIC_NORMAL, 10, 10, TGT_RED},   {PIC_NORMAL, 11, 11, TGT_WHITE}, {PIC_NORMAL, 12, 12, TGT_GREY},
        {PIC_TILE, 10, 10, TGT_RED},     {PIC_TILE, 11, 10, TGT_GREEN},   {PIC_TILE, 28, 29, TGT_BLUE},
        {PIC_TILE, 29, 29, TGT_WHITE},   {PIC_TILE, 30, 30, TGT_GREY},    {PIC_SCALE, 19, 19, TGT_RED},
        {PIC_SCALE, 20, 10, TGT_GREEN},  {PIC_SCALE, 10, 20, TGT_BLUE},   {PIC_SCALE, 29, 29, TGT_WHITE},
        {PIC_CENTRE, 19, 19, TGT_RED},   {PIC_CENTRE, 20, 20, TGT_WHITE}, {PIC_CENTRE, 18, 18, TGT_GREY},
    };
    for (const Case &c : cases) {
        clear();
        EXPECT_TRUE(grafx_draw_picture(mem, &box, bm, c.mode, 0, false));
        EXPECT_EQ(at(c.x, c.y), c.colour) << "mode " << c.mode << " at " << c.x << "," << c.y;
    }
    // Centred in a rectangle smaller than itself, a picture is never left of or above its corner.
    clear();
    guitest_run({u"'b4'⎕WC'Bitmap'('CBits'(4 4⍴16711680))"});
    const QwRect tiny{40, 40, 41, 41};
    grafx_draw_picture(mem, &tiny, guitest_index(u"b4"), PIC_CENTRE, 0, false);
    EXPECT_EQ(at(40, 40), TGT_RED);
    EXPECT_EQ(at(39, 40), TGT_GREY);
    EXPECT_EQ(at(40, 39), TGT_GREY);
    // A picture without a handle answers false and the brush fills the rectangle.
    clear();
    uint8_t *r = gui_object_get(bm);
    uint64_t image = gui_rec_u64(r, GREC_PIC_IMAGE);
    gui_rec_set_u64(r, GREC_PIC_IMAGE, 0);
    QwGdiObj blue = qw_create_solid_brush(TGT_BLUE);
    EXPECT_FALSE(grafx_draw_picture(mem, &box, bm, PIC_NORMAL, blue, false));
    gui_rec_set_u64(gui_object_get(bm), GREC_PIC_IMAGE, image);
    EXPECT_EQ(at(25, 25), TGT_BLUE);
    EXPECT_FALSE(grafx_draw_picture(mem, &box, guitest_index(u"f"), PIC_NORMAL, 0, false)) << "no picture class";
    qw_delete_object(blue);
}

// A window's background: a stretched picture spans the whole client area whatever the
// rectangle; a Picture that names no picture paints with the brush only.
TEST_F(GrafxTargetsTest, WindowBackgrounds) {
    guitest_run({u"'f2'⎕WC'Form'('Coord' 'Pixel')('Size' 40 40)('Picture' 'bm' 2)"});
    Word f2 = guitest_index(u"f2");
    EXPECT_EQ(grafx_picture_object(f2), guitest_index(u"bm"));
    QwRect client;
    qw_get_client_rect(guitest_hwnd(f2), &client);
    ASSERT_GE(client.right, 40);
    const QwRect small{0, 0, 5, 5};
    grafx_fill_background(f2, mem, 0, &small);
    int32_t half_x = client.right / 2, half_y = client.bottom / 2;
    EXPECT_EQ(at(0, 0), TGT_RED);
    EXPECT_EQ(at(half_x - 1, half_y - 1), TGT_RED) << "stretched over the client area";
    EXPECT_EQ(at(half_x, 0), TGT_GREEN);
    EXPECT_EQ(at(0, half_y), TGT_BLUE);
    // The Form's own paint shows it.
    QwHwnd w = guitest_hwnd(f2);
    qw_invalidate_rect(w, nullptr, true);
    qw_update_window(w);
    QwHdc dc = qw_get_dc(w);
    EXPECT_EQ(qwt_dc_pixel(dc, 1, 1), TGT_RED);
    EXPECT_EQ(qwt_dc_pixel(dc, client.right - 1, client.bottom - 1), TGT_WHITE);
    qw_release_dc(w, dc);
    // No picture: the brush only.
    guitest_run({u"'f3'⎕WC'Form'('Coord' 'Pixel')('Size' 40 40)"});
    Word f3 = guitest_index(u"f3");
    EXPECT_EQ(grafx_picture_object(f3), 0);
    EXPECT_EQ(grafx_picture_bitmap(f3), 0u);
    QwGdiObj blue = qw_create_solid_brush(TGT_BLUE);
    clear();
    grafx_fill_background(f3, mem, blue, &small);
    EXPECT_EQ(at(4, 4), TGT_BLUE);
    EXPECT_EQ(at(5, 5), TGT_GREY);
    qw_delete_object(blue);
    QwGdiObj made = grafx_picture_bitmap(f2);
    EXPECT_EQ(qw_get_object_type(made), OBJ_BITMAP);
    qw_delete_object(made);
}

// Only an 8 by 8 Bitmap without a MaskCol fills through a pattern brush, selected with its
// table's colours as the text and background colours, all put back after.
TEST_F(GrafxTargetsTest, PatternBrushesOfSmallBitmaps) {
    Word b8 = guitest_index(u"b8"), bm = guitest_index(u"bm");
    EXPECT_FALSE(grafx_picture_needs_clip(FillItem{-2, (int32_t)b8, 1}));
    EXPECT_TRUE(grafx_picture_needs_clip(FillItem{-2, (int32_t)bm, 1}));
    EXPECT_FALSE(grafx_picture_needs_clip(FillItem{-1, 0, 0}));
    guitest_run({u"'b8m'⎕WC'Bitmap'('Bits'(8 8⍴0 1))('CMap'(2 3⍴255 0 0 0 0 255))"});
    Word b8m = guitest_index(u"b8m");
    gui_set_maskcol(b8m, 0x0000FF01u);  // red (mode 1)
    uint32_t mask = 0;
    ASSERT_TRUE(gui_get_maskcol(b8m, &mask));
    EXPECT_TRUE(grafx_picture_needs_clip(FillItem{-2, (int32_t)b8m, 1}));
    QwColor text = qw_set_text_color(mem, TGT_GREEN), back = qw_set_bk_color(mem, TGT_WHITE);
    QwGdiObj pen = qw_select_object(mem, qw_get_stock_object(BLACK_PEN));
    grafx_state.dc = mem;
    grafx_select_pattern(true, b8);
    EXPECT_EQ(qw_get_text_color(mem), TGT_RED);
    EXPECT_EQ(qw_get_bk_color(mem), TGT_BLUE);
    EXPECT_EQ(qw_get_current_object(mem, OBJ_PEN), qw_get_stock_object(NULL_PEN));
    QwGdiObj pattern = qw_get_current_object(mem, OBJ_BRUSH);
    qw_rectangle(mem, 0, 0, 16, 16);
    grafx_select_pattern(false, 0);
    grafx_state.dc = 0;
    EXPECT_EQ(qw_get_text_color(mem), TGT_GREEN);
    EXPECT_EQ(qw_get_bk_color(mem), TGT_WHITE);
    EXPECT_EQ(qw_get_current_object(mem, OBJ_PEN), qw_get_stock_object(BLACK_PEN));
    EXPECT_EQ(qw_get_object_type(pattern), 0) << "the brush is deleted";
    EXPECT_NE(at(0, 0), at(1, 0)) << "the pattern's two colours alternate";
    qw_select_object(mem, pen);
    qw_set_text_color(mem, text);
    qw_set_bk_color(mem, back);
}

// Shapes filled with a picture: inside the shape the picture, outside the old pixels, then the
// outline in the line colour.
TEST_F(GrafxTargetsTest, PictureFilledShapes) {
    guitest_run({u"'f.p'⎕WC'Poly'('Points'(3 2⍴10 10 10 50 50 10))('FStyle' 'bm')",
                 u"'f.r'⎕WC'Rect'('Points' 10 10)('Size' 30 30)('FStyle' 'bm')('FCol' 0 0 255)",
                 u"'f.e'⎕WC'Ellipse'('Points' 10 10)('Size' 40 40)('Start' 0)('End' 1.5)('ArcMode' 2)('FStyle' 'bm')"});
    // The picture repeats every 2 pixels from the origin: (even, even) is red.
    draw(u"f.p");
    EXPECT_EQ(at(20, 20), TGT_RED);
    EXPECT_EQ(at(21, 20), TGT_GREEN);
    EXPECT_EQ(at(45, 45), TGT_GREY) << "outside the triangle";
    EXPECT_EQ(at(30, 30), QW_RGB(0, 0, 0)) << "the closing edge from the last point to the first";
    clear();
    draw(u"f.r");
    EXPECT_EQ(at(24, 24), TGT_RED);
    EXPECT_EQ(at(25, 24), TGT_GREEN);
    EXPECT_EQ(at(10, 20), TGT_BLUE) << "the outline over the picture";
    EXPECT_EQ(at(45, 45), TGT_GREY);
    // A pie from 0 to 1.5 radians: the upper right quarter of the ellipse.
    clear();
    draw(u"f.e");
    EXPECT_EQ(at(40, 20), TGT_RED) << "inside the pie";
    EXPECT_EQ(at(41, 20), TGT_GREEN);
    EXPECT_EQ(at(20, 40), TGT_GREY) << "inside the ellipse's box, outside the pie";
    EXPECT_EQ(at(12, 12), TGT_GREY);
    // Drawn for a printer, the picture is painted clipped to the pie's region.
    clear();
    grafx_state.flags = DRAW_TO_PRINTER;
    draw(u"f.e");
    grafx_state.flags = 0;
    EXPECT_EQ(at(40, 20), TGT_RED);
    EXPECT_EQ(at(20, 40), TGT_GREY);
}

// A new object inside a Bitmap is drawn into its picture at once: on a 32-bit picture every
// pixel it does not touch keeps its colour and alpha; the picture's users are told.
TEST_F(GrafxTargetsTest, DrawingIntoABitmapAtOnce) {
    guitest_run({u"'pic'⎕WC'Bitmap'('CBits'(4 4⍴0))", u"'fp'⎕WC'Form'('Coord' 'Pixel')('Size' 40 40)('Picture' 'pic' 1)"});
    Word pic = guitest_index(u"pic");
    // Half-transparent grey all over (premultiplied: 0x40 of each colour at alpha 0x80).
    std::vector<uint32_t> argb(16, 0x80404040u);
    QwGlobal mine = dib_from_argb(4, 4, argb.data(), false);
    uint8_t *r = gui_object_get(pic);
    qw_global_free((QwGlobal)gui_rec_u64(r, GREC_PIC_IMAGE));
    gui_rec_set_u64(r, GREC_PIC_IMAGE, (uint64_t)mine);
    QwHwnd form = guitest_hwnd(guitest_index(u"fp"));
    qw_update_window(form);
    QwRect pending;
    ASSERT_FALSE(qw_get_update_rect(form, &pending));
    guitest_run({u"'pic.r'⎕WC'Rect'('Coord' 'Pixel')('Points' 1 1)('Size' 2 2)('FStyle' 0)('FCol' 255 0 0)('FillCol' 255 0 0)"});
    QwGlobal now = (QwGlobal)pic_image(pic);
    ASSERT_NE(now, 0u);
    EXPECT_EQ(dib_bit_count(now), 32u);
    auto pixel = [&](int32_t x, int32_t y) {
        const uint8_t *d = static_cast<const uint8_t *>(qw_global_lock(now));
        DibLayout l{};
        uint32_t v = 0;
        if (dib_layout(d, qw_global_size(now), &l))
            memcpy(&v, d + l.pixels + (size_t)(l.top_down ? y : l.height - 1 - y) * l.row + 4 * (size_t)x, 4);
        qw_global_unlock(now);
        return v;
    };
    EXPECT_EQ(pixel(0, 0), 0x80404040u);
    EXPECT_EQ(pixel(3, 3), 0x80404040u);
    EXPECT_EQ(pixel(0, 3), 0x80404040u);
    EXPECT_EQ(pixel(1, 1), 0xFFFF0000u);
    EXPECT_EQ(pixel(2, 2), 0xFFFF0000u);
    EXPECT_TRUE(qw_get_update_rect(form, &pending)) << "the Form showing the picture repaints";
    EXPECT_EQ(gui_rec_u64(gui_object_get(guitest_index(u"pic.r")), GREC_OS_HANDLE), 0u) << "no region kept";
}

// A dropped Prop Poly moves by the pixels' worth of its units; the drag image outlines its
// region's box, or is the object itself drawn in drag mode.
TEST_F(GrafxTargetsTest, DroppedObjectsAndDragImages) {
    guitest_run({u"'g'⎕WC'Form'('Coord' 'Pixel')('Size' 100 200)"});
    QwRect client;
    qw_get_client_rect(guitest_hwnd(guitest_index(u"g")), &client);
    ASSERT_EQ(client.right, 200);
    guitest_run({u"'g.p'⎕WC'Poly'('Coord' 'Prop')('Points'(2 2⍴10 10 50 50))"});
    Word p = guitest_index(u"g.p");
    grafx_move_by(p, 10, 0);
    EXPECT_EQ(guitest_run({u"⎕←'g.p'⎕WG'Points'", u"⎕←'g.p'⎕WG'Coord'"}), "10 15\n50 55\nProp\n");
    // Its old image is gone and it is drawn at the new place with a new region.
    QwGdiObj region = (QwGdiObj)gui_rec_u64(gui_object_get(p), GREC_OS_HANDLE);
    ASSERT_NE(region, 0u);
    QwRect box;
    qw_get_rgn_box(region, &box);
    EXPECT_GE(box.left, 28);
    // Drag images on the memory bitmap: the box outlined, corner inside by one pixel less the half width.
    guitest_run({u"'f.r'⎕WC'Rect'('Points' 10 10)('Size' 20 20)"});
    Word r = guitest_index(u"f.r");
    grafx_drag_object = r;
    grafx_draw_drag_feedback(mem);
    QwGdiObj rr = (QwGdiObj)gui_rec_u64(gui_object_get(r), GREC_OS_HANDLE);
    ASSERT_NE(rr, 0u);
    qw_get_rgn_box(rr, &box);
    int32_t h = grafx_half_line_width(gui_object_get(r));
    EXPECT_EQ(at(box.left - h + 1, box.top - h + 1), QW_RGB(0, 0, 0));
    EXPECT_EQ(at(box.left - h, box.top - h + 1), TGT_GREY);
    EXPECT_EQ(at(box.right + h - 2, box.bottom + h - 3), QW_RGB(0, 0, 0));
    EXPECT_EQ(at(box.left + 5, box.top + 5), TGT_GREY) << "only the outline";
    // Dragged as itself: drawn in drag mode (the DC's own pen, no fill).
    clear();
    guitest_run({u"'f.r'⎕WS'Dragable' 2", u"'f.r'⎕WS('FStyle' 0)('FCol' 255 0 0)"});
    grafx_draw_drag_feedback(mem);
    EXPECT_EQ(at(10, 10), QW_RGB(0, 0, 0));
    EXPECT_EQ(at(20, 20), TGT_GREY);
    grafx_drag_object = 0;
    clear();
    grafx_draw_drag_feedback(mem);
    EXPECT_EQ(at(10, 10), TGT_GREY) << "nothing is dragged";
}

// ⎕WC and ⎕WS store the exact region of an object something hit-tests (here dragged as
// itself), the box of any other.
TEST_F(GrafxTargetsTest, ExactRegionsOfHitTestedObjects) {
    guitest_run({u"'f.a'⎕WC'Poly'('Points'(3 2⍴10 10 10 100 100 100))",
                 u"'f.b'⎕WC'Poly'('Points'(3 2⍴10 10 10 100 100 100))('Dragable' 2)"});
    auto region = [](const char16_t *name) { return (QwGdiObj)gui_rec_u64(gui_object_get(guitest_index(name)), GREC_OS_HANDLE); };
    ASSERT_NE(region(u"f.a"), 0u);
    ASSERT_NE(region(u"f.b"), 0u);
    EXPECT_TRUE(qw_pt_in_region(region(u"f.a"), 20, 90)) << "the box";
    EXPECT_FALSE(qw_pt_in_region(region(u"f.b"), 20, 90)) << "along the line only";
    EXPECT_TRUE(qw_pt_in_region(region(u"f.b"), 50, 10));
    guitest_run({u"'f.b'⎕WS'Points'(3 2⍴20 20 20 100 100 100)"});
    EXPECT_FALSE(qw_pt_in_region(region(u"f.b"), 50, 10)) << "measured again at its new place";
    EXPECT_TRUE(qw_pt_in_region(region(u"f.b"), 50, 20));
    EXPECT_FALSE(qw_pt_in_region(region(u"f.b"), 30, 90));
    // A binding given later makes the region exact; taken away, the box comes back.
    guitest_run({u"'f.a'⎕WS'Event' 'MouseDown' 1"});
    EXPECT_FALSE(qw_pt_in_region(region(u"f.a"), 20, 90)) << "exact once MouseDown is bound";
    EXPECT_TRUE(qw_pt_in_region(region(u"f.a"), 50, 10));
    guitest_run({u"'f.a'⎕WS'Event' 'MouseDown' 0"});
    EXPECT_TRUE(qw_pt_in_region(region(u"f.a"), 20, 90)) << "the box again";
}

// An Image shows a Metafile played into its rectangle; objects made inside the Metafile were
// recorded into it at once.
TEST_F(GrafxTargetsTest, ImagesOfMetafiles) {
    guitest_run({u"'f.mf'⎕WC'Metafile'", u"'f.mf.r'⎕WC'Rect'('Coord' 'Pixel')('Points' 0 0)('Size' 300 300)('FStyle' 0)('FCol' 255 0 0)('FillCol' 255 0 0)",
                 u"'f.i'⎕WC'Image'('Coord' 'Pixel')('Points' 10 10)('Picture' 'f.mf')('Size' 20 20)"});
    draw(u"f.i");
    EXPECT_EQ(at(15, 15), TGT_RED);
    EXPECT_EQ(at(35, 35), TGT_GREY);
    // The recorded size grew to cover the Rect, in hundredths of a millimetre; a smaller object
    // leaves it as it is.
    auto recorded = [](int field) { return (double)gui_rec_u32(gui_object_get(guitest_index(u"f.mf")), field); };
    QwHdc screen = qw_get_dc(0);
    double dpi = qw_get_device_caps(screen, LOGPIXELSX);
    qw_release_dc(0, screen);
    double want = 300 * 2540 / dpi;
    EXPECT_NEAR(recorded(GREC_METAFILE_WIDTH), want, 2540 / dpi * 2);
    EXPECT_NEAR(recorded(GREC_METAFILE_HEIGHT), want, 2540 / dpi * 2);
    guitest_run({u"'f.mf.s'⎕WC'Rect'('Coord' 'Pixel')('Points' 10 10)('Size' 20 20)"});
    EXPECT_NEAR(recorded(GREC_METAFILE_WIDTH), want, 2540 / dpi * 2);
}

// A Text made inside a Metafile is recorded with the alignment left to the device: centred on
// its point when played back.
TEST_F(GrafxTargetsTest, TextsOnMetafiles) {
    guitest_run({u"'f.mf'⎕WC'Metafile'", u"'f.mf.t'⎕WC'Text' 'WWWW'(20 40)('Coord' 'Pixel')('HAlign' 1)('FCol' 255 0 0)"});
    QwGdiObj h = (QwGdiObj)metafile_finish(guitest_index(u"f.mf"));
    ASSERT_NE(h, 0u);
    qw_play_meta_file(mem, h);
    bool left = false, right = false;
    for (int32_t y = 18; y < 45; y++)
        for (int32_t x = 0; x < 60; x++)
            if (at(x, y) == TGT_RED) (x < 40 ? left : right) = true;
    EXPECT_TRUE(left);
    EXPECT_TRUE(right);
}
