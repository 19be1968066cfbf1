// The measuring pass of the drawn graphical objects (see measure.h).
//
// Plan: every value is read straight from its APL array (nothing is allocated, so the arrays
// never move under the pass) and each coordinate goes through the converter of the object's
// system to pixels of the parent's client area, clamped to the 32-bit range. One routine per
// class family adds each item's rectangle to the bounds; Texts are measured in their own font
// (gui_font_handle: their FontObj's, else their parent's), turned by its escapement.
#include "gui/grafx/measure.h"

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "controls/fonts.h"
#include "controls/textconv.h"
#include "err.h"
#include "controls/pictures/picobjects.h"
#include "gui/grafx/imagechecks.h"
#include "gui/grafx/model.h"
#include "gui/grafx/draw.h"
#include "gui/grafx/paint.h"
#include "gui/grafx/pixcache.h"
#include "gui/grafx/scale.h"
#include "gui/grafx/text.h"
#include "gui/guiobj.h"
#include "gui/objlife.h"
#include "gui/props/coords.h"
#include "host/draw/font.h"
#include "host/draw/gdi.h"
#include "host/draw/region.h"
#include "host/draw/syscolor.h"
#include "host/draw/text.h"
#include "memory/pockutil.h"
#include "memory/regs.h"
#include "threads/thread_table.h"

static const char GRAFX_SOURCE[] = "grafx";
enum GrafxLine {
    GRAFX_L_POINTS = 1, GRAFX_L_SIZE = 2, GRAFX_L_TEXT = 3, GRAFX_L_NUMBER = 4, GRAFX_L_PAIRS = 5,
    GRAFX_L_ITEMS = 6, GRAFX_L_CLAMPED = 7, GRAFX_L_REGION = 8,
};
const uint32_t GRAFX_RADIUS_MODE = 0x180;
const int GRAFX_RADIUS_MODE_SHIFT = 7;
const int32_t GRAFX_HALIGN_DEFAULT = 0, GRAFX_VALIGN_DEFAULT = 4;

// Set while an object is measured from the values it holds: a value that does not pass ends the
// pass quietly (nothing of the pass holds a root or a count, so leaving it by a throw is clean).
static bool grafx_quiet;
struct GrafxQuietFailure {};

[[noreturn]] static void grafx_fail(uint32_t number, int line) {
    if (grafx_quiet) throw GrafxQuietFailure{};
    err_raise(number, 0, 0, GRAFX_SOURCE, line);
}

// Runs a pass quietly; false when a value did not pass. The flag is put back however the pass
// ends (an APL error from elsewhere still unwinds through).
struct GrafxQuietScope {
    bool saved;
    GrafxQuietScope() : saved(grafx_quiet) { grafx_quiet = true; }
    ~GrafxQuietScope() { grafx_quiet = saved; }
    GrafxQuietScope(const GrafxQuietScope &) = delete;
    GrafxQuietScope &operator=(const GrafxQuietScope &) = delete;
};
template <class Body> static bool grafx_quietly(Body body) {
    GrafxQuietScope quiet;
    try {
        body();
    } catch (const GrafxQuietFailure &) {
        return false;
    }
    return true;
}

bool grafx_is_drawn_class(int cls) {
    return (cls >= GRAFX_POLY && cls <= GRAFX_MARKER) || cls == GRAFX_IMAGE;
}

// ---- Values to pixels ----

// The scale of the measured object's parent with the converters of its system, and what a clamp
// leaves in the pass state; both put back when the measuring ends.
struct GrafxScale {
    ScaleContext saved_scale;
    bool saved_clamped;
    GrafxScale(Word parent, int coord) : saved_scale(grafx_scale), saved_clamped(grafx_state.clamped) {
        grafx_state.clamped = false;
        grafx_set_scale(parent, 0);
        grafx_select_converters(coord);
    }
    ~GrafxScale() {
        grafx_scale = saved_scale;
        grafx_state.clamped = saved_clamped;
    }
    GrafxScale(const GrafxScale &) = delete;
    GrafxScale &operator=(const GrafxScale &) = delete;
};
struct GrafxPoint {
    double x, y;
};

// A value along an axis (0 vertical, 1 horizontal) in real pixels of the parent; relative values
// (sizes) carry no origin.
static double grafx_px(GrafxScale &, double v, int axis, bool relative) {
    ScaleContext &c = grafx_scale;
    if (axis == 1) {
        c.user_origin_x = relative ? 0 : c.range_x_lo;
        return c.to_px_x_real(v, relative);
    }
    c.user_origin_y = relative ? 0 : c.range_y_lo;
    return c.to_px_y_real(v, relative);
}


static bool grafx_numeric(Word *a) { return grafx_is_numeric(a); }

