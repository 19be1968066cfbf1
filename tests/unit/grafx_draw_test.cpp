// Drawing the shaped graphical objects on a Form's window DC: pens and brushes from the line and
// fill values, the records and pixels of Poly and Rect items, the hit regions the pass leaves in
// the record (exact for an object something hit-tests, the widened bounds otherwise), DrawMode's
// raster operation, and the regions of polylines and rectangles.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "err.h"
#include "gui/grafx/draw.h"
#include "gui/grafx/model.h"
#include "gui/grafx/pens.h"
#include "gui/grafx/pixcache.h"
#include "gui/grafx/shapes.h"
#include "gui/grafx/text.h"
#include "gui/guiobj.h"
#include "gui/objlife.h"
#include "guitest.h"
#include "harness.h"
#include "host/draw/blit.h"
#include "host/draw/dc.h"
#include "host/draw/gdi.h"
#include "host/draw/gdiobj.h"
#include "host/draw/icon.h"
#include "host/draw/region.h"
#include "host/draw/shapes.h"
#include "host/draw/syscolor.h"
#include "host/window/qwin_test.h"
#include "memory/pockutil.h"

namespace {

Word draw_index(const char16_t *name) { return gui_index_of_name(name, std::char_traits<char16_t>::length(name)); }

// The record's hit region (0 for none).
QwGdiObj draw_region(Word index) { return (QwGdiObj)gui_rec_u64(gui_object_find(index), GREC_OS_HANDLE); }

// Drops the record's region, as a change of the object does.
void draw_drop_region(Word index) {
    if (QwGdiObj old = draw_region(index)) qw_delete_object(old);
    gui_rec_set_u64(gui_object_find(index), GREC_OS_HANDLE, 0);
}

}  // namespace

struct GrafxDrawTest : ::testing::Test {
    QwHdc dc = 0;
    QwPoint off{0, 0};  // the client area's corner in the window's surface, where records are
    int saved_started = 0;
    void SetUp() override {
        guitest_begin();
        saved_started = err_main_started;
        err_main_started = 1;  // errors of direct calls reach the guards
        grafx_state = GraphicsDrawState{};
        grafx_scale.aspect = 0;
        run({u"'f'⎕WC'Form'('Coord' 'Pixel')('Size' 200 300)"});
        QwHwnd w = guitest_hwnd(draw_index(u"f"));
        dc = qw_get_dc(w);
        QwRect outer;
        qw_get_window_rect(w, &outer);
        qw_client_to_screen(w, &off);
        off = QwPoint{off.x - outer.left, off.y - outer.top};
    }
    void TearDown() override {
        if (dc) qw_release_dc(guitest_hwnd(draw_index(u"f")), dc);
        grafx_state = GraphicsDrawState{};
        err_main_started = saved_started;
        guitest_end();
    }
    void run(std::initializer_list<const char16_t *> lines) {
        std::vector<std::u16string> v(lines.begin(), lines.end());
        HarnessRun r = harness_run(v);
        ASSERT_TRUE(r.errors.empty()) << r.errors[0].number << " at line " << r.errors[0].input;
    }
    // Draws a child of f on the window's DC; answers the shape records it made.
    std::vector<QwDraw> draw(const char16_t *name, int *result = nullptr) {
        size_t before = qwt_dc_records(dc).size();
        grafx_state.dc = dc;
        int got = grafx_draw_object(draw_index(name));
        grafx_state.dc = 0;
        if (result) *result = got;
        const std::vector<QwDraw> &all = qwt_dc_records(dc);
        std::vector<QwDraw> out;
        for (size_t i = before; i < all.size(); i++)
            if (all[i].kind == QW_DRAW_SHAPE) {
                out.push_back(all[i]);
                std::vector<QwPoint> &pts = out.back().points;
                size_t corners = all[i].shape == QW_SHAPE_ROUNDRECT ? 2 : pts.size();  // then the corner's size
                for (size_t k = 0; k < corners; k++) pts[k] = QwPoint{pts[k].x - off.x, pts[k].y - off.y};
            }
        return out;
    }
    // Draws a child of f; answers the text records it made, reference points in client pixels.
    std::vector<QwDraw> texts(const char16_t *name) {
        size_t before = qwt_dc_records(dc).size();
        grafx_state.dc = dc;
        grafx_draw_object(draw_index(name));
        grafx_state.dc = 0;
        const std::vector<QwDraw> &all = qwt_dc_records(dc);
        std::vector<QwDraw> out;
        for (size_t i = before; i < all.size(); i++)
            if (all[i].kind == QW_DRAW_TEXT) {
                out.push_back(all[i]);
                out.back().points[0] = QwPoint{all[i].points[0].x - off.x, all[i].points[0].y - off.y};
            }
        return out;
    }
    // The box of an object's hit region.
    QwRect region_box(const char16_t *name) {
        QwRect box{0, 0, 0, 0};
        qw_get_rgn_box(draw_region(draw_index(name)), &box);
        return box;
    }
};

