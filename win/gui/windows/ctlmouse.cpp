// The mouse of the controls (see ctlproc.h).
//
// A mouse message is raised as its event; when no callback decides, its deferred form (the
// program's private number) is sent to the window at once, else the framework sends it when
// the callback lets the default action run. The deferred messages are then carried out: passed
// on to the control as the messages they stand for, except for Buttons, whose pushed look,
// capture and click are the program's own.
//
// Routines: gui_control_mouse, gui_mouse_event, gui_mouse_wheel, gui_child_for_event, gui_draggable_at,
// gui_context_menu_target, gui_child_cursor, gui_object_at_screen_point, gui_context_menu_event,
// combo_forward_mouse, gui_resume_scroll_click; ctlmouse_press and ctlmouse_release (a
// Button's deferred press and release), ctlmouse_track (the pushed look following the pointer
// while the Button holds the capture).
#include "gui/windows/ctlproc.h"

#include <algorithm>
#include <chrono>
#include <thread>

#include "controls/views/lvtv.h"

#include "gui/events/evinput.h"
#include "gui/events/evqueue.h"
#include "gui/events/forms.h"
#include "gui/grid/model/model.h"
#include "gui/grid/window/helpers.h"
#include "gui/grid/window/mouse.h"
#include "gui/guiobj.h"
#include "gui/menus/popup.h"
#include "gui/objlife.h"
#include "gui/windows/focus.h"
#include "gui/windows/navigate.h"
#include "gui/windows/winprops.h"
#include "gui/windows/winutil.h"
#include "host/controls/comctl.h"
#include "host/window/classes.h"
#include "host/window/cursor.h"
#include "host/window/input.h"
#include "host/window/msgloop.h"
#include "host/window/nonclient.h"
#include "ide/drag.h"
#include "ide/draghandles.h"
#include "session/layouts.h"
#include "session/winhelp.h"
#include "gui/create/create.h"

