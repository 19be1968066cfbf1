// qwin's device contexts (see dc.h). Plan:
// - The state SaveDC keeps is one record (GdiDcState); SaveDC pushes a copy, RestoreDC copies
//   one back and drops it with the levels above it. Only the bitmap needs more than a copy:
//   selecting it back must take it from the bitmap selected now, and a bitmap that meanwhile
//   went (or went into another DC) gives way to the stock one.
// - Mapping is one routine each way over the window and viewport origins and extents; the
//   fixed modes only set the extents (units per inch against the screen's dots per inch, y
//   growing upwards).
// - Device capabilities are a table of index and answer.
#include "host/draw/dc.h"

#include <climits>

#include "host/window/qwin_test.h"
#include "host/draw/palette.h"
#include "host/draw/printdoc.h"
#include "host/draw/syscolor.h"

namespace {

size_t dc_unbalanced;
QwGdiObj dc_stock_bitmap;

// Mapped coordinates stay within ±2^29, so that sums and differences of two of them (and of
// a surface offset) never leave 32 bits, whatever extents and origins a caller sets.
const int64_t DC_COORD_LIMIT = int64_t(1) << 29;

int32_t dc_clamp(__int128 v) {
    return (int32_t)(v < -DC_COORD_LIMIT ? -DC_COORD_LIMIT : v > DC_COORD_LIMIT ? DC_COORD_LIMIT : v);
}

// a * b / c rounded half away from zero (c nonzero).
__int128 dc_round_mul_div(int64_t a, int64_t b, int64_t c) {
    __int128 n = (__int128)a * b, ac = c < 0 ? -(__int128)c : c;
    __int128 q = ((n < 0 ? -n : n) * 2 + ac) / (2 * ac);
    return (n < 0) != (c < 0) ? -q : q;
}

// a * b / c + d rounded half away from zero (c nonzero), clamped.
int32_t dc_mul_div(int64_t a, int64_t b, int64_t c, int64_t d = 0) {
    if (!c) return dc_clamp(d);
    return dc_clamp(dc_round_mul_div(a, b, c) + d);
}

// Units per inch of the fixed modes (MM_LOMETRIC to MM_TWIPS).
const int32_t DcUnitsPerInch[] = {254, 2540, 100, 1000, 1440};

void dc_fixed_extents(GdiDcState *s) {
    int32_t u = DcUnitsPerInch[s->map_mode - MM_LOMETRIC], dpi = qw_screen_dpi();
    s->window_ext = {u, u};
    s->viewport_ext = {dpi, -dpi};
}

bool dc_scaled(const GdiDcState &s) { return s.map_mode == MM_ISOTROPIC || s.map_mode == MM_ANISOTROPIC; }

// MM_ISOTROPIC: the viewport extent shrinks on the axis that scales more, so both scale alike.
void dc_isotropic(GdiDcState *s) {
    if (s->map_mode != MM_ISOTROPIC) return;
    int64_t wx = s->window_ext.x, wy = s->window_ext.y, vx = s->viewport_ext.x, vy = s->viewport_ext.y;
    int64_t ax = vx < 0 ? -vx : vx, ay = vy < 0 ? -vy : vy, awx = wx < 0 ? -wx : wx, awy = wy < 0 ? -wy : wy;
    if (ax * awy < ay * awx) {
        int32_t m = dc_mul_div(awy, ax, awx);
        if (!m) m = 1;  // an extent is never 0
        s->viewport_ext.y = vy < 0 ? -m : m;
    } else {
        int32_t m = dc_mul_div(awx, ay, awy);
        if (!m) m = 1;
        s->viewport_ext.x = vx < 0 ? -m : m;
    }
}

GdiDc *dc_get(QwHdc dc) { return gdi_dcs.get(dc); }

// Selects the bitmap of a restored state.
void dc_reselect_bitmap(QwHdc dc, GdiDc *d, QwGdiObj want) {
    QwGdiObj now = d->state.bitmap;
    if (want == now) return;
    if (GdiObject *o = gdi_objects.get(now)) o->bitmap->selected = 0;
    GdiObject *w = gdi_objects.get(want);
    if (!w || w->kind != GDI_BITMAP || (w->bitmap->selected && w->bitmap->selected != dc)) want = gdi_default_bitmap();
    else if (!w->stock) w->bitmap->selected = dc;
    d->state.bitmap = want;
}

// Sets one point of the mapping, answering the old one.
bool dc_set_point(QwHdc dc, QwPoint GdiDcState::*field, int32_t x, int32_t y, bool offset, QwPoint *old) {
    GdiDc *d = dc_get(dc);
    if (!d) return false;
    QwPoint &p = d->state.*field;
    if (old) *old = p;
    p = offset ? QwPoint{dc_clamp((int64_t)p.x + x), dc_clamp((int64_t)p.y + y)} : QwPoint{x, y};
    return true;
}

bool dc_set_extent(QwHdc dc, QwPoint GdiDcState::*field, int32_t cx, int32_t cy, QwPoint *old) {
    GdiDc *d = dc_get(dc);
    if (!d || !cx || !cy) return false;
    if (old) *old = d->state.*field;
    if (!dc_scaled(d->state)) return true;
    d->state.*field = {cx, cy};
    dc_isotropic(&d->state);
    return true;
}

bool dc_get_point(QwHdc dc, QwPoint GdiDcState::*field, QwPoint *p) {
    GdiDc *d = dc_get(dc);
    if (!d || !p) return false;
    *p = d->state.*field;
    return true;
}

// Sets one integer of the state within [lo, hi]; answers the old one, 0 on failure.
int32_t dc_set_int(QwHdc dc, int32_t GdiDcState::*field, int32_t v, int32_t lo, int32_t hi) {
    GdiDc *d = dc_get(dc);
    if (!d || v < lo || v > hi) return 0;
    int32_t old = d->state.*field;
    d->state.*field = v;
    return old;
}

int32_t dc_get_int(QwHdc dc, int32_t GdiDcState::*field) {
    GdiDc *d = dc_get(dc);
    return d ? d->state.*field : 0;
}

int32_t dc_millimetres(int32_t pixels) { return dc_mul_div(pixels, 254, (int64_t)qw_screen_dpi() * 10); }

struct DcCap {
    int32_t index;
    int32_t (*answer)();
};
const DcCap DcCapTable[] = {
    {TECHNOLOGY, [] { return DT_RASDISPLAY; }},
    {HORZSIZE, [] { return dc_millimetres(qw_get_system_metrics(SM_CXSCREEN)); }},
    {VERTSIZE, [] { return dc_millimetres(qw_get_system_metrics(SM_CYSCREEN)); }},
    {HORZRES, [] { return qw_get_system_metrics(SM_CXSCREEN); }},
    {VERTRES, [] { return qw_get_system_metrics(SM_CYSCREEN); }},
    {BITSPIXEL, [] { return qwt_palette_device ? 8 : 32; }},
    {PLANES, [] { return 1; }},
    {NUMCOLORS, [] { return qwt_palette_device ? 20 : -1; }},
    {RASTERCAPS, [] {
         return RC_BITBLT | RC_BITMAP64 | RC_DI_BITMAP | RC_DIBTODEV | RC_STRETCHBLT | RC_STRETCHDIB |
                (qwt_palette_device ? RC_PALETTE : 0);
     }},
    {ASPECTX, [] { return 36; }},
    {ASPECTY, [] { return 36; }},
    {ASPECTXY, [] { return 51; }},
    {LOGPIXELSX, [] { return qw_screen_dpi(); }},
    {LOGPIXELSY, [] { return qw_screen_dpi(); }},
    {SIZEPALETTE, [] { return qwt_palette_device ? 256 : 0; }},
};

}  // namespace