// Pens from LStyle and LWidth, brushes and the background mode from FStyle, BCol, FillCol and FCol.
TEST_F(GrafxDrawTest, PensAndBrushesOfEachItem) {
    struct Case {
        const char16_t *make;
        int32_t pen_style, pen_width;
        bool geometric;
        int32_t bk_mode, brush_style, hatch;
        QwColor brush;
    } cases[] = {
        {u"'f.a'⎕WC'Poly'(3 2⍴10 10 50 60 10 90)('LStyle' 1)", PS_DASH, 1, false, TRANSPARENT, BS_NULL, 0, 0},
        {u"'f.a'⎕WC'Poly'(3 2⍴10 10 50 60 10 90)('LStyle' 1)('LWidth' 3)", PS_DASH, 3, true, TRANSPARENT, BS_NULL, 0, 0},
        {u"'f.a'⎕WC'Poly'(3 2⍴10 10 50 60 10 90)('LWidth' 3)", PS_SOLID, 3, false, TRANSPARENT, BS_NULL, 0, 0},
        {u"'f.a'⎕WC'Poly'(3 2⍴10 10 50 60 10 90)('FStyle' ¯1)('BCol' 0 255 0)", PS_SOLID, 1, false, TRANSPARENT, BS_NULL, 0, 0},
        {u"'f.a'⎕WC'Poly'(3 2⍴10 10 50 60 10 90)('FStyle' 5)('BCol' 0 255 0)('FCol' 255 0 0)", PS_SOLID, 1, false, OPAQUE,
         BS_HATCHED, HS_CROSS, QW_RGB(255, 0, 0)},
        {u"'f.a'⎕WC'Poly'(3 2⍴10 10 50 60 10 90)('FStyle' 0)('FCol' 255 0 0)('FillCol' 0 0 255)", PS_SOLID, 1, false,
         TRANSPARENT, BS_SOLID, 0, QW_RGB(0, 0, 255)},
        {u"'f.a'⎕WC'Poly'(3 2⍴10 10 50 60 10 90)('FStyle' 0)('FCol' 255 0 0)", PS_SOLID, 1, false, TRANSPARENT, BS_SOLID, 0,
         QW_RGB(255, 0, 0)},
    };
    qw_select_object(dc, qw_get_stock_object(BLACK_PEN));
    qw_select_object(dc, qw_get_stock_object(WHITE_BRUSH));
    QwGdiObj pen0 = qw_get_current_object(dc, OBJ_PEN), brush0 = qw_get_current_object(dc, OBJ_BRUSH);
    qw_set_bk_color(dc, QW_RGB(1, 2, 3));
    for (const Case &c : cases) {
        run({c.make});
        std::vector<QwDraw> recs = draw(u"f.a");
        ASSERT_EQ(recs.size(), 1u) << std::string(c.make, c.make + 60).c_str();
        const QwDraw &d = recs[0];
        EXPECT_EQ(d.pen_style, c.pen_style);
        EXPECT_EQ(d.pen_width, c.pen_width);
        EXPECT_EQ(d.pen_geometric, c.geometric);
        EXPECT_EQ(d.bk_mode, c.bk_mode);
        EXPECT_EQ(d.brush_style, c.brush_style);
        if (c.brush_style == BS_HATCHED) { EXPECT_EQ(d.hatch, c.hatch); }
        if (c.brush_style != BS_NULL) { EXPECT_EQ(d.colors[1], c.brush); }
        if (c.bk_mode == OPAQUE) { EXPECT_EQ(d.colors[2], QW_RGB(0, 255, 0)); }
        // What the item replaced is back; only the last pen and brush stay alive.
        EXPECT_EQ(qw_get_current_object(dc, OBJ_PEN), pen0);
        EXPECT_EQ(qw_get_current_object(dc, OBJ_BRUSH), brush0);
        EXPECT_EQ(qw_get_bk_color(dc), QW_RGB(1, 2, 3));
        // Drawn again: no pen or brush of the item is left alive.
        size_t live = qw_gdi_live_objects();
        draw(u"f.a");
        EXPECT_EQ(qw_gdi_live_objects(), live);
        EXPECT_EQ(grafx_pens.cur_pen, 0u);
        EXPECT_EQ(grafx_pens.cur_brush, 0u);
    }
}

// Poly: an open polyline without FStyle, a filled polygon with FStyle 0; with FStyle ¯1 and a
// mouse binding its region follows the line.
TEST_F(GrafxDrawTest, PolysDrawOpenOrFilled) {
    run({u"'f.p'⎕WC'Poly'(3 2⍴10 10 50 60 10 110)", u"'f.q'⎕WC'Poly'(3 2⍴10 10 50 60 10 110)('FStyle' 0)",
         u"'f.r'⎕WC'Poly'(3 2⍴10 10 50 60 10 110)('FStyle' ¯1)('Event' 'MouseDown' 1)"});
    std::vector<QwDraw> p = draw(u"f.p"), q = draw(u"f.q");
    ASSERT_EQ(p.size(), 1u);
    EXPECT_EQ(p[0].shape, QW_SHAPE_LINE);
    ASSERT_EQ(p[0].points.size(), 3u);
    EXPECT_EQ(p[0].points[1].x, 60);
    EXPECT_EQ(p[0].points[1].y, 50);
    ASSERT_EQ(q.size(), 1u);
    EXPECT_EQ(q[0].shape, QW_SHAPE_POLYGON);
    Word r = draw_index(u"f.r");
    draw_drop_region(r);
    std::vector<QwDraw> rr = draw(u"f.r");
    ASSERT_EQ(rr.size(), 1u);
    EXPECT_EQ(rr[0].shape, QW_SHAPE_LINE);
    QwGdiObj region = draw_region(r);
    ASSERT_TRUE(region);
    EXPECT_TRUE(qw_pt_in_region(region, 35, 30));   // on the first segment
    EXPECT_FALSE(qw_pt_in_region(region, 60, 20));  // inside the triangle, away from the line
}

// Rect: a negative Size reaches back from the point; Radius rounds the corners with an ellipse
// of its size, in the drawing and in the exact region.
TEST_F(GrafxDrawTest, RectsAndTheirCorners) {
    run({u"'f.a'⎕WC'Rect'(40 60)(¯10 ¯20)", u"'f.b'⎕WC'Rect'(30 40)(10 20)", u"'f.c'⎕WC'Rect'(30 40)(10 20)('Radius' 0 0)",
         u"'f.d'⎕WC'Rect'(30 40)(60 80)('Radius' 10 6)('Event' 'MouseDown' 1)"});
    std::vector<QwDraw> a = draw(u"f.a"), b = draw(u"f.b"), c = draw(u"f.c");
    ASSERT_EQ(a.size(), 1u);
    ASSERT_EQ(b.size(), 1u);
    ASSERT_EQ(c.size(), 1u);
    EXPECT_EQ(a[0].shape, QW_SHAPE_RECT);
    EXPECT_EQ(c[0].shape, QW_SHAPE_RECT);
    ASSERT_EQ(a[0].points.size(), 2u);
    for (int k = 0; k < 2; k++) {
        EXPECT_EQ(a[0].points[k].x, b[0].points[k].x);
        EXPECT_EQ(a[0].points[k].y, b[0].points[k].y);
    }
    Word d = draw_index(u"f.d");
    draw_drop_region(d);
    std::vector<QwDraw> rounded = draw(u"f.d");
    ASSERT_EQ(rounded.size(), 1u);
    EXPECT_EQ(rounded[0].shape, QW_SHAPE_ROUNDRECT);
    ASSERT_EQ(rounded[0].points.size(), 3u);
    EXPECT_EQ(rounded[0].points[2].x, 6);  // the corner ellipse: Radius is (y x)
    EXPECT_EQ(rounded[0].points[2].y, 10);
    QwGdiObj expect = qw_create_round_rect_rgn(40, 30, 120, 90, 6, 10);
    EXPECT_TRUE(qw_equal_rgn(draw_region(d), expect));
    qw_delete_object(expect);
}

