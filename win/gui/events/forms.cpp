// Form management: modality while ⎕DQ runs (which objects are reachable, which windows are
// enabled, which queued events may be delivered), modal boxes, showing and hiding with the
// pending visibility list, the focus given back when a ⎕DQ ends, enabling by kind, and a
// form's default and cancel buttons.
//
// Modality marks before it applies: every thread object (and the Root and the Session for the
// first thread) gets its reachable bit (13) from the modality rule against the innermost ⎕DQ's
// objects, and the deliverable bit of the queued events of its subtree follows; only then are
// windows enabled or disabled and modal boxes run, so that a box sees the marks of the whole
// thread. When the last ⎕DQ ends every thread object is enabled by its Active bit again.
//
// The Session object stands with the thread objects of the first thread: it is marked and
// applied like them, so a ⎕DQ on a MsgBox, FileBox, Printer or Locator makes it unreachable
// while any other ⎕DQ keeps it reachable.
//
// Routines: modality (gui_modal_mark, gui_modal_apply, gui_dq_modality, gui_frame_modality),
// gui_run_modal_box, gui_dq_neighbour, the pending visibility list (gui_defer_visibility,
// gui_flush_pending_updates), showing and hiding (a PropertyPage's children to the bottom of the
// z-order: gui_children_to_bottom), gui_restore_saved_focus, gui_set_enabled, default and cancel
// buttons, menu bars marked for rebuilding, gui_thread_removed.
#include <cstdlib>

#include "controls/bars/bars.h"
#include "gui/geometry/layout.h"
#include "gui/menus/menus.h"
#include "gui/props/coords.h"
#include "gui/events/forms.h"
#include "gui/geometry/relayout.h"
#include "gui/objlife.h"
#include "gui/windows/winprops.h"
#include "host/window/msgloop.h"
#include "ide/locator.h"
#include "host/draw/syscolor.h"
#include "host/window/user.h"
#include "memory/regs.h"
#include "session/pump.h"
#include "session/winhelp.h"
#include "threads/thread_table.h"

Word *gui_pending_list;
int32_t gui_pending_count, gui_pending_capacity;
uint64_t gui_saved_focus;
int32_t gui_saved_focus_thread;
int gui_modal_dialog;
int gui_embedded_loading;
int gui_host_switch;
GuiModalBoxFn gui_msgbox_run, gui_filebox_run, gui_browsebox_run;

static bool forms_theme_open;  // the theme of the class "WINDOW" has been opened

const uint32_t GF_ROOT_DISABLED = 0x4000, GF_MENU_REBUILD = 0x8000, GF_DEFAULT_SHOWN = 0x80,
               GF_DEFAULT_ASKED = 0x100;
const uint32_t WM_DEFAULT_QUERY = 2227, WM_DEFAULT_FOCUS = 2145;
const int32_t WPROP_TOOLCONTROL_MENU = 12;

void gui_forms_reset() {
    free(gui_pending_list);
    gui_pending_list = nullptr;
    gui_pending_count = gui_pending_capacity = 0;
    gui_saved_focus = 0;
    gui_saved_focus_thread = 0;
    gui_modal_dialog = 0;
    forms_theme_open = false;
}

static uint32_t forms_flags_of(const uint8_t *r) { return gui_rec_flags(r); }
static void forms_set_flag(uint8_t *r, uint32_t bit, bool on) {
    uint32_t f = gui_rec_flags(r);
    gui_rec_set_u32(r, GREC_FLAGS, on ? f | bit : f & ~bit);
}
static bool forms_is_window_class(const uint8_t *r, int cls) { return r[GREC_KIND] == GK_WINDOW && r[GREC_CLASS] == cls; }
static QwHwnd forms_window_of(const uint8_t *r) {
    return gui_kind_is_window(r[GREC_KIND]) ? (QwHwnd)gui_rec_u64(r, GREC_HWND) : 0;
}
static Word forms_index_of(const uint8_t *r) { return (Word)gui_rec_index(r); }

// ---- The ⎕DQ frames ----