// (y x) pairs of a value in pixels: a simple vector of pairs or a two-column matrix, a split
// value, or a nested value whose items are any of these.
static void grafx_pairs(GrafxScale &s, Word v, bool relative, std::vector<GrafxPoint> &out) {
    if (!ws_is_block(v)) return;
    Word *a = ws_ptr(v);
    Word n = ws_array_count(a);
    if (grafx_numeric(a) || (ws_kind(a) == BK_SIMPLE && n == 0)) {
        if (ws_rank(a) > 2 || (ws_rank(a) == 2 && a[4] != 2) || n % 2) grafx_fail(EN_LENGTH, GRAFX_L_PAIRS);
        for (Word i = 0; i + 1 < n; i += 2)
            out.push_back({grafx_px(s, grafx_number(a, i + 1), 1, relative), grafx_px(s, grafx_number(a, i), 0, relative)});
        return;
    }
    if (ws_kind(a) != BK_NESTED) grafx_fail(EN_DOMAIN, GRAFX_L_NUMBER);
    if (coord_is_split(a)) {
        Word *ys = ws_ptr(ws_array_data(a)[0]), *xs = ws_ptr(ws_array_data(a)[1]);
        if (!grafx_numeric(ys) || !grafx_numeric(xs)) grafx_fail(EN_DOMAIN, GRAFX_L_NUMBER);
        Word ny = ws_array_count(ys), nx = ws_array_count(xs);
        if (ny != nx && ny != 1 && nx != 1) grafx_fail(EN_LENGTH, GRAFX_L_PAIRS);
        Word count = std::max(ny, nx);
        for (Word i = 0; i < count; i++)
            out.push_back({grafx_px(s, grafx_number(xs, nx == 1 ? 0 : i), 1, relative),
                           grafx_px(s, grafx_number(ys, ny == 1 ? 0 : i), 0, relative)});
        return;
    }
    for (Word i = 0; i < n; i++) grafx_pairs(s, ws_array_data(a)[i], relative, out);
}

// Lengths along one axis in pixels: a simple numeric array, or a nested one of numeric scalars.
static std::vector<double> grafx_lengths(GrafxScale &s, Word v, int axis) {
    std::vector<double> out;
    if (!ws_is_block(v)) return out;
    Word *a = ws_ptr(v);
    Word n = ws_array_count(a);
    if (grafx_numeric(a) || (ws_kind(a) == BK_SIMPLE && n == 0)) {
        for (Word i = 0; i < n; i++) out.push_back(grafx_px(s, grafx_number(a, i), axis, true));
        return out;
    }
    if (ws_kind(a) != BK_NESTED) grafx_fail(EN_DOMAIN, GRAFX_L_NUMBER);
    for (Word i = 0; i < n; i++) {
        Word w = ws_array_data(a)[i];
        Word *item = ws_is_block(w) ? ws_ptr(w) : nullptr;
        if (!item || !grafx_numeric(item) || ws_array_count(item) != 1) grafx_fail(EN_DOMAIN, GRAFX_L_NUMBER);
        out.push_back(grafx_px(s, grafx_number(item, 0), axis, true));
    }
    return out;
}

// The item count after a per-item value (grafx_length_fits).
static int32_t grafx_length_check(Word v, int32_t n) {
    if (!grafx_length_fits(v, &n)) grafx_fail(EN_LENGTH, GRAFX_L_ITEMS);
    return n;
}

// Item i of per-item values: the one value for all, item i, or dflt when none is given.
template <typename T>
static T grafx_item(const std::vector<T> &v, int32_t i, T dflt) {
    if (v.empty()) return dflt;
    return v.size() == 1 ? v[0] : (size_t)i < v.size() ? v[(size_t)i] : dflt;
}
// More than one value and not one per item.
template <typename T>
static void grafx_per_item(const std::vector<T> &v, int32_t items) {
    if (v.size() > 1 && v.size() != (size_t)items) grafx_fail(EN_LENGTH, GRAFX_L_ITEMS);
}

static void grafx_grow(QwRect &b, int32_t left, int32_t top, int32_t right, int32_t bottom) {
    if (left > right) std::swap(left, right);
    if (top > bottom) std::swap(top, bottom);
    b.left = std::min(b.left, left), b.top = std::min(b.top, top);
    b.right = std::max(b.right, right), b.bottom = std::max(b.bottom, bottom);
}

static void grafx_grow_point(QwRect &b, const GrafxPoint &p) {
    int32_t x = grafx_round(p.x), y = grafx_round(p.y);
    grafx_grow(b, x, y, grafx_sat((int64_t)x + 1), grafx_sat((int64_t)y + 1));
}


