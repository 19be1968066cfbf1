// The containers' window procedure, its state, focus and mouse part: the system commands (the
// user's sizing and moving loops with their positioning reasons, minimise, maximise and restore
// as StateChange), the system menu's items enabled as the object allows, activation giving the
// focus back to the window that had it (key 55), GotFocus and LostFocus of containers with the
// trace windows left out (query 2152), the State request 2135 and the first focusable child
// (2129); the mouse events of containers, Help, and the bars' hit tests.
#include "gui/windows/formproc.h"

#include <climits>
#include <vector>

#include "controls/commentwin.h"
#include "controls/tabbar.h"
#include "gui/create/create.h"
#include "gui/events/evqueue.h"
#include "gui/events/evsync.h"
#include "gui/geometry/layout.h"
#include "gui/geometry/rects.h"
#include "gui/geometry/relayout.h"
#include "gui/guiobj.h"
#include "gui/objlife.h"
#include "gui/props/coords.h"
#include "gui/props/scalarprops.h"
#include "gui/events/evmessage.h"
#include "gui/windows/ctlproc.h"
#include "gui/windows/focus.h"
#include "gui/windows/formkeys.h"
#include "gui/windows/repaint.h"
#include "gui/windows/navigate.h"
#include "gui/windows/winprops.h"
#include "gui/windows/winutil.h"
#include "host/window/classes.h"
#include "host/window/cursor.h"
#include "host/window/input.h"
#include "host/window/nonclient.h"
#include "ide/drag.h"
#include "ide/draghandles.h"
#include "session/layouts.h"
#include "session/winhelp.h"
#include "host/window/nonclient.h"
#include "session/layouts.h"
#include "gui/props/coords.h"

Word gui_user_moving = 0;

namespace {

const int EV_STATE_CHANGE = 35, EV_GOT_FOCUS = 40, EV_LOST_FOCUS = 41;
const int PROP_STATE = 64;
const int64_t REASON_USER_SIZES = 0, REASON_USER_MOVES = 3;

// The container a trace window last gave the focus to, until query 2152 reads it.
QwHwnd formsys_trace_focus = 0;

bool formsys_is_bar(int cls) { return cls == GC_TOOLBAR || cls == GC_STATUSBAR || cls == GC_TABBAR; }

bool formsys_has_mdi_client(Word g) {
    for (Word c = gui_first_child(g), n = gui_object_vector_length() + 1; c && n--; c = gui_next_sibling(c, 0))
        if (gui_object_class(c) == GC_MDICLIENT) return true;
    return false;
}

bool formsys_is_trace(uint64_t window) { return window && gui_trace_window_hook && gui_trace_window_hook(window); }

// The dock code's note that the user begins (1) or ends (0) sizing g: sent to every window of
// the tree; set when one took the sizing over.
bool formsys_sizing_note(QwHwnd h, uint64_t begins) {
    int taken = 0;
    QwHwnd stack[64];
    int n = 0;
    stack[n++] = h;
    while (n) {
        QwHwnd w = stack[--n];
        qw_send(w, FORMPROC_MSG_SIZING_NOTE, begins, begins ? (int64_t)(intptr_t)&taken : 0);
        for (QwHwnd c = qw_get_window(w, GW_CHILD); c && n < 64; c = qw_get_window(c, GW_HWNDNEXT)) stack[n++] = c;
    }
    return taken != 0;
}

// Minimise or maximise asked from the system menu or the caption: StateChange, and when no
// callback decides the State property.
void formsys_state_request(Word g, int state) {
    if (qdq_signal_event(EV_STATE_CHANGE, g, 0, state)) return;
    if (uint8_t *r = gui_object_find(g)) gui_apply_property(r, state, PROP_STATE);
}

int formsys_state(Word g) {
    uint8_t *r = gui_object_find(g);
    return r ? (int)((gui_rec_flags(r) & GF_STATE) >> GF_STATE_SHIFT) : 0;
}

}  // namespace

int qdq_can_dispatch() { return qdq_sync_allowed(); }

int qdq_can_move(Word index) { return qdq_configure_may_track(index, 0); }

Word gui_first_focusable(Word index) {
    for (Word c = gui_first_child(index), n = gui_object_vector_length() + 1; c && n--; c = gui_next_sibling(c, 0)) {
        uint8_t *r = gui_object_find(c);
        if (!r || !gui_kind_is_window(r[GREC_KIND]) || !(gui_rec_flags(r) & GF_ACTIVE)) continue;
        QwHwnd w = (QwHwnd)gui_object_hwnd(c);
        if (w && qw_is_window_visible(w) && qw_is_window_enabled(w)) return c;
    }
    return 0;
}

