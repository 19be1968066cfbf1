// The containers' window procedure in its first form: binding at WM_NCCREATE, the Close event
// for the window manager's close request, the commands of child controls and menus as events,
// the notifications of child controls handed to their classes (FormNotifyTable), the default
// button and the object index on request, the property store going with the window, the
// background erased in the BCol and painted again when the colours change, the EdgeStyle
// borders of child windows painted around them, a StatusBar's painting and grip press, the
// owner-drawn Buttons (WM_DRAWITEM) and a ToolBar's Buttons in its erase; the user's sizing
// loop (WM_ENTERSIZEMOVE to WM_EXITSIZEMOVE: positioning reason 0) raising Configure on the new
// client rectangle at WM_WINDOWPOSCHANGING, the client rectangle kept for the layout; WM_SIZE
// laying the children out (gui_container_on_size) unless the program places the window; WM_MOVE
// refreshing the stored position; 5173 and 5174 saving and loading its placement, 3128 asking
// DockStart before a drag. The rest of
// painting, focus, the MDI machinery and the mouse events of containers are qwin's default
// handling until they are built here.
#include "controls/bars/bars.h"
#include "gui/windows/formkeys.h"
#include "gui/menus/menudraw.h"
#include "gui/menus/menus.h"
#include "gui/menus/popup.h"
#include "gui/windows/formproc.h"
#include "gui/windows/ncstrip.h"
#include "gui/windows/notify.h"

#include "controls/animation.h"
#include "controls/btnpaint.h"
#include "controls/calendar.h"
#include "controls/edges.h"
#include "controls/pictures/preview.h"
#include "controls/listitems.h"
#include "controls/views/listview.h"
#include "controls/statusbar.h"
#include "controls/tabbar.h"
#include "controls/tabcontrol.h"
#include "controls/themes.h"
#include "controls/views/treeview.h"
#include "com/server/axcontrol.h"
#include "gui/create/create.h"
#include "gui/dialogs/docking.h"
#include "gui/dialogs/gestures.h"
#include "gui/events/dq.h"
#include "gui/events/evmessage.h"
#include "gui/events/evqueue.h"
#include "gui/events/scrollev.h"
#include "gui/geometry/layout.h"
#include "gui/glue.h"
#include "gui/grafx/paint.h"
#include "gui/grafx/targets.h"
#include "gui/guiobj.h"
#include "gui/objlife.h"
#include "gui/props/colours.h"
#include "gui/props/coords.h"
#include "gui/props/scalarprops.h"
#include "ide/docknode.h"
#include "ide/draghandles.h"
#include "gui/windows/attach.h"
#include "gui/windows/ctlproc.h"
#include "gui/windows/keys.h"
#include "gui/windows/winutil.h"
#include "gui/events/evinput.h"
#include "gui/events/forms.h"
#include "ide/dockhost.h"
#include "session/winhelp.h"
#include "gui/events/evsync.h"
#include "gui/windows/propsheet.h"
#include "gui/windows/repaint.h"
#include "gui/windows/rootproc.h"
#include "gui/windows/winprops.h"
#include "host/controls/comctl.h"
#include "host/draw/region.h"
#include "host/draw/theme.h"
#include "host/window/nonclient.h"
#include "host/window/popupmenu.h"
#include "ide/colourbutton.h"
#include "gui/windows/focus.h"
#include "session/layouts.h"
#include "gui/objservices.h"
#include "session/pump.h"
#include "syserr.h"
#include "host/draw/syscolor.h"
#include "host/draw/gdiobj.h"

int gui_edit_out_of_space = 0;
void (*gui_ambient_changed_hook)(Word index, int32_t dispid) = nullptr;

namespace {

// The window of g's MDIClient child, 0 when it has none.
QwHwnd formproc_mdi_client_window(Word g) {
    for (Word c = gui_first_child(g), n = gui_object_vector_length() + 1; c && n--; c = gui_next_sibling(c, 0))
        if (gui_object_class(c) == GC_MDICLIENT) return (QwHwnd)gui_object_hwnd(c);
    return 0;
}

}  // namespace

// The next procedure: the record's base procedure (a Group's BUTTON, a subclassed MDIClient's
// system procedure), else the superclass's system procedure, else the default procedure of an
// MDI child, of a frame holding an MDIClient, or of any window.
int64_t formproc_pass_on(QwHwnd h, Word index, uint32_t msg, uint64_t wp, int64_t lp) {
    uint8_t *r = index ? gui_object_find(index) : nullptr;
    QwWndProc base = r ? (QwWndProc)gui_rec_u64(r, GREC_BASE_PROC) : nullptr;
    if (!base || base == gui_form_wndproc) base = gui_superclass_base_of(h);
    if (base && base != gui_form_wndproc) return qw_call_window_proc(base, h, msg, wp, lp);
    if (r && r[GREC_CLASS] != GC_MDICLIENT) {
        if (gui_parent_class(r) == GC_MDICLIENT) return qw_def_mdi_child_proc(h, msg, wp, lp);
        if (QwHwnd client = formproc_mdi_client_window(index)) return qw_def_frame_proc(h, client, msg, wp, lp);
    }
    return qw_def_window_proc(h, msg, wp, lp);
}

void (*gui_session_relayout_hook)(QwHwnd frame);

void gui_session_child_changed(Word index) {
    if (!gui_session_relayout_hook || gui_user_sizing) return;
    uint8_t *r = gui_object_find(index);
    uint8_t *ref = r ? coord_reference_object(r) : nullptr;
    if (!ref || ref[GREC_CLASS] != GC_SESSION || !gui_is_linked_child(index)) return;
    QwHwnd frame = (QwHwnd)gui_rec_u64(ref, GREC_HWND);
    if (frame && qw_is_window(frame)) gui_session_relayout_hook(frame);
}

