// The controls' window procedure (see ctlproc.h).
//
// Routines: gui_control_wndproc over the message rows below, gui_custom_message,
// gui_send_quiet, gui_control_pass_on; ctlproc_move (Configure of a moved control),
// ctlproc_set_check (a Button's check and its Radio siblings), ctlproc_progress_pos (the
// ProgressBar's position clamped or wrapped), ctlproc_click (a click made by the program),
// the placement request 2025, ctlproc_paint (Expose after the painting), ctlproc_background
// (backgrounds by class, WM_ERASEBKGND and 2165), ctlproc_borders (WM_NCPAINT),
// ctlproc_colours_changed (2166), gui_single_line_edit,
// ctlproc_pushed (the pushed look).
#include "gui/windows/ctlproc.h"

#include <string_view>
#include "gui/html/htmlrender.h"

#include "controls/animation.h"
#include "controls/captions.h"
#include "controls/pictures/preview.h"
#include "gui/create/create.h"
#include "gui/dialogs/gestures.h"
#include "gui/events/evinput.h"
#include "gui/events/evmessage.h"
#include "gui/events/evqueue.h"
#include "gui/events/evsync.h"
#include "gui/geometry/layout.h"
#include "gui/geometry/relayout.h"
#include "gui/guiobj.h"
#include "gui/props/coords.h"
#include "controls/spinner.h"
#include "gui/props/fieldvalue.h"
#include "gui/menus/popup.h"
#include "controls/edges.h"
#include "gui/windows/repaint.h"
#include "gui/grafx/targets.h"
#include "gui/grafx/paint.h"
#include "gui/lists/richedit.h"
#include "gui/objlife.h"
#include "gui/props/colours.h"
#include "gui/props/scalarprops.h"
#include "gui/windows/attach.h"
#include "gui/windows/focus.h"
#include "gui/create/ctlservices.h"
#include "gui/windows/formkeys.h"
#include "gui/windows/formproc.h"
#include "gui/windows/navigate.h"
#include "gui/windows/winprops.h"
#include "gui/windows/winutil.h"
#include "host/controls/comctl.h"
#include "host/draw/gdi.h"
#include "host/draw/region.h"
#include "host/controls/richedit.h"
#include "host/draw/bitmap.h"
#include "host/draw/gdiobj.h"
#include "host/draw/syscolor.h"
#include "host/window/atoms.h"
#include "host/window/classes.h"
#include "host/window/cursor.h"
#include "host/window/input.h"
#include "host/window/msgloop.h"
#include "ide/draghandles.h"
#include "host/window/nonclient.h"
#include "session/layouts.h"
#include "session/pump.h"
#include "session/winhelp.h"
#include "syserr.h"
#include "host/window/popupmenu.h"

Word gui_placing_index = 0;