// EdgeStyle Groove with LWidth 4: the border 2 pixels outside the rectangle, drawn inward 4 wide,
// the inside filled from 2 pixels inside the rectangle's left and top.
TEST_F(GrafxDrawTest, EdgeStyleBordersOfRects) {
    run({u"'f.g'⎕WC'Rect'(20 30)(40 50)('EdgeStyle' 'Groove')('LWidth' 4)('FStyle' 0)('FCol' 255 0 0)"});
    QwColor background = qwt_dc_pixel(dc, 20, 40);
    std::vector<QwDraw> recs = draw(u"f.g");
    std::vector<QwPoint> fill;
    for (const QwDraw &d : recs)
        if (d.shape == QW_SHAPE_RECT) fill = d.points;
    ASSERT_EQ(fill.size(), 2u);
    EXPECT_EQ(fill[0].x, 32);
    EXPECT_EQ(fill[0].y, 22);
    // Along the middle of the left side: the groove from 28 to 31, the fill from 32.
    EXPECT_EQ(qwt_dc_pixel(dc, 27, 40), background);
    EXPECT_NE(qwt_dc_pixel(dc, 28, 40), background);
    EXPECT_NE(qwt_dc_pixel(dc, 31, 40), QW_RGB(255, 0, 0));
    EXPECT_NE(qwt_dc_pixel(dc, 31, 40), background);
    EXPECT_EQ(qwt_dc_pixel(dc, 32, 40), QW_RGB(255, 0, 0));
    EXPECT_EQ(qwt_dc_pixel(dc, 40, 30), QW_RGB(255, 0, 0));
}

// Item counts of a Rect: Points and Size of two or more must agree, Radius of two or more must
// match them.
TEST_F(GrafxDrawTest, RectItemCounts) {
    run({u"'f.r'⎕WC'Rect'(4 2⍴10 10 10 50 10 90 10 130)(5 5)"});
    Word r = draw_index(u"f.r");
    auto with_radii = [&](std::initializer_list<int32_t> yx) {
        Word *a = ws_alloc_array(ET_INT32, 2, yx.size());
        a[3] = yx.size() / 2, a[4] = 2;
        int32_t *d = reinterpret_cast<int32_t *>(ws_array_data(a));
        for (int32_t v : yx) *d++ = v;
        gui_held_set(r, GRAFX_S_RADIUS, ws_word(a));
        grafx_release_pixel_cache(r);
    };
    with_radii({1, 1, 2, 2, 3, 3, 4, 4});
    std::vector<QwDraw> four = draw(u"f.r");
    ASSERT_EQ(four.size(), 4u);
    EXPECT_EQ(four[3].shape, QW_SHAPE_ROUNDRECT);
    EXPECT_EQ(four[3].points[2].x, 4);
    with_radii({1, 1, 2, 2, 3, 3});
    GrafxPass pass(r, 0, 0);
    EXPECT_EQ(err_guarded([&] { grafx_draw_class(GRAFX_RECT, gui_object_get(r)); }), (uint32_t)EN_LENGTH);
    Word *sizes = ws_alloc_array(ET_INT32, 2, 6);
    sizes[3] = 3, sizes[4] = 2;
    gui_held_set(r, GRAFX_S_SIZE, ws_word(sizes));
    gui_held_set(r, GRAFX_S_RADIUS, 0);
    grafx_release_pixel_cache(r);
    grafx_ensure_pixel_cache(r);
    EXPECT_EQ(err_guarded([&] { grafx_draw_class(GRAFX_RECT, gui_object_get(r)); }), (uint32_t)EN_LENGTH);
    EXPECT_EQ(err_last_record().source, std::string("grafx"));
}

// Regions of polylines: half width at least 3, a closed polyline its polygon, equal points a 2 by
// 2 box; a rectangle of no width is widened.
TEST_F(GrafxDrawTest, LineAndRectRegions) {
    const QwPoint open[2] = {{0, 0}, {0, 20}};
    struct Case {
        int32_t width;
        QwPoint in, out;
    } cases[] = {{1, {2, 10}, {4, 10}}, {12, {5, 10}, {7, 10}}};
    for (const Case &c : cases) {
        QwGdiObj g = grafx_line_region(open, 2, c.width);
        ASSERT_TRUE(g);
        EXPECT_TRUE(qw_pt_in_region(g, c.in.x, c.in.y)) << c.width;
        EXPECT_FALSE(qw_pt_in_region(g, c.out.x, c.out.y)) << c.width;
        qw_delete_object(g);
    }
    const QwPoint closed[4] = {{0, 0}, {40, 0}, {40, 40}, {0, 0}};
    QwGdiObj g = grafx_line_region(closed, 4, 1);
    EXPECT_TRUE(qw_pt_in_region(g, 30, 10));  // inside, far from every edge
    qw_delete_object(g);
    QwGdiObj thin = grafx_rect_region(QwRect{5, 5, 5, 9});
    QwRect box;
    qw_get_rgn_box(thin, &box);
    EXPECT_EQ(box.left, 4);
    EXPECT_EQ(box.right, 6);
    qw_delete_object(thin);
    // A polygon of equal points adds the box round its point.
    run({u"'f.z'⎕WC'Poly'(3 2⍴20 30 20 30 20 30)('Event' 'MouseDown' 1)"});
    Word z = draw_index(u"f.z");
    draw_drop_region(z);
    draw(u"f.z");
    qw_get_rgn_box(draw_region(z), &box);
    EXPECT_EQ(box.left, 29);
    EXPECT_EQ(box.top, 19);
    EXPECT_EQ(box.right, 31);
    EXPECT_EQ(box.bottom, 21);
}

