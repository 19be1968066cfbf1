// qwin's regions and the clip operations that take them (see region.h).
#include "host/draw/region.h"

#include <cairo.h>
#include <pixman.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

#include "host/draw/shapes.h"

namespace {

// ---- Sets through pixman ----

void region_to_pixman(const QwRgnRects &g, pixman_region32_t *p) {
    std::vector<pixman_box32_t> boxes;
    boxes.reserve(g.rects.size());
    for (const QwRect &r : g.rects)
        if (r.left < r.right && r.top < r.bottom) boxes.push_back({r.left, r.top, r.right, r.bottom});
    if (boxes.empty() || !pixman_region32_init_rects(p, boxes.data(), int(boxes.size()))) pixman_region32_init(p);
}

void region_from_pixman(pixman_region32_t *p, QwRgnRects *out) {
    int n = 0;
    const pixman_box32_t *b = pixman_region32_rectangles(p, &n);
    out->rects.clear();
    out->rects.reserve(size_t(n));
    for (int i = 0; i < n; ++i) out->rects.push_back({b[i].x1, b[i].y1, b[i].x2, b[i].y2});
}

GdiObject *region_get(QwGdiObj h) {
    GdiObject *o = gdi_objects.get(h);
    return o && o->kind == GDI_REGION ? o : nullptr;
}

QwGdiObj region_new(QwRgnRects &&g) {
    QwGdiObj h;
    GdiObject *o = gdi_new_object(GDI_REGION, &h);
    if (!o) return 0;
    o->rgn = std::move(g);
    return h;
}

QwRect region_norm(int32_t left, int32_t top, int32_t right, int32_t bottom) {
    return {std::min(left, right), std::min(top, bottom), std::max(left, right), std::max(top, bottom)};
}

// a := a ∪ b for sets in band order. Bands are horizontal strips whose bottoms never
// decrease, so the bands meeting b's rows, with the ones touching them above and below (which
// may merge with what changes), are a slice of a; only that slice is combined and put back.
bool region_or_into(QwRgnRects &a, const QwRgnRects &b) {
    if (b.rects.empty()) return true;
    QwRect bb = gdi_rgn_box(b);
    auto lo = std::partition_point(a.rects.begin(), a.rects.end(), [&](const QwRect &r) { return r.bottom < bb.top; });
    auto hi = std::partition_point(lo, a.rects.end(), [&](const QwRect &r) { return r.top <= bb.bottom; });
    QwRgnRects slice{std::vector<QwRect>(lo, hi)}, out;
    if (!gdi_rgn_combine(slice, b, RGN_OR, &out)) return false;
    size_t at = size_t(lo - a.rects.begin()), n = size_t(hi - lo);
    if (out.rects.size() >= n) {
        a.rects.insert(a.rects.begin() + ptrdiff_t(at + n), out.rects.begin() + ptrdiff_t(n), out.rects.end());
    } else {
        a.rects.erase(a.rects.begin() + ptrdiff_t(at + out.rects.size()), a.rects.begin() + ptrdiff_t(at + n));
    }
    std::copy(out.rects.begin(), out.rects.begin() + ptrdiff_t(std::min(n, out.rects.size())), a.rects.begin() + ptrdiff_t(at));
    return true;
}

// ---- Shapes ----

struct RegionPoly {
    const QwPoint *pts;
    int32_t n;
};
void region_poly_path(cairo_t *cr, const void *arg) {
    const RegionPoly *p = static_cast<const RegionPoly *>(arg);
    cairo_move_to(cr, p->pts[0].x, p->pts[0].y);
    for (int32_t i = 1; i < p->n; ++i) cairo_line_to(cr, p->pts[i].x, p->pts[i].y);
    cairo_close_path(cr);
}

struct RegionRound {
    QwRect box;
    double cx, cy;  // corner ellipse sizes
};
// A rectangle with elliptic corners of cx by cy (the whole ellipse when they fill the box).
void region_round_path(cairo_t *cr, const void *arg) {
    const RegionRound *r = static_cast<const RegionRound *>(arg);
    double rx = r->cx / 2, ry = r->cy / 2;
    if (rx <= 0 || ry <= 0) {
        cairo_rectangle(cr, r->box.left, r->box.top, r->box.right - r->box.left, r->box.bottom - r->box.top);
        return;
    }
    struct Corner {
        double x, y, from;
    } corners[4] = {{r->box.right - rx, r->box.top + ry, -M_PI / 2},
                    {r->box.right - rx, r->box.bottom - ry, 0},
                    {r->box.left + rx, r->box.bottom - ry, M_PI / 2},
                    {r->box.left + rx, r->box.top + ry, M_PI}};
    cairo_new_sub_path(cr);
    for (const Corner &c : corners) {
        cairo_save(cr);
        cairo_translate(cr, c.x, c.y);
        cairo_scale(cr, rx, ry);
        cairo_arc(cr, 0, 0, 1, c.from, c.from + M_PI / 2);
        cairo_restore(cr);
    }
    cairo_close_path(cr);
}

void region_figures_path(cairo_t *cr, const void *arg) {
    for (const GdiFigure &f : *static_cast<const std::vector<GdiFigure> *>(arg)) gdi_figure_path(cr, f);
}

QwGdiObj region_shape(const QwRect &box, int32_t mode, void (*path)(cairo_t *, const void *), const void *arg) {
    QwRgnRects g;
    if (!gdi_rgn_raster(box, mode, path, arg, &g)) return 0;
    return region_new(std::move(g));
}

// ---- Clip ----

// The kind of the clip a DC draws with.
int32_t region_clip_kind(QwHdc dc) {
    GdiTarget t;
    if (!gdi_target(dc, &t)) {
        GdiDc *d = gdi_dcs.get(dc);
        return d ? d->state.clipped ? gdi_rgn_kind(d->state.clip) : SIMPLEREGION : QW_ERROR;
    }
    gdi_rgn_canon(t.clip);
    return gdi_rgn_kind(t.clip);
}

int32_t region_clip_combine(QwHdc dc, const QwRgnRects &g, int32_t mode) {
    GdiDc *d = gdi_dcs.get(dc);
    if (!d || mode < RGN_AND || mode > RGN_COPY) return QW_ERROR;
    QwRgnRects current;
    if (d->state.clipped) {
        current = d->state.clip;
    } else {
        // No clip: the whole visible area of the DC, in device coordinates.
        GdiTarget t;
        if (!gdi_target(dc, &t)) return QW_ERROR;
        for (const QwRect &r : t.clip.rects)
            current.rects.push_back({r.left - d->origin.x, r.top - d->origin.y, r.right - d->origin.x,
                                     r.bottom - d->origin.y});
    }
    QwRgnRects out;
    if (mode == RGN_COPY) {
        out = g;
        gdi_rgn_canon(out);
    } else if (!gdi_rgn_combine(current, g, mode, &out)) {
        return QW_ERROR;
    }
    d->state.clipped = true;
    d->state.clip = std::move(out);
    return region_clip_kind(dc);
}

int32_t region_clip_rect(QwHdc dc, int32_t left, int32_t top, int32_t right, int32_t bottom, int32_t mode) {
    GdiDc *d = gdi_dcs.get(dc);
    if (!d) return QW_ERROR;
    QwRect m = gdi_map_rect(d, {left, top, right, bottom});
    QwRgnRects g;
    QwRect n = region_norm(m.left, m.top, m.right, m.bottom);
    if (!gdi_rect_empty(n)) g.rects.push_back(n);
    return region_clip_combine(dc, g, mode);
}

}  // namespace

