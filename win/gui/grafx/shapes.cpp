// Poly and Rect items of the drawn graphical objects (see shapes.h).
//
// Plan: the pixel pairs of the cache live in workspace arrays that may move when anything is
// allocated (a conversion, a region's handle), so each item's pairs are copied out before they
// are drawn. Each item's pen and brush are selected and put back round it (GrafxItemPens); the
// brush the item replaced is selected back after them, so the DC ends as it began.
#include "gui/grafx/shapes.h"

#include <algorithm>
#include <vector>

#include "controls/edges.h"
#include "err.h"
#include "gui/grafx/images.h"
#include "gui/grafx/markers.h"
#include "gui/grafx/pens.h"
#include "gui/grafx/pixcache.h"
#include "gui/grafx/targets.h"
#include "gui/guiobj.h"
#include "gui/props/colours.h"
#include "host/draw/dc.h"
#include "host/draw/gdiobj.h"
#include "host/draw/region.h"
#include "host/draw/shapes.h"

enum GrafxShapesLine { GRAFX_L_RECT_COUNTS = 21, GRAFX_L_WIDTHS = 22 };
const int32_t GRAFX_FILL_DEFAULT = -4;  // the fill of a Poly or Rect without FStyle
const int EDGE_STYLE_NONE = 0, EDGE_STYLE_DEFAULT = 6;

int32_t grafx_item_line_width(int32_t i) {
    Word n = 0;
    const double *w = grafx_scalars_to_pixels(grafx_value(GRAFX_S_LWIDTH), 0, GRAFX_CACHE_LWIDTH, &n);
    if (!w || n == 0) return 1;
    if (n == 1) return (int32_t)w[0];
    if (n != (Word)grafx_state.item_count && !grafx_state.dc) grafx_raise(EN_LENGTH, GRAFX_L_WIDTHS);
    return (int32_t)w[(Word)i < n ? (Word)i : 0];
}

static void grafx_bounds_add(const QwRect &r) {
    QwRect &b = grafx_state.bounds;
    b.left = std::min(b.left, r.left), b.top = std::min(b.top, r.top);
    b.right = std::max(b.right, r.right), b.bottom = std::max(b.bottom, r.bottom);
}

GrafxItemStyle grafx_item_style(int32_t i, int32_t fill_default) {
    if (grafx_state.flags & DRAW_DRAGGING) return GrafxItemStyle{0, 1, 0, 0, 0, FillItem{-1, 0, 0}};
    GrafxItemStyle s{};
    s.line_style = (int32_t)grafx_item_real(grafx_value(GRAFX_S_LSTYLE), i, 0);
    s.line_width = grafx_item_line_width(i);
    s.fill = grafx_item_fill(grafx_state.object, grafx_value(GRAFX_S_FSTYLE), i, fill_default);
    s.line_color = grafx_item_color(grafx_value(GRAFX_S_FCOL), i);
    s.back_color = grafx_item_color(grafx_value(GRAFX_S_BCOL), i);
    s.fill_color = grafx_item_color(grafx_value(GRAFX_S_FILLCOL), i);
    if (!(s.fill_color & 0xFF)) s.fill_color = s.line_color;
    return s;
}

// ---- Poly ----

void grafx_poly_setup(int cls) {
    if (cls == GRAFX_POLY) grafx_poly_default_size();
    QwHdc dc = grafx_state.dc;
    QwGdiObj old_brush = dc ? qw_select_object(dc, qw_get_stock_object(NULL_BRUSH)) : 0;
    // Several polylines when Points is nested and its first item is nested or a matrix.
    Word *points = ws_is_block(grafx_value(GRAFX_S_POINTS)) ? ws_ptr(grafx_value(GRAFX_S_POINTS)) : nullptr;
    Word *first = points && ws_kind(points) == BK_NESTED && ws_rank(points) == 1 && ws_array_count(points) &&
                          ws_is_block(ws_array_data(points)[0])
                      ? ws_ptr(ws_array_data(points)[0])
                      : nullptr;
    if (first && (ws_kind(first) == BK_NESTED || ws_rank(first) == 2)) {
        Word lines = ws_array_count(points);
        grafx_state.item_count = (int32_t)lines;
        for (Word i = 0; i < lines; i++)  // the value is read again: drawing may move it
            grafx_draw_poly(ws_array_data(ws_ptr(grafx_value(GRAFX_S_POINTS)))[i], (int32_t)i, cls);
    } else if (points && !(ws_kind(points) == BK_NESTED && ws_rank(points) == 0)) {
        grafx_draw_poly(grafx_value(GRAFX_S_POINTS), 0, cls);
    }
    if (old_brush) qw_select_object(dc, old_brush);
}