// One object: invisible ones are skipped and keep no region; the widened bounds serve an object
// nothing hit-tests, the exact region one with a mouse binding; DrawMode's raster operation.
TEST_F(GrafxDrawTest, OneObjectsPass) {
    run({u"'f.r'⎕WC'Rect'(20 20)(40 60)('Radius' 10 10)('Visible' 0)('LWidth' 3)"});
    Word r = draw_index(u"f.r");
    draw_drop_region(r);
    int result = -1;
    EXPECT_TRUE(draw(u"f.r", &result).empty());
    EXPECT_EQ(result, 0);
    EXPECT_EQ(draw_region(r), QwGdiObj(0));
    run({u"'f.r'⎕WS'Visible' 1"});
    draw_drop_region(r);
    EXPECT_EQ(draw(u"f.r", &result).size(), 1u);
    EXPECT_EQ(result, 1);
    QwRect box;
    qw_get_rgn_box(draw_region(r), &box);
    EXPECT_EQ(box.left, 17);
    EXPECT_EQ(box.top, 17);
    EXPECT_EQ(box.right, 83);
    EXPECT_EQ(box.bottom, 63);
    EXPECT_TRUE(qw_pt_in_region(draw_region(r), 18, 18));  // a box: its corners too
    run({u"'f.r'⎕WS'Event' 'MouseDown' 1", u"'f.r'⎕WS'FCol' 255 0 0"});
    draw_drop_region(r);
    draw(u"f.r");
    EXPECT_FALSE(qw_pt_in_region(draw_region(r), 20, 20));  // the rounded corner's outside
    EXPECT_TRUE(qw_pt_in_region(draw_region(r), 40, 30));
    // DrawMode 7 exclusive-ors: drawing twice restores the pixels; none given copies the pen.
    run({u"'f.x'⎕WC'Rect'(100 100)(20 20)('FStyle' 0)('FCol' 255 0 0)('DrawMode' 7)",
         u"'f.y'⎕WC'Rect'(100 150)(20 20)('FStyle' 0)('FCol' 255 0 0)"});
    QwColor before = qwt_dc_pixel(dc, 110, 110);
    std::vector<QwDraw> x = draw(u"f.x");
    ASSERT_EQ(x.size(), 1u);
    EXPECT_EQ(x[0].rop2, R2_XORPEN);
    EXPECT_NE(qwt_dc_pixel(dc, 110, 110), before);
    draw(u"f.x");
    EXPECT_EQ(qwt_dc_pixel(dc, 110, 110), before);
    std::vector<QwDraw> y = draw(u"f.y");
    ASSERT_EQ(y.size(), 1u);
    EXPECT_EQ(y[0].rop2, R2_COPYPEN);
    EXPECT_EQ(qw_get_rop2(dc), R2_COPYPEN);  // the DC's own put back
}

// A Rect or Ellipse without Size is refused by the drawing of its class.
TEST_F(GrafxDrawTest, ShapesWithoutSize) {
    run({u"'f.r'⎕WC'Rect'(20 20)(40 60)"});
    Word r = draw_index(u"f.r");
    gui_held_set(r, GRAFX_S_SIZE, 0);
    GrafxPass pass(r, 0, 0);
    EXPECT_EQ(err_guarded([&] { grafx_draw_class(GRAFX_RECT, gui_object_get(r)); }), (uint32_t)EN_DOMAIN);
    EXPECT_EQ(err_guarded([&] { grafx_draw_class(GRAFX_ELLIPSE, gui_object_get(r)); }), (uint32_t)EN_DOMAIN);
}

// Points out of the coordinate range: the new shape is measured (at the edge of the range)
// and refused with LIMIT ERROR, the old one kept.
TEST_F(GrafxDrawTest, ShapesBeyondTheCoordinateRange) {
    run({u"'f.c'⎕WC'Circle'('Points'(50 50))('Radius' 10)"});
    HarnessRun r = harness_run({u"'f.c'⎕WS'Points'(1E300 5)"});
    ASSERT_EQ(r.errors.size(), 1u);
    EXPECT_EQ(r.errors[0].number, (int)EN_LIMIT);
    EXPECT_EQ(harness_run({u"'f.c'⎕WG'Points'"}).output, "50 50\n");
}