namespace {

const int EV_CLOSE = 33, EV_DROPDOWN = 45, EV_ANIM_STARTED = 294, EV_ANIM_STOPPED = 295, EV_COLOUR_CHANGE = 430;
const int GC_COLOUR_BUTTON = 73, EV_MDI_ACTIVATE = 42, EV_MDI_DEACTIVATE = 43;
const uint32_t ID_DEFAULT = 1, ID_CANCEL = 2, ID_NOT_OURS = 0x4000;
const uint32_t FORMPROC_MSG_COLOURS_CHANGED = 2166, FORMPROC_MSG_FILL_AREA = 2165, FORMPROC_MSG_SYSCOLOURS = 2175,
               FORMPROC_MSG_COPY_TEXT = 5187, FORMPROC_UIS_INITIALIZE = 3, FORMPROC_MSG_DOCK_FIRST = 3031,
               FORMPROC_MSG_DOCK_LAST = 3053;
const uint32_t FORMPROC_MSG_FRAME_CHANGED = 2198, FORMPROC_MSG_DOCK_BIT = 2227, FORMPROC_MSG_DOCK_QUERY = 3124,
               FORMPROC_MSG_DOCK_MOVE = 3125, FORMPROC_MSG_DOCK_CANCEL = 3127, FORMPROC_MSG_DOCK_MOVED = 3129,
               FORMPROC_MSG_SHOWN = 5120, FORMPROC_MSG_MENU_BAR = 5129, FORMPROC_MSG_FOCUS_NEXT = 5157,
               FORMPROC_MSG_DOCK_CAPTION = 5189, FORMPROC_MSG_PLACED_AGAIN = 5193;
// The deferred presses, releases and double clicks of the left, right and middle buttons.
const uint32_t FORMPROC_MSG_DEFERRED_LDOWN = 2138, FORMPROC_MSG_DEFERRED_LUP = 2141, FORMPROC_MSG_DEFERRED_DBLCLK = 2172;
const int EV_DOCKCANCEL = 485;
const uint32_t FORMPROC_DOCKABLE = 0xF00000, FORMPROC_UIS_SHOWN = 0x30003;
const int32_t FORMPROC_AMBIENT_FONT = -703;
const int32_t FORMPROC_CONFIGURE_REFUSED = -3;  // wParam 1 FCol, 2 BCol: the window shows them again

// The background of an area (null: the client area): the object's Picture in its mode over
// its BCol (or the class's background), else the area in the BCol (by default the face colour);
// none for a BCol of none, which leaves the erase to the class.
bool formproc_erase(Word g, QwHwnd h, QwHdc dc, const QwRect *area) {
    QwGdiObj brush = gui_bcol_brush(g, dc, 1);
    if (grafx_picture_object(g)) {  // the Picture over the BCol, else over the class's background
        if (!brush) gdi_erase_background(h, dc);
        grafx_fill_background(g, dc, brush, area);
        if (brush) qw_delete_object(brush);
        return true;
    }
    if (!brush) return false;
    QwRect r;
    if (area) r = *area;
    else qw_get_client_rect(h, &r);
    qw_fill_rect(dc, &r, brush);
    qw_delete_object(brush);
    return true;
}

// Message 2165: the background of the rectangle in lParam painted on the device context in
// wParam, clipped to the rectangle.
void formproc_fill_area(Word g, QwHwnd h, QwHdc dc, const QwRect *area) {
    if (!dc) return;
    if (gui_object_class(g) == GC_GROUP && theme_handle(THEME_BUTTON, h)) {
        // Visual styles: the parent's themed background shows through, then the Picture.
        qw_draw_theme_parent_background(h, dc, area);
        grafx_fill_background(g, dc, 0, area);
        return;
    }
    int32_t saved = qw_save_dc(dc);
    if (area) qw_intersect_clip_rect(dc, area->left, area->top, area->right, area->bottom);
    formproc_erase(g, h, dc, area);
    if (saved) qw_restore_dc(dc, saved);
}

// Every window object below g told that the system colours changed (2175: a TreeView takes
// its line colours again).
int formproc_colours_note(Word child, void *, Word *) {
    uint8_t *r = gui_object_find(child);
    if (r && gui_kind_is_window(r[GREC_KIND]))
        if (QwHwnd w = (QwHwnd)gui_rec_u64(r, GREC_HWND)) qw_send(w, FORMPROC_MSG_SYSCOLOURS, 0, 0);
    if (gui_object_find(child)) gui_for_each_child(child, formproc_colours_note, nullptr);
    return 1;
}

// A child window's EdgeStyle border drawn on the form (a Group's by group_draw_frame, a Combo's
// by combo_draw_edge); bars and SubForms have none on their parent.
int formproc_child_edge(Word child, void *form, Word *) {
    int cls = gui_object_class(child);
    if (cls == GC_GROUP) {
        QwHwnd parent = *(QwHwnd *)form, w = (QwHwnd)gui_object_hwnd(child);
        if (!w || qw_get_parent(w) != parent || !qw_is_window_visible(w)) return 1;
        if (QwHdc dc = qw_get_dc(parent)) {
            group_draw_frame(child, 0, dc);
            qw_release_dc(parent, dc);
        }
        return 1;
    }
    if (cls == GC_COMBO || cls == GC_COMBOEX) {
        combo_draw_edge(child);
        return 1;
    }
    if (cls == GC_TOOLBAR || cls == GC_STATUSBAR || cls == GC_SUBFORM) return 1;
    QwHwnd w = (QwHwnd)gui_object_hwnd(child);
    int edge = w ? gui_edge_style(child) : EDGE_NONE;
    if (edge == EDGE_NONE || qw_get_parent(w) != *(QwHwnd *)form || !qw_is_window_visible(w)) return 1;
    qw_update_window(w);
    gui_draw_child_edge(*(QwHwnd *)form, w, edge);
    return 1;
}

// Painting, when there is something to paint: the paint record dropped and the update region
// validated (a Group or MDIClient paints its own face through its class), then the borders of
// the children.
int64_t formproc_paint(Word g, QwHwnd h, uint64_t wp, int64_t lp) {
    QwRect box;
    bool any = qw_get_update_rect(h, &box);
    int cls = gui_object_class(g);
    int64_t answer = 0;
    if (cls == GC_GROUP && group_paint(g)) {
        answer = 0;
    } else if (cls == GC_GROUP && theme_handle(THEME_BUTTON, h)) {
        // Visual styles: the BUTTON class paints the frame, the drawn children go on a DC clipped
        // to what was to be painted, and the window is left valid.
        answer = formproc_pass_on(h, g, WM_PAINT, wp, lp);
        if (any && qw_is_window(h))
            if (QwHdc dc = qw_get_dc(h)) {
                qw_intersect_clip_rect(dc, box.left, box.top, box.right, box.bottom);
                grafx_paint_children(g, dc, &box, 0, -1, nullptr, nullptr);
                qw_release_dc(h, dc);
            }
        QwPaint ps{};
        if (qw_is_window(h) && qw_begin_paint(h, &ps)) qw_end_paint(h, &ps);
    } else if (cls == GC_GROUP || cls == GC_MDICLIENT) {
        answer = formproc_pass_on(h, g, WM_PAINT, wp, lp);
    } else if (any && !gui_paint_window(g, nullptr)) {  // the graphical children drawn
        gui_paint_cache_drop(h);
        QwPaint ps{};
        if (qw_begin_paint(h, &ps)) qw_end_paint(h, &ps);
    }
    if (any && gui_object_find(g)) gui_for_each_child(g, formproc_child_edge, &h);
    if (any && cls == GC_SUBFORM && gui_object_find(g)) tab_page_paint_edge(g);
    if (any) preview_invalidate(h);
    return answer;
}

// A StatusBar's own messages: its painting in one pass (no separate erase), the erase of the
// memory DC it paints in, a press on its size grip.
bool formproc_status_bar(Word g, uint32_t msg, uint64_t wp, int64_t lp, int64_t *answer) {
    switch (msg) {
    case WM_PAINT: sbar_paint(g); *answer = 0; return true;
    case WM_ERASEBKGND: *answer = 1; return true;
    case SBAR_MSG_ERASE:
        sbar_paint_background(g, (QwHdc)wp, (const QwRect *)(intptr_t)lp);
        *answer = 1;
        return true;
    case WM_LBUTTONDOWN: *answer = 0; return sbar_press(g, lp) != 0;
    default: return false;
    }
}

// The window manager's close request. Close is raised; when no callback decides, the object is
// closed, at once when nothing waits in the queue, else by the Close default after the events
// already waiting (a click heard in the same pass as the close request still runs its callback).
void formproc_close(Word g) {
    if (qdq_signal_event(EV_CLOSE, g)) return;
    Word *queue = gui_running_queue();
    if (queue && dq_queue_has_ready(*queue)) qdq_post_event(EV_CLOSE, g, GuiEventArgs{}, 0);
    else gui_object_close(g);
}

// A form's Default or Cancel button pressed from the keyboard: chosen when it and its
// ancestors are enabled.
void formproc_press(Word button) {
    QwHwnd w = button ? (QwHwnd)gui_object_hwnd(button) : 0;
    if (w && qw_is_window_enabled(w)) qdq_select_event(w, button);
}

// A Grid's input control changed: marked and the Grid told.
void formproc_grid_input_changed(Word control) {
    Word grid = gui_parent_index(control);
    if (gui_object_class(grid) != GC_GRID) return;
    uint8_t *r = gui_object_find(control);
    gui_rec_set_u32(r, GREC_FLAGS, gui_rec_flags(r) | (uint32_t)GUI_CHANGED_BIT);
    if (QwHwnd w = (QwHwnd)gui_object_hwnd(grid)) qw_post(w, GUI_MSG_GRID_INPUT_CHANGED, 0, 0);
}

// Whether a selection changes the control's value (its page is then changed): every control's
// but a push Button's.
bool formproc_changes_value(Word obj) {
    int cls = gui_object_class(obj);
    if (cls == GC_TOOLBUTTON) return false;
    if (cls != GC_BUTTON) return true;
    uint8_t *r = gui_object_find(obj);
    int style = r ? r[GREC_STYLE] : 0;
    return style >= 1 && style <= 4;  // Check, Radio, Toggle and the three-state check
}

int formproc_menu_command(Word g, QwHwnd form_window, uint32_t id) {
    if (id == 0 || (id & ID_NOT_OURS)) return 0;
    if (id == ID_DEFAULT || id == ID_CANCEL) {
        Word form = gui_enclosing_form(g);
        if (!form) form = g;
        formproc_press(id == ID_DEFAULT ? gui_form_default_button(form) : gui_form_cancel_button(form));
        return 1;
    }
    if (gui_object_find(id)) qdq_select_event(form_window, id);
    return 1;
}

// WM_WINDOWPOSCHANGING: with a positioning reason Configure is raised on the client rectangle
// the window is to have; a refused user move or size leaves the window where it is. The client
// rectangle before the change is kept for the layout (keys 59-62).
void formproc_pos_changing(Word g, QwHwnd h, QwWindowPos *p) {
    uint8_t *r = gui_object_find(g);
    if (!p || !r) return;
    if (r[GREC_CLASS] == GC_GROUP || qw_is_iconic(h)) {
        gui_keep_client_rect(h);
        return;
    }
    QwHwnd parent = qw_get_window_long(h, GWL_STYLE) & WS_CHILD ? qw_get_parent(h) : 0;
    QwRect now = gui_window_rect_in(parent, h);
    if (!(p->flags & SWP_NOSIZE) && p->cx == qw_rect_width(now) && p->cy == qw_rect_height(now)) p->flags |= SWP_NOSIZE;
    if ((p->flags & SWP_NOSIZE) && (p->flags & SWP_NOMOVE)) return;
    uint64_t key = wprop_get(h, WPROP_PENDING_SHOW);
    int64_t reason = (int64_t)key - 1;
    // The window manager moving the window without sizing it: the user moves it.
    if (key && reason == 0 && (p->flags & SWP_NOSIZE) && gui_user_sizing == g) reason = 3;
    if (key) {
        QwRect to{p->flags & SWP_NOMOVE ? now.left : p->x, p->flags & SWP_NOMOVE ? now.top : p->y, 0, 0};
        to.right = to.left + (p->flags & SWP_NOSIZE ? qw_rect_width(now) : p->cx);
        to.bottom = to.top + (p->flags & SWP_NOSIZE ? qw_rect_height(now) : p->cy);
        QwRect client = gui_frame_inner_rect(r, (uint64_t)h, to);
        int32_t answer = qdq_configure_event(g, reason, &client);
        if (!(r = gui_object_find(g)) || !qw_is_window(h)) return;
        if (answer == FORMPROC_CONFIGURE_REFUSED) {
            if (reason == 0 || reason == 3 || reason == 7 || reason == 8) {
                p->flags |= SWP_NOSIZE | SWP_NOMOVE;
                return;
            }
        } else if (answer == 0) {
            QwRect outer = gui_frame_outer_rect(r, (uint64_t)h, client);
            p->x = outer.left, p->y = outer.top, p->cx = qw_rect_width(outer), p->cy = qw_rect_height(outer);
            p->flags &= ~(uint32_t)(SWP_NOSIZE | SWP_NOMOVE);
        }
    }
    if (reason != GUI_REASON_FROM_MINIMISED && reason != 9) gui_keep_client_rect(h);
}

// WM_SIZE: the State and the children's layout, unless the program is placing the window (it
// lays the children out itself afterwards) or making it; a bar of the session object has the
// frame laid out.
bool formproc_sized(Word g, QwHwnd h, uint64_t wp, int64_t lp) {
    // The first size of a window being made: the State is still the one asked for, and the
    // children come later.
    if (g == gui_placing_index || g == gui_creating_index) return true;
    if (!gui_container_on_size(g, (uint32_t)wp)) return false;
    if (wp != SIZE_MINIMIZED && (lp & 0xFFFF) && ((lp >> 16) & 0xFFFF) && qw_is_window(h))
        for (int k = WPROP_OLD_CLIENT_LEFT; k <= WPROP_OLD_CLIENT_BOTTOM; k++) wprop_remove(h, k);
    gui_session_child_changed(g);
    return gui_object_find(g) != nullptr;
}

// WM_MOVE: the stored position follows a move the program did not make; a dropped combo's list
// follows the form.
void formproc_moved(Word g, QwHwnd h) {
    gui_session_child_changed(g);
    if (gui_quiet_change || gui_user_sizing == 1 || g == gui_placing_index || !gui_object_find(g)) return;
    if (!qw_is_iconic(h)) gui_after_resize(g, nullptr);
    if (gui_object_find(g)) combo_redrop(h);
}

// Enabled or disabled: a TabBar or Group shows it at once, its parent clipping its other
// children meanwhile.
void formproc_enabled(Word g, QwHwnd h) {
    int cls = gui_object_class(g);
    QwHwnd parent = qw_get_parent(h);
    if ((cls != GC_TABBAR && cls != GC_GROUP) || !parent) return;
    int64_t style = qw_get_window_long(parent, GWL_STYLE);
    bool clipped = style & WS_CLIPCHILDREN;
    if (!clipped) qw_set_window_long(parent, GWL_STYLE, style | WS_CLIPCHILDREN);
    invalidate_window(h, nullptr, cls == GC_GROUP);
    qw_update_window(h);
    if (!clipped && qw_is_window(parent))
        qw_set_window_long(parent, GWL_STYLE, qw_get_window_long(parent, GWL_STYLE) & ~(int64_t)WS_CLIPCHILDREN);
}

// Both scroll bars dropped (their ranges 0, 0).
void formproc_no_scroll_bars(QwHwnd h) {
    QwScrollInfo none{SIF_RANGE | SIF_POS, 0, 0, 0, 0, 0};
    for (int32_t bar : {SB_HORZ, SB_VERT}) qw_set_scroll_info(h, bar, &none, true);
}

// An MDIClient asked to activate a child: the positioning reasons of the child and of the one
// it replaces are set for the switch and cleared after it.
int64_t formproc_mdi_switch(Word g, QwHwnd h, uint64_t wp, int64_t lp) {
    QwHwnd child = (QwHwnd)wp, previous = (QwHwnd)qw_send(h, WM_MDIGETACTIVE, 0, 0);
    if (child && qw_is_window(child)) mdi_record_show_states(child, previous == child ? 0 : previous);
    int64_t answer = formproc_pass_on(h, g, WM_MDIACTIVATE, wp, lp);
    for (QwHwnd w : {child, previous})
        if (w && qw_is_window(w)) wprop_remove(w, WPROP_PENDING_SHOW);
    return answer;
}

// An MDI child told of the switch: MDIActivate on the child activated, MDIDeactivate on the one
// left, each with the other child; the active child's menu bar becomes the frame's.
void formproc_mdi_activated(Word g, QwHwnd h, QwHwnd left, QwHwnd activated) {
    bool on = activated == h;
    QwHwnd other = on ? left : activated;
    Word other_object = other ? gui_window_object(other) : 0;
    qdq_signal_event(on ? EV_MDI_ACTIVATE : EV_MDI_DEACTIVATE, g, (int64_t)other_object, (int64_t)other);
    if (gui_object_find(g)) mdi_update_menu(g, on, on ? 0 : other_object);
}

// What the object's frame takes inside the window's own non-client area (left, top, right and
// bottom widths): the strip of a Session bar, the EdgeStyle, a SubForm's line.
QwRect formproc_frame_widths(Word g) {
    QwRect z{0, 0, 0, 0};
    gui_frame_insets(g, &z, false);
    return QwRect{z.left, z.top, -z.right, -z.bottom};
}

// WM_CREATE: no scroll bars until the frame sets its own; a Form or SubForm of border setting 2
// loses what it cannot do from its system menu; a ToolBar's parent makes room for it; a frame
// with a Dockable setting registers as a dockable kind. A frame of its own is taken from the
// client area at once.
void formproc_created(Word g, QwHwnd h) {
    uint8_t *r = gui_object_find(g);
    if (!r) return;
    int cls = r[GREC_CLASS];
    formproc_no_scroll_bars(h);
    bool frame = cls == GC_FORM || cls == GC_SUBFORM;
    if (frame && ((gui_rec_flags(r) & GF_BORDER) >> GF_BORDER_SHIFT) == 2) gui_trim_system_menu(h, g);
    if (cls == GC_TOOLBAR)
        if (QwHwnd parent = qw_get_parent(h)) wnd_frame_changed(parent);
    QwRect widths = formproc_frame_widths(g);  // the client area leaves the object's frame out
    if (widths.left || widths.top || widths.right || widths.bottom) qw_nc_recalc(h);
    if (!(r = gui_object_find(g)) || !qw_is_window(h)) return;
    bool dockable = (gui_rec_u32(r, GREC_DOCK_FLAGS) & FORMPROC_DOCKABLE) != 0;
    if (dockable && (frame || cls == GC_TOOLCONTROL || cls == GC_COOLBAND)) qw_send(h, DOCK_MSG_REGISTER, 0, 0);
}

// The hosted controls below g (all of them when g is 0, g itself unless it is a hosted control)
// told that an ambient property changed (through gui_ambient_changed_hook).
void formproc_ambient_changed(Word g, int32_t dispid) {
    if (!gui_ambient_changed_hook) return;
    if (g && gui_object_class(g) != GC_ACTIVEXCONTROL) gui_ambient_changed_hook(g, dispid);
    gui_for_each_child(g ? g : GUI_ROOT, [](Word child, void *d, Word *) {
        gui_ambient_changed_hook(child, *(int32_t *)d);
        return 1;
    }, &dispid);
}

// While set, WM_NCCALCSIZE leaves the object's frame in the client area (the painting asks where
// that frame lies).
bool formproc_own_frame = false;

// WM_NCCALCSIZE: the next procedure (a bar's arrow strips first) and then the object's frame.
int64_t formproc_calc_size(Word g, QwHwnd h, uint64_t wp, int64_t lp) {
    int64_t answer = 0;
    if (!nc_strip_message(g, h, WM_NCCALCSIZE, wp, lp, &answer)) answer = formproc_pass_on(h, g, WM_NCCALCSIZE, wp, lp);
    QwRect *r = (QwRect *)(intptr_t)lp;
    if (r && gui_object_class(g) != GC_GROUP && !qw_is_iconic(h) && !formproc_own_frame) gui_frame_insets(g, r, false);
    return answer;
}

// WM_NCPAINT: the default painting (and a bar's arrow strips), then the dialog frame of
// EdgeStyle Dialog, or else on the window's DC around the client area: a SubForm's one-pixel frame, the EdgeStyle (a bar carrying its parent's menu
// line only a line below the menu), a docked Session bar's grip in the strip it keeps.
int64_t formproc_nc_paint(Word g, QwHwnd h, uint64_t wp, int64_t lp) {
    int64_t answer = formproc_pass_on(h, g, WM_NCPAINT, wp, lp);
    int64_t strips = 0;
    nc_strip_message(g, h, WM_NCPAINT, wp, lp, &strips);
    uint8_t *r = gui_object_find(g);
    if (!r || !qw_is_window(h) || r[GREC_CLASS] == GC_GROUP || qw_is_iconic(h)) return answer;
    if (gui_edge_style(g) == EDGE_DIALOG) {
        dialog_frame_paint(h);
        return answer;
    }
    QwRect widths = formproc_frame_widths(g);
    if (!widths.left && !widths.top && !widths.right && !widths.bottom) return answer;
    QwRect client;
    qw_get_client_rect(h, &client);
    QwPoint o = qw_client_origin(h);
    QwRect inner{o.x, o.y, o.x + client.right, o.y + client.bottom};
    QwRect outer{inner.left - widths.left, inner.top - widths.top, inner.right + widths.right, inner.bottom + widths.bottom};
    QwHdc dc = qw_get_window_dc(h);
    if (!dc) return answer;
    int cls = r[GREC_CLASS];
    uint32_t flags = gui_rec_flags(r);
    QwRect box = outer;
    QwRect grip{0, 0, 0, 0};
    if (gui_session_bar_in_frame(r, cls)) {  // the strip the bar keeps for sizing its row
        if (cls == GC_STATUSBAR) grip = QwRect{box.left, box.top, box.right, box.top + 4}, box.top += 4;
        else grip = QwRect{box.left, box.bottom - 4, box.right, box.bottom}, box.bottom -= 4;
    }
    if (cls == GC_SUBFORM && (flags & GF_BORDER) && !(flags & GF_SIZEABLE) && gui_parent_class(r) != GC_MDICLIENT) {
        QwGdiObj frame = qw_create_solid_brush(qw_get_sys_color(COLOR_WINDOWFRAME));
        qw_frame_rect(dc, &box, frame);
        qw_delete_object(frame);
        box = QwRect{box.left + 1, box.top + 1, box.right - 1, box.bottom - 1};
    }
    int edge = gui_edge_style(g);
    Word parent = gui_parent_index(g);
    if (edge != EDGE_NONE && edge != EDGE_DEFAULT) {
        if (gui_menu_line_object(parent) == g) {
            if (box.top < inner.top) gdi_draw_3d_line(dc, QwPoint{box.left, box.top}, QwPoint{box.right, box.top});
        } else {
            gdi_draw_edge(dc, &box, edge, gui_edge_border_width(edge), 1, 0);
        }
    }
    if (grip.right > grip.left) bar_draw_grip(dc, &grip);
    qw_release_dc(h, dc);
    return answer;
}

// The GUI's numbered requests to a container window: the deferred keys passed on as the keys
// they stand for, the focus taken, the MDI menu, a frame recomputed, the docking questions and
// notices, the window shown by the docking code, the menu bar installed, the focus moved on.
// True when handled, with the answer.
bool formproc_request(Word g, QwHwnd h, uint32_t msg, uint64_t wp, int64_t lp, int64_t *answer) {
    uint8_t *r = gui_object_find(g);
    if (!r) return false;
    *answer = 0;
    switch (msg) {
    case KEY_MSG_CHAR: case KEY_MSG_SYSCHAR: case KEY_MSG_KEYDOWN: case KEY_MSG_SYSKEYDOWN:
        *answer = formproc_pass_on(h, g, (uint32_t)qdq_map_deferred_message((int32_t)msg), wp, lp);
        return true;
    case FORMPROC_MSG_DEFERRED_LDOWN: case FORMPROC_MSG_DEFERRED_LDOWN + 1: case FORMPROC_MSG_DEFERRED_LDOWN + 2:
    case FORMPROC_MSG_DEFERRED_LUP: case FORMPROC_MSG_DEFERRED_LUP + 1: case FORMPROC_MSG_DEFERRED_LUP + 2:
    case FORMPROC_MSG_DEFERRED_DBLCLK: case FORMPROC_MSG_DEFERRED_DBLCLK + 1: case FORMPROC_MSG_DEFERRED_DBLCLK + 2:
        // A mouse event's default action: the default handling of the button it stands for (a
        // right button's release asks for the context menu).
        *answer = formproc_pass_on(h, g, (uint32_t)qdq_map_deferred_message((int32_t)msg), wp, lp);
        return true;
    case CTL_MSG_TAKE_FOCUS: focus_if_same_thread((uint64_t)h); return true;
    case FORMPROC_MSG_FRAME_CHANGED:
        if (wp && qw_is_window((QwHwnd)wp)) wnd_frame_changed((QwHwnd)wp);
        return true;
    case FORMPROC_MSG_DOCK_BIT: *answer = (gui_rec_u32(r, GREC_DOCK_FLAGS) >> 18) & 1; return true;
    case FORMPROC_MSG_DOCK_QUERY:  // a dock host answers whether the kind in wParam may dock here
        if (const DockHost *host = dock_host_of(h)) {
            *answer = dock_host_accepts(host, (uint32_t)wp);
            return true;
        }
        return false;
    case FORMPROC_MSG_DOCK_MOVE: {  // DockMove on the host with the object of the window dragged
        QwHwnd dragged = (QwHwnd)wp;
        Word object = dragged && qw_is_window(dragged) ? gui_window_object(dragged) : 0;
        if (!object) return false;
        GuiDockRequest request{};
        qw_get_window_rect(dragged, &request.rect);
        qw_get_cursor_pos(&request.mouse);
        request.host = h, request.target = -1, request.edge = -1;
        *answer = dock_signal_event(g, object, EV_DOCKMOVE, &request);
        return true;
    }
    case FORMPROC_MSG_DOCK_CANCEL: qdq_call_event_now(EV_DOCKCANCEL, g); return true;
    case FORMPROC_MSG_DOCK_MOVED: case FORMPROC_MSG_PLACED_AGAIN: {
        Word parent = gui_parent_index(g);
        bool child = qw_get_window_long(h, GWL_STYLE) & WS_CHILD;
        qdq_signal_event(EV_DOCKEND, g, (int64_t)parent, (int64_t)parent, child ? 1 : 0);
        return true;
    }
    case FORMPROC_MSG_SHOWN:
        // Shown by the docking code: Visible, and the updates waiting applied. (The notice's
        // wParam is the docking code's drag token, not the address of a dock size.)
        gui_rec_set_u32(r, GREC_FLAGS, gui_rec_flags(r) | GF_VISIBLE);
        gui_flush_pending_updates(0);
        return true;
    case FORMPROC_MSG_MENU_BAR: {  // lParam the menu: the window's own, an MDI child's on its frame
        QwMenu menu = (QwMenu)lp;
        if (gui_parent_class(r) == GC_MDICLIENT) {
            if (QwHwnd client = qw_get_parent(h)) mdi_set_menu_message(client, (uint64_t)menu, 0);
        } else if (qw_get_menu(h) != menu) {
            qw_set_menu(h, menu);
            qw_draw_menu_bar(h);
        }
        *answer = 1;
        return true;
    }
    case FORMPROC_MSG_FOCUS_NEXT: gui_focus_next(g, 0, 1); *answer = 1; return true;
    case FORMPROC_MSG_DOCK_CAPTION: {
        uint32_t word = gui_rec_u32(r, GREC_DOCK_FLAGS) & ~GDK_SHOW_CAPTION;
        gui_rec_set_u32(r, GREC_DOCK_FLAGS, word | (lp & 1 ? GDK_SHOW_CAPTION : 0));
        return true;
    }
    default: return false;
    }
}

}  // namespace