// ---- The classes ----

// Poly and Marker: a nested Points whose items are all nested or matrices is one polyline per
// item; anything else is one polyline.
static std::vector<std::vector<GrafxPoint>> grafx_polylines(GrafxScale &s, Word points) {
    std::vector<std::vector<GrafxPoint>> lines;
    Word *a = ws_ptr(points);
    bool several = ws_kind(a) == BK_NESTED && !coord_is_split(a);
    for (Word i = 0; several && i < ws_array_count(a); i++) {
        Word w = ws_array_data(a)[i];
        several = ws_is_block(w) && (ws_kind(ws_ptr(w)) == BK_NESTED || ws_rank(ws_ptr(w)) == 2);
    }
    if (!several) {
        lines.emplace_back();
        grafx_pairs(s, points, false, lines.back());
        return lines;
    }
    for (Word i = 0; i < ws_array_count(ws_ptr(points)); i++) {
        lines.emplace_back();
        grafx_pairs(s, ws_array_data(ws_ptr(points))[i], false, lines.back());
    }
    return lines;
}

static void grafx_measure_poly(GrafxScale &s, const GrafxValues &v, GrafxMeasure &m) {
    std::vector<std::vector<GrafxPoint>> lines = grafx_polylines(s, v.points);
    m.items = (int32_t)lines.size();
    std::vector<double> sizes = v.cls == GRAFX_MARKER ? grafx_lengths(s, v.size, 0) : std::vector<double>{};
    grafx_per_item(sizes, m.items);
    for (int32_t i = 0; i < m.items; i++) {
        double size = grafx_item(sizes, i, -1.0);
        double half = size > 0 ? size / 2 : 1;
        for (const GrafxPoint &p : lines[(size_t)i]) {
            if (v.cls != GRAFX_MARKER) {
                grafx_grow_point(m.bounds, p);
                continue;
            }
            grafx_grow(m.bounds, grafx_round(p.x - half), grafx_round(p.y - half), grafx_round(p.x + half),
                       grafx_round(p.y + half));
        }
    }
}

static void grafx_measure_ellipse(GrafxScale &s, const GrafxValues &v, GrafxMeasure &m) {
    std::vector<GrafxPoint> points, sizes;
    grafx_pairs(s, v.points, false, points);
    std::vector<double> radii;
    if (v.cls == GRAFX_ELLIPSE) {
        grafx_pairs(s, v.size, true, sizes);
        if (points.size() >= 2 && sizes.size() >= 2 && points.size() != sizes.size())
            grafx_fail(EN_LENGTH, GRAFX_L_ITEMS);
    } else {
        radii = grafx_lengths(s, v.radius, 1);
    }
    int32_t n = grafx_length_check(v.start, (int32_t)points.size());
    n = grafx_length_check(v.end, n);
    n = grafx_length_check(v.cls == GRAFX_ELLIPSE ? v.lwidth : v.radius, n);
    m.items = n;
    int mode = (int)((v.flags & GRAFX_RADIUS_MODE) >> GRAFX_RADIUS_MODE_SHIFT);
    for (int32_t i = 0; i < n; i++) {
        GrafxPoint p = grafx_item(points, i, GrafxPoint{0, 0});
        int32_t left, top, right, bottom;
        if (v.cls == GRAFX_ELLIPSE) {
            GrafxPoint size = grafx_item(sizes, i, GrafxPoint{0, 0});
            left = grafx_round(p.x), right = grafx_round(p.x + size.x);
            top = grafx_round(p.y), bottom = grafx_round(p.y + size.y);
        } else {
            double r = grafx_item(radii, i, 0.0);
            if (mode) p = GrafxPoint{(double)grafx_round(p.x), (double)grafx_round(p.y)};
            left = grafx_round(p.x - r), right = grafx_round(p.x + r);
            top = grafx_round(p.y - r), bottom = grafx_round(p.y + r);
            if (left > right) std::swap(left, right);
            if (top > bottom) std::swap(top, bottom);
            bool even_w = ((int64_t)right - left) % 2 == 0, even_h = ((int64_t)bottom - top) % 2 == 0;
            if (mode == 1) left = grafx_sat((int64_t)left + even_w), top = grafx_sat((int64_t)top + even_h);
            if (mode == 3) right = grafx_sat((int64_t)right + even_w), bottom = grafx_sat((int64_t)bottom + even_h);
        }
        grafx_grow(m.bounds, left, top, right, bottom);
    }
}