// Ellipse items: a Start vector alone cuts the turn into arcs (chords with ArcMode 1), a whole
// turn is a full ellipse, another ArcMode draws nothing but still adds the chord's region.
TEST_F(GrafxDrawTest, EllipsesArcsAndChords) {
    run({u"'f.a'⎕WC'Ellipse'('Points' 50 50)('Size' 40 60)('Start' 0 2 4)",
         u"'f.c'⎕WC'Ellipse'('Points' 50 50)('Size' 40 60)('Start' 0 2 4)('ArcMode' 1)",
         u"'f.w'⎕WC'Ellipse'('Points' 50 50)('Size' 40 60)('Start' 1)('End'(1+○2))",
         u"'f.e'⎕WC'Ellipse'('Points' 50 50)('Size' 40 60)"});
    std::vector<QwDraw> a = draw(u"f.a"), c = draw(u"f.c"), w = draw(u"f.w"), e = draw(u"f.e");
    ASSERT_EQ(a.size(), 3u);
    ASSERT_EQ(c.size(), 3u);
    for (int k = 0; k < 3; k++) {
        EXPECT_EQ(a[k].shape, QW_SHAPE_ARC);
        EXPECT_EQ(c[k].shape, QW_SHAPE_CHORD);
    }
    // The box (50, 50)–(110, 90); the centre (79, 69); radials at 0, 2 and 4 radians.
    ASSERT_EQ(a[0].points.size(), 4u);
    EXPECT_EQ(a[0].points[0].x, 50);
    EXPECT_EQ(a[0].points[1].y, 90);
    EXPECT_EQ(a[0].points[2].x, 109);
    EXPECT_EQ(a[0].points[2].y, 69);
    EXPECT_EQ(a[0].points[3].x, 66);  // 79 + 30 cos 2
    EXPECT_EQ(a[0].points[3].y, 50);  // 69 − 20 sin 2
    EXPECT_EQ(a[1].points[2].x, a[0].points[3].x);
    EXPECT_EQ(a[2].points[3].x, a[0].points[2].x);  // the last ends where the first begins
    ASSERT_EQ(w.size(), 1u);
    EXPECT_EQ(w[0].shape, QW_SHAPE_ELLIPSE);
    ASSERT_EQ(e.size(), 1u);
    EXPECT_EQ(e[0].shape, QW_SHAPE_ELLIPSE);
    // ArcMode 5: nothing drawn, the chord's region kept.
    run({u"'f.n'⎕WC'Ellipse'('Points' 50 50)('Size' 40 60)('Start' 0)('End' 3.14159)('Event' 'MouseDown' 1)"});
    Word n = draw_index(u"f.n");
    gui_held_set(n, GRAFX_S_ARCMODE, ws_word(pk_int_scalar(5)));
    draw_drop_region(n);
    EXPECT_TRUE(draw(u"f.n").empty());
    ASSERT_TRUE(draw_region(n));
    EXPECT_TRUE(qw_pt_in_region(draw_region(n), 80, 60));   // the upper half
    EXPECT_FALSE(qw_pt_in_region(draw_region(n), 80, 80));  // not the lower
}

// A Circle's RadiusMode makes an even diameter odd; a negative Size draws the same ellipse
// from the opposite corner; Points and Size of different counts are refused.
TEST_F(GrafxDrawTest, CirclesAndEllipseSizes) {
    struct Case {
        const char16_t *make;
        QwRect box;
    } cases[] = {
        {u"'f.k'⎕WC'Circle'('Points' 50 50)('Radius' 10)('RadiusMode' ¯1)", {41, 41, 60, 60}},
        {u"'f.k'⎕WC'Circle'('Points' 50 50)('Radius' 10)('RadiusMode' 1)", {40, 40, 61, 61}},
        {u"'f.k'⎕WC'Circle'('Points' 50 50)('Radius' 10)('RadiusMode' 0)", {40, 40, 60, 60}},
        {u"'f.k'⎕WC'Ellipse'('Points' 50 50)('Size' ¯20 ¯30)", {20, 30, 50, 50}},
        {u"'f.k'⎕WC'Ellipse'('Points' 30 20)('Size' 20 30)", {20, 30, 50, 50}},
    };
    for (const Case &c : cases) {
        run({c.make});
        std::vector<QwDraw> d = draw(u"f.k");
        ASSERT_EQ(d.size(), 1u);
        EXPECT_EQ(d[0].shape, QW_SHAPE_ELLIPSE);
        EXPECT_EQ(d[0].points[0].x, c.box.left) << std::string(c.make, c.make + 50).c_str();
        EXPECT_EQ(d[0].points[0].y, c.box.top);
        EXPECT_EQ(d[0].points[1].x, c.box.right);
        EXPECT_EQ(d[0].points[1].y, c.box.bottom);
    }
    run({u"'f.k'⎕WC'Ellipse'('Points'(2 2⍴10 10 50 50))('Size' 20 30)"});
    Word k = draw_index(u"f.k");
    Word *sizes = ws_alloc_array(ET_INT32, 2, 6);
    sizes[3] = 3, sizes[4] = 2;
    gui_held_set(k, GRAFX_S_SIZE, ws_word(sizes));
    grafx_release_pixel_cache(k);
    GrafxPass pass(k, 0, 0);
    EXPECT_EQ(err_guarded([&] { grafx_draw_class(GRAFX_ELLIPSE, gui_object_get(k)); }), (uint32_t)EN_LENGTH);
}

// Texts: one character per point, one text for one point, a matrix's rows as lines 16 pixels
// apart (the test font) or one row a point.
TEST_F(GrafxDrawTest, TextsByPoint) {
    run({u"'f.a'⎕WC'Text' 'XYZ' (3 2⍴10 10 10 50 10 90)", u"'f.b'⎕WC'Text' 'XYZ' (10 10)",
         u"'f.c'⎕WC'Text' (3 4⍴'abcdefghijkl') (20 30)", u"'f.d'⎕WC'Text' (3 4⍴'abcdefghijkl') (3 2⍴20 30 60 30 100 30)"});
    std::vector<QwDraw> a = texts(u"f.a"), b = texts(u"f.b"), c = texts(u"f.c"), d = texts(u"f.d");
    ASSERT_EQ(a.size(), 3u);
    const char16_t *xyz[3] = {u"X", u"Y", u"Z"};
    for (int k = 0; k < 3; k++) {
        EXPECT_EQ(a[k].text, xyz[k]);
        EXPECT_EQ(a[k].points[0].x, 10 + 40 * k);
        EXPECT_EQ(a[k].points[0].y, 10);
    }
    ASSERT_EQ(b.size(), 1u);
    EXPECT_EQ(b[0].text, u"XYZ");
    ASSERT_EQ(c.size(), 3u);
    for (int k = 0; k < 3; k++) {
        EXPECT_EQ(c[k].points[0].y, 20 + 16 * k);
        EXPECT_EQ(c[k].points[0].x, 30);
    }
    EXPECT_EQ(c[1].text, u"efgh");
    ASSERT_EQ(d.size(), 3u);
    EXPECT_EQ(d[2].text, u"ijkl");
    EXPECT_EQ(d[2].points[0].y, 100);
}

