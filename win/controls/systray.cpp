// The SysTrayItem's hidden window and its notification-area item. See systray.h.
#include "controls/systray.h"

#include <cstring>

#include "controls/textconv.h"
#include "controls/tips.h"
#include "gui/create/create.h"
#include "gui/events/evqueue.h"
#include "gui/objlife.h"
#include "gui/objservices.h"
#include "gui/windows/winprops.h"
#include "host/system/shelltray.h"
#include "host/window/classes.h"
#include "host/window/input.h"
#include "host/window/msgloop.h"
#include "host/window/popupmenu.h"
#include "session/winhelp.h"

namespace {

constexpr int EV_MOUSEUP = 2, EV_MOUSEDBLCLICK = 5;

QwNotifyIconData systray_data(QwHwnd window, Word index) {
    QwNotifyIconData d;
    memset(&d, 0, sizeof d);
    d.cbSize = sizeof d;
    d.hWnd = window;
    d.uID = (uint32_t)index;
    return d;
}

QwHwnd systray_hidden_owner() { return (QwHwnd)hidden_parent_window(); }

// The pop-up menu at the cursor when the object's Popup names a Menu with a menu of its own.
void systray_popup(QwHwnd window) {
    Word index = gui_window_object(window);
    Word menu = gui_index_of_value(gui_held_value(index, GS_POPUP));
    if (!menu || gui_object_class(menu) != GC_MENU) return;
    QwMenu m = (QwMenu)gui_object_hwnd(menu);
    if (!m) return;
    QwPoint p{0, 0};
    qw_get_cursor_pos(&p);
    QwHwnd owner = systray_hidden_owner();
    qw_set_active_window(window);
    qw_track_popup_menu(m, TPM_LEFTBUTTON, p.x, p.y, owner);
    qw_post(owner, WM_NULL, 0, 0);
}

void systray_callback(QwHwnd h, uint32_t notice) {
    switch (notice) {
    case WM_MOUSEMOVE: systray_mouse_event(EV_MOUSEMOVE, h, notice); break;
    case WM_LBUTTONDOWN:
        if (!systray_mouse_event(EV_MOUSEDOWN, h, notice)) qw_send(h, SYSTRAY_WM_POPUP, 0, 0);
        break;
    case WM_RBUTTONDOWN: case WM_MBUTTONDOWN: systray_mouse_event(EV_MOUSEDOWN, h, notice); break;
    case WM_LBUTTONUP: case WM_RBUTTONUP: case WM_MBUTTONUP: systray_mouse_event(EV_MOUSEUP, h, notice); break;
    case WM_LBUTTONDBLCLK: case WM_RBUTTONDBLCLK: case WM_MBUTTONDBLCLK:
        systray_mouse_event(EV_MOUSEDBLCLICK, h, notice);
        break;
    case NIN_BALLOONSHOW: case NIN_BALLOONHIDE: case NIN_BALLOONTIMEOUT: case NIN_BALLOONUSERCLICK:
        systray_plain_event(861 + (int)(notice - NIN_BALLOONSHOW), h);  // BalloonShow…BalloonUserClick
        break;
    default: break;
    }
}

}  // namespace

bool systray_notify(uint32_t message, QwHwnd window, Word index) {
    QwNotifyIconData d = systray_data(window, index);
    d.uFlags = NIF_MESSAGE;
    d.uCallbackMessage = SYSTRAY_WM_CALLBACK;
    return qw_shell_notify_icon(message, &d);
}

int systray_set_icon(QwHwnd window, Word index, uint64_t icon) {
    QwNotifyIconData d = systray_data(window, index);
    d.uFlags = NIF_ICON;
    d.hIcon = (QwGdiObj)icon;
    qw_shell_notify_icon(NIM_MODIFY, &d);
    return 1;
}

void systray_set_tip(QwHwnd window, Word index, Word text) {
    QwNotifyIconData d = systray_data(window, index);
    d.uFlags = NIF_TIP;
    if (ws_is_block(text)) gui_text_to_wide(text, d.szTip, SYSTRAY_TIP_MAX + 1);
    qw_shell_notify_icon(NIM_MODIFY, &d);
}

