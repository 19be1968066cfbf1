// The shared ground of the drawn graphical objects: per-item values read as numbers, colours
// and fills, item counts, line widths, when an exact region is needed, the converters of each
// Coord to device pixels and the pixel cache of an object's converted values.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "err.h"
#include "gui/grafx/getprop.h"
#include "gui/grafx/measure.h"
#include "gui/grafx/model.h"
#include "gui/grafx/pixcache.h"
#include "gui/grafx/scale.h"
#include "gui/guiobj.h"
#include "gui/objlife.h"
#include "gui/props/coords.h"
#include "guitest.h"
#include "harness.h"
#include "host/window/qwin_test.h"
#include "memory/pockutil.h"
#include "sysfns/ibeam/ibeam.h"

namespace {

Word model_index(const char16_t *name) { return gui_index_of_name(name, std::char_traits<char16_t>::length(name)); }

// Makes a window's client area width by height pixels.
void model_client_size(const char16_t *name, int32_t width, int32_t height) {
    QwHwnd w = guitest_hwnd(model_index(name));
    QwRect outer, client;
    qw_get_window_rect(w, &outer);
    qw_get_client_rect(w, &client);
    int32_t dw = qw_rect_width(outer) - qw_rect_width(client), dh = qw_rect_height(outer) - qw_rect_height(client);
    qw_move_window(w, 0, 0, width + dw, height + dh, false);
}

}  // namespace

struct GrafxModelTest : ::testing::Test {
    std::vector<Word> made;  // arrays the test built, released at the end
    int saved_started = 0;
    void SetUp() override {
        guitest_begin();
        saved_started = err_main_started;
        err_main_started = 1;  // errors of direct calls reach the guards
        grafx_state = GraphicsDrawState{};
        grafx_scale.aspect = 0;
    }
    void TearDown() override {
        for (Word &w : made) slot_release(&w);
        grafx_state = GraphicsDrawState{};
        err_main_started = saved_started;
        guitest_end();
    }
    Word keep(Word *a) {
        made.push_back(ws_word(a));
        return made.back();
    }
    Word ints(std::initializer_list<int32_t> v) {
        Word *a = ws_alloc_array(ET_INT32, 1, v.size());
        memcpy(ws_array_data(a), v.begin(), v.size() * 4);
        return keep(a);
    }
    Word reals(std::initializer_list<double> v) {
        Word *a = ws_alloc_array(ET_DOUBLE, 1, v.size());
        memcpy(ws_array_data(a), v.begin(), v.size() * 8);
        return keep(a);
    }
    Word scalar(int32_t v) { return keep(pk_int_scalar(v)); }
    Word text(const char16_t *s) { return keep(pk_vector_from_wstr(s)); }
    // A nested array of the items (each counted once more), of rank 1 or a scalar.
    Word nest(std::initializer_list<Word> items, int rank = 1) {
        Word *a = ws_alloc_array(ET_POINTER, rank, items.size());
        Word i = 0;
        for (Word w : items) ws_array_data(a)[i++] = ws_counted(w);
        return keep(a);
    }
    Word matrix(Word rows, Word cols, std::initializer_list<double> v) {
        Word *a = ws_alloc_array(ET_DOUBLE, 2, rows * cols);
        a[3] = rows, a[4] = cols;
        memcpy(ws_array_data(a), v.begin(), v.size() * 8);
        return keep(a);
    }
    void run(std::initializer_list<const char16_t *> lines) {
        std::vector<std::u16string> v(lines.begin(), lines.end());
        HarnessRun r = harness_run(v);
        ASSERT_TRUE(r.errors.empty()) << r.errors[0].number << " at line " << r.errors[0].input;
    }
};