bool gui_is_container_window(QwHwnd h) {
    char16_t name[64] = {};
    QwClassInfo info{};
    if (qw_get_class_name(h, name, 64) && qw_get_class_info(name, &info) && info.proc == gui_form_wndproc) return true;
    return gui_object_class(gui_window_object(h)) == GC_MDICLIENT;
}

bool gui_forward_foreign(QwHwnd form_window, uint32_t msg, uint64_t wp, int64_t lp) {
    (void)form_window;
    QwHwnd child = 0;
    uint32_t id = 0;
    if (msg == WM_COMMAND) {
        child = (QwHwnd)lp;
        id = (uint32_t)(wp & 0xFFFF);
    } else if (msg == WM_DRAWITEM && lp) {
        const QwDrawItem *d = (const QwDrawItem *)(intptr_t)lp;
        if (d->ctl_type == ODT_MENU) return false;
        child = d->item, id = d->ctl_id;
    } else {
        return false;  // a measure request names no window
    }
    if (!child || !qw_is_window(child) || gui_window_object(child)) return false;
    char16_t name[64] = {};
    qw_get_class_name(child, name, 64);
    if (std::u16string_view(name).starts_with(u"Quorva")) return false;
    if (id && gui_object_find(id) && (QwHwnd)gui_object_hwnd(id) == child) return false;
    qw_send(child, msg, wp, lp);
    return true;
}