// ---- For the drawing files ----

void gdi_dc_defaults(GdiDcState *s) {
    *s = GdiDcState{};
    s->text = qw_get_sys_color(COLOR_WINDOWTEXT);
    s->bk = qw_get_sys_color(COLOR_WINDOW);
    s->bk_mode = OPAQUE;
    s->rop2 = 13;  // R2_COPYPEN
    s->stretch_mode = BLACKONWHITE;
    s->map_mode = MM_TEXT;
    s->window_ext = s->viewport_ext = {1, 1};
}

bool gdi_free_dc(QwHdc dc) {
    GdiDc *d = dc_get(dc);
    if (!d) return false;
    if (!d->saves.empty()) dc_unbalanced++;
    if (GdiObject *o = gdi_objects.get(d->state.bitmap)) {
        if (o->bitmap->selected == dc) o->bitmap->selected = 0;
    }
    return gdi_dcs.remove(dc);
}

QwPoint gdi_lp_to_dp(const GdiDc *d, QwPoint p) {
    const GdiDcState &s = d->state;
    return {dc_mul_div((int64_t)p.x - s.window_org.x, s.viewport_ext.x, s.window_ext.x, s.viewport_org.x),
            dc_mul_div((int64_t)p.y - s.window_org.y, s.viewport_ext.y, s.window_ext.y, s.viewport_org.y)};
}

