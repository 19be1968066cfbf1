// The window of an SM object (see smobj.h).
#include "gui/dialogs/smobj.h"

#include <algorithm>

#include "gui/create/create.h"
#include "gui/events/evinput.h"
#include "gui/events/evqueue.h"
#include "gui/events/evsync.h"
#include "gui/events/forms.h"
#include "gui/geometry/layout.h"
#include "gui/guiobj.h"
#include "gui/props/coords.h"
#include "gui/windows/formproc.h"
#include "gui/windows/winprops.h"
#include "host/draw/font.h"
#include "host/draw/gdi.h"
#include "host/draw/gdiobj.h"
#include "host/draw/syscolor.h"
#include "host/window/cursor.h"
#include "host/window/input.h"
#include "host/window/keyboard.h"
#include "session/layouts.h"
#include "session/winhelp.h"
#include "syserr.h"

namespace {

QwHwnd sm_screen = 0;                   // the one screen window
int32_t sm_cell_width = 0, sm_cell_height = 0;  // the cell the screen manager stored
std::vector<SmScreenKey> sm_keys;

const uint32_t SM_MSG_TAKE_FOCUS = 2145, SM_MSG_PLACE = 2025, SM_MSG_MOUSE_MOVE = 2159,
               SM_MSG_CHAR = 2144, SM_MSG_SYSCHAR = 2146, SM_MSG_KEYDOWN = 2148, SM_MSG_KEYUP = 2150;
const uint32_t SM_WM_MOUSEACTIVATE = 0x21, SM_WM_CONTEXTMENU = 0x7B, SM_WA_CLICKACTIVE = 2;
const int SM_EV_MOUSEUP = 2, SM_EV_MOUSEDBLCLICK = 5;

int32_t sm_shift_of(uint64_t keys) {
    return ((keys & MK_SHIFT) ? 1 : 0) | ((keys & MK_CONTROL) ? 2 : 0) | (qw_get_key_state(VK_MENU) < 0 ? 4 : 0);
}

void sm_mouse(Word i, int event, uint32_t msg, uint64_t wp, int64_t lp) {
    int32_t x = (int16_t)(lp & 0xFFFF), y = (int16_t)((lp >> 16) & 0xFFFF);
    qdq_signal_event(event, i, (int64_t)wp, msg, sm_shift_of(wp), y, x);
}

void sm_create_screen(QwHwnd h) {
    QwRect c{};
    qw_get_client_rect(h, &c);
    const char16_t *name = instance_class_name(u"QuorvaSM");
    if (!qw_class_exists(name)) gui_register_startup_classes();
    sm_screen = qw_create_window(0, name, u"", WS_CHILD | WS_VISIBLE, 0, 0, c.right, c.bottom, h, 1, 0);
}

void sm_size(Word i, QwHwnd h) {
    qw_invalidate_rect(h, nullptr, true);
    if (gui_quiet_change || !sm_screen || !qw_is_window(sm_screen)) return;
    sm_recentre_screen(h);
    QwRect r{};
    qw_get_window_rect(h, &r);
    QwHwnd parent = qw_get_parent(h);
    QwPoint a{r.left, r.top}, b{r.right, r.bottom};
    qw_screen_to_client(parent, &a);
    qw_screen_to_client(parent, &b);
    QwRect in_parent{a.x, a.y, b.x, b.y};
    qdq_configure_event(i, 0, &in_parent);
    if (gui_object_find(i)) gui_after_resize(i, &in_parent);
}

int64_t sm_focus_to_screen() {
    if (sm_screen) focus_if_same_thread(sm_screen);
    return 0;
}

}  // namespace

QwHwnd sm_main_screen_window() { return sm_screen && qw_is_window(sm_screen) ? sm_screen : 0; }

Word sm_object_of_screen() {
    QwHwnd s = sm_main_screen_window();
    return s ? gui_window_object(qw_get_parent(s)) : 0;
}

void sm_screen_set_cell(int32_t width, int32_t height) { sm_cell_width = width, sm_cell_height = height; }

void sm_screen_cell(int32_t *width, int32_t *height) {
    if (sm_cell_width > 0 && sm_cell_height > 0) {
        *width = sm_cell_width, *height = sm_cell_height;
        return;
    }
    QwTextMetric tm{};
    QwHdc dc = qw_get_dc(sm_main_screen_window());
    if (dc) {
        qw_get_text_metrics(dc, &tm);
        qw_release_dc(sm_main_screen_window(), dc);
    }
    *width = std::max(1, tm.tmMaxCharWidth);
    *height = std::max(1, tm.tmHeight + tm.tmExternalLeading);
}

void sm_recentre_screen(QwHwnd window) {
    QwHwnd s = sm_main_screen_window();
    QwRect c{};
    if (!s || qw_get_parent(s) != window || !qw_get_client_rect(window, &c)) return;
    int32_t w = c.right - c.left, h = c.bottom - c.top, cw = 1, lh = 1;
    if (w <= 0 || h <= 0) return;
    sm_screen_cell(&cw, &lh);
    qw_set_window_pos(s, 0, (w % cw) / 2, (h % lh) / 2, std::max(cw, w - w % cw), std::max(lh, h - h % lh),
                      SWP_NOREDRAW | SWP_NOZORDER);
}

