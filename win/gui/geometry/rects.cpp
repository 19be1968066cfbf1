// The rectangles of objects by kind. Windows answer from their windows; the kinds without a
// window of their own (status fields, tab buttons, hosted controls, tool buttons, tab buttons of
// a TabControl) from their records or from the control that draws them.
#include "gui/geometry/rects.h"

#include <algorithm>
#include <string>

#include "app.h"
#include "controls/bars/bars.h"
#include "controls/pictures/picobjects.h"
#include "controls/tabcontrol.h"
#include "gui/create/create.h"
#include "gui/glue.h"
#include "gui/grafx/measure.h"
#include "gui/guiobj.h"
#include "gui/objservices.h"
#include "gui/menus/menus.h"
#include "gui/printer.h"
#include "gui/props/coords.h"
#include "gui/windows/repaint.h"
#include "gui/windows/winutil.h"
#include "gui/geometry/initrect.h"
#include "gui/geometry/relayout.h"
#include "host/controls/comctl.h"
#include "host/controls/toolbar.h"
#include "host/draw/dc.h"
#include "host/draw/syscolor.h"
#include "host/window/input.h"
#include "session/winhelp.h"

QwRect gui_part_rect(const uint8_t *r) {
    int32_t e[4];
    for (int i = 0; i < 4; i++) e[i] = (int32_t)gui_rec_u32(r, GREC_PART_RECT + 4 * i);
    return QwRect{e[0], e[1], e[2], e[3]};
}

// The parts drawn by a control of their parent (a tool bar's button, a tab control's tab, a
// cool bar's band) and a Splitter's bar: their rectangle in the parent's client area; false when
// the control does not show it.
static bool rects_part_of_control(Word index, const uint8_t *r, QwRect *out) {
    int kind = r[GREC_KIND], cls = r[GREC_CLASS];
    QwHwnd parent = (QwHwnd)gui_object_hwnd(gui_parent_index(index));
    if (parent && !qw_is_window(parent)) parent = 0;
    if (kind == GC_SPLITTER) {
        QwHwnd bar = (QwHwnd)gui_rec_u64(r, GREC_OS_HANDLE);
        if (!bar || !qw_is_window(bar)) return false;
        *out = gui_window_rect_in(qw_get_parent(bar), bar);
        return true;
    }
    if (kind == GC_TOOLBUTTON) {
        int32_t at = parent ? tb_position(parent, index) : -1;
        return at >= 0 && qw_send(parent, TB_GETITEMRECT, (uint64_t)at, (int64_t)(intptr_t)out);
    }
    if (kind == GC_TABBUTTON) {
        int32_t at = tab_item_of_button(parent, index);
        return at >= 0 && qw_send(parent, TCM_GETITEMRECT, (uint64_t)at, (int64_t)(intptr_t)out);
    }
    if (kind == GK_WINDOW && cls == GC_COOLBAND) {
        int64_t band = parent ? qw_send(parent, RB_IDTOINDEX, (uint64_t)index, 0) : -1;
        return band >= 0 && qw_send(parent, RB_GETRECT, (uint64_t)band, (int64_t)(intptr_t)out);
    }
    return false;
}

static bool rects_drawn_part(const uint8_t *r) {
    int kind = r[GREC_KIND];
    return kind == GC_SPLITTER || kind == GC_TOOLBUTTON || kind == GC_TABBUTTON ||
           (kind == GK_WINDOW && r[GREC_CLASS] == GC_COOLBAND);
}