bool systray_show_balloon(QwHwnd window, Word index, const char16_t *text, const char16_t *title, uint32_t flags,
                          uint64_t icon, uint32_t info_flags) {
    QwNotifyIconData d = systray_data(window, index);
    d.uFlags = NIF_MESSAGE | NIF_INFO;
    d.uCallbackMessage = SYSTRAY_WM_CALLBACK;
    for (int i = 0; i < SYSTRAY_INFO_MAX && text && text[i]; i++) d.szInfo[i] = text[i];
    for (int i = 0; i < SYSTRAY_TITLE_MAX && title && title[i]; i++) d.szInfoTitle[i] = title[i];
    d.dwInfoFlags = info_flags & ~0xFu;
    if (icon) {
        d.dwInfoFlags |= NIIF_USER;
        d.hBalloonIcon = (QwGdiObj)icon;
    } else {
        d.dwInfoFlags |= flags & 0xF;
    }
    return qw_shell_notify_icon(NIM_MODIFY, &d);
}

int systray_mouse_event(int event, QwHwnd window, uint32_t mouse_message) {
    int32_t shift = (qw_get_key_state(VK_SHIFT) < 0 ? 1 : 0) | (qw_get_key_state(VK_CONTROL) < 0 ? 2 : 0) |
                    (qw_get_key_state(VK_MENU) < 0 ? 4 : 0);
    return qdq_signal_event(event, gui_window_object(window), 0, mouse_message, shift);
}

int systray_plain_event(int event, QwHwnd window) { return qdq_signal_event(event, gui_window_object(window)); }

int64_t systray_wndproc(QwHwnd h, uint32_t msg, uint64_t wp, int64_t lp) {
    switch (msg) {
    case WM_SETICON: return systray_set_icon(h, gui_window_object(h), (uint64_t)lp);
    case SYSTRAY_WM_POPUP: systray_popup(h); return 0;
    case SYSTRAY_WM_CALLBACK:
        systray_callback(h, (uint32_t)lp);
        qw_post(systray_hidden_owner(), SYSTRAY_WM_WAKE, 0, 0);
        return 0;
    case SYSTRAY_WM_TIP: systray_set_tip(h, gui_window_object(h), (Word)lp); return 1;
    default: {
        int64_t answer = qw_def_window_proc(h, msg, wp, lp);
        if (msg == WM_NCDESTROY) wprop_remove_window(h);
        return answer;
    }
    }
}

QwHwnd systray_window(Word index) {
    const char16_t *name = instance_class_name(u"QuorvaSysTray");
    if (!qw_class_exists(name)) gui_register_startup_classes();
    QwHwnd w = qw_create_window(0, instance_class_name(u"QuorvaSysTray"), u"", 0, 0, 0, 0, 0, 0, 0, 0);
    if (w) gui_attach_hwnd(w, (int64_t)index);
    return w;
}

int gui_create_sys_tray_item(Word index, int) {
    QwHwnd w = systray_window(index);
    if (!w) return 0;
    gui_rec_set_u64(gui_object_get(index), GREC_OS_HANDLE, w);
    systray_notify(NIM_ADD, w, index);
    tip_forward(index);
    gui_set_window_icons(index);
    // Until the window-icon code sets them, the tray item's own icon is sent here.
    if (uint64_t icon = gui_icon_handle(index, 0)) qw_send(w, WM_SETICON, 0, (int64_t)icon);
    return 1;
}

void gui_destroy_sys_tray_item(Word index) {
    uint8_t *r = gui_object_find(index);
    if (!r) return;
    QwHwnd w = (QwHwnd)gui_rec_u64(r, GREC_OS_HANDLE);
    if (!w) return;
    systray_notify(NIM_DELETE, w, index);
    if (gui_window_hooks.destroy) gui_window_hooks.destroy(w);
    else qw_destroy_window(w);
    r = gui_object_find(index);
    if (r) gui_rec_set_u64(r, GREC_OS_HANDLE, 0);
}
