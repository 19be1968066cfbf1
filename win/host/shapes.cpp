// qwin's shape primitives (see shapes.h).
#include "host/shapes.h"

#include <algorithm>
#include <cstdlib>
#include <vector>

#include "host/blit.h"
#include "host/dc.h"
#include "host/gdiobj.h"
#include "host/region.h"

namespace {

// The on and off runs of each cosmetic style, in pixels, from PS_DASH on.
struct ShapeDashes {
    int32_t n;
    int32_t runs[6];
};
const ShapeDashes ShapeDashTable[] = {
    {2, {18, 6}}, {2, {3, 3}}, {4, {9, 6, 3, 6}}, {6, {9, 3, 3, 3, 3, 3}},
};

// The pen and brush of a DC, resolved.
struct ShapePen {
    int32_t style, width;
    QwColor color;
};
struct ShapeState {
    GdiTarget t;
    ShapePen pen;
    int32_t brush_style;
    QwColor brush;
};

bool shape_state(QwHdc dc, ShapeState *s) {
    if (!gdi_target(dc, &s->t)) return false;
    s->pen = {PS_SOLID, 1, 0};
    if (GdiObject *p = gdi_objects.get(s->t.dc->state.pen); p && p->kind == GDI_PEN)
        s->pen = {p->style, p->width < 1 ? 1 : p->width, p->color};
    s->brush_style = BS_SOLID;
    s->brush = QW_RGB(255, 255, 255);
    if (GdiObject *b = gdi_objects.get(s->t.dc->state.brush); b && b->kind == GDI_BRUSH) {
        s->brush_style = b->style;
        s->brush = b->color;
    }
    return true;
}

QwPoint shape_device(const ShapeState &s, QwPoint p) {
    QwPoint d = gdi_lp_to_dp(s.t.dc, p);
    return {d.x + s.t.dc->origin.x, d.y + s.t.dc->origin.y};
}

int32_t shape_round_div(int64_t a, int64_t b) {  // a / b rounded half away from zero, b > 0
    return int32_t(a >= 0 ? (2 * a + b) / (2 * b) : -((-2 * a + b) / (2 * b)));
}

// The pixels of a cosmetic line from a to b (b left out), split into the pen's dashes and
// the gaps between them; phase carries the pattern on from the previous segment.
void shape_line_pixels(QwPoint a, QwPoint b, int32_t style, int64_t *phase, QwRgnRects *on, QwRgnRects *off) {
    int64_t dx = int64_t(b.x) - a.x, dy = int64_t(b.y) - a.y;
    int64_t n = std::max(std::llabs(dx), std::llabs(dy));
    const ShapeDashes *d = style >= PS_DASH && style <= PS_DASHDOTDOT ? &ShapeDashTable[style - PS_DASH] : nullptr;
    int32_t period = 0;
    if (d)
        for (int32_t i = 0; i < d->n; ++i) period += d->runs[i];
    for (int64_t i = 0; i < n; ++i, ++*phase) {
        int32_t x = a.x + shape_round_div(i * dx, n), y = a.y + shape_round_div(i * dy, n);
        bool lit = true;
        if (d) {
            int64_t at = *phase % period;
            int32_t k = 0;
            while (at >= d->runs[k]) at -= d->runs[k++];
            lit = k % 2 == 0;
        }
        (lit ? on : off)->rects.push_back({x, y, x + 1, y + 1});
    }
}

// Paints pixels (surface coordinates) with c through the ROP2 under the target's clip.
void shape_paint(ShapeState &s, QwRgnRects pixels, QwColor c, int32_t rop2, QwRect *changed) {
    QwRgnRects clipped;
    gdi_rgn_canon(pixels);
    if (!gdi_rgn_combine(pixels, s.t.clip, RGN_AND, &clipped) || clipped.rects.empty()) return;
    uint8_t table = qw_rop2_table(rop2);
    qw_surface_flush(s.t.surface);
    for (const QwRect &r : clipped.rects) {
        QwRect b = gdi_rect_and(r, {0, 0, s.t.surface->width, s.t.surface->height});
        for (int32_t y = b.top; y < b.bottom; ++y)
            qw_rop_span(table, qw_surface_row(s.t.surface, y) + b.left, nullptr, qw_color_word(c), size_t(b.right - b.left));
    }
    qw_surface_dirty(s.t.surface);
    QwRect box = gdi_rgn_box(clipped);
    *changed = gdi_rect_empty(*changed) ? box
                                        : QwRect{std::min(changed->left, box.left), std::min(changed->top, box.top),
                                                 std::max(changed->right, box.right), std::max(changed->bottom, box.bottom)};
}

QwDraw shape_record(const ShapeState &s, QwShapeKind kind, std::vector<QwPoint> points) {
    QwDraw rec{QW_DRAW_SHAPE, {}, gdi_rgn_box(s.t.clip), {s.pen.color, s.brush_style == BS_SOLID ? s.brush : CLR_INVALID,
                                                          s.t.dc->state.bk, CLR_INVALID, CLR_INVALID},
               0, 0, {}, 0, 0, 0};
    rec.shape = kind;
    rec.points = std::move(points);
    rec.pen_style = s.pen.style;
    rec.pen_width = s.pen.width;
    rec.brush_style = s.brush_style;
    rec.rop2 = s.t.dc->state.rop2;
    rec.bk_mode = s.t.dc->state.bk_mode;
    return rec;
}

void shape_done(ShapeState &s, QwDraw &rec, const QwRect &changed) {
    QwRect box{0, 0, 0, 0};
    for (const QwPoint &p : rec.points) {
        QwRect one{p.x, p.y, p.x + 1, p.y + 1};
        box = gdi_rect_empty(box) ? one
                                  : QwRect{std::min(box.left, one.left), std::min(box.top, one.top),
                                           std::max(box.right, one.right), std::max(box.bottom, one.bottom)};
    }
    rec.box = box;
    gdi_target_changed(&s.t, changed, &rec);
}

// Lines through pts (device), closed when asked, with the pen and its style.
void shape_lines(ShapeState &s, const std::vector<QwPoint> &pts, bool closed, QwRect *changed) {
    if (s.pen.style == PS_NULL) return;
    QwRgnRects on, off;
    int64_t phase = 0;
    size_t n = pts.size();
    for (size_t i = 0; i + 1 < n + (closed ? 1 : 0); ++i) shape_line_pixels(pts[i], pts[(i + 1) % n], s.pen.style, &phase, &on, &off);
    shape_paint(s, on, s.pen.color, s.t.dc->state.rop2, changed);
    if (s.t.dc->state.bk_mode == OPAQUE) shape_paint(s, off, s.t.dc->state.bk, s.t.dc->state.rop2, changed);
}

// A closed shape of the box (device corners) with its pixel set made by make.
bool shape_closed(QwHdc dc, QwShapeKind kind, QwRect lr, QwPoint corner,
                  bool (*make)(const QwRect &, QwPoint, QwRgnRects *)) {
    ShapeState s;
    if (!shape_state(dc, &s)) return false;
    QwPoint a = shape_device(s, {lr.left, lr.top}), b = shape_device(s, {lr.right, lr.bottom});
    QwRect box{std::min(a.x, b.x), std::min(a.y, b.y), std::max(a.x, b.x), std::max(a.y, b.y)};
    QwRgnRects whole, inner, ring, fill;
    int32_t w = s.pen.style == PS_NULL ? 0 : s.pen.width;
    QwRect shrunk{box.left + w, box.top + w, box.right - w, box.bottom - w};
    if (!make(box, corner, &whole) || !make(shrunk, corner, &inner) || !gdi_rgn_combine(whole, inner, RGN_DIFF, &ring))
        return false;
    QwRect changed{0, 0, 0, 0};
    if (s.brush_style == BS_SOLID) shape_paint(s, inner, s.brush, s.t.dc->state.rop2, &changed);
    if (w) shape_paint(s, ring, s.pen.color, s.t.dc->state.rop2, &changed);
    std::vector<QwPoint> pts{{box.left, box.top}, {box.right, box.bottom}};
    if (kind == QW_SHAPE_ROUNDRECT) pts.push_back(corner);
    QwDraw rec = shape_record(s, kind, pts);
    shape_done(s, rec, changed);
    return true;
}

bool shape_rect_set(const QwRect &box, QwPoint, QwRgnRects *out) {
    out->rects.clear();
    if (!gdi_rect_empty(box)) out->rects.push_back(box);
    return true;
}


bool shape_round_set(const QwRect &box, QwPoint corner, QwRgnRects *out) {
    out->rects.clear();
    if (gdi_rect_empty(box)) return true;
    QwGdiObj r = corner.x < 0 ? qw_create_elliptic_rgn(box.left, box.top, box.right, box.bottom)
                              : qw_create_round_rect_rgn(box.left, box.top, box.right, box.bottom, corner.x, corner.y);
    GdiObject *o = gdi_objects.get(r);
    if (!o) return false;
    *out = o->rgn;
    qw_delete_object(r);
    return true;
}

bool shape_poly(QwHdc dc, const QwPoint *pts, int32_t n, bool polygon) {
    ShapeState s;
    if (!pts || n < 2 || !shape_state(dc, &s)) return false;
    std::vector<QwPoint> dev;
    for (int32_t i = 0; i < n; ++i) dev.push_back(shape_device(s, pts[i]));
    QwRect changed{0, 0, 0, 0};
    if (polygon && s.brush_style == BS_SOLID) {
        QwGdiObj r = qw_create_polygon_rgn(dev.data(), n, s.t.dc->state.poly_fill);
        GdiObject *o = gdi_objects.get(r);
        if (!o) return false;
        shape_paint(s, o->rgn, s.brush, s.t.dc->state.rop2, &changed);
        qw_delete_object(r);
    }
    shape_lines(s, dev, polygon, &changed);
    QwDraw rec = shape_record(s, polygon ? QW_SHAPE_POLYGON : QW_SHAPE_LINE, dev);
    shape_done(s, rec, changed);
    return true;
}

}  // namespace