int gui_object_extent(Word index, QwRect *out) {
    *out = QwRect{0, 0, 0, 0};
    uint8_t *r = gui_object_find(index);
    if (!r) return 0;
    int kind = r[GREC_KIND], cls = r[GREC_CLASS];
    if (rects_drawn_part(r)) {
        if (rects_part_of_control(index, r, out)) return 1;
        *out = QwRect{0, 0, 0, 0};
        return 0;
    }
    switch (kind) {
    case GK_ROOT:
        *out = QwRect{0, 0, qw_get_system_metrics(SM_CXSCREEN), qw_get_system_metrics(SM_CYSCREEN)};
        return 1;
    case GK_WINDOW: coord_reference_rect(r, out); return 1;
    case GK_STATUSFIELD:
    case GK_TABBTN: *out = gui_part_rect(r); return 1;
    case GK_OCXCONTROL:
    case GK_NETCONTROL: object_pixel_rect(r, out); return 1;
    default: break;
    }
    if (cls == GC_PRINTER) {
        // Its own device context (the handle field), else a temporary one.
        QwHdc own = (QwHdc)gui_rec_u64(r, GREC_OS_HANDLE);
        QwHdc dc = own ? own : prn_object_dc(index, true);
        *out = dc ? QwRect{0, 0, qw_get_device_caps(dc, HORZRES) - 1, qw_get_device_caps(dc, VERTRES) - 1}
                  : QwRect{0, 0, -1, -1};
        if (dc && !own) qw_delete_dc(dc);
        return 1;
    }
    if (cls == GC_METAFILE && kind == GC_METAFILE) {
        // Its recorded width and height, kept in its record.
        *out = QwRect{0, 0, (int32_t)gui_rec_u32(r, GREC_METAFILE_WIDTH), (int32_t)gui_rec_u32(r, GREC_METAFILE_HEIGHT)};
        return 1;
    }
    if (kind == GK_GRAPHIC) {
        if (cls == GC_BITMAP) {
            int32_t h = 0, w = 0;
            bmp_image_size(index, &h, &w);
            *out = QwRect{0, 0, w, h};
            return 1;
        }
        Word parent = gui_parent_index(index);
        return parent && parent != index ? gui_object_extent(parent, out) : 0;
    }
    return 0;
}

// ---- Screen and window rectangles ----

static QwHwnd rects_window(const uint8_t *r) {
    return r && r[GREC_KIND] != GK_ROOT && r[GREC_KIND] != GK_TABBTN && gui_kind_is_window(r[GREC_KIND])
               ? (QwHwnd)gui_rec_u64(r, GREC_HWND) : 0;
}

static bool rects_keeps_pixels(int kind) {
    return kind == GK_STATUSFIELD || kind == GK_TABBTN || kind == GK_OCXCONTROL || kind == GK_NETCONTROL;
}

// The window of the nearest ancestor that has one.
static QwHwnd rects_window_ancestor(uint8_t *r) {
    for (uint8_t *p = r ? gui_parent_record(r) : nullptr; p; p = gui_parent_record(p)) {
        if (QwHwnd w = rects_window(p)) return w;
        if (p[GREC_KIND] == GK_ROOT) break;
    }
    return 0;
}

static QwRect rects_to_screen(QwHwnd w, QwRect r) {
    if (w) wnd_rect_to_screen(w, &r);
    return r;
}

int gui_object_screen_rect(Word index, QwRect *out) {
    *out = QwRect{0, 0, 0, 0};
    uint8_t *r = gui_object_find(index);
    if (!r) return 0;
    int kind = r[GREC_KIND], cls = r[GREC_CLASS];
    if (kind == GK_ROOT) {
        gui_object_extent(index, out);
    } else if (QwHwnd w = rects_window(r); w && kind == GK_WINDOW) {
        qw_get_window_rect(w, out);
    } else if (rects_keeps_pixels(kind)) {
        QwRect px{0, 0, 0, 0};
        object_pixel_rect(r, &px);
        *out = rects_to_screen(rects_window_ancestor(r), px);
    } else if (cls == GC_PRINTER || (kind == GC_METAFILE && cls == GC_METAFILE) || (kind == GK_GRAPHIC && cls == GC_BITMAP)) {
        gui_object_extent(index, out);
    } else if (kind == GK_GRAPHIC) {
        QwRect bounds{0, 0, 0, 0};
        if (grafx_measure_object(index, &bounds, 0)) *out = rects_to_screen(rects_window_ancestor(r), bounds);
    }
    return 0;
}

