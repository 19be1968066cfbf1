// Coordinate systems and attachment: which Coord is in force for an object, the default pixel
// type, re-expressing stored positions when Coord changes (so that objects keep their place on
// the screen), the space that docked bars and attached edges leave to children, and the
// Splitter kept at its percentage of the parent.
//
// Stored positions convert to pixel rectangles against the reference object's client area
// (Prop, User with its ranges, ScaledPixel through the display scale, RealPixel); Cell belongs to
// the Grid, which places its children with its own reference rectangle. The coordinate arrays
// of graphical objects convert in the last part.
#include <algorithm>
#include <climits>
#include <cmath>
#include <cstring>

#include "char_macros.h"
#include "config.h"
#include "controls/bars/bars.h"
#include "controls/pictures/picobjects.h"
#include "controls/splitbar.h"
#include "err.h"
#include "gui/geometry/rects.h"
#include "gui/props/coords.h"
#include "gui/glue.h"
#include "gui/grafx/measure.h"
#include "gui/grafx/pixcache.h"
#include "gui/grid/model/model.h"
#include "gui/grid/model/sizes.h"
#include "gui/objlife.h"
#include "gui/printer.h"
#include "gui/props/setter.h"
#include "host/draw/dc.h"
#include "host/draw/syscolor.h"
#include "memory/pockutil.h"
#include "memory/regs.h"
#include "memory/unicode.h"
#include "sysfns/ibeam/ibeam.h"

static const char COORDS_SOURCE[] = "objects";

const char16_t *const GuiCoordNames[7] = {
    u"Prop", u"Pixel", u"Inherit", u"User", u"Cell", u"ScaledPixel", u"RealPixel",
};
int32_t gui_pixel_type = -1;

int gui_parse_coord_name(const char16_t *text, size_t length) {
    for (int i = 0; i < 7; i++)
        if (str16_len(GuiCoordNames[i]) == length && memcmp(text, GuiCoordNames[i], length * 2) == 0) return i;
    return -1;
}

// Only ScaledPixel and RealPixel are honoured; any other setting gives RealPixel.
int gui_default_pixel_type() {
    if (gui_pixel_type < 0) {
        const char16_t *s = config_get(u"QUORVA_PIXEL_TYPE");
        int c = s ? gui_parse_coord_name(s, str16_len(s)) : -1;
        gui_pixel_type = c == COORD_SCALED ? COORD_SCALED : COORD_REAL;
    }
    return gui_pixel_type;
}

void gui_pixel_type_swap() {
    Word *a = ws_ptr(Rarg());
    if (ws_kind(a) != BK_SIMPLE || !(ElementTypeInfoTable[ws_elem_type(a)].flags & ETF_CHAR))
        err_raise(EN_DOMAIN, 0, 0, COORDS_SOURCE, 0);
    if (ws_rank(a) > 1) err_raise(EN_RANK, 0, 0, COORDS_SOURCE, 0);
    Word n = ws_array_count(a);
    char16_t text[256];
    int found = -1;
    if (n > 0 && n < 256) {
        for (Word i = 0; i < n; i++) {
            uint32_t c = char_at(a, i);
            text[i] = c > 0xFFFF ? u'?' : (char16_t)c;
        }
        found = gui_parse_coord_name(text, (size_t)n);
    }
    if (found != COORD_SCALED && found != COORD_REAL) err_raise(EN_DOMAIN, 0, 0, COORDS_SOURCE, 0);
    int previous = gui_default_pixel_type();
    gui_pixel_type = found;
    Word *r = pk_vector_from_wstr(GuiCoordNames[previous]);
    slot_release(&Rslt());
    Rslt() = ws_word(r);
}

// ---- The effective Coord ----

static int coords_coord_of(Word index) {
    uint8_t *c = gui_coord_field(index);
    return c ? (int)*c : (int)COORD_INHERIT;
}

int gui_effective_coord(uint8_t *record) {
    Word self = (Word)gui_rec_index(record), index = self;
    int c = coords_coord_of(index);
    for (Word n = gui_object_vector_length() + 1; c == COORD_INHERIT && n; n--) {
        Word p = gui_parent_index(index);
        if (!p || p == index) return -1;
        index = p;
        c = coords_coord_of(index);
    }
    if (c == COORD_INHERIT) return -1;
    if (c == COORD_PIXEL) c = gui_default_pixel_type();
    if (c == COORD_SCALED && !prn_object_on_screen(self)) c = COORD_REAL;
    return c;
}

// ---- Conversions between stored positions and pixels ----

static void coords_read_posn_size(const uint8_t *r, float *ps) {
    for (int i = 0; i < 4; i++) ps[i] = gui_rec_float(r, GREC_POSN + 4 * i);
}

static QwRect coords_screen_rect() {
    return QwRect{0, 0, qw_get_system_metrics(SM_CXSCREEN), qw_get_system_metrics(SM_CYSCREEN)};
}

// The client area of a window object, a Bitmap's picture, else the screen: what graphical
// objects' coordinate arrays measure against.
static QwRect coords_client_of(uint8_t *p) {
    if (p && p[GREC_KIND] == GK_GRAPHIC && p[GREC_CLASS] == GC_BITMAP) {
        int32_t h = 0, w = 0;
        bmp_image_size((Word)gui_rec_index(p), &h, &w);
        return QwRect{0, 0, w, h};
    }
    uint64_t w = p && p[GREC_KIND] != GK_ROOT && gui_kind_is_window(p[GREC_KIND]) ? gui_rec_u64(p, GREC_HWND) : 0;
    QwRect r = coords_screen_rect();
    if (w) qw_get_client_rect((QwHwnd)w, &r);
    return r;
}

QwRect coord_extent_rect(Word parent) { return coords_client_of(gui_object_find(parent)); }

QwRect gui_parent_client_rect(uint8_t *record) { return coords_client_of(record ? gui_parent_record(record) : nullptr); }

static bool coords_given(float v) { return v < (float)GUI_NOT_GIVEN; }

int32_t coord_round(double v) {
    if (!(v == v)) return 0;
    double r = v < 0 ? -std::floor(-v + 0.5) : std::floor(v + 0.5);
    if (r >= 2147483647.0) return INT32_MAX;
    if (r <= -2147483648.0) return INT32_MIN;
    return (int32_t)r;
}
static int32_t coords_round_away(double v) { return coord_round(v); }

