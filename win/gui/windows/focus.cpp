// Focus, Change, Select's default and hover (see focus.h).
#include "gui/windows/focus.h"
#include "gui/menus/popup.h"

#include <string>

#include "controls/bars/bars.h"
#include "controls/pictures/preview.h"
#include "controls/tabbar.h"
#include "controls/tabcontrol.h"
#include "controls/tips.h"
#include "gui/events/evmessage.h"
#include "gui/events/evqueue.h"
#include "gui/events/forms.h"
#include "gui/guiobj.h"
#include "gui/props/fieldvalue.h"
#include "gui/windows/ctlproc.h"
#include "gui/windows/navigate.h"
#include "gui/windows/statusfield.h"
#include "gui/windows/winprops.h"
#include "gui/windows/winutil.h"
#include "host/window/input.h"
#include "host/window/msgloop.h"
#include "memory/regs.h"
#include "session/layouts.h"
#include "session/pump.h"
#include "session/winhelp.h"

namespace {

int focus_change_running = 0;

bool focus_change_class(int cls) {
    return cls == GC_EDIT || cls == GC_COMBO || cls == GC_RICHEDIT || cls == GC_SPINNER || cls == GC_BUTTONEDIT ||
           cls == GC_COMBOEX;
}

std::u16string focus_window_text(Word i) {
    QwHwnd w = (QwHwnd)gui_object_hwnd(i);
    std::u16string t((size_t)qw_get_window_text_length(w) + 1, u'\0');
    t.resize((size_t)qw_get_window_text(w, t.data(), (int)t.size()));
    return t;
}

}  // namespace

int gui_validate_field(Word i, Word other) {
    uint8_t *r = gui_object_find(i);
    if (!r || gui_object_class(i) != GC_EDIT || r[GREC_STYLE] == GUI_EDIT_STYLE_MULTI || !gui_object_hwnd(i)) return 1;
    int32_t type = gui_field_type(i);
    if (type == 0 || type == GUI_FIELD_NONE) return 1;
    std::u16string text = focus_window_text(i);
    LocalRoot value;
    roots_link(&value, 0);
    int parsed = gui_field_parse(i, text.c_str(), &value.value);
    if (parsed == 0) {
        roots_unlink(&value);
        slot_release(&value.value);
        gui_field_bad_value(i, other);
        return 0;
    }
    if (parsed == 1 || parsed == 2) {
        // The Value set shows it formatted (the text written only when it differs); the changed
        // mark stays as it was.
        uint32_t mark = gui_rec_flags(gui_object_get(i)) & (uint32_t)GUI_CHANGED_BIT;
        if (parsed == 2) {
            slot_release(&value.value);
            value.value = gui_field_empty_value(i);
        }
        gui_field_set_value(i, value.value);
        if (uint8_t *now = gui_object_find(i)) gui_rec_set_u32(now, GREC_FLAGS, (gui_rec_flags(now) & ~(uint32_t)GUI_CHANGED_BIT) | mark);
    }
    roots_unlink(&value);
    slot_release(&value.value);
    return 1;
}

int gui_fire_change(Word i, Word other, int validate) {
    if (!gui_object_find(i) || !focus_change_class(gui_object_class(i)) || focus_change_running) return 0;
    focus_change_running = 1;
    reg_save(REG_LARG, 4);
    int raised = 0;
    if (!validate || gui_validate_field(i, other)) {
        uint8_t *r = gui_object_find(i);
        if (r && (gui_rec_flags(r) & (uint32_t)GUI_CHANGED_BIT)) {
            raised = 1;
            if (!qdq_signal_event(EV_CHANGE_EVENT, i, (int64_t)other))
                if (uint8_t *now = gui_object_find(i)) gui_rec_set_u32(now, GREC_FLAGS, gui_rec_flags(now) & ~(uint32_t)GUI_CHANGED_BIT);
        }
    }
    reg_restore(REG_LARG, 4);
    focus_change_running = 0;
    return raised;
}

void gui_change_fire_pending(Word holder) {
    pending_change_index = 0;
    gui_fire_change(holder, 0, 1);
}

// ---- Focus ----

Word gui_current_edit = 0;
bool gui_focus_from_program = false;
bool (*gui_trace_window_hook)(uint64_t window) = nullptr;
void (*gui_popup_menu_hook)(Word menu) = [](Word menu) { gui_popup_menu(menu); };

namespace {

const uint32_t FOCUS_MSG_FROM_TRACE = 2152;  // to a container: did it just get the focus from a tracer?
const int FOCUS_STYLE_PUSH = 0;

bool focus_from_trace(QwHwnd window, uint64_t other) {
    if (other && gui_trace_window_hook && gui_trace_window_hook(other)) return true;
    QwHwnd parent = qw_get_parent(window);
    return parent && qw_send(parent, FOCUS_MSG_FROM_TRACE, 0, 0) != 0;
}

// The other window is the window itself or one of its children (a ComboEx's edit and the
// ComboEx count as one).
bool focus_within(QwHwnd window, uint64_t other) {
    return other && ((QwHwnd)other == window || qw_is_child(window, (QwHwnd)other));
}

int64_t focus_pass_on(QwWndProc base, QwHwnd h, uint32_t msg, uint64_t wp, int64_t lp) {
    bool was = gui_focus_from_program;
    gui_focus_from_program = true;
    int64_t answer = base ? qw_call_window_proc(base, h, msg, wp, lp) : qw_def_window_proc(h, msg, wp, lp);
    gui_focus_from_program = was;
    return answer;
}

}  // namespace

