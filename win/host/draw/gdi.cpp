// qwin's drawing. Plan:
// - Regions (the update region of a window, the clip of a DC, region objects) are lists of
//   disjoint rectangles; adding subtracts what is there first, subtracting splits each
//   rectangle into at most four. Exact regions of other shapes come with the drawing layer.
// - A DC (the record is in gdi.h, its state and mapping in dc.cpp) names its window, or is a
//   memory DC drawing into its selected bitmap; it holds its device origin and the part of the
//   surface it may touch in surface coordinates (the window's top-left is 0, 0).
// - A drawing call resolves colours, maps to device and then surface coordinates, rasters at
//   once through GdiRasterTable[kind] under the DC's clip and appends its record to the
//   target's list (gdi_target_changed); a window's changed box goes to its top-level window's
//   changed area. Block transfers (blit.cpp) raster themselves and record through the same
//   routine.
// - Painting: BeginPaint takes the update region, drops the records lying wholly inside it
//   (the window draws them again) and erases through WM_ERASEBKGND when asked.
#include "host/draw/gdi.h"

#include <cstddef>
#include <cairo.h>
#include <cstring>
#include <unordered_map>

#include "host/draw/font.h"
#include "host/draw/gdiobj.h"
#include "host/window/classes.h"
#include "host/window/msgloop.h"
#include "host/window/nonclient.h"
#include "host/window/qwtable.h"
#include "host/draw/region.h"
#include "host/draw/shapes.h"
#include "host/draw/syscolor.h"

QwTable<GdiObject> gdi_objects;
QwTable<GdiDc> gdi_dcs;

bool gdi_rect_empty(const QwRect &r) { return r.left >= r.right || r.top >= r.bottom; }

QwRect gdi_rect_and(const QwRect &a, const QwRect &b) {
    QwRect r{a.left > b.left ? a.left : b.left, a.top > b.top ? a.top : b.top,
             a.right < b.right ? a.right : b.right, a.bottom < b.bottom ? a.bottom : b.bottom};
    return gdi_rect_empty(r) ? QwRect{0, 0, 0, 0} : r;
}

QwRgnRects gdi_rgn_and_rect(const QwRgnRects &g, const QwRect &r) {
    QwRgnRects out;
    for (const QwRect &a : g.rects) {
        QwRect i = gdi_rect_and(a, r);
        if (!gdi_rect_empty(i)) out.rects.push_back(i);
    }
    return out;
}