// Item i of FCol, BCol or FillCol: system colours by their codes, one RGB colour for all.
TEST_F(GrafxModelTest, ColoursByItem) {
    grafx_state.item_count = 3;
    Word codes = ints({-3, 0, -1});
    EXPECT_EQ((int8_t)grafx_item_color(codes, 0), ~2);  // system colour 2
    EXPECT_EQ(grafx_item_color(codes, 1), 0u);          // the default
    EXPECT_EQ((int8_t)grafx_item_color(codes, 2), ~0);
    const uint32_t blue = 1u | 255u << 24;
    Word one_blue = nest({ints({0, 0, 255})}, 0);
    for (int32_t i = 0; i < 3; i++) EXPECT_EQ(grafx_item_color(one_blue, i), blue);
    EXPECT_EQ(grafx_item_color(0, 1), 0u);
    EXPECT_EQ(err_guarded([&] { grafx_item_color(ints({4, 5, 6}), 0); }), (uint32_t)EN_DOMAIN);
    grafx_state.item_count = 1;
    EXPECT_EQ(grafx_item_color(ints({0, 0, 255}), 0), blue);
    grafx_state.item_count = 2;
    EXPECT_EQ(err_guarded([&] { grafx_item_color(ints({0, 255, 0}), 0); }), (uint32_t)EN_LENGTH);
}

// Numbers by item, and the item count after a per-item value.
TEST_F(GrafxModelTest, NumbersAndLengthsByItem) {
    grafx_state.item_count = 3;
    EXPECT_EQ(grafx_item_real(scalar(7), 2, 0), 7);
    EXPECT_EQ(grafx_item_real(reals({2.5}), 1, 0), 2.5);
    EXPECT_EQ(grafx_item_real(reals({1, 2, 3}), 2, 0), 3);
    EXPECT_EQ(grafx_item_real(0, 2, -1), -1);
    EXPECT_EQ(err_guarded([&] { grafx_item_real(ints({1, 2}), 0, 0); }), (uint32_t)EN_LENGTH);
    struct Case {
        Word value;
        int32_t n, want;
    } cases[] = {
        {0, 3, 3}, {text(u"abc"), 3, 3}, {scalar(4), 3, 3},  // no count of their own
        {ints({1, 2, 3, 4, 5}), 1, 5}, {ints({}), 1, 1},    // one item so far: the value's length
        {ints({9}), 3, 3}, {ints({1, 2, 3}), 3, 3},
    };
    for (const Case &c : cases) EXPECT_EQ(grafx_check_length(c.value, c.n), c.want);
    EXPECT_EQ(err_guarded([&] { grafx_check_length(ints({1, 2}), 3); }), (uint32_t)EN_LENGTH);
    const double widths[] = {0, 2.5, 1}, thin[] = {0}, negative[] = {-4.5};
    EXPECT_EQ(grafx_max_line_width(widths, 3), 3);
    EXPECT_EQ(grafx_max_line_width(thin, 1), 1);
    EXPECT_EQ(grafx_max_line_width(negative, 1), 5);
    EXPECT_EQ(grafx_max_line_width(nullptr, 0), 1);
}

// FStyle and Picture: a picture named, a style number, nested values item by item.
TEST_F(GrafxModelTest, FillsByItem) {
    run({u"'f'⎕WC'Form'('Coord' 'Pixel')", u"'bm'⎕WC'Bitmap'('CBits'(8 8⍴255))",
         u"'f.p'⎕WC'Poly'('Points'(2 2⍴10 10 50 60))"});
    Word owner = model_index(u"f.p"), bitmap = model_index(u"bm");
    grafx_state.item_count = 3;
    Word name = text(u"#.bm");
    for (int32_t i = 0; i < 3; i++) {
        FillItem f = grafx_item_fill(owner, name, i, 7);
        EXPECT_EQ(f.style, -2);
        EXPECT_EQ(f.picture, (int32_t)bitmap);
        EXPECT_EQ(f.is_picture, 1);
    }
    FillItem none = grafx_item_fill(owner, text(u"#.nothing"), 0, 7);
    EXPECT_EQ(none.style, 7);
    EXPECT_EQ(none.is_picture, 0);
    EXPECT_EQ(grafx_item_fill(owner, 0, 0, 5).style, 5);
    EXPECT_EQ(grafx_item_fill(owner, ints({1, 2, 70000}), 1, 0).style, 2);
    EXPECT_EQ(grafx_item_fill(owner, ints({1, 2, 70000}), 2, 0).style, (int16_t)70000);
    EXPECT_EQ(grafx_item_fill(owner, nest({name, scalar(3), name}), 1, 0).style, 3);
    // Measuring (no device context): the shape of a nested value is checked.
    Word square = nest({name, name, name, name}, 2);
    ws_ptr(square)[3] = 2, ws_ptr(square)[4] = 2;
    EXPECT_EQ(err_guarded([&] { grafx_item_fill(owner, square, 0, 0); }), (uint32_t)EN_RANK);
    EXPECT_EQ(err_guarded([&] { grafx_item_fill(owner, nest({name, name}), 0, 0); }), (uint32_t)EN_LENGTH);
    Word inner = nest({nest({name}), name, name});
    EXPECT_EQ(err_guarded([&] { grafx_item_fill(owner, inner, 0, 0); }), (uint32_t)EN_DOMAIN);
}