static void grafx_measure_rect(GrafxScale &s, const GrafxValues &v, GrafxMeasure &m) {
    std::vector<GrafxPoint> points, sizes, radii;
    grafx_pairs(s, v.points, false, points);
    grafx_pairs(s, v.size, true, sizes);
    grafx_pairs(s, v.radius, true, radii);
    size_t p = points.size(), z = sizes.size();
    if (p >= 2 && z >= 2 && p != z) grafx_fail(EN_LENGTH, GRAFX_L_ITEMS);
    m.items = (int32_t)std::max(p, z);
    grafx_per_item(radii, m.items);
    for (int32_t i = 0; i < m.items; i++) {
        GrafxPoint at = grafx_item(points, i, GrafxPoint{0, 0}), size = grafx_item(sizes, i, GrafxPoint{0, 0});
        grafx_grow(m.bounds, grafx_round(at.x), grafx_round(at.y), grafx_round(at.x + size.x), grafx_round(at.y + size.y));
    }
}

// The natural size (width, height) of item i of an Image's Picture: an Icon or a system icon
// (0 to 3) the system icon size, a Bitmap its image's, a Metafile 100 by 100. Answers
// GRAFX_PICTURE_OBJECT or GRAFX_PICTURE_SYSTEM, or GRAFX_PICTURE_NONE for anything else (the item
// keeps the size of the one before).
enum GrafxPictureKind { GRAFX_PICTURE_NONE, GRAFX_PICTURE_SYSTEM, GRAFX_PICTURE_OBJECT };
static GrafxPictureKind grafx_picture_size(Word pictures, int32_t i, GrafxPoint *size) {
    if (!ws_is_block(pictures)) return GRAFX_PICTURE_NONE;
    Word *a = ws_ptr(pictures);
    Word item = pictures;
    if (ws_kind(a) == BK_NESTED) {
        Word n = ws_array_count(a);
        if (n == 0) return GRAFX_PICTURE_NONE;
        item = ws_array_data(a)[n == 1 ? 0 : (Word)i < n ? (Word)i : 0];
    }
    const GrafxPoint icon{(double)qw_get_system_metrics(SM_CXICON), (double)qw_get_system_metrics(SM_CYICON)};
    if (ws_is_block(item) && grafx_numeric(ws_ptr(item)) && ws_array_count(ws_ptr(item)) == 1) {
        double code = grafx_number(ws_ptr(item), 0);
        bool system = code == 0 || code == 1 || code == 2 || code == 3;
        if (system) *size = icon;
        return system ? GRAFX_PICTURE_SYSTEM : GRAFX_PICTURE_NONE;
    }
    Word picture = gui_index_of_value(item);
    switch (gui_object_class(picture)) {
    case GRAFX_ICON: *size = icon; return GRAFX_PICTURE_OBJECT;
    case GRAFX_BITMAP: {
        int32_t h, w;
        bmp_image_size(picture, &h, &w);
        *size = GrafxPoint{(double)w, (double)h};
        return GRAFX_PICTURE_OBJECT;
    }
    case GRAFX_METAFILE: *size = GrafxPoint{100, 100}; return GRAFX_PICTURE_OBJECT;
    default: return GRAFX_PICTURE_NONE;
    }
}

// One rectangle per point: the picture's natural size, or the given Size for an object picture.
static void grafx_measure_image(GrafxScale &s, const GrafxValues &v, GrafxMeasure &m) {
    std::vector<GrafxPoint> points, sizes;
    grafx_pairs(s, v.points, false, points);
    grafx_pairs(s, v.size, true, sizes);
    m.items = (int32_t)points.size();
    grafx_per_item(sizes, m.items);
    GrafxPoint size{0, 0};
    for (int32_t i = 0; i < m.items; i++) {
        GrafxPoint at = points[(size_t)i];
        GrafxPictureKind kind = grafx_picture_size(v.picture, i, &size);
        // A given Size replaces an object picture's (and stands alone without a picture).
        if (!sizes.empty() && (kind == GRAFX_PICTURE_OBJECT || !ws_is_block(v.picture)))
            size = grafx_item(sizes, i, GrafxPoint{0, 0});
        int64_t x = (int64_t)at.x, y = (int64_t)at.y;  // truncated
        grafx_grow(m.bounds, grafx_sat(x), grafx_sat(y), grafx_sat(x + (int64_t)size.x), grafx_sat(y + (int64_t)size.y));
    }
}

// One text item's lines (CR LF or LF apart) in UTF-16.
static std::vector<std::u16string> grafx_text_lines(Word item) {
    std::u16string text((size_t)gui_text_length(item, nullptr, nullptr) + 1, u'\0');
    text.resize((size_t)gui_text_to_wide(item, text.data(), (Word)text.size()));
    std::vector<std::u16string> lines(1);
    for (size_t i = 0; i < text.size(); i++) {
        if (text[i] == u'\r' && i + 1 < text.size() && text[i + 1] == u'\n') continue;
        if (text[i] == u'\r' || text[i] == u'\n') lines.emplace_back();
        else lines.back() += text[i];
    }
    return lines;
}