namespace {

QwGdiObj gdi_sys_brushes[QW_SYS_COLORS];
std::unordered_map<QwHwnd, QwRect> gdi_changed;  // by top-level window
const std::vector<QwDraw> gdi_no_draws;

// ---- Rectangles and regions ----

QwRect gdi_rect_or(const QwRect &a, const QwRect &b) {
    if (gdi_rect_empty(a)) return b;
    if (gdi_rect_empty(b)) return a;
    return {a.left < b.left ? a.left : b.left, a.top < b.top ? a.top : b.top,
            a.right > b.right ? a.right : b.right, a.bottom > b.bottom ? a.bottom : b.bottom};
}

QwRect gdi_rect_offset(const QwRect &r, int32_t dx, int32_t dy) {
    return {r.left + dx, r.top + dy, r.right + dx, r.bottom + dy};
}

// a minus b, as at most four rectangles appended to out.
void gdi_rect_minus(const QwRect &a, const QwRect &b, std::vector<QwRect> &out) {
    QwRect i = gdi_rect_and(a, b);
    if (gdi_rect_empty(i)) {
        out.push_back(a);
        return;
    }
    if (a.top < i.top) out.push_back({a.left, a.top, a.right, i.top});
    if (i.bottom < a.bottom) out.push_back({a.left, i.bottom, a.right, a.bottom});
    if (a.left < i.left) out.push_back({a.left, i.top, i.left, i.bottom});
    if (i.right < a.right) out.push_back({i.right, i.top, a.right, i.bottom});
}

void gdi_rgn_subtract(QwRgnRects &g, const QwRect &r) {
    std::vector<QwRect> out;
    for (const QwRect &a : g.rects) gdi_rect_minus(a, r, out);
    g.rects.swap(out);
}

void gdi_rgn_add(QwRgnRects &g, const QwRect &r) {
    if (gdi_rect_empty(r)) return;
    QwRgnRects pieces{{r}};
    for (const QwRect &e : g.rects) gdi_rgn_subtract(pieces, e);
    g.rects.insert(g.rects.end(), pieces.rects.begin(), pieces.rects.end());
}

bool gdi_rect_inside(const QwRect &r, const QwRgnRects &g) {
    QwRgnRects rest{{r}};
    for (const QwRect &a : g.rects) gdi_rgn_subtract(rest, a);
    return rest.rects.empty();
}

// ---- Raster ----

void gdi_source(cairo_t *cr, QwColor c) {
    cairo_set_source_rgb(cr, (c & 0xFF) / 255.0, (c >> 8 & 0xFF) / 255.0, (c >> 16 & 0xFF) / 255.0);
}

void gdi_fill_box(cairo_t *cr, const QwRect &r, QwColor c) {
    if (gdi_rect_empty(r) || c == CLR_INVALID) return;
    gdi_source(cr, c);
    cairo_rectangle(cr, r.left, r.top, r.right - r.left, r.bottom - r.top);
    cairo_fill(cr);
}

void gdi_raster_fill(cairo_t *cr, const QwDraw &d) { gdi_fill_box(cr, d.box, d.colors[0]); }

// One ring of one-pixel sides: top and left in tl, bottom and right in br, the sides flags ask.
void gdi_ring(cairo_t *cr, const QwRect &r, QwColor tl, QwColor br, uint32_t flags) {
    if (flags & BF_TOP) gdi_fill_box(cr, {r.left, r.top, r.right, r.top + 1}, tl);
    if (flags & BF_LEFT) gdi_fill_box(cr, {r.left, r.top, r.left + 1, r.bottom}, tl);
    if (flags & BF_BOTTOM) gdi_fill_box(cr, {r.left, r.bottom - 1, r.right, r.bottom}, br);
    if (flags & BF_RIGHT) gdi_fill_box(cr, {r.right - 1, r.top, r.right, r.bottom}, br);
}

void gdi_raster_frame(cairo_t *cr, const QwDraw &d) {
    gdi_ring(cr, d.box, d.colors[0], d.colors[0], BF_RECT);
}

// The rectangle inside the rings drawn of an edge.
QwRect gdi_edge_inner(QwRect r, const QwDraw &d, int rings) {
    for (int i = 0; i < rings; i++) {
        if (d.flags & BF_LEFT) r.left++;
        if (d.flags & BF_TOP) r.top++;
        if (d.flags & BF_RIGHT) r.right--;
        if (d.flags & BF_BOTTOM) r.bottom--;
    }
    return r;
}

void gdi_raster_edge(cairo_t *cr, const QwDraw &d) {
    QwRect r = d.box;
    int rings = 0;
    for (int k = 0; k < 2; k++)
        if (d.colors[2 * k] != CLR_INVALID) {
            gdi_ring(cr, r, d.colors[2 * k], d.colors[2 * k + 1], d.flags);
            r = gdi_edge_inner(r, d, 1);
            rings++;
        }
    if (d.flags & BF_MIDDLE) gdi_fill_box(cr, r, d.colors[4]);
}

// The colours of DrawEdge's rings (0 outer, 1 inner): raised lights the top-left, sunken the
// bottom-right.
struct GdiEdgeRing {
    uint32_t bit;
    int ring;
    int32_t top_left, bottom_right;
};
const GdiEdgeRing GdiEdgeTable[] = {
    {BDR_RAISEDOUTER, 0, COLOR_3DLIGHT, COLOR_3DDKSHADOW},
    {BDR_SUNKENOUTER, 0, COLOR_BTNSHADOW, COLOR_BTNHIGHLIGHT},
    {BDR_RAISEDINNER, 1, COLOR_BTNHIGHLIGHT, COLOR_BTNSHADOW},
    {BDR_SUNKENINNER, 1, COLOR_3DDKSHADOW, COLOR_3DLIGHT},
};

// A theme record's plain face: the fill, then its frame.
void gdi_raster_theme(cairo_t *cr, const QwDraw &d) {
    gdi_fill_box(cr, d.box, d.colors[1]);
    if (d.colors[0] != CLR_INVALID) gdi_ring(cr, d.box, d.colors[0], d.colors[0], BF_RECT);
}

typedef void (*GdiRaster)(cairo_t *, const QwDraw &);
void gdi_raster_none(cairo_t *, const QwDraw &) {}
// Image and text records are rastered by blit.cpp and text.cpp before they are recorded.
const GdiRaster GdiRasterTable[QW_DRAW_KINDS] = {gdi_raster_fill, gdi_raster_frame, gdi_raster_edge,
                                                 gdi_raster_fill, gdi_raster_none, gdi_raster_none,
                                                 gdi_raster_none, gdi_raster_theme};

// ---- Windows, objects and DCs ----

// The offset of a window's top-left from its top-level window's top-left.
QwPoint gdi_offset_in_root(QwHwnd h) {
    QwRect a, b;
    qw_get_window_rect(h, &a);
    qw_get_window_rect(qw_get_ancestor_root(h), &b);
    return {a.left - b.left, a.top - b.top};
}

void gdi_note_changed(QwHwnd h, const QwRect &box) {
    if (gdi_rect_empty(box)) return;
    QwPoint o = gdi_offset_in_root(h);
    QwRect &c = gdi_changed[qw_get_ancestor_root(h)];
    c = gdi_rect_or(c, gdi_rect_offset(box, o.x, o.y));
}

QwRect gdi_surface_box(const QwWindow *w) {
    return {0, 0, w->surface ? w->surface->width : 0, w->surface ? w->surface->height : 0};
}

// The client area in surface coordinates.
QwRect gdi_client_box(QwHwnd h) {
    QwRect c;
    qw_get_client_rect(h, &c);
    QwPoint o = qw_client_origin(h);
    return gdi_rect_offset(c, o.x, o.y);
}

// Draws rec (box in logical coordinates, or device ones when device) on the DC's target.
bool gdi_draw(QwHdc dc, QwDraw rec, bool device = false) {
    GdiTarget t;
    if (!gdi_target(dc, &t)) return false;
    QwRect b = device ? rec.box : gdi_map_rect(t.dc, rec.box);
    rec.box = {(b.left < b.right ? b.left : b.right) + t.dc->origin.x, (b.top < b.bottom ? b.top : b.bottom) + t.dc->origin.y,
               (b.left < b.right ? b.right : b.left) + t.dc->origin.x, (b.top < b.bottom ? b.bottom : b.top) + t.dc->origin.y};
    rec.clip = gdi_rgn_box(t.clip);
    cairo_t *cr = cairo_create(t.surface->image);
    cairo_set_antialias(cr, CAIRO_ANTIALIAS_NONE);
    for (const QwRect &c : t.clip.rects) cairo_rectangle(cr, c.left, c.top, c.right - c.left, c.bottom - c.top);
    cairo_clip(cr);
    GdiRasterTable[rec.kind](cr, rec);
    cairo_destroy(cr);
    gdi_target_changed(&t, gdi_rect_and(rec.box, rec.clip), &rec);
    return true;
}

}  // namespace