// The item count of an Ellipse takes in its Start; a drawing keeps the count it is given.
TEST_F(GrafxModelTest, EllipseItemsAndRegionsNeeded) {
    run({u"'f'⎕WC'Form'('Coord' 'Pixel')", u"'f.e'⎕WC'Ellipse'('Points' 10 10)('Size' 5 5)('Start'(0 1 2 3))"});
    Word e = model_index(u"f.e");
    {
        GrafxPass pass(e, 0, 0);
        EXPECT_EQ(grafx_count_items(GRAFX_ELLIPSE, 1), 4);
        grafx_state.dc = (QwHdc)1;  // a drawing: the count stored at measuring stands
        EXPECT_EQ(grafx_count_items(GRAFX_ELLIPSE, 1), 1);
    }
    EXPECT_EQ(grafx_state.object, 0u);  // the pass is over
    run({u"'f.a'⎕WC'Poly'('Points'(2 2⍴0 0 5 5))", u"'f.b'⎕WC'Poly'('Points'(2 2⍴0 0 5 5))('Event' 'MouseDown' 1)",
         u"'f.c'⎕WC'Poly'('Points'(2 2⍴0 0 5 5))('Event' 'MouseDown' 0)",
         u"'f.d'⎕WC'Poly'('Points'(2 2⍴0 0 5 5))('Event' 'MouseMove' 0)",
         u"'f.k'⎕WC'Poly'('Points'(2 2⍴0 0 5 5))('CursorObj' 2)",
         u"'f.m'⎕WC'Poly'('Points'(2 2⍴0 0 5 5))('Dragable' 2)", u"'f.g'⎕WC'Grid'",
         u"'f.g.p'⎕WC'Poly'('Points'(2 2⍴0 0 5 5))"});
    struct Case {
        const char16_t *name;
        bool needs;
    } cases[] = {
        {u"f.a", false}, {u"f.b", true}, {u"f.c", false}, {u"f.d", true}, {u"f.k", true}, {u"f.m", true}, {u"f.g.p", true},
    };
    for (const Case &c : cases) EXPECT_EQ(grafx_needs_region(model_index(c.name)), c.needs) << std::u16string(c.name).size();
}

// Half an object's widest line: LWidth by its pixels, a picture's 1, an Image its border's.
TEST_F(GrafxModelTest, HalfLineWidths) {
    run({u"'f'⎕WC'Form'('Coord' 'Pixel')", u"'f.r'⎕WC'Rect'(10 20)(30 40)('LWidth' 5)",
         u"'f.z'⎕WC'Rect'(10 20)(30 40)('LWidth' 0)", u"'bm'⎕WC'Bitmap'('CBits'(8 8⍴255))",
         u"'f.i'⎕WC'Image'('Points' 3 4)('Size' 10 20)('EdgeStyle' 'Groove')"});
    EXPECT_EQ(grafx_half_line_width(gui_object_get(model_index(u"f.r"))), 3);
    EXPECT_EQ(grafx_half_line_width(gui_object_get(model_index(u"f.z"))), 1);
    EXPECT_EQ(grafx_half_line_width(gui_object_get(model_index(u"bm"))), 1);
    EXPECT_EQ(grafx_half_line_width(gui_object_get(model_index(u"f.i"))), 2);
}