Word *gui_dq_frame() {
    for (Word f = reg_ctx.frame_list; ws_is_block(f); f = ws_ptr(f)[3]) {
        Word *p = ws_ptr(f);
        if (frame_class(p) == 5 && frame_subtype(p) == DQ_FRAME_SUBTYPE) return p;
    }
    return nullptr;
}

Word gui_dq_object_count(const Word *frame) { return frame ? dq_awaited_count(frame) : 0; }

Word gui_dq_object(const Word *frame, Word i) {
    Word w = frame[DQF_OBJECTS + i];
    return ws_is_block(w) ? gui_block_index(ws_ptr(w)) : 0;
}

uint64_t gui_dq_focus_window(const Word *frame) { return dq_focus_word(const_cast<Word *>(frame)); }

// ---- Marking ----

int gui_in_session_tree(Word index) {
    for (Word n = gui_object_vector_length() + 1; index && n; n--) {
        if (gui_object_class(index) == GC_SESSION) return 1;
        Word p = gui_parent_index(index);
        if (p == index) return 0;
        index = p;
    }
    return 0;
}

void gui_mark_reachable(uint8_t *record, int reachable) {
    Word index = forms_index_of(record);
    Word t = root_slot(RT_GUI_OBJECTS);
    if (index != GUI_ROOT && ws_is_block(t)) {
        Word e = ws_array_data(ws_ptr(t))[GUI_TABLE_EVENTS];
        while (ws_is_block(e)) {
            Word *ev = ws_ptr(e);
            Word obj = ev[GER_INDEX];
            if ((ev[GER_FLAGS] & EVF_LIVE) && gui_object_class(obj) != GC_FORM && gui_is_inside(index, obj))
                ev[GER_FLAGS] = reachable ? ev[GER_FLAGS] | EVF_READY : ev[GER_FLAGS] & ~EVF_READY;
            e = ev[GER_NEXT];
        }
    }
    forms_set_flag(record, GF_REACHABLE, reachable);
}

static bool forms_is_box_class(int cls) {
    return cls == GC_MSGBOX || cls == GC_FILEBOX || cls == 24 /* Printer */ || cls == GC_LOCATOR;
}

// The modality rule against a ⎕DQ frame's objects (no frame: every object is inside).
static bool forms_modal_inside(Word index, const Word *frame) {
    if (!frame) return true;
    bool session = gui_in_session_tree(index), inside = false, through_root = false, box = false;
    Word n = gui_dq_object_count(frame);
    for (Word i = 0; i < n && !inside; i++) {
        Word d = gui_dq_object(frame, i);
        if (d == GUI_ROOT && (session || gui_is_inside(d, index))) {
            through_root = true;
        } else if (d && gui_is_inside(d, index)) {
            inside = true;
        } else {
            box = forms_is_box_class(gui_object_class(d));
        }
    }
    uint8_t *r = gui_object_find(index);
    int kind = r ? r[GREC_KIND] : -1;
    if (!inside && through_root && !(kind == GC_MENU || forms_is_box_class(kind))) inside = true;
    if (!inside && !box) inside = r && forms_is_window_class(r, GC_SESSION);
    return inside;
}

void gui_modal_mark(Word index, int) {
    if (uint8_t *r = gui_object_find(index)) gui_mark_reachable(r, forms_modal_inside(index, gui_dq_frame()));
}

