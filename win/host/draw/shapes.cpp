// qwin's shape primitives (see shapes.h).
#include "host/draw/shapes.h"

#include <cairo.h>

#include <algorithm>
#include <cstdlib>
#include <initializer_list>
#include <vector>

#include "host/draw/blit.h"
#include "host/draw/dc.h"
#include "host/draw/gdiobj.h"
#include "host/draw/metafile.h"
#include "host/draw/region.h"

namespace {

// The on and off runs of each cosmetic style in pixels (geometric pens: times the width).
struct ShapeDashes {
    int32_t style, n;
    int32_t runs[6];
};
const ShapeDashes ShapeDashTable[] = {
    {PS_DASH, 2, {18, 6}},
    {PS_DOT, 2, {3, 3}},
    {PS_DASHDOT, 4, {9, 6, 3, 6}},
    {PS_DASHDOTDOT, 6, {9, 3, 3, 3, 3, 3}},
    {int32_t(PS_ALTERNATE), 2, {1, 1}},
};

const ShapeDashes *shape_dashes(int32_t style) {
    for (const ShapeDashes &d : ShapeDashTable)
        if (d.style == style) return &d;
    return nullptr;
}

// The pen and brush of a DC, resolved.
struct ShapePen {
    int32_t style, width;
    QwColor color;
    bool geometric;
    uint32_t ends;
};
struct ShapeState {
    GdiTarget t;
    ShapePen pen;
    int32_t brush_style;
    QwColor brush;
    const GdiObject *pattern;  // a hatch or DIB pattern brush, null for others
};

bool shape_state(QwHdc dc, ShapeState *s) {
    if (!gdi_target(dc, &s->t)) return false;
    s->pen = {PS_SOLID, 1, 0, false, 0};
    if (GdiObject *p = gdi_objects.get(s->t.dc->state.pen); p && p->kind == GDI_PEN)
        s->pen = {p->style, p->width < 1 ? 1 : p->width, p->color, p->geometric, p->pen_ends};
    s->brush_style = BS_SOLID;
    s->brush = QW_RGB(255, 255, 255);
    if (GdiObject *b = gdi_objects.get(s->t.dc->state.brush); b && b->kind == GDI_BRUSH) {
        s->brush_style = b->style;
        s->brush = b->color;
    }
    s->pattern = gdi_pattern_brush(s->t.dc);
    return true;
}

// The DC inside a path bracket, else null.
GdiDc *shape_path_dc(QwHdc dc) {
    GdiDc *d = gdi_dcs.get(dc);
    return d && d->path_open ? d : nullptr;
}

// A logical box in device coordinates (no surface origin), sides in order.
QwRect shape_device_box(const GdiDc *d, const QwRect &r) {
    QwPoint a = gdi_lp_to_dp(d, {r.left, r.top}), b = gdi_lp_to_dp(d, {r.right, r.bottom});
    return {std::min(a.x, b.x), std::min(a.y, b.y), std::max(a.x, b.x), std::max(a.y, b.y)};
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
    const ShapeDashes *d = shape_dashes(style);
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

// Paints pixels (surface coordinates) with c, or with the DC's pattern brush when pattern is
// set, through the ROP2 under the target's clip.
void shape_paint(ShapeState &s, QwRgnRects pixels, QwColor c, int32_t rop2, QwRect *changed, bool pattern = false) {
    QwRgnRects clipped;
    gdi_rgn_canon(pixels);
    if (!gdi_rgn_combine(pixels, s.t.clip, RGN_AND, &clipped) || clipped.rects.empty()) return;
    uint8_t table = qw_rop2_table(rop2);
    qw_surface_flush(s.t.surface);
    for (const QwRect &r : clipped.rects) {
        QwRect b = gdi_rect_and(r, {0, 0, s.t.surface->width, s.t.surface->height});
        for (int32_t y = b.top; y < b.bottom; ++y) {
            uint32_t *row = qw_surface_row(s.t.surface, y);
            if (!pattern) {
                qw_rop_span(table, row + b.left, nullptr, qw_color_word(c), size_t(b.right - b.left));
                continue;
            }
            for (int32_t x = b.left; x < b.right; ++x)
                if (uint32_t word; gdi_pattern_word(s.t, s.pattern, x, y, &word)) qw_rop_span(table, row + x, nullptr, word, 1);
        }
    }
    qw_surface_dirty(s.t.surface);
    QwRect box = gdi_rgn_box(clipped);
    *changed = gdi_rect_empty(*changed) ? box
                                        : QwRect{std::min(changed->left, box.left), std::min(changed->top, box.top),
                                                 std::max(changed->right, box.right), std::max(changed->bottom, box.bottom)};
}

// Fills pixels with the DC's brush.
void shape_fill(ShapeState &s, const QwRgnRects &pixels, QwRect *changed) {
    if (s.brush_style != BS_NULL) shape_paint(s, pixels, s.brush, s.t.dc->state.rop2, changed, s.pattern != nullptr);
}

QwDraw shape_record(const ShapeState &s, QwShapeKind kind, std::vector<QwPoint> points) {
    QwDraw rec{QW_DRAW_SHAPE, {}, gdi_rgn_box(s.t.clip), {s.pen.color, s.brush_style == BS_NULL ? CLR_INVALID : s.brush,
                                                          s.t.dc->state.bk, CLR_INVALID, CLR_INVALID},
               0, 0, {}, 0, 0, 0};
    rec.shape = kind;
    rec.points = std::move(points);
    rec.pen_style = s.pen.style;
    rec.pen_width = s.pen.width;
    rec.pen_geometric = s.pen.geometric;
    rec.brush_style = s.brush_style;
    rec.hatch = s.pattern && s.pattern->style == BS_HATCHED ? s.pattern->hatch : 0;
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

// The pixels of a figure's path stroked (arg: ShapeStroke) or filled, through pixel centres
// when centred.
struct ShapeStroke {
    const GdiFigure *figure;
    bool centred;
};
void shape_stroke_path(cairo_t *cr, const void *arg) {
    const ShapeStroke *k = static_cast<const ShapeStroke *>(arg);
    if (k->centred) cairo_translate(cr, 0.5, 0.5);
    gdi_figure_path(cr, *k->figure);
}

bool shape_figure_pixels(const GdiFigure &f, const QwRect &box, bool centred, const GdiStroke *stroke, QwRgnRects *out) {
    ShapeStroke k{&f, centred};
    return gdi_rgn_raster(box, ALTERNATE, shape_stroke_path, &k, out, stroke);
}

// A geometric pen's lines: cairo's stroke with the pen's width, ends and joins and its style's
// dashes scaled by the width; the gaps of dashed lines take the background in OPAQUE mode.
bool shape_geometric_lines(ShapeState &s, const std::vector<QwPoint> &pts, bool closed, QwRect *changed) {
    GdiFigure f{closed ? uint32_t(QW_SHAPE_POLYGON) : uint32_t(QW_SHAPE_LINE), {}, pts};
    int32_t w = s.pen.width;
    QwRect box{pts[0].x, pts[0].y, pts[0].x, pts[0].y};
    for (const QwPoint &p : pts)
        box = {std::min(box.left, p.x), std::min(box.top, p.y), std::max(box.right, p.x), std::max(box.bottom, p.y)};
    box = {box.left - w - 1, box.top - w - 1, box.right + w + 2, box.bottom + w + 2};
    uint32_t cap = s.pen.ends & PS_ENDCAP_MASK, join = s.pen.ends & PS_JOIN_MASK;
    int32_t cairo_cap = cap == PS_ENDCAP_FLAT ? CAIRO_LINE_CAP_BUTT : cap == PS_ENDCAP_SQUARE ? CAIRO_LINE_CAP_SQUARE
                                                                                             : CAIRO_LINE_CAP_ROUND;
    int32_t cairo_join = join == PS_JOIN_MITER ? CAIRO_LINE_JOIN_MITER : join == PS_JOIN_BEVEL ? CAIRO_LINE_JOIN_BEVEL
                                                                                              : CAIRO_LINE_JOIN_ROUND;
    double dashes[6];
    const ShapeDashes *d = shape_dashes(s.pen.style);
    for (int32_t i = 0; d && i < d->n; ++i) dashes[i] = double(d->runs[i]) * w;
    GdiStroke dashed{double(w), cairo_cap, cairo_join, dashes, d ? d->n : 0}, solid{double(w), cairo_cap, cairo_join, nullptr, 0};
    QwRgnRects on, all, off;
    if (!shape_figure_pixels(f, box, true, &dashed, &on)) return false;
    if (d && s.t.dc->state.bk_mode == OPAQUE &&
        (!shape_figure_pixels(f, box, true, &solid, &all) || !gdi_rgn_combine(all, on, RGN_DIFF, &off)))
        return false;
    shape_paint(s, on, s.pen.color, s.t.dc->state.rop2, changed);
    shape_paint(s, off, s.t.dc->state.bk, s.t.dc->state.rop2, changed);
    return true;
}

// Lines through pts (device), closed when asked, with the pen and its style.
void shape_lines(ShapeState &s, const std::vector<QwPoint> &pts, bool closed, QwRect *changed) {
    if (s.pen.style == PS_NULL) return;
    if (s.pen.geometric) {
        shape_geometric_lines(s, pts, closed, changed);
        return;
    }
    QwRgnRects on, off;
    int64_t phase = 0;
    size_t n = pts.size();
    for (size_t i = 0; i + 1 < n + (closed ? 1 : 0); ++i) shape_line_pixels(pts[i], pts[(i + 1) % n], s.pen.style, &phase, &on, &off);
    shape_paint(s, on, s.pen.color, s.t.dc->state.rop2, changed);
    if (s.t.dc->state.bk_mode == OPAQUE) shape_paint(s, off, s.t.dc->state.bk, s.t.dc->state.rop2, changed);
}

// The outline ring of a closed figure in the pen's style: a dashed, dotted or alternate pen's
// pattern runs along the figure's path as a polyline's does (a geometric pen's runs scaled by its
// width), the ring's pixels under the dashes in the pen's colour and the others, in OPAQUE mode,
// in the background's; any other style paints the whole ring.
bool shape_styled_ring(ShapeState &s, const GdiFigure &f, const QwRgnRects &ring, QwRect *changed) {
    const ShapeDashes *d = shape_dashes(s.pen.style);
    if (!d) {
        shape_paint(s, ring, s.pen.color, s.t.dc->state.rop2, changed);
        return true;
    }
    int32_t w = s.pen.width < 1 ? 1 : s.pen.width, scale = s.pen.geometric ? w : 1;
    double dashes[6];
    for (int32_t i = 0; i < d->n; ++i) dashes[i] = double(d->runs[i]) * scale;
    GdiStroke k{2.0 * w, CAIRO_LINE_CAP_BUTT, CAIRO_LINE_JOIN_ROUND, dashes, d->n};
    QwRgnRects stroke, on, off;
    if (!shape_figure_pixels(f, f.box, false, &k, &stroke) || !gdi_rgn_combine(stroke, ring, RGN_AND, &on) ||
        !gdi_rgn_combine(ring, on, RGN_DIFF, &off))
        return false;
    shape_paint(s, on, s.pen.color, s.t.dc->state.rop2, changed);
    if (s.t.dc->state.bk_mode == OPAQUE) shape_paint(s, off, s.t.dc->state.bk, s.t.dc->state.rop2, changed);
    return true;
}

// A closed shape of the box (device corners) with its pixel set made by make.
bool shape_closed(QwHdc dc, QwShapeKind kind, QwRect lr, QwPoint corner,
                  bool (*make)(const QwRect &, QwPoint, QwRgnRects *)) {
    if (GdiDc *d = shape_path_dc(dc)) {
        GdiFigure f{kind, shape_device_box(d, lr), {}};
        if (kind == QW_SHAPE_ROUNDRECT) f.pts.push_back(corner);
        return gdi_path_add(dc, std::move(f));
    }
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
    shape_fill(s, inner, &changed);
    // A rectangle's outline in a cosmetic dashed, dotted or alternate pen follows the style
    // round the box's edge pixels, from the top-left corner clockwise.
    if (kind == QW_SHAPE_RECT && !s.pen.geometric && shape_dashes(s.pen.style) && box.right - box.left > 1 &&
        box.bottom - box.top > 1)
        shape_lines(s, {{box.left, box.top}, {box.right - 1, box.top}, {box.right - 1, box.bottom - 1}, {box.left, box.bottom - 1}},
                    true, &changed);
    else if (w) {
        GdiFigure f{kind, box, {}};
        if (kind == QW_SHAPE_ROUNDRECT) f.pts.push_back(corner);
        if (!shape_styled_ring(s, f, ring, &changed)) return false;
    }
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
    if (!pts || n < 2) return false;
    if (GdiDc *d = shape_path_dc(dc)) {
        std::vector<QwPoint> dev;
        for (int32_t i = 0; i < n; ++i) dev.push_back(gdi_lp_to_dp(d, pts[i]));
        // LineTo on from where the last line ended carries its figure on.
        if (!polygon && n == 2 && !d->path.empty() && d->path.back().kind == QW_SHAPE_LINE &&
            d->path.back().pts.back().x == dev[0].x && d->path.back().pts.back().y == dev[0].y) {
            d->path.back().pts.push_back(dev[1]);
            return true;
        }
        return gdi_path_add(dc, {polygon ? uint32_t(QW_SHAPE_POLYGON) : uint32_t(QW_SHAPE_LINE), {}, std::move(dev)});
    }
    ShapeState s;
    if (!shape_state(dc, &s)) return false;
    std::vector<QwPoint> dev;
    for (int32_t i = 0; i < n; ++i) dev.push_back(shape_device(s, pts[i]));
    QwRect changed{0, 0, 0, 0};
    if (polygon && s.brush_style != BS_NULL) {
        QwGdiObj r = qw_create_polygon_rgn(dev.data(), n, s.t.dc->state.poly_fill);
        GdiObject *o = gdi_objects.get(r);
        if (!o) return false;
        shape_fill(s, o->rgn, &changed);
        qw_delete_object(r);
    }
    shape_lines(s, dev, polygon, &changed);
    QwDraw rec = shape_record(s, polygon ? QW_SHAPE_POLYGON : QW_SHAPE_LINE, dev);
    shape_done(s, rec, changed);
    return true;
}

// Arcs, chords and pies: the pen's outline is the figure's boundary stroked 2·width wide, kept
// within the shape (an arc's: its ellipse); the brush fills the rest of chords and pies.
bool shape_arc(QwHdc dc, QwShapeKind kind, const QwRect &lr, QwPoint start, QwPoint end) {
    if (GdiDc *d = shape_path_dc(dc)) {
        GdiFigure f{kind, shape_device_box(d, lr), {gdi_lp_to_dp(d, start), gdi_lp_to_dp(d, end)}};
        return !gdi_rect_empty(f.box) && gdi_path_add(dc, std::move(f));
    }
    ShapeState s;
    if (!shape_state(dc, &s)) return false;
    QwPoint a = shape_device(s, {lr.left, lr.top}), b = shape_device(s, {lr.right, lr.bottom});
    GdiFigure f{kind, {std::min(a.x, b.x), std::min(a.y, b.y), std::max(a.x, b.x), std::max(a.y, b.y)},
                {shape_device(s, start), shape_device(s, end)}};
    if (gdi_rect_empty(f.box)) return false;
    int32_t w = s.pen.style == PS_NULL ? 0 : s.pen.width;
    GdiFigure area = kind == QW_SHAPE_ARC ? GdiFigure{QW_SHAPE_ELLIPSE, f.box, {}} : f;
    QwRgnRects whole, stroke, ring, inner;
    if (!shape_figure_pixels(area, f.box, false, nullptr, &whole)) return false;
    GdiStroke k{2.0 * w, CAIRO_LINE_CAP_BUTT, CAIRO_LINE_JOIN_ROUND, nullptr, 0};
    if (w && (!shape_figure_pixels(f, f.box, false, &k, &stroke) || !gdi_rgn_combine(stroke, whole, RGN_AND, &ring)))
        return false;
    if (kind != QW_SHAPE_ARC && !gdi_rgn_combine(whole, ring, RGN_DIFF, &inner)) return false;
    QwRect changed{0, 0, 0, 0};
    shape_fill(s, inner, &changed);
    if (w && !shape_styled_ring(s, f, ring, &changed)) return false;
    QwDraw rec = shape_record(s, kind, {{f.box.left, f.box.top}, {f.box.right, f.box.bottom}, f.pts[0], f.pts[1]});
    shape_done(s, rec, changed);
    return true;
}

}  // namespace

namespace {

// The record of an arc, chord or pie when dc records.
void shape_record_arc(QwHdc dc, uint16_t function, int32_t left, int32_t top, int32_t right, int32_t bottom,
                      int32_t x1, int32_t y1, int32_t x2, int32_t y2) {
    const int16_t p[8] = {(int16_t)y2, (int16_t)x2, (int16_t)y1, (int16_t)x1,
                          (int16_t)bottom, (int16_t)right, (int16_t)top, (int16_t)left};
    meta_record_shape(dc, function, p, 8);
}

// A rectangle-like shape's record (bottom, right, top, left, after the extra words given).
void shape_record_box(QwHdc dc, uint16_t function, int32_t left, int32_t top, int32_t right, int32_t bottom,
                      std::initializer_list<int32_t> extra = {}) {
    int16_t p[6];
    size_t n = 0;
    for (int32_t e : extra) p[n++] = (int16_t)e;
    for (int32_t v : {bottom, right, top, left}) p[n++] = (int16_t)v;
    meta_record_shape(dc, function, p, n);
}

void shape_record_poly(QwHdc dc, uint16_t function, const QwPoint *pts, int32_t n) {
    if (n < 0 || n > 0x7FFF || (n && !pts)) return;
    std::vector<int16_t> p(1 + 2 * (size_t)n);
    p[0] = (int16_t)n;
    for (int32_t i = 0; i < n; i++) p[1 + 2 * i] = (int16_t)pts[i].x, p[2 + 2 * i] = (int16_t)pts[i].y;
    meta_record_shape(dc, function, p.data(), p.size());
}

}  // namespace

bool qw_arc(QwHdc dc, int32_t left, int32_t top, int32_t right, int32_t bottom, int32_t x1, int32_t y1, int32_t x2,
            int32_t y2) {
    shape_record_arc(dc, META_ARC, left, top, right, bottom, x1, y1, x2, y2);
    return shape_arc(dc, QW_SHAPE_ARC, {left, top, right, bottom}, {x1, y1}, {x2, y2});
}

bool qw_chord(QwHdc dc, int32_t left, int32_t top, int32_t right, int32_t bottom, int32_t x1, int32_t y1, int32_t x2,
              int32_t y2) {
    shape_record_arc(dc, META_CHORD, left, top, right, bottom, x1, y1, x2, y2);
    return shape_arc(dc, QW_SHAPE_CHORD, {left, top, right, bottom}, {x1, y1}, {x2, y2});
}

bool qw_pie(QwHdc dc, int32_t left, int32_t top, int32_t right, int32_t bottom, int32_t x1, int32_t y1, int32_t x2,
            int32_t y2) {
    shape_record_arc(dc, META_PIE, left, top, right, bottom, x1, y1, x2, y2);
    return shape_arc(dc, QW_SHAPE_PIE, {left, top, right, bottom}, {x1, y1}, {x2, y2});
}

bool qw_ext_flood_fill(QwHdc dc, int32_t x, int32_t y, QwColor c, uint32_t type) {
    ShapeState s;
    if (type > FLOODFILLSURFACE || !shape_state(dc, &s)) return false;
    QwPoint seed = shape_device(s, {x, y});
    QwRgnRects clip = s.t.clip;
    gdi_rgn_canon(clip);
    QwRect box = gdi_rect_and(gdi_rgn_box(clip), {0, 0, s.t.surface->width, s.t.surface->height});
    int64_t bw = box.right - box.left;
    qw_surface_flush(s.t.surface);
    uint32_t key = qw_color_word(c) & 0xFFFFFF;
    std::vector<uint8_t> seen(size_t(bw) * size_t(box.bottom - box.top));
    // Whether (px, py) is to be filled and not yet taken.
    auto open = [&](int32_t px, int32_t py) {
        if (px < box.left || px >= box.right || py < box.top || py >= box.bottom) return false;
        if (seen[size_t(py - box.top) * size_t(bw) + size_t(px - box.left)] || !gdi_rgn_contains(clip, px, py)) return false;
        bool same = (qw_surface_row(s.t.surface, py)[px] & 0xFFFFFF) == key;
        return same == (type == FLOODFILLSURFACE);
    };
    if (!open(seed.x, seed.y)) return false;
    // Runs along rows, 4-connected: each run pushes the starts of the open runs above and below.
    QwRgnRects area;
    std::vector<QwPoint> todo{seed};
    while (!todo.empty()) {
        QwPoint p = todo.back();
        todo.pop_back();
        if (!open(p.x, p.y)) continue;
        int32_t l = p.x, r = p.x + 1;
        while (open(l - 1, p.y)) --l;
        while (open(r, p.y)) ++r;
        for (int32_t i = l; i < r; ++i) seen[size_t(p.y - box.top) * size_t(bw) + size_t(i - box.left)] = 1;
        area.rects.push_back({l, p.y, r, p.y + 1});
        for (int32_t ny : {p.y - 1, p.y + 1})
            for (int32_t i = l; i < r; ++i)
                if (open(i, ny) && !open(i - 1, ny)) todo.push_back({i, ny});
                else if (i == l && open(i, ny)) todo.push_back({i, ny});
    }
    QwRect changed{0, 0, 0, 0};
    shape_fill(s, area, &changed);
    QwDraw rec = shape_record(s, QW_SHAPE_FLOOD, {seed});
    rec.colors[0] = c & 0xFFFFFF;
    rec.edge = type;
    shape_done(s, rec, changed);
    return true;
}

bool qw_flood_fill(QwHdc dc, int32_t x, int32_t y, QwColor c) { return qw_ext_flood_fill(dc, x, y, c, FLOODFILLBORDER); }

bool qw_draw_focus_rect(QwHdc dc, const QwRect *r) {
    ShapeState s;
    if (!r || !shape_state(dc, &s)) return false;
    QwPoint a = shape_device(s, {r->left, r->top}), b = shape_device(s, {r->right, r->bottom});
    QwRect box{std::min(a.x, b.x), std::min(a.y, b.y), std::max(a.x, b.x), std::max(a.y, b.y)};
    QwRgnRects dots;
    auto dot = [&](int32_t x, int32_t y) {
        if ((x - s.t.dc->origin.x + y - s.t.dc->origin.y) % 2 == 0) dots.rects.push_back({x, y, x + 1, y + 1});
    };
    if (!gdi_rect_empty(box)) {
        for (int32_t x = box.left; x < box.right; ++x) {
            dot(x, box.top);
            if (box.bottom - 1 > box.top) dot(x, box.bottom - 1);
        }
        for (int32_t y = box.top + 1; y < box.bottom - 1; ++y) {
            dot(box.left, y);
            if (box.right - 1 > box.left) dot(box.right - 1, y);
        }
    }
    QwRect changed{0, 0, 0, 0};
    shape_paint(s, dots, 0, R2_NOT, &changed);
    QwDraw rec = shape_record(s, QW_SHAPE_FOCUS, {{box.left, box.top}, {box.right, box.bottom}});
    rec.rop2 = R2_NOT;
    shape_done(s, rec, changed);
    return true;
}

bool gdi_pattern_rect(QwHdc dc, QwDrawKind kind, const QwRect *r, QwGdiObj brush) {
    ShapeState s;
    GdiObject *b = gdi_objects.get(brush);
    if (!r || !b || b->kind != GDI_BRUSH || !shape_state(dc, &s)) return false;
    s.brush_style = b->style;
    s.brush = b->color;
    s.pattern = b;
    QwPoint p = shape_device(s, {r->left, r->top}), q = shape_device(s, {r->right, r->bottom});
    QwRect box{std::min(p.x, q.x), std::min(p.y, q.y), std::max(p.x, q.x), std::max(p.y, q.y)};
    QwRgnRects pixels, inner;
    if (!gdi_rect_empty(box)) pixels.rects.push_back(box);
    QwRect hole{box.left + 1, box.top + 1, box.right - 1, box.bottom - 1};
    if (kind == QW_DRAW_FRAME && !gdi_rect_empty(hole)) {
        inner.rects.push_back(hole);
        QwRgnRects ring;
        if (!gdi_rgn_combine(pixels, inner, RGN_DIFF, &ring)) return false;
        pixels = std::move(ring);
    }
    QwRect changed{0, 0, 0, 0};
    shape_paint(s, pixels, b->color, R2_COPYPEN, &changed, true);
    QwDraw rec{kind, box, gdi_rgn_box(s.t.clip), {b->color, CLR_INVALID, CLR_INVALID, CLR_INVALID, CLR_INVALID}, 0, 0, {}, 0, 0, 0};
    rec.brush_style = b->style;
    rec.hatch = b->hatch;
    rec.bk_mode = s.t.dc->state.bk_mode;
    gdi_target_changed(&s.t, changed, &rec);
    return true;
}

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
    const int16_t p[2] = {(int16_t)y, (int16_t)x};
    meta_record_shape(dc, META_LINETO, p, 2);
    QwPoint pts[2] = {d->state.pos, {x, y}};
    if (!shape_poly(dc, pts, 2, false)) return false;
    d->state.pos = {x, y};
    return true;
}

bool qw_polyline(QwHdc dc, const QwPoint *pts, int32_t n) {
    shape_record_poly(dc, META_POLYLINE, pts, n);
    return shape_poly(dc, pts, n, false);
}
bool qw_polygon(QwHdc dc, const QwPoint *pts, int32_t n) {
    shape_record_poly(dc, META_POLYGON, pts, n);
    return shape_poly(dc, pts, n, true);
}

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
    shape_record_box(dc, META_RECTANGLE, left, top, right, bottom);
    return shape_closed(dc, QW_SHAPE_RECT, {left, top, right, bottom}, {0, 0}, shape_rect_set);
}