// Each Coord's converters against the parent's extent and ranges.
TEST_F(GrafxModelTest, ConvertersOfEachCoord) {
    run({u"'f'⎕WC'Form'('Coord' 'Pixel')('XRange' 0 10)('YRange' 100 0)"});
    model_client_size(u"f", 200, 100);
    Word f = model_index(u"f");
    grafx_set_scale(f, 0);
    ASSERT_EQ(grafx_scale.extent_x, 200);
    ASSERT_EQ(grafx_scale.extent_y, 100);
    EXPECT_EQ(grafx_scale.origin_x, 0);
    ScaleContext &s = grafx_scale;
    grafx_select_converters(COORD_PROP);
    EXPECT_EQ(s.to_px_x(75, 0), 150);
    EXPECT_EQ(s.to_px_y(25, 0), 25);
    EXPECT_EQ(s.to_px_y(1.5, 1), 2);  // half away from zero
    EXPECT_EQ(s.to_px_y(-1.5, 1), -2);
    EXPECT_EQ(s.to_px_y_real(1.5, 1), 1.5);
    model_client_size(u"f", 200, 200);
    grafx_set_scale(f, 0);
    grafx_select_converters(COORD_USER);
    EXPECT_EQ(s.to_px_y(100, 0), 0);  // the inverted range's top
    EXPECT_EQ(s.to_px_y(25, 0), 150);
    EXPECT_EQ(s.to_px_x(5, 0), 100);
    grafx_state.clamped = false;
    EXPECT_EQ(s.to_px_x(1e300, 0), 2147483647);
    EXPECT_TRUE(grafx_state.clamped);
    grafx_state.clamped = false;
    EXPECT_EQ(s.to_px_x_real(1e300, 0), 2147483647.0);
    EXPECT_TRUE(grafx_state.clamped);
    grafx_select_converters(COORD_REAL);
    s.origin_x = 7;
    EXPECT_EQ(s.to_px_x(10.5, 0), 18);  // 11 and the origin, for a position only
    EXPECT_EQ(s.to_px_x(-10.5, 1), -11);
    EXPECT_EQ(s.to_px_x_real(10.5, 1), 10.5);
    s.origin_x = 0;
    qwt_set_dpi(144);
    dpi_init();
    grafx_select_converters(COORD_SCALED);
    EXPECT_EQ(s.to_px_x(10, 0), 15);
    EXPECT_EQ(s.to_px_x_real(10, 0), 15);
    dpi_scaling_mode = 0;
    EXPECT_EQ(s.to_px_x(10, 0), 10);
    qwt_set_dpi(96);
    dpi_init();
    EXPECT_EQ(s.aspect, 1);  // the screen's, kept across parents
}

// A "Push" Button scales against its client area less 3 pixels each way; a parent without ranges
// uses 0 100.
TEST_F(GrafxModelTest, ButtonAndRangelessParents) {
    run({u"'f'⎕WC'Form'('Coord' 'Pixel')('Size' 300 300)", u"'f.b'⎕WC'Button'('Posn' 0 0)('Size' 30 100)"});
    Word b = model_index(u"f.b");
    QwRect client;
    qw_get_client_rect(guitest_hwnd(b), &client);
    grafx_set_scale(b, 0);
    EXPECT_EQ(grafx_scale.extent_x, qw_rect_width(client) - 3);
    EXPECT_EQ(grafx_scale.extent_y, qw_rect_height(client) - 3);
    EXPECT_EQ(grafx_scale.range_x_lo, 0);
    EXPECT_EQ(grafx_scale.range_x_span, 100);
}

namespace {

// An object's pixel cache (null when it has none).
Word *model_cache(Word index) {
    Word w = ws_ptr(gui_object_block(index)[GOB_CLASS_BLOCK])[GCB_PIXEL_CACHE];
    return ws_is_block(w) ? ws_ptr(w) : nullptr;
}

}  // namespace