namespace {

const int CTLPROC_PUSH = 0, CTLPROC_TOGGLE = 1, CTLPROC_CHECK = 2, CTLPROC_RADIO = 3;
const uint32_t CTLPROC_WRAPS = 0x400;  // a ProgressBar's Wrap
const int CTLPROC_BLACKFRAME = 10, CTLPROC_GRAYFRAME = 11, CTLPROC_GREYFRAME = 12, CTLPROC_WHITEFRAME = 13,
          CTLPROC_BLACKBOX = 14, CTLPROC_GRAYBOX = 15, CTLPROC_GREYBOX = 16, CTLPROC_WHITEBOX = 17;  // Static Styles
const uint32_t CTLPROC_BORDER = 0x0C;  // flags bits: a border is wanted
const int CTLPROC_SINGLE = 6, CTLPROC_RIGHT = 2;  // an Edit's Style Single; Justify right
const int CTLPROC_DROPEDIT = 7;                 // a Combo's or ComboEx's Style DropEdit
const int32_t CTLPROC_LIST_FRAME = 2;           // the frame a Combo's rows are given around its list
const int64_t CTLPROC_DLGC_WANTALLKEYS = 4, CTLPROC_DLGC_HASSETSEL = 8;
const uint64_t CTLPROC_TAB = 9, CTLPROC_ENTER = 13, CTLPROC_ESCAPE = 27;
const uint32_t CTLPROC_EDIT_PASSES_ENTER = 0x8, CTLPROC_NO_REDRAW = 0x2000;  // second flags word
const uint32_t CTLPROC_TREE_LINES = 0x180, CTLPROC_TVS_HASLINES = 0x2;
const int CTLPROC_RANGE_POS = 2;  // the position within a range record
const int CTLPROC_TEXT_MAX = 1024, CTLPROC_GC_HOTKEY = 81, CTLPROC_COMBO_SIMPLE = 9;
const uint32_t CTLPROC_AUTOCONF_CHILDREN = 0x100000, CTLPROC_REPAINT_ON_SIZE = 0x20, CTLPROC_PICTURE_TILE = 1;
const uint32_t CTLPROC_EM_SETMARGINS = 0xD3;  // both margins from the font
const uint64_t CTLPROC_EC_MARGINS = 3;
const int64_t CTLPROC_EC_USEFONTINFO = 0xFFFF;

uint8_t *ctlproc_record(Word i) { return i ? gui_object_find(i) : nullptr; }

int ctlproc_state(const uint8_t *r) { return (int)((gui_rec_flags(r) & GF_STATE) >> GF_STATE_SHIFT); }
void ctlproc_store_state(uint8_t *r, int state) {
    gui_rec_set_u32(r, GREC_FLAGS, (gui_rec_flags(r) & ~GF_STATE) | ((uint32_t)state << GF_STATE_SHIFT & GF_STATE));
}

// WM_MOVE: the proportional rectangle goes unless a layout runs; a move the program makes
// raises nothing; else Configure with the new rectangle, whose refusal ends the message.
bool ctlproc_move(Word i, QwHwnd h) {
    if (!wprop_get(h, WPROP_LAYOUT_BUSY)) wprop_remove(h, WPROP_PROP_RECT);
    if (gui_quiet_change || gui_placing_index == i || gui_building_index == i || gui_creating_index == i) return false;
    QwHwnd parent = qw_get_parent(h);
    bool child = (qw_get_window_long(h, GWL_STYLE) & WS_CHILD) && parent && (uint64_t)parent != hidden_parent_window();
    QwRect rect = gui_window_rect_in(child ? parent : 0, h);
    return qdq_configure_event(i, 0, &rect) != 0;
}

// BM_SETCHECK: nothing when the State is already the one asked; a Radio Button being set
// clears its sibling Radio Buttons quietly. Answers whether the message goes on.
void ctlproc_set_check(Word i, uint8_t *r, QwHwnd h, uint64_t wp) {
    if (ctlproc_state(r) == (int)wp) return;
    ctlproc_store_state(r, (int)wp);
    if (wp && r[GREC_STYLE] == CTLPROC_RADIO) {
        Word parent = gui_parent_index(i);
        for (Word c = gui_first_child(parent), n = gui_object_vector_length() + 1; c && n--; c = gui_next_sibling(c, 0)) {
            uint8_t *s = c == i ? nullptr : gui_object_find(c);
            if (!s || s[GREC_CLASS] != GC_BUTTON || s[GREC_STYLE] != CTLPROC_RADIO || !ctlproc_state(s)) continue;
            gui_send_quiet(c, BM_SETCHECK, 0, 0);
        }
    }
    invalidate_window(h, nullptr, true);
}

// PBM_SETPOS: above the maximum the maximum (or, wrapping, the position taken round the range),
// below the minimum the minimum; kept as the bar's position.
int32_t ctlproc_progress_pos(Word i, uint8_t *r, int32_t pos) {
    int32_t lo = gui_range_item(i, RI_MIN), hi = gui_range_item(i, RI_MAX);
    int64_t n = (int64_t)hi - lo + 1;
    if (pos > hi) pos = (gui_rec_flags(r) & CTLPROC_WRAPS) && n != 0 ? (int32_t)(lo + ((int64_t)pos - lo) % n) : hi;
    if (pos < lo) pos = lo;
    gui_range_store(i, RI_THUMB, pos);
    return pos;
}

void ctlproc_notify_parent(Word i, QwHwnd h) {
    if (QwHwnd parent = qw_get_parent(h)) qw_post(parent, WM_COMMAND, (uint64_t)(i & 0xFFFF), (int64_t)h);
}

// Message 2129, a click made by the program.
int64_t ctlproc_click(Word i, uint8_t *r, QwHwnd h) {
    if (!(gui_rec_flags(r) & GF_ACTIVE)) return 1;
    int cls = r[GREC_CLASS];
    if (cls == GC_BUTTON) {
        switch (r[GREC_STYLE]) {
        case CTLPROC_PUSH:
            qw_send(h, CTL_MSG_PUSHED, 1, 0);
            qw_send(h, CTL_MSG_PUSHED, 0, 0);
            break;
        case CTLPROC_TOGGLE: case CTLPROC_CHECK: qw_send(h, BM_SETCHECK, ctlproc_state(r) ? 0 : 1, 0); break;
        case CTLPROC_RADIO:
            if (ctlproc_state(r)) return 1;
            qw_send(h, BM_SETCHECK, 1, 0);
            break;
        default: break;
        }
        if (gui_object_find(i)) ctlproc_notify_parent(i, h);
        return 1;
    }
    if (cls == GC_LABEL) {
        if (Word next = gui_navigate(i, 0, 1)) focus_if_same_thread(gui_object_hwnd(next));
        return 1;
    }
    if (gui_can_focus(i, 1)) focus_if_same_thread((uint64_t)h);
    return 1;
}

// Message 2162, the pushed look: a Push Button keeps it as its State.
void ctlproc_pushed(uint8_t *r, QwWndProc base, QwHwnd h, uint64_t wp) {
    if (r[GREC_CLASS] == GC_BUTTON && r[GREC_STYLE] == CTLPROC_PUSH) ctlproc_store_state(r, (int)(wp & 3));
    gui_control_pass_on(base, h, BM_SETSTATE, wp, 0);
}

// The colours of a control's child: the text in the FCol, a brush of the BCol (deleted later).
QwGdiObj ctlproc_colours(Word i, QwHdc dc) {
    if (!dc) return 0;
    QwGdiObj brush = gui_bcol_brush(i, dc, 1);
    if (!brush) return 0;
    qw_set_text_color(dc, gui_fcol(i));
    dc_select_brush(dc, brush);
    gdi_delete_later(brush);
    return brush;
}

// A Static's background: its BCol; by default the colour of its Style's box, or its parent's
// BCol (the window colour when that too is the default). None leaves it unpainted.
QwGdiObj ctlproc_static_brush(uint8_t *r) {
    QwColor c = 0;
    int mode = gui_color_spec_value(gui_color_spec_of(r, 0), &c);
    if (mode == 1) return qw_create_solid_brush(c);
    if (mode != 0) return 0;
    switch (r[GREC_STYLE]) {
    case CTLPROC_BLACKBOX: return qw_create_solid_brush(qw_get_sys_color(COLOR_WINDOWFRAME));
    case CTLPROC_GRAYBOX: case CTLPROC_GREYBOX: return qw_create_solid_brush(qw_get_sys_color(COLOR_BACKGROUND));
    case CTLPROC_WHITEBOX: return qw_create_solid_brush(qw_get_sys_color(COLOR_WINDOW));
    default: break;
    }
    uint8_t *p = gui_parent_record(r);
    mode = p ? gui_color_spec_value(gui_color_spec_of(p, 0), &c) : 0;
    if (mode == 1) return qw_create_solid_brush(c);
    return mode == 0 ? qw_create_solid_brush(qw_get_sys_color(COLOR_WINDOW)) : 0;
}


// ---- Painting ----

// WM_PAINT of a control other than a Label: a Static paints only its graphical children; any
// other lets its own procedure paint and then paints the children into the same update region.
// Expose follows with the painted rectangle.
int64_t ctlproc_paint(Word i, QwWndProc base, QwHwnd h, uint64_t wp, int64_t lp) {
    QwRect box{};
    if (gui_object_class(i) == GC_STATIC) {
        gui_paint_window(i, &box);
        if (gui_object_find(i)) gui_expose_event(i, box);
        return 0;
    }
    bool any = qw_get_update_rect(h, &box);
    QwGdiObj update = 0;
    if (any && gui_first_child(i)) {
        update = qw_create_rect_rgn(0, 0, 0, 0);
        qw_get_update_rgn(h, update);
    }
    int64_t answer = gui_control_pass_on(base, h, WM_PAINT, wp, lp);
    if (update) {
        QwHdc dc = gui_object_find(i) && qw_is_window(h) ? qw_get_dc(h) : 0;
        if (dc) {
            qw_select_clip_rgn(dc, update);
            grafx_paint_children(i, dc, &box, update, -1, nullptr, nullptr);
            qw_release_dc(h, dc);
        }
        qw_delete_object(update);
    }
    if (any && gui_object_find(i)) gui_expose_event(i, box);
    return answer;
}

// WM_ERASEBKGND (the whole client area) and 2165 (the area in lParam) into the DC in wParam.
int64_t ctlproc_background(Word i, uint8_t *r, QwWndProc base, QwHwnd h, uint32_t msg, uint64_t wp, int64_t lp) {
    gui_paint_cache_drop((uint64_t)h);
    int cls = r[GREC_CLASS];
    if (cls == GC_COMBOEX) return gui_control_pass_on(base, h, msg, wp, lp);
    QwHdc dc = (QwHdc)wp;
    if (cls == GC_COMBO || !dc) return 1;
    QwRect client{};
    const QwRect *area = msg == CTL_MSG_BACKGROUND ? (const QwRect *)(intptr_t)lp : nullptr;
    if (cls == GC_BUTTON) {
        // The program draws a Push Button's face, and a Button it draws itself, whole.
        if (r[GREC_STYLE] == CTLPROC_PUSH || (gui_rec_flags(r) & GF_OWNER_DRAWN)) return 1;
        QwGdiObj brush = gui_bcol_brush(i, dc, 1);
        if (!area && qw_get_client_rect(h, &client)) area = &client;
        if (brush && area) qw_fill_rect(dc, area, brush);
        if (brush) qw_delete_object(brush);
        return 1;
    }
    QwGdiObj brush = cls == GC_STATIC ? ctlproc_static_brush(r) : gui_bcol_brush(i, dc, 1);
    grafx_fill_background(i, dc, brush, area);
    if (brush) qw_delete_object(brush);
    return 1;
}

// After WM_SETFONT (and WM_SIZE): a single-line edit window's text rectangle set again, else
// an Edit's margins from the font.
void ctlproc_font_tail(Word i, QwHwnd h, bool font) {
    uint8_t *r = gui_object_find(i);
    if (QwHwnd edit = gui_single_line_edit(i)) {
        edit_set_text_rect(edit, gui_parent_class(r) == GC_GRID);
        return;
    }
    if (font && r[GREC_CLASS] == GC_EDIT) qw_send(h, CTLPROC_EM_SETMARGINS, CTLPROC_EC_MARGINS, CTLPROC_EC_USEFONTINFO);
}

// A one-pixel frame of a colour round the rectangle on dc.
void ctlproc_frame(QwHdc dc, const QwRect &box, QwColor c) {
    QwGdiObj brush = qw_create_solid_brush(c);
    qw_frame_rect(dc, &box, brush);
    qw_delete_object(brush);
}

// A Static's frame colour: its FCol, else by its Style; false for a Style without a frame.
bool ctlproc_static_frame_colour(uint8_t *r, QwColor *c) {
    if (gui_color_spec_value(gui_color_spec_of(r, 1), c) == 1) return true;
    switch (r[GREC_STYLE]) {
    case CTLPROC_BLACKFRAME: *c = qw_get_sys_color(COLOR_WINDOWFRAME); return true;
    case CTLPROC_GRAYFRAME: case CTLPROC_GREYFRAME: *c = qw_get_sys_color(COLOR_BACKGROUND); return true;
    case CTLPROC_WHITEFRAME: *c = qw_get_sys_color(COLOR_WINDOW); return true;
    default: return false;
    }
}

// The region of a child window's outer edge on its parent: its rectangle there grown by the
// edge's width, less the rectangle itself (the caller deletes it; 0 for no edge).
QwGdiObj edge_region(QwHwnd parent, QwHwnd h, int edge) {
    int width = gui_edge_border_width(edge);
    if (width <= 0) return 0;
    QwRect box = gui_window_rect_in(parent, h);
    QwGdiObj outer = qw_create_rect_rgn(box.left - width, box.top - width, box.right + width, box.bottom + width);
    QwGdiObj inner = qw_create_rect_rgn(box.left, box.top, box.right, box.bottom);
    qw_combine_rgn(outer, outer, inner, RGN_DIFF);
    qw_delete_object(inner);
    return outer;
}

// A Simple Combo's parent paints its own background under the combo's outer edge (2165 with
// the combo's rectangle, the parent's DC clipped to the edge).
void ctlproc_parent_under_edge(Word, QwHwnd parent, QwHwnd h, int edge) {
    QwGdiObj ring = edge_region(parent, h, edge);
    if (!ring) return;
    if (QwHdc dc = qw_get_dc(parent)) {
        qw_select_clip_rgn(dc, ring);
        QwRect box = gui_window_rect_in(parent, h);
        qw_send(parent, CTL_MSG_BACKGROUND, (uint64_t)dc, (int64_t)(intptr_t)&box);
        qw_release_dc(parent, dc);
    }
    qw_delete_object(ring);
}

// WM_NCPAINT: the borders the program draws, on the window's frame or on its parent.
int64_t ctlproc_borders(Word i, uint8_t *r, QwWndProc base, QwHwnd h, uint32_t msg, uint64_t wp, int64_t lp) {
    int edge = gui_edge_style(i), cls = r[GREC_CLASS];
    if (grid_input_paint_frame(i)) return 1;  // a Grid's input paints its own frame meanwhile
    bool border = (gui_rec_flags(r) & CTLPROC_BORDER) != 0;
    QwRect box{};
    if (qw_get_window_rect(h, &box)) box = QwRect{0, 0, box.right - box.left, box.bottom - box.top};
    if (gui_single_line_edit(i) && border && edge != EDGE_RECESS) {
        if (QwHdc dc = qw_get_window_dc(h)) {
            ctlproc_frame(dc, box, qw_get_sys_color(COLOR_WINDOWFRAME));
            qw_release_dc(h, dc);
        }
        return 1;
    }
    if (!qw_is_window_visible(h) || cls == GC_BUTTON || cls == GC_EDIT || cls == GC_LIST)
        return gui_control_pass_on(base, h, msg, wp, lp);
    QwHwnd parent = qw_get_parent(h);
    if (cls == GC_STATIC) {
        if (edge != EDGE_NONE && parent) gui_draw_child_edge(parent, h, edge);
        QwColor c = 0;
        if (border && ctlproc_static_frame_colour(r, &c))
            if (QwHdc dc = qw_get_window_dc(h)) {
                ctlproc_frame(dc, box, c);
                qw_release_dc(h, dc);
            }
        return 0;
    }
    if (cls == GC_SCROLL) {
        int64_t answer = gui_control_pass_on(base, h, msg, wp, lp);
        return answer < 0 ? gui_control_pass_on(base, h, msg, wp, lp) : answer;
    }
    if (cls == GC_COMBO && r[GREC_STYLE] == CTLPROC_COMBO_SIMPLE && parent) ctlproc_parent_under_edge(i, parent, h, edge);
    int64_t answer = gui_control_pass_on(base, h, msg, wp, lp);
    if (edge == EDGE_NONE || !parent) return answer;
    gui_draw_child_edge(parent, h, edge);
    return 0;
}

// Message 2166, the FCol (wParam bit 0) or BCol (bit 1) changed: shown by the control.
void ctlproc_colours_changed(Word i, uint8_t *r, QwHwnd h, uint64_t which) {
    bool fg = which & 1, bg = which & 2;
    switch (r[GREC_CLASS]) {
    case GC_STATIC: wnd_update_clipped(h, nullptr); return;
    case GC_TRACKBAR: {
        // The control paints its background again only when its size changes.
        QwRect box;
        if (!qw_get_window_rect(h, &box)) return;
        QwPoint at{box.left, box.top};
        if (QwHwnd parent = qw_get_parent(h)) qw_screen_to_client(parent, &at);
        int32_t w = box.right - box.left, ht = box.bottom - box.top;
        gui_sizing_bounce++;
        qw_set_window_pos(h, 0, at.x, at.y, w, ht + 1, SWP_NOZORDER | SWP_NOACTIVATE);
        qw_set_window_pos(h, 0, at.x, at.y, w, ht, SWP_NOZORDER | SWP_NOACTIVATE);
        gui_sizing_bounce--;
        return;
    }
    case GC_RICHEDIT:
        if (bg) {
            QwColor c = 0;
            bool given = gui_color_spec_value(gui_color_spec_of(r, 0), &c) == 1;
            qw_send(h, EM_SETBKGNDCOLOR, given ? 0 : 1, (int64_t)c);
        }
        return;
    case GC_TREEVIEW:
        if (fg) qw_send(h, TVM_SETTEXTCOLOR, 0, (int64_t)gui_fcol(i));
        if (bg) qw_send(h, TVM_SETBKCOLOR, 0, (int64_t)gui_bcol(i));
        return;
    case GC_LISTVIEW:
        if (fg) {
            qw_send(h, LVM_SETTEXTCOLOR, 0, (int64_t)gui_fcol(i));
            invalidate_window(h, nullptr, false);
        }
        if (bg) {
            qw_send(h, LVM_SETBKCOLOR, 0, (int64_t)gui_bcol(i));
            qw_send(h, LVM_SETTEXTBKCOLOR, 0, (int64_t)gui_bcol(i));
            invalidate_window(h, nullptr, true);
        }
        return;
    default:
        invalidate_window(h, nullptr, true);
        qw_update_window(h);
        return;
    }
}

bool ctlproc_class_is(QwHwnd h, const char16_t *name) {
    char16_t got[32] = {};
    qw_get_class_name(h, got, 32);
    return std::u16string_view(got) == name;
}

bool ctlproc_is_mouse(uint32_t msg) {
    return msg == WM_NCLBUTTONDOWN || msg == WM_TIMER || (msg >= WM_MOUSEMOVE && msg <= WM_MOUSEWHEEL) ||
           (msg >= 2137 && msg <= 2143) || msg == CTL_MSG_RELEASE_CAPTURE || msg == 2159 ||
           (msg >= 2172 && msg <= 2174) || msg == 2176 || msg == 2177 || msg == 2228;
}

QwWndProc ctlproc_base(QwHwnd h, const uint8_t *r) {
    QwWndProc base = r ? (QwWndProc)gui_rec_u64(r, GREC_BASE_PROC) : nullptr;
    return base && base != gui_control_wndproc ? base : gui_superclass_base_of(h);
}

}  // namespace