// ---- Sets ----

int32_t gdi_rgn_kind(const QwRgnRects &g) {
    return g.rects.empty() ? NULLREGION : g.rects.size() == 1 ? SIMPLEREGION : COMPLEXREGION;
}

void gdi_rgn_canon(QwRgnRects &g) {
    pixman_region32_t p;
    region_to_pixman(g, &p);
    region_from_pixman(&p, &g);
    pixman_region32_fini(&p);
}

bool gdi_rgn_combine(const QwRgnRects &a, const QwRgnRects &b, int32_t mode, QwRgnRects *out) {
    pixman_region32_t pa, pb, r;
    region_to_pixman(a, &pa);
    region_to_pixman(b, &pb);
    pixman_region32_init(&r);
    bool ok = true;
    switch (mode) {
    case RGN_AND: ok = pixman_region32_intersect(&r, &pa, &pb); break;
    case RGN_OR: ok = pixman_region32_union(&r, &pa, &pb); break;
    case RGN_DIFF: ok = pixman_region32_subtract(&r, &pa, &pb); break;
    case RGN_COPY: ok = pixman_region32_copy(&r, &pa); break;
    case RGN_XOR: {
        pixman_region32_t both;
        pixman_region32_init(&both);
        ok = pixman_region32_intersect(&both, &pa, &pb) && pixman_region32_union(&r, &pa, &pb) &&
             pixman_region32_subtract(&r, &r, &both);
        pixman_region32_fini(&both);
        break;
    }
    default: ok = false;
    }
    if (ok) region_from_pixman(&r, out);
    pixman_region32_fini(&r);
    pixman_region32_fini(&pb);
    pixman_region32_fini(&pa);
    return ok;
}