int gui_got_focus(QwHwnd window, Word i, uint64_t wparam, int64_t lparam, QwWndProc base) {
    uint8_t *r = gui_object_find(i);
    if (!r) return 0;
    int cls = r[GREC_CLASS];
    grid_input_notify(i);  // a Grid's input elsewhere on the form: the Grid redraws its selection
    if (cls == GC_BUTTON && gui_button_in_bar(i)) {
        // A Button in a bar hands the focus on to the bar.
        if (QwHwnd parent = qw_get_parent(window)) focus_if_same_thread((uint64_t)parent);
        return 1;
    }
    if (gui_parent_class(r) != GC_GRID) gui_default_on_focus(i);
    if (cls == GC_EDIT) gui_current_edit = i;
    if (gui_quiet_change && !gui_focus_from_program) return 0;
    focus_pass_on(base, window, WM_SETFOCUS, wparam, lparam);
    if (focus_from_trace(window, wparam)) return 1;
    if (focus_within(window, wparam)) return 1;
    Word from = wparam ? gui_find_window_object(wparam) : 0;
    if (gui_object_find(i)) qdq_signal_event(EV_GOTFOCUS, i, (int64_t)from, (int64_t)wparam);
    return 1;
}

int gui_lost_focus(QwHwnd window, Word i, uint64_t wparam, int64_t lparam, QwWndProc base) {
    uint8_t *r = gui_object_find(i);
    if (!r) return 0;
    // A Button in a bar never kept the focus: it has none to lose.
    bool passing = r[GREC_CLASS] == GC_BUTTON && gui_button_in_bar(i);
    if (!passing && (!gui_quiet_change || gui_focus_from_program) && !(wparam && gui_trace_window_hook && gui_trace_window_hook(wparam)) &&
        !focus_from_trace(window, 0) && !focus_within(window, wparam)) {
        Word to = wparam ? gui_find_window_object(wparam) : 0;
        gui_fire_change(i, to, 1);
        if (gui_object_find(i)) qdq_signal_event(EV_LOSTFOCUS, i, (int64_t)to, (int64_t)wparam);
        if (gui_current_edit == i) gui_current_edit = 0;
    }
    if (!(r = gui_object_find(i)) || r[GREC_CLASS] != GC_BUTTON) return 0;
    if (qw_get_capture() == window) qw_release_capture();
    if (r[GREC_STYLE] == FOCUS_STYLE_PUSH) qw_send(window, CTL_MSG_PUSHED, 0, 0);
    focus_pass_on(base, window, WM_KILLFOCUS, wparam, lparam);
    return 1;
}

int gui_set_focus(Word i) {
    uint8_t *r = gui_object_find(i);
    if (!r) return 0;
    if (r[GREC_CLASS] == GC_TOOLBUTTON) return tb_focus_button(i);
    if (!gui_kind_is_window(r[GREC_KIND]) && r[GREC_KIND] != GK_OCXCONTROL) return 0;
    uint64_t w = gui_object_hwnd(i);
    if (!w) return 0;
    return focus_if_same_thread(w) ? 1 : 0;
}

int gui_select_default(Word i, int from_page, int from_key) {
    uint8_t *r = gui_object_find(i);
    if (!r) return 1;
    switch (r[GREC_CLASS]) {
    case GC_FORM: case GC_PROPERTYSHEET:
        if (uint64_t w = gui_object_hwnd(i)) qw_set_focus((QwHwnd)w);
        break;
    case GC_MENU:
        if (gui_popup_menu_hook) gui_popup_menu_hook(i);
        break;
    case GC_TABBTN:
        tab_btn_activate(i, 1);
        if (from_page)
            if (Word page = tab_page_of_button(i)) tab_page_activated(page);
        break;
    case GC_TOOLBUTTON:
        if (!from_key)
            if (QwHwnd bar = tb_bar_of(i)) tb_keyboard_click(bar, i);
        break;
    case GC_TABBUTTON: tab_select(gui_parent_index(i), i); break;
    default: break;
    }
    return 1;
}

// ---- Hover ----

QwHwnd gui_hover_window = 0;
bool gui_tips_suppressed = false;
Word gui_grid_mouse_capture = 0;