QwRect gdi_rgn_box(const QwRgnRects &g) {
    QwRect b{0, 0, 0, 0};
    for (const QwRect &a : g.rects) b = gdi_rect_or(b, a);
    return b;
}

QwColor gdi_brush_color(QwGdiObj b) {
    if (b >= 1 && b <= (QwGdiObj)QW_SYS_COLORS) return qw_get_sys_color((int32_t)b - 1);
    GdiObject *o = gdi_objects.get(b);
    return o && o->kind == GDI_BRUSH ? o->color : CLR_INVALID;
}

GdiObject *gdi_new_object(GdiKind kind, QwGdiObj *h) {
    GdiObject *o = gdi_objects.add(h);
    if (o) o->kind = kind;
    return o;
}

QwHdc gdi_new_dc(QwHwnd h, QwPoint origin, const QwRgnRects &vis) {
    QwHdc dc;
    GdiDc *d = gdi_dcs.add(&dc);
    if (!d) return 0;
    d->hwnd = h;
    d->origin = origin;
    d->vis = vis;
    gdi_dc_defaults(&d->state);
    return dc;
}

bool gdi_target(QwHdc dc, GdiTarget *t) {
    GdiDc *d = gdi_dcs.get(dc);
    if (!d || d->screen) return false;
    *t = GdiTarget{d, nullptr, nullptr, 0, nullptr, {}};
    if (d->memory) {
        GdiObject *o = gdi_objects.get(d->state.bitmap);
        if (!o || !o->bitmap || !o->bitmap->surface) return false;
        gdi_bitmap_pull(o->bitmap);
        t->bitmap = o;
        t->surface = o->bitmap->surface;
        t->draws = &o->bitmap->draws;
        t->clip.rects.push_back({0, 0, t->surface->width, t->surface->height});
    } else {
        QwWindow *w = qw_window(d->hwnd);
        if (!w || !w->surface) return false;
        t->hwnd = d->hwnd;
        t->surface = w->surface;
        t->draws = w->draws;
        t->clip = d->vis;
    }
    if (d->state.clipped) {
        QwRgnRects c;
        for (const QwRect &a : d->state.clip.rects)
            for (const QwRect &v : t->clip.rects) {
                QwRect i = gdi_rect_and(gdi_rect_offset(a, d->origin.x, d->origin.y), v);
                if (!gdi_rect_empty(i)) c.rects.push_back(i);
            }
        t->clip.rects.swap(c.rects);
    }
    return true;
}

void gdi_target_changed(GdiTarget *t, const QwRect &box, const QwDraw *rec) {
    if (rec) t->draws->push_back(*rec);
    if (gdi_rect_empty(box)) return;
    if (t->bitmap) {
        gdi_bitmap_snap(t->bitmap->bitmap, box);
        gdi_bitmap_push(t->bitmap->bitmap);
    } else {
        gdi_note_changed(t->hwnd, box);
    }
}

// ---- Surfaces ----

QwSurface *qw_surface_new(int32_t width, int32_t height) {
    if (width < 0) width = 0;
    if (height < 0) height = 0;
    if (width > 32767 || height > 32767 || (int64_t)width * height > QW_SURFACE_MAX_PIXELS) return nullptr;
    cairo_surface_t *image = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, width, height);
    if (cairo_surface_status(image) != CAIRO_STATUS_SUCCESS) {
        cairo_surface_destroy(image);
        return nullptr;
    }
    return new QwSurface{image, width, height};
}

QwSurface *qw_surface_over(uint32_t *pixels, int32_t width, int32_t height) {
    if (width < 1 || height < 1 || width > 32767 || height > 32767) return nullptr;
    cairo_surface_t *image = cairo_image_surface_create_for_data(reinterpret_cast<unsigned char *>(pixels),
                                                                 CAIRO_FORMAT_ARGB32, width, height, width * 4);
    if (cairo_surface_status(image) != CAIRO_STATUS_SUCCESS) {
        cairo_surface_destroy(image);
        return nullptr;
    }
    return new QwSurface{image, width, height};
}

