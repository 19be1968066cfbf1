// qwin's regions as exact pixel sets: combining, hit tests, listing, shapes, and the clip of
// a DC. Every case ends with no drawing object and no DC alive.
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <vector>

#include "host/draw/bitmap.h"
#include "host/window/qwin_test.h"
#include "host/draw/region.h"
#include "host/draw/syscolor.h"
#include "qwtest.h"

namespace {

const QwColor QWRGN_RED = QW_RGB(255, 0, 0), QWRGN_WHITE = QW_RGB(255, 255, 255);

int64_t qwrgn_proc(QwHwnd h, uint32_t msg, uint64_t wp, int64_t lp) { return qw_def_window_proc(h, msg, wp, lp); }

class QwRegion : public ::testing::Test {
protected:
    void SetUp() override {
        qwtest_begin(u"QwRegionTest", qwrgn_proc);
    }
    void TearDown() override {
        qwtest_end();
    }
};

// Every pixel of the box (0, 0) … (w − 1, h − 1) is in rgn exactly when want says so.
void qwrgn_expect_pixels(QwGdiObj rgn, int32_t w, int32_t h, const std::function<bool(int32_t, int32_t)> &want,
                         const char *name) {
    for (int32_t y = 0; y < h; ++y)
        for (int32_t x = 0; x < w; ++x)
            ASSERT_EQ(qw_pt_in_region(rgn, x, y), want(x, y)) << name << " at " << x << "," << y;
}

std::vector<QwRect> qwrgn_rects(QwGdiObj rgn, QwRgnDataHeader *head) {
    uint32_t need = qw_get_region_data(rgn, 0, nullptr);
    std::vector<uint8_t> buf(need);
    EXPECT_EQ(qw_get_region_data(rgn, need, buf.data()), need);
    std::memcpy(head, buf.data(), sizeof *head);
    std::vector<QwRect> out(head->count);
    if (head->count) std::memcpy(out.data(), buf.data() + sizeof *head, head->count * sizeof(QwRect));
    return out;
}

bool qwrgn_same(const QwRect &a, const QwRect &b) {
    return a.left == b.left && a.top == b.top && a.right == b.right && a.bottom == b.bottom;
}

TEST_F(QwRegion, RectanglesHitTheirPixelsAndEmptyOnesAreNullRegions) {
    QwGdiObj r = qw_create_rect_rgn(0, 0, 10, 5), e = qw_create_rect_rgn(0, 0, 0, 0);
    EXPECT_TRUE(qw_pt_in_region(r, 0, 0));
    EXPECT_TRUE(qw_pt_in_region(r, 9, 4));
    EXPECT_FALSE(qw_pt_in_region(r, 10, 4));
    EXPECT_FALSE(qw_pt_in_region(r, 9, 5));
    QwRect box;
    EXPECT_EQ(qw_get_rgn_box_kind(r, &box), SIMPLEREGION);
    EXPECT_EQ(qw_get_rgn_box_kind(e, &box), NULLREGION);
    EXPECT_TRUE(qwrgn_same(box, {0, 0, 0, 0}));
    EXPECT_EQ(qw_get_rgn_box_kind(0, &box), QW_ERROR);
    EXPECT_EQ(qw_combine_rgn(r, r, 0, RGN_AND), QW_ERROR);
    EXPECT_EQ(qw_combine_rgn(r, r, e, 9), QW_ERROR);
    EXPECT_EQ(qw_get_rgn_box_kind(r, &box), SIMPLEREGION);  // unchanged by the failures
    EXPECT_TRUE(qw_delete_object(r));
    EXPECT_TRUE(qw_delete_object(e));
}

TEST_F(QwRegion, CombineGivesTheExactSetAndItsKind) {
    // a: (0, 0) … (3, 3); b: (2, 2) … (5, 5).
    auto in_a = [](int32_t x, int32_t y) { return x < 4 && y < 4; };
    auto in_b = [](int32_t x, int32_t y) { return x >= 2 && y >= 2 && x < 6 && y < 6; };
    struct Case {
        const char *name;
        int32_t mode, kind;
        std::function<bool(int32_t, int32_t)> want;
    } cases[] = {
        {"and", RGN_AND, SIMPLEREGION, [&](int32_t x, int32_t y) { return in_a(x, y) && in_b(x, y); }},
        {"or", RGN_OR, COMPLEXREGION, [&](int32_t x, int32_t y) { return in_a(x, y) || in_b(x, y); }},
        {"xor", RGN_XOR, COMPLEXREGION, [&](int32_t x, int32_t y) { return in_a(x, y) != in_b(x, y); }},
        {"diff", RGN_DIFF, COMPLEXREGION, [&](int32_t x, int32_t y) { return in_a(x, y) && !in_b(x, y); }},
        {"copy", RGN_COPY, SIMPLEREGION, in_a},
    };
    for (const Case &c : cases) {
        QwGdiObj a = qw_create_rect_rgn(0, 0, 4, 4), b = qw_create_rect_rgn(2, 2, 6, 6), d = qw_create_rect_rgn(0, 0, 0, 0);
        EXPECT_EQ(qw_combine_rgn(d, a, b, c.mode), c.kind) << c.name;
        qwrgn_expect_pixels(d, 8, 8, c.want, c.name);
        // Into one of its own operands.
        EXPECT_EQ(qw_combine_rgn(a, a, b, c.mode), c.kind) << c.name;
        EXPECT_TRUE(qw_equal_rgn(a, d)) << c.name;
        for (QwGdiObj o : {a, b, d}) EXPECT_TRUE(qw_delete_object(o));
    }
    QwGdiObj a = qw_create_rect_rgn(0, 0, 2, 2), b = qw_create_rect_rgn(5, 5, 7, 7);
    EXPECT_EQ(qw_combine_rgn(a, a, b, RGN_AND), NULLREGION);
    // The same pixels built in a different order are equal; moving changes that.
    QwGdiObj u = qw_create_rect_rgn(0, 0, 4, 2), v = qw_create_rect_rgn(0, 2, 4, 4), w = qw_create_rect_rgn(0, 0, 4, 4);
    EXPECT_EQ(qw_combine_rgn(u, v, u, RGN_OR), SIMPLEREGION);
    EXPECT_TRUE(qw_equal_rgn(u, w));
    EXPECT_EQ(qw_offset_rgn(u, 3, -1), SIMPLEREGION);
    EXPECT_FALSE(qw_equal_rgn(u, w));
    EXPECT_TRUE(qw_pt_in_region(u, 6, -1));
    EXPECT_FALSE(qw_pt_in_region(u, 2, 3));
    for (QwGdiObj o : {a, b, u, v, w}) EXPECT_TRUE(qw_delete_object(o));
}

TEST_F(QwRegion, RegionDataListsBandsAndRectInRegionAsksForAnyPixel) {
    QwGdiObj g = qw_create_rect_rgn(5, 4, 8, 6), t = qw_create_rect_rgn(0, 4, 3, 6), top = qw_create_rect_rgn(0, 0, 10, 2);
    qw_combine_rgn(g, g, t, RGN_OR);
    EXPECT_EQ(qw_combine_rgn(g, g, top, RGN_OR), COMPLEXREGION);
    QwRgnDataHeader head;
    std::vector<QwRect> rects = qwrgn_rects(g, &head);
    QwRect want[] = {{0, 0, 10, 2}, {0, 4, 3, 6}, {5, 4, 8, 6}};
    ASSERT_EQ(rects.size(), 3u);
    for (size_t i = 0; i < 3; ++i) EXPECT_TRUE(qwrgn_same(rects[i], want[i])) << i;
    EXPECT_EQ(head.size, 32u);
    EXPECT_EQ(head.type, RDH_RECTANGLES);
    EXPECT_EQ(head.rgn_size, 3 * sizeof(QwRect));
    EXPECT_TRUE(qwrgn_same(head.bound, {0, 0, 10, 6}));
    uint8_t small[40];
    EXPECT_EQ(qw_get_region_data(g, sizeof small, small), 0u);
    EXPECT_EQ(qw_get_region_data(0, 0, nullptr), 0u);
    struct Case {
        QwRect r;
        bool in;
    } cases[] = {{{3, 2, 5, 4}, false},  // the gap between the bands and the two rectangles
                 {{3, 2, 6, 5}, true},   // its corner pixel (5, 4)
                 {{9, 1, 20, 20}, true},
                 {{12, 1, 9, 0}, true},  // reversed sides
                 {{10, 0, 12, 6}, false}};
    for (const Case &c : cases)
        EXPECT_EQ(qw_rect_in_region(g, &c.r), c.in) << c.r.left << "," << c.r.top << "," << c.r.right << "," << c.r.bottom;
    for (QwGdiObj o : {g, t, top}) EXPECT_TRUE(qw_delete_object(o));
}

TEST_F(QwRegion, PolygonEllipseAndRoundRectangleShapes) {
    // A five-pointed star in one stroke: every second point of a pentagon.
    QwPoint star[5] = {{20, 0}, {32, 38}, {0, 14}, {40, 14}, {8, 38}};
    QwGdiObj alt = qw_create_polygon_rgn(star, 5, ALTERNATE), wind = qw_create_polygon_rgn(star, 5, WINDING);
    ASSERT_NE(alt, 0u);
    ASSERT_NE(wind, 0u);
    EXPECT_FALSE(qw_pt_in_region(alt, 20, 20));
    EXPECT_TRUE(qw_pt_in_region(wind, 20, 20));
    EXPECT_TRUE(qw_pt_in_region(alt, 20, 5));  // a point of the star is in both
    EXPECT_TRUE(qw_pt_in_region(wind, 20, 5));
    QwPoint same[3] = {{4, 4}, {4, 4}, {4, 4}};
    QwGdiObj none = qw_create_polygon_rgn(same, 3, ALTERNATE);
    QwRect box;
    EXPECT_EQ(qw_get_rgn_box_kind(none, &box), NULLREGION);
    EXPECT_EQ(qw_create_polygon_rgn(star, 1, ALTERNATE), 0u);
    EXPECT_EQ(qw_create_polygon_rgn(star, 5, 3), 0u);
    EXPECT_EQ(qw_create_polygon_rgn(nullptr, 5, WINDING), 0u);
    QwPoint huge[3] = {{0, 0}, {30000, 0}, {0, 30000}};  // a mask too large to allocate
    EXPECT_EQ(qw_create_polygon_rgn(huge, 3, WINDING), 0u);
    // A polygon of a rectangle's corners is that rectangle.
    QwPoint rect[4] = {{1, 1}, {7, 1}, {7, 4}, {1, 4}};
    QwGdiObj pr = qw_create_polygon_rgn(rect, 4, ALTERNATE), rr = qw_create_rect_rgn(1, 1, 7, 4);
    EXPECT_TRUE(qw_equal_rgn(pr, rr));

    QwGdiObj e = qw_create_elliptic_rgn(0, 0, 21, 11);
    EXPECT_TRUE(qw_pt_in_region(e, 10, 5));
    for (QwPoint c : {QwPoint{0, 0}, QwPoint{20, 0}, QwPoint{0, 10}, QwPoint{20, 10}})
        EXPECT_FALSE(qw_pt_in_region(e, c.x, c.y)) << c.x << "," << c.y;
    EXPECT_EQ(qw_get_rgn_box_kind(e, &box), COMPLEXREGION);
    EXPECT_TRUE(box.left >= 0 && box.top >= 0 && box.right <= 21 && box.bottom <= 11);
    for (int32_t y = 0; y < 11; ++y)
        for (int32_t x = 0; x < 21; ++x) {
            ASSERT_EQ(qw_pt_in_region(e, x, y), qw_pt_in_region(e, 20 - x, y)) << x << "," << y;
            ASSERT_EQ(qw_pt_in_region(e, x, y), qw_pt_in_region(e, x, 10 - y)) << x << "," << y;
        }
    QwGdiObj r0 = qw_create_round_rect_rgn(1, 1, 7, 4, 0, 0), r4 = qw_create_round_rect_rgn(0, 0, 12, 12, 6, 6);
    EXPECT_TRUE(qw_equal_rgn(r0, rr));
    EXPECT_FALSE(qw_pt_in_region(r4, 0, 0));
    EXPECT_TRUE(qw_pt_in_region(r4, 6, 0));
    EXPECT_TRUE(qw_pt_in_region(r4, 0, 6));
    EXPECT_FALSE(qw_pt_in_region(r4, 11, 11));
    for (QwGdiObj o : {alt, wind, none, pr, rr, e, r0, r4}) EXPECT_TRUE(qw_delete_object(o));
}

TEST_F(QwRegion, TheClipKeepsDrawingInsideAndSaveDcBringsItBack) {
    QwHdc dc = qw_create_compatible_dc(0);
    QwGdiObj bm = qw_create_bitmap(10, 10, 1, 32, nullptr);
    QwGdiObj old = qw_select_object(dc, bm);
    QwGdiObj white = qw_create_solid_brush(QWRGN_WHITE), red = qw_create_solid_brush(QWRGN_RED);
    QwRect all{0, 0, 10, 10};
    QwRect box;
    EXPECT_EQ(qw_get_clip_box(dc, &box), SIMPLEREGION);
    // SelectClipRgn keeps a copy: the region may go at once.
    QwGdiObj rgn = qw_create_rect_rgn(1, 1, 9, 9);
    EXPECT_EQ(qw_select_clip_rgn(dc, rgn), SIMPLEREGION);
    EXPECT_TRUE(qw_delete_object(rgn));
    EXPECT_EQ(qw_save_dc(dc), 1);
    QwGdiObj hole = qw_create_rect_rgn(3, 3, 5, 5), side = qw_create_rect_rgn(0, 0, 1, 10);
    EXPECT_EQ(qw_ext_select_clip_rgn(dc, hole, RGN_DIFF), COMPLEXREGION);
    EXPECT_EQ(qw_ext_select_clip_rgn(dc, side, RGN_OR), COMPLEXREGION);
    EXPECT_EQ(qw_exclude_clip_rect(dc, 0, 8, 10, 10), COMPLEXREGION);
    EXPECT_EQ(qw_intersect_clip_rect(dc, 0, 0, 7, 10), COMPLEXREGION);
    EXPECT_EQ(qw_ext_select_clip_rgn(dc, hole, 9), QW_ERROR);
    EXPECT_EQ(qw_ext_select_clip_rgn(dc, 0, RGN_AND), QW_ERROR);
    EXPECT_EQ(qw_get_clip_box(dc, &box), COMPLEXREGION);
    EXPECT_TRUE(qwrgn_same(box, {0, 0, 7, 8}));
    qw_select_clip_rgn(dc, 0);
    qw_fill_rect(dc, &all, white);
    qw_restore_dc(dc, -1);
    qw_save_dc(dc);
    qw_ext_select_clip_rgn(dc, hole, RGN_DIFF);
    qw_ext_select_clip_rgn(dc, side, RGN_OR);
    qw_exclude_clip_rect(dc, 0, 8, 10, 10);
    qw_intersect_clip_rect(dc, 0, 0, 7, 10);
    qw_fill_rect(dc, &all, red);
    auto in_clip = [](int32_t x, int32_t y) {
        bool frame = x >= 1 && y >= 1 && x < 9 && y < 9 && !(x >= 3 && y >= 3 && x < 5 && y < 5);
        return (frame || x == 0) && y < 8 && x < 7;
    };
    for (int32_t y = 0; y < 10; ++y)
        for (int32_t x = 0; x < 10; ++x)
            ASSERT_EQ(qwt_dc_pixel(dc, x, y), in_clip(x, y) ? QWRGN_RED : QWRGN_WHITE) << x << "," << y;
    ASSERT_FALSE(qwt_dc_records(dc).empty());
    EXPECT_TRUE(qwrgn_same(qwt_dc_records(dc).back().clip, {0, 0, 7, 8}));
    // Back to the saved clip, then none; with no clip RGN_AND takes the region as it is.
    EXPECT_TRUE(qw_restore_dc(dc, -1));
    EXPECT_EQ(qw_get_clip_box(dc, &box), SIMPLEREGION);
    EXPECT_TRUE(qwrgn_same(box, {1, 1, 9, 9}));
    EXPECT_EQ(qw_ext_select_clip_rgn(dc, 0, RGN_COPY), SIMPLEREGION);
    EXPECT_EQ(qw_get_clip_box(dc, &box), SIMPLEREGION);
    EXPECT_TRUE(qwrgn_same(box, all));
    EXPECT_EQ(qw_ext_select_clip_rgn(dc, hole, RGN_AND), SIMPLEREGION);
    EXPECT_EQ(qw_get_clip_box(dc, &box), SIMPLEREGION);
    EXPECT_TRUE(qwrgn_same(box, {3, 3, 5, 5}));
    EXPECT_EQ(qw_intersect_clip_rect(dc, 6, 6, 8, 8), NULLREGION);
    qw_select_object(dc, old);
    EXPECT_TRUE(qw_delete_dc(dc));
    for (QwGdiObj o : {bm, white, red, hole, side}) EXPECT_TRUE(qw_delete_object(o));
}

TEST_F(QwRegion, TheUpdateRegionOfTwoRectanglesIsComplex) {
    QwHwnd h = qw_create_window(0, u"QwRegionTest", u"", 0, 0, 0, 40, 40, 0, 0, 0);
    qw_validate_rect(h, nullptr);
    QwRect a{2, 2, 6, 6}, b{20, 10, 30, 12};
    qw_invalidate_rect(h, &a, false);
    qw_invalidate_rect(h, &b, false);
    QwGdiObj rgn = qw_create_rect_rgn(0, 0, 0, 0);
    EXPECT_TRUE(qw_get_update_rgn(h, rgn));
    QwRect box;
    EXPECT_EQ(qw_get_rgn_box_kind(rgn, &box), COMPLEXREGION);
    QwRgnDataHeader head;
    std::vector<QwRect> rects = qwrgn_rects(rgn, &head);
    ASSERT_EQ(rects.size(), 2u);  // no band in common
    EXPECT_TRUE(qwrgn_same(rects[0], a));
    EXPECT_TRUE(qwrgn_same(rects[1], b));
    QwGdiObj both = qw_create_rect_rgn_indirect(&a), rb = qw_create_rect_rgn_indirect(&b);
    qw_combine_rgn(both, both, rb, RGN_OR);
    EXPECT_TRUE(qw_equal_rgn(both, rgn));
    for (QwGdiObj o : {rgn, both, rb}) EXPECT_TRUE(qw_delete_object(o));
    qw_destroy_window(h);
}

TEST_F(QwRegion, AddingPiecesIntoARegionGivesTheSameBandsAsOneUnion) {
    // 150 small rectangles ORed one by one into a region (only the bands each meets change),
    // against the same union made into a region that is neither input.
    QwGdiObj built = qw_create_rect_rgn(0, 0, 0, 0), piece = qw_create_rect_rgn(0, 0, 0, 0);
    QwGdiObj whole = qw_create_rect_rgn(0, 0, 0, 0), copy = qw_create_rect_rgn(0, 0, 0, 0);
    uint32_t seed = 7;
    for (int32_t i = 0; i < 150; ++i) {
        seed = seed * 1103515245u + 12345u;
        int32_t x = int32_t(seed >> 16) % 60, y = int32_t(seed >> 8) % 40, w = 1 + int32_t(seed >> 4) % 9,
                h = 1 + int32_t(seed >> 24) % 5;
        qw_set_rect_rgn(piece, x, y, x + w, y + h);
        int32_t kind = qw_combine_rgn(built, built, piece, RGN_OR);
        qw_combine_rgn(copy, whole, 0, RGN_COPY);
        // The general path: the result is neither input.
        EXPECT_EQ(qw_combine_rgn(whole, copy, piece, RGN_OR), kind) << i;
        ASSERT_TRUE(qw_equal_rgn(built, whole)) << i;
    }
    // Into the second input too.
    qw_set_rect_rgn(piece, 100, 0, 101, 50);
    qw_combine_rgn(piece, built, piece, RGN_OR);
    EXPECT_TRUE(qw_pt_in_region(piece, 100, 49));
    EXPECT_EQ(qw_combine_rgn(copy, piece, built, RGN_DIFF), SIMPLEREGION);
    for (QwGdiObj o : {built, piece, whole, copy}) EXPECT_TRUE(qw_delete_object(o));
}

}  // namespace