int32_t coord_scale_up(int32_t n) {
    int32_t p = coord_scaled_percent();
    return p ? qw_mul_div(n, p, 100) : n;
}

int32_t coord_scale_down(int32_t n) {
    int32_t p = coord_scaled_percent();
    return p ? qw_mul_div(n, 100, p) : n;
}

int32_t coord_scale_pixels(uint8_t *record, int32_t n) {
    if (record && gui_effective_coord(record) != COORD_SCALED) return n;
    return coord_scale_up(n);
}

static bool coords_is_top_level(const uint8_t *r) {
    return r[GREC_KIND] == GK_WINDOW &&
           (r[GREC_CLASS] == GC_FORM || r[GREC_CLASS] == GC_SESSION || r[GREC_CLASS] == GC_PROPERTYSHEET);
}

uint8_t *coord_reference_object(uint8_t *record) {
    if (!record) return nullptr;
    if (coords_is_top_level(record)) {
        return gui_object_get(GUI_ROOT);  // system error 123 without one
    }
    return gui_parent_record(record);
}

// A reference given as the record's own parent is the default one.
static uint8_t *coords_reference_for(uint8_t *record, uint8_t *reference) {
    if (reference && reference != gui_parent_record(record)) return reference;
    return coord_reference_object(record);
}

static bool coords_measures_bounds(const uint8_t *r) {
    int c = r[GREC_CLASS];
    return c != GC_BITMAP && c != GC_ICON && c != GC_CURSOR && c != GC_IMAGELIST;
}

void coord_reference_rect(uint8_t *ref, QwRect *out) {
    *out = QwRect{0, 0, 0, 0};
    if (!ref) return;
    int kind = ref[GREC_KIND];
    if (kind == GK_ROOT || kind == GK_WINDOW) {
        uint64_t w = kind == GK_WINDOW ? gui_rec_u64(ref, GREC_HWND) : 0;
        if (!w) {
            *out = coords_screen_rect();
        } else if (qw_is_iconic((QwHwnd)w)) {
            // Measured with its restored size: its own Posn and Size.
            float ps[4];
            coords_read_posn_size(ref, ps);
            QwRect px{0, 0, 0, 0};
            int c = gui_effective_coord(ref);
            coord_rect_to_pixels(ref, &px, ps, nullptr, c < 0 ? COORD_REAL : c);
            *out = QwRect{0, 0, qw_rect_width(px), qw_rect_height(px)};
        } else {
            qw_get_client_rect((QwHwnd)w, out);
        }
    } else if (kind == GK_GRAPHIC) {
        // A Bitmap's children measure against its picture.
        if (ref[GREC_CLASS] == GC_BITMAP) *out = coords_client_of(ref);
        else if (coords_measures_bounds(ref) && !grafx_object_box(ref, out))
            grafx_measure_object((Word)gui_rec_index(ref), out, 0);
    }
}

// Everything a conversion measures: the reference rectangle and the reference's ranges.
struct CoordsMeasure {
    QwRect rect;
    double w, h;
    double xlo, xhi, ylo, yhi;
};

static CoordsMeasure coords_measure(uint8_t *record, uint8_t *reference, int coord) {
    CoordsMeasure m{};
    if (coord != COORD_PROP && coord != COORD_USER) return m;
    uint8_t *ref = coords_reference_for(record, reference);
    coord_reference_rect(ref, &m.rect);
    m.w = qw_rect_width(m.rect), m.h = qw_rect_height(m.rect);
    double ranges[4] = {0, 100, 0, 100};
    if (coord == COORD_USER && ref) gui_object_ranges((Word)gui_rec_index(ref), ranges);
    m.xlo = ranges[0], m.xhi = ranges[1], m.ylo = ranges[2], m.yhi = ranges[3];
    return m;
}

static int coords_resolve(uint8_t *record, int coord) {
    if (coord == COORD_PIXEL) return gui_default_pixel_type();
    if (coord == COORD_INHERIT) return record ? gui_effective_coord(record) : -1;
    return coord;
}

// One position (not relative) or one size (relative) along an axis into pixels; false when it
// cannot be converted (Cell, an unknown system, a range of no span).
static bool coords_to_px(int coord, const CoordsMeasure &m, double v, int axis, bool relative, int32_t *out) {
    double extent = axis ? m.w : m.h, lo = axis ? m.xlo : m.ylo, span = axis ? m.xhi - m.xlo : m.yhi - m.ylo;
    switch (coord) {
    case COORD_PROP: *out = coord_round(extent * v / 100); return true;
    case COORD_USER:
        if (!span) return false;
        *out = coord_round((relative ? v : v - lo) * extent / span);
        return true;
    case COORD_SCALED: *out = coord_scale_up(coord_round(v)); return true;
    case COORD_REAL: *out = coord_round(v); return true;
    default: return false;
    }
}

// One pixel position or size along an axis into the system's units; false when it is not
// converted (a reference of no extent in Prop or User, Cell, an unknown system).
static bool coords_from_px(int coord, const CoordsMeasure &m, int32_t v, int axis, bool relative, double *out) {
    double extent = axis ? m.w : m.h, lo = axis ? m.xlo : m.ylo, span = axis ? m.xhi - m.xlo : m.yhi - m.ylo;
    double origin = axis ? m.rect.left : m.rect.top;
    switch (coord) {
    case COORD_PROP:
        if (!extent) return false;
        *out = v * 100.0 / extent;
        return true;
    case COORD_USER:
        if (!extent) return false;
        *out = relative ? v * span / extent : (v - origin) * span / extent + lo;
        return true;
    case COORD_SCALED: *out = coord_scale_down(v); return true;
    case COORD_REAL: *out = v; return true;
    default: return false;
    }
}