static int32_t grafx_int_item(Word v, int32_t i, int32_t dflt) {
    if (!ws_is_block(v) || !grafx_numeric(ws_ptr(v))) return dflt;
    Word *a = ws_ptr(v);
    Word n = ws_array_count(a);
    return n == 0 ? dflt : pk_item_as_int(a, n == 1 ? 0 : i, dflt);
}

// Texts in their font, each placed at its point by HAlign and VAlign (along the turned text when
// the font has an escapement); a Text that is not Active reaches one pixel further right and down.
static void grafx_measure_text(GrafxScale &s, const GrafxValues &v, Word parent, GrafxMeasure &m) {
    std::vector<GrafxPoint> points;
    grafx_pairs(s, v.points, false, points);
    if (uint32_t e = err_guarded([&] { grafx_text_check(v.text, (int32_t)points.size()); })) grafx_fail(e, GRAFX_L_TEXT);
    Word *t = ws_ptr(v.text);
    bool nested = ws_kind(t) == BK_NESTED;
    size_t texts = nested ? (size_t)ws_array_count(t) : 1;
    if (points.size() >= 2 && texts >= 2 && points.size() != texts) grafx_fail(EN_LENGTH, GRAFX_L_ITEMS);
    m.items = (int32_t)std::max(points.size(), texts);
    QwHwnd w = (QwHwnd)gui_object_hwnd(parent);
    QwHdc dc = w ? qw_get_dc(w) : 0;
    QwGdiObj old_font = dc && v.font ? qw_select_object(dc, v.font) : 0;
    QwLogFont lf{};
    double angle = v.font && qw_get_object_font(v.font, sizeof lf, &lf) && lf.lfEscapement ? lf.lfEscapement / 3600.0 * 2 * M_PI : 0;
    double ca = std::cos(angle), sa = std::sin(angle);
    QwTextMetric tm{};
    if (dc) qw_get_text_metrics(dc, &tm);
    bool active = (v.flags & GF_ACTIVE) != 0;
    for (int32_t i = 0; i < m.items && !points.empty(); i++) {
        Word item = nested ? ws_array_data(ws_ptr(v.text))[texts == 1 ? 0 : i] : v.text;
        int64_t width = 0, height = 0;
        for (const std::u16string &line : grafx_text_lines(item)) {
            QwSize size{0, tm.tmHeight};
            if (dc && !line.empty()) qw_get_text_extent_point32(dc, line.data(), (int32_t)line.size(), &size);
            width = std::max<int64_t>(width, size.cx);
            height += size.cy;
        }
        GrafxPoint p = grafx_item(points, i, GrafxPoint{0, 0});
        int64_t x = (int64_t)p.x, y = (int64_t)p.y;
        int32_t h = grafx_int_item(v.halign, i, GRAFX_HALIGN_DEFAULT), va = grafx_int_item(v.valign, i, GRAFX_VALIGN_DEFAULT);
        if (angle != 0) {
            double fx = (double)x, fy = (double)y;
            if (h == 1) fx -= width * ca / 2, fy += width * sa / 2;
            if (h == 2) fx -= width * ca, fy += width * sa;
            double lift = va == 0 ? (double)(height - tm.tmDescent) : va == 1 ? height / 2.0 : va == 2 ? (double)tm.tmInternalLeading
                        : va == 3 ? (double)height : 0.0;
            fy -= lift * ca, fx -= lift * sa;
            x = (int64_t)fx, y = (int64_t)fy;
        } else {
            if (h == 1) x -= width / 2;
            if (h == 2) x -= width;
            if (va == 0) y += tm.tmDescent - height;
            if (va == 1) y -= height / 2;
            if (va == 2) y -= tm.tmInternalLeading;
            if (va == 3) y -= height;
        }
        QwRect box = grafx_rotated_box(width, height, angle);
        grafx_grow(m.bounds, grafx_sat(x + box.left), grafx_sat(y + box.top), grafx_sat(x + box.right + !active),
                   grafx_sat(y + box.bottom + !active));
    }
    if (old_font) qw_select_object(dc, old_font);
    if (dc) qw_release_dc(w, dc);
}

// ---- Passes ----