int grafx_draw_poly(Word points_value, int32_t item, int cls) {
    GraphicsDrawState &s = grafx_state;
    grafx_point_bounds = GRAFX_EMPTY_BOUNDS;
    PixelPairs got = grafx_points_to_pixels(points_value, 0, GRAFX_CACHE_POINTS, item);
    const QwPoint *from = static_cast<const QwPoint *>(got.pairs);
    std::vector<QwPoint> pts(from, from + got.count);
    const QwRect &pb = grafx_point_bounds;
    if (pb.left <= pb.right) s.bounds.left = std::min(s.bounds.left, pb.left), s.bounds.right = std::max(s.bounds.right, pb.right);
    if (pb.top <= pb.bottom) s.bounds.top = std::min(s.bounds.top, pb.top), s.bounds.bottom = std::max(s.bounds.bottom, pb.bottom);
    if (pts.empty()) return 0;
    if (cls == GRAFX_MARKER) {
        bool dragging = (s.flags & DRAW_DRAGGING) != 0;
        double size = -1;
        Word n = 0;
        if (const double *d = grafx_scalars_to_pixels(grafx_value(GRAFX_S_SIZE), 1, GRAFX_CACHE_SIZE, &n); d && n)
            size = d[n == 1 ? 0 : std::min<Word>((Word)item, n - 1)];
        uint32_t colour = dragging ? 0 : grafx_item_color(grafx_value(GRAFX_S_FCOL), item);
        FillItem style = grafx_item_fill(s.object, grafx_value(GRAFX_S_FSTYLE), item, dragging ? -1 : GRAFX_FILL_DEFAULT);
        return grafx_draw_markers(pts.data(), (int32_t)pts.size(), colour, style, size);
    }
    if (cls != GRAFX_POLY) return 0;
    GrafxItemStyle st = grafx_item_style(item, GRAFX_FILL_DEFAULT);
    if (s.flags & DRAW_DRAGGING) st.fill.style = GRAFX_FILL_DEFAULT;
    int32_t n = (int32_t)pts.size();
    if (!s.dc) {
        grafx_polygon_fill_region(pts.data(), n, st.fill, st.line_width);
        return 0;
    }
    GrafxItemPens pens(st.line_style, st.line_color, st.back_color, st.fill_color, st.line_width, st.fill);
    grafx_polygon_fill_region(pts.data(), n, st.fill, st.line_width);
    bool open = st.fill.style == -1 || st.fill.style == -2 || st.fill.style == -4;
    if (n < 2) return 0;
    return open ? qw_polyline(s.dc, pts.data(), n) : qw_polygon(s.dc, pts.data(), n);
}

// ---- Rect ----

// Pairs of a cache slot copied out (count pairs of x, y).
static std::vector<double> grafx_real_pairs(int value_slot, int is_size, int cache_slot, int entry) {
    Word value = grafx_value(value_slot);
    if (!ws_is_block(value)) return {};
    PixelPairs got = grafx_pairs_to_pixels_real(value, is_size, cache_slot, entry);
    const double *d = static_cast<const double *>(got.pairs);
    return std::vector<double>(d, d + 2 * (size_t)got.count);
}

void grafx_rect_setup() {
    std::vector<double> points = grafx_real_pairs(GRAFX_S_POINTS, 0, GRAFX_CACHE_POINTS, 0);
    std::vector<double> sizes = grafx_real_pairs(GRAFX_S_SIZE, 1, GRAFX_CACHE_SIZE, -1);
    std::vector<double> radii = grafx_real_pairs(GRAFX_S_RADIUS, 1, GRAFX_CACHE_RADIUS, -1);
    int32_t p = (int32_t)(points.size() / 2), z = (int32_t)(sizes.size() / 2), r = (int32_t)(radii.size() / 2);
    if (p >= 2 && z >= 2 && p != z) grafx_raise(EN_LENGTH, GRAFX_L_RECT_COUNTS);
    int32_t n = std::max(p, z);
    if (r >= 2 && r != n) grafx_raise(EN_LENGTH, GRAFX_L_RECT_COUNTS);
    grafx_state.item_count = n;
    grafx_state.bounds = GRAFX_EMPTY_BOUNDS;
    grafx_draw_rect_items({points.data(), p}, {sizes.data(), z}, {radii.data(), r});
}