bool gdi_rgn_contains(const QwRgnRects &g, int32_t x, int32_t y) {
    // Bands do not overlap, so bottoms never decrease: the first rectangle ending below y
    // starts its band.
    auto band = std::partition_point(g.rects.begin(), g.rects.end(), [y](const QwRect &r) { return r.bottom <= y; });
    if (band == g.rects.end() || band->top > y) return false;
    int32_t top = band->top;
    auto end = std::partition_point(band, g.rects.end(), [top](const QwRect &r) { return r.top == top; });
    auto at = std::partition_point(band, end, [x](const QwRect &r) { return r.right <= x; });
    return at != end && at->left <= x;
}

bool gdi_rgn_raster(const QwRect &box, int32_t mode, void (*path)(cairo_t *, const void *), const void *arg,
                    QwRgnRects *out, const GdiStroke *stroke) {
    out->rects.clear();
    if (mode != ALTERNATE && mode != WINDING) return false;
    int64_t w = int64_t(box.right) - box.left, h = int64_t(box.bottom) - box.top;
    if (w <= 0 || h <= 0) return true;
    if (w > 32767 || h > 32767 || w * h > QW_SURFACE_MAX_PIXELS) return false;
    cairo_surface_t *mask = cairo_image_surface_create(CAIRO_FORMAT_A8, int(w), int(h));
    if (cairo_surface_status(mask) != CAIRO_STATUS_SUCCESS) {
        cairo_surface_destroy(mask);
        return false;
    }
    cairo_t *cr = cairo_create(mask);
    cairo_set_antialias(cr, CAIRO_ANTIALIAS_NONE);
    cairo_set_fill_rule(cr, mode == ALTERNATE ? CAIRO_FILL_RULE_EVEN_ODD : CAIRO_FILL_RULE_WINDING);
    cairo_translate(cr, -box.left, -box.top);
    path(cr, arg);
    cairo_set_source_rgba(cr, 0, 0, 0, 1);
    if (stroke) {
        cairo_set_line_width(cr, stroke->width);
        cairo_set_line_cap(cr, cairo_line_cap_t(stroke->cap));
        cairo_set_line_join(cr, cairo_line_join_t(stroke->join));
        cairo_set_dash(cr, stroke->dashes, stroke->n, 0);
        cairo_stroke(cr);
    } else {
        cairo_fill(cr);
    }
    bool ok = cairo_status(cr) == CAIRO_STATUS_SUCCESS;
    cairo_destroy(cr);
    cairo_surface_flush(mask);
    const uint8_t *data = cairo_image_surface_get_data(mask);
    int stride = cairo_image_surface_get_stride(mask);
    for (int32_t y = 0; ok && y < h; ++y) {
        const uint8_t *row = data + int64_t(y) * stride;
        for (int32_t x = 0; x < w;) {
            if (!row[x]) {
                ++x;
                continue;
            }
            int32_t start = x;
            while (x < w && row[x]) ++x;
            out->rects.push_back({box.left + start, box.top + y, box.left + x, box.top + y + 1});
        }
    }
    cairo_surface_destroy(mask);
    if (ok) gdi_rgn_canon(*out);
    return ok;
}