void qw_surface_free(QwSurface *s) {
    if (!s) return;
    cairo_surface_destroy(s->image);
    delete s;
}

QwColor qw_surface_pixel(const QwSurface *s, int32_t x, int32_t y) {
    if (!s || x < 0 || y < 0 || x >= s->width || y >= s->height) return CLR_INVALID;
    cairo_surface_flush(s->image);
    const unsigned char *data = cairo_image_surface_get_data(s->image);
    uint32_t p;
    memcpy(&p, data + (size_t)y * (size_t)cairo_image_surface_get_stride(s->image) + (size_t)x * 4, 4);
    return QW_RGB(p >> 16 & 0xFF, p >> 8 & 0xFF, p & 0xFF);
}

uint32_t *qw_surface_row(QwSurface *s, int32_t y) {
    return reinterpret_cast<uint32_t *>(cairo_image_surface_get_data(s->image) +
                                        (size_t)y * (size_t)cairo_image_surface_get_stride(s->image));
}

void qw_surface_flush(QwSurface *s) { cairo_surface_flush(s->image); }
void qw_surface_dirty(QwSurface *s) { cairo_surface_mark_dirty(s->image); }

// Paints src onto dst at (x, y), source over.
static void gdi_surface_paint(QwSurface *dst, const QwSurface *src, int32_t x, int32_t y) {
    cairo_t *cr = cairo_create(dst->image);
    cairo_set_source_surface(cr, src->image, x, y);
    cairo_paint(cr);
    cairo_destroy(cr);
}

// A window's surface before anything is painted on it: its class's background colour, the
// face colour for a class without one, never left transparent.
static QwSurface *gdi_window_surface(const QwWindow *w, int32_t width, int32_t height) {
    QwSurface *s = qw_surface_new(width, height);
    if (!s) return nullptr;
    if (qw_is_see_through(w->self)) return s;
    QwColor c = gdi_brush_color(qw_window_class_background(w->self));
    if (c == CLR_INVALID) c = qw_get_sys_color(COLOR_BTNFACE);
    cairo_t *cr = cairo_create(s->image);
    gdi_source(cr, c);
    cairo_paint(cr);
    cairo_destroy(cr);
    return s;
}

void gdi_window_created(QwWindow *w) {
    w->surface = gdi_window_surface(w, qw_rect_width(w->rect), qw_rect_height(w->rect));
    w->draws = new std::vector<QwDraw>();
}

void gdi_window_resized(QwWindow *w) {
    int32_t width = qw_rect_width(w->rect), height = qw_rect_height(w->rect);
    if (w->surface && w->surface->width == width && w->surface->height == height) return;
    // A size no surface can have leaves the window without one (nothing draws or shows) until
    // it is given a size that can.
    QwSurface *s = gdi_window_surface(w, width, height);
    if (s && w->surface) gdi_surface_paint(s, w->surface, 0, 0);
    qw_surface_free(w->surface);
    w->surface = s;
}

void gdi_window_freed(QwWindow *w) {
    qw_surface_free(w->surface);
    w->surface = nullptr;
    delete w->draws;
    w->draws = nullptr;
    gdi_changed.erase(w->self);
    font_window_freed(w->self);
    std::vector<QwHdc> dcs;
    gdi_dcs.each([&](uint32_t dc, GdiDc *d) {
        if (d->hwnd == w->self) dcs.push_back(dc);
    });
    for (QwHdc dc : dcs) gdi_dcs.remove(dc);
}

const std::vector<QwDraw> &qw_display_list(QwHwnd h) {
    QwWindow *w = qw_window(h);
    return w && w->draws ? *w->draws : gdi_no_draws;
}

const std::vector<QwDraw> &qw_dc_display_list(QwHdc dc) {
    GdiTarget t;
    return gdi_target(dc, &t) ? *t.draws : gdi_no_draws;
}

// ---- Objects ----

QwGdiObj qw_create_solid_brush(QwColor c) {
    QwGdiObj h;
    GdiObject *o = gdi_new_object(GDI_BRUSH, &h);
    if (!o) return 0;
    o->color = c & 0xFFFFFF;
    return h;
}

QwGdiObj qw_create_pen(int32_t style, int32_t width, QwColor c) {
    QwGdiObj h;
    if (style < PS_SOLID || style > PS_INSIDEFRAME) return 0;
    GdiObject *o = gdi_new_object(GDI_PEN, &h);
    if (!o) return 0;
    o->color = c & 0xFFFFFF;
    o->style = style;
    o->width = width < 1 ? 1 : width;
    return h;
}

QwGdiObj qw_create_rect_rgn(int32_t left, int32_t top, int32_t right, int32_t bottom) {
    QwGdiObj h;
    GdiObject *o = gdi_new_object(GDI_REGION, &h);
    if (!o) return 0;
    gdi_rgn_add(o->rgn, {left < right ? left : right, top < bottom ? top : bottom,
                         left < right ? right : left, top < bottom ? bottom : top});
    return h;
}