static const double *grafx_pair_of(GrafxPairsIn in, int32_t i) {
    static const double none[2] = {0, 0};
    if (in.count == 0) return none;
    return in.pairs + 2 * (in.count == 1 ? 0 : i);
}

int grafx_draw_rect_items(GrafxPairsIn positions, GrafxPairsIn sizes, GrafxPairsIn radii) {
    for (int32_t i = 0; i < grafx_state.item_count; i++) {
        GrafxItemStyle st = grafx_item_style(i, GRAFX_FILL_DEFAULT);
        grafx_draw_rect(grafx_pair_of(positions, i), grafx_pair_of(sizes, i), radii.count ? grafx_pair_of(radii, i) : nullptr,
                        st.line_style, st.line_color, st.back_color, st.fill_color, st.line_width, st.fill);
    }
    return 1;
}

int grafx_draw_rect(const double position[2], const double size[2], const double radius[2], int32_t line_style,
                    uint32_t line_color, uint32_t back_color, uint32_t fill_color, int32_t line_width,
                    FillItem fill_item) {
    GraphicsDrawState &s = grafx_state;
    bool plain = !radius || (radius[0] == 0 && radius[1] == 0);
    int32_t rx = plain ? 0 : grafx_round(radius[0]), ry = plain ? 0 : grafx_round(radius[1]);
    QwRect r{grafx_round(position[0]), grafx_round(position[1]), grafx_round(position[0] + size[0]),
             grafx_round(position[1] + size[1])};
    if (r.left > r.right) std::swap(r.left, r.right);
    if (r.top > r.bottom) std::swap(r.top, r.bottom);
    QwHdc dc = s.dc;
    QwGdiObj old_brush = dc ? qw_select_object(dc, qw_get_stock_object(NULL_BRUSH)) : 0;
    int drawn = 0;
    {
        GrafxItemPens pens(line_style, line_color, back_color, fill_color, line_width, fill_item);
        auto figure = [&] {
            int edge = plain ? gui_edge_style_raw(s.object) : EDGE_STYLE_NONE;
            if (!plain) return (int)qw_round_rect(dc, r.left, r.top, r.right, r.bottom, rx, ry);
            if (edge != EDGE_STYLE_NONE && edge != EDGE_STYLE_DEFAULT) return grafx_edge_rect(dc, r, line_width, edge, 1);
            return (int)qw_rectangle(dc, r.left, r.top, r.right, r.bottom);
        };
        bool collect = (s.flags & DRAW_COLLECT_REGION) && s.region;
        if (collect || fill_item.is_picture) {
            QwGdiObj shape = plain ? qw_create_rect_rgn_indirect(&r) : qw_create_round_rect_rgn(r.left, r.top, r.right, r.bottom, rx, ry);
            // The picture inside: clipped to the shape, or the figure painted with its pattern
            // brush (and no pen); the outline follows over the hollow brush.
            if (fill_item.is_picture && dc) {
                if (grafx_picture_needs_clip(fill_item)) {
                    grafx_fill_region_picture(shape, fill_item);
                } else {
                    grafx_select_pattern(true, (Word)fill_item.picture);
                    figure();
                    grafx_select_pattern(false, 0);
                }
            }
            if (collect) grafx_add_region(shape, r);  // an empty first rectangle adds itself, widened
            else if (shape) qw_delete_object(shape);
        }
        if (dc) drawn = figure();
    }
    if (old_brush) qw_select_object(dc, old_brush);
    grafx_bounds_add(r);
    return drawn;
}

int grafx_edge_rect(QwHdc dc, QwRect rect, int32_t width, int edge_style, int fill_inside) {
    int32_t half = width >> 1;
    rect = QwRect{rect.left - half, rect.top - half, rect.right + half, rect.bottom + half};
    gdi_draw_edge(dc, &rect, edge_style, width, 1, 0);
    if (fill_inside) {
        QwGdiObj old_pen = qw_select_object(dc, qw_get_stock_object(NULL_PEN));
        qw_rectangle(dc, rect.left + width, rect.top + width, std::max(rect.left + width, rect.right - width + 1),
                     std::max(rect.top + width, rect.bottom - width + 1));
        if (old_pen) qw_select_object(dc, old_pen);
    }
    return 1;
}
