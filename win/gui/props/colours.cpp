// GUI colours: FCol and BCol values from APL to ColorSpecs and on to colours and brushes, where
// each record kind keeps its colours, and the default colours by kind and class.
//
// A scalar is a default (0) or a system colour (¯1 … ¯127); the whole integer must lie in that
// range (reading only its low byte would take 256 for the default and ¯257 for system colour
// 0). Three items are an RGB triple, none is "no colour" (transparent).
#include <cmath>

#include "err.h"
#include "gui/props/colours.h"
#include "gui/windows/repaint.h"
#include "host/draw/syscolor.h"
#include "memory/pockutil.h"
#include "names/ns.h"
#include "session/pump.h"

static const char COLOURS_SOURCE[] = "objects";

[[noreturn]] static void colours_colour_error(uint32_t en) { err_raise(en, 0, 0, COLOURS_SOURCE, 0); }

// The number an item reads as: non-numeric items (characters, nested items that are no
// simple numeric scalar) read as other. Doubles are truncated toward zero.
static double colours_item_number(const Word *a, Word i, double other) {
    if (ws_kind(a) == BK_NESTED) {
        Word item = ws_array_data(const_cast<Word *>(a))[i];
        if (is_ns_ref(item)) colours_colour_error(EN_DOMAIN);
        if (!ws_is_block(item)) return other;
        Word *p = ws_ptr(item);
        return ws_kind(p) == BK_SIMPLE && ws_array_count(p) == 1 ? colours_item_number(p, 0, other) : other;
    }
    if (ws_kind(a) != BK_SIMPLE || ws_elem_type(a) < ET_BOOL || ws_elem_type(a) > ET_DOUBLE) return other;
    return std::trunc(pk_item_as_double(a, (int64_t)i, other));
}

static void colours_scalar_mode(double v, ResolvedColor *rc) {
    if (!(v >= -127 && v <= 0)) colours_colour_error(EN_DOMAIN);
    rc->mode = (uint8_t)(int8_t)v;
}

int gui_parse_color(Word value, ResolvedColor *rc) {
    rc->owned = 0;
    if (!value) {
        if (!(rc->options & RC_DEFAULT_OK)) return 0;
        rc->mode = (uint8_t)(int8_t)~rc->default_index;
        return gui_resolve_color(rc);
    }
    if (is_ns_ref(value)) colours_colour_error(EN_DOMAIN);
    if (ws_is_block(value)) {
        Word *a = ws_ptr(value);
        if (ws_kind(a) == BK_SIMPLE || ws_kind(a) == BK_NESTED) {
            Word rank = ws_rank(a), n = ws_array_count(a);
            if (rank >= 3) colours_colour_error(EN_RANK);
            if (rank == 0 || n == 1) {
                colours_scalar_mode(colours_item_number(a, 0, 1), rc);
            } else if (n == 0) {
                rc->mode = COLOR_MODE_NONE;
            } else if (n == 3) {
                uint8_t *rgb[3] = {&rc->red, &rc->green, &rc->blue};
                for (Word i = 0; i < 3; i++) {
                    double v = colours_item_number(a, i, -1);
                    if (!(v >= 0 && v <= 255)) colours_colour_error(EN_DOMAIN);
                    *rgb[i] = (uint8_t)v;
                }
                rc->mode = COLOR_MODE_RGB;
            } else {
                colours_colour_error(EN_LENGTH);
            }
        }
    }
    return gui_resolve_color(rc);
}

int gui_parse_color_item(Word array, int64_t i, ResolvedColor *rc) {
    Word *a = ws_is_block(array) ? ws_ptr(array) : nullptr;
    if (!a || (ws_kind(a) != BK_SIMPLE && ws_kind(a) != BK_NESTED)) return gui_parse_color(array, rc);
    Word n = ws_array_count(a);
    if (n != 1 && (i < 0 || (Word)i >= n)) return gui_parse_color(0, rc);
    Word at = n == 1 ? 0 : (Word)i;
    if (ws_kind(a) == BK_NESTED) return gui_parse_color(ws_array_data(a)[at], rc);
    rc->owned = 0;
    colours_scalar_mode(colours_item_number(a, at, 1), rc);
    return gui_resolve_color(rc);
}

int gui_resolve_color(ResolvedColor *rc) {
    rc->brush = 0;
    bool want = rc->options & RC_WANT_BRUSH;
    int8_t m = (int8_t)rc->mode;
    if (m == COLOR_MODE_DEFAULT) {
        if (!(rc->options & RC_DEFAULT_OK)) return 0;
        rc->colour = qw_get_sys_color(rc->default_index);
        if (want) rc->brush = qw_get_sys_color_brush(rc->default_index);
    } else if (m == COLOR_MODE_RGB) {
        rc->colour = QW_RGB(rc->red, rc->green, rc->blue);
        if (want) {
            rc->brush = qw_create_solid_brush(rc->colour);
            rc->owned |= 1;
        }
    } else {
        rc->colour = qw_get_sys_color(~m);
        if (want) rc->brush = qw_get_sys_color_brush(~m);
    }
    return 1;
}