bool formproc_sys_command(Word g, QwHwnd h, uint64_t wp, int64_t lp, int64_t *answer) {
    *answer = 0;
    if (QwHwnd combo = qw_dropped_combo()) qw_send(combo, CB_SHOWDROPDOWN, 0, 0);
    comment_capture_hide();  // a Grid's comment holding the capture goes
    uint8_t *r = gui_object_find(g);
    if (!r || gui_quiet_change || formsys_is_bar(r[GREC_CLASS])) return false;
    uint32_t flags = gui_rec_flags(r);
    switch (wp & 0xFFF0) {
    case SC_SIZE:
        qw_update_window(h);
        // With full-window dragging a Configure callback would have to run while it cannot.
        if (!qdq_configure_may_track(g, 1)) return true;
        if (formsys_sizing_note(h, 1)) return true;
        *answer = formproc_pass_on(h, g, WM_SYSCOMMAND, wp, lp);
        return true;
    case SC_MOVE:
        qw_update_window(h);
        if (!(flags & GF_MOVEABLE) || !qdq_can_move(g)) return true;
        gui_user_moving = g;
        *answer = formproc_pass_on(h, g, WM_SYSCOMMAND, wp, lp);
        // The loop the command began holds the mark until it ends (WM_EXITSIZEMOVE).
        if (!qw_is_window(h) || (gui_user_sizing != g && gui_user_moving == g)) gui_user_moving = 0;
        return true;
    case SC_MINIMIZE: formsys_state_request(g, 1); return true;
    case SC_MAXIMIZE: formsys_state_request(g, 2); return true;
    case SC_MOUSEMENU:
        if (gui_object_class(gui_parent_index(g)) != GC_MDICLIENT) return false;
        [[fallthrough]];  // an MDI child's system menu button restores it
    case SC_RESTORE:
        if (!formsys_state(g)) return false;
        if (!qdq_signal_event(EV_STATE_CHANGE, g, 0, 0)) gui_restore_window(g);
        return true;
    case SC_KEYMENU: {
        // Without a menu bar Alt+letter is a mnemonic of the children; Alt+Space opens the system menu.
        if (qw_get_menu(h)) return false;
        char16_t c = char_upper((char16_t)lp);
        if (c == u' ') return false;
        if (c) gui_mnemonic_key(g, c, 0);
        return true;
    }
    default: return false;
    }
}

int64_t formproc_place(Word g, QwHwnd h, uint64_t reason, const QwRect *to) {
    uint8_t *r = gui_object_find(g);
    if (!r) return 0;
    uint64_t kept_reason = wprop_get(h, WPROP_PENDING_SHOW);
    wprop_remove(h, WPROP_PENDING_SHOW);
    bool quiet = gui_quiet_change;
    gui_quiet_change = true;
    if (!to) {
        if (r[GREC_CLASS] == GC_FORM && !formsys_state(g)) gui_replace_window(g);
    } else {
        bool move = reason != 1 && !(reason == 3 && r[GREC_CLASS] == GC_GROUP);
        bool restore = reason != 1 && reason != 2 && reason != 3 && reason != 9 && (gui_rec_flags(r) & GF_VISIBLE) &&
                       (qw_is_zoomed(h) || qw_is_iconic(h));
        if (reason == 2 || reason == 9) wnd_maximize(g);
        if (restore) wnd_restore(g);
        QwRect frame = *to, now;
        if ((r = gui_object_find(g))) window_rect_adjust(r, &frame, -1);
        if (move && !restore && reason != 2 && reason != 9 && reason != 3 && reason != 6) {
            wnd_rect_in_parent(h, &now);  // the program asks for where it already is
            move = !qw_equal_rect(&frame, &now);
        }
        if (move && gui_object_find(g)) gui_place_window(g, &frame, true);
        if (gui_object_find(g) && qw_is_window(h)) {
            gui_after_resize(g, nullptr);
            if ((r = gui_object_find(g))) layout_set_state(r, qw_is_zoomed(h) ? 2 : qw_is_iconic(h) ? 1 : 0);
        }
    }
    gui_quiet_change = quiet;
    if (kept_reason && qw_is_window(h)) wprop_set(h, WPROP_PENDING_SHOW, kept_reason);
    return 0;
}