void coord_rect_to_pixels(uint8_t *record, QwRect *out, const float *ps, uint8_t *reference, int coord) {
    coord = coords_resolve(record, coord);
    if (coord != COORD_PROP && coord != COORD_USER && coord != COORD_SCALED && coord != COORD_REAL) return;
    float y = coords_given(ps[0]) ? ps[0] : 0, x = coords_given(ps[1]) ? ps[1] : 0;
    float h = coords_given(ps[2]) ? ps[2] : 0, w = coords_given(ps[3]) ? ps[3] : 0;
    // The far edges are positions: the sums are formed in single precision and converted.
    float right = x + w, bottom = y + h;
    CoordsMeasure m = coords_measure(record, reference, coord);
    QwRect r = *out;
    coords_to_px(coord, m, x, 1, false, &r.left);
    coords_to_px(coord, m, y, 0, false, &r.top);
    coords_to_px(coord, m, right, 1, false, &r.right);
    coords_to_px(coord, m, bottom, 0, false, &r.bottom);
    *out = r;
}

void object_pixel_rect(uint8_t *record, QwRect *out) {
    float ps[4];
    coords_read_posn_size(record, ps);
    int c = gui_effective_coord(record);
    coord_rect_to_pixels(record, out, ps, nullptr, c < 0 ? COORD_REAL : c);
}

void pixels_to_coord_rect(uint8_t *record, const QwRect *in, float *ps, uint8_t *reference, int coord) {
    coord = coords_resolve(record, coord);
    CoordsMeasure m = coords_measure(record, reference, coord);
    bool window = record && gui_kind_is_window(record[GREC_KIND]);
    // A component that cannot be measured: a window object keeps what it has stored.
    auto put = [&](int slot, int32_t v, int axis, bool relative) {
        double d;
        if (coords_from_px(coord, m, v, axis, relative, &d)) ps[slot] = (float)d;
        else if (window && (coord == COORD_PROP || coord == COORD_USER)) ps[slot] = gui_rec_float(record, GREC_POSN + 4 * slot);
    };
    put(0, in->top, 0, false);
    put(1, in->left, 1, false);
    put(2, in->bottom - in->top, 0, true);
    put(3, in->right - in->left, 1, true);
}

void pixels_to_own_coords(uint8_t *record, const QwRect *in, float *ps, uint8_t *reference) {
    int c = gui_effective_coord(record);
    pixels_to_coord_rect(record, in, ps, reference, c < 0 ? COORD_REAL : c);
}

// ---- Cells of a Grid ----

// The Grid an object in Cell coordinates lies in: the reference or its nearest Grid ancestor.
static Word coords_cell_grid(uint8_t *record, uint8_t *reference) {
    for (uint8_t *p = coords_reference_for(record, reference); p; p = gui_parent_record(p)) {
        if (p[GREC_KIND] == GK_WINDOW && p[GREC_CLASS] == GC_GRID) return (Word)gui_rec_index(p);
        if (p[GREC_KIND] == GK_ROOT) break;
    }
    return 0;
}

static int32_t coords_line_size(Word grid, int32_t pos, int is_col) {
    return is_col ? grid_display_col_width(grid, pos) : grid_display_row_height(grid, pos);
}

int32_t coord_cell_pixel(Word grid, double at, int is_col) {
    QwRect cells;
    grid_cells_rect(grid, &cells);
    int32_t first = is_col ? grid_left_col(grid) : grid_top_row(grid), x = is_col ? cells.left : cells.top;
    int32_t rows, cols;
    grid_values_count(grid, &rows, &cols);
    int32_t total = is_col ? cols : rows, end = is_col ? cells.right : cells.bottom;
    if (at <= first) return x;
    for (int32_t pos = first; pos < total && x <= end; pos++) {
        int32_t size = coords_line_size(grid, pos, is_col);
        if (at < pos + 1) return x + (int32_t)((at - pos) * size + 0.5);
        x += size;
    }
    return x;
}

double coord_pixel_cell(Word grid, int32_t px, int is_col) {
    QwRect cells;
    grid_cells_rect(grid, &cells);
    int32_t pos = is_col ? grid_left_col(grid) : grid_top_row(grid);
    int64_t d = (int64_t)px - (is_col ? cells.left : cells.top);
    int32_t rows, cols;
    grid_values_count(grid, &rows, &cols);
    int32_t total = is_col ? cols : rows;
    if (d >= 0) {  // forwards through the lines shown, whole cells counted
        for (; pos < total; pos++) {
            int32_t size = coords_line_size(grid, pos, is_col);
            if (size > 0 && d < size) return pos + (double)d / size;
            d -= std::max(size, 0);
        }
        return pos;
    }
    while (pos > 0) {  // backwards through the lines scrolled away
        int32_t size = coords_line_size(grid, --pos, is_col);
        d += std::max(size, 0);
        if (size > 0 && d >= 0) return pos + (double)d / size;
    }
    return pos;
}

void pixel_offset_to_coords(uint8_t *record, const CoordBox *in, float *ps, uint8_t *reference, const QwRect *ref_rect) {
    int coord = coords_resolve(record, record ? gui_effective_coord(record) : COORD_REAL);
    if (coord == COORD_CELL) {
        Word grid = coords_cell_grid(record, reference);
        if (!grid) return;  // no Grid holds it: nothing to measure against
        double x = coord_pixel_cell(grid, in->left, 1), y = coord_pixel_cell(grid, in->top, 0);
        ps[1] = (float)x, ps[0] = (float)y;
        ps[3] = (float)(coord_pixel_cell(grid, in->left + in->width, 1) - x);
        ps[2] = (float)(coord_pixel_cell(grid, in->top + in->height, 0) - y);
        return;
    }
    CoordsMeasure m = coords_measure(record, reference, coord);
    if (ref_rect) m.rect = *ref_rect, m.w = qw_rect_width(*ref_rect), m.h = qw_rect_height(*ref_rect);
    const int32_t values[4] = {in->top, in->left, in->height, in->width};
    for (int i = 0; i < 4; i++) {
        double d;
        if (coords_from_px(coord, m, values[i], i % 2, i >= 2, &d)) ps[i] = (float)d;
    }
}