void gdi_figure_path(cairo_t *cr, const GdiFigure &f) {
    const QwRect &b = f.box;
    switch (f.kind) {
    case QW_SHAPE_LINE:
    case QW_SHAPE_POLYGON:
        if (f.pts.empty()) return;
        cairo_move_to(cr, f.pts[0].x, f.pts[0].y);
        for (size_t i = 1; i < f.pts.size(); ++i) cairo_line_to(cr, f.pts[i].x, f.pts[i].y);
        if (f.kind == QW_SHAPE_POLYGON) cairo_close_path(cr);
        return;
    case QW_SHAPE_RECT: cairo_rectangle(cr, b.left, b.top, b.right - b.left, b.bottom - b.top); return;
    case QW_SHAPE_ROUNDRECT:
    case QW_SHAPE_ELLIPSE: {
        double w = b.right - b.left, h = b.bottom - b.top;
        RegionRound r{b, w, h};
        if (f.kind == QW_SHAPE_ROUNDRECT && f.pts.size() == 1)
            r = {b, std::min(double(f.pts[0].x), w), std::min(double(f.pts[0].y), h)};
        region_round_path(cr, &r);
        return;
    }
    default: break;
    }
    // Arcs, chords and pies: the radials' angles on the unit circle the ellipse is scaled
    // from, swept with decreasing angle (counter-clockwise with y growing downwards).
    if (f.pts.size() != 2) return;
    double cx = (b.left + b.right) / 2.0, cy = (b.top + b.bottom) / 2.0;
    double rx = (b.right - b.left) / 2.0, ry = (b.bottom - b.top) / 2.0;
    if (rx <= 0 || ry <= 0) return;
    double a1 = std::atan2((f.pts[0].y - cy) / ry, (f.pts[0].x - cx) / rx);
    double a2 = std::atan2((f.pts[1].y - cy) / ry, (f.pts[1].x - cx) / rx);
    if (a1 == a2) {  // the whole ellipse, made as CreateEllipticRgn makes it
        RegionRound whole{b, 2 * rx, 2 * ry};
        region_round_path(cr, &whole);
        return;
    }
    while (a2 >= a1) a2 -= 2 * M_PI;
    cairo_new_sub_path(cr);
    cairo_save(cr);
    cairo_translate(cr, cx, cy);
    cairo_scale(cr, rx, ry);
    if (f.kind == QW_SHAPE_PIE) cairo_move_to(cr, 0, 0);
    cairo_arc_negative(cr, 0, 0, 1, a1, a2);
    cairo_restore(cr);
    if (f.kind != QW_SHAPE_ARC) cairo_close_path(cr);
}

bool gdi_path_add(QwHdc dc, GdiFigure f) {
    GdiDc *d = gdi_dcs.get(dc);
    if (!d || !d->path_open) return false;
    d->path.push_back(std::move(f));
    return true;
}

// ---- Paths ----

bool qw_begin_path(QwHdc dc) {
    GdiDc *d = gdi_dcs.get(dc);
    if (!d) return false;
    d->path.clear();
    d->path_open = true;
    d->path_closed = false;
    return true;
}

bool qw_end_path(QwHdc dc) {
    GdiDc *d = gdi_dcs.get(dc);
    if (!d || !d->path_open) return false;
    d->path_open = false;
    d->path_closed = true;
    return true;
}