QwRect gdi_map_rect(const GdiDc *d, const QwRect &r) {
    QwPoint a = gdi_lp_to_dp(d, {r.left, r.top}), b = gdi_lp_to_dp(d, {r.right, r.bottom});
    return {a.x, a.y, b.x, b.y};
}

QwGdiObj gdi_default_bitmap() {
    if (!gdi_objects.get(dc_stock_bitmap)) {
        GdiObject *o = gdi_new_object(GDI_BITMAP, &dc_stock_bitmap);
        if (!o) return 0;
        o->stock = true;
        o->bitmap = new GdiBitmap{qw_surface_new(1, 1), 1, 0, {}, nullptr, 0, false, false, {}};
        QwSurface *s = o->bitmap->surface;
        qw_surface_flush(s);
        qw_surface_row(s, 0)[0] = qw_color_word(QW_RGB(0, 0, 0));
        qw_surface_dirty(s);
    }
    return dc_stock_bitmap;
}

void gdi_dc_reset() {
    dc_unbalanced = 0;
    qw_set_screen_dpi(96);
}

// ---- Memory DCs ----

QwHdc qw_create_compatible_dc(QwHdc dc) {
    if (dc && !dc_get(dc)) return 0;
    QwGdiObj bitmap = gdi_default_bitmap();
    if (!bitmap) return 0;
    QwHdc m = gdi_new_dc(0, {0, 0}, {});
    GdiDc *d = dc_get(m);
    if (!d) return 0;
    d->memory = true;
    d->state.bitmap = bitmap;
    return m;
}

bool qw_delete_dc(QwHdc dc) {
    GdiDc *d = dc_get(dc);
    if (!d || !d->memory) return false;
    QwGdiObj page = printdoc_release(dc);  // a printer DC's page goes with it
    bool freed = gdi_free_dc(dc);
    if (page) qw_delete_object(page);
    return freed;
}

// ---- The save stack ----

int32_t qw_save_dc(QwHdc dc) {
    GdiDc *d = dc_get(dc);
    if (!d) return 0;
    d->saves.push_back(d->state);
    return (int32_t)d->saves.size();
}

bool qw_restore_dc(QwHdc dc, int32_t level) {
    GdiDc *d = dc_get(dc);
    if (!d) return false;
    int64_t n = (int64_t)d->saves.size();
    int64_t at = level < 0 ? n + level + 1 : level;
    if (at < 1 || at > n) return false;
    GdiDcState s = d->saves[(size_t)at - 1];
    d->saves.resize((size_t)at - 1);
    QwGdiObj bitmap = s.bitmap;
    s.bitmap = d->state.bitmap;
    d->state = s;
    dc_reselect_bitmap(dc, d, bitmap);
    return true;
}

size_t qw_dc_unbalanced() { return dc_unbalanced; }

// ---- Mapping ----

int32_t qw_set_map_mode(QwHdc dc, int32_t mode) {
    GdiDc *d = dc_get(dc);
    if (!d || mode < MM_TEXT || mode > MM_ANISOTROPIC) return 0;
    GdiDcState &s = d->state;
    int32_t old = s.map_mode;
    s.map_mode = mode;
    if (mode == MM_TEXT) s.window_ext = s.viewport_ext = {1, 1};
    else if (!dc_scaled(s)) dc_fixed_extents(&s);
    else dc_isotropic(&s);
    return old;
}

int32_t qw_get_map_mode(QwHdc dc) { return dc_get_int(dc, &GdiDcState::map_mode); }