void formproc_user_loop(Word g, QwHwnd h, bool entering) {
    if (entering) {
        int64_t reason = gui_user_moving == g ? REASON_USER_MOVES : REASON_USER_SIZES;
        wprop_set(h, WPROP_PENDING_SHOW, (uint64_t)reason + 1);
        gui_user_sizing = g;
        qdq_tracking_object = g;
        return;
    }
    bool sized = gui_user_moving != g;
    wprop_remove(h, WPROP_PENDING_SHOW);
    if (gui_user_sizing == g) gui_user_sizing = 0;
    if (gui_user_moving == g) gui_user_moving = 0;
    if (qdq_tracking_object == g) qdq_tracking_object = 0;
    if (sized && qw_is_window(h)) {
        formsys_sizing_note(h, 0);
        qw_update_window(h);
    }
}

void formproc_system_menu(Word g, QwMenu menu) {
    uint8_t *r = gui_object_find(g);
    if (!r || !menu || !gui_kind_is_window(r[GREC_KIND])) return;
    uint32_t flags = gui_rec_flags(r);
    if (((flags & GF_BORDER) >> 2) > 1) return;
    auto enable = [&](uint32_t command, bool on) { qw_enable_menu_item(menu, command, MF_BYCOMMAND | (on ? MF_ENABLED : MF_GRAYED)); };
    enable(SC_MOVE, flags & GF_MOVEABLE);
    enable(SC_MINIMIZE, flags & GF_MINBUTTON);
    enable(SC_MAXIMIZE, flags & GF_BIT11);
    enable(SC_SIZE, flags & GF_SIZEABLE);
}

int64_t formproc_activate(Word g, QwHwnd h, uint64_t wp) {
    int cls = gui_object_class(g);
    if (formsys_is_bar(cls) || cls == GC_SUBFORM) wnd_frame_changed(h);
    if (formsys_has_mdi_client(g)) return 0;
    uint32_t how = (uint32_t)(wp & 0xFFFF);
    if (how == WA_INACTIVE) {
        if (QwHwnd f = qw_get_focus(); f && (f == h || qw_is_child(h, f))) wprop_set(h, WPROP_KEPT_FOCUS, (uint64_t)f);
        return 0;
    }
    // A click counts only on the form itself: a click on a child gives that child the focus.
    if (how == WA_CLICKACTIVE) {
        QwPoint p;
        if (!qw_get_cursor_pos(&p) || qw_window_from_point(p) != h) return 0;
    }
    QwHwnd kept = (QwHwnd)wprop_get(h, WPROP_KEPT_FOCUS);
    if (kept && qw_is_window(kept) && (kept == h || qw_is_child(h, kept))) qw_set_focus(kept);
    return 0;
}

bool formproc_set_focus(Word g, QwHwnd h, uint64_t wp) {
    int cls = gui_object_class(g);
    if (cls == GC_TOOLBAR || cls == GC_STATUSBAR) {
        if (QwHwnd parent = qw_get_parent(h)) focus_if_same_thread((uint64_t)parent);
        return true;
    }
    // A focus from outside brings the object's current tab page forward.
    if (cls != GC_TABBAR && !(wp && qw_is_child(h, (QwHwnd)wp))) tab_show_current_page(g);
    if (!gui_object_find(g) || !qw_is_window(h)) return true;
    if ((QwHwnd)wp == h) return true;
    if (formsys_is_trace(wp)) {
        formsys_trace_focus = h;
        return true;
    }
    if (cls == GC_GROUP) return true;
    Word from = wp ? gui_find_window_object(wp) : 0;
    qdq_signal_event(EV_GOT_FOCUS, g, (int64_t)from, (int64_t)wp);
    return false;
}

void formproc_kill_focus(Word g, QwHwnd h, uint64_t wp) {
    int cls = gui_object_class(g);
    // The focus leaving the page and what it holds: the page shown inactive.
    if (cls != GC_GROUP && cls != GC_TABBAR && (!wp || ((QwHwnd)wp != h && !qw_is_child(h, (QwHwnd)wp))))
        tab_refresh_page(g, 1);
    if (!gui_object_find(g)) return;
    if (gui_object_class(g) == GC_GROUP || (QwHwnd)wp == h || formsys_is_trace(wp) || formsys_trace_focus == h) return;
    Word to = wp ? gui_find_window_object(wp) : 0;
    qdq_signal_event(EV_LOST_FOCUS, g, (int64_t)to, (int64_t)wp);
}