namespace {

const int CTLMOUSE_EV_UP = 2, CTLMOUSE_EV_DBLCLICK = 5, CTLMOUSE_EV_WHEEL = 8, CTLMOUSE_EV_CONTEXT_MENU = 410,
          CTLMOUSE_EV_FRAME_CONTEXT_MENU = 411;
const uint32_t CTLMOUSE_MOVEABLE = 0x1, CTLMOUSE_SIZEABLE = 0x2;  // flags bits
const int CTLMOUSE_GC_COLORBUTTON = 73;
const int CTLMOUSE_TOGGLE = 1, CTLMOUSE_CHECK = 2, CTLMOUSE_RADIO = 3, CTLMOUSE_SPLIT = 58;
const uint32_t CTLMOUSE_DEFERRED_MOVE = 2137, CTLMOUSE_DEFERRED_LDOWN = 2138, CTLMOUSE_DEFERRED_LUP = 2141,
               CTLMOUSE_MOVE_POINTER = 2159, CTLMOUSE_DEFERRED_WHEEL = 2228;

// The last MouseMove raised: its object and point.
Word ctlmouse_last_object = 0;
int64_t ctlmouse_last_point = -1;
// Whether the pointer was over the Button that holds the capture.
QwHwnd ctlmouse_tracked = 0;
bool ctlmouse_over = false;

QwPoint ctlmouse_point(int64_t lp) { return QwPoint{(int16_t)(lp & 0xFFFF), (int16_t)((lp >> 16) & 0xFFFF)}; }

bool ctlmouse_inside(QwHwnd h, int64_t lp) {
    QwRect c;
    QwPoint p = ctlmouse_point(lp);
    return qw_get_client_rect(h, &c) && p.x >= c.left && p.x < c.right && p.y >= c.top && p.y < c.bottom;
}

bool ctlmouse_is_button(int cls) { return cls == GC_BUTTON || cls == CTLMOUSE_GC_COLORBUTTON; }

int ctlmouse_state(const uint8_t *r) { return (int)((gui_rec_flags(r) & GF_STATE) >> GF_STATE_SHIFT); }

void ctlmouse_release_capture(QwHwnd h) {
    if (qw_get_capture() == h) qw_release_capture();
    if (ctlmouse_tracked == h) ctlmouse_tracked = 0;
}

// The deferred form of a plain mouse message sent at once.
int64_t ctlmouse_send_deferred(QwHwnd h, uint32_t msg, uint64_t wp, int64_t lp) {
    for (int32_t d = 2137; d <= 2228; d++)
        if (qdq_map_deferred_message(d) == (int32_t)msg) return qw_send(h, (uint32_t)d, wp, lp);
    return 0;
}

// The deferred press of a Button: pushed look, capture, focus.
void ctlmouse_press(Word i, QwHwnd h) {
    wprop_set(h, WPROP_PRESSED_INSIDE, 1);
    qw_set_capture(h);
    ctlmouse_tracked = h;
    ctlmouse_over = true;
    qw_send(h, CTL_MSG_PUSHED, 1, 0);
    if (gui_object_find(i) && gui_can_focus(i, 0)) focus_if_same_thread((uint64_t)h);
}

// The deferred release of a Button: a click when it was pressed inside and the pointer is
// still over it.
int64_t ctlmouse_release(Word i, uint8_t *r, QwHwnd h, int64_t lp) {
    bool pressed = wprop_get(h, WPROP_PRESSED_INSIDE) != 0;
    wprop_remove(h, WPROP_PRESSED_INSIDE);
    if (!pressed || !ctlmouse_inside(h, lp)) {
        if (pressed) qw_send(h, CTL_MSG_PUSHED, 0, 0);
        return 0;
    }
    qw_send(h, CTL_MSG_PUSHED, 0, 0);
    if (!(r = gui_object_find(i))) return 0;
    int style = r[GREC_STYLE];
    bool in_grid = gui_parent_class(r) == GC_GRID;
    if (r[GREC_CLASS] == GC_BUTTON && (style == CTLMOUSE_TOGGLE || style == CTLMOUSE_CHECK || (style == CTLMOUSE_RADIO && in_grid)))
        qw_send(h, BM_SETCHECK, ctlmouse_state(r) ? 0 : 1, 0);
    else if (r[GREC_CLASS] == GC_BUTTON && style == CTLMOUSE_RADIO && !ctlmouse_state(r))
        qw_send(h, BM_SETCHECK, 1, 0);
    // Sent, as the system's buttons do: a click heard before a close request is the form's
    // Select before its Close.
    if (gui_object_find(i))
        if (QwHwnd parent = qw_get_parent(h)) qw_send(parent, WM_COMMAND, (uint64_t)(i & 0xFFFF), (int64_t)h);
    return 0;
}

// While a Button holds the capture its pushed look follows the pointer.
void ctlmouse_track(QwHwnd h, int64_t lp) {
    bool over = ctlmouse_inside(h, lp);
    if (ctlmouse_tracked == h && over == ctlmouse_over) return;
    ctlmouse_tracked = h;
    ctlmouse_over = over;
    qw_send(h, CTL_MSG_PUSHED, over ? 1 : 0, 0);
}

// The deferred left press: a button-up that came while it was held back follows it, unless the
// object takes MouseUp itself.
void ctlmouse_overtaken(Word i, QwHwnd h, int64_t lp) {
    if (!wprop_get(h, WPROP_UP_OVERTOOK)) return;
    wprop_remove(h, WPROP_UP_OVERTOOK);
    if (qdq_event_action(i, CTLMOUSE_EV_UP) == 0) qw_post(h, CTLMOUSE_DEFERRED_LUP, 0, lp);
}

// The event gui_child_for_event looks for (the hit test's filter takes a plain procedure).
int ctlmouse_wanted_event = 0;
bool ctlmouse_binds_wanted(Word c) { return qdq_event_action(c, ctlmouse_wanted_event) != 0; }

}  // namespace

Word gui_child_for_event(Word i, QwPoint point, int event) {
    ctlmouse_wanted_event = event;
    Word c = gui_child_at_point(i, point, ctlmouse_binds_wanted);
    return c ? c : i;
}

Word gui_draggable_at(Word i, QwPoint point) {
    Word c = gui_child_at_point(i, point, [](Word o) {
        uint8_t *r = gui_object_find(o);
        return r && (gui_rec_flags(r) & (CTLMOUSE_MOVEABLE | CTLMOUSE_SIZEABLE)) != 0;
    });
    return c ? c : i;
}