// Alignment in the test font (16 high, descent 3, internal leading 3): HAlign moves left by
// half or all the width, VAlign up by 13, 8, 3, 16 or not at all.
TEST_F(GrafxDrawTest, TextAlignment) {
    const int32_t w = 3 * 7;  // "XYZ"
    struct Case {
        int halign, valign;
        int32_t dx, dy;
    } cases[] = {{0, 4, 0, 0}, {1, 4, -w / 2, 0}, {2, 4, -w, 0}, {0, 0, 0, -13}, {0, 1, 0, -8}, {0, 2, 0, -3}, {0, 3, 0, -16}};
    for (const Case &c : cases) {
        std::u16string line = u"'f.t'⎕WC'Text' 'XYZ' (50 60) ('HAlign' " + std::u16string(1, char16_t(u'0' + c.halign)) +
                              u") ('VAlign' " + std::u16string(1, char16_t(u'0' + c.valign)) + u")";
        harness_run({line});
        std::vector<QwDraw> t = texts(u"f.t");
        ASSERT_EQ(t.size(), 1u);
        EXPECT_EQ(t[0].points[0].x, 60 + c.dx) << c.halign << c.valign;
        EXPECT_EQ(t[0].points[0].y, 50 + c.dy) << c.halign << c.valign;
    }
    QwRect box = grafx_rotated_box(20, 10, M_PI / 2);
    EXPECT_EQ(box.left, 0);
    EXPECT_EQ(box.top, -20);
    EXPECT_EQ(box.right, 10);
    EXPECT_EQ(box.bottom, 0);
    // A font turned by 90 degrees: the w by 16 text becomes 16 by w, above its point.
    run({u"'fr'⎕WC'Font' ('PName' 'Quorva Test') ('Rotate' 1.5708)",
         u"'f.r'⎕WC'Text' 'XYZ' (80 100) ('FontObj' 'fr') ('Event' 'MouseDown' 1)"});
    draw_drop_region(draw_index(u"f.r"));
    std::vector<QwDraw> r = texts(u"f.r");
    ASSERT_EQ(r.size(), 1u);
    EXPECT_EQ(r[0].escapement, 900);
    QwRect rb = region_box(u"f.r");
    EXPECT_EQ(rb.right - rb.left, 16);
    EXPECT_EQ(rb.bottom - rb.top, w);
    EXPECT_EQ(rb.bottom, 80);
    EXPECT_EQ(rb.left, 100);
}

// An inactive text: a highlight copy one pixel right and down, then the text in the grey-text
// colour; its rectangle one pixel larger. BCol given draws OPAQUE.
TEST_F(GrafxDrawTest, InactiveAndOpaqueTexts) {
    run({u"'f.i'⎕WC'Text' 'XYZ' (10 10) ('Active' 0) ('Event' 'MouseDown' 1)",
         u"'f.o'⎕WC'Text' 'XYZ' (40 10) ('BCol' 255 255 0) ('FCol' 255 0 0)", u"'f.s'⎕WC'Text' 'XYZ' (70 10) ('BCol' ¯16)",
         u"'f.n'⎕WC'Text' 'XYZ' (100 10)"});
    draw_drop_region(draw_index(u"f.i"));
    std::vector<QwDraw> i = texts(u"f.i");
    ASSERT_EQ(i.size(), 2u);
    EXPECT_EQ(i[0].colors[0], qw_get_sys_color(COLOR_BTNHIGHLIGHT));
    EXPECT_EQ(i[0].points[0].x, 11);
    EXPECT_EQ(i[0].points[0].y, 11);
    EXPECT_EQ(i[1].colors[0], qw_get_sys_color(COLOR_GRAYTEXT));
    QwRect ib = region_box(u"f.i");
    EXPECT_EQ(ib.right, 10 + 21 + 1);
    EXPECT_EQ(ib.bottom, 10 + 16 + 1);
    std::vector<QwDraw> o = texts(u"f.o"), sys = texts(u"f.s"), n = texts(u"f.n");
    ASSERT_EQ(o.size(), 1u);
    EXPECT_EQ(o[0].colors[0], QW_RGB(255, 0, 0));
    EXPECT_EQ(o[0].colors[1], QW_RGB(255, 255, 0));  // drawn OPAQUE on the BCol
    ASSERT_EQ(sys.size(), 1u);
    EXPECT_EQ(sys[0].colors[1], qw_get_sys_color(15));
    ASSERT_EQ(n.size(), 1u);
    EXPECT_EQ(n[0].colors[1], CLR_INVALID);  // TRANSPARENT
}

// Lines of an unrotated text above the parent's top are skipped, and the first below its
// bottom ends them.
TEST_F(GrafxDrawTest, TextLinesWithinTheParent) {
    run({u"'f.m'⎕WC'Text' (20 3⍴'abc') (¯40 10)"});
    std::vector<QwDraw> m = texts(u"f.m");
    int32_t height = 0;
    QwRect client;
    qw_get_client_rect(guitest_hwnd(draw_index(u"f")), &client);
    height = client.bottom;
    ASSERT_FALSE(m.empty());
    EXPECT_GE(m.front().points[0].y, -16);  // from the line reaching into the area
    EXPECT_LT(m.back().points[0].y, height);
    EXPECT_LT(m.size(), 20u);
}