namespace {
struct RectsPointHit {
    QwPoint at;
    Word found;
};
int rects_child_at_point(Word child, void *arg, Word *) {
    RectsPointHit *hit = static_cast<RectsPointHit *>(arg);
    QwRect r;
    if (!gui_object_hwnd(child) && gui_object_screen_rect(child, &r) == 0 && hit->at.x >= r.left &&
        hit->at.x < r.right && hit->at.y >= r.top && hit->at.y < r.bottom)
        hit->found = child;
    return 1;
}
}  // namespace

Word gui_object_at_point(QwPoint screen) {
    QwHwnd w = qw_window_from_point(screen);
    Word index = w ? gui_find_window_object(w) : 0;
    if (!index) return 0;
    RectsPointHit hit{screen, 0};
    gui_for_each_child(index, rects_child_at_point, &hit);
    return hit.found ? hit.found : index;
}

static bool rects_is_framed_form(const uint8_t *r) {
    int cls = r[GREC_CLASS];
    return r[GREC_KIND] == GK_WINDOW && (cls == GC_FORM || cls == GC_SESSION || cls == GC_SUBFORM);
}

void gui_object_window_rect(uint8_t *r, QwRect *out) {
    if (!r) return;
    if (QwHwnd w = rects_window(r)) {
        QwRect box;
        wnd_rect_in_parent(w, &box);
        if (r[GREC_CLASS] == GC_FORM) qw_get_window_rect(w, &box);
        if (r[GREC_CLASS] == GC_SUBFORM) box = gui_frame_inner_rect(r, (uint64_t)w, box);
        box.bottom += combo_list_height(r);  // a drop-down Combo with its list
        *out = box;
    } else if (rects_keeps_pixels(r[GREC_KIND])) {
        object_pixel_rect(r, out);
    }
}

static bool rects_minimised(const uint8_t *r) { return ((gui_rec_flags(r) & GF_STATE) >> GF_STATE_SHIFT) == 1; }

// A minimised Form reads its Posn and Size; a minimised SubForm reads where its icon lies in
// its parent, as the arrangement of icons places it.
static bool rects_reads_posn(const uint8_t *r) { return r[GREC_CLASS] == GC_FORM && rects_minimised(r); }

static int32_t rects_scroll_value(const uint8_t *r, int field) { return (int32_t)gui_rec_u32(r, field); }

QwPoint gui_form_scroll_room(uint8_t *r) {
    QwPoint n{0, 0};
    if (!rects_is_framed_form(r)) return n;
    if (rects_scroll_value(r, GREC_VSCROLL) == -1) n.x = qw_get_system_metrics(SM_CXVSCROLL) - 1;
    if (rects_scroll_value(r, GREC_HSCROLL) == -1) n.y = qw_get_system_metrics(SM_CYHSCROLL) - 1;
    return n;
}

int32_t gui_form_edge_room(uint8_t *r) {
    int cls = r[GREC_CLASS];
    if (r[GREC_KIND] != GK_WINDOW || (cls != GC_FORM && cls != GC_SUBFORM)) return 0;
    int32_t e = gui_edge_border_width(gui_edge_style((Word)gui_rec_index(r)));
    uint8_t *parent = gui_parent_record(r);
    uint32_t flags = gui_rec_flags(r);
    bool line = cls == GC_SUBFORM && (flags & GF_BORDER) && !(flags & GF_SIZEABLE) && !(parent && parent[GREC_CLASS] == GC_MDICLIENT);
    return e + (line ? 1 : 0);
}

void gui_window_or_posn_rect(uint8_t *r, QwRect *out) {
    if (rects_reads_posn(r)) {
        object_pixel_rect(r, out);
        return;
    }
    QwHwnd w = rects_window(r);
    *out = QwRect{0, 0, 0, 0};
    if (!w) return;
    qw_get_window_rect(w, out);
    *out = gui_frame_inner_rect(r, (uint64_t)w, *out);  // the EdgeStyle and a SubForm's line come off there
    // The client rectangle asked for: the scroll bars the window was given come off again.
    QwPoint bars = gui_form_scroll_room(r);
    *out = QwRect{out->left, out->top, out->right - bars.x, out->bottom - bars.y};
}