void coord_box_to_pixels(uint8_t *record, CoordBox *out, const float *ps, uint8_t *reference, const QwRect *ref_rect) {
    int coord = coords_resolve(record, record ? gui_effective_coord(record) : COORD_REAL);
    if (coord == COORD_CELL) {  // on the cells of the Grid that holds it
        Word grid = coords_cell_grid(record, reference);
        if (!grid) return;
        int32_t *slots[4] = {&out->top, &out->left, &out->height, &out->width};
        for (int i = 0; i < 4; i++)
            if (!coords_given(ps[i])) *slots[i] = GUI_NOT_GIVEN;
        double x = coords_given(ps[1]) ? ps[1] : 0, y = coords_given(ps[0]) ? ps[0] : 0;
        if (coords_given(ps[1])) out->left = coord_cell_pixel(grid, x, 1);
        if (coords_given(ps[0])) out->top = coord_cell_pixel(grid, y, 0);
        if (coords_given(ps[3])) out->width = coord_cell_pixel(grid, x + ps[3], 1) - coord_cell_pixel(grid, x, 1);
        if (coords_given(ps[2])) out->height = coord_cell_pixel(grid, y + ps[2], 0) - coord_cell_pixel(grid, y, 0);
        return;
    }
    CoordsMeasure m = coords_measure(record, reference, coord);
    if (ref_rect) m.rect = *ref_rect, m.w = qw_rect_width(*ref_rect), m.h = qw_rect_height(*ref_rect);
    const int axes[4] = {0, 1, 0, 1};
    int32_t *slots[4] = {&out->top, &out->left, &out->height, &out->width};
    for (int i = 0; i < 4; i++)
        if (coords_given(ps[i])) coords_to_px(coord, m, ps[i], axes[i], i >= 2, slots[i]);
        else *slots[i] = GUI_NOT_GIVEN;
}

void coord_box_to_pixels_in_parent(uint8_t *record, CoordBox *out, const float *ps) {
    coord_box_to_pixels(record, out, ps, nullptr, nullptr);
}

void pixels_to_coord_point(uint8_t *record, int32_t dx, int32_t dy, double *x, double *y, uint8_t *reference) {
    int coord = record ? gui_effective_coord(record) : COORD_REAL;
    if (coord == COORD_PROP) {
        QwRect e{0, 0, 0, 0};
        gui_object_extent((Word)gui_rec_index(record), &e);
        *x = e.right ? dx * 100.0 / e.right : 0;
        *y = e.bottom ? dy * 100.0 / e.bottom : 0;
    } else if (coord == COORD_USER) {
        CoordsMeasure m = coords_measure(record, reference, coord);
        if (m.w) *x = (m.xhi - m.xlo) * (dx - m.rect.left) / m.w;
        if (m.h) *y = (m.yhi - m.ylo) * (dy - m.rect.top) / m.h;
    } else if (coord == COORD_SCALED) {
        *x = coord_scale_down(dx), *y = coord_scale_down(dy);
    } else if (coord == COORD_REAL) {
        *x = dx, *y = dy;
    }
}

// ---- Changing Coord ----

static bool coords_window_like(int kind) { return kind == 1 || kind == 38 || kind == 40 || kind == 59 || kind == 88; }


static void coords_write_posn_size(uint8_t *r, const float *ps, const float *old) {
    for (int i = 0; i < 4; i++)
        if (coords_given(old[i])) gui_rec_set_float(r, GREC_POSN + 4 * i, ps[i]);
}

void gui_set_coord(Word index, int c) {
    uint8_t *r = gui_object_find(index);
    uint8_t *field = gui_coord_field(index);
    if (!r || !field) return;
    int s = c;
    if (c == COORD_INHERIT) {
        uint8_t *p = gui_parent_record(r);
        s = p ? gui_effective_coord(p) : -1;
    } else if (c == COORD_PIXEL) {
        s = gui_default_pixel_type();
    }
    if (r[GREC_KIND] == GK_GRAPHIC) {
        // Its stored coordinates are converted; Pixel converts as the default pixel type and is kept.
        if (*field == COORD_PIXEL) *field = (uint8_t)gui_default_pixel_type();
        gui_set_coord_kind(index, c == COORD_PIXEL ? gui_default_pixel_type() : c);
        if (c == COORD_PIXEL) *gui_coord_field(index) = COORD_PIXEL;
        return;
    }
    if (r[GREC_KIND] == GC_MENU) menu_posn_recode(r, c);
    if (s >= 0) gui_recoord_subtree(index, s);
    *gui_coord_field(index) = (uint8_t)c;
}

static int coords_recoord_child(Word child, void *arg, Word *) {
    uint8_t *r = gui_object_find(child);
    if (!r || coords_coord_of(child) != COORD_INHERIT) return 1;
    int s = *static_cast<int *>(arg);
    if (coords_window_like(r[GREC_KIND])) {
        gui_recoord_subtree(child, s);
    } else if (r[GREC_KIND] == GC_MENU) {
        menu_posn_recode(r, s);  // a popup Menu in its parent's units
    } else if (r[GREC_KIND] == GK_GRAPHIC) {
        // A drawn child follows its parent's system and stays Inherit.
        int old = gui_effective_coord(r);
        if (old >= 0 && old != s) coord_convert_object(child, coord_system_converter(old, s));
    }
    return 1;
}

// A window-like object's Posn and Size (ps, in system from) as a pixel rectangle in its
// parent; false when that system gives none (Cell with no Grid holding the object, an unknown
// system).
static bool coords_recoord_pixels(uint8_t *r, const float *ps, int from, QwRect *px) {
    from = coords_resolve(r, from);
    double y = coords_given(ps[0]) ? ps[0] : 0, x = coords_given(ps[1]) ? ps[1] : 0;
    double h = coords_given(ps[2]) ? ps[2] : 0, w = coords_given(ps[3]) ? ps[3] : 0;
    if (from == COORD_CELL) {
        Word grid = coords_cell_grid(r, nullptr);
        if (!grid) return false;
        *px = {coord_cell_pixel(grid, x, 1), coord_cell_pixel(grid, y, 0), coord_cell_pixel(grid, x + w, 1),
               coord_cell_pixel(grid, y + h, 0)};
        return true;
    }
    if (from != COORD_PROP && from != COORD_USER && from != COORD_SCALED && from != COORD_REAL) return false;
    *px = {};
    coord_rect_to_pixels(r, px, ps, nullptr, from);
    return true;
}