int64_t formproc_trace_focus_query() {
    int64_t was = formsys_trace_focus ? 1 : 0;
    formsys_trace_focus = 0;
    return was;
}

int64_t formproc_state_message(Word g, QwHwnd h, uint64_t wp, int64_t lp, bool *handled) {
    *handled = false;
    if ((int)wp == formsys_state(g) || wp > 2) return 0;
    *handled = true;
    gui_user_sizing = 1;
    if (wp == 0) {
        gui_restore_window(g);  // clears the mark
    } else {
        if (uint8_t *r = gui_object_find(g)) gui_apply_property(r, (int32_t)wp, PROP_STATE);
        gui_user_sizing = 0;
    }
    (void)h, (void)lp;
    return 0;
}

int64_t formproc_focus_first(Word g) {
    Word c = gui_first_focusable(g);
    if (c && gui_can_focus(c, 0)) focus_if_same_thread(gui_object_hwnd(c));
    return 0;
}

// ---- Mouse, help and hit tests ----

namespace {

const int EV_MOUSEUP = 2, EV_MOUSEDBLCLICK = 5, EV_HELP = 400;
const int32_t HELP_ON_WINDOW = 1, VK_F1_KEY = 0x70, VK_HELP_KEY = 0x2F, BAR_SIZING_EDGE = 4;

void formsys_close_dropped_combo() {
    if (QwHwnd combo = qw_dropped_combo()) qw_send(combo, CB_SHOWDROPDOWN, 0, 0);
}

}  // namespace

bool formproc_mouse(Word g, QwHwnd h, uint32_t msg, uint64_t wp, int64_t lp, int64_t *answer) {
    *answer = 0;
    switch (msg) {
    case WM_MOUSEMOVE: gui_mouse_event(g, EV_MOUSEMOVE, msg, wp, lp); return false;
    case WM_LBUTTONDOWN: case WM_RBUTTONDOWN: case WM_MBUTTONDOWN:
        formsys_close_dropped_combo();
        if (!gui_object_find(g)) return true;
        if (msg == WM_LBUTTONDOWN) {
            // A drawn child dragged from here, else the design-mode handles on the one under the
            // point that may be moved or sized.
            if (drag_start_at_cursor(g)) return true;
            draghandles_attach(gui_draggable_at(g, QwPoint{(int16_t)(lp & 0xFFFF), (int16_t)((lp >> 16) & 0xFFFF)}));
            if (!gui_object_find(g)) return true;
        }
        gui_mouse_event(g, EV_MOUSEDOWN, msg, wp, lp);
        return true;
    case WM_LBUTTONUP: case WM_RBUTTONUP: case WM_MBUTTONUP: gui_mouse_event(g, EV_MOUSEUP, msg, wp, lp); return false;
    case WM_LBUTTONDBLCLK: case WM_RBUTTONDBLCLK: case WM_MBUTTONDBLCLK:
        gui_mouse_event(g, EV_MOUSEDBLCLICK, msg, wp, lp);
        return true;
    case WM_MOUSEWHEEL: case WM_GUI_WHEEL: gui_mouse_wheel(g, msg, wp, lp); return true;
    case WM_GUI_MOUSE_MOVE: {
        QwPoint p{(int16_t)(lp & 0xFFFF), (int16_t)((lp >> 16) & 0xFFFF)};
        qw_client_to_screen(h, &p);
        qw_set_cursor_pos(p.x, p.y);
        *answer = formproc_pass_on(h, g, WM_MOUSEMOVE, wp, lp);
        return true;
    }
    case WM_NCLBUTTONDOWN:
        formsys_close_dropped_combo();
        if (gui_object_find(g) && (wp == HTBOTTOM || wp == HTTOP)) bar_rows_begin(g, h);
        return false;
    case WM_NCRBUTTONDOWN: case WM_NCMBUTTONDOWN: formsys_close_dropped_combo(); return false;
    default: return false;
    }
}