int gui_sizing_bounce = 0;

void edit_realign_text(Word i) {
    uint8_t *r = ctlproc_record(i);
    if (QwHwnd edit = r ? gui_single_line_edit(i) : 0) edit_set_text_rect(edit, gui_parent_class(r) == GC_GRID);
}

int gui_pos_changing(Word i, QwHwnd h, QwWindowPos *p) {
    uint8_t *r = ctlproc_record(i);
    if (!r || !p) return 0;
    QwHwnd parent = qw_get_window_long(h, GWL_STYLE) & WS_CHILD ? qw_get_parent(h) : 0;
    QwRect now = gui_window_rect_in(parent, h);
    bool sizes = !(p->flags & SWP_NOSIZE) && (p->cx != now.right - now.left || p->cy != now.bottom - now.top);
    if (r[GREC_CLASS] == GC_ANIMATION && sizes && anim_opening && gui_creating_index != i && gui_building_index != i) {
        // An opened clip resizes the control: the object's Configure, run now, may refuse it.
        int32_t top = p->flags & SWP_NOMOVE ? now.top : p->y, left = p->flags & SWP_NOMOVE ? now.left : p->x;
        if (qdq_call_event_now(EV_CONFIGURE, i, top, left, p->cy, p->cx) == 0) {
            p->flags |= SWP_NOSIZE | SWP_NOMOVE;
            return 1;
        }
        if (!(r = ctlproc_record(i))) return 0;
    }
    const uint32_t quiet_move = SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE;
    if (p->flags == quiet_move || (p->flags & SWP_NOREDRAW) || ((p->flags & SWP_NOSIZE) && (p->flags & SWP_NOMOVE)))
        return 0;
    bool moves = !(p->flags & SWP_NOMOVE) && (p->x != now.left || p->y != now.top);
    if (moves || sizes) gui_clear_child_edge(i);  // the old edge on the parent goes
    if (r[GREC_CLASS] == GC_COMBO && !(p->flags & SWP_NOSIZE) && combo_list_height(r) > 0) {
        // A drop-down Combo is as high as its field and the rows of its list (qwin's field height
        // holds the field's edges); the list's frame that a change of Rows adds stays.
        int32_t rows_high = (int32_t)qw_send(h, CB_GETITEMHEIGHT, (uint64_t)-1, 0) + combo_list_height(r);
        if (p->cy != rows_high + CTLPROC_LIST_FRAME) p->cy = rows_high;
    }
    return 0;
}