// Markers: dots for Style 0 and any number outside 0 to 6, every symbol's box added, 2 by 2
// without Size; a star's plus across its Size and its cross to Size ÷ 2√2; while dragging the
// DC's own pen.
TEST_F(GrafxDrawTest, MarkerSymbols) {
    for (const char16_t *style : {u"('Style' 0)", u"('Style' 9)", u"('Style' ¯1)", u""}) {
        harness_run({std::u16string(u"'f.m'⎕WC'Marker' ('Points' (2 2⍴20 30 40 50)) ('Event' 'MouseDown' 1)") + style});
        draw_drop_region(draw_index(u"f.m"));
        std::vector<QwDraw> d = draw(u"f.m");
        ASSERT_EQ(d.size(), 2u) << std::string(style, style + 12).c_str();
        EXPECT_EQ(d[0].shape, QW_SHAPE_PIXEL);
        EXPECT_EQ(d[1].points[0].x, 50);
        EXPECT_EQ(d[1].points[0].y, 40);
        QwRect box = region_box(u"f.m");
        EXPECT_EQ(box.left, 29);
        EXPECT_EQ(box.top, 19);
        EXPECT_EQ(box.right, 51);
        EXPECT_EQ(box.bottom, 41);
    }
    run({u"'f.b'⎕WC'Marker' ('Points' 60 60) ('Style' 3) ('Event' 'MouseDown' 1)"});
    draw_drop_region(draw_index(u"f.b"));
    std::vector<QwDraw> b = draw(u"f.b");
    EXPECT_EQ(b.size(), 4u);  // the box's four sides
    QwRect bb = region_box(u"f.b");
    EXPECT_EQ(bb.left, 59);
    EXPECT_EQ(bb.right, 61);
    run({u"'f.s'⎕WC'Marker' ('Points' 100 100) ('Style' 2) ('Size' 14) ('FCol' 255 0 0)"});
    std::vector<QwDraw> s = draw(u"f.s");
    ASSERT_EQ(s.size(), 4u);
    EXPECT_EQ(s[0].points[0].y, 107);
    EXPECT_EQ(s[0].points[1].y, 93);
    EXPECT_EQ(s[1].points[0].x, 107);
    EXPECT_EQ(s[1].points[1].x, 93);
    EXPECT_EQ(s[2].points[0].x, 105);  // 7 ÷ √2 = 4.95, drawn to 5
    EXPECT_EQ(s[2].points[0].y, 105);
    EXPECT_EQ(s[2].points[1].x, 95);
    EXPECT_EQ(s[0].colors[0], QW_RGB(255, 0, 0));
    // Dragging: no pen made, the DC's own (blue) draws.
    QwGdiObj blue = qw_create_pen(PS_SOLID, 1, QW_RGB(0, 0, 255));
    QwGdiObj old = qw_select_object(dc, blue);
    size_t live = qw_gdi_live_objects();
    grafx_state.flags = DRAW_DRAGGING;
    std::vector<QwDraw> dragged = draw(u"f.s");
    EXPECT_EQ(qw_gdi_live_objects(), live);
    run({u"'f.q'⎕WC'Rect' (150 150) (10 10)"});
    std::vector<QwDraw> rect = draw(u"f.q");  // an outline with the DC's pen, nothing selected
    grafx_state.flags = 0;
    ASSERT_EQ(rect.size(), 1u);
    EXPECT_EQ(rect[0].colors[0], QW_RGB(0, 0, 255));
    EXPECT_EQ(qw_get_current_object(dc, OBJ_PEN), blue);
    ASSERT_EQ(dragged.size(), 4u);
    EXPECT_EQ(dragged[0].colors[0], QW_RGB(0, 0, 255));
    qw_select_object(dc, old);
    qw_delete_object(blue);
}

// A Marker whose Style names a 16 by 16 Bitmap copies it centred on each point and adds a 16 by
// 16 box whatever its Size; a 32-bit one is blended by its alpha.
TEST_F(GrafxDrawTest, MarkerBitmaps) {
    for (int bits : {24, 32}) {
        std::vector<uint8_t> dib(40 + 16 * 16 * 4, 0x80);
        const uint32_t header[4] = {40, 16, 16, 1u | (uint32_t)bits << 16};
        memcpy(dib.data(), header, sizeof header);
        memset(dib.data() + 16, 0, 24);
        dib.resize(40 + 16 * 16 * (size_t)bits / 8);
        guitest_bitmap(u"bm", dib);
        run({u"'f.p'⎕WC'Marker' ('Points' (2 2⍴50 50 90 120)) ('Style' 'bm') ('Size' 4) ('Event' 'MouseDown' 1)"});
        draw_drop_region(draw_index(u"f.p"));
        size_t before = qwt_dc_records(dc).size();
        draw(u"f.p");
        const std::vector<QwDraw> &all = qwt_dc_records(dc);
        std::vector<QwDraw> images;
        for (size_t i = before; i < all.size(); i++)
            if (all[i].kind == QW_DRAW_IMAGE) images.push_back(all[i]);
        ASSERT_EQ(images.size(), 2u) << bits;
        EXPECT_EQ(images[0].box.left - off.x, 42);
        EXPECT_EQ(images[0].box.top - off.y, 42);
        EXPECT_EQ(images[0].box.right - images[0].box.left, 16);
        EXPECT_EQ(images[0].rop == QW_IMAGE_ALPHA, bits == 32) << bits;
        QwRect box = region_box(u"f.p");
        EXPECT_EQ(box.left, 42);
        EXPECT_EQ(box.top, 42);
        EXPECT_EQ(box.right, 128);
        EXPECT_EQ(box.bottom, 98);
        run({u"⎕EX'f.p'", u"⎕EX'bm'"});
    }
}