Word gui_context_menu_target(Word i, QwPoint point) {
    Word c = gui_child_at_point(i, point, [](Word o) { return qdq_event_action(o, CTLMOUSE_EV_CONTEXT_MENU) != 0; });
    if (!c) c = i;
    return qdq_event_action(c, CTLMOUSE_EV_CONTEXT_MENU) != 0 ? c : 0;
}

uint64_t gui_child_cursor(Word i) {
    QwPoint p;
    QwHwnd h = (QwHwnd)gui_object_hwnd(i);
    if (!h || !qw_get_cursor_pos(&p)) return 0;
    qw_screen_to_client(h, &p);
    Word c = gui_child_at_point(i, p, nullptr);
    return c && c != i ? gui_held_value(c, GS_CURSOR) : 0;
}

GuiScreenHit gui_object_at_screen_point(QwPoint screen) {
    GuiScreenHit hit{};
    hit.deepest = qw_window_from_point(screen);
    if (!hit.deepest) return hit;
    hit.window = qw_get_ancestor_root(hit.deepest);
    hit.object = gui_find_window_object((uint64_t)hit.deepest);
    if (!hit.object) return hit;
    QwPoint p = screen;
    qw_screen_to_client((QwHwnd)gui_object_hwnd(hit.object), &p);
    Word c = gui_child_at_point(hit.object, p, nullptr);
    hit.child = c ? c : hit.object;
    return hit;
}

int gui_context_menu_default = 0;

int gui_context_menu_event(Word i, int64_t point, int raise) {
    if (gui_context_menu_default) return 0;
    uint8_t *r = gui_object_find(i);
    if (!r) return 0;
    bool keyboard = point == -1;
    QwPoint screen{(int16_t)(point & 0xFFFF), (int16_t)((point >> 16) & 0xFFFF)};
    if (keyboard) qw_get_cursor_pos(&screen);
    int event = CTLMOUSE_EV_CONTEXT_MENU;
    Word host = r[GREC_KIND] == GK_WINDOW ? i : gui_window_ancestor(i);
    QwHwnd h = (QwHwnd)gui_object_hwnd(host);
    if (r[GREC_KIND] == GK_WINDOW && h && !keyboard) {
        int64_t part = qw_send(h, WM_NCHITTEST, 0, (int64_t)(((uint32_t)(uint16_t)screen.y << 16) | (uint16_t)screen.x));
        if (part != HTCLIENT && part != HTNOWHERE) event = CTLMOUSE_EV_FRAME_CONTEXT_MENU;
    }
    if (!qdq_action_queues(qdq_event_action(i, event))) return 0;
    if (raise) {
        QwPoint client = screen;
        if (h) qw_screen_to_client(h, &client);
        qdq_signal_event(event, i, (int64_t)i, client.y, client.x);
    }
    return 1;
}

int gui_mouse_event(Word i, int event, uint32_t msg, uint64_t wp, int64_t lp) {
    if (event == EV_MOUSEMOVE) {
        if (i == ctlmouse_last_object && lp == ctlmouse_last_point) return 1;
        ctlmouse_last_object = i;
        ctlmouse_last_point = lp;
    }
    QwPoint p = ctlmouse_point(lp);
    Word target = gui_child_for_event(i, p, event);
    return qdq_signal_event(event, target, (int64_t)wp, msg, gui_shift_from_keyflags((uint32_t)wp), p.y, p.x);
}

int gui_mouse_wheel(Word i, uint32_t msg, uint64_t wp, int64_t lp) {
    QwHwnd h = (QwHwnd)gui_object_hwnd(i);
    QwPoint p = ctlmouse_point(lp);
    qw_screen_to_client(h, &p);
    Word target = gui_child_for_event(i, p, CTLMOUSE_EV_WHEEL);
    if (msg == CTLMOUSE_DEFERRED_WHEEL) {
        Word grid = grid_wheel_target(target);
        wheel_scroll(grid ? grid_window(grid) : (QwHwnd)gui_object_hwnd(target), wp);
        return 1;
    }
    uint8_t *r = gui_object_find(target);
    if (r && !(gui_rec_flags(r) & GF_DISABLED) && qdq_event_action(target, CTLMOUSE_EV_WHEEL) != 0 &&
        qdq_signal_event(CTLMOUSE_EV_WHEEL, target, (int16_t)((wp >> 16) & 0xFFFF), gui_shift_from_keyflags((uint32_t)wp),
                         (int64_t)(wp & 0xFFFF), p.y, p.x))
        return 1;
    // Nothing decides: the wheel's own handling at once, a ComboEx's by its inner combo.
    if (r && r[GREC_CLASS] == GC_COMBOEX)
        if (QwHwnd inner = (QwHwnd)qw_send(h, CBEM_GETCOMBOCONTROL, 0, 0)) h = inner;
    qw_send(h, CTLMOUSE_DEFERRED_WHEEL, wp, lp);
    return 1;
}