bool qw_set_window_org_ex(QwHdc dc, int32_t x, int32_t y, QwPoint *old) {
    return dc_set_point(dc, &GdiDcState::window_org, x, y, false, old);
}
bool qw_offset_window_org_ex(QwHdc dc, int32_t dx, int32_t dy, QwPoint *old) {
    return dc_set_point(dc, &GdiDcState::window_org, dx, dy, true, old);
}
bool qw_set_viewport_org_ex(QwHdc dc, int32_t x, int32_t y, QwPoint *old) {
    return dc_set_point(dc, &GdiDcState::viewport_org, x, y, false, old);
}
bool qw_offset_viewport_org_ex(QwHdc dc, int32_t dx, int32_t dy, QwPoint *old) {
    return dc_set_point(dc, &GdiDcState::viewport_org, dx, dy, true, old);
}
bool qw_set_window_ext_ex(QwHdc dc, int32_t cx, int32_t cy, QwPoint *old) {
    return dc_set_extent(dc, &GdiDcState::window_ext, cx, cy, old);
}
bool qw_set_viewport_ext_ex(QwHdc dc, int32_t cx, int32_t cy, QwPoint *old) {
    return dc_set_extent(dc, &GdiDcState::viewport_ext, cx, cy, old);
}
bool qw_get_window_org_ex(QwHdc dc, QwPoint *p) { return dc_get_point(dc, &GdiDcState::window_org, p); }
bool qw_get_viewport_org_ex(QwHdc dc, QwPoint *p) { return dc_get_point(dc, &GdiDcState::viewport_org, p); }
bool qw_get_window_ext_ex(QwHdc dc, QwPoint *p) { return dc_get_point(dc, &GdiDcState::window_ext, p); }
bool qw_get_viewport_ext_ex(QwHdc dc, QwPoint *p) { return dc_get_point(dc, &GdiDcState::viewport_ext, p); }

bool qw_lp_to_dp(QwHdc dc, QwPoint *pts, int32_t n) {
    GdiDc *d = dc_get(dc);
    if (!d || !pts || n < 0) return false;
    for (int32_t i = 0; i < n; i++) pts[i] = gdi_lp_to_dp(d, pts[i]);
    return true;
}

bool qw_dp_to_lp(QwHdc dc, QwPoint *pts, int32_t n) {
    GdiDc *d = dc_get(dc);
    if (!d || !pts || n < 0) return false;
    const GdiDcState &s = d->state;
    for (int32_t i = 0; i < n; i++)
        pts[i] = {dc_mul_div((int64_t)pts[i].x - s.viewport_org.x, s.window_ext.x, s.viewport_ext.x, s.window_org.x),
                  dc_mul_div((int64_t)pts[i].y - s.viewport_org.y, s.window_ext.y, s.viewport_ext.y, s.window_org.y)};
    return true;
}

// ---- The rest of the state ----

int32_t qw_set_bk_mode(QwHdc dc, int32_t mode) { return dc_set_int(dc, &GdiDcState::bk_mode, mode, TRANSPARENT, OPAQUE); }
int32_t qw_get_bk_mode(QwHdc dc) { return dc_get_int(dc, &GdiDcState::bk_mode); }
int32_t qw_set_rop2(QwHdc dc, int32_t mode) { return dc_set_int(dc, &GdiDcState::rop2, mode, 1, 16); }
int32_t qw_get_rop2(QwHdc dc) { return dc_get_int(dc, &GdiDcState::rop2); }
int32_t qw_set_stretch_blt_mode(QwHdc dc, int32_t mode) {
    return dc_set_int(dc, &GdiDcState::stretch_mode, mode, BLACKONWHITE, HALFTONE);
}
int32_t qw_get_stretch_blt_mode(QwHdc dc) { return dc_get_int(dc, &GdiDcState::stretch_mode); }

uint32_t qw_set_text_align(QwHdc dc, uint32_t align) {
    GdiDc *d = dc_get(dc);
    if (!d) return GDI_ERROR;
    uint32_t old = d->state.text_align;
    d->state.text_align = align;
    return old;
}

uint32_t qw_get_text_align(QwHdc dc) {
    GdiDc *d = dc_get(dc);
    return d ? d->state.text_align : GDI_ERROR;
}

QwColor qw_get_text_color(QwHdc dc) {
    GdiDc *d = dc_get(dc);
    return d ? d->state.text : CLR_INVALID;
}