bool qw_round_rect(QwHdc dc, int32_t left, int32_t top, int32_t right, int32_t bottom, int32_t cx, int32_t cy) {
    shape_record_box(dc, META_ROUNDRECT, left, top, right, bottom, {cy, cx});
    return shape_closed(dc, QW_SHAPE_ROUNDRECT, {left, top, right, bottom}, {std::abs(cx), std::abs(cy)}, shape_round_set);
}

bool qw_ellipse(QwHdc dc, int32_t left, int32_t top, int32_t right, int32_t bottom) {
    shape_record_box(dc, META_ELLIPSE, left, top, right, bottom);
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

bool qw_frame_rgn(QwHdc dc, QwGdiObj rgn, QwGdiObj brush, int32_t w, int32_t h) {
    ShapeState s;
    const GdiObject *r = gdi_objects.get(rgn);
    const GdiObject *b = gdi_objects.get(brush);
    if (!r || r->kind != GDI_REGION || !b || b->kind != GDI_BRUSH || w < 1 || h < 1 || !shape_state(dc, &s)) return false;
    s.brush_style = b->style;
    s.brush = b->color;
    s.pattern = b->style != BS_SOLID && b->style != BS_NULL ? b : nullptr;
    // The region in device pixels: its logical points moved by the DC's origin.
    QwPoint o = shape_device(s, {0, 0});
    QwRgnRects all = r->rgn;
    for (QwRect &k : all.rects) k = {k.left + o.x, k.top + o.y, k.right + o.x, k.bottom + o.y};
    // The frame: the pixels with an outside pixel within w across or h down.
    QwRgnRects inner = all, next;
    const QwPoint moves[4] = {{w, 0}, {-w, 0}, {0, h}, {0, -h}};
    for (QwPoint m : moves) {
        QwRgnRects moved = all;
        for (QwRect &k : moved.rects) k = {k.left + m.x, k.top + m.y, k.right + m.x, k.bottom + m.y};
        if (!gdi_rgn_combine(inner, moved, RGN_AND, &next)) return false;
        inner = std::move(next);
    }
    QwRgnRects frame;
    if (!gdi_rgn_combine(all, inner, RGN_DIFF, &frame)) return false;
    QwRect changed{0, 0, 0, 0};
    shape_fill(s, frame, &changed);
    QwRect box = gdi_rgn_box(all);
    QwDraw rec = shape_record(s, QW_SHAPE_FRAME_RGN, {{box.left, box.top}, {box.right, box.bottom}, {w, h}});
    shape_done(s, rec, changed);
    return true;
}

