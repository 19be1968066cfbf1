// Ellipse and Circle items of the drawn graphical objects (see ellipse.h).
//
// Plan: the pixel pairs are copied out of the cache before drawing (a region's handle may move
// workspace arrays). An item's region is its elliptic region for a full ellipse, else the
// region of its chord or pie made through a path on the screen's DC, so the hit region holds
// the pixels the shape paints. The item count is worked out from the values on every pass
// (Points, Start, End and LWidth or Radius), the same count the measuring of ⎕WC and ⎕WS gave.
#include "gui/grafx/ellipse.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <vector>

#include "err.h"
#include "gui/grafx/pens.h"
#include "gui/grafx/pixcache.h"
#include "gui/grafx/shapes.h"
#include "gui/grafx/targets.h"
#include "gui/guiobj.h"
#include "host/draw/bitmap.h"
#include "host/draw/blit.h"
#include "host/draw/dc.h"
#include "host/draw/gdiobj.h"
#include "host/draw/region.h"
#include "host/draw/shapes.h"

enum GrafxEllipseLine { GRAFX_L_ELLIPSE_COUNTS = 41 };
const double GRAFX_TURN = 2 * M_PI, GRAFX_FULL_TURN_TOLERANCE = 1e-14;
const uint32_t GRAFX_ELLIPSE_RADIUS_BITS = 0x180;
const int GRAFX_ELLIPSE_RADIUS_SHIFT = 7;
// RadiusMode codes: ¯1 narrows an even diameter at the left and top, 1 widens it at the right
// and bottom.
const uint32_t GRAFX_RADIUS_LESS = 1, GRAFX_RADIUS_MORE = 3;

void grafx_ellipse_setup(int cls) {
    GraphicsDrawState &s = grafx_state;
    std::vector<double> points, sizes;
    if (Word v = grafx_value(GRAFX_S_POINTS); ws_is_block(v)) {
        PixelPairs p = grafx_pairs_to_pixels_real(v, 0, GRAFX_CACHE_POINTS, 0);
        const double *d = static_cast<const double *>(p.pairs);
        points.assign(d, d + 2 * (size_t)p.count);
    }
    if (cls == GRAFX_CIRCLE) {
        Word n = 0;
        grafx_scalars_to_pixels(grafx_value(GRAFX_S_RADIUS), 0, GRAFX_CACHE_SIZE, &n);
    } else if (Word v = grafx_value(GRAFX_S_SIZE); ws_is_block(v)) {
        PixelPairs p = grafx_pairs_to_pixels_real(v, 1, GRAFX_CACHE_SIZE, -1);
        const double *d = static_cast<const double *>(p.pairs);
        sizes.assign(d, d + 2 * (size_t)p.count);
    }
    int32_t np = (int32_t)(points.size() / 2), ns = (int32_t)(sizes.size() / 2);
    if (np >= 2 && ns >= 2 && np != ns) grafx_raise(EN_LENGTH, GRAFX_L_ELLIPSE_COUNTS);
    // The count as measuring takes it (grafx_count_items answers the Points count on a DC).
    QwHdc dc = s.dc;
    s.dc = 0;
    int32_t count = grafx_count_items(cls, std::max(np, ns));
    s.dc = dc;
    s.item_count = count;
    s.bounds = GRAFX_EMPTY_BOUNDS;
    grafx_ellipse_items(cls, points.data(), np, sizes.data(), ns);
}

// The pair of item i: the only one, or item i.
static const double *grafx_pair_at(const double *pairs, int32_t n, int32_t i) {
    static const double none[2] = {0, 0};
    return n == 0 ? none : pairs + 2 * (n == 1 ? 0 : std::min(i, n - 1));
}