int gui_mouse_forwarded = 0;

int combo_forward_mouse(Word i, QwHwnd h, uint32_t msg, uint64_t wp, int64_t lp) {
    if (gui_object_class(i) != GC_COMBO) return 0;
    QwPoint p = ctlmouse_point(lp);
    qw_client_to_screen(h, &p);
    QwHwnd under = qw_window_from_point(p);
    if (!under || under == h || !qw_is_child(h, under)) return 0;
    qw_screen_to_client(under, &p);
    bool quiet = gui_quiet_change;
    gui_quiet_change = true;
    gui_mouse_forwarded++;
    qw_send(under, msg, wp, (int64_t)(((uint32_t)(uint16_t)p.y << 16) | (uint16_t)p.x));
    gui_mouse_forwarded--;
    gui_quiet_change = quiet;
    return 1;
}

void gui_resume_scroll_click(QwHwnd w, uint64_t start) {
    const uint64_t DELAY = 150, STEP = 10;
    for (;;) {
        if (qw_get_key_state(VK_LBUTTON) >= 0) return;
        uint64_t now = qw_now_ms();
        if (now < start || now - start >= DELAY) break;  // the counter wrapped, or the time is up
        uint64_t left = std::min(DELAY - (now - start), STEP);
        if (qw_clock_is_virtual()) qw_clock_advance(left);
        else std::this_thread::sleep_for(std::chrono::milliseconds(left));
    }
    QwPoint p;
    if (!qw_is_window(w) || !qw_get_cursor_pos(&p) || qw_window_from_point(p) != w) return;
    Word o = gui_window_object(w);
    if (o && gui_object_class(o) == GC_SCROLL) {
        qw_screen_to_client(w, &p);
        qw_send(w, WM_LBUTTONDOWN, 0, (int64_t)(((uint32_t)(uint16_t)p.y << 16) | (uint16_t)p.x));
        return;
    }
    int64_t at = (int64_t)(((uint32_t)(uint16_t)p.y << 16) | (uint16_t)p.x);
    int64_t part = qw_send(w, WM_NCHITTEST, 0, at);
    if (part == HTHSCROLL || part == HTVSCROLL) qw_send(w, WM_NCLBUTTONDOWN, (uint64_t)part, at);
}

// A deferred button message of a TreeView, ListView or Calendar (already mapped back): the
// control's own handling, then ItemDown, ItemUp or ItemDblClick for the item under the point, or
// the Calendar's events. A right press is the control's with no ContextMenu raised meanwhile.
int64_t ctlmouse_views(Word i, int cls, QwWndProc base, QwHwnd h, uint32_t msg, uint64_t wp, int64_t lp) {
    if (cls == GC_CALENDAR) {
        if (msg == WM_LBUTTONDOWN && gui_can_focus(i, 0)) focus_if_same_thread((uint64_t)h);
        calendar_mouse_event(i, msg, wp, lp);
        return qw_is_window(h) ? gui_control_pass_on(base, h, msg, wp, lp) : 0;
    }
    if (cls == GC_TREEVIEW && msg == WM_LBUTTONDOWN) tv_select_at(i, lp);
    bool right = msg == WM_RBUTTONDOWN || msg == WM_MBUTTONDOWN;
    if (right) gui_context_menu_default++;
    int64_t answer = gui_control_pass_on(base, h, msg, wp, lp);
    if (right) gui_context_menu_default--;
    if (gui_object_find(i) && qw_is_window(h)) lvtv_item_mouse_event(i, msg, lp);
    return answer;
}