bool qw_move_to_ex(QwHdc dc, int32_t x, int32_t y, QwPoint *old) {
    GdiDc *d = gdi_dcs.get(dc);
    if (!d) return false;
    if (old) *old = d->state.pos;
    d->state.pos = {x, y};
    return true;
}

bool qw_get_current_position_ex(QwHdc dc, QwPoint *p) {
    GdiDc *d = gdi_dcs.get(dc);
    if (!d || !p) return false;
    *p = d->state.pos;
    return true;
}

bool qw_line_to(QwHdc dc, int32_t x, int32_t y) {
    GdiDc *d = gdi_dcs.get(dc);
    if (!d) return false;
    QwPoint pts[2] = {d->state.pos, {x, y}};
    if (!shape_poly(dc, pts, 2, false)) return false;
    d->state.pos = {x, y};
    return true;
}

bool qw_polyline(QwHdc dc, const QwPoint *pts, int32_t n) { return shape_poly(dc, pts, n, false); }
bool qw_polygon(QwHdc dc, const QwPoint *pts, int32_t n) { return shape_poly(dc, pts, n, true); }

int32_t qw_set_poly_fill_mode(QwHdc dc, int32_t mode) {
    GdiDc *d = gdi_dcs.get(dc);
    if (!d || (mode != ALTERNATE && mode != WINDING)) return 0;
    int32_t old = d->state.poly_fill;
    d->state.poly_fill = mode;
    return old;
}