bool grafx_measure_values(const GrafxValues &v, Word parent, int coord, GrafxMeasure *out) {
    *out = GrafxMeasure{GRAFX_EMPTY_BOUNDS, 1, false};
    if (!grafx_is_drawn_class(v.cls)) return false;
    if (!ws_is_block(v.points)) grafx_fail(EN_DOMAIN, GRAFX_L_POINTS);
    if ((v.cls == GRAFX_ELLIPSE || v.cls == GRAFX_RECT) && !ws_is_block(v.size)) grafx_fail(EN_DOMAIN, GRAFX_L_SIZE);
    if (v.cls == GRAFX_TEXT && !ws_is_block(v.text)) grafx_fail(EN_DOMAIN, GRAFX_L_TEXT);
    if (coord != COORD_PROP && coord != COORD_USER && coord != COORD_SCALED && coord != COORD_REAL) return false;
    GrafxScale s(parent, coord);
    switch (v.cls) {
    case GRAFX_POLY: case GRAFX_MARKER: grafx_measure_poly(s, v, *out); break;
    case GRAFX_ELLIPSE: case GRAFX_CIRCLE: grafx_measure_ellipse(s, v, *out); break;
    case GRAFX_RECT: grafx_measure_rect(s, v, *out); break;
    case GRAFX_IMAGE: grafx_measure_image(s, v, *out); break;
    default: grafx_measure_text(s, v, parent, *out); break;
    }
    if (v.cls != GRAFX_TEXT && v.cls != GRAFX_MARKER && v.cls != GRAFX_IMAGE) {
        std::vector<double> widths = grafx_lengths(s, v.lwidth, 1);
        if (v.cls != GRAFX_ELLIPSE && v.cls != GRAFX_CIRCLE) grafx_per_item(widths, out->items);
        int32_t w = grafx_max_line_width(widths.data(), (Word)widths.size());
        QwRect &b = out->bounds;
        if (b.left <= b.right)
            b = QwRect{grafx_sat((int64_t)b.left - w), grafx_sat((int64_t)b.top - w), grafx_sat((int64_t)b.right + w),
                       grafx_sat((int64_t)b.bottom + w)};
    }
    out->clamped = grafx_state.clamped;
    return true;
}

// The values of one slot list: a staged one where given, else the object's own (index 0: none).
static GrafxValues grafx_values(int cls, Word index, bool staged, uint32_t flags, QwGdiObj font = 0) {
    const int slots[] = {GRAFX_S_POINTS, GRAFX_S_SIZE, GRAFX_S_RADIUS, GRAFX_S_LWIDTH, GRAFX_S_TEXT,
                         GRAFX_S_HALIGN, GRAFX_S_VALIGN, GRAFX_S_START, GRAFX_S_END, GRAFX_S_PICTURE};
    Word w[10];
    for (int k = 0; k < 10; k++) {
        Word v = staged ? *gui_stage_slot(slots[k]) : 0;
        w[k] = ws_is_block(v) ? v : index ? gui_held_value(index, slots[k]) : 0;
    }
    return GrafxValues{cls, w[0], w[1], w[2], w[3], w[4], w[5], w[6], w[7], w[8], w[9], flags, font};
}

// A region of the bounds (of nothing when they are empty).
static uint64_t grafx_region(const QwRect &b) {
    QwRect r = b.left <= b.right && b.top <= b.bottom ? b : QwRect{0, 0, 0, 0};
    return (uint64_t)qw_create_rect_rgn_indirect(&r);
}

// The font of a Text being made or changed: its staged FontObj's (a handle made for the pass is
// deleted after it), else the one it shows; none for the other classes (parent 0).
struct GrafxStagedFont {
    QwGdiObj handle = 0;
    bool owned = false;
    explicit GrafxStagedFont(Word parent, Word index = 0) {
        if (!parent) return;
        bool staged = ws_is_block(*gui_stage_slot(GS_FONT));
        handle = !index || staged ? gui_staged_font_handle(parent, &owned) : gui_font_handle(index);
    }
    ~GrafxStagedFont() {
        if (owned) qw_delete_object(handle);
    }
};

// ---- The trial ----

void grafx_release_trial() {
    Word trial = grafx_state.trial_index;
    grafx_state.trial_index = 0;
    if (!trial) return;
    grafx_release_pixel_cache(trial);
    gui_object_clear_slot(trial);
}

// Releases the trial however the measuring ends (an APL error unwinds through it).
struct GrafxTrialGuard {
    GrafxTrialGuard() = default;
    ~GrafxTrialGuard() { grafx_release_trial(); }
    GrafxTrialGuard(const GrafxTrialGuard &) = delete;
    GrafxTrialGuard &operator=(const GrafxTrialGuard &) = delete;
};