void grafx_ellipse_items(int cls, const double *points, int32_t n_points, const double *sizes, int32_t n_sizes) {
    GraphicsDrawState &s = grafx_state;
    QwHdc dc = s.dc;
    uint8_t *record = gui_object_find(s.object);
    uint32_t radius_mode = record ? (gui_rec_flags(record) & GRAFX_ELLIPSE_RADIUS_BITS) >> GRAFX_ELLIPSE_RADIUS_SHIFT : 0;
    double aspect = grafx_scale.aspect > 0 ? grafx_scale.aspect : 1;
    QwGdiObj old_brush = 0;
    double prev_end = GRAFX_TURN;
    for (int32_t i = 0; i < s.item_count; i++) {
        int32_t arc = (int32_t)grafx_item_real(grafx_value(GRAFX_S_ARCMODE), i, 0);
        double start = grafx_item_real(grafx_value(GRAFX_S_START), i, prev_end);
        double next_start = grafx_item_real(grafx_value(GRAFX_S_START), i + 1 < s.item_count ? i + 1 : 0, -1);
        if (next_start == -1) next_start = 0;
        double end = grafx_item_real(grafx_value(GRAFX_S_END), i, next_start);
        prev_end = end;
        GrafxItemStyle st = grafx_item_style(i, -1);
        if (s.flags & DRAW_DRAGGING) st.line_width = 0;
        if (dc) {
            QwGdiObj replaced = qw_select_object(dc, qw_get_stock_object(NULL_BRUSH));
            if (!old_brush) old_brush = replaced;
        }
        const double *at = grafx_pair_at(points, n_points, i);
        double x = at[0], y = at[1];
        QwRect r;
        if (cls == GRAFX_CIRCLE) {
            Word n = 0;
            const double *radii = grafx_scalars_to_pixels(grafx_value(GRAFX_S_RADIUS), 0, GRAFX_CACHE_SIZE, &n);
            double rx = radii && n ? radii[n == 1 ? 0 : std::min<Word>((Word)i, n - 1)] : 0, ry = aspect * rx;
            if (radius_mode) x = grafx_round(x), y = grafx_round(y);
            r = QwRect{grafx_round(x - rx), grafx_round(y - ry), grafx_round(x + rx), grafx_round(y + ry)};
        } else {
            const double *size = grafx_pair_at(sizes, n_sizes, i);
            r = QwRect{grafx_round(x), grafx_round(y), grafx_round(x + size[0]), grafx_round(y + size[1])};
        }
        if (r.left > r.right) std::swap(r.left, r.right);
        if (r.top > r.bottom) std::swap(r.top, r.bottom);
        if (cls == GRAFX_CIRCLE) {
            bool even_w = (r.right - r.left) % 2 == 0, even_h = (r.bottom - r.top) % 2 == 0;
            if (radius_mode == GRAFX_RADIUS_LESS) r.left += even_w, r.top += even_h;
            if (radius_mode == GRAFX_RADIUS_MORE) r.right += even_w, r.bottom += even_h;
        }
        QwRect &b = s.bounds;
        b = QwRect{std::min(b.left, r.left), std::min(b.top, r.top), std::max(b.right, r.right), std::max(b.bottom, r.bottom)};
        GrafxItemPens pens(st.line_style, st.line_color, st.back_color, st.fill_color, st.line_width, st.fill);
        double turn = std::abs(start - end);
        int type = turn < GRAFX_FULL_TURN_TOLERANCE || GRAFX_TURN - turn < GRAFX_FULL_TURN_TOLERANCE ? GRAFX_SHAPE_ELLIPSE : arc;
        QwPoint p1{0, 0}, p2{0, 0};
        if (type != GRAFX_SHAPE_ELLIPSE) {
            int32_t w = r.right - r.left, h = r.bottom - r.top;
            double cx = r.left + w / 2.0 - (w % 2 == 0), cy = r.top + h / 2.0 - (h % 2 == 0);
            p1 = QwPoint{(int32_t)(std::cos(start) * w / 2 + cx), (int32_t)(cy - std::sin(start) * h / 2)};
            p2 = QwPoint{(int32_t)(std::cos(end) * w / 2 + cx), (int32_t)(cy - std::sin(end) * h / 2)};
        }
        grafx_draw_shape(type, r, p1, p2, st.fill);
    }
    if (old_brush) qw_select_object(dc, old_brush);
}