QwColor qw_get_bk_color(QwHdc dc) {
    GdiDc *d = dc_get(dc);
    return d ? d->state.bk : CLR_INVALID;
}

QwGdiObj qw_get_current_object(QwHdc dc, int32_t kind) {
    GdiDc *d = dc_get(dc);
    if (!d) return 0;
    switch (kind) {
    case OBJ_PEN: return d->state.pen;
    case OBJ_BRUSH: return d->state.brush;
    case OBJ_FONT: return d->state.font;
    case OBJ_BITMAP: return d->state.bitmap;
    default: return 0;
    }
}

int32_t qw_get_object_type(QwGdiObj h) {
    static const int32_t types[] = {OBJ_BRUSH, OBJ_PEN, OBJ_REGION, OBJ_BITMAP, OBJ_FONT, OBJ_BITMAP, OBJ_PAL, OBJ_METAFILE};
    GdiObject *o = gdi_objects.get(h);
    return o && o->kind < sizeof types / sizeof types[0] ? types[o->kind] : 0;
}

QwGdiObj qw_dc_select_font(QwHdc dc, QwGdiObj font) {
    GdiDc *d = dc_get(dc);
    if (!d) return 0;
    QwGdiObj old = d->state.font;
    d->state.font = font;
    return old;
}

// The kind of a region's rectangles.
static int32_t dc_region_kind(const QwRgnRects &g) {
    return g.rects.empty() ? NULLREGION : g.rects.size() == 1 ? SIMPLEREGION : COMPLEXREGION;
}

int32_t qw_select_clip_rgn(QwHdc dc, QwGdiObj rgn) {
    GdiDc *d = dc_get(dc);
    if (!d) return QW_ERROR;
    if (!rgn) {
        d->state.clipped = false;
        d->state.clip.rects.clear();
    } else {
        GdiObject *o = gdi_objects.get(rgn);
        if (!o || o->kind != GDI_REGION) return QW_ERROR;
        d->state.clipped = true;
        d->state.clip = o->rgn;
    }
    GdiTarget t;
    return gdi_target(dc, &t) ? dc_region_kind(t.clip) : SIMPLEREGION;
}

int32_t qw_get_clip_box(QwHdc dc, QwRect *r) {
    GdiTarget t;
    if (!r || !gdi_target(dc, &t)) return QW_ERROR;
    QwRect b = gdi_rgn_box(t.clip);
    QwPoint p[2] = {{b.left - t.dc->origin.x, b.top - t.dc->origin.y}, {b.right - t.dc->origin.x, b.bottom - t.dc->origin.y}};
    qw_dp_to_lp(dc, p, 2);
    *r = {p[0].x < p[1].x ? p[0].x : p[1].x, p[0].y < p[1].y ? p[0].y : p[1].y,
          p[0].x < p[1].x ? p[1].x : p[0].x, p[0].y < p[1].y ? p[1].y : p[0].y};
    return dc_region_kind(t.clip);
}

// ---- Device capabilities ----

int32_t qw_get_device_caps(QwHdc dc, int32_t index) {
    if (!dc_get(dc)) return 0;
    if (int32_t answer; printdoc_device_caps(dc, index, &answer)) return answer;
    for (const DcCap &c : DcCapTable)
        if (c.index == index) return c.answer();
    return 0;
}

int32_t qw_mul_div(int32_t a, int32_t b, int32_t c) {
    if (!c) return -1;
    __int128 q = dc_round_mul_div(a, b, c);
    return q < INT32_MIN || q > INT32_MAX ? -1 : (int32_t)q;
}

// ---- The test driver's readers ----

QwColor qwt_dc_pixel(QwHdc dc, int32_t x, int32_t y) {
    GdiTarget t;
    if (!gdi_target(dc, &t)) return CLR_INVALID;
    return qw_surface_pixel(t.surface, x + t.dc->origin.x, y + t.dc->origin.y);
}

const std::vector<QwDraw> &qwt_dc_records(QwHdc dc) { return qw_dc_display_list(dc); }
size_t qwt_dc_unbalanced() { return qw_dc_unbalanced(); }
void qwt_set_dpi(int32_t dpi) { qw_set_screen_dpi(dpi); }