int64_t sm_object_wndproc(QwHwnd h, uint32_t msg, uint64_t wp, int64_t lp) {
    if (sys_error_active()) return qw_def_window_proc(h, msg, wp, lp);
    if (msg == WM_NCCREATE) {
        if (lp > 0) gui_attach_hwnd(h, lp);
        return qw_def_window_proc(h, msg, wp, lp);
    }
    Word i = gui_window_object(h);
    switch (msg) {
    case WM_CREATE: sm_create_screen(h); return 0;
    case WM_DESTROY:
        if (sm_screen && qw_get_parent(sm_screen) == h) {
            qw_destroy_window(sm_screen);
            sm_screen = 0;
        }
        return 0;
    case WM_NCDESTROY: {
        int64_t answer = qw_def_window_proc(h, msg, wp, lp);
        wprop_remove_window(h);
        return answer;
    }
    case WM_SIZE: sm_size(i, h); return 0;
    case WM_ERASEBKGND: {
        QwRect c{};
        qw_get_client_rect(h, &c);
        qw_fill_rect((QwHdc)wp, &c, qw_get_sys_color_brush(COLOR_WINDOW));
        return 0;
    }
    case SM_WM_MOUSEACTIVATE:
        if (sm_screen && qw_get_ancestor_root(qw_get_focus()) != qw_get_ancestor_root(sm_screen))
            qw_send(sm_screen, WM_ACTIVATE, SM_WA_CLICKACTIVE, 0);
        return sm_focus_to_screen();
    case WM_SETFOCUS:
    case SM_MSG_TAKE_FOCUS: return sm_focus_to_screen();
    case WM_KEYDOWN:
    case WM_KEYUP:
        if (!gui_quiet_change && sm_screen) qw_send(sm_screen, msg == WM_KEYDOWN ? SM_MSG_KEYDOWN : SM_MSG_KEYUP, wp, lp);
        return 0;
    case SM_MSG_KEYDOWN:
    case SM_MSG_KEYUP:
        if (sm_screen) qw_send(sm_screen, msg, wp, lp);
        return 0;
    case SM_MSG_CHAR:
        if (sm_screen) qw_send(sm_screen, SM_MSG_KEYDOWN, (uint64_t)(qw_vk_key_scan((char16_t)wp) & 0xFF), lp);
        return 0;
    case SM_MSG_SYSCHAR: return sm_object_wndproc(h, WM_SYSCHAR, wp, lp);
    case WM_SYSCHAR: return 0;
    case WM_LBUTTONDOWN:
    case WM_RBUTTONDOWN:
    case WM_MBUTTONDOWN: sm_mouse(i, EV_MOUSEDOWN, msg, wp, lp); break;
    case WM_LBUTTONUP:
    case WM_RBUTTONUP:
    case WM_MBUTTONUP: sm_mouse(i, SM_EV_MOUSEUP, msg, wp, lp); break;
    case WM_LBUTTONDBLCLK:
    case WM_RBUTTONDBLCLK:
    case WM_MBUTTONDBLCLK: sm_mouse(i, SM_EV_MOUSEDBLCLICK, msg, wp, lp); break;
    case WM_DROPFILES: return 0;
    case SM_MSG_BLACKEN:
        if (sm_screen) {
            QwRect c{};
            qw_get_client_rect(sm_screen, &c);
            if (QwHdc dc = qw_get_dc(sm_screen)) {
                qw_fill_rect(dc, &c, qw_get_stock_object(BLACK_BRUSH));
                qw_release_dc(sm_screen, dc);
            }
        }
        return 0;
    case SM_MSG_DRAG_HANDLES: return 0;
    case SM_MSG_PLACE:
        if (gui_quiet_change) {
            if (lp) {
                const QwRect *r = (const QwRect *)(intptr_t)lp;
                qw_move_window(h, r->left, r->top, r->right - r->left, r->bottom - r->top, true);
            } else if (uint8_t *r = gui_object_find(i)) {
                QwRect at = gui_pixel_extent(r);
                qw_move_window(h, at.left, at.top, at.right - at.left, at.bottom - at.top, true);
            }
        }
        sm_recentre_screen(h);
        return 0;
    case SM_MSG_RECENTRE: sm_recentre_screen(h); return 0;
    case SM_MSG_MOUSE_MOVE: return qw_def_window_proc(h, WM_MOUSEMOVE, wp, lp);
    case WM_FOCUS_GAINED:
    case WM_FOCUS_LOST: {
        const FocusNotice *n = (const FocusNotice *)(intptr_t)lp;
        if (n && (QwHwnd)n->other != sm_screen && i)
            qdq_signal_event(msg == WM_FOCUS_GAINED ? EV_MOUSEENTER : EV_MOUSELEAVE, i,
                             (int64_t)gui_window_object(n->other), n->relation);
        return 1;
    }
    case SM_WM_CONTEXTMENU: return 1;
    case GUI_MSG_OBJECT_OF: return (int64_t)i;
    default: break;
    }
    return qw_def_window_proc(h, msg, wp, lp);
}

int64_t sm_screen_stand_in_proc(QwHwnd h, uint32_t msg, uint64_t wp, int64_t lp) {
    if (msg == SM_MSG_KEYDOWN || msg == SM_MSG_KEYUP) {
        sm_keys.push_back(SmScreenKey{msg, wp});
        return 0;
    }
    return qw_def_window_proc(h, msg, wp, lp);
}

std::vector<SmScreenKey> &sm_screen_keys() { return sm_keys; }