bool qw_delete_object(QwGdiObj h) {
    GdiObject *o = gdi_objects.get(h);
    // Icons go through icon.h, metafiles through metafile.h.
    if (!o || o->stock || o->kind == GDI_ICON || o->kind == GDI_METAFILE) return false;
    bool selected = o->bitmap && o->bitmap->selected;
    gdi_dcs.each([&](uint32_t, GdiDc *d) {
        selected |= d->state.brush == h || d->state.pen == h || d->state.font == h || d->state.palette == h;
    });
    return !selected && gdi_objects.remove(h);
}

QwGdiObj qw_get_sys_color_brush(int32_t index) {
    if (index < 0 || index >= QW_SYS_COLORS) return 0;
    QwGdiObj &b = gdi_sys_brushes[index];
    if (!gdi_objects.get(b)) {
        GdiObject *o = gdi_new_object(GDI_BRUSH, &b);
        o->stock = true;
        o->color = qw_get_sys_color(index);
    }
    return b;
}

QwColor qw_object_color(QwGdiObj h) {
    GdiObject *o = gdi_objects.get(h);
    return o && o->kind != GDI_REGION ? o->color : CLR_INVALID;
}

bool qw_get_rgn_box(QwGdiObj rgn, QwRect *r) {
    GdiObject *o = gdi_objects.get(rgn);
    if (!o || o->kind != GDI_REGION || !r) return false;
    *r = gdi_rgn_box(o->rgn);
    return true;
}

bool qw_pt_in_region(QwGdiObj rgn, int32_t x, int32_t y) {
    GdiObject *o = gdi_objects.get(rgn);
    if (!o || o->kind != GDI_REGION) return false;
    return gdi_rgn_contains(o->rgn, x, y);
}

size_t qw_gdi_live_objects() {
    size_t n = 0;
    gdi_objects.each([&](uint32_t, GdiObject *o) { n += !o->stock && !o->process; });
    return n;
}

bool qw_mark_process_object(QwGdiObj h) {
    GdiObject *o = gdi_objects.get(h);
    if (!o || o->stock) return false;
    o->process = true;
    return true;
}

size_t qw_gdi_process_objects() {
    size_t n = 0;
    gdi_objects.each([&](uint32_t, GdiObject *o) { n += o->process; });
    return n;
}

void gdi_sys_color_changed(int32_t index) {
    if (index < 0 || index >= QW_SYS_COLORS) return;
    if (GdiObject *o = gdi_objects.get(gdi_sys_brushes[index])) o->color = qw_get_sys_color(index);
}

bool gdi_record(QwHdc dc, const QwDraw &rec) { return gdi_draw(dc, rec); }

// ---- DCs ----

QwHdc qw_get_dc(QwHwnd h) {
    if (!h) {
        QwHdc dc = gdi_new_dc(0, {0, 0}, {});
        if (GdiDc *d = gdi_dcs.get(dc)) d->screen = true;
        return dc;
    }
    QwWindow *w = qw_window(h);
    if (!w || !w->queue) return 0;
    QwPoint o = qw_client_origin(h);
    return gdi_new_dc(h, o, QwRgnRects{{gdi_rect_and(gdi_client_box(h), gdi_surface_box(w))}});
}

QwHdc qw_get_window_dc(QwHwnd h) {
    QwWindow *w = qw_window(h);
    if (!w || !w->queue) return 0;
    return gdi_new_dc(h, {0, 0}, QwRgnRects{{gdi_surface_box(w)}});
}

QwHdc qw_get_dc_ex(QwHwnd h, QwGdiObj, uint32_t flags) {
    return flags & DCX_WINDOW ? qw_get_window_dc(h) : qw_get_dc(h);
}

bool qw_release_dc(QwHwnd h, QwHdc dc) {
    GdiDc *d = gdi_dcs.get(dc);
    return d && !d->memory && d->hwnd == h && gdi_free_dc(dc);
}

QwHdc qw_begin_paint(QwHwnd h, QwPaint *ps) {
    QwWindow *w = qw_window(h);
    if (!w || !w->queue || !ps) return 0;
    QwRgnRects update;
    update.rects.swap(w->update.rects);
    bool erase = w->erase;
    w->erase = false;
    std::vector<QwDraw> &list = *w->draws;
    // A record counts by what it could touch: its box within the clip it was drawn under.
    for (size_t i = 0; i < list.size();)
        if (!update.rects.empty() && gdi_rect_inside(gdi_rect_and(list[i].box, list[i].clip), update))
            list.erase(list.begin() + (ptrdiff_t)i);
        else i++;
    QwPoint o = qw_client_origin(h);
    QwHdc dc = gdi_new_dc(h, o, gdi_rgn_and_rect(update, gdi_client_box(h)));
    ps->hdc = dc;
    ps->paint = gdi_rect_offset(gdi_rgn_box(update), -o.x, -o.y);
    ps->erase = erase && !qw_send(h, WM_ERASEBKGND, dc, 0);
    return dc;
}