bool qw_abort_path(QwHdc dc) {
    GdiDc *d = gdi_dcs.get(dc);
    if (!d) return false;
    d->path.clear();
    d->path_open = d->path_closed = false;
    return true;
}

QwGdiObj qw_path_to_region(QwHdc dc) {
    GdiDc *d = gdi_dcs.get(dc);
    if (!d || !d->path_closed || d->path.empty()) return 0;
    QwRect box{0, 0, 0, 0};
    bool first = true;
    auto grow = [&](int32_t x, int32_t y) {
        box = first ? QwRect{x, y, x, y}
                    : QwRect{std::min(box.left, x), std::min(box.top, y), std::max(box.right, x), std::max(box.bottom, y)};
        first = false;
    };
    for (const GdiFigure &f : d->path) {
        if (f.kind == QW_SHAPE_LINE || f.kind == QW_SHAPE_POLYGON) {
            for (const QwPoint &p : f.pts) grow(p.x, p.y);
        } else {
            grow(f.box.left, f.box.top);
            grow(f.box.right, f.box.bottom);
        }
    }
    QwRgnRects g;
    if (!gdi_rgn_raster(box, d->state.poly_fill, region_figures_path, &d->path, &g)) return 0;
    QwGdiObj h = region_new(std::move(g));
    if (!h) return 0;
    d->path.clear();
    d->path_closed = false;
    return h;
}

// ---- Making regions ----

QwGdiObj qw_create_rect_rgn_indirect(const QwRect *r) {
    return r ? qw_create_rect_rgn(r->left, r->top, r->right, r->bottom) : 0;
}

QwGdiObj qw_create_polygon_rgn(const QwPoint *pts, int32_t n, int32_t mode) {
    if (!pts || n < 2 || (mode != ALTERNATE && mode != WINDING)) return 0;
    QwRect box{pts[0].x, pts[0].y, pts[0].x, pts[0].y};
    for (int32_t i = 1; i < n; ++i) {
        box.left = std::min(box.left, pts[i].x);
        box.top = std::min(box.top, pts[i].y);
        box.right = std::max(box.right, pts[i].x);
        box.bottom = std::max(box.bottom, pts[i].y);
    }
    RegionPoly p{pts, n};
    return region_shape(box, mode, region_poly_path, &p);
}

QwGdiObj qw_create_elliptic_rgn(int32_t left, int32_t top, int32_t right, int32_t bottom) {
    QwRect box = region_norm(left, top, right, bottom);
    RegionRound r{box, double(box.right - box.left), double(box.bottom - box.top)};
    return region_shape(box, WINDING, region_round_path, &r);
}

QwGdiObj qw_create_elliptic_rgn_indirect(const QwRect *r) {
    return r ? qw_create_elliptic_rgn(r->left, r->top, r->right, r->bottom) : 0;
}

QwGdiObj qw_create_round_rect_rgn(int32_t left, int32_t top, int32_t right, int32_t bottom, int32_t cx, int32_t cy) {
    QwRect box = region_norm(left, top, right, bottom);
    RegionRound r{box, double(std::min(std::abs(cx), box.right - box.left)),
                  double(std::min(std::abs(cy), box.bottom - box.top))};
    return region_shape(box, WINDING, region_round_path, &r);
}

bool qw_set_rect_rgn(QwGdiObj rgn, int32_t left, int32_t top, int32_t right, int32_t bottom) {
    GdiObject *o = region_get(rgn);
    if (!o) return false;
    QwRect r = region_norm(left, top, right, bottom);
    o->rgn.rects.clear();
    if (!gdi_rect_empty(r)) o->rgn.rects.push_back(r);
    return true;
}

// ---- Operations ----