int32_t qw_get_poly_fill_mode(QwHdc dc) {
    GdiDc *d = gdi_dcs.get(dc);
    return d ? d->state.poly_fill : 0;
}

bool qw_rectangle(QwHdc dc, int32_t left, int32_t top, int32_t right, int32_t bottom) {
    return shape_closed(dc, QW_SHAPE_RECT, {left, top, right, bottom}, {0, 0}, shape_rect_set);
}

bool qw_round_rect(QwHdc dc, int32_t left, int32_t top, int32_t right, int32_t bottom, int32_t cx, int32_t cy) {
    return shape_closed(dc, QW_SHAPE_ROUNDRECT, {left, top, right, bottom}, {std::abs(cx), std::abs(cy)}, shape_round_set);
}

bool qw_ellipse(QwHdc dc, int32_t left, int32_t top, int32_t right, int32_t bottom) {
    return shape_closed(dc, QW_SHAPE_ELLIPSE, {left, top, right, bottom}, {-1, -1}, shape_round_set);
}

QwColor qw_set_pixel(QwHdc dc, int32_t x, int32_t y, QwColor c) {
    ShapeState s;
    if (!shape_state(dc, &s)) return CLR_INVALID;
    QwPoint p = shape_device(s, {x, y});
    QwRgnRects one{{{p.x, p.y, p.x + 1, p.y + 1}}};
    QwRect changed{0, 0, 0, 0};
    shape_paint(s, one, c & 0xFFFFFF, R2_COPYPEN, &changed);
    if (gdi_rect_empty(changed)) return CLR_INVALID;
    QwDraw rec = shape_record(s, QW_SHAPE_PIXEL, {p});
    rec.colors[0] = c & 0xFFFFFF;
    shape_done(s, rec, changed);
    return c & 0xFFFFFF;
}

bool qw_invert_rect(QwHdc dc, const QwRect *r) {
    ShapeState s;
    if (!r || !shape_state(dc, &s)) return false;
    QwPoint a = shape_device(s, {r->left, r->top}), b = shape_device(s, {r->right, r->bottom});
    QwRect box{std::min(a.x, b.x), std::min(a.y, b.y), std::max(a.x, b.x), std::max(a.y, b.y)};
    QwRect changed{0, 0, 0, 0};
    QwRgnRects all;
    if (!gdi_rect_empty(box)) all.rects.push_back(box);
    shape_paint(s, all, 0, R2_NOT, &changed);
    QwDraw rec = shape_record(s, QW_SHAPE_INVERT, {{box.left, box.top}, {box.right, box.bottom}});
    rec.rop2 = R2_NOT;
    shape_done(s, rec, changed);
    return true;
}