bool grafx_pie_or_nothing(QwHdc dc, const QwRect &r, QwPoint p1, QwPoint p2) {
    if (r.left == r.right || r.top == r.bottom) return true;
    return qw_pie(dc, r.left, r.top, r.right, r.bottom, p1.x, p1.y, p2.x, p2.y);
}

QwGdiObj grafx_path_region(const QwRect &r, QwPoint p1, QwPoint p2, bool pie) {
    if (pie && (r.left == r.right || r.top == r.bottom)) return 0;  // nothing drawn
    QwHdc screen = qw_get_dc(0);
    if (!screen) return 0;
    qw_begin_path(screen);
    bool drawn = pie ? grafx_pie_or_nothing(screen, r, p1, p2) : qw_chord(screen, r.left, r.top, r.right, r.bottom, p1.x, p1.y, p2.x, p2.y);
    qw_end_path(screen);
    QwGdiObj region = drawn ? qw_path_to_region(screen) : 0;
    if (!region) qw_abort_path(screen);
    qw_release_dc(0, screen);
    return region;
}

// A chord or pie outlined or filled with the DC's pen and brush (a pie of no width or height
// draws nothing).
static void grafx_chord_or_pie(QwHdc dc, int type, const QwRect &r, QwPoint p1, QwPoint p2) {
    if (type == GRAFX_SHAPE_PIE) grafx_pie_or_nothing(dc, r, p1, p2);
    else qw_chord(dc, r.left, r.top, r.right, r.bottom, p1.x, p1.y, p2.x, p2.y);
}

// A w by h bitmap compatible with dc, white with the chord or pie black on it at (0, 0); 0
// without a DC.
static QwGdiObj grafx_shape_mask(QwHdc dc, int type, const QwRect &r, QwPoint p1, QwPoint p2) {
    int32_t w = r.right - r.left, h = r.bottom - r.top;
    QwHdc mem = dc ? qw_create_compatible_dc(dc) : 0;
    if (!mem) return 0;
    QwGdiObj mask = qw_create_compatible_bitmap(dc, w, h);
    QwGdiObj old_bitmap = qw_select_object(mem, mask);
    QwGdiObj old_brush = qw_select_object(mem, qw_get_stock_object(BLACK_BRUSH));
    QwRect all{0, 0, w, h};
    qw_fill_rect(mem, &all, qw_get_stock_object(WHITE_BRUSH));
    QwPoint q1{p1.x - r.left, p1.y - r.top}, q2{p2.x - r.left, p2.y - r.top};
    grafx_chord_or_pie(mem, type, all, q1, q2);
    qw_select_object(mem, old_brush);
    qw_select_object(mem, old_bitmap);
    qw_delete_dc(mem);
    return mask;
}

// The picture tiled inside a chord or pie on a screen or bitmap DC, the pixels outside left as
// they were: masks composited in w by h bitmaps and the result copied to the rectangle.
static void grafx_composite_picture(QwHdc dc, int type, const QwRect &r, QwPoint p1, QwPoint p2, FillItem fill) {
    int32_t w = r.right - r.left, h = r.bottom - r.top;
    if (w <= 0 || h <= 0) return;
    QwGdiObj mask = grafx_shape_mask(dc, type, r, p1, p2);
    QwHdc mask_dc = qw_create_compatible_dc(dc), a_dc = qw_create_compatible_dc(dc), b_dc = qw_create_compatible_dc(dc);
    QwGdiObj a = qw_create_compatible_bitmap(dc, w, h), b = qw_create_compatible_bitmap(dc, w, h);
    if (mask && mask_dc && a_dc && b_dc && a && b) {
        QwGdiObj old_mask = qw_select_object(mask_dc, mask), old_a = qw_select_object(a_dc, a), old_b = qw_select_object(b_dc, b);
        qw_bit_blt(a_dc, 0, 0, w, h, mask_dc, 0, 0, NOTSRCCOPY);  // white inside, black outside
        QwRect all{0, 0, w, h};
        grafx_draw_picture(b_dc, &all, (Word)fill.picture, PIC_TILE, 0, false);
        qw_bit_blt(mask_dc, 0, 0, w, h, b_dc, 0, 0, SRCPAINT);     // the picture inside, white outside
        qw_bit_blt(a_dc, 0, 0, w, h, dc, r.left, r.top, SRCPAINT); // white inside, the old pixels outside
        qw_bit_blt(a_dc, 0, 0, w, h, mask_dc, 0, 0, SRCAND);       // the picture inside, the old outside
        qw_bit_blt(dc, r.left, r.top, w, h, a_dc, 0, 0, SRCCOPY);
        qw_select_object(mask_dc, old_mask), qw_select_object(a_dc, old_a), qw_select_object(b_dc, old_b);
    }
    for (QwHdc m : {mask_dc, a_dc, b_dc})
        if (m) qw_delete_dc(m);
    for (QwGdiObj g : {mask, a, b})
        if (g) qw_delete_object(g);
}