int gui_has_picture(Word i) {
    uint8_t *r = ctlproc_record(i);
    if (!r) return 0;
    switch (r[GREC_CLASS]) {
    case GC_FORM: case GC_STATIC: case GC_LABEL: case GC_GROUP: case GC_MDICLIENT: case GC_STATUSBAR:
    case GC_TABBAR: case GC_SUBFORM: break;
    default: return 0;
    }
    if (gui_rec_flags(r) & CTLPROC_AUTOCONF_CHILDREN) return 1;
    Word picture = grafx_picture_object(i);
    if (!picture) return 0;
    uint32_t options = gui_rec_u32(r, GREC_OPTIONS);
    if ((options & GUI_OPT_PICTURE_MODE) >> GUI_OPT_PICTURE_SHIFT == CTLPROC_PICTURE_TILE) {
        // A tile of a brush pattern's size repeats the same at any size.
        QwGdiObj bits = grafx_picture_bitmap(i);
        QwBitmap bm{};
        bool pattern = bits && qw_get_object(bits, sizeof bm, &bm) && bm.bmWidth == 8 && bm.bmHeight == 8;
        if (bits) qw_delete_object(bits);
        return pattern ? 0 : 1;
    }
    return options & CTLPROC_REPAINT_ON_SIZE ? 1 : 0;
}