// The pixel rectangle in system to, into out; what cannot be measured keeps its value there.
static void coords_recoord_from_pixels(uint8_t *r, const QwRect &px, float *out, int to) {
    if (coords_resolve(r, to) == COORD_CELL) {
        Word grid = coords_cell_grid(r, nullptr);
        if (!grid) return;
        double x = coord_pixel_cell(grid, px.left, 1), y = coord_pixel_cell(grid, px.top, 0);
        out[0] = (float)y, out[1] = (float)x;
        out[2] = (float)(coord_pixel_cell(grid, px.bottom, 0) - y);
        out[3] = (float)(coord_pixel_cell(grid, px.right, 1) - x);
        return;
    }
    pixels_to_coord_rect(r, &px, out, nullptr, to);
}

void gui_recoord_subtree(Word index, int s) {
    gui_for_each_child(index, coords_recoord_child, &s);
    uint8_t *r = gui_object_find(index);
    if (!r) return;
    if (r[GREC_KIND] == GK_ROOT) {
        r[GREC_COORD] = (uint8_t)s;
        return;
    }
    if (!coords_window_like(r[GREC_KIND])) return;
    int current = gui_effective_coord(r);
    if (current < 0 || current == s) return;
    float ps[4], out[4];
    coords_read_posn_size(r, ps);
    memcpy(out, ps, sizeof out);
    QwRect px;
    if (!coords_recoord_pixels(r, ps, current, &px)) return;  // nothing to measure against: kept
    coords_recoord_from_pixels(r, px, out, s);
    coords_write_posn_size(r, out, ps);
}

// ---- Laying children out ----

static const int8_t *coords_attach_of(const uint8_t *r) { return reinterpret_cast<const int8_t *>(r + GREC_ATTACH); }
enum { COORDS_AT_TOP, COORDS_AT_LEFT, COORDS_AT_BOTTOM, COORDS_AT_RIGHT };

QwRect gui_pixel_extent(uint8_t *r) {
    QwRect px{0, 0, 0, 0};
    object_pixel_rect(r, &px);
    return px;
}

void gui_child_clip_rect(Word parent, QwRect *rect, Word child) {
    Word n = gui_object_vector_length() + 1;
    for (Word c = gui_first_child(parent); c && c != child && n--; c = gui_next_sibling(c, 0)) {
        uint8_t *r = gui_object_find(c);
        if (!r || r[GREC_KIND] != GK_WINDOW || !bar_is_aligned_class(r[GREC_CLASS]) || !(gui_rec_flags(r) & GF_VISIBLE)) continue;
        QwRect bar;
        if (!gui_child_pixel_rect(c, &bar)) bar = gui_pixel_extent(r);  // where its window is, once made
        const int8_t *a = coords_attach_of(r);
        if (a[COORDS_AT_LEFT] == 1) rect->right = bar.left;
        if (a[COORDS_AT_TOP] == 1) rect->bottom = bar.top;
        if (a[COORDS_AT_RIGHT] == -1) rect->left = bar.right;
        if (a[COORDS_AT_BOTTOM] == -1) rect->top = bar.bottom;
    }
    uint8_t *r = gui_object_find(child);
    uint64_t w = r && gui_kind_is_window(r[GREC_KIND]) ? gui_rec_u64(r, GREC_HWND) : 0;
    if (!w) return;
    uint64_t pw = gui_object_hwnd(parent);
    QwRect cr = gui_window_rect_in(pw != hidden_parent_window() ? (QwHwnd)pw : 0, (QwHwnd)w);
    // An edge attached where it is (code 255) stays; one kept to the far side (1) or free follows
    // the area.
    const int8_t *a = coords_attach_of(r);
    if (a[COORDS_AT_LEFT] == -1) rect->left = cr.left;
    if (a[COORDS_AT_TOP] == -1) rect->top = cr.top;
    if (a[COORDS_AT_RIGHT] == -1) rect->right = cr.right;
    if (a[COORDS_AT_BOTTOM] == -1) rect->bottom = cr.bottom;
}

void gui_attach_keep_size(uint8_t *record, QwRect *rect, int32_t width, int32_t height) {
    const int8_t *a = coords_attach_of(record);
    if (a[COORDS_AT_BOTTOM] == -1) rect->bottom = rect->top + height;
    if (a[COORDS_AT_TOP] == 1) rect->top = rect->bottom - height;
    if (a[COORDS_AT_RIGHT] == -1) rect->right = rect->left + width;
    if (a[COORDS_AT_LEFT] == 1) rect->left = rect->right - width;
}

bool gui_is_free_or_attached(Word index) {
    uint8_t *r = gui_object_find(index);
    if (!r || !gui_kind_is_window(r[GREC_KIND])) return true;
    const int8_t *a = coords_attach_of(r);
    return a[0] || a[1] || a[2] || a[3];
}

// ---- Splitters ----

QwRect gui_window_rect_in(QwHwnd client, QwHwnd w) {
    QwRect r{0, 0, 0, 0};
    qw_get_window_rect(w, &r);
    if (!client) return r;
    QwPoint a{r.left, r.top}, b{r.right, r.bottom};
    qw_screen_to_client(client, &a);
    qw_screen_to_client(client, &b);
    return QwRect{a.x, a.y, b.x, b.y};
}

static QwRect coords_window_in_parent(QwHwnd w) {
    bool child = qw_get_window_long(w, GWL_STYLE) & WS_CHILD;
    return gui_window_rect_in(child ? qw_get_parent(w) : 0, w);
}

// A Splitter's bar is a split of its form's tree: the split moves to the rectangle's centre
// line (and takes its thickness when one was given) and its panes follow.
static void coords_splitter_place(QwHwnd bar, bool vertical, const QwRect &r, bool thickness) {
    int32_t w = vertical ? qw_rect_width(r) : qw_rect_height(r);
    int32_t code = 0;
    if (thickness && qw_send(bar, SPLIT_BAR_GET_WIDTH, 0, (int64_t)&code) && code != w)
        qw_send(bar, SPLIT_BAR_SET_WIDTH, 0, w);
    int32_t width = split_bar_width(split_bar_node(bar));
    qw_send(bar, SPLIT_BAR_SET_POSITION, 1, (vertical ? r.left : r.top) + width / 2);
}