void grafx_draw_shape(int type, const QwRect &r, QwPoint p1, QwPoint p2, FillItem fill) {
    GraphicsDrawState &s = grafx_state;
    QwHdc dc = s.dc;
    // The region takes the last row and column in (a rectangle already at the edge of the
    // coordinate range keeps its edge).
    auto past = [](int32_t v) { return v < INT32_MAX ? v + 1 : v; };
    QwGdiObj shape = qw_create_elliptic_rgn(r.left, r.top, past(r.right), past(r.bottom));
    // An arc's region is its chord's.
    QwGdiObj path = 0;
    bool path_made = false;
    auto exact = [&] {
        if (!path_made) path = type != GRAFX_SHAPE_ELLIPSE ? grafx_path_region(r, p1, p2, type == GRAFX_SHAPE_PIE) : 0;
        path_made = true;
        return path;
    };
    bool known = type >= GRAFX_SHAPE_ARC && type <= GRAFX_SHAPE_ELLIPSE;  // another ArcMode draws nothing
    if (dc && known && type == GRAFX_SHAPE_ARC) {
        qw_arc(dc, r.left, r.top, r.right, r.bottom, p1.x, p1.y, p2.x, p2.y);
    } else if (dc && known && !fill.is_picture) {
        if (type == GRAFX_SHAPE_ELLIPSE) qw_ellipse(dc, r.left, r.top, r.right, r.bottom);
        else grafx_chord_or_pie(dc, type, r, p1, p2);
    } else if (dc && known && type == GRAFX_SHAPE_ELLIPSE) {
        grafx_fill_region_picture(shape, fill);
        qw_ellipse(dc, r.left, r.top, r.right, r.bottom);
    } else if (dc && known) {
        // The picture inside the chord or pie, then its outline over the hollow brush.
        QwGdiObj hollow = qw_get_stock_object(NULL_BRUSH);
        QwGdiObj old_brush = 0;
        if (!(s.flags & (DRAW_TO_PRINTER | DRAW_TO_METAFILE))) {
            grafx_composite_picture(dc, type, r, p1, p2, fill);
            old_brush = qw_select_object(dc, hollow);
        } else if (grafx_picture_needs_clip(fill)) {
            grafx_fill_region_picture(exact(), fill);
            old_brush = qw_select_object(dc, hollow);
        } else {
            grafx_select_pattern(true, (Word)fill.picture);
            grafx_chord_or_pie(dc, type, r, p1, p2);
            grafx_select_pattern(false, 0);
        }
        grafx_chord_or_pie(dc, type, r, p1, p2);
        if (old_brush) qw_select_object(dc, old_brush);
    }
    if ((s.flags & DRAW_COLLECT_REGION) && s.region) {
        if (QwGdiObj p = exact()) {
            if (shape) qw_delete_object(shape);
            shape = p;
            path = 0;
        }
        if (shape) qw_combine_rgn(s.region, s.region, shape, RGN_OR);
    }
    if (shape) qw_delete_object(shape);
    if (path) qw_delete_object(path);
}