void comboex_sync_selection(Word i) {
    uint8_t *r = ctlproc_record(i);
    QwHwnd h = r && r[GREC_CLASS] == GC_COMBOEX ? (QwHwnd)gui_rec_u64(r, GREC_HWND) : 0;
    QwHwnd edit = h ? (QwHwnd)qw_send(h, CBEM_GETEDITCONTROL, 0, 0) : 0;
    if (!edit) return;
    char16_t text[CTLPROC_TEXT_MAX] = {};
    qw_get_window_text(edit, text, CTLPROC_TEXT_MAX);
    int64_t found = qw_send(h, CB_FINDSTRINGEXACT, (uint64_t)-1, (int64_t)(intptr_t)text);
    if (found >= 0) qw_send(h, CB_SETCURSEL, (uint64_t)found, 0);
    qw_post(h, GUI_MSG_SELECTED, 0, 0);
}

QwHwnd gui_single_line_edit(Word i) {
    uint8_t *r = ctlproc_record(i);
    QwHwnd h = r ? (QwHwnd)gui_rec_u64(r, GREC_HWND) : 0;
    if (!h) return 0;
    bool in_grid = gui_parent_class(r) == GC_GRID;
    if (r[GREC_CLASS] == GC_EDIT && r[GREC_STYLE] == CTLPROC_SINGLE && (in_grid || r[GREC_JUSTIFY] == CTLPROC_RIGHT))
        return h;
    if (r[GREC_CLASS] == GC_COMBO && in_grid)
        for (QwHwnd c = qw_get_window(h, GW_CHILD); c; c = qw_get_window(c, GW_HWNDNEXT))
            if (ctlproc_class_is(c, u"Edit")) return c;
    return 0;
}

uint32_t gui_custom_message() {
    static uint32_t number = 0;
    if (!number) number = qw_register_window_message(u"QuorvaCustomMessage1");
    return number;
}