int32_t qw_combine_rgn(QwGdiObj dst, QwGdiObj a, QwGdiObj b, int32_t mode) {
    GdiObject *d = region_get(dst), *ra = region_get(a), *rb = mode == RGN_COPY ? ra : region_get(b);
    if (!d || !ra || !rb) return QW_ERROR;
    // Adding into one of the inputs (a hit region built piece by piece) changes only the bands
    // the other meets.
    GdiObject *other = dst == a ? rb : dst == b ? ra : nullptr;
    if (mode == RGN_OR && other && other != d) {
        if (!region_or_into(d->rgn, other->rgn)) return QW_ERROR;
        return gdi_rgn_kind(d->rgn);
    }
    QwRgnRects out;
    if (!gdi_rgn_combine(ra->rgn, rb->rgn, mode, &out)) return QW_ERROR;
    d->rgn = std::move(out);
    return gdi_rgn_kind(d->rgn);
}

int32_t qw_offset_rgn(QwGdiObj rgn, int32_t dx, int32_t dy) {
    GdiObject *o = region_get(rgn);
    if (!o) return QW_ERROR;
    for (QwRect &r : o->rgn.rects) r = {r.left + dx, r.top + dy, r.right + dx, r.bottom + dy};
    return gdi_rgn_kind(o->rgn);
}

bool qw_equal_rgn(QwGdiObj a, QwGdiObj b) {
    GdiObject *ra = region_get(a), *rb = region_get(b);
    if (!ra || !rb || ra->rgn.rects.size() != rb->rgn.rects.size()) return false;
    return std::equal(ra->rgn.rects.begin(), ra->rgn.rects.end(), rb->rgn.rects.begin(),
                      [](const QwRect &x, const QwRect &y) { return std::memcmp(&x, &y, sizeof x) == 0; });
}

bool qw_rect_in_region(QwGdiObj rgn, const QwRect *r) {
    GdiObject *o = region_get(rgn);
    if (!o || !r) return false;
    QwRect n = region_norm(r->left, r->top, r->right, r->bottom);
    for (const QwRect &a : o->rgn.rects)
        if (!gdi_rect_empty(gdi_rect_and(a, n))) return true;
    return false;
}

int32_t qw_get_rgn_box_kind(QwGdiObj rgn, QwRect *r) {
    GdiObject *o = region_get(rgn);
    if (!o || !r) return QW_ERROR;
    *r = gdi_rgn_box(o->rgn);
    return gdi_rgn_kind(o->rgn);
}

uint32_t qw_get_region_data(QwGdiObj rgn, uint32_t size, void *data) {
    GdiObject *o = region_get(rgn);
    if (!o) return 0;
    uint64_t rects = o->rgn.rects.size() * sizeof(QwRect), need = sizeof(QwRgnDataHeader) + rects;
    if (need > UINT32_MAX) return 0;
    if (!data) return uint32_t(need);
    if (size < need) return 0;
    QwRgnDataHeader h{sizeof(QwRgnDataHeader), RDH_RECTANGLES, uint32_t(o->rgn.rects.size()), uint32_t(rects),
                      gdi_rgn_box(o->rgn)};
    std::memcpy(data, &h, sizeof h);
    if (rects) std::memcpy(static_cast<uint8_t *>(data) + sizeof h, o->rgn.rects.data(), rects);
    return size;
}

// ---- Clip ----

int32_t qw_ext_select_clip_rgn(QwHdc dc, QwGdiObj rgn, int32_t mode) {
    if (mode == RGN_COPY && !rgn) {
        GdiDc *d = gdi_dcs.get(dc);
        if (!d) return QW_ERROR;
        d->state.clipped = false;
        d->state.clip.rects.clear();
        return region_clip_kind(dc);
    }
    GdiObject *o = region_get(rgn);
    return o ? region_clip_combine(dc, o->rgn, mode) : QW_ERROR;
}

int32_t qw_intersect_clip_rect(QwHdc dc, int32_t left, int32_t top, int32_t right, int32_t bottom) {
    return region_clip_rect(dc, left, top, right, bottom, RGN_AND);
}

int32_t qw_exclude_clip_rect(QwHdc dc, int32_t left, int32_t top, int32_t right, int32_t bottom) {
    return region_clip_rect(dc, left, top, right, bottom, RGN_DIFF);
}