void gui_splitter_move(Word index, const float *v) {
    uint8_t *r = gui_object_find(index);
    if (!r || r[GREC_KIND] != GC_SPLITTER) return;
    QwHwnd w = (QwHwnd)gui_object_hwnd(index);
    QwRect cur = w ? coords_window_in_parent(w) : QwRect{0, 0, 0, 0};
    int c = gui_effective_coord(r);
    float ps[4] = {v[1], v[0], v[3], v[2]};
    QwRect px;
    coord_rect_to_pixels(r, &px, ps, nullptr, c < 0 ? COORD_REAL : c);
    float prop[4];
    pixels_to_coord_rect(r, &px, prop, nullptr, COORD_PROP);
    // Stored as x, y, width, height percentages.
    const float stored[4] = {prop[1], prop[0], prop[3], prop[2]};
    for (int i = 0; i < 4; i++) gui_rec_set_float(r, GREC_SPLIT_PERCENT + 4 * i, stored[i]);
    if (!w) return;
    int32_t left = v[0] >= (float)GUI_NOT_GIVEN ? cur.left : px.left;
    int32_t top = v[1] >= (float)GUI_NOT_GIVEN ? cur.top : px.top;
    int32_t width = v[2] >= (float)GUI_NOT_GIVEN ? qw_rect_width(cur) : qw_rect_width(px);
    int32_t height = v[3] >= (float)GUI_NOT_GIVEN ? qw_rect_height(cur) : qw_rect_height(px);
    if (split_bar_node(w))
        coords_splitter_place(w, r[GREC_STYLE] == GUI_SPLITTER_BY_X, QwRect{left, top, left + width, top + height},
                              (r[GREC_STYLE] == GUI_SPLITTER_BY_X ? v[2] : v[3]) < (float)GUI_NOT_GIVEN);
    else
        qw_move_window(w, left, top, width, height, true);
}

void gui_splitter_follow(Word index, const QwRect *parent) {
    uint8_t *r = gui_object_find(index);
    QwHwnd w = r ? (QwHwnd)gui_object_hwnd(index) : 0;
    // A bar of its form's split tree keeps its distance from its edge as the tree lays it out.
    if (!w || split_bar_node(w)) return;
    QwRect cur = coords_window_in_parent(w);
    int32_t left = cur.left, top = cur.top;
    if (r[GREC_STYLE] == GUI_SPLITTER_BY_X)
        left = coords_round_away(gui_rec_float(r, GREC_SPLIT_PERCENT) * qw_rect_width(*parent) / 100.0);
    else
        top = coords_round_away(gui_rec_float(r, GREC_SPLIT_PERCENT + 4) * qw_rect_height(*parent) / 100.0);
    qw_move_window(w, left, top, qw_rect_width(cur), qw_rect_height(cur), true);
}

// ---- Converting the coordinate arrays of graphical objects ----
//
// Every conversion goes through pixels of the device (RealPixel) but the two between Prop and
// User, which are direct so that they hold when the parent has no extent. A converter is called
// once per item; the arrays are read once and written into one new double array each.

static const char COORDS_CONVERT_SOURCE[] = "coords";
enum CoordsLine { COORDS_L_SYSTEM = 1 };
const int COORDS_CLASS_BITMAP = 25;

static double coords_span(const CoordFrame &f, int axis) { return f.hi[axis] - f.lo[axis]; }

int32_t coord_scaled_percent() {
    if (ib_scaling_active) return ib_scaling_percent[0];
    return dpi_scaling_mode ? dpi_scaling_percent : 0;
}

double coord_to_pixels(int code, const CoordFrame &f, double v, int axis, bool relative) {
    switch (code) {
    case COORD_PROP: return f.extent[axis] * v / 100;
    case COORD_USER: {
        double span = coords_span(f, axis);
        return span ? f.extent[axis] / span * (relative ? v : v - f.lo[axis]) : 0;
    }
    case COORD_SCALED: {
        int32_t percent = coord_scaled_percent();
        return percent ? v * percent / 100 : v;
    }
    default: return v;
    }
}

double coord_from_pixels(int code, const CoordFrame &f, double v, int axis, bool relative) {
    double e = f.extent[axis];
    switch (code) {
    case COORD_PROP: return e ? v * 100 / e : 0;
    case COORD_USER: return (e ? coords_span(f, axis) * v / e : 0) + (relative ? 0 : f.lo[axis]);
    case COORD_SCALED: {
        int32_t percent = coord_scaled_percent();
        return percent ? v * 100 / percent : v;
    }
    default: return v;
    }
}

static double coords_system_fn(const CoordConverter &c, const CoordFrame &f, double v, int axis, bool relative) {
    double lo = relative ? 0 : f.lo[axis], span = coords_span(f, axis);
    if (c.from == COORD_PROP && c.to == COORD_USER) return span * v / 100 + lo;
    if (c.from == COORD_USER && c.to == COORD_PROP) return span ? (v - lo) * 100 / span : 0;
    return coord_from_pixels(c.to, f, coord_to_pixels(c.from, f, v, axis, relative), axis, relative);
}

// To or from Cell, through the pixels of the Grid's cells: a relative value spans from its item's
// position (c.at, in the old system), one pixel more than the difference of its two edges.
static double coords_cell_fn(const CoordConverter &c, const CoordFrame &f, double v, int axis, bool relative) {
    int columns = axis == 1;
    if (c.from == COORD_CELL) {
        double px = relative ? grid_cell_span_to_pixels(c.grid, v, columns, c.at[1], c.at[0])
                             : grid_cell_to_pixel(c.grid, v, columns);
        return coord_from_pixels(c.to, f, px, axis, relative);
    }
    double px = coord_to_pixels(c.from, f, v, axis, relative);
    if (!relative) return grid_pixel_to_cell(c.grid, px, columns);
    double origin = coord_to_pixels(c.from, f, c.at[axis], axis, false);
    return grid_pixel_to_cell(c.grid, origin + px - 1, columns) - grid_pixel_to_cell(c.grid, origin, columns);
}