bool qw_end_paint(QwHwnd h, const QwPaint *ps) { return ps && qw_release_dc(h, ps->hdc); }

int64_t gdi_erase_background(QwHwnd h, QwHdc dc) {
    GdiTarget t;
    QwColor c = gdi_brush_color(qw_window_class_background(h));
    if (!gdi_target(dc, &t) || c == CLR_INVALID) return 0;
    QwDraw rec{QW_DRAW_ERASE, {}, {}, {c, CLR_INVALID, CLR_INVALID, CLR_INVALID, CLR_INVALID}, 0, 0, {}, 0, 0, 0};
    rec.box = gdi_rect_offset(gdi_rgn_box(t.clip), -t.dc->origin.x, -t.dc->origin.y);
    return gdi_draw(dc, rec, true);
}

QwGdiObj qw_select_object(QwHdc dc, QwGdiObj obj) {
    GdiDc *d = gdi_dcs.get(dc);
    GdiObject *o = gdi_objects.get(obj);
    if (!d || !o || o->kind == GDI_REGION) return 0;
    if (o->kind == GDI_BITMAP) {
        GdiBitmap *b = o->bitmap;
        if (!d->memory || (b->selected && b->selected != dc)) return 0;
        QwGdiObj old = d->state.bitmap;
        if (GdiObject *p = gdi_objects.get(old)) p->bitmap->selected = 0;
        if (!o->stock) b->selected = dc;
        d->state.bitmap = obj;
        return old;
    }
    QwGdiObj &slot = o->kind == GDI_BRUSH ? d->state.brush : o->kind == GDI_FONT ? d->state.font : d->state.pen;
    QwGdiObj old = slot;
    // A DC's first pen, brush and font are the stock ones, and answered as such, so that they can
    // be selected back.
    if (!gdi_objects.get(old))
        old = qw_get_stock_object(o->kind == GDI_FONT ? DEFAULT_GUI_FONT : o->kind == GDI_BRUSH ? WHITE_BRUSH : BLACK_PEN);
    slot = obj;
    return old;
}

// Sets one colour of a DC; answers the previous one.
static QwColor gdi_dc_color(QwHdc dc, QwColor GdiDcState::*field, QwColor c) {
    GdiDc *d = gdi_dcs.get(dc);
    if (!d) return CLR_INVALID;
    QwColor old = d->state.*field;
    d->state.*field = c & 0xFFFFFF;
    return old;
}

QwColor qw_set_text_color(QwHdc dc, QwColor c) { return gdi_dc_color(dc, &GdiDcState::text, c); }
QwColor qw_set_bk_color(QwHdc dc, QwColor c) { return gdi_dc_color(dc, &GdiDcState::bk, c); }

QwHwnd qw_window_from_dc(QwHdc dc) {
    GdiDc *d = gdi_dcs.get(dc);
    return d ? d->hwnd : 0;
}

size_t qw_dc_count() { return gdi_dcs.live; }

// ---- Drawing calls ----

// A record of one brush's colour over a rectangle.
static bool gdi_brush_draw(QwHdc dc, QwDrawKind kind, const QwRect *r, QwGdiObj brush) {
    if (GdiObject *o = gdi_objects.get(brush); o && o->kind == GDI_BRUSH && (o->style == BS_HATCHED || !o->pattern.empty()))
        return gdi_pattern_rect(dc, kind, r, brush);
    QwColor c = gdi_brush_color(brush);
    if (!r || c == CLR_INVALID) return false;
    return gdi_draw(dc, {kind, *r, {}, {c, CLR_INVALID, CLR_INVALID, CLR_INVALID, CLR_INVALID}, 0, 0, {}, 0, 0, 0});
}

bool qw_fill_rect(QwHdc dc, const QwRect *r, QwGdiObj brush) { return gdi_brush_draw(dc, QW_DRAW_FILL, r, brush); }
bool qw_frame_rect(QwHdc dc, const QwRect *r, QwGdiObj brush) { return gdi_brush_draw(dc, QW_DRAW_FRAME, r, brush); }

bool qw_draw_edge(QwHdc dc, QwRect *r, uint32_t edge, uint32_t flags) {
    if (!r) return false;
    QwDraw rec{QW_DRAW_EDGE, *r, {}, {CLR_INVALID, CLR_INVALID, CLR_INVALID, CLR_INVALID, CLR_INVALID}, edge, flags, {}, 0, 0, 0};
    // Each ring takes the first of its rows that the edge asks for.
    for (const GdiEdgeRing &e : GdiEdgeTable)
        if ((edge & e.bit) && rec.colors[2 * e.ring] == CLR_INVALID) {
            rec.colors[2 * e.ring] = qw_get_sys_color(e.top_left);
            rec.colors[2 * e.ring + 1] = qw_get_sys_color(e.bottom_right);
        }
    if (flags & BF_MIDDLE) rec.colors[4] = qw_get_sys_color(COLOR_BTNFACE);
    if (!gdi_draw(dc, rec)) return false;
    if (flags & BF_ADJUST)
        *r = gdi_edge_inner(*r, rec, (rec.colors[0] != CLR_INVALID) + (rec.colors[2] != CLR_INVALID));
    return true;
}