int gui_on_command(Word g, QwHwnd form_window, uint64_t wp, QwHwnd control) {
    uint32_t id = (uint32_t)(wp & 0xFFFF), code = (uint32_t)((wp >> 16) & 0xFFFF);
    if (control && !qw_is_window(control)) return 1;
    if (!control || (id < ID_NOT_OURS && gui_object_class(id) == GC_MENUITEM))
        return formproc_menu_command(g, form_window, id);
    Word obj = gui_window_object(control);
    if (gui_object_class(obj) == GC_TOOLCONTROL && gui_object_class(id) == GC_TOOLBUTTON) obj = id;
    if (gui_object_class(obj) == GC_TABBAR && gui_object_class(id) == GC_TABBTN) obj = id;
    if (!obj || !gui_object_find(obj)) return 1;
    int cls = gui_object_class(obj);
    if (code == 0) {
        if (cls != GC_BUTTON && cls != GC_TOOLBUTTON && cls != GC_TABBTN) return 1;
        code = 1;
    }
    switch (code) {
    case 1:
        if (cls == GC_ANIMATION) {
            qdq_signal_event(EV_ANIM_STARTED, obj);
            return 1;
        }
        qdq_select_event(control, obj);
        if (gui_object_find(obj)) formproc_grid_input_changed(obj);
        if (gui_object_find(obj) && formproc_changes_value(obj)) gui_page_changed(obj);
        qw_post(control, GUI_MSG_SELECTED, 0, 0);
        return 1;
    case 2: qdq_signal_event(EV_ANIM_STOPPED, obj); return 1;
    case FORMPROC_CBN_EDITCHANGE: case FORMPROC_UPDOWN_CHANGED: case FORMPROC_EN_CHANGE: {
        uint8_t *r = gui_object_find(obj);
        gui_rec_set_u32(r, GREC_FLAGS, gui_rec_flags(r) | (uint32_t)GUI_CHANGED_BIT);
        if (cls == GC_EDIT) gui_current_edit = obj;
        formproc_grid_input_changed(obj);
        if (gui_object_find(obj)) gui_page_changed(obj);
        return 1;
    }
    case FORMPROC_CBN_DROPDOWN:
        qdq_call_event_now(EV_DROPDOWN, obj);
        if (gui_object_find(obj)) comboex_sync_selection(obj);
        return 1;
    case FORMPROC_CBN_CLOSEUP: qw_post(control, GUI_MSG_CLOSED_UP, 0, 0); return 1;
    case FORMPROC_EN_ERRSPACE:
        if (cls == GC_EDIT) gui_edit_out_of_space = 1;
        return 1;
    default: return 1;
    }
}