CoordConverter coord_system_converter(int from, int to) {
    auto usable = [](int c) {
        return c == COORD_PROP || c == COORD_USER || c == COORD_CELL || c == COORD_SCALED || c == COORD_REAL;
    };
    if (!usable(from) || !usable(to)) err_raise(EN_NONCE, 0, 0, COORDS_CONVERT_SOURCE, COORDS_L_SYSTEM);
    bool cell = from == COORD_CELL || to == COORD_CELL;
    return CoordConverter{cell ? coords_cell_fn : coords_system_fn, from, to, {1, 1}, {0, 0}};
}

static double coords_rescale_fn(const CoordConverter &c, const CoordFrame &, double v, int axis, bool) {
    return v * c.factor[axis];
}
static double coords_shift_fn(const CoordConverter &c, const CoordFrame &, double v, int axis, bool relative) {
    return relative ? v : v + c.offset[axis];
}
static double coords_round_fn(const CoordConverter &, const CoordFrame &, double v, int, bool) { return std::round(v); }

CoordConverter coord_shift(double dy, double dx) { return CoordConverter{coords_shift_fn, 0, 0, {1, 1}, {dy, dx}}; }

static CoordFrame coords_frame(Word parent, const QwRect &e) {
    CoordFrame f{};
    f.extent[0] = qw_rect_height(e);
    f.extent[1] = qw_rect_width(e);
    double ranges[4];
    gui_object_ranges(parent, ranges);  // XRange, then YRange
    f.lo[1] = ranges[0], f.hi[1] = ranges[1];
    f.lo[0] = ranges[2], f.hi[0] = ranges[3];
    return f;
}

CoordFrame coord_frame_of(Word index) {
    uint8_t *r = gui_object_find(index);
    Word parent = index == GUI_ROOT ? GUI_ROOT : gui_parent_index(index);
    return coords_frame(parent, r ? gui_parent_client_rect(r) : QwRect{0, 0, 0, 0});
}

CoordFrame coord_frame_in(Word parent) { return coords_frame(parent, coords_client_of(gui_object_find(parent))); }


static bool coords_numeric(const Word *a) {
    return ws_kind(a) == BK_SIMPLE && (ElementTypeInfoTable[ws_elem_type(a)].flags & ETF_NUMERIC);
}

// The position (y, x) of pair i of a Points value (its last pair past the end; 0 0 for none):
// pairs of a simple numeric array, or the items of a split value.
static void coords_item_at(Word points, Word i, double at[2]) {
    at[0] = at[1] = 0;
    if (!ws_is_block(points)) return;
    Word *a = ws_ptr(points);
    if (coords_numeric(a)) {
        Word pairs = ws_array_count(a) / 2;
        if (!pairs) return;
        Word p = i < pairs ? i : pairs - 1;
        at[0] = pk_item_as_double(a, (int64_t)(2 * p), 0), at[1] = pk_item_as_double(a, (int64_t)(2 * p + 1), 0);
    } else if (coord_is_split(a)) {
        for (int k = 0; k < 2; k++) {
            Word *v = ws_ptr(ws_array_data(a)[k]);
            Word n = ws_array_count(v);
            if (n) at[k] = pk_item_as_double(v, (int64_t)(i < n ? i : n - 1), 0);
        }
    }
}

// A simple numeric array into a new double array of its shape.
static Word coords_convert_simple(const CoordFrame &f, Word value, const CoordConverter &c, bool relative, int layout) {
    LocalRoot held;
    roots_link(&held, ws_counted(value));  // counted: the caller's holder has its own count
    Word *a = ws_ptr(value);
    int rank = ws_rank(a);
    Word n = ws_array_count(a);
    Word *out = ws_alloc_array(ET_DOUBLE, rank, n);
    a = ws_ptr(held.value);
    roots_unlink(&held);  // nothing below allocates
    for (int k = 0; k < rank; k++) out[3 + k] = a[3 + k];
    double *d = reinterpret_cast<double *>(ws_array_data(out));
    int type = ws_elem_type(a);
    auto item = [&](Word i) -> double {
        if (type == ET_DOUBLE) return reinterpret_cast<const double *>(ws_array_data(a))[i];
        if (type == ET_INT32) return reinterpret_cast<const int32_t *>(ws_array_data(a))[i];
        return pk_item_as_double(a, (int64_t)i, 0);
    };
    bool from_item = relative && c.points;  // a relative value measured from its item's position
    if (layout == COORD_LAYOUT_PAIRS) {
        for (Word i = 0; i < n; i++) {
            if (from_item && !(i & 1)) coords_item_at(*c.points, i / 2, c.at);
            d[i] = c.fn(c, f, item(i), (int)(i & 1) ? 1 : 0, relative);
        }
    } else {
        int axis = layout == COORD_LAYOUT_Y ? 0 : 1;
        for (Word i = 0; i < n; i++) {
            if (from_item) coords_item_at(*c.points, i, c.at);
            d[i] = c.fn(c, f, item(i), axis, relative);
        }
    }
    slot_release(&held.value);
    return ws_word(out);
}

bool coord_is_split(Word *a) {
    if (ws_kind(a) != BK_NESTED || ws_rank(a) != 1 || ws_array_count(a) != 2) return false;
    for (int i = 0; i < 2; i++) {
        Word w = ws_array_data(a)[i];
        if (!ws_is_block(w) || !coords_numeric(ws_ptr(w)) || ws_rank(ws_ptr(w)) != 1) return false;
    }
    return true;
}

Word coord_convert_value(const CoordFrame &f, Word value, const CoordConverter &c, bool relative, int layout) {
    if (!ws_is_block(value)) return value;
    Word *a = ws_ptr(value);
    if (coords_numeric(a)) return coords_convert_simple(f, value, c, relative, layout);
    if (ws_kind(a) != BK_NESTED) return ws_counted(value);
    bool split = coord_is_split(a);
    LocalRoot source, result;
    roots_link(&source, ws_counted(value));  // counted: the caller's holder has its own count
    roots_link(&result);
    int rank = ws_rank(a);
    Word n = ws_array_count(a);
    Word *out = ws_alloc_array(ET_POINTER, rank, n);
    result.value = ws_word(out);
    a = ws_ptr(source.value);
    for (int k = 0; k < rank; k++) out[3 + k] = a[3 + k];
    for (Word i = 0; i < n; i++) {
        int item_layout = split ? (i ? COORD_LAYOUT_X : COORD_LAYOUT_Y) : layout;
        Word converted = coord_convert_value(f, ws_array_data(ws_ptr(source.value))[i], c, relative, item_layout);
        ws_array_data(ws_ptr(result.value))[i] = converted;
    }
    Word r = result.value;
    roots_unlink(&result);
    slot_release(&source.value);
    roots_unlink(&source);
    return r;
}