// Hooks of the controls not built yet: a Menu popped up, a Locator tracking.
static void forms_modal_raise_main() {
    QwHwnd main = (QwHwnd)hidden_parent_window();
    if (main) qw_set_window_pos(main, HWND_TOP, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
}

// The boxes shown by the modality pass under way: the pass reaches a box both as an object of
// the thread and as one the ⎕DQ waits on, and shows it once.
// A pass started inside a box (a ⎕DQ in its callback) keeps its own list above the outer one's.
static Word forms_boxes_shown[16];
static int forms_boxes_shown_base, forms_boxes_shown_count;

static bool forms_box_shown(Word index) {
    for (int i = forms_boxes_shown_base; i < forms_boxes_shown_count; i++)
        if (forms_boxes_shown[i] == index) return true;
    if (forms_boxes_shown_count < 16) forms_boxes_shown[forms_boxes_shown_count++] = index;
    return false;
}

int gui_modal_apply(Word index, int mode) {
    uint8_t *r = gui_object_find(index);
    if (!r) return 1;
    if (!(forms_flags_of(r) & GF_REACHABLE)) {
        if (gui_kind_is_window(r[GREC_KIND]) && r[GREC_KIND] != GK_ROOT && !forms_is_window_class(r, GC_SESSION))
            gui_set_enabled(r, 0);
        return 1;
    }
    GuiModalBoxFn box = nullptr;
    switch (r[GREC_KIND]) {
    case GC_MENU:
        // Popping a Menu up belongs to the controls.
        if (!(mode & 1) && !gui_in_session_tree(index)) forms_modal_raise_main();
        return 0;
    case GC_LOCATOR:
        if (!(mode & 1) && !forms_box_shown(index)) {
            if (!gui_in_session_tree(index)) forms_modal_raise_main();
            locator_run(index);
        }
        return 0;
    case GC_MSGBOX: box = gui_msgbox_run; break;
    case GC_FILEBOX: box = gui_filebox_run; break;
    case GC_BROWSEBOX: box = gui_browsebox_run; break;
    default: {
        QwHwnd w = forms_window_of(r);
        if (w && r[GREC_KIND] != GK_ROOT) {
            bool active = forms_flags_of(r) & GF_ACTIVE;
            if (active != qw_is_window_enabled(w)) gui_set_enabled(r, active);
        }
        return 1;
    }
    }
    if (!(mode & 1) && box && !forms_box_shown(index)) gui_run_modal_box(index, box);
    return 0;
}

static Word forms_session_object() {
    for (Word i = 2; i <= gui_object_vector_length(); i++) {
        uint8_t *r = gui_object_find(i);
        if (r && forms_is_window_class(r, GC_SESSION)) return i;
    }
    return 0;
}

struct forms_ModalWalk {
    int mode;
    const Word *frame;
};

static int forms_mark_step(Word index, void *arg) {
    gui_modal_mark(index, static_cast<forms_ModalWalk *>(arg)->mode);
    return 1;
}
static int forms_apply_step(Word index, void *arg) { return gui_modal_apply(index, static_cast<forms_ModalWalk *>(arg)->mode); }

// The thread objects, then the Session for the first thread.
static void forms_thread_walk(GuiObjectFn fn, forms_ModalWalk *w) {
    gui_for_each_thread_object(fn, w);
    if (thread_current_tid() == 0)
        if (Word s = forms_session_object()) fn(s, w);
}

void gui_dq_modality(int first, int screen_manager) {
    int outer_base = forms_boxes_shown_base, outer_count = forms_boxes_shown_count;
    forms_boxes_shown_base = forms_boxes_shown_count;
    forms_ModalWalk w{screen_manager ? 2 : 0, gui_dq_frame()};
    forms_thread_walk(forms_mark_step, &w);
    bool in_session = false;
    Word n = gui_dq_object_count(w.frame);
    for (Word i = 0; i < n; i++) {
        Word d = gui_dq_object(w.frame, i);
        if (d == GUI_ROOT || !d) continue;
        gui_modal_mark(d, w.mode);
        in_session = in_session || gui_in_session_tree(d);
    }
    if (thread_current_tid() == 0) gui_modal_mark(GUI_ROOT, 0);
    forms_thread_walk(forms_apply_step, &w);
    for (Word i = 0; i < gui_dq_object_count(gui_dq_frame()); i++) {
        Word d = gui_dq_object(gui_dq_frame(), i);
        if (d != GUI_ROOT && d) gui_modal_apply(d, w.mode);
    }
    forms_boxes_shown_base = outer_base;
    forms_boxes_shown_count = outer_count;
    // The screen manager's window belongs to the screen manager, not built here.
    if (first && !in_session) forms_modal_raise_main();
}

// ---- Modality for a frame, and the end of every ⎕DQ ----

static int forms_frame_step(Word index, void *arg) {
    const Word *frame = static_cast<forms_ModalWalk *>(arg)->frame;
    uint8_t *r = gui_object_find(index);
    if (!r) return 1;
    bool reachable = r[GREC_KIND] == GC_TIMER || forms_modal_inside(index, frame);
    gui_mark_reachable(r, reachable);
    gui_set_enabled(r, reachable && (forms_flags_of(r) & GF_ACTIVE));
    return 1;
}

int gui_thread_objects_enable(Word index, void *) {
    uint8_t *r = gui_object_find(index);
    if (!r) return 1;
    if (forms_is_window_class(r, GC_FORM) || r[GREC_KIND] == GC_TIMER || forms_is_window_class(r, GC_SESSION))
        gui_mark_reachable(r, 1);
    gui_set_enabled(r, forms_flags_of(r) & GF_ACTIVE);
    return 1;
}

void gui_frame_modality(Word *frame) {
    forms_ModalWalk w{0, frame};
    if (frame) {
        forms_thread_walk(forms_frame_step, &w);
        if (thread_current_tid() == 0) forms_frame_step(GUI_ROOT, &w);
        return;
    }
    forms_thread_walk(gui_thread_objects_enable, &w);
    if (thread_current_tid() == 0) {
        uint8_t *root = gui_object_find(GUI_ROOT);
        if (root) {
            gui_mark_reachable(root, 1);
            gui_set_enabled(root, forms_flags_of(root) & GF_ACTIVE);
        }
    }
}

// ---- Modal boxes ----

static bool forms_enable_thread_window(QwHwnd h, int64_t enable) {
    qw_enable_window(h, enable != 0);
    return true;
}

static int forms_mark_all_step(Word index, void *arg) {
    if (uint8_t *r = gui_object_find(index)) gui_mark_reachable(r, *static_cast<int *>(arg));
    return 1;
}

// The owner of a modal box: the top form of the first GUI object met climbing from the window
// saved by the innermost ⎕DQ (the active window when none was saved); none when a top-level
// window without an object comes first.
static QwHwnd forms_modal_owner() {
    Word *frame = gui_dq_frame();
    QwHwnd w = frame ? (QwHwnd)gui_dq_focus_window(frame) : 0;
    if (!w) w = qw_get_active_window();
    for (int n = 0; w && n < 1 << 12; n++) {
        Word index = (Word)wprop_get(w, WPROP_OBJECT);
        if (index && gui_object_find(index)) return (QwHwnd)gui_object_hwnd(gui_top_form_index(index));
        if (!(qw_get_window_long(w, GWL_STYLE) & WS_CHILD)) return 0;
        w = qw_get_parent(w);
    }
    return 0;
}

void gui_run_modal_box(Word index, GuiModalBoxFn box) {
    QwHwnd owner = forms_modal_owner();
    int off = 0, on = 1;
    gui_for_each_object(forms_mark_all_step, &off);
    qw_enum_thread_windows(0, forms_enable_thread_window, 0);
    if (owner) qw_enable_window(owner, true);
    int saved = gui_modal_dialog;
    gui_modal_dialog = 1;
    box(index, owner ? owner : hidden_parent_window());
    gui_modal_dialog = saved;
    gui_for_each_object(forms_mark_all_step, &on);
    qw_enum_thread_windows(0, forms_enable_thread_window, 1);
    kbd_read_modifiers();
}

// ---- The next dequeued form ----

Word gui_dq_neighbour(Word index, int previous) {
    Word *frame = gui_dq_frame();
    Word n = gui_dq_object_count(frame);
    if (n) {
        Word at = n;  // not listed: start from the list's end (or its start, going back)
        for (Word i = 0; i < n; i++)
            if (gui_dq_object(frame, i) == index) at = i;
        if (at == n && previous) at = 0;
        for (Word k = 1; k <= n; k++) {
            Word i = previous ? (at + n - k % n) % n : (at + k) % n;
            Word d = gui_dq_object(frame, i);
            uint8_t *r = gui_object_find(d);
            if (!r || forms_is_window_class(r, GC_SESSION)) continue;
            if ((forms_flags_of(r) & (GF_VISIBLE | GF_ACTIVE | GF_REACHABLE)) == (GF_VISIBLE | GF_ACTIVE | GF_REACHABLE))
                return d;
        }
    }
    return previous ? gui_prev_tab_stop(index) : gui_next_tab_stop(index);
}

// ---- Visibility ----

int32_t gui_defer_visibility(Word index) {
    for (int attempt = 0; attempt < 2; attempt++) {
        if (gui_pending_count == gui_pending_capacity) {
            Word *grown = static_cast<Word *>(realloc(gui_pending_list, sizeof(Word) * (gui_pending_capacity + 10)));
            if (!grown) {
                gui_flush_pending_updates(0);
                continue;
            }
            gui_pending_list = grown;
            gui_pending_capacity += 10;
        }
        gui_pending_list[gui_pending_count] = index;
        return gui_pending_count++;
    }
    gui_sync_visibility(index, 0);
    return -1;
}

void gui_sync_visibility(Word index, int argument) {
    uint8_t *r = gui_object_find(index);
    if (!r) return;
    bool visible = forms_flags_of(r) & GF_VISIBLE;
    if (r[GREC_KIND] == GK_GRAPHIC || (gui_kind_is_window(r[GREC_KIND]) && visible != qw_is_window_visible(forms_window_of(r))))
        gui_show_window(r, visible, argument);
    r = gui_object_find(index);
    if (!r || !forms_is_window_class(r, GC_FORM)) return;
    Word p = gui_parent_index(index);
    uint8_t *parent = gui_object_find(p ? p : index);
    if (!parent) parent = r;
    bool parent_reachable = forms_flags_of(parent) & GF_REACHABLE;
    if (forms_window_of(r)) qw_enable_window(forms_window_of(r), (forms_flags_of(r) & GF_ACTIVE) && (parent_reachable || !gui_dq_frame()));
    forms_set_flag(r, GF_REACHABLE, parent_reachable);
}

static int forms_menubar_step(Word index, void *) {
    gui_menubar_refresh(index);
    return 1;
}

void gui_flush_pending_updates(int focus) {
    if (!gui_embedded_loading) {
        // The list may grow while it is run: read the count each time.
        while (gui_pending_count > 0) gui_sync_visibility(gui_pending_list[--gui_pending_count], 0);
        free(gui_pending_list);
        gui_pending_list = nullptr;
        gui_pending_count = gui_pending_capacity = 0;
    }
    gui_for_each_object(forms_menubar_step, nullptr);
    if (!forms_theme_open && qw_is_themed()) {
        forms_theme_open = true;
        return;
    }
    if (gui_host_switch) return;
    if (gui_restore_saved_focus() || !focus) return;
    QwHwnd f = qw_get_focus();
    if (!f || !gui_find_window_object(f)) return;
    QwHwnd top = qw_get_ancestor_root(f);
    if (top && !qw_is_iconic(top))
        qw_set_window_pos(top, HWND_TOP, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
}

int gui_restore_saved_focus() {
    int moved = 0;
    QwHwnd w = (QwHwnd)gui_saved_focus;
    if (w && gui_saved_focus_thread == (int32_t)thread_current_tid() && qw_is_window(w) &&
        qw_is_window_visible(w) && qw_get_focus() != w) {
        focus_if_same_thread(w);
        moved = 1;
    }
    gui_saved_focus = 0;
    gui_saved_focus_thread = 0;
    return moved;
}

static int forms_form_state(const uint8_t *r) { return (int)((forms_flags_of(r) & GF_STATE) >> GF_STATE_SHIFT); }

static void forms_show_no_zorder(QwHwnd w) {
    qw_set_window_pos(w, 0, 0, 0, 0, 0, SWP_SHOWWINDOW | SWP_NOZORDER | SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
}

static void forms_to_bottom(QwHwnd w) {
    qw_set_window_pos(w, HWND_BOTTOM, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
}

void gui_children_to_bottom(Word index) {
    // Each child object with a window goes below its siblings in turn, so the first child ends
    // highest of them and the last lowest. The walk follows the object tree: the window list
    // changes under each move.
    for (Word c = gui_first_child(index); c; c = gui_next_sibling(c, 0)) {
        uint8_t *r = gui_object_find(c);
        if (r && r[GREC_KIND] == GK_WINDOW)
            if (QwHwnd w = forms_window_of(r)) forms_to_bottom(w);
    }
}

static void forms_show_form(QwHwnd w, int state) {
    qw_show_window(w, state == 1 ? SW_SHOWMINNOACTIVE : state == 2 ? SW_SHOWMAXIMIZED : SW_SHOWNA);
}

// A graphical object is redrawn by invalidating its parent's window.
static void forms_invalidate_parent(uint8_t *r, bool erase) {
    if (QwHwnd p = (QwHwnd)gui_parent_window(r)) invalidate_window(p, nullptr, erase);
}

void gui_show_window(uint8_t *r, int show, int argument) {
    Word index = forms_index_of(r);
    int kind = r[GREC_KIND], cls = r[GREC_CLASS];
    if (kind == GK_WINDOW) {
        if (cls == GC_SESSION) return;
        // Hiding goes the way of the property: without it a Visible bit cleared while the window
        // is shown would never hide the window.
        if (!show) return gui_show_object(r, 0, argument);
        QwHwnd w = forms_window_of(r);
        if (!w) return;
        switch (cls) {
        case GC_TOOLBAR:
            qw_show_window(w, SW_SHOWNA);
            qw_set_window_pos(w, 0, 0, 0, 0, 0,
                              SWP_FRAMECHANGED | SWP_NOMOVE | SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
            gui_layout_client(index);
            gui_layout_client(gui_parent_index(index));
            break;
        case GC_SUBFORM: forms_show_no_zorder(w); break;
        case GC_PROPERTYSHEET: case GC_FORM: forms_show_form(w, forms_form_state(r)); break;
        case GC_PROPERTYPAGE: gui_children_to_bottom(index); break;
        default:
            qw_show_window(w, SW_SHOWNA);
            if (gui_property_page_of(index)) forms_to_bottom(w);
            break;
        }
        return;
    }
    if (kind == GK_GRAPHIC) {
        if (cls != 25 && cls != 26 && cls != 27) forms_invalidate_parent(r, !show);  // not Bitmap, Icon, Cursor
        return;
    }
    gui_show_object(r, show, argument);
}

static bool forms_is_menu_kind(int kind) { return kind == GC_MENU || kind == GC_MENUITEM || kind == GC_SEPARATOR; }

void gui_show_object(uint8_t *r, int show, int) {
    Word index = forms_index_of(r);
    int kind = r[GREC_KIND], cls = r[GREC_CLASS];
    // A ToolButton is a button of its bar, a CoolBand a band of its CoolBar.
    if (cls == GC_TOOLBUTTON) {
        tb_set_visible(index);
        return;
    }
    if (cls == GC_COOLBAND) {
        cband_show(index, show != 0);
        return;
    }
    if (gui_kind_is_window(kind) && kind != GK_ROOT && kind != GK_STATUSFIELD && kind != GK_TABBTN) {
        if (cls == GC_SESSION) return;
        QwHwnd w = forms_window_of(r);
        if (!w) return;
        if (show) {
            if (cls == GC_FORM || cls == GC_SUBFORM) forms_show_form(w, forms_form_state(r));
            else forms_show_no_zorder(w);
            return;
        }
        gui_restore_saved_focus();
        if (cls == GC_FORM && qw_get_active_window() == w && !gui_form_handover(index, 0))
            qw_set_active_window((QwHwnd)hidden_parent_window());
        qw_show_window(w, SW_HIDE);
        return;
    }
    if (kind == GK_GRAPHIC) {
        forms_invalidate_parent(r, !show);
        return;
    }
    if (forms_is_menu_kind(kind)) {
        uint8_t *bar = gui_menubar_ancestor(r);
        uint8_t *form = bar ? gui_parent_record(bar) : nullptr;
        if (bar && form && gui_menu_is_windows(bar, form)) {
            // The form keeps its size: its window grows or shrinks around the bar's new height.
            Word f = forms_index_of(form);
            forms_set_flag(bar, GF_MENU_REBUILD, true);
            gui_menu_height_changed(f, true);
            gui_menubar_refresh(f);
        }
    }
}

// ---- Enabling ----

// A menu's position among its parent's children.
static int forms_menu_position(Word index) {
    int pos = 0;
    for (Word c = gui_first_child(gui_parent_index(index)); c && c != index; c = gui_next_sibling(c, 0)) pos++;
    return pos;
}

static void forms_menu_enable(uint8_t *r, int enable, QwMenu menu, uint32_t item, uint32_t by) {
    uint32_t state = qw_get_menu_state(menu, item, by);
    if (state == QW_MENU_FAIL || ((state & MF_GRAYED) == 0) == (enable != 0)) return;
    qw_enable_menu_item(menu, item, by | (enable ? MF_ENABLED : MF_GRAYED));
    if (uint8_t *bar = gui_menubar_ancestor(r)) forms_set_flag(bar, GF_MENU_REBUILD, true);
    menu_tell_tool_control(forms_index_of(r));
}

void gui_set_enabled(uint8_t *r, int enable) {
    int kind = r[GREC_KIND];
    Word index = forms_index_of(r);
    if (kind == GK_ROOT) {
        forms_set_flag(r, GF_ROOT_DISABLED, !enable);
        return;
    }
    if (gui_kind_is_window(kind)) {
        if (QwHwnd w = forms_window_of(r)) qw_enable_window(w, enable != 0);
        return;
    }
    if (kind == GC_MENU) {
        uint8_t *p = gui_parent_record(r);
        if (!p || forms_is_window_class(p, GC_FORM)) return;
        forms_menu_enable(r, enable, (QwMenu)gui_object_hwnd(forms_index_of(p)), (uint32_t)forms_menu_position(index), MF_BYPOSITION);
        return;
    }
    if (kind == GC_MENUITEM) {
        // The item's command id is its object index.
        uint8_t *bar = gui_menubar_ancestor(r);
        QwMenu m = bar ? (QwMenu)gui_object_hwnd(forms_index_of(bar)) : 0;
        if (m) forms_menu_enable(r, enable, m, (uint32_t)index, MF_BYCOMMAND);
    }
}

// ---- Default and cancel buttons ----

bool gui_can_be_default(Word index) {
    uint8_t *r = gui_object_find(index);
    if (!r) return false;
    if (forms_is_window_class(r, GC_BUTTON)) {
        int s = r[GREC_STYLE];
        return s == 0 || s == 57 || s == 58;
    }
    return r[GREC_KIND] == GK_OCXCONTROL && (forms_flags_of(r) & 0x1000);
}

static bool forms_keeps_default(int cls) { return cls == GC_FORM || cls == GC_SUBFORM || cls == GC_PROPERTYSHEET; }

static void forms_redraw(Word index) {
    uint8_t *r = gui_object_find(index);
    if (r && forms_window_of(r)) invalidate_window(forms_window_of(r), nullptr, true);
}

// The form's first Button (depth first) whose Default was asked for and that can be the
// default button.
static Word forms_asked_default(Word index, Word *budget) {
    for (Word c = gui_first_child(index); c && (*budget)--; c = gui_next_sibling(c, 0)) {
        uint8_t *r = gui_object_find(c);
        if (forms_is_window_class(r, GC_BUTTON) && (forms_flags_of(r) & GF_DEFAULT_ASKED) && gui_can_be_default(c)) return c;
        if (Word d = forms_asked_default(c, budget)) return d;
    }
    return 0;
}

void gui_select_default_button(Word form, Word button) {
    if (button && !gui_can_be_default(button)) {
        Word budget = gui_object_vector_length() + 1;
        button = forms_asked_default(form, &budget);
    }
    uint8_t *f = gui_object_find(form);
    if (!f || !forms_keeps_default(f[GREC_CLASS])) return;
    if (Word old = gui_form_default_button(form)) {
        if (uint8_t *o = gui_object_find(old)) forms_set_flag(o, GF_DEFAULT_SHOWN, false);
        forms_redraw(old);
        gui_form_set_button(form, 0, 0);
    }
    if (button) {
        forms_set_flag(gui_object_get(button), GF_DEFAULT_SHOWN, true);
        forms_redraw(button);
        gui_form_set_button(form, 0, button);
    }
}

void gui_set_cancel_button(Word form, Word button) {
    uint8_t *f = gui_object_find(form);
    if (!f || (f[GREC_CLASS] != GC_FORM && f[GREC_CLASS] != GC_SUBFORM)) return;
    if (Word old = gui_form_cancel_button(form)) {
        uint8_t *o = gui_object_find(old);
        if (o && forms_is_window_class(o, GC_BUTTON)) forms_set_flag(o, GF_CANCEL, false);
        gui_form_set_button(form, 1, 0);
    }
    if (button && gui_object_find(button)) {
        forms_set_flag(gui_object_get(button), GF_CANCEL, true);
        gui_form_set_button(form, 1, button);
    }
}

void gui_default_on_focus(Word index) {
    uint8_t *r = gui_object_find(index);
    if (!r || !gui_kind_is_window(r[GREC_KIND]) || forms_is_window_class(r, 11 /* Group */)) return;
    QwHwnd w = forms_window_of(r);
    if (!w) return;
    if (qw_send(w, WM_DEFAULT_QUERY, 0, 0) == 0 && forms_is_window_class(r, GC_BUTTON) && r[GREC_STYLE] == 0)
        gui_select_default_button(gui_enclosing_form(index), index);
    qw_send(w, WM_DEFAULT_FOCUS, 0, 0);
}

// ---- Menu bars ----

// Rebuilding a window's menu from a MenuBar belongs to the controls; null: none yet.
void (*gui_menu_rebuild)(uint64_t window, Word menubar) = menu_rebuild_bar;

static bool forms_holds_menubar(int cls) {
    return cls == GC_FORM || cls == GC_SESSION || cls == GC_SUBFORM || cls == 67 /* ToolControl */ ||
           cls == GC_ACTIVEXCONTROL;
}

void gui_menubar_refresh(Word index) {
    uint8_t *r = gui_object_find(index);
    if (!r || r[GREC_KIND] != GK_WINDOW || !forms_holds_menubar(r[GREC_CLASS])) return;
    Word bar = 0;
    for (Word c = gui_first_child(index); c && !bar; c = gui_next_sibling(c, 0))
        if (gui_object_find(c)[GREC_KIND] == GC_MENUBAR) bar = c;
    uint8_t *b = gui_object_find(bar);
    QwHwnd w = forms_window_of(r);
    if (!b || !(forms_flags_of(b) & GF_MENU_REBUILD) || !w) return;
    forms_set_flag(b, GF_MENU_REBUILD, false);
    uint64_t saved = gui_current_window;
    if (gui_menu_rebuild) gui_menu_rebuild(w, bar);
    gui_current_window = saved;
    if (qw_get_menu(w) != (QwMenu)gui_object_hwnd(bar)) gui_layout_client(index);
}

bool gui_menu_is_windows(uint8_t *bar, uint8_t *form) {
    if (gui_parent_class(form) == GC_MDICLIENT) return true;
    QwHwnd w = forms_window_of(form);
    if (w && qw_get_menu(w)) return qw_get_menu(w) == (QwMenu)gui_object_hwnd(forms_index_of(bar));
    uint8_t *p = gui_parent_record(bar);
    return p && forms_is_window_class(p, 67) && wprop_get(forms_window_of(p), WPROP_TOOLCONTROL_MENU);
}

// ---- Threads ----

void gui_thread_removed() {
    gui_flush_pending_updates(0);
    gui_restore_saved_focus();
}