QwColor qw_get_pixel(QwHdc dc, int32_t x, int32_t y) {
    GdiTarget t;
    if (!gdi_target(dc, &t)) return CLR_INVALID;
    QwPoint p = gdi_lp_to_dp(t.dc, {x, y});
    int32_t sx = p.x + t.dc->origin.x, sy = p.y + t.dc->origin.y;
    if (!gdi_rect_inside({sx, sy, sx + 1, sy + 1}, t.clip)) return CLR_INVALID;
    return qw_surface_pixel(t.surface, sx, sy);
}

// ---- Invalidation ----

bool qw_invalidate_rect(QwHwnd h, const QwRect *r, bool erase) {
    QwWindow *w = qw_window(h);
    if (!w || !w->queue) return false;
    QwRect client = gdi_client_box(h);
    QwRect box = r ? gdi_rect_and(gdi_rect_offset(*r, client.left, client.top), client) : client;
    if (gdi_rect_empty(box)) return true;
    gdi_rgn_add(w->update, box);
    w->erase |= erase;
    qw_queue_paint_pending(w->queue, h);
    return true;
}

bool qw_validate_rect(QwHwnd h, const QwRect *r) {
    QwWindow *w = qw_window(h);
    if (!w) return false;
    if (!r) {
        w->update.rects.clear();
    } else {
        QwPoint o = qw_client_origin(h);
        gdi_rgn_subtract(w->update, gdi_rect_offset(*r, o.x, o.y));
    }
    if (w->update.rects.empty()) w->erase = false;
    return true;
}

bool qw_get_update_rect(QwHwnd h, QwRect *r) {
    QwWindow *w = qw_window(h);
    if (!w || w->update.rects.empty()) return false;
    QwPoint o = qw_client_origin(h);
    if (r) *r = gdi_rect_offset(gdi_rgn_box(w->update), -o.x, -o.y);
    return true;
}

bool qw_get_update_rgn(QwHwnd h, QwGdiObj rgn) {
    QwWindow *w = qw_window(h);
    GdiObject *o = gdi_objects.get(rgn);
    if (!w || !o || o->kind != GDI_REGION) return false;
    QwPoint p = qw_client_origin(h);
    o->rgn.rects.clear();
    for (const QwRect &a : w->update.rects) o->rgn.rects.push_back(gdi_rect_offset(a, -p.x, -p.y));
    gdi_rgn_canon(o->rgn);
    return !o->rgn.rects.empty();
}

bool qw_update_window(QwHwnd h) {
    QwWindow *w = qw_window(h);
    if (!w) return false;
    if (!qw_is_window_visible(h)) return true;
    if (w->nc_dirty) {
        w->nc_dirty = false;
        qw_send(h, WM_NCPAINT, 1, 0);
        if (!(w = qw_window(h))) return false;
    }
    if (!w->update.rects.empty()) qw_send(h, WM_PAINT, 0, 0);
    return true;
}

static size_t gdi_scroll_calls;
size_t qwt_scroll_window_calls() { return gdi_scroll_calls; }

bool qw_scroll_window(QwHwnd h, int32_t dx, int32_t dy, const QwRect *r) {
    gdi_scroll_calls++;
    QwWindow *w = qw_window(h);
    if (!w || !w->queue || !w->surface) return false;
    QwRect client = gdi_client_box(h);
    QwRect area = r ? gdi_rect_and(gdi_rect_offset(*r, client.left, client.top), client) : client;
    if (gdi_rect_empty(area) || (!dx && !dy)) return true;
    // Pixels: the area's content moves, clipped to the area.
    QwSurface *copy = qw_surface_new(w->surface->width, w->surface->height);
    if (!copy) return false;
    gdi_surface_paint(copy, w->surface, 0, 0);
    cairo_t *cr = cairo_create(w->surface->image);
    cairo_rectangle(cr, area.left, area.top, area.right - area.left, area.bottom - area.top);
    cairo_clip(cr);
    cairo_set_operator(cr, CAIRO_OPERATOR_SOURCE);
    cairo_set_source_surface(cr, copy->image, dx, dy);
    cairo_paint(cr);
    cairo_destroy(cr);
    qw_surface_free(copy);
    // Records: those inside the area move with it; those moved wholly out of it go.
    std::vector<QwDraw> &list = *w->draws;
    for (size_t i = 0; i < list.size();) {
        QwDraw &d = list[i];
        if (gdi_rect_inside(d.box, QwRgnRects{{area}})) {
            d.box = gdi_rect_offset(d.box, dx, dy);
            d.clip = gdi_rect_and(gdi_rect_offset(d.clip, dx, dy), area);
            if (gdi_rect_empty(gdi_rect_and(d.box, area))) {
                list.erase(list.begin() + (ptrdiff_t)i);
                continue;
            }
        }
        i++;
    }
    gdi_note_changed(h, area);
    // The strip the content left is invalid.
    QwRgnRects strip{{area}};
    gdi_rgn_subtract(strip, gdi_rect_offset(area, dx, dy));
    for (const QwRect &s : strip.rects) {
        QwRect c = gdi_rect_offset(s, -client.left, -client.top);
        qw_invalidate_rect(h, &c, true);
    }
    return true;
}