// A trial object of a class in a free slot of the table: under parent (linked to it, not one of
// its children), holding every staged value over the object's own (index 0: a new object), with
// the flags and the Coord given. It becomes grafx_state.trial_index.
static Word grafx_trial_new(int cls, Word index, Word parent, uint32_t flags, int coord) {
    LocalRoot hold;
    roots_link(&hold, ws_word(gui_object_block_new(GK_GRAPHIC, cls)));
    gui_attach_property_block(&hold.value, cls);
    for (int k = 0; k < GUI_STAGE_SLOTS; k++) {
        Word staged = ws_is_block(*gui_staged_values()) ? *gui_stage_slot(k) : 0;
        Word v = ws_is_block(staged) ? staged : index ? gui_held_value(index, k) : 0;
        if (ws_is_block(v)) gui_block_held_set(&hold.value, k, ws_counted(v));
    }
    if (Word *p = gui_object_block(parent)) {
        p[1]++;  // the parent link counts, as every object's does
        ws_ptr(hold.value)[GOB_PARENT] = ws_word(p);
    }
    Word trial = gui_object_register(&hold.value);
    roots_unlink(&hold);
    slot_release(&hold.value);
    grafx_state.trial_index = trial;
    uint8_t *r = gui_object_get(trial);
    gui_rec_set_u32(r, GREC_INDEX, (uint32_t)trial);
    gui_rec_set_u32(r, GREC_FLAGS, flags);
    *gui_coord_field(trial) = (uint8_t)coord;
    Word *thread = thread_running();
    gui_set_object_thread(trial, thread ? (int32_t)thread[TR_NUMBER] : 0);
    return trial;
}

// The measuring pass of the full drawing over a trial object: its bounds widened by its widest
// line and its item count, LIMIT ERROR when a coordinate had to be clamped. font: a Text's font
// (0: its own).
static QwRect grafx_trial_measure(Word trial, QwGdiObj font, int32_t *items) {
    GrafxPass pass(trial, 0, DRAW_ACTIVE | (font ? DRAW_FONT_GIVEN : 0));
    grafx_state.font = font;
    uint8_t *r = gui_object_get(trial);
    int cls = r[GREC_CLASS];
    if (!ws_is_block(grafx_value(GRAFX_S_POINTS))) grafx_fail(EN_DOMAIN, GRAFX_L_POINTS);
    if (!grafx_draw_class(cls, r)) grafx_fail(EN_LIMIT, GRAFX_L_CLAMPED);
    *items = grafx_state.item_count;
    return grafx_widened_bounds(cls);
}

// The Coord a trial takes: Inherit replaced by the parent's effective one.
static int grafx_trial_coord(int coord, Word parent) {
    if (coord != COORD_INHERIT) return coord;
    uint8_t *p = gui_object_find(parent);
    int c = p ? gui_effective_coord(p) : -1;
    return c < 0 ? COORD_INHERIT : c;
}

// Flag bits of a new object's trial: the inherited mode from the parent, EdgeStyle's cleared.
const uint32_t GRAFX_F_INHERITED_MODE = 0x30000000u, GRAFX_F_INHERITED_SHIFT = 28;
const uint32_t GRAFX_F_TRIAL_CLEAR = 0x01A00000u, GRAFX_F_TRIAL_SET = 0x00400000u;

int32_t grafx_measure_and_store(Word index, uint64_t *out_region) {
    GuiPropStaging &s = gui_staging;
    uint8_t *r = index ? gui_object_get(index) : nullptr;
    int cls = r ? r[GREC_CLASS] : s.cls;
    Word parent = r ? gui_parent_index(index) : s.parent;
    if (!parent) return -1;
    if (!index) gui_stage_slot(0);
    GrafxStagedFont font(cls == GRAFX_TEXT ? parent : 0, index);
    uint32_t flags;
    int coord;
    if (index) {
        r = gui_object_get(index);
        flags = gui_rec_flags(r);
        uint8_t *own = gui_coord_field(index);
        coord = own ? (int)*own : (int)COORD_INHERIT;
    } else {
        uint8_t *p = gui_object_find(parent);
        uint32_t mode = p ? (gui_rec_flags(p) & GRAFX_F_INHERITED_MODE) : (1u << GRAFX_F_INHERITED_SHIFT);
        flags = (s.flags & ~GRAFX_F_INHERITED_MODE & ~GRAFX_F_TRIAL_CLEAR) | GRAFX_F_TRIAL_SET | mode;
        coord = s.coord;
    }
    GrafxTrialGuard guard;
    Word trial = grafx_trial_new(cls, index, parent, flags, grafx_trial_coord(coord, parent));
    int32_t items = 0;
    QwRect bounds = grafx_trial_measure(trial, font.handle, &items);
    if (out_region) {
        *out_region = grafx_region(bounds);
        if (!*out_region) grafx_fail(EN_LIMIT, GRAFX_L_REGION);
    }
    return items;
}