int colorbutton_notify(Word c, uint32_t msg, int64_t lp) {
    uint8_t *r = gui_object_find(c);
    if (!r || r[GREC_CLASS] != GC_COLOUR_BUTTON) return 1;
    if (msg == COLOUR_BUTTON_OPENING) {
        qdq_call_event_now(EV_DROPDOWN, c);
        return 1;
    }
    const QwColor *colour = (const QwColor *)(intptr_t)lp;
    if (!colour) return 1;
    QwColor picked = *colour & 0xFFFFFF;
    if (qdq_signal_event(EV_COLOUR_CHANGE, c, 0, (int64_t)picked) || !(r = gui_object_find(c))) return 1;
    gui_rec_set_u32(r, GREC_HSCROLL, (uint32_t)picked);  // where CurrentColor is kept
    colour_button_set_colour((QwHwnd)gui_rec_u64(r, GREC_HWND), picked);
    return 0;
}

int64_t gui_ctlcolor(Word, QwHwnd h, uint32_t msg, QwHdc dc, QwHwnd control) {
    Word i = control ? gui_window_object(control) : 0;
    if (!i && control) {  // the inner parts of a ComboEx speak for it
        QwHwnd up = qw_get_parent(control);
        for (int n = 0; up && up != h && n < 3 && !i; n++, up = qw_get_parent(up))
            if (Word o = gui_window_object(up); gui_object_class(o) == GC_COMBOEX) i = o;
    }
    uint8_t *r = i ? gui_object_find(i) : nullptr;
    if (!r || !dc) return -1;
    int cls = r[GREC_CLASS];
    QwHwnd w = (QwHwnd)gui_rec_u64(r, GREC_HWND);
    int edge = gui_edge_style(i);
    bool edged = edge != EDGE_NONE && edge != EDGE_DEFAULT;
    if (cls == GC_COMBO) combo_draw_edge(i);
    else if (cls != GC_GROUP && edged && w && qw_get_parent(w)) gui_draw_child_edge(qw_get_parent(w), w, edge);
    if (cls == GC_STATIC && !edged) return 0;
    if (cls == GC_RICHEDIT) return -1;
    uint32_t combo_type = cls == GC_COMBO && w ? (uint32_t)qw_get_window_long(w, GWL_STYLE) & CBS_TYPEMASK : 0;
    QwGdiObj brush = 0;
    if (cls == GC_ANIMATION || combo_type == CBS_SIMPLE) {  // its BCol from the window's corner
        if (!(brush = gui_bcol_brush(i, dc, 1))) return -1;
        qw_set_brush_org_ex(dc, 0, 0, nullptr);
        dc_select_brush(dc, brush);
        gdi_delete_later(brush);
        qw_set_text_color(dc, gui_fcol(i));
        qw_set_bk_mode(dc, TRANSPARENT);
        return (int64_t)brush;
    }
    bool own_brush = cls == GC_BUTTON || cls == GC_EDIT || cls == GC_TRACKBAR ||
                     (cls == GC_COMBO && combo_type != CBS_DROPDOWNLIST);  // a Combo with an edit: its own colours
    if (!own_brush && gui_color_spec_of(r, 0)[0] == COLOR_MODE_DEFAULT) {
        int64_t answer = qw_def_window_proc(h, msg, (uint64_t)dc, (int64_t)control);
        if (answer == -1) return -1;
        brush = (QwGdiObj)answer;
    } else {
        brush = gui_bcol_brush(i, dc, 1);
        if (!brush) return -1;
        dc_select_brush(dc, brush);
        gdi_delete_later(brush);
    }
    qw_set_text_color(dc, gui_fcol(i));
    if (cls != GC_EDIT && cls != GC_TREEVIEW) qw_set_bk_mode(dc, TRANSPARENT);
    return (int64_t)brush;
}