// The arrays each class of graphical object keeps: held slot, relative, layout.
struct CoordsArray {
    int8_t slot;
    bool relative;
    int8_t layout;
};
struct CoordsClassArrays {
    int16_t cls;
    CoordsArray arrays[3];
};
const int8_t COORDS_POINTS = 3, COORDS_RADIUS = 4, COORDS_SIZE = 9;
static const CoordsClassArrays CoordsArrayTable[] = {
    {18, {{COORDS_POINTS, false, COORD_LAYOUT_PAIRS}}},  // Poly
    {21, {{COORDS_POINTS, false, COORD_LAYOUT_PAIRS}}},  // Text
    {19, {{COORDS_POINTS, false, COORD_LAYOUT_PAIRS}, {COORDS_SIZE, true, COORD_LAYOUT_PAIRS}}},  // Ellipse
    {20, {{COORDS_POINTS, false, COORD_LAYOUT_PAIRS}, {COORDS_RADIUS, true, COORD_LAYOUT_X}}},    // Circle
    {22, {{COORDS_POINTS, false, COORD_LAYOUT_PAIRS}, {COORDS_SIZE, true, COORD_LAYOUT_PAIRS},
          {COORDS_RADIUS, true, COORD_LAYOUT_PAIRS}}},                                           // Rect
    {23, {{COORDS_POINTS, false, COORD_LAYOUT_PAIRS}, {COORDS_SIZE, true, COORD_LAYOUT_Y}}},     // Marker
    {28, {{COORDS_POINTS, false, COORD_LAYOUT_PAIRS}, {COORDS_SIZE, true, COORD_LAYOUT_PAIRS}}},  // Image
};

// Registers 1 to 4 held in a register-save frame while an object converts; the frame is popped
// and the registers put back on the way out, also when an error unwinds through.
struct coords_RegisterFrame {
    Word depth;
    coords_RegisterFrame() {
        reg_save(1, 4);
        depth = frame_list_depth();
    }
    ~coords_RegisterFrame() {
        while (frame_list_depth() > depth) frame_pop();
        Word top = reg_ctx.frame_list;
        if (frame_list_depth() == depth && top && frame_subtype(ws_ptr(top)) == FRAME_REGSAVE) reg_restore(1, 4);
    }
    coords_RegisterFrame(const coords_RegisterFrame &) = delete;
    coords_RegisterFrame &operator=(const coords_RegisterFrame &) = delete;
};

void coord_convert_object(Word index, const CoordConverter &c) {
    int cls = gui_object_class(index);
    const CoordsClassArrays *row = nullptr;
    for (const CoordsClassArrays &r : CoordsArrayTable)
        if (r.cls == cls) row = &r;
    if (!row) return;
    CoordFrame f = coord_frame_of(index);
    CoordConverter cc = c;
    LocalRoot points;  // the Points before the change, which the relative values measure from
    roots_link(&points);
    if (c.fn == coords_cell_fn) {
        cc.grid = gui_parent_index(index);
        if (gui_object_class(cc.grid) != GC_GRID) {
            roots_unlink(&points);
            err_raise(EN_NONCE, 0, 0, COORDS_CONVERT_SOURCE, COORDS_L_SYSTEM);
        }
        if (Word p = gui_held_value(index, COORDS_POINTS)) points.value = ws_counted(p);
        cc.points = &points.value;
    }
    {
        coords_RegisterFrame frame;
        for (const CoordsArray &a : row->arrays) {
            if (!a.slot) break;
            Word v = gui_held_value(index, a.slot);
            if (v) gui_held_set(index, a.slot, coord_convert_value(f, v, cc, a.relative, a.layout));
        }
    }
    roots_unlink(&points);
    if (points.value) slot_release(&points.value);
}

static int coords_set_child_kind(Word child, void *arg, Word *) {
    gui_set_coord_kind(child, *static_cast<int *>(arg));
    return 1;
}

int gui_set_coord_kind(Word index, int coord) {
    uint8_t *field = gui_coord_field(index);
    if (!field || *field == coord) return 1;
    uint8_t *r = gui_object_find(index);
    if (r[GREC_CLASS] == COORDS_CLASS_BITMAP && r[GREC_KIND] == GK_GRAPHIC) {
        *field = (uint8_t)coord;
        gui_for_each_child(index, coords_set_child_kind, &coord);
        return 1;
    }
    int old = *field == COORD_INHERIT ? gui_effective_coord(r) : *field;
    int target = coord;
    if (coord == COORD_INHERIT) {
        uint8_t *p = gui_parent_record(r);
        target = p ? gui_effective_coord(p) : -1;
    }
    if (old < 0 || target < 0) {
        *field = (uint8_t)coord;  // no system settled on either side: nothing to convert
        return 1;
    }
    if (old == target) return 1;
    coord_convert_object(index, coord_system_converter(old, target));
    *gui_coord_field(index) = (uint8_t)target;
    return 1;
}

void coord_rescale(Word index, const QwRect &old_rect, const QwRect &new_rect) {
    CoordConverter c{coords_rescale_fn, 0, 0, {1, 1}, {0, 0}};
    double oh = qw_rect_height(old_rect), ow = qw_rect_width(old_rect);
    if (oh) c.factor[0] = qw_rect_height(new_rect) / oh;
    if (ow) c.factor[1] = qw_rect_width(new_rect) / ow;
    coord_convert_object(index, c);
}

void coord_round_for_get(Word index, int layout) {
    uint8_t *r = gui_object_find(index);
    if (!r || gui_effective_coord(r) != COORD_REAL || !ws_is_block(gui_property_value())) return;
    CoordConverter c{coords_round_fn, 0, 0, {1, 1}, {0, 0}};
    CoordFrame f{};
    Word rounded = coord_convert_value(f, gui_property_value(), c, false, layout);
    slot_release(&gui_property_value());
    gui_property_value() = rounded;
}