// A window's rectangle in its parent's client coordinates (left on the screen when the object
// measures against the Root).
static QwRect rects_in_parent(uint8_t *r, QwRect screen) {
    QwHwnd w = rects_window(r);
    uint8_t *ref = coord_reference_object(r);
    if (!w || (ref && ref[GREC_KIND] == GK_ROOT)) return screen;
    QwHwnd parent = qw_get_window_long(w, GWL_STYLE) & WS_CHILD ? qw_get_parent(w) : 0;
    if (!parent || parent == (QwHwnd)hidden_parent_window()) return screen;
    QwPoint a{screen.left, screen.top}, b{screen.right, screen.bottom};
    qw_screen_to_client(parent, &a);
    qw_screen_to_client(parent, &b);
    return QwRect{a.x, a.y, b.x, b.y};
}

bool gui_current_posn(uint8_t *r, float ps[4]) {
    if (!r) return false;
    int kind = r[GREC_KIND];
    if (rects_drawn_part(r)) {  // measured on the control that shows it
        QwRect px;
        if (!rects_part_of_control((Word)gui_rec_index(r), r, &px)) return false;
        int c = gui_effective_coord(r);
        pixels_to_coord_rect(r, &px, ps, nullptr, c < 0 ? COORD_REAL : c);
        return true;
    }
    if (kind == GK_ROOT || kind == GK_STATUSFIELD || kind == GK_TABBTN || r[GREC_CLASS] == GC_LOCATOR) {
        int at = r[GREC_CLASS] == GC_LOCATOR ? GREC_LOCATOR_POSN : GREC_POSN;
        for (int i = 0; i < 4; i++) ps[i] = gui_rec_float(r, at + 4 * i);
        return true;
    }
    if (kind == GK_OCXCONTROL || kind == GK_NETCONTROL) {
        QwRect px{0, 0, 0, 0};
        object_pixel_rect(r, &px);
        pixels_to_own_coords(r, &px, ps, nullptr);
        return true;
    }
    if (kind != GK_WINDOW || !rects_window(r)) return false;
    QwRect rect;
    gui_window_or_posn_rect(r, &rect);
    if (qw_rect_width(rect) <= 0 && qw_rect_height(rect) <= 0) return false;  // not placed yet
    if (!rects_reads_posn(r)) rect = rects_in_parent(r, rect);
    pixels_to_own_coords(r, &rect, ps, nullptr);
    return true;
}

static bool rects_holds_popup_posn(uint8_t *r) {
    return r && r[GREC_KIND] == GC_MENU && gui_record_bytes(gui_block_of_record(r)) >= (Word)GREC_MENU_POPUP_POSN + 8;
}

float menu_popup_posn(uint8_t *r, int i) {
    return rects_holds_popup_posn(r) ? gui_rec_float(r, GREC_MENU_POPUP_POSN + 4 * i) : (float)GUI_NOT_GIVEN;
}

void menu_set_popup_posn(uint8_t *r, int i, float v) {
    if (rects_holds_popup_posn(r)) gui_rec_set_float(r, GREC_MENU_POPUP_POSN + 4 * i, v);
}

bool menu_is_popup(const uint8_t *r) {
    if (!r || r[GREC_KIND] != GC_MENU) return false;
    int parent = gui_parent_class(const_cast<uint8_t *>(r));
    return parent != GC_MENUBAR && parent != GC_MENU;
}

static bool rects_given(float v) { return v < (float)GUI_NOT_GIVEN; }