bool ctlmouse_is_view(int cls) { return cls == GC_TREEVIEW || cls == GC_LISTVIEW || cls == GC_CALENDAR; }

int64_t gui_control_mouse(Word i, QwWndProc base, QwHwnd h, uint32_t msg, uint64_t wp, int64_t lp) {
    uint8_t *r = gui_object_find(i);
    if (!r) return gui_control_pass_on(base, h, msg, wp, lp);
    int cls = r[GREC_CLASS];
    bool simple_combo = cls == GC_COMBO && r[GREC_STYLE] == 9;
    bool in_grid = gui_parent_class(r) == GC_GRID;
    switch (msg) {
    case WM_TIMER: case WM_FOCUS_GAINED: case WM_FOCUS_LOST:
        if (gui_hover_handler(i, msg, wp, lp) || msg != WM_TIMER) return 0;
        break;
    case WM_MOUSEMOVE:
        // A drag that leaves a Grid's input goes on as the Grid's.
        if (in_grid && qw_get_capture() == h && grid_input_capture_release(i, wp, lp)) break;
        if (!gui_mouse_event(i, EV_MOUSEMOVE, msg, wp, lp)) qw_send(h, CTLMOUSE_DEFERRED_MOVE, wp, lp);
        return 0;
    case WM_NCLBUTTONDOWN:
        if (drag_start_at_cursor(i)) return 0;
        break;
    case WM_LBUTTONDOWN: case WM_RBUTTONDOWN: case WM_MBUTTONDOWN:
        if (msg == WM_LBUTTONDOWN) {
            wprop_remove(h, WPROP_UP_OVERTOOK);
            if (drag_start_at_cursor(i)) return 0;
            draghandles_attach(i);  // a design-mode selection when the object may be sized
            if (!gui_object_find(i)) return 0;
        }
        gui_hover_handler(i, msg, wp, lp);
        if (!gui_mouse_event(i, EV_MOUSEDOWN, msg, wp, lp)) ctlmouse_send_deferred(h, msg, wp, lp);
        return 0;
    case WM_LBUTTONUP:
        if (lp == -1) break;
        if (!(gui_rec_flags(r) & GF_DISABLED)) wprop_set(h, WPROP_UP_OVERTOOK, 1);
        else wprop_remove(h, WPROP_UP_OVERTOOK);
        if (cls == GC_LIST || ((cls == GC_COMBO || cls == GC_COMBOEX) && !simple_combo)) {
            gui_mouse_event(i, CTLMOUSE_EV_UP, msg, wp, lp);
            break;
        }
        if (!gui_mouse_event(i, CTLMOUSE_EV_UP, msg, wp, lp)) qw_send(h, CTLMOUSE_DEFERRED_LUP, wp, lp);
        else ctlmouse_release_capture(h);
        return 0;
    case WM_RBUTTONUP: case WM_MBUTTONUP:
        if (!gui_mouse_event(i, CTLMOUSE_EV_UP, msg, wp, lp)) ctlmouse_send_deferred(h, msg, wp, lp);
        return 0;
    case WM_LBUTTONDBLCLK: case WM_RBUTTONDBLCLK: case WM_MBUTTONDBLCLK:
        if (gui_mouse_event(i, CTLMOUSE_EV_DBLCLICK, msg, wp, lp)) return 0;
        if (ctlmouse_is_button(cls) || cls == GC_TREEVIEW || cls == GC_LISTVIEW || cls == GC_CALENDAR) {
            ctlmouse_send_deferred(h, msg, wp, lp);
            return 0;
        }
        if (cls == GC_COMBO && combo_forward_mouse(i, h, msg, wp, lp)) return 0;
        break;
    case WM_MOUSEWHEEL: gui_mouse_wheel(i, msg, wp, lp); return 0;
    case CTLMOUSE_DEFERRED_MOVE:
        if (ctlmouse_is_button(cls) && qw_get_capture() == h && gui_parent_class(r) != GC_GRID) {
            ctlmouse_track(h, lp);
            return 0;
        }
        if (cls == GC_CALENDAR) calendar_mouse_event(i, WM_MOUSEMOVE, wp, lp);
        if (combo_forward_mouse(i, h, WM_MOUSEMOVE, wp, lp)) return 0;
        msg = WM_MOUSEMOVE;
        break;
    case CTLMOUSE_DEFERRED_LDOWN: {
        bool pushed = ctlmouse_is_button(cls) && !(cls == GC_BUTTON && r[GREC_STYLE] == CTLMOUSE_SPLIT);
        if (!pushed && cls != GC_DATETIMEPICKER && cls != GC_COMBOEX && cls != GC_COMBO && cls != GC_LIST) qw_set_capture(h);
        if (in_grid) {
            mouse_forward_to_parent(h, WM_LBUTTONDOWN, lp);
            if (!gui_object_find(i) || !qw_is_window(h)) return 0;
        }
        if (pushed) {
            ctlmouse_press(i, h);
            if (gui_object_find(i)) ctlmouse_overtaken(i, h, lp);
            return 0;
        }
        ctlmouse_overtaken(i, h, lp);
        if (ctlmouse_is_view(cls)) return ctlmouse_views(i, cls, base, h, WM_LBUTTONDOWN, wp, lp);
        if (combo_forward_mouse(i, h, WM_LBUTTONDOWN, wp, lp)) return 0;
        msg = WM_LBUTTONDOWN;
        break;
    }
    case CTLMOUSE_DEFERRED_LUP:
        if (cls == GC_BUTTON && r[GREC_STYLE] == CTLMOUSE_SPLIT) {
            msg = WM_LBUTTONUP;
            break;
        }
        if (cls != GC_LIST && cls != GC_COMBO && cls != GC_CALENDAR && cls != GC_COMBOEX) ctlmouse_release_capture(h);
        if (combo_forward_mouse(i, h, WM_LBUTTONUP, wp, lp)) return 0;
        if (ctlmouse_is_button(cls)) return ctlmouse_release(i, r, h, lp);
        if (cls == GC_STATIC || cls == GC_LABEL) return 0;
        if (in_grid && cls != GC_COMBO) {
            mouse_forward_to_parent(h, WM_LBUTTONUP, lp);
            if (!gui_object_find(i) || !qw_is_window(h)) return 0;
        }
        if (ctlmouse_is_view(cls)) return ctlmouse_views(i, cls, base, h, WM_LBUTTONUP, wp, lp);
        msg = WM_LBUTTONUP;
        break;
    case CTL_MSG_RELEASE_CAPTURE: ctlmouse_release_capture(h); return 0;
    case CTLMOUSE_MOVE_POINTER: {
        QwPoint p = ctlmouse_point(lp);
        qw_client_to_screen(h, &p);
        qw_set_cursor_pos(p.x, p.y);
        msg = WM_MOUSEMOVE;
        break;
    }
    case 2172:
        if (ctlmouse_is_button(cls)) {
            qw_send(h, CTLMOUSE_DEFERRED_LDOWN, wp, lp);
            return 0;
        }
        msg = WM_LBUTTONDBLCLK;
        if (in_grid) {
            mouse_forward_to_parent(h, msg, lp);
            if (!gui_object_find(i) || !qw_is_window(h)) return 0;
        }
        if (ctlmouse_is_view(cls)) return ctlmouse_views(i, cls, base, h, msg, wp, lp);
        break;
    case CTLMOUSE_DEFERRED_WHEEL:
        // An open list takes the wheel itself; a Grid's input control hands it to the Grid.
        if (!qw_dropped_combo() && grid_wheel_target(i)) {
            gui_mouse_wheel(i, msg, wp, lp);
            break;
        }
        msg = WM_MOUSEWHEEL;
        break;
    default:
        if (msg > WM_USER)
            if (int32_t plain = qdq_map_deferred_message((int32_t)msg)) {
                msg = (uint32_t)plain;
                if (in_grid && msg >= WM_LBUTTONDOWN && msg <= WM_MBUTTONDBLCLK) {
                    mouse_forward_to_parent(h, msg, lp);
                    if (!gui_object_find(i) || !qw_is_window(h)) return 0;
                }
                if (ctlmouse_is_view(cls)) return ctlmouse_views(i, cls, base, h, msg, wp, lp);
            }
        break;
    }
    return gui_control_pass_on(base, h, msg, wp, lp);
}