uint32_t gui_color_spec_pack(const ResolvedColor *rc) {
    return (uint32_t)rc->mode | (uint32_t)rc->red << 8 | (uint32_t)rc->green << 16 | (uint32_t)rc->blue << 24;
}

// ---- Where records keep their colours ----

static uint8_t colours_default_spec[4];  // mode 0, shared by the kinds without colours: never written

uint8_t *gui_color_spec_of(uint8_t *r, int fg) {
    switch (r[GREC_KIND]) {
    case GK_ROOT: case GK_WINDOW: case GK_STATUSFIELD: case GK_TABBTN: case GK_OCXCONTROL:
        return r + (fg ? GREC_FCOL : GREC_BCOL);
    case GC_MENUBAR: return r + GREC_HEAD + (fg ? 12 : 8);
    case GC_MENU: return r + GREC_HEAD + (fg ? 26 : 22);
    case GC_MENUITEM: case GC_SEPARATOR: return r + GREC_HEAD + (fg ? 12 : 8);
    case 65: return fg ? colours_default_spec : r + GREC_HEAD + 24;  // Splitter
    default: return colours_default_spec;
    }
}

int gui_color_spec_value(const uint8_t *spec, QwColor *out) {
    int8_t m = (int8_t)spec[0];
    if (m == COLOR_MODE_RGB) *out = QW_RGB(spec[1], spec[2], spec[3]);
    else if (m < 0) *out = qw_get_sys_color(~m);
    else return m;
    return 1;
}

static uint8_t *colours_spec_of(Word index, int fg) {
    uint8_t *r = gui_object_find(index);
    return r ? gui_color_spec_of(r, fg) : colours_default_spec;
}

QwColor gui_fcol(Word index) {
    QwColor c = 0;
    return gui_color_spec_value(colours_spec_of(index, 1), &c) == 1 ? c : gui_default_fcol(index);
}

QwColor gui_bcol(Word index) {
    QwColor c = 0;
    if (gui_color_spec_value(colours_spec_of(index, 0), &c) == 1) return c;
    return gui_uses_face_colour(index) ? qw_get_sys_color(COLOR_BTNFACE) : gui_default_bcol(index);
}

QwGdiObj gui_fcol_pen(Word index, QwColor fallback) {
    const uint8_t *spec = colours_spec_of(index, 1);
    QwColor c = 0;
    int v = gui_color_spec_value(spec, &c);
    if (v == COLOR_MODE_DEFAULT) return 0;
    return qw_create_pen(PS_SOLID, 1, v == COLOR_MODE_NONE ? fallback : c);
}

QwGdiObj gui_bcol_brush(Word index, QwHdc dc, int want) {
    if (colours_spec_of(index, 0)[0] == COLOR_MODE_NONE) return 0;
    QwColor c = gui_bcol(index);
    if (dc) qw_set_bk_color(dc, c);
    return want ? qw_create_solid_brush(c) : 0;
}

void gui_set_fcol_spec(Word index, uint32_t spec) {
    uint8_t *r = gui_object_find(index);
    uint8_t *place = r ? gui_color_spec_of(r, 1) : nullptr;
    if (!place || place == colours_default_spec) return;
    uint32_t old = (uint32_t)place[0] | place[1] << 8 | place[2] << 16 | (uint32_t)place[3] << 24;
    if (old == spec) return;
    for (int i = 0; i < 4; i++) place[i] = (uint8_t)(spec >> (8 * i));
    // Repainted on its parent at once.
    uint64_t w = gui_parent_window(r);
    if (!w && gui_kind_is_window(r[GREC_KIND])) w = gui_rec_u64(r, GREC_HWND);
    if (w) invalidate_window((QwHwnd)w, nullptr, true);
}

// ---- Default colours ----

int gui_edge_style_raw(Word index) {
    uint8_t *r = gui_object_find(index);
    if (!r) return 0;
    int own = (int)((gui_rec_flags(r) & GF_EDGE) >> GF_EDGE_SHIFT);
    for (Word i = index, n = gui_object_vector_length() + 1; i && n; n--) {
        uint8_t *a = gui_object_find(i);
        if (!a) break;
        if (!((gui_rec_flags(a) & GF_EDGE) >> GF_EDGE_SHIFT)) return 0;
        Word p = gui_parent_index(i);
        if ((a[GREC_KIND] == GK_WINDOW && a[GREC_CLASS] == GC_SESSION) || p == i) break;
        i = p;
    }
    return own;
}


static QwColor colours_sys(int32_t i) { return qw_get_sys_color(i); }

enum { COLOURS_STATIC = 3, COLOURS_GROUP = 11, COLOURS_SCROLL = 12, COLOURS_SM = 14, COLOURS_TIPFIELD = 39 };