// Pairs (y x) converted and kept as (x, y); shapes that are no pairs refused, the cache as it was.
TEST_F(GrafxModelTest, PairsConvertIntoTheCache) {
    run({u"'f'⎕WC'Form'('Coord' 'Pixel')", u"'f.r'⎕WC'Rect'(10 20)(30 40)"});
    Word r = model_index(u"f.r");
    GrafxPass pass(r, 0, 0);
    PixelPairs p = grafx_pairs_to_pixels_real(grafx_value(GRAFX_S_POINTS), 0, GRAFX_CACHE_POINTS, 0);
    ASSERT_EQ(p.count, 1);
    EXPECT_EQ(static_cast<const double *>(p.pairs)[0], 20);
    EXPECT_EQ(static_cast<const double *>(p.pairs)[1], 10);
    struct Case {
        Word value;
        uint32_t error;
        int32_t count;
    } cases[] = {
        {nest({ints({10, 20, 30}), scalar(5)}), 0, 3},  // one x for three ys
        {nest({ints({5, 6}), ints({7, 8, 9})}), EN_LENGTH, 0},
        {matrix(3, 3, {1, 2, 3, 4, 5, 6, 7, 8, 9}), EN_LENGTH, 0},
        {ints({1, 2, 3}), EN_LENGTH, 0},
        {text(u"AB"), EN_DOMAIN, 0},
        {scalar(4), EN_RANK, 0},
    };
    for (const Case &c : cases) {
        grafx_release_pixel_cache(r);
        grafx_ensure_pixel_cache(r);
        PixelPairs got{0, nullptr, 0};
        EXPECT_EQ(err_guarded([&] { got = grafx_pairs_to_pixels_real(c.value, 0, GRAFX_CACHE_SIZE, -1); }), c.error);
        EXPECT_EQ(got.count, c.count);
        Word slot = ws_array_data(model_cache(r))[GRAFX_CACHE_SIZE];
        EXPECT_EQ(ws_is_block(slot), c.error == 0);  // a refused value stores nothing
        if (c.count == 3) {
            EXPECT_EQ(static_cast<const double *>(got.pairs)[4], 5);
        }
    }
    // The setter's check takes a matrix of any width; its pairs are refused when converted.
    EXPECT_EQ(err_guarded([&] { grafx_check_points(matrix(3, 3, {1, 2, 3, 4, 5, 6, 7, 8, 9})); }), 0u);
    // Dropping the cache; a small code in its word is cleared as well.
    grafx_release_pixel_cache(r);
    EXPECT_EQ(model_cache(r), nullptr);
    ws_ptr(gui_object_block(r)[GOB_CLASS_BLOCK])[GCB_PIXEL_CACHE] = 5;
    grafx_release_pixel_cache(r);
    EXPECT_EQ(ws_ptr(gui_object_block(r)[GOB_CLASS_BLOCK])[GCB_PIXEL_CACHE], 0u);
}

// A Poly of four polylines has four entries; a second conversion finds each in the cache and
// still extends the point bounds; a change of the object drops the cache.
TEST_F(GrafxModelTest, PolylinesAreCachedOnce) {
    run({u"'f'⎕WC'Form'('Coord' 'Pixel')",
         u"'f.p'⎕WC'Poly'('Points'((2 2⍴1 2 3 4)(2 2⍴5 6 7 8)(2 2⍴9 10 11 12)(2 2⍴13 14 15 16)))"});
    Word p = model_index(u"f.p");
    for (int round = 0; round < 2; round++) {
        GrafxPass pass(p, 0, 0);
        ASSERT_TRUE(model_cache(p));
        Word entries = ws_array_data(model_cache(p))[GRAFX_CACHE_POINTS];
        ASSERT_EQ(ws_array_count(ws_ptr(entries)), 4u);
        uint64_t before = grafx_pixel_conversions;
        grafx_point_bounds = GRAFX_EMPTY_BOUNDS;
        for (int e = 0; e < 4; e++) {
            Word line = ws_array_data(ws_ptr(grafx_value(GRAFX_S_POINTS)))[e];
            PixelPairs pairs = grafx_points_to_pixels(line, 0, GRAFX_CACHE_POINTS, e);
            ASSERT_EQ(pairs.count, 2);
            EXPECT_EQ(static_cast<const int32_t *>(pairs.pairs)[0], 4 * e + 2);  // x of the first row
        }
        EXPECT_EQ(grafx_pixel_conversions - before, round == 0 ? 4u : 0u);
        EXPECT_EQ(grafx_point_bounds.left, 2);
        EXPECT_EQ(grafx_point_bounds.top, 1);
        EXPECT_EQ(grafx_point_bounds.right, 16);
        EXPECT_EQ(grafx_point_bounds.bottom, 15);
    }
    run({u"'f.p'⎕WS'FCol'(⊂255 0 0)"});  // one colour for the four lines
    EXPECT_EQ(model_cache(p), nullptr);
}