namespace {

const int HOVER_STYLE_DROPEDIT = 7;

// Whether the other window counts as the object's own window: the window itself; a Combo,
// Spinner or ComboEx counts its child windows (a ComboEx of style DropEdit its inner edit).
bool hover_belongs(Word i, QwHwnd w, QwHwnd other) {
    if (!other) return false;
    if (other == w) return true;
    int cls = gui_object_class(i);
    return (cls == GC_COMBO || cls == GC_SPINNER || cls == GC_COMBOEX) && qw_is_child(w, other);
}

void hover_repaint_self_drawn(uint8_t *r, QwHwnd w) {
    if (r[GREC_CLASS] == GC_BUTTON && (gui_rec_flags(r) & GF_SELF_DRAWN)) invalidate_window(w, nullptr, true);
}

}  // namespace

void gui_hover_stop() {
    gui_hide_shown_tip();
    if (gui_hover_window) qw_kill_timer(gui_hover_window, HOVER_TIMER_ID);
    gui_hover_window = 0;
}

int gui_hover_handler(Word i, uint32_t message, uint64_t wparam, int64_t lparam) {
    uint8_t *r = gui_object_find(i);
    QwHwnd w = (QwHwnd)gui_object_hwnd(i);
    if (!r || !w) return 0;
    switch (message) {
    case WM_TIMER: {
        if (wparam != HOVER_TIMER_ID) return 0;
        QwPoint p{};
        QwHwnd under = qw_get_cursor_pos(&p) ? qw_window_from_point(p) : 0;
        qw_kill_timer(w, HOVER_TIMER_ID);
        if (gui_hover_window == w) gui_hover_window = 0;
        if (hover_belongs(i, w, under) && !gui_grid_mouse_capture) gui_show_tip(w, i);
        return 1;
    }
    case WM_FOCUS_GAINED: {
        const FocusNotice *n = (const FocusNotice *)(intptr_t)lparam;
        if (!n || (QwHwnd)n->receiver != w) return 0;
        hover_repaint_self_drawn(r, w);
        QwHwnd other = (QwHwnd)n->other;
        wprop_set((uint64_t)w, WPROP_POINTER_IN, 1);
        if (hover_belongs(i, w, other)) return 0;
        if (!gui_tips_suppressed && !tip_is_tip_window(other)) {
            if (gui_hover_window && gui_hover_window != w) qw_kill_timer(gui_hover_window, HOVER_TIMER_ID);
            gui_hover_window = w;
            qw_set_timer(w, HOVER_TIMER_ID, n->relation == 5 ? HOVER_SIBLING_MS : HOVER_OTHER_MS, nullptr);
            gui_show_hint((uint64_t)w, i);
        }
        if (!gui_grid_mouse_capture)
            qdq_signal_event(EV_MOUSEENTER, i, (int64_t)(other ? gui_find_window_object((uint64_t)other) : 0), n->relation);
        return 0;
    }
    case WM_FOCUS_LOST: {
        const FocusNotice *n = (const FocusNotice *)(intptr_t)lparam;
        if (!n) return 0;
        hover_repaint_self_drawn(r, w);
        QwHwnd other = (QwHwnd)n->other;
        if (hover_belongs(i, w, other) || tip_is_tip_window(other)) return 0;
        wprop_remove((uint64_t)w, WPROP_POINTER_IN);
        if (!gui_tips_suppressed) gui_show_hint((uint64_t)w, 0);
        if (!gui_grid_mouse_capture)
            qdq_signal_event(EV_MOUSELEAVE, i, (int64_t)(other ? gui_find_window_object((uint64_t)other) : 0), n->relation);
        gui_hover_stop();
        return 0;
    }
    case WM_LBUTTONDOWN: case WM_RBUTTONDOWN: case WM_MBUTTONDOWN: gui_hover_stop(); return 0;
    default: return 0;
    }
}

namespace {

struct HoverLeaveWalk {
    Word under;        // the object under the pointer (0 none)
    QwHwnd under_hwnd; // the window under the pointer
};

int hover_leave_if_marked(Word i, void *arg) {
    const HoverLeaveWalk *walk = static_cast<const HoverLeaveWalk *>(arg);
    int cls = gui_object_class(i);
    if (i == walk->under || (cls != GC_EDIT && cls != GC_COMBO && cls != GC_COMBOEX)) return 1;
    QwHwnd w = (QwHwnd)gui_object_hwnd(i);
    if (!w || !wprop_get((uint64_t)w, WPROP_POINTER_IN)) return 1;
    FocusNotice left{(uint64_t)w, (uint64_t)walk->under_hwnd, wnd_relation((uint64_t)walk->under_hwnd, (uint64_t)w)};
    qw_send(w, WM_FOCUS_LOST, 0, (int64_t)(intptr_t)&left);
    wprop_remove((uint64_t)w, WPROP_POINTER_IN);  // also when its procedure kept the notice
    return 1;
}

}  // namespace

void gui_hover_leave_stale() {
    QwPoint p{};
    HoverLeaveWalk walk{0, qw_get_cursor_pos(&p) ? qw_window_from_point(p) : 0};
    if (walk.under_hwnd) walk.under = gui_find_window_object((uint64_t)walk.under_hwnd);
    gui_for_each_object(hover_leave_if_marked, &walk);
}
