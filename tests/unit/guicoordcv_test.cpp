// Converting the coordinate arrays of graphical objects between coordinate systems: a Form of
// known client size holds Rects whose Points, Size and Radius are held values.
#include <gtest/gtest.h>

#include <climits>
#include <cstring>
#include <vector>

#include "err.h"
#include "gui/glue.h"
#include "gui/grid/model/model.h"
#include "gui/guiobj.h"
#include "gui/props/coords.h"
#include "gui/objlife.h"
#include "gui/props/setter.h"
#include "guitest.h"
#include "host/draw/syscolor.h"
#include "memory/pockutil.h"
#include "memory/regs.h"
#include "syserr.h"
#include "testheap.h"

namespace {

const int GUICOORDCV_RECT = 22, GUICOORDCV_BITMAP = 25;
const int GUICOORDCV_POINTS = 3, GUICOORDCV_RADIUS = 4, GUICOORDCV_SIZE = 9;

struct GuiCoordCv : ::testing::Test {
    Word form = 0;
    void SetUp() override {
        guitest_begin();
        form = guitest_create(GC_FORM, GUI_ROOT, 0, COORD_REAL);
        // A client area of 400 × 300 pixels.
        QwHwnd h = (QwHwnd)gui_object_hwnd(form);
        QwRect w, c;
        qw_get_window_rect(h, &w);
        qw_get_client_rect(h, &c);
        qw_move_window(h, 0, 0, 400 + qw_rect_width(w) - qw_rect_width(c), 300 + qw_rect_height(w) - qw_rect_height(c), false);
    }
    void TearDown() override {
        slot_release(&gui_property_value());
        qw_set_screen_dpi(96);
        dpi_init();
        guitest_end();
    }
    void set_ranges(double ylo, double yhi) {
        Word *props = ws_ptr(gui_object_block(form)[GOB_CLASS_BLOCK]);
        const double ranges[4] = {0, 100, ylo, yhi};
        memcpy(reinterpret_cast<uint8_t *>(props) + GCB_RANGES_BYTE, ranges, sizeof ranges);
    }
};

std::vector<double> guicoordcv_items(Word v) {
    std::vector<double> out;
    if (!ws_is_block(v)) return out;
    Word *a = ws_ptr(v);
    for (Word i = 0; i < ws_array_count(a); i++) out.push_back(pk_item_as_double(a, (int64_t)i, -1e9));
    return out;
}
std::vector<double> guicoordcv_held(Word index, int slot) { return guicoordcv_items(gui_held_value(index, slot)); }

Word *guicoordcv_doubles(std::vector<double> v) {
    Word *a = ws_alloc_array(ET_DOUBLE, 1, v.size());
    memcpy(ws_array_data(a), v.data(), v.size() * sizeof(double));
    return a;
}
void guicoordcv_store(Word index, int slot, std::vector<double> v) { gui_held_set(index, slot, ws_word(guicoordcv_doubles(v))); }

Word *guicoordcv_pair(Word *y, Word *x) {
    Word *v = ws_alloc_array(ET_POINTER, 1, 2);
    ws_array_data(v)[0] = ws_word(y);
    ws_array_data(v)[1] = ws_word(x);
    return v;
}

Word guicoordcv_rect(Word parent, int coord, std::vector<double> points) {
    Word r = guitest_create(GUICOORDCV_RECT, parent, 0, (uint8_t)coord);
    *gui_coord_field(r) = (uint8_t)coord;
    guicoordcv_store(r, GUICOORDCV_POINTS, points);
    return r;
}

TEST_F(GuiCoordCv, SystemChanges) {
    // Prop → RealPixel against the 400 × 300 client area, vertical first.
    Word r = guicoordcv_rect(form, COORD_PROP, {50, 50});
    guicoordcv_store(r, GUICOORDCV_SIZE, {10, 10});
    EXPECT_EQ(gui_set_coord_kind(r, COORD_REAL), 1);
    EXPECT_EQ(guicoordcv_held(r, GUICOORDCV_POINTS), (std::vector<double>{150, 200}));
    EXPECT_EQ(guicoordcv_held(r, GUICOORDCV_SIZE), (std::vector<double>{30, 40}));
    EXPECT_EQ(*gui_coord_field(r), COORD_REAL);

    // User → Prop with YRange (0 10), and a size whatever the range's start.
    set_ranges(0, 10);
    Word u = guicoordcv_rect(form, COORD_USER, {5, 5});
    EXPECT_EQ(gui_set_coord_kind(u, COORD_PROP), 1);
    EXPECT_EQ(guicoordcv_held(u, GUICOORDCV_POINTS), (std::vector<double>{50, 5}));
    set_ranges(2, 12);
    Word s = guicoordcv_rect(form, COORD_USER, {7, 5});
    guicoordcv_store(s, GUICOORDCV_SIZE, {5, 5});
    gui_set_coord_kind(s, COORD_PROP);
    EXPECT_EQ(guicoordcv_held(s, GUICOORDCV_POINTS), (std::vector<double>{50, 5}));
    EXPECT_EQ(guicoordcv_held(s, GUICOORDCV_SIZE), (std::vector<double>{50, 5}));
    // And back through pixels: Prop → User → RealPixel.
    gui_set_coord_kind(s, COORD_USER);
    EXPECT_EQ(guicoordcv_held(s, GUICOORDCV_POINTS), (std::vector<double>{7, 5}));
    gui_set_coord_kind(s, COORD_REAL);
    EXPECT_EQ(guicoordcv_held(s, GUICOORDCV_POINTS), (std::vector<double>{150, 20}));

    // Inherit under a RealPixel parent, already RealPixel: nothing converted, the code kept.
    Word k = guicoordcv_rect(form, COORD_REAL, {1.5, 2});
    EXPECT_EQ(gui_set_coord_kind(k, COORD_INHERIT), 1);
    EXPECT_EQ(*gui_coord_field(k), COORD_REAL);
    EXPECT_EQ(guicoordcv_held(k, GUICOORDCV_POINTS), (std::vector<double>{1.5, 2}));
    // Inherit from Prop: converted to the parent's system, which it records.
    Word p = guicoordcv_rect(form, COORD_PROP, {10, 10});
    gui_set_coord_kind(p, COORD_INHERIT);
    EXPECT_EQ(*gui_coord_field(p), COORD_REAL);
    EXPECT_EQ(guicoordcv_held(p, GUICOORDCV_POINTS), (std::vector<double>{30, 40}));

    // 150 % in mode 1: ScaledPixel 100 is RealPixel 150, and back 100.
    qw_set_screen_dpi(144);
    dpi_init();
    EXPECT_EQ(dpi_scaling_mode, 1);
    EXPECT_EQ(dpi_scaling_percent, 150);
    Word sc = guicoordcv_rect(form, COORD_SCALED, {100, 100});
    gui_set_coord_kind(sc, COORD_REAL);
    EXPECT_EQ(guicoordcv_held(sc, GUICOORDCV_POINTS), (std::vector<double>{150, 150}));
    gui_set_coord_kind(sc, COORD_SCALED);
    EXPECT_EQ(guicoordcv_held(sc, GUICOORDCV_POINTS), (std::vector<double>{100, 100}));

    // A stored Pixel cannot convert; nor can anything into Pixel or Cell.
    Word px = guicoordcv_rect(form, COORD_PIXEL, {1, 1});
    for (int to : {(int)COORD_PROP, (int)COORD_REAL, (int)COORD_INHERIT}) {
        AplErr e = apl_catch([&] { gui_set_coord_kind(px, to); });
        EXPECT_EQ(e.number, (uint32_t)EN_NONCE) << to;
        EXPECT_EQ(e.source, "coords");
    }
    EXPECT_EQ(*gui_coord_field(px), COORD_PIXEL);
    EXPECT_EQ(apl_catch([&] { gui_set_coord_kind(r, COORD_CELL); }).number, (uint32_t)EN_NONCE);
    EXPECT_EQ(apl_catch([&] { gui_set_coord_kind(r, COORD_PIXEL); }).number, (uint32_t)EN_NONCE);

    // The Form's own Coord changes: a drawn child that inherits follows and stays Inherit.
    Word i = guicoordcv_rect(form, COORD_INHERIT, {150, 200});
    gui_set_coord(form, COORD_PROP);
    EXPECT_EQ(*gui_coord_field(i), COORD_INHERIT);
    EXPECT_EQ(guicoordcv_held(i, GUICOORDCV_POINTS), (std::vector<double>{50, 50}));
    EXPECT_EQ(guicoordcv_held(k, GUICOORDCV_POINTS), (std::vector<double>{1.5, 2}));
}

TEST_F(GuiCoordCv, ValuesBitmapsAndFailures) {
    // A split value converts as one: the y vector vertical, the x vector horizontal; nested
    // items each on their own.
    CoordFrame f{{300, 400}, {0, 0}, {100, 100}};
    CoordConverter c = coord_system_converter(COORD_PROP, COORD_REAL);
    Held split(guicoordcv_pair(guicoordcv_doubles({10, 20, 30}), guicoordcv_doubles({10, 20, 30})));
    Held out(ws_ptr(coord_convert_value(f, split.root.value, c, false, COORD_LAYOUT_PAIRS)));
    EXPECT_EQ(guicoordcv_items(ws_array_data(out.array())[0]), (std::vector<double>{30, 60, 90}));
    EXPECT_EQ(guicoordcv_items(ws_array_data(out.array())[1]), (std::vector<double>{40, 80, 120}));
    Held three(guicoordcv_pair(guicoordcv_doubles({10, 20}), guicoordcv_doubles({30, 40})));
    Word *n = three.array();
    Word *grown = ws_alloc_array(ET_POINTER, 1, 3);
    n = three.array();
    for (int i = 0; i < 2; i++) ws_array_data(grown)[i] = ws_counted(ws_array_data(n)[i]);
    ws_array_data(grown)[2] = ws_word(guicoordcv_doubles({50, 50}));
    Held nested(grown);
    Held each(ws_ptr(coord_convert_value(f, nested.root.value, c, false, COORD_LAYOUT_PAIRS)));
    EXPECT_EQ(guicoordcv_items(ws_array_data(each.array())[1]), (std::vector<double>{90, 160}));
    EXPECT_EQ(guicoordcv_items(ws_array_data(each.array())[2]), (std::vector<double>{150, 200}));

    // A Bitmap hands its code to its children in sibling order: the second child fails (a stored
    // Pixel), the third is left as it was.
    Word bm = guitest_create(GUICOORDCV_BITMAP, GUI_ROOT, 0, COORD_PROP);
    *gui_coord_field(bm) = COORD_PROP;
    Word a = guicoordcv_rect(bm, COORD_PROP, {50, 50});
    Word b = guicoordcv_rect(bm, COORD_PIXEL, {50, 50});
    Word d = guicoordcv_rect(bm, COORD_PROP, {50, 50});
    EXPECT_EQ(apl_catch([&] { gui_set_coord_kind(bm, COORD_REAL); }).number, (uint32_t)EN_NONCE);
    EXPECT_EQ(*gui_coord_field(bm), COORD_REAL);
    EXPECT_EQ(*gui_coord_field(a), COORD_REAL);
    EXPECT_NE(guicoordcv_held(a, GUICOORDCV_POINTS), (std::vector<double>{50, 50}));
    EXPECT_EQ(*gui_coord_field(b), COORD_PIXEL);
    EXPECT_EQ(*gui_coord_field(d), COORD_PROP);
    EXPECT_EQ(guicoordcv_held(d, GUICOORDCV_POINTS), (std::vector<double>{50, 50}));

    // A conversion failing in the second array: the first replaced, the rest left, the
    // register-save frame popped and registers 1 to 4 put back.
    Word r = guicoordcv_rect(form, COORD_REAL, {1, 2});
    guicoordcv_store(r, GUICOORDCV_SIZE, {999, 1});
    guicoordcv_store(r, GUICOORDCV_RADIUS, {3, 4});
    CoordConverter failing{[](const CoordConverter &, const CoordFrame &, double v, int, bool) {
                               if (v == 999) err_raise(EN_DOMAIN, 0, 0, "test", 1);
                               return v * 2;
                           }, 0, 0, {1, 1}, {0, 0}};
    Held larg(testheap_int_scalar(7));
    slot_release(&Larg());
    Larg() = ws_counted(larg.root.value);
    Word depth = frame_list_depth();
    AplErr e = apl_catch([&] { coord_convert_object(r, failing); });
    EXPECT_EQ(e.number, (uint32_t)EN_DOMAIN);
    EXPECT_EQ(frame_list_depth(), depth);
    EXPECT_EQ(Larg(), larg.root.value);
    slot_release(&Larg());
    EXPECT_EQ(guicoordcv_held(r, GUICOORDCV_POINTS), (std::vector<double>{2, 4}));
    EXPECT_EQ(guicoordcv_held(r, GUICOORDCV_SIZE), (std::vector<double>{999, 1}));
    EXPECT_EQ(guicoordcv_held(r, GUICOORDCV_RADIUS), (std::vector<double>{3, 4}));

    // Rescaling and shifting.
    coord_rescale(r, QwRect{0, 0, 100, 100}, QwRect{0, 0, 50, 200});
    EXPECT_EQ(guicoordcv_held(r, GUICOORDCV_POINTS), (std::vector<double>{4, 2}));
    EXPECT_EQ(guicoordcv_held(r, GUICOORDCV_RADIUS), (std::vector<double>{6, 2}));
    coord_convert_object(r, coord_shift(10, 20));
    EXPECT_EQ(guicoordcv_held(r, GUICOORDCV_POINTS), (std::vector<double>{14, 22}));
    EXPECT_EQ(guicoordcv_held(r, GUICOORDCV_RADIUS), (std::vector<double>{6, 2}));

    // The getter's rounding in RealPixel: halves away from zero.
    gui_property_value() = ws_word(guicoordcv_doubles({10.5, -10.5, 2.5, -2.5, 1.25}));
    coord_round_for_get(r, COORD_LAYOUT_PAIRS);
    EXPECT_EQ(guicoordcv_items(gui_property_value()), (std::vector<double>{11, -11, 3, -3, 1}));
    Word prop = guicoordcv_rect(form, COORD_PROP, {1, 1});
    slot_release(&gui_property_value());
    gui_property_value() = ws_word(guicoordcv_doubles({10.5}));
    coord_round_for_get(prop, COORD_LAYOUT_PAIRS);
    EXPECT_EQ(guicoordcv_items(gui_property_value()), (std::vector<double>{10.5}));
}

// Stored positions (y, x, height, width) against a reference: a Form whose client area is
// 400 × 200, its children Buttons.
struct GuiRectCv : GuiCoordCv {
    Word button = 0;
    void SetUp() override {
        GuiCoordCv::SetUp();
        const QwRect screen{0, 0, 1024, 768};
        ASSERT_TRUE(qwt_set_monitors(&screen, &screen, 1));
        ASSERT_EQ(qw_get_system_metrics(SM_CXSCREEN), 1024);
        client(form, 400, 200);
        button = guitest_create(GC_BUTTON, form, 0, COORD_PROP);
    }
    static void client(Word index, int32_t width, int32_t height) {
        QwHwnd h = (QwHwnd)gui_object_hwnd(index);
        QwRect w, c;
        qw_get_window_rect(h, &w);
        qw_get_client_rect(h, &c);
        qw_move_window(h, 0, 0, width + qw_rect_width(w) - qw_rect_width(c), height + qw_rect_height(w) - qw_rect_height(c), false);
    }
    void ranges(double xlo, double xhi, double ylo, double yhi) {
        const double r[4] = {xlo, xhi, ylo, yhi};
        ASSERT_TRUE(gui_set_object_ranges(form, r));
    }
    QwRect to_pixels(int coord, std::vector<float> ps) {
        QwRect out{-7, -7, -7, -7};
        coord_rect_to_pixels(gui_object_find(button), &out, ps.data(), nullptr, coord);
        return out;
    }
    std::vector<float> back(int coord, QwRect in) {
        std::vector<float> out{-7, -7, -7, -7};
        pixels_to_coord_rect(gui_object_find(button), &in, out.data(), nullptr, coord);
        return out;
    }
};

std::vector<int32_t> guicoordcv_edges(const QwRect &r) { return {r.left, r.top, r.right, r.bottom}; }

TEST_F(GuiRectCv, StoredPositionsToPixelsAndBack) {
    struct Case {
        int coord;
        double xlo, xhi, ylo, yhi;
        std::vector<float> ps;       // y, x, height, width
        std::vector<int32_t> edges;  // left, top, right, bottom
        std::vector<float> back;     // from those edges
    };
    const Case cases[] = {
        {COORD_PROP, 0, 100, 0, 100, {50, 25, 25, 50}, {100, 100, 300, 150}, {50, 25, 25, 50}},
        {COORD_USER, 0, 200, 0, 100, {25, 50, 50, 50}, {100, 50, 200, 150}, {25, 50, 50, 50}},
        // Ranges that do not start at 0: positions get the low ends back, sizes not.
        {COORD_USER, 100, 300, 50, 150, {75, 150, 50, 50}, {100, 50, 200, 150}, {75, 150, 50, 50}},
        // A vertical range run backwards: y 100 is the top edge, y 0 the bottom edge.
        {COORD_USER, 0, 100, 100, 0, {100, 0, -100, 100}, {0, 0, 400, 200}, {100, 0, -100, 100}},
        // Halves away from zero; the far edges are rounded as positions.
        {COORD_REAL, 0, 100, 0, 100, {2.5f, -1.5f, 1, 3}, {-2, 3, 2, 4}, {3, -2, 1, 4}},
        {COORD_REAL, 0, 100, 0, 100, {0, 0.4f, 0, 0.4f}, {0, 0, 1, 0}, {0, 0, 0, 1}},
        // Scaling off: ScaledPixel is as RealPixel.
        {COORD_SCALED, 0, 100, 0, 100, {20, 25, 5, 5}, {25, 20, 30, 25}, {20, 25, 5, 5}},
        // Far outside the screen: saturated, never wrapped.
        {COORD_USER, 0, 0.001, 0, 100, {0, 30000, 0, 0}, {INT32_MAX, 0, INT32_MAX, 0}, {}},
        {COORD_USER, 0, 0.001, 0, 100, {0, -30000, 0, 0}, {INT32_MIN, 0, INT32_MIN, 0}, {}},
    };
    for (const Case &c : cases) {
        ranges(c.xlo, c.xhi, c.ylo, c.yhi);
        QwRect px = to_pixels(c.coord, c.ps);
        EXPECT_EQ(guicoordcv_edges(px), c.edges) << c.coord << " " << c.ps[1];
        if (!c.back.empty()) {
            EXPECT_EQ(back(c.coord, px), c.back) << c.coord << " " << c.ps[1];
        }
    }
    // Pixel is the default pixel type; Inherit the object's effective Coord (the Button's Prop).
    EXPECT_EQ(guicoordcv_edges(to_pixels(COORD_PIXEL, {1, 2, 3, 4})), (std::vector<int32_t>{2, 1, 6, 4}));
    ranges(0, 100, 0, 100);
    EXPECT_EQ(guicoordcv_edges(to_pixels(COORD_INHERIT, {50, 25, 25, 50})), (std::vector<int32_t>{100, 100, 300, 150}));
    // Cell and unknown values write nothing.
    for (int c : {(int)COORD_CELL, 9}) {
        EXPECT_EQ(guicoordcv_edges(to_pixels(c, {1, 1, 1, 1})), (std::vector<int32_t>{-7, -7, -7, -7}));
        EXPECT_EQ(back(c, QwRect{1, 1, 2, 2}), (std::vector<float>{-7, -7, -7, -7}));
    }
}

TEST_F(GuiRectCv, DisplayScale) {
    qw_set_screen_dpi(120);
    dpi_init();
    EXPECT_EQ(guicoordcv_edges(to_pixels(COORD_SCALED, {20, 20, 4, 4})), (std::vector<int32_t>{25, 25, 30, 30}));
    EXPECT_EQ(back(COORD_SCALED, QwRect{25, 25, 30, 30}), (std::vector<float>{20, 20, 4, 4}));
    EXPECT_EQ(coord_scale_pixels(nullptr, 20), 25);
    EXPECT_EQ(coord_scale_pixels(gui_object_find(button), 20), 20);  // a Prop object
    *gui_coord_field(button) = COORD_SCALED;
    EXPECT_EQ(coord_scale_pixels(gui_object_find(button), 20), 25);
    qw_set_screen_dpi(96);
    dpi_init();
    EXPECT_EQ(coord_scale_pixels(gui_object_find(button), 20), 20);
    EXPECT_EQ(guicoordcv_edges(to_pixels(COORD_SCALED, {20, 20, 4, 4})), (std::vector<int32_t>{20, 20, 24, 24}));
}

TEST_F(GuiRectCv, References) {
    uint8_t *root = gui_object_find(GUI_ROOT);
    // A Form measures against the Root, whatever its parent: Prop is a percentage of the screen.
    EXPECT_EQ(coord_reference_object(gui_object_find(form)), root);
    EXPECT_EQ(coord_reference_object(gui_object_find(button)), gui_object_find(form));
    Word owned = guitest_create(GC_FORM, form, 0, COORD_PROP);
    EXPECT_EQ(coord_reference_object(gui_object_find(owned)), root);
    QwRect px;
    const float quarter[4] = {50, 50, 25, 25};
    coord_rect_to_pixels(gui_object_find(owned), &px, quarter, gui_object_find(form), COORD_PROP);
    EXPECT_EQ(guicoordcv_edges(px), (std::vector<int32_t>{512, 384, 768, 576}));
    QwRect r;
    coord_reference_rect(root, &r);
    EXPECT_EQ(guicoordcv_edges(r), (std::vector<int32_t>{0, 0, 1024, 768}));
    coord_reference_rect(gui_object_find(form), &r);
    EXPECT_EQ(guicoordcv_edges(r), (std::vector<int32_t>{0, 0, 400, 200}));
    coord_reference_rect(nullptr, &r);
    EXPECT_EQ(guicoordcv_edges(r), (std::vector<int32_t>{0, 0, 0, 0}));

    // A minimised Form measures with its restored size: its own Posn and Size.
    guitest_set_posn_size(form, 10, 10, 300, 600);
    *gui_coord_field(form) = COORD_REAL;
    qw_show_window((QwHwnd)gui_object_hwnd(form), SW_MINIMIZE);
    ASSERT_TRUE(qw_is_iconic((QwHwnd)gui_object_hwnd(form)));
    coord_reference_rect(gui_object_find(form), &r);
    EXPECT_EQ(guicoordcv_edges(r), (std::vector<int32_t>{0, 0, 600, 300}));
    EXPECT_EQ(back(COORD_PROP, QwRect{300, 150, 600, 300}), (std::vector<float>{50, 50, 50, 50}));
}

TEST_F(GuiRectCv, ZeroExtentsBoxesAndPoints) {
    // A reference of no width: a window object keeps its stored x and width.
    client(form, 0, 200);
    guitest_set_posn_size(button, 1, 2, 3, 4);
    EXPECT_EQ(back(COORD_PROP, QwRect{10, 20, 30, 40}), (std::vector<float>{10, 2, 10, 4}));
    EXPECT_EQ(back(COORD_USER, QwRect{10, 20, 30, 40}), (std::vector<float>{10, 2, 10, 4}));
    client(form, 400, 200);

    // Boxes convert their sizes by themselves.
    CoordBox box{};
    const float ps[4] = {50, 25, 25, 50};
    coord_box_to_pixels_in_parent(gui_object_find(button), &box, ps);
    EXPECT_TRUE(box.left == 100 && box.top == 100 && box.width == 200 && box.height == 50);
    const QwRect cells{0, 0, 1000, 10};
    coord_box_to_pixels(gui_object_find(button), &box, ps, nullptr, &cells);
    EXPECT_TRUE(box.left == 250 && box.top == 5 && box.width == 500 && box.height == 3);
    const float part[4] = {50, (float)GUI_NOT_GIVEN, 25, 32766};
    coord_box_to_pixels_in_parent(gui_object_find(button), &box, part);
    EXPECT_TRUE(box.left == GUI_NOT_GIVEN && box.top == 100 && box.width == GUI_NOT_GIVEN && box.height == 50);

    // A pixel extent in Prop measures against the object's own extent; 0 against an edge of 0.
    double x = -1, y = -1;
    pixels_to_coord_point(gui_object_find(form), 40, 20, &x, &y, nullptr);  // RealPixel
    EXPECT_TRUE(x == 40 && y == 20);
    *gui_coord_field(form) = COORD_PROP;
    pixels_to_coord_point(gui_object_find(form), 40, 20, &x, &y, nullptr);
    EXPECT_TRUE(x == 10 && y == 10) << x << " " << y;
    client(form, 0, 0);
    pixels_to_coord_point(gui_object_find(form), 40, 20, &x, &y, nullptr);
    EXPECT_TRUE(x == 0 && y == 0);
    // User: the reference's span without its origin.
    client(form, 400, 200);
    ranges(100, 300, 0, 100);
    *gui_coord_field(button) = COORD_USER;
    pixels_to_coord_point(gui_object_find(button), 40, 20, &x, &y, nullptr);
    EXPECT_TRUE(x == 20 && y == 10) << x << " " << y;
}

// Offsets and extents back into units: positions with the User origin, sizes without; Cell on the
// cells of the Grid that holds the object, forwards and, scrolled, backwards.
TEST_F(GuiRectCv, OffsetsAndCells) {
    ranges(100, 300, 0, 100);
    *gui_coord_field(button) = COORD_USER;
    const CoordBox px{100, 50, 200, 100};
    float ps[4] = {-1, -1, -1, -1};
    pixel_offset_to_coords(gui_object_find(button), &px, ps, nullptr, nullptr);
    EXPECT_EQ(std::vector<float>(ps, ps + 4), (std::vector<float>{25, 150, 50, 100}));
    // Cell outside a Grid: nothing written.
    *gui_coord_field(button) = COORD_CELL;
    pixel_offset_to_coords(gui_object_find(button), &px, ps, nullptr, nullptr);
    EXPECT_EQ(std::vector<float>(ps, ps + 4), (std::vector<float>{25, 150, 50, 100}));

    guitest_run({u"'F'⎕WC'Form'('Coord' 'Pixel')('Size' 300 400)"});
    Word grid = guitest_make_grid(u"('Values' (10 10⍴0)) ('CellWidths' 50) ('CellHeights' 20)");
    ASSERT_NE(grid, 0u);
    Word child = guitest_create(GC_BUTTON, grid, 0, COORD_CELL);
    const float cell[4] = {2, 3, 1, 1};  // row 2, column 3, one cell
    CoordBox box{};
    coord_box_to_pixels_in_parent(gui_object_find(child), &box, cell);
    EXPECT_EQ(box.left, grid_cell_x(grid, 3));
    EXPECT_EQ(box.top, grid_cell_y(grid, 2));
    EXPECT_EQ(box.width, grid_display_col_width(grid, 3));
    EXPECT_EQ(box.height, grid_display_row_height(grid, 2));
    pixel_offset_to_coords(gui_object_find(child), &box, ps, nullptr, nullptr);
    EXPECT_EQ(std::vector<float>(ps, ps + 4), (std::vector<float>(cell, cell + 4)));
    // The cell under a point: whole cells and the fraction reached.
    const CoordBox point{box.left + box.width / 2, box.top + box.height / 4, 0, 0};
    pixel_offset_to_coords(gui_object_find(child), &point, ps, nullptr, nullptr);
    EXPECT_FLOAT_EQ(ps[1], 3 + (float)(box.width / 2) / box.width);
    EXPECT_FLOAT_EQ(ps[0], 2 + (float)(box.height / 4) / box.height);
    EXPECT_EQ(ps[2], 0);
    // Scrolled by two columns: a point left of the first column shown walks back.
    grid_set_scroll_position(grid, 2, 0);
    const CoordBox before{grid_cell_x(grid, 2) - grid_display_col_width(grid, 1), box.top, 0, 0};
    pixel_offset_to_coords(gui_object_find(child), &before, ps, nullptr, nullptr);
    EXPECT_FLOAT_EQ(ps[1], 1);
}

// A drawn object on a Grid to and from Cell: each size spans from its own item's cell, whose
// width differs from the first item's (columns 50, 30, 50, ...), and comes back exactly.
TEST_F(GuiRectCv, DrawnObjectsOnCells) {
    guitest_run({u"'F'⎕WC'Form'('Coord' 'Pixel')('Size' 300 400)"});
    Word grid = guitest_make_grid(u"('Values' (10 10⍴0)) ('CellWidths' (10⍴50 30)) ('CellHeights' 20)");
    ASSERT_NE(grid, 0u);
    Word r = guicoordcv_rect(grid, COORD_CELL, {1, 0, 2, 1});
    guicoordcv_store(r, GUICOORDCV_SIZE, {1, 1, 0.5, 1});
    gui_set_coord_kind(r, COORD_REAL);
    std::vector<double> px = guicoordcv_held(r, GUICOORDCV_POINTS);
    EXPECT_EQ(px[3] - px[1], 50);  // column 1 starts one column of 50 after column 0
    EXPECT_EQ(px[2] - px[0], 20);
    // One pixel more than the edges' difference: a whole row 21, half a row 11, a column 51 or 31.
    EXPECT_EQ(guicoordcv_held(r, GUICOORDCV_SIZE), (std::vector<double>{21, 51, 11, 31}));
    gui_set_coord_kind(r, COORD_CELL);
    EXPECT_EQ(guicoordcv_held(r, GUICOORDCV_POINTS), (std::vector<double>{1, 0, 2, 1}));
    EXPECT_EQ(guicoordcv_held(r, GUICOORDCV_SIZE), (std::vector<double>{1, 1, 0.5, 1}));

    // Points in the split form: the size spans from its item's column 2 (50 wide), and through
    // Prop it comes back to the same cells.
    Word s = guicoordcv_rect(grid, COORD_CELL, {});
    gui_held_set(s, GUICOORDCV_POINTS, ws_word(guicoordcv_pair(guicoordcv_doubles({1, 3}), guicoordcv_doubles({2, 1}))));
    guicoordcv_store(s, GUICOORDCV_SIZE, {1, 1});
    gui_set_coord_kind(s, COORD_REAL);
    EXPECT_EQ(guicoordcv_held(s, GUICOORDCV_SIZE), (std::vector<double>{21, 51}));
    gui_set_coord_kind(s, COORD_CELL);
    guicoordcv_store(s, GUICOORDCV_SIZE, {1, 1});
    gui_set_coord_kind(s, COORD_PROP);
    gui_set_coord_kind(s, COORD_CELL);
    Word *points = ws_ptr(gui_held_value(s, GUICOORDCV_POINTS));
    std::vector<double> x = guicoordcv_items(ws_array_data(points)[1]), size = guicoordcv_held(s, GUICOORDCV_SIZE);
    ASSERT_EQ(x.size(), 2u);
    ASSERT_EQ(size.size(), 2u);
    EXPECT_NEAR(x[0], 2, 1e-9);
    EXPECT_NEAR(x[1], 1, 1e-9);
    EXPECT_NEAR(size[0], 1, 1e-9);
    EXPECT_NEAR(size[1], 1, 1e-9);
}

TEST_F(GuiRectCv, MissingRootIsASystemError) {
    static RecoveryPoint point;
    sys_error_hook = [](int code) { err_jump(&point, code); };
    uint8_t *record = gui_object_find(form);
    Word *slot = gui_object_slot(GUI_ROOT);
    Word kept = *slot;
    *slot = 0;  // the Root gone for the moment of the question
    int code = err_try(&point, [&] { coord_reference_object(record); });
    *slot = kept;
    sys_error_hook = nullptr;
    EXPECT_EQ(code, 123);
}

}  // namespace