int64_t gui_form_wndproc(QwHwnd h, uint32_t msg, uint64_t wp, int64_t lp) {
    if (sys_error_active()) return qw_def_window_proc(h, msg, wp, lp);
    if (msg == WM_NCCREATE && gui_creating_index > 0 && !gui_window_object(h)) {
        // Bound as the controls are: the window stored and its Attach anchoring measured, so that
        // a bar or a SubForm follows its parent's resize.
        gui_attach_hwnd(h, (int64_t)gui_creating_index);
        if (uint8_t *r = gui_object_find(gui_creating_index)) {
            gui_rec_set_u64(r, GREC_HWND, (uint64_t)h);
            gui_record_attach(h, gui_rec_u32(r, GREC_ATTACH));
        }
    }
    Word g = gui_window_object(h);
    if (!g || !gui_object_find(g)) {
        int64_t answer = formproc_pass_on(h, 0, msg, wp, lp);
        if (msg == WM_NCDESTROY) wprop_remove_window(h);
        return answer;
    }
    if (msg == gui_custom_message()) return gui_custom_message_event(g, wp, lp);
    // The keys go through the GUI's key handler first (KeyPress, the form's keyboard interface).
    int64_t filtered = 0;
    if (msg != WM_CHAR && msg != WM_SYSCHAR && kbd_filter_key_message((int64_t)g, msg, wp, lp, &filtered)) return filtered;
    if ((msg == WM_COMMAND || msg == WM_DRAWITEM) && gui_forward_foreign(h, msg, wp, lp)) return 0;
    if (msg == WM_NCCALCSIZE) return formproc_calc_size(g, h, wp, lp);
    if (msg == WM_NCPAINT) return formproc_nc_paint(g, h, wp, lp);
    int64_t strip_answer = 0;
    if (nc_strip_message(g, h, msg, wp, lp, &strip_answer)) return strip_answer;
    if (gui_object_class(g) == GC_STATUSBAR) {
        int64_t bar_answer = 0;
        if (formproc_status_bar(g, msg, wp, lp, &bar_answer)) return bar_answer;
    }
    // A TabBar draws its tabs; a press on it chooses the tab under it (the press goes on as ever).
    if (msg == WM_PAINT && gui_object_class(g) == GC_TABBAR) {
        tab_bar_paint(g);
        return 0;
    }
    if (msg == WM_LBUTTONDOWN && gui_object_class(g) == GC_TABBAR)
        tab_bar_click(g, QwPoint{(int16_t)(lp & 0xFFFF), (int16_t)((lp >> 16) & 0xFFFF)});
    // The arrow keys on a focused tab page step through its TabBar's tabs.
    if ((msg == WM_KEYDOWN || msg == KEY_MSG_KEYDOWN) && gui_object_class(g) == GC_SUBFORM && tab_page_key(g, wp)) return 0;
    if (msg == WM_GESTURE || msg == WM_GESTURENOTIFY) {
        int64_t gesture_answer = 0;
        if (gui_gesture_event(g, h, msg, wp, lp, &gesture_answer)) return gesture_answer;
    }
    if (msg != WM_LBUTTONDOWN || gui_object_class(g) != GC_TABBAR) {
        int64_t mouse_answer = 0;
        if (formproc_mouse(g, h, msg, wp, lp, &mouse_answer)) return mouse_answer;
    }
    switch (msg) {
    case WM_SETCURSOR:
        if (gui_set_cursor(g, h, (int16_t)(lp & 0xFFFF))) return 1;
        break;
    case WM_CLOSE: formproc_close(g); return 0;
    case CTL_MSG_DROP_HERE: return gui_drop_allowed_at(lp);
    case WM_NCHITTEST: {
        int64_t hit = 0;
        if (formproc_hit_test(g, h, lp, &hit)) return hit;
        break;
    }
    case WM_HELP: gui_help_event(g, (const QwHelpInfo *)(intptr_t)lp); break;
    case WM_COMMAND:
        if (gui_on_command(g, h, wp, (QwHwnd)lp)) return 0;
        break;
    case WM_ERASEBKGND:
        if (gui_object_class(g) == GC_TOOLBAR && toolbar_erase_with_buttons((QwHdc)wp, g)) return 1;
        if (qw_is_iconic(h)) return 0;
        if (gui_object_class(g) == GC_GROUP && theme_handle(THEME_BUTTON, h)) {  // the area, then BUTTON's erase
            QwRect client;
            qw_get_client_rect(h, &client);
            qw_send(h, FORMPROC_MSG_FILL_AREA, wp, (int64_t)(intptr_t)&client);
            return formproc_pass_on(h, g, msg, wp, lp);
        }
        if (formproc_erase(g, h, (QwHdc)wp, nullptr)) return 1;
        break;
    case FORMPROC_MSG_FILL_AREA: formproc_fill_area(g, h, (QwHdc)wp, (const QwRect *)(intptr_t)lp); return 0;
    case WM_SYSCOLORCHANGE: gui_for_each_child(g, formproc_colours_note, nullptr); break;
    case WM_CREATE: formproc_created(g, h); break;
    case WM_NCACTIVATE: {
        // A page of a TabControl is the tab routines'; a dialog frame is painted again after
        // the caption's change.
        if (gui_object_class(gui_parent_index(g)) == GC_TABCONTROL && tab_of_page(g)) return 0;
        if (gui_edge_style(g) != EDGE_DIALOG) break;
        int64_t answer = formproc_pass_on(h, g, msg, wp, lp);
        if (qw_is_window(h)) dialog_frame_paint(h);
        return answer;
    }
    case WM_DESTROY: gui_clear_child_edge(g); break;
    case WM_WINDOWPOSCHANGED:
        if (lp && (((const QwWindowPos *)(intptr_t)lp)->flags & SWP_SHOWWINDOW)) qw_post(h, WM_CHANGEUISTATE, FORMPROC_UIS_SHOWN, 0);
        break;
    case WM_SETFONT:
        formproc_ambient_changed(g, FORMPROC_AMBIENT_FONT);
        break;
    case WM_SHOWWINDOW:
        if (!wp) {  // hidden: the drawn children let their handles go, the edge goes
            grafx_release_handles(g);
            gui_clear_child_edge(g);
        }
        if (!wp && mdi_is_active_child(g)) {  // the client activates the next child
            if (QwHwnd client = qw_get_parent(h)) qw_send(client, WM_MDINEXT, (uint64_t)h, 0);
        } else if (wp) {
            qw_send(h, WM_CHANGEUISTATE, FORMPROC_UIS_INITIALIZE, 0);
        }
        break;
    case WM_ENABLE:
        tab_refresh_page(g, 0);
        if (gui_object_find(g)) formproc_enabled(g, h);
        break;
    case WM_CTLCOLOREDIT: case WM_CTLCOLORLISTBOX: case WM_CTLCOLORBTN: case WM_CTLCOLORDLG:
    case WM_CTLCOLORSCROLLBAR: case WM_CTLCOLORSTATIC: {
        int64_t answer = gui_ctlcolor(g, h, msg, (QwHdc)wp, (QwHwnd)lp);
        if (answer != -1) return answer;
        break;
    }
    case WM_QUERYDRAGICON: return (int64_t)gui_icon_handle(g, 0);
    case WM_MOUSEACTIVATE: {  // a click inside a control served to a container makes it the UI-active one
        Word control = gui_enclosing_activex_control(g);
        if (control && axc_in_container(control)) axc_set_ui_active(control, true);
        break;
    }
    case WM_SETTEXT:  // a Group's caption strip shows the new text
        if (gui_object_class(g) == GC_GROUP) group_invalidate_caption(g, h);
        break;
    case FORMPROC_MSG_COPY_TEXT:
        if (lp && wp) qw_get_window_text(h, (char16_t *)(intptr_t)lp, (int)wp);
        return 1;
    case WM_NOTIFY: {
        int64_t answer = gui_on_notify(g, h, wp, (QwNmhdr *)(intptr_t)lp);
        if (answer != NOTIFY_NOT_HANDLED) return answer;
        break;
    }
    case WM_PAINT: return formproc_paint(g, h, wp, lp);
    case WM_HSCROLL:
    case WM_VSCROLL:
        if (gui_on_scroll(g, msg, wp, (QwHwnd)lp)) return 0;
        break;
    case WM_DRAWITEM:
        if (gui_draw_item((const QwDrawItem *)(intptr_t)lp)) return 1;
        break;
    case WM_MEASUREITEM:
        if (((const QwMeasureItem *)(intptr_t)lp)->ctl_type == ODT_MENU) return gui_measure_item(h, (QwMeasureItem *)(intptr_t)lp);
        break;
    case WM_INITMENUPOPUP:
        if ((lp >> 16) & 0xFFFF) formproc_system_menu(g, (QwMenu)wp);
        menu_message(g, h, msg, wp, lp);
        break;
    case WM_MENUSELECT: case WM_ENTERIDLE: menu_message(g, h, msg, wp, lp); break;
    case WM_MDIACTIVATE:
        if (gui_object_class(g) == GC_MDICLIENT) return formproc_mdi_switch(g, h, wp, lp);
        formproc_mdi_activated(g, h, (QwHwnd)wp, (QwHwnd)lp);
        break;
    case WM_MDIMAXIMIZE:  // a maximised child fills the client: no scroll bars
        if (gui_object_class(g) == GC_MDICLIENT) formproc_no_scroll_bars(h);
        break;
    case MDI_MSG_SET_MENU: return mdi_set_menu_message(h, wp, lp);
    case WM_DROPFILES: gui_drop_files(g, (QwHdrop)wp); return 0;  // the drop is finished either way
    case GUI_MSG_DROP_OBJECTS: return gui_drop_mapped(g, msg, h, (QwFileMapping)lp);
    case FORMPROC_MSG_COLOURS_CHANGED:
        invalidate_window(h, nullptr, true);
        tab_refresh_page(g, 1);
        break;
    case WM_SYSCOMMAND: {
        int64_t answer = 0;
        if (formproc_sys_command(g, h, wp, lp, &answer)) return answer;
        break;
    }
    case WM_ACTIVATE: return formproc_activate(g, h, wp);
    case WM_SETFOCUS:
        if (formproc_set_focus(g, h, wp)) return 0;
        break;
    case WM_KILLFOCUS: formproc_kill_focus(g, h, wp); break;
    case FORMPROC_MSG_TRACE_FOCUS: return formproc_trace_focus_query();
    case FORMPROC_MSG_FOCUS_FIRST: return formproc_focus_first(g);
    case WM_GUI_STATE: {
        bool handled = false;
        int64_t answer = formproc_state_message(g, h, wp, lp, &handled);
        if (handled) return answer;
        break;
    }
    case WM_ENTERSIZEMOVE: formproc_user_loop(g, h, true); break;
    case WM_EXITSIZEMOVE: formproc_user_loop(g, h, false); break;
    case WM_WINDOWPOSCHANGING: formproc_pos_changing(g, h, (QwWindowPos *)(intptr_t)lp); break;
    case WM_SIZE:
        if (!formproc_sized(g, h, wp, lp)) return 0;
        break;
    case WM_MOVE: formproc_moved(g, h); break;
    case WM_USER: return (int64_t)gui_form_default_button(g);
    case FORMPROC_MSG_PLACE: return formproc_place(g, h, wp, (const QwRect *)(intptr_t)lp);
    case BAR_MSG_ROWS_END: return bar_rows_end(g, h, lp);
    case WM_CONTEXTMENU: {
        // The child under the point that binds ContextMenu takes it, else the container.
        QwPoint p{(int16_t)(lp & 0xFFFF), (int16_t)((lp >> 16) & 0xFFFF)};
        if (lp == -1) qw_get_cursor_pos(&p);
        qw_screen_to_client(h, &p);
        Word target = gui_context_menu_target(g, p);
        if (gui_context_menu_event(target ? target : g, lp, 1)) return 1;
        break;
    }
    case WM_GUI_CONTEXT_MENU: case WM_GUI_FRAME_CONTEXT_MENU: {
        gui_context_menu_default++;
        int64_t answer = formproc_pass_on(h, g, WM_CONTEXTMENU, wp, lp);
        gui_context_menu_default--;
        return answer;
    }
    case COLOUR_BUTTON_CHOSEN: case COLOUR_BUTTON_OPENING: return colorbutton_notify((Word)wp, msg, lp);
    case FORMKEY_MSG_MNEMONIC: return gui_mnemonic_key(g, (char16_t)wp, (Word)lp);
    case WM_MENUCHAR:
        if (gui_object_class(gui_parent_index(g)) != GC_MDICLIENT)
            return gui_menu_char(g, (char16_t)(wp & 0xFFFF), (uint32_t)((wp >> 16) & 0xFFFF), (QwMenu)lp);
        break;
    case GUI_MSG_OBJECT_OF: return (int64_t)g;
    case DOCK_MSG_REGISTER: {
        int cls = gui_object_class(g);
        dock_register(h, nullptr, (uint32_t)g, cls == GC_FORM || cls == GC_SUBFORM ? DOCK_FORM_FLAGS : DOCK_GUI_FLAGS);
        return 1;
    }
    case DOCK_MSG_UNREGISTER: dock_remove_temporary(h); break;
    case PLACEMENT_MSG_SAVE: return placement_save(g, h, (int32_t)wp);
    case DOCK_MSG_START: return dock_start_event(g);  // asked before a drag: -1 refuses it
    case PLACEMENT_MSG_LOAD: {
        // lParam a rectangle to fill; answers 1 when the object kept a placement under wParam's key.
        if (!lp) return 0;
        uint32_t style = 0;
        return placement_load(g, (int32_t)wp, (QwRect *)(intptr_t)lp, &style);
    }
    case WM_NCDESTROY: {
        dock_remove_temporary(h);
        int64_t answer = formproc_pass_on(h, g, msg, wp, lp);
        wprop_remove_window(h);
        return answer;
    }
    default:
        if (msg >= FORMPROC_MSG_DOCK_FIRST && msg <= FORMPROC_MSG_DOCK_LAST) {  // the split and dock notices
            int64_t answer = dock_callback(g, msg, wp, lp);
            if (answer != -1) return answer;
        } else if (msg > WM_USER) {
            int64_t answer = 0;
            if (formproc_request(g, h, msg, wp, lp, &answer)) return answer;
        }
        break;
    }
    return formproc_pass_on(h, g, msg, wp, lp);
}