void gui_store_given_posn(uint8_t *r, const float ps[4]) {
    if (!r) return;
    int kind = r[GREC_KIND];
    if (kind == GC_MENU || kind == GC_MENUITEM || kind == GC_SEPARATOR) {
        if (menu_is_popup(r)) {
            for (int i = 0; i < 2; i++)
                if (rects_given(ps[i])) menu_set_popup_posn(r, i, ps[i]);
        } else {
            menu_posn_given((Word)gui_rec_index(r), ps[0]);
        }
        return;
    }
    int at = r[GREC_CLASS] == GC_LOCATOR ? GREC_LOCATOR_POSN : GREC_POSN;
    if (!gui_kind_is_window(kind) && at != GREC_LOCATOR_POSN) return;
    for (int i = 0; i < 4; i++)
        if (rects_given(ps[i])) gui_rec_set_float(r, at + 4 * i, ps[i]);
}

// ---- The window rectangle for a client rectangle ----

static const char16_t RECTS_PROBE_CLASS[] = u"MenuHeightClass";
static std::u16string rects_probe_class;

// The probe's class, registered once under its instance name and removed at exit; empty while
// it cannot be registered (tried again next time).
static const char16_t *rects_probe() {
    if (!rects_probe_class.empty() && qw_class_exists(rects_probe_class.c_str())) return rects_probe_class.c_str();
    std::u16string name = instance_class_name(RECTS_PROBE_CLASS);
    QwClassInfo info{name.c_str(), nullptr, 0, 0};
    if (!qw_class_exists(name.c_str()) && !qw_register_class(&info)) return nullptr;
    rects_probe_class = name;
    bool listed = false;
    for (const std::u16string &c : ClassUnregisterList) listed = listed || c == name;
    if (!listed) ClassUnregisterList.push_back(name);
    return rects_probe_class.c_str();
}

int32_t menu_bar_height(QwMenu menu, const QwRect *rect, QwHwnd window) {
    if (!menu || !window || qw_is_iconic(window)) return 0;
    uint32_t style = (uint32_t)qw_get_window_long(window, GWL_STYLE) & ~WS_VISIBLE & ~WS_CHILD;
    uint32_t ex = (uint32_t)qw_get_window_long(window, GWL_EXSTYLE);
    QwRect adjusted = *rect;
    qw_adjust_window_rect_ex(&adjusted, style, false, ex);
    const char16_t *cls = rects_probe();
    if (!cls) return 0;
    QwHwnd probe = qw_create_window(ex, cls, u"", style, adjusted.left, adjusted.top, qw_rect_width(adjusted), 300, 0, 0, 0);
    if (!probe) return 0;
    QwRect before{0, 0, 0, 0}, after{0, 0, 0, 0};
    qw_get_client_rect(probe, &before);
    qw_set_menu(probe, menu);
    qw_draw_menu_bar(probe);
    qw_get_client_rect(probe, &after);
    qw_set_menu(probe, 0);
    qw_destroy_window(probe);
    return qw_rect_height(before) - qw_rect_height(after);
}

void window_rect_adjust(uint8_t *r, QwRect *rect, int mode) {
    if (!r) return;
    rect->bottom += combo_list_height(r);
    if (!rects_is_framed_form(r)) return;
    QwHwnd w = rects_window(r);
    uint8_t *parent = gui_parent_record(r);
    bool mdi_child = parent && parent[GREC_CLASS] == GC_MDICLIENT;
    QwMenu menu = w && !mdi_child ? qw_get_menu(w) : 0;
    QwPoint bars = gui_form_scroll_room(r);
    rect->right += bars.x, rect->bottom += bars.y;
    int32_t m = menu_bar_height(menu, rect, w);
    if (w) {
        uint32_t style = (uint32_t)qw_get_window_long(w, GWL_STYLE) & ~(WS_VSCROLL | WS_HSCROLL);
        qw_adjust_window_rect_ex(rect, style, false, (uint32_t)qw_get_window_long(w, GWL_EXSTYLE));
        qw_send(w, WM_GUI_ADJUST_RECT, 0, (int64_t)(intptr_t)rect);
    }
    if (mode < 0) {
        rect->top -= m;
    } else if (mode > 0) {
        rect->bottom += m;
    } else if (rect->top - m < 0) {
        rect->bottom += m - rect->top;
        rect->top = 0;
    } else {
        rect->top -= m;
    }
    if (r[GREC_CLASS] == GC_FORM || r[GREC_CLASS] == GC_SUBFORM) {
        int32_t e = gui_form_edge_room(r);
        *rect = QwRect{std::min(rect->left, rect->right) - e, std::min(rect->top, rect->bottom) - e,
                       std::max(rect->left, rect->right) + e, std::max(rect->top, rect->bottom) + e};
    }
}