int64_t gui_control_pass_on(QwWndProc base, QwHwnd h, uint32_t msg, uint64_t wp, int64_t lp) {
    return base ? qw_call_window_proc(base, h, msg, wp, lp) : qw_def_window_proc(h, msg, wp, lp);
}

int64_t gui_send_quiet(Word i, uint32_t msg, uint64_t wp, int64_t lp) {
    uint8_t *r = ctlproc_record(i);
    QwHwnd h = r ? (QwHwnd)gui_rec_u64(r, GREC_HWND) : 0;
    if (!h) return 0;
    uint32_t was = gui_rec_flags(r) & GF_DISABLED;
    gui_rec_set_u32(r, GREC_FLAGS, gui_rec_flags(r) | GF_DISABLED);
    int64_t answer = qw_send(h, msg, wp, lp);
    if ((r = gui_object_find(i))) gui_rec_set_u32(r, GREC_FLAGS, (gui_rec_flags(r) & ~GF_DISABLED) | was);
    return answer;
}

int64_t gui_custom_message_event(Word i, uint64_t wp, int64_t lp) {
    qdq_signal_event(EV_CUSTOM_MESSAGE, i, 0, (int64_t)wp, lp);
    if (uint64_t hidden = hidden_parent_window()) qw_post((QwHwnd)hidden, CTL_MSG_CUSTOM_POSTED, 0, 0);
    return 1;
}