// LWidth of 0 or more is pixels in every Coord; a negative one is in the object's own units.
TEST_F(GrafxModelTest, LineWidthsInPixels) {
    run({u"'f'⎕WC'Form'('Coord' 'Pixel')('XRange' 0 10)", u"'f.r'⎕WC'Rect'(10 20)(30 40)"});
    model_client_size(u"f", 200, 100);
    Word r = model_index(u"f.r");
    GrafxPass pass(r, 0, 0);
    for (int coord : {COORD_PROP, COORD_USER, COORD_REAL}) {
        grafx_release_pixel_cache(r);
        grafx_ensure_pixel_cache(r);
        grafx_select_converters(coord);
        Word n = 0;
        const double *w = grafx_scalars_to_pixels(ints({3}), 0, GRAFX_CACHE_LWIDTH, &n);
        ASSERT_EQ(n, 1u);
        EXPECT_EQ(w[0], 3) << coord;
    }
    grafx_release_pixel_cache(r);
    grafx_ensure_pixel_cache(r);
    grafx_select_converters(COORD_USER);
    Word n = 0;
    const double *w = grafx_scalars_to_pixels(reals({-0.5}), 0, GRAFX_CACHE_LWIDTH, &n);
    ASSERT_EQ(n, 1u);
    EXPECT_EQ(w[0], 10);
    EXPECT_EQ(grafx_scale.user_origin_x, 0);  // put back as it was (0 for a range from 0)
}

// The first point of an Image in pixels, rounded half away from zero.
TEST_F(GrafxModelTest, FirstPixelPoint) {
    run({u"'f'⎕WC'Form'('Coord' 'Pixel')", u"'f.i'⎕WC'Image'('Points' 10.5 20.5)('Size' 10 20)"});
    QwPoint at{0, 0};
    ASSERT_TRUE(grafx_first_pixel_point(model_index(u"f.i"), &at, 0));
    EXPECT_EQ(at.x, 21);
    EXPECT_EQ(at.y, 11);
    ASSERT_TRUE(grafx_first_pixel_point(model_index(u"f.i"), &at, 1));
    EXPECT_EQ(at.x, 20);
    EXPECT_EQ(at.y, 10);
}

// ⎕WG's values of the graphics code: a property outside its table is DOMAIN ERROR.
TEST_F(GrafxModelTest, GetPropertyOutsideTheTable) {
    run({u"'f'⎕WC'Form'('Coord' 'Pixel')", u"'f.p'⎕WC'Poly'('Points'(2 2⍴10 10 50 60))('LWidth' 4)"});
    Word p = model_index(u"f.p");
    Word width = 0;
    EXPECT_EQ(err_guarded([&] { width = grafx_get_property(p, 35); }), 0u);
    EXPECT_EQ(pk_item_as_int(ws_ptr(width), 0, -1), 4);
    slot_release(&width);
    const int fcol = 29;
    EXPECT_FALSE(grafx_keeps_property(fcol));
    EXPECT_EQ(err_guarded([&] { grafx_get_property(p, fcol); }), (uint32_t)EN_DOMAIN);
    EXPECT_EQ(err_last_record().source, std::string("grafx"));
}

// While the workspace's objects go, nothing is measured.
TEST_F(GrafxModelTest, NothingIsMeasuredWhileObjectsGo) {
    run({u"'f'⎕WC'Form'('Coord' 'Pixel')", u"'f.r'⎕WC'Rect'(10 20)(30 40)"});
    Word r = model_index(u"f.r");
    QwRect box{0, 0, 0, 0};
    EXPECT_TRUE(grafx_measure_object(r, &box, 0));
    EXPECT_EQ(box.left, 19);
    gui_teardown_flag = true;
    box = QwRect{1, 2, 3, 4};
    EXPECT_FALSE(grafx_measure_object(r, &box, 1));
    EXPECT_EQ(box.left, 1);
    gui_teardown_flag = false;
}