QwColor gui_default_fcol(Word index) {
    uint8_t *r = gui_object_find(index);
    if (!r) return 0;
    int kind = r[GREC_KIND], cls = r[GREC_CLASS], style = r[GREC_STYLE];
    bool edged = gui_edge_style_raw(index) != 0;
    if (kind == GK_STATUSFIELD || kind == GK_TABBTN) return colours_sys(edged ? COLOR_BTNTEXT : COLOR_WINDOWTEXT);
    if (kind == GC_MENU || kind == GC_MENUITEM || kind == GC_SEPARATOR) return colours_sys(COLOR_MENUTEXT);
    if (kind != GK_WINDOW) return 0;
    switch (cls) {
    case COLOURS_STATIC:
        if (style == 14) return colours_sys(COLOR_WINDOWFRAME);
        if (style == 15 || style == 16) return colours_sys(COLOR_BACKGROUND);
        if (style == 17) return colours_sys(COLOR_WINDOW);
        if (style == 0) return colours_sys(COLOR_BTNTEXT);
        return colours_sys(edged ? COLOR_BTNTEXT : COLOR_WINDOWTEXT);
    case GC_BUTTON:
        return colours_sys(style == 0 || edged ? COLOR_BTNTEXT : COLOR_WINDOWTEXT);
    case COLOURS_GROUP: return colours_sys(edged ? COLOR_BTNTEXT : COLOR_WINDOWTEXT);
    case COLOURS_SCROLL: return colours_sys(COLOR_SCROLLBAR);
    case COLOURS_SM: return 0;
    case COLOURS_TIPFIELD: return colours_sys(COLOR_INFOTEXT);
    case GC_ACTIVEXCONTROL: {
        const uint8_t *c = gui_default_colour(r, 1);
        return QW_RGB(c[1], c[2], c[3]);
    }
    default: return colours_sys(COLOR_WINDOWTEXT);
    }
}

// The nearest ActiveXControl above an object, 0 for none.
static Word colours_activex_above(Word index) {
    for (Word i = gui_parent_index(index), n = gui_object_vector_length() + 1; i && n; n--) {
        if (gui_object_class(i) == GC_ACTIVEXCONTROL) return i;
        Word p = gui_parent_index(i);
        if (p == i) break;
        i = p;
    }
    return 0;
}

QwColor gui_default_bcol(Word index) {
    uint8_t *r = gui_object_find(index);
    if (!r) return 0;
    int kind = r[GREC_KIND], cls = r[GREC_CLASS], style = r[GREC_STYLE];
    bool own_colours = cls == GC_EDIT || cls == COLOURS_SCROLL || cls == GC_RICHEDIT || cls == 50 || cls == 51;
    if (Word ax = colours_activex_above(index); ax && !own_colours) return gui_default_bcol(ax);
    if (kind == GC_MENU || kind == GC_MENUITEM || kind == GC_SEPARATOR) return colours_sys(COLOR_MENU);
    if (!gui_kind_is_window(kind) || kind == GK_ROOT) return 0;
    switch (cls) {
    case GC_BUTTON: return colours_sys(style == 0 ? COLOR_BTNFACE : COLOR_WINDOW);
    case COLOURS_STATIC:
        if (style == 14) return colours_sys(COLOR_WINDOWFRAME);
        if (style == 15 || style == 16) return colours_sys(COLOR_BACKGROUND);
        if (style == 17) return colours_sys(COLOR_WINDOW);
        return 0;
    case COLOURS_SCROLL: return colours_sys(COLOR_SCROLLBAR);
    case GC_MDICLIENT: return colours_sys(COLOR_APPWORKSPACE);
    case COLOURS_TIPFIELD: return colours_sys(COLOR_INFOBK);
    case GC_ACTIVEXCONTROL: {
        const uint8_t *c = gui_default_colour(r, 0);
        return QW_RGB(c[1], c[2], c[3]);
    }
    default: return colours_sys(COLOR_WINDOW);
    }
}

bool gui_uses_face_colour(Word index) {
    for (Word n = gui_object_vector_length() + 1; n; n--) {
        uint8_t *r = gui_object_find(index);
        if (!r) return false;
        switch (r[GREC_CLASS]) {
        case GC_BUTTON: case 5 /* Label */: case 46 /* TrackBar */: {
            if (index == GUI_ROOT) return false;
            index = gui_parent_index(index);
            if (index == GUI_ROOT) return false;  // the Root's own answer: no
            continue;
        }
        case GC_EDIT: {
            if (!qw_is_themed()) return false;
            QwHwnd w = (QwHwnd)gui_object_hwnd(index);
            const uint32_t ES_READONLY = 0x800;
            return w && ((qw_get_window_long(w, GWL_STYLE) & ES_READONLY) || !qw_is_window_enabled(w));
        }
        // A tab's page is found by the tab controls, which do not exist yet.
        case COLOURS_GROUP: case GC_SUBFORM: return gui_edge_style(index) != 0;
        case GC_GRID: case 66 /* CoolBar */: case GC_COOLBAND: return true;
        case GC_PROPERTYPAGE:
            if (qw_is_themed()) return false;
            return gui_edge_style_raw(index) != 0;
        case GC_FORM: case GC_TOOLBAR: case GC_STATUSBAR:
            return r[GREC_KIND] != GK_ROOT && gui_edge_style_raw(index) != 0;
        default: return false;
        }
    }
    return false;
}