// ---- Children ----

static bool rects_window_like(int kind) {
    return kind == GK_WINDOW || kind == GK_STATUSFIELD || kind == GK_TABBTN || kind == GK_OCXCONTROL || kind == GK_NETCONTROL;
}

bool gui_child_pixel_rect(Word c, QwRect *out, bool widen) {
    uint8_t *r = gui_object_find(c);
    if (!r || !rects_window_like(r[GREC_KIND])) return false;
    if (r[GREC_KIND] == GK_WINDOW) {
        QwHwnd w = rects_window(r);
        if (!w) return false;
        wnd_rect_in_parent(w, out);
        int32_t e = widen ? gui_edge_border_width(gui_edge_style(c)) : 0;
        *out = QwRect{out->left - e, out->top - e, out->right + e, out->bottom + e};
    } else {
        object_pixel_rect(r, out);
    }
    return true;
}

bool children_bounds(Word index, QwRect *rect) {
    bool any = false;
    Word n = gui_object_vector_length() + 1;
    for (Word c = gui_first_child(index); c && n--; c = gui_next_sibling(c, 0)) {
        QwRect cr;
        if (!gui_child_pixel_rect(c, &cr, true)) continue;
        rect->left = std::min(rect->left, cr.left), rect->top = std::min(rect->top, cr.top);
        rect->right = std::max(rect->right, cr.right), rect->bottom = std::max(rect->bottom, cr.bottom);
        any = true;
    }
    return any;
}

int32_t tallest_child(Word index) {
    int32_t tallest = -1;
    Word n = gui_object_vector_length() + 1;
    for (Word c = gui_first_child(index); c && n--; c = gui_next_sibling(c, 0)) {
        QwRect cr;
        if (gui_child_pixel_rect(c, &cr, false)) tallest = std::max(tallest, qw_rect_height(cr));
    }
    return tallest;
}

// ---- Points on the screen ----

int screen_point_to_coords(Word index, QwPoint point, float ps[4]) {
    uint8_t *r = gui_object_find(index);
    if (!r) return 0;
    bool locator = r[GREC_CLASS] == GC_LOCATOR;
    Word measured = index;
    if (locator) {
        Word p = gui_parent_index(index);
        uint8_t *pr = gui_object_find(p);
        measured = pr && rects_window(pr) ? p : gui_enclosing_form(index);
    } else if (r[GREC_KIND] != GK_ROOT && !(r[GREC_KIND] == GK_WINDOW && rects_window(r))) {
        measured = gui_enclosing_form(index);
        if (!measured) measured = index;
    }
    uint8_t *m = gui_object_find(measured);
    if (QwHwnd w = m ? rects_window(m) : 0) qw_screen_to_client(w, &point);
    QwRect px{point.x, point.y, point.x, point.y};
    if (m) pixels_to_own_coords(m, &px, ps, nullptr);
    return locator ? 0 : 1;
}

// ---- Popup menus ----

static bool rects_menu_owner_class(int cls) {
    return cls == GC_FORM || cls == GC_TOOLBAR || cls == GC_STATUSBAR || cls == GC_TABBAR || cls == GC_SESSION ||
           cls == GC_GRID || cls == GC_SUBFORM;
}

