// The SysTrayItem: an icon in the notification area (qwin's, host/system/shelltray.h) with a
// hidden window of class "QuorvaSysTray" that receives the shell's notifications for it. The
// window turns the shell's mouse messages into MouseDown, MouseUp, MouseMove and MouseDblClick
// (parameters: the shell's mouse message and the shift state), opens the object's Popup menu on
// a left press whose default action goes ahead, raises BalloonShow, BalloonHide, BalloonTimeout
// and BalloonUserClick, and sets the icon (WM_SETICON) and the tip (message 2230). After each
// notification the hidden owner window is posted 1280 so that a wait wakes.
//
// The item's window is the object's handle (GREC_OS_HANDLE); its id in the notification area is
// the object's index.
//
// Routines: gui_create_sys_tray_item, gui_destroy_sys_tray_item, systray_window, systray_wndproc,
// systray_notify, systray_set_icon, systray_set_tip, systray_show_balloon,
// systray_mouse_event, systray_plain_event.
#pragma once

#include <cstdint>

#include "host/window/user.h"
#include "memory/ws.h"

const int GC_SYSTRAYITEM = 69;
// The tray window's private messages: the shell's callback, the pop-up menu, the tip text.
const uint32_t SYSTRAY_WM_CALLBACK = 2229, SYSTRAY_WM_POPUP = 2138, SYSTRAY_WM_TIP = 2230;
// Posted to the hidden owner window after every callback.
const uint32_t SYSTRAY_WM_WAKE = 1280;
// The tip's and the balloon's longest texts, in UTF-16 units.
const int SYSTRAY_TIP_MAX = 63, SYSTRAY_INFO_MAX = 255, SYSTRAY_TITLE_MAX = 63;

// The creator and destroyer of class 69 (the create and destroy tables).
int gui_create_sys_tray_item(Word index, int fresh);
void gui_destroy_sys_tray_item(Word index);
// The hidden window of the item (the class registered on first use), bound to the object.
QwHwnd systray_window(Word index);
int64_t systray_wndproc(QwHwnd h, uint32_t msg, uint64_t wp, int64_t lp);
// NIM_ADD or NIM_DELETE of the item with its callback message; answers the shell's answer.
bool systray_notify(uint32_t message, QwHwnd window, Word index);
int systray_set_icon(QwHwnd window, Word index, uint64_t icon);
// The tip from a text value (at most 63 units; no value: an empty tip).
void systray_set_tip(QwHwnd window, Word index, Word text);
// The balloon (text at most 255 units, title at most 63): dwInfoFlags the info flags without
// their low four bits, with NIIF_USER and the icon when one is given, else the low four bits of
// flags. Answers whether the shell took it.
bool systray_show_balloon(QwHwnd window, Word index, const char16_t *text, const char16_t *title, uint32_t flags,
                          uint64_t icon, uint32_t info_flags);
// The event raised with the mouse message and the shift state (1 Shift, 2 Ctrl, 4 Alt); 0 when
// the default action goes ahead.
int systray_mouse_event(int event, QwHwnd window, uint32_t mouse_message);
int systray_plain_event(int event, QwHwnd window);