int gui_help_event(Word i, const QwHelpInfo *info) {
    Word parent = gui_parent_index(i);
    if (parent != GUI_ROOT && parent != gui_current_object_index()) return 0;
    if (!info || info->context_type != HELP_ON_WINDOW || !qw_is_window(info->item)) return 1;
    Word target = gui_window_object(info->item);
    if (!target || !gui_object_find(target)) return 1;
    QwPoint p = info->mouse;
    qw_screen_to_client(info->item, &p);
    bool key = (qw_get_key_state(VK_F1_KEY) & 0x8000) || (qw_get_key_state(VK_HELP_KEY) & 0x8000);
    if (!key) target = gui_child_for_event(target, p, EV_HELP);
    qdq_signal_event(EV_HELP, target, 0, p.y, p.x, key ? 1 : 0);
    return 1;
}

bool formproc_hit_test(Word g, QwHwnd h, int64_t lp, int64_t *answer) {
    uint8_t *r = gui_object_find(g);
    int cls = r ? r[GREC_CLASS] : 0;
    if (!formsys_is_bar(cls)) return false;
    QwPoint p{(int16_t)(lp & 0xFFFF), (int16_t)((lp >> 16) & 0xFFFF)};
    QwRect box;
    qw_get_window_rect(h, &box);
    // A bar docked along the Session's frame is sized by its inner edge.
    if (cls != GC_TABBAR && gui_session_bar_in_frame(r, cls)) {
        if (cls == GC_TOOLBAR && p.y >= box.bottom - BAR_SIZING_EDGE && p.y < box.bottom) {
            *answer = HTBOTTOM;
            return true;
        }
        if (cls == GC_STATUSBAR && p.y >= box.top && p.y < box.top + BAR_SIZING_EDGE) {
            *answer = HTTOP;
            return true;
        }
    }
    *answer = (gui_rec_flags(r) & GF_MOVEABLE) ? HTCAPTION : HTCLIENT;
    return true;
}

// ---- The rows of the Session's bars ----

namespace {
// The row list of the bar being sized, kept from the press until its end (1537).
std::vector<int32_t> formsys_rows;
QwHwnd formsys_rows_bar = 0;
}  // namespace

bool bar_rows_begin(Word g, QwHwnd h) {
    uint8_t *r = gui_object_find(g);
    int cls = r ? r[GREC_CLASS] : 0;
    if ((cls != GC_TOOLBAR && cls != GC_STATUSBAR) || !gui_session_bar_in_frame(r, cls)) return false;
    QwHwnd parent = qw_get_parent(h);
    if (!parent) return false;
    QwRect kids{INT32_MAX, INT32_MAX, INT32_MIN, INT32_MIN};
    int32_t high = children_bounds(g, &kids) ? qw_rect_height(kids) : 0;
    high += cls == GC_TOOLBAR ? 4 : 6;
    int32_t row = tallest_child(g);
    if (row < 1) row = high;
    int32_t n = high / row;
    QwRect box = gui_window_rect_in(parent, h);
    formsys_rows.assign(1, n + 2);
    if (cls == GC_TOOLBAR) {
        int32_t edge = gui_edge_border_width(gui_edge_style(g));
        formsys_rows.push_back(box.bottom - BAR_SIZING_EDGE);
        formsys_rows.push_back(box.top);
        for (int32_t k = 1; k <= n; k++) formsys_rows.push_back(box.top + 2 * edge + k * (row + 4));
    } else {
        QwRect client;
        qw_get_client_rect(parent, &client);
        formsys_rows.push_back(box.top);
        int32_t at = client.bottom - BAR_SIZING_EDGE;
        for (int32_t k = 0; k <= n; k++, at -= row + 6) formsys_rows.push_back(at);
    }
    formsys_rows_bar = h;
    qw_send(parent, BAR_MSG_ROWS, (uint64_t)h, (int64_t)(intptr_t)formsys_rows.data());
    return true;
}

int64_t bar_rows_end(Word g, QwHwnd h, int64_t edge) {
    uint8_t *r = gui_object_find(g);
    QwHwnd parent = qw_get_parent(h);
    if (r && parent && formsys_rows_bar == h) {
        QwRect box = gui_window_rect_in(parent, h);
        int32_t height = qw_rect_height(box);
        if (r[GREC_CLASS] == GC_TOOLBAR) height = (int32_t)edge + BAR_SIZING_EDGE - box.top;
        else height = box.bottom - (int32_t)edge, box.top = (int32_t)edge;
        if (height < 0) height = 0;
        qw_move_window(h, box.left, box.top, qw_rect_width(box), height, true);
        if (qw_is_window(parent)) qw_send(parent, BAR_MSG_ROWS_CHANGED, (uint64_t)h, 0);
    }
    formsys_rows.clear();
    formsys_rows_bar = 0;
    return 1;
}