void grafx_measure_staged() {
    GuiPropStaging &s = gui_staging;
    if (s.region) qw_delete_object((QwGdiObj)s.region);
    s.region = 0;
    grafx_object_region(0);  // a picture's arrays checked before it is made
    if (s.kind != GK_GRAPHIC || !grafx_is_drawn_class(s.cls) || !s.parent) return;
    grafx_measure_and_store(0, &s.region);
}

void grafx_check_change(Word index) {
    grafx_object_region(index);  // a picture's new arrays checked before anything is stored
    uint8_t *r = gui_object_find(index);
    if (!r || r[GREC_KIND] != GK_GRAPHIC || !grafx_is_drawn_class(r[GREC_CLASS])) return;
    if (!ws_is_block(*gui_staged_values())) return;
    grafx_measure_and_store(index, nullptr);
}

bool grafx_measure_object(Word index, QwRect *out, int store_region) {
    if (gui_teardown_flag) return false;  // the objects are going with the workspace
    uint8_t *r = gui_object_find(index);
    if (!r || r[GREC_KIND] != GK_GRAPHIC || !grafx_is_drawn_class(r[GREC_CLASS])) return false;
    Word parent = gui_parent_index(index);
    QwGdiObj font = r[GREC_CLASS] == GRAFX_TEXT ? gui_font_handle(index) : 0;
    r = gui_object_get(index);
    GrafxValues v = grafx_values(r[GREC_CLASS], index, false, gui_rec_flags(r), font);
    if (!parent) return false;
    // Quietly: values kept from an older workspace may not pass (a rebuild fails no load).
    GrafxMeasure m;
    bool measured = false;
    int coord = gui_effective_coord(r);
    if (!grafx_quietly([&] { measured = grafx_measure_values(v, parent, coord, &m); }) || !measured) return false;
    if (out) *out = m.bounds;
    if (store_region) {
        r = gui_object_get(index);
        if (uint64_t old = gui_rec_u64(r, GREC_OS_HANDLE)) qw_delete_object((QwGdiObj)old);
        gui_rec_set_u64(r, GREC_OS_HANDLE, 0);
        // An object something hit-tests gets the exact region of a measuring pass of its drawing;
        // any other (and one whose drawing fails) its box.
        if (!m.clamped && grafx_needs_region(index)) {
            QwHdc saved_dc = grafx_state.dc;
            grafx_state.dc = 0;
            uint32_t failed = err_guarded([&] { grafx_draw_object(index); });
            grafx_state.dc = saved_dc;
            r = gui_object_get(index);
            if (failed) {
                if (uint64_t made = gui_rec_u64(r, GREC_OS_HANDLE)) qw_delete_object((QwGdiObj)made);
                gui_rec_set_u64(r, GREC_OS_HANDLE, 0);
            }
        }
        if (!gui_rec_u64(r, GREC_OS_HANDLE)) gui_rec_set_u64(r, GREC_OS_HANDLE, m.clamped ? 0 : grafx_region(m.bounds));
    }
    return !m.clamped;
}

int gui_create_graphic(Word index, int fresh) {
    grafx_release_pixel_cache(index);  // pixels of an older parent, or of an older workspace
    uint8_t *r = gui_object_get(index);
    gui_rec_set_u64(r, GREC_OS_HANDLE, 0);  // a rebuilt record's handle is no longer ours
    if (fresh && gui_parent_index(index)) grafx_set_on_top(index, gui_staging.on_top, 0);  // its layer's place
    r = gui_object_get(index);
    bool measured = true;
    if (fresh && gui_staging.region && !grafx_needs_region(index)) {
        gui_rec_set_u64(r, GREC_OS_HANDLE, gui_staging.region);
        gui_staging.region = 0;
    } else {
        if (fresh && gui_staging.region) qw_delete_object(gui_staging.region);  // only a box
        if (fresh) gui_staging.region = 0;
        measured = grafx_measure_object(index, nullptr, 1);
    }
    // On a Bitmap, a Printer or a Metafile a new object is drawn at once (a window draws its
    // children when it paints); what it covers there is not hit-tested. Values that cannot be
    // measured are not drawn.
    int parent_class = gui_object_class(gui_parent_index(index));
    if (fresh && measured &&
        (parent_class == GRAFX_BITMAP || parent_class == GRAFX_PRINTER || parent_class == GRAFX_METAFILE)) {
        grafx_redraw_on_parent(index, gui_parent_index(index));
        r = gui_object_get(index);
        if (uint64_t old = gui_rec_u64(r, GREC_OS_HANDLE)) qw_delete_object((QwGdiObj)old);
        gui_rec_set_u64(r, GREC_OS_HANDLE, 0);
    }
    return 1;
}