// The nearest self-or-ancestor a popup Menu measures against.
static uint8_t *rects_menu_owner(uint8_t *r) {
    Word n = gui_object_vector_length() + 1;
    for (uint8_t *p = r; p && n--; p = gui_parent_record(p)) {
        if (p[GREC_KIND] == GK_WINDOW && rects_menu_owner_class(p[GREC_CLASS])) return p;
        if (p[GREC_KIND] == GK_ROOT) break;
    }
    return nullptr;
}

// The owner's reference rectangle on the screen, and its ranges.
struct RectsMenuFrame {
    QwRect on_screen;
    double ranges[4];
};

static bool rects_menu_frame(uint8_t *r, RectsMenuFrame *f) {
    uint8_t *owner = rects_menu_owner(r);
    if (!owner) return false;
    coord_reference_rect(owner, &f->on_screen);
    if (QwHwnd w = rects_window(owner)) f->on_screen = rects_to_screen(w, f->on_screen);
    f->ranges[0] = 0, f->ranges[1] = 100, f->ranges[2] = 0, f->ranges[3] = 100;
    gui_object_ranges((Word)gui_rec_index(owner), f->ranges);
    return true;
}

// One stored component (axis 1 horizontal) as a screen offset from the owner's origin.
static int32_t rects_menu_offset(const RectsMenuFrame &f, int coord, double v, int axis) {
    double extent = axis ? qw_rect_width(f.on_screen) : qw_rect_height(f.on_screen);
    double lo = f.ranges[axis ? 0 : 2], span = f.ranges[axis ? 1 : 3] - lo;
    switch (coord) {
    case COORD_PROP: return coord_round(extent * v / 100);
    case COORD_USER: return span ? coord_round((v - lo) * extent / span) : 0;
    case COORD_SCALED: return coord_scale_up(coord_round(v));
    case COORD_REAL: return coord_round(v);
    default: return 0;
    }
}

void menu_screen_position(QwRect *out, uint8_t *r) {
    *out = QwRect{0, 0, 0, 0};
    if (!r) return;
    if (r[GREC_KIND] != GC_MENU) {
        if (QwHwnd w = rects_window(r)) qw_get_window_rect(w, out);
        return;
    }
    RectsMenuFrame f;
    if (!rects_menu_frame(r, &f)) return;
    // In the Menu's own units (its owner's while it inherits them).
    int coord = gui_effective_coord(r);
    double y = menu_popup_posn(r, 0), x = menu_popup_posn(r, 1);
    int32_t left = f.on_screen.left + rects_menu_offset(f, coord, x, 1);
    int32_t top = f.on_screen.top + rects_menu_offset(f, coord, y, 0);
    *out = QwRect{left, top, left, top};
}

void menu_posn_recode(uint8_t *r, int coord) {
    if (!menu_is_popup(r)) return;
    if (coord == COORD_INHERIT) {
        uint8_t *p = gui_parent_record(r);
        coord = p ? gui_effective_coord(p) : -1;
    }
    if (coord == COORD_PIXEL) coord = gui_default_pixel_type();
    if (coord < 0 || coord == gui_effective_coord(r)) return;
    RectsMenuFrame f;
    if (!rects_menu_frame(r, &f)) return;
    QwRect at;
    menu_screen_position(&at, r);
    for (int axis = 0; axis < 2; axis++) {
        float v = menu_popup_posn(r, axis);  // y first, then x
        if (v == -1 || !rects_given(v)) continue;
        double p = axis ? at.left - f.on_screen.left : at.top - f.on_screen.top;
        double extent = axis ? qw_rect_width(f.on_screen) : qw_rect_height(f.on_screen);
        double lo = f.ranges[axis ? 0 : 2], span = f.ranges[axis ? 1 : 3] - lo;
        double now;
        switch (coord) {
        case COORD_PROP: if (!extent) continue; now = p * 100 / extent; break;
        case COORD_USER: if (!extent) continue; now = p * span / extent + lo; break;
        case COORD_SCALED: now = coord_scale_down((int32_t)p); break;
        case COORD_REAL: now = p; break;
        default: continue;
        }
        menu_set_popup_posn(r, axis, (float)now);
    }
}