// ---- Output ----

bool qw_take_changed(QwHwnd h, QwRect *r) {
    auto it = gdi_changed.find(h);
    if (it == gdi_changed.end() || gdi_rect_empty(it->second)) return false;
    if (r) *r = it->second;
    gdi_changed.erase(it);
    return true;
}

// Paints w at (x, y) under the clip of cr (replacing what was there when replace), then its
// visible children bottom first, clipped to its client area.
static void gdi_compose_into(cairo_t *cr, QwWindow *w, int32_t x, int32_t y, bool replace = false) {
    if (w->surface) {
        cairo_set_operator(cr, replace ? CAIRO_OPERATOR_SOURCE : CAIRO_OPERATOR_OVER);
        cairo_set_source_surface(cr, w->surface->image, x, y);
        cairo_paint(cr);
        cairo_set_operator(cr, CAIRO_OPERATOR_OVER);
    }
    if (!w->last_child) return;
    QwRect c = gdi_client_box(w->self);
    cairo_save(cr);
    cairo_rectangle(cr, x + c.left, y + c.top, c.right - c.left, c.bottom - c.top);
    cairo_clip(cr);
    for (QwWindow *k = qw_window(w->last_child); k; k = qw_window(k->prev))
        if ((k->style & WS_VISIBLE) && !k->floating) gdi_compose_into(cr, k, x + c.left + k->rect.left, y + c.top + k->rect.top);
    cairo_restore(cr);
}

// The floating windows shown below w (each with its own children), bottom first.
static void gdi_floating_below(QwWindow *w, std::vector<QwWindow *> *out) {
    for (QwWindow *k = qw_window(w->last_child); k; k = qw_window(k->prev)) {
        if (!(k->style & WS_VISIBLE)) continue;
        if (k->floating) out->push_back(k);
        else gdi_floating_below(k, out);
    }
}

bool qw_compose_into(QwHwnd h, QwSurface *dst, const QwRect *clip) {
    QwWindow *w = qw_window(h);
    if (!w || !w->surface || !dst) return false;
    cairo_t *cr = cairo_create(dst->image);
    if (clip) {
        cairo_rectangle(cr, clip->left, clip->top, clip->right - clip->left, clip->bottom - clip->top);
        cairo_clip(cr);
    }
    // The window's own pixels replace what the target held, so the picture is the same as
    // on a fresh surface.
    gdi_compose_into(cr, w, 0, 0, true);
    std::vector<QwWindow *> floating;
    gdi_floating_below(w, &floating);
    QwRect at;
    qw_get_window_rect(h, &at);
    for (QwWindow *k : floating) {
        QwRect r;
        qw_get_window_rect(k->self, &r);
        gdi_compose_into(cr, k, r.left - at.left, r.top - at.top);
    }
    cairo_destroy(cr);
    return true;
}

QwSurface *qw_compose(QwHwnd h) {
    QwWindow *w = qw_window(h);
    if (!w || !w->surface) return nullptr;
    QwSurface *s = qw_surface_new(w->surface->width, w->surface->height);
    if (s) qw_compose_into(h, s, nullptr);
    return s;
}

static cairo_status_t gdi_png_write(void *closure, const unsigned char *data, unsigned int length) {
    std::vector<uint8_t> *out = static_cast<std::vector<uint8_t> *>(closure);
    out->insert(out->end(), data, data + length);
    return CAIRO_STATUS_SUCCESS;
}

bool qw_render_png(QwHwnd h, bool children, std::vector<uint8_t> *png) {
    QwWindow *w = qw_window(h);
    if (!w || !w->surface || !png) return false;
    QwSurface *s = children ? qw_compose(h) : w->surface;
    png->clear();
    if (!s) return false;
    cairo_status_t st = s->width && s->height ? cairo_surface_write_to_png_stream(s->image, gdi_png_write, png)
                                              : CAIRO_STATUS_INVALID_SIZE;
    if (children) qw_surface_free(s);
    return st == CAIRO_STATUS_SUCCESS;
}

// ---- The test driver's reset ----

void gdi_reset() {
    gdi_scroll_calls = 0;
    std::vector<uint32_t> gone;
    gdi_dcs.each([&](uint32_t dc, GdiDc *) { gone.push_back(dc); });
    for (uint32_t dc : gone) gdi_dcs.remove(dc);
    gone.clear();
    gdi_objects.each([&](uint32_t h, GdiObject *o) {
        if (!o->stock) gone.push_back(h);
    });
    for (uint32_t h : gone) gdi_objects.remove(h);
    gdi_changed.clear();
    gdi_objects.each([&](uint32_t, GdiObject *o) {
        if (o->bitmap) o->bitmap->draws.clear();  // the stock bitmap's
    });
    gdi_dc_reset();
}