// Images: a Bitmap at its natural size at each point; a system icon at its point at the system
// icon size; a Picture naming nothing draws nothing and keeps the size before; EdgeStyle Groove
// grows each rectangle by 1 with the groove 2 wide outside it; dragging outlines several items.
TEST_F(GrafxDrawTest, ImageItems) {
    std::vector<uint8_t> dib(40 + 32 * 16 * 4, 0x40);
    const uint32_t header[4] = {40, 32, 16, 1u | 32u << 16};
    memcpy(dib.data(), header, sizeof header);
    memset(dib.data() + 16, 0, 24);
    guitest_bitmap(u"pic", dib);
    auto images = [&](const char16_t *name) {
        size_t before = qwt_dc_records(dc).size();
        grafx_state.dc = dc;
        grafx_draw_object(draw_index(name));
        grafx_state.dc = 0;
        std::vector<QwRect> out;
        const std::vector<QwDraw> &all = qwt_dc_records(dc);
        for (size_t i = before; i < all.size(); i++)
            if (all[i].kind == QW_DRAW_IMAGE)
                out.push_back(QwRect{all[i].box.left - off.x, all[i].box.top - off.y, all[i].box.right - off.x, all[i].box.bottom - off.y});
        return out;
    };
    run({u"'f.i'⎕WC'Image' ('Points' (2 2⍴10 10 50 100)) ('Picture' 'pic') ('Event' 'MouseDown' 1)"});
    draw_drop_region(draw_index(u"f.i"));
    std::vector<QwRect> two = images(u"f.i");
    ASSERT_EQ(two.size(), 2u);
    EXPECT_EQ(two[1].left, 100);
    EXPECT_EQ(two[1].top, 50);
    EXPECT_EQ(two[1].right - two[1].left, 32);
    EXPECT_EQ(two[1].bottom - two[1].top, 16);
    QwGdiObj region = draw_region(draw_index(u"f.i"));
    EXPECT_TRUE(qw_pt_in_region(region, 41, 25));
    EXPECT_FALSE(qw_pt_in_region(region, 42, 25));
    EXPECT_TRUE(qw_pt_in_region(region, 131, 65));
    run({u"'f.e'⎕WC'Image' ('Points' (2 2⍴10 10 60 60)) ('Picture' (2 7))"});
    draw_drop_region(draw_index(u"f.e"));
    std::vector<QwRect> error = images(u"f.e");
    ASSERT_EQ(error.size(), 1u);  // the error icon; 7 names nothing
    EXPECT_EQ(error[0].left, 10);
    EXPECT_EQ(error[0].right - error[0].left, qw_get_system_metrics(SM_CXICON));
    EXPECT_EQ(qw_load_icon(IDI_ERROR), qw_load_icon(IDI_ERROR));
    QwRect eb = region_box(u"f.e");
    EXPECT_EQ(eb.right, 60 + 32);  // the second item kept the icon's size
    // The groove: each rectangle 1 larger, the groove drawn in the 2 pixels outside that.
    run({u"'f.g'⎕WC'Image' ('Points' 100 150) ('Picture' 'pic') ('EdgeStyle' 'Groove') ('Event' 'MouseDown' 1)"});
    draw_drop_region(draw_index(u"f.g"));
    QwColor before = qwt_dc_pixel(dc, 147, 110);
    images(u"f.g");
    QwRect gb = region_box(u"f.g");
    EXPECT_EQ(gb.left, 149);
    EXPECT_EQ(gb.top, 99);
    EXPECT_EQ(gb.right, 183);
    EXPECT_EQ(gb.bottom, 117);
    EXPECT_NE(qwt_dc_pixel(dc, 148, 110), before);
    EXPECT_EQ(qwt_dc_pixel(dc, 147, 110), before);
    // Dragging: two items outlined, one item nothing.
    grafx_state.flags = DRAW_DRAGGING;
    std::vector<QwDraw> outlined = draw(u"f.i"), one = draw(u"f.g");
    grafx_state.flags = 0;
    EXPECT_EQ(outlined.size(), 8u);
    EXPECT_TRUE(one.empty());
}

// A Poly without Size gets the height of "W" in its own units: 16 pixels on a Form 320 high in
// Prop coordinates is 5.
TEST_F(GrafxDrawTest, PolyDefaultSize) {
    QwHwnd w = guitest_hwnd(draw_index(u"f"));
    QwRect outer, client;
    qw_get_window_rect(w, &outer);
    qw_get_client_rect(w, &client);
    qw_move_window(w, 0, 0, qw_rect_width(outer), 320 + qw_rect_height(outer) - qw_rect_height(client), false);
    run({u"'f.p'⎕WC'Poly' ('Points' (2 2⍴10 10 50 50)) ('Coord' 'Prop')"});
    Word p = draw_index(u"f.p");
    EXPECT_FALSE(ws_is_block(gui_held_value(p, GRAFX_S_SIZE)));
    draw(u"f.p");
    Word size = gui_held_value(p, GRAFX_S_SIZE);
    ASSERT_TRUE(ws_is_block(size));
    EXPECT_DOUBLE_EQ(grafx_number(ws_ptr(size), 0), 5);
}

// An Icon at the system icon size is drawn as it is, at any other Size stretched, item by item;
// a Marker whose Style names an Icon draws it at the system icon size; a dragged Text goes
// through an inverting mask.
TEST_F(GrafxDrawTest, IconsAndDragMasks) {
    run({u"'ic'⎕WC'Icon' ('Bits' (32 32⍴1)) ('Mask' (32 32⍴0))",
         u"'f.i'⎕WC'Image' ('Points' (2 2⍴10 10 10 80)) ('Picture' 'ic') ('Size' (2 2⍴32 32 20 40))",
         u"'f.m'⎕WC'Marker' ('Points' 120 120) ('Style' 'ic') ('Event' 'MouseDown' 1)",
         u"'f.t'⎕WC'Text' 'XYZ' (150 20)"});
    auto images = [&](const char16_t *name) {
        size_t before = qwt_dc_records(dc).size();
        grafx_state.dc = dc;
        grafx_draw_object(draw_index(name));
        grafx_state.dc = 0;
        std::vector<QwDraw> out;
        const std::vector<QwDraw> &all = qwt_dc_records(dc);
        for (size_t i = before; i < all.size(); i++)
            if (all[i].kind == QW_DRAW_IMAGE) out.push_back(all[i]);
        return out;
    };
    std::vector<QwDraw> two = images(u"f.i");
    ASSERT_EQ(two.size(), 2u);
    EXPECT_EQ(two[0].box.right - two[0].box.left, 32);
    EXPECT_EQ(two[1].box.right - two[1].box.left, 40);  // stretched to its Size
    EXPECT_EQ(two[1].box.bottom - two[1].box.top, 20);
    draw_drop_region(draw_index(u"f.m"));
    std::vector<QwDraw> marker = images(u"f.m");
    ASSERT_EQ(marker.size(), 1u);
    EXPECT_EQ(marker[0].box.left - off.x, 104);
    QwRect mb = region_box(u"f.m");
    EXPECT_EQ(mb.right - mb.left, qw_get_system_metrics(SM_CXICON));
    grafx_state.flags = DRAW_DRAGGING;
    std::vector<QwDraw> mask = images(u"f.t");
    grafx_state.flags = 0;
    ASSERT_EQ(mask.size(), 1u);
    EXPECT_EQ(mask[0].rop, 0x990066u);
    EXPECT_EQ(mask[0].box.right - mask[0].box.left, 21);
}