int64_t gui_control_wndproc(QwHwnd h, uint32_t msg, uint64_t wp, int64_t lp) {
    if (sys_error_active()) return qw_def_window_proc(h, msg, wp, lp);
    if (msg == WM_NCCREATE && !gui_window_object(h)) {
        // The creators pass the object's index as the creation parameter.
        Word i = lp > 0 ? (Word)lp : gui_creating_index;
        if (i > 0) gui_attach_hwnd(h, (int64_t)i);
        if (uint8_t *r = ctlproc_record(i)) {
            gui_rec_set_u64(r, GREC_HWND, (uint64_t)h);
            gui_record_attach(h, gui_rec_u32(r, GREC_ATTACH));
        }
    }
    Word i = gui_window_object(h);
    uint8_t *r = ctlproc_record(i);
    QwWndProc base = ctlproc_base(h, r);
    if (r && msg == gui_custom_message()) return gui_custom_message_event(i, wp, lp);
    if (r && (msg == WM_GESTURE || msg == WM_GESTURENOTIFY)) {
        int64_t gesture_answer = 0;
        if (gui_gesture_event(i, h, msg, wp, lp, &gesture_answer)) return gesture_answer;
    }
    // Typed characters go to the control until the key handler, which lets them through or
    // queues them, is in front of the filter.
    if (r && msg != WM_CHAR && msg != WM_SYSCHAR) {
        int64_t filtered = 0;
        if (kbd_filter_key_message((int64_t)i, msg, wp, lp, &filtered)) return filtered;
    }
    if (!r) {
        if (msg > WM_USER)
            if (int32_t input = qdq_map_deferred_message((int32_t)msg)) msg = (uint32_t)input;
        int64_t answer = gui_control_pass_on(base, h, msg, wp, lp);
        if (msg == WM_NCDESTROY) wprop_remove_window(h);
        return answer;
    }
    if (ctlproc_is_mouse(msg)) return gui_control_mouse(i, base, h, msg, wp, lp);
    int cls = r[GREC_CLASS];
    switch (msg) {
    case WM_CREATE: {
        int64_t answer = gui_control_pass_on(base, h, msg, wp, lp);
        if (cls == GC_ANIMATION && answer != -1) animation_open_at_creation(h);
        return answer;
    }
    case WM_SETCURSOR:
        if (gui_set_cursor(i, h, (int16_t)(lp & 0xFFFF))) return 1;
        break;
    case WM_MOVE:
        if (ctlproc_move(i, h)) return 0;
        break;
    case WM_SIZE: {
        if (gui_has_picture(i)) invalidate_window(h, nullptr, true);
        if (!wprop_get(h, WPROP_LAYOUT_BUSY)) wprop_remove(h, WPROP_PROP_RECT);
        if (gui_sizing_bounce) break;  // a TrackBar showing new colours
        if (gui_first_child(i)) {
            QwRect client;
            if (qw_get_client_rect(h, &client) && !gui_layout_children(i, &client)) return 0;
        }
        if (cls == GC_COMBO || cls == GC_COMBOEX) qw_post(h, CTL_MSG_FIT_DROPPED, 0, 0);
        int64_t answer = gui_control_pass_on(base, h, msg, wp, lp);
        if (gui_object_find(i)) ctlproc_font_tail(i, h, false);
        return answer;
    }
    case WM_SETFONT: {
        int64_t answer = gui_control_pass_on(base, h, msg, wp, lp);
        if (gui_object_find(i)) ctlproc_font_tail(i, h, true);
        return answer;
    }
    case WM_WINDOWPOSCHANGING:
        gui_store_rect(i);
        if (gui_pos_changing(i, h, (QwWindowPos *)(intptr_t)lp)) return 0;
        break;
    case WM_WINDOWPOSCHANGED:
        if (cls == GC_COMBOEX)
            if (QwHwnd inner = (QwHwnd)qw_send(h, CBEM_GETCOMBOCONTROL, 0, 0)) {
                QwRect client;
                if (qw_get_client_rect(h, &client)) qw_move_window(inner, 0, 0, client.right, client.bottom, true);
            }
        break;
    case CTL_MSG_FIT_DROPPED: return combo_fit_dropped_width(i, nullptr);
    case GUI_MSG_SELECTED:
        // A ComboEx's edit field follows the chosen item's indent and image.
        if (cls == GC_COMBOEX && r[GREC_STYLE] == CTLPROC_DROPEDIT) {
            QwHwnd edit = (QwHwnd)qw_send(h, CBEM_GETEDITCONTROL, 0, 0);
            QwRect to{};
            if (edit && wprop_get(edit, WPROP_COMBO_EDIT_PROC) && comboex_edit_rect(i, edit, &to))
                qw_move_window(edit, to.left, to.top, qw_rect_width(to), qw_rect_height(to), true);
            return 0;
        }
        break;
    case WM_PAINT: {
        // The preview of the object, if one shows it, follows its painting.
        int64_t answer = 0;
        if (cls == GC_LABEL) textproc_paint_label(h, i);
        else answer = ctlproc_paint(i, base, h, wp, lp);
        if (qw_is_window(h)) preview_invalidate(h);
        return answer;
    }
    case WM_NCPAINT: return ctlproc_borders(i, r, base, h, msg, wp, lp);
    case CTL_MSG_BACKGROUND: return ctlproc_background(i, r, base, h, msg, wp, lp);
    case CTL_MSG_COLOURS:
        ctlproc_colours_changed(i, r, h, wp);
        return 0;
    case WM_SETFOCUS: case WM_KILLFOCUS:
        // A ComboEx hears these from its inner combo, which passes on only a focus that comes
        // from or goes to another object.
        if (msg == WM_SETFOCUS ? gui_got_focus(h, i, wp, lp, base) : gui_lost_focus(h, i, wp, lp, base)) return 0;
        break;
    case WM_ENABLE:
        if (cls == GC_LABEL) {
            invalidate_window(h, nullptr, true);
            return 0;
        }
        break;
    case WM_ERASEBKGND: return ctlproc_background(i, r, base, h, msg, wp, lp);
    case WM_NCHITTEST:
        if (cls == GC_STATIC || cls == GC_LABEL || cls == GC_ANIMATION) return HTCLIENT;
        break;
    case WM_NCDESTROY: {
        int64_t answer = gui_control_pass_on(base, h, msg, wp, lp);
        wprop_remove_window(h);
        return answer;
    }
    case BM_GETCHECK:
        if (cls == GC_BUTTON) return ctlproc_state(r);
        break;
    case BM_SETCHECK:
        if (cls == GC_BUTTON) ctlproc_set_check(i, r, h, wp);
        break;
    case BM_SETSTATE:
        if (cls == GC_BUTTON && r[GREC_STYLE] == CTLPROC_PUSH) return 0;
        break;
    case PBM_SETPOS:
        if (cls == GC_PROGRESSBAR) wp = (uint64_t)(uint32_t)ctlproc_progress_pos(i, r, (int32_t)wp);
        break;
    case UDM_SETPOS:
        if (cls == GC_UPDOWN) return 0;
        break;
    case WM_UPDATEUISTATE:
        // The cues change with the user's keys: a page request waiting for APL is let go.
        html_abandon_pending();
        break;
    case CTL_MSG_PLACE:
        // The program's placement of the object: quietly, so that it raises no Configure.
        if (const QwRect *to = (const QwRect *)(intptr_t)lp) {
            bool quiet = gui_quiet_change;
            gui_quiet_change = true;
            gui_move_object(i, to);
            gui_quiet_change = quiet;
        }
        return 0;
    case CTL_MSG_CLICK: return ctlproc_click(i, r, h);
    case CTL_MSG_PUSHED: ctlproc_pushed(r, base, h, wp); return 0;
    case CTL_MSG_TAKE_FOCUS: {
        QwHwnd f = qw_get_focus();
        if (f != h && !(f && qw_is_child(h, f))) focus_if_same_thread((uint64_t)h);
        return 0;
    }
    case WM_CTLCOLOREDIT: case WM_CTLCOLORLISTBOX: case WM_CTLCOLORBTN: case WM_CTLCOLORSCROLLBAR:
    case WM_CTLCOLORSTATIC:
        // A control's own children (a Combo's edit and list) take the object's colours.
        if (QwGdiObj brush = ctlproc_colours(i, (QwHdc)wp)) return (int64_t)brush;
        break;
    case GUI_MSG_OBJECT_OF: return (int64_t)i;
    case WM_DESTROY:
        if (gui_current_edit == i) gui_current_edit = 0;
        if (cls == GC_RICHEDIT)
            if (QwHdc target = (QwHdc)wprop_get(h, RE_TARGET_DC_KEY)) {
                qw_release_dc(h, target);
                wprop_remove(h, RE_TARGET_DC_KEY);
            }
        gui_clear_child_edge(i);
        break;
    case WM_SHOWWINDOW:
        if (!wp) {
            // Hidden: the drawn children let their regions and pixels go.
            grafx_release_handles(i);
            gui_clear_child_edge(i);
        }
        break;
    case WM_HELP:
        if (QwHwnd parent = qw_get_parent(h)) return qw_send(parent, msg, wp, lp);
        return 0;
    case WM_GETDLGCODE:
        return (gui_control_pass_on(base, h, msg, wp, lp) | CTLPROC_DLGC_WANTALLKEYS) & ~(int64_t)CTLPROC_DLGC_HASSETSEL;
    case CB_SHOWDROPDOWN:
        if (cls == GC_COMBO && !wp) {
            // Closing: the form hears CBN_CLOSEUP from it, quietly.
            Word form = gui_enclosing_form(i);
            if (QwHwnd fw = form ? (QwHwnd)gui_object_hwnd(form) : 0) {
                uint32_t was = gui_rec_flags(r) & GF_DISABLED;
                gui_rec_set_u32(r, GREC_FLAGS, gui_rec_flags(r) | GF_DISABLED);
                qw_send(fw, WM_COMMAND, (uint64_t)((i & 0xFFFF) | (FORMPROC_CBN_CLOSEUP << 16)), (int64_t)h);
                if ((r = gui_object_find(i))) gui_rec_set_u32(r, GREC_FLAGS, (gui_rec_flags(r) & ~GF_DISABLED) | was);
            }
            invalidate_window(h, nullptr, true);
        }
        break;
    case WM_DROPFILES:
        if (gui_drop_files(i, (QwHdrop)wp)) return 0;
        break;
    case GUI_MSG_DROP_OBJECTS: return gui_drop_mapped(i, msg, h, (QwFileMapping)lp);
    case WM_PASTE:
        if (cls == GC_EDIT) {
            int32_t type = gui_field_type(i);
            if (type != GUI_FIELD_NONE && type != 0 && !field_paste_ok((uint64_t)h, 1, type, (int32_t)gui_rec_u32(r, GREC_DECIMALS)))
                return 0;
        }
        break;
    case CTL_MSG_DEFERRED_CHAR: case CTL_MSG_DEFERRED_SYSCHAR:
        if (!wp) return 0;
        if (cls == GC_EDIT || cls == CTLPROC_GC_HOTKEY || cls == GC_COMBOEX || cls == GC_COMBO) {
            bool ctrl = qw_get_key_state(VK_CONTROL) < 0;
            if (wp == CTLPROC_TAB && !ctrl) return 0;
            bool enter_passes = cls == GC_EDIT && (gui_rec_u32(r, GREC_OPTIONS) & CTLPROC_EDIT_PASSES_ENTER);
            if (!ctrl && (wp == CTLPROC_ESCAPE || (wp == CTLPROC_ENTER && !enter_passes))) {
                if (qw_dropped_combo() == h) qw_send(h, CB_SHOWDROPDOWN, 0, 0);
                return 0;
            }
        }
        msg = (uint32_t)qdq_map_deferred_message((int32_t)msg);
        break;
    case CTL_MSG_DEFERRED_KEYDOWN: case CTL_MSG_DEFERRED_SYSKEYDOWN: {
        msg = (uint32_t)qdq_map_deferred_message((int32_t)msg);
        if (cls == GC_COMBOEX)
            if (QwHwnd inner = (QwHwnd)qw_send(h, CBEM_GETCOMBOCONTROL, 0, 0)) {
                qw_send(inner, msg, wp, lp);
                return 1;
            }
        int64_t answer = gui_control_pass_on(base, h, msg, wp, lp);
        if ((r = gui_object_find(i)) && r[GREC_JUSTIFY] == CTLPROC_RIGHT) edit_realign_text(i);
        return answer;
    }
    case WM_NCCALCSIZE:
        // qwin's insets of the style carry the border these take: nothing more is taken.
        if (cls == GC_STATIC || cls == GC_COMBO || (gui_single_line_edit(i) && gui_edge_style(i) != EDGE_RECESS)) return 0;
        break;
    case LB_SETCOLUMNWIDTH:
        if (cls == GC_LIST) gui_rec_set_u32(r, GREC_COLUMN_WIDTH, (uint32_t)wp);
        break;
    case CTL_MSG_LINE_STYLES:
        // A TreeView's lines drawn again in the new system colours.
        if (cls == GC_TREEVIEW && (gui_rec_flags(r) & CTLPROC_TREE_LINES)) {
            int64_t style = qw_get_window_long(h, GWL_STYLE);
            qw_send(h, WM_SETREDRAW, 0, 0);
            qw_set_window_long(h, GWL_STYLE, style & ~(int64_t)CTLPROC_TVS_HASLINES);
            qw_set_window_long(h, GWL_STYLE, style);
            if (!(gui_rec_u32(r, GREC_OPTIONS) & CTLPROC_NO_REDRAW)) qw_send(h, WM_SETREDRAW, 1, 0);
            invalidate_window(h, nullptr, true);
        }
        return 0;
    case CTL_MSG_EDIT_CLICK:
        // A click the program makes at x (wParam's low word) on the edit's first line.
        if (cls == GC_EDIT && base) {
            int64_t at = (int64_t)((wp & 0xFFFF) | 0x10000);
            gui_control_pass_on(base, h, WM_LBUTTONDOWN, 0, at);
            if (qw_get_key_state(VK_LBUTTON) >= 0) gui_control_pass_on(base, h, WM_LBUTTONUP, 0, at);
            focus_if_same_thread((uint64_t)h);
        }
        return 0;
    case CTL_MSG_UPDOWN_POS:
        if (cls == GC_UPDOWN) {
            double range[4];
            gui_range_get(i, range);
            range[CTLPROC_RANGE_POS] = (double)lp;
            gui_range_set(i, range);
            if (QwHwnd parent = qw_get_parent(h)) qw_send(parent, WM_COMMAND, (uint64_t)((i & 0xFFFF) | (FORMPROC_UPDOWN_CHANGED << 16)), (int64_t)h);
        }
        return 0;
    case CTL_MSG_SHOW_DROPDOWN: msg = CB_SHOWDROPDOWN; break;
    case GUI_MSG_CLOSED_UP:
        if (cls == GC_COMBOEX) comboex_sync_selection(i);
        return 0;
    case WM_CONTEXTMENU:
        // Not taken here, it goes on to the control and through the default to the parent.
        if (gui_context_menu_event(i, lp, 1)) return 1;
        break;
    case WM_GUI_CONTEXT_MENU: case WM_GUI_FRAME_CONTEXT_MENU: {
        // The default of a ContextMenu event: the control's own menu, raising nothing again.
        gui_context_menu_default++;
        int64_t answer = gui_control_pass_on(base, h, WM_CONTEXTMENU, wp, lp);
        gui_context_menu_default--;
        return answer;
    }
    case CTL_MSG_DROP_HERE: return gui_drop_allowed_at(lp);
    default:
        // The deferred key messages go on as the messages they stand for.
        if (msg > WM_USER)
            if (int32_t input = qdq_map_deferred_message((int32_t)msg)) msg = (uint32_t)input;
        break;
    }
    return gui_control_pass_on(base, h, msg, wp, lp);
}
