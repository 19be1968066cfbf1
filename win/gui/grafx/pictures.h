// The device capabilities of the Root (the screen) and of a Printer (its DC): DevCaps; the icons
// a window shows (IconObj: a big and a small Icon, or one for both) and the cursor a window
// shows at once when CursorObj changes under the mouse; whether a Button is drawn by the program.
//
// Routines: gui_device_caps, grafx_devcaps; gui_iconobj_icon, gui_set_icons,
// grafx_set_window_icons; gui_cursor_refresh; gui_button_style_update.
#pragma once

#include "host/draw/dc.h"
#include "host/window/user.h"
#include "memory/ws.h"

// The DevCaps value (counted) of a DC: (height width) in pixels, (height width) in millimetres,
// the number of colours (the palette's size on a palette device, else NUMCOLORS), and the
// scaling percentage (100; for the screen the display's when ScaledPixel scaling is on).
Word gui_device_caps(QwHdc dc, bool is_screen);
// DevCaps of object index: the screen's for the Root, its DC's for a Printer (0 for a Printer
// without one, or any other object).
Word grafx_devcaps(Word index);

// The Icon object that item 0 (big) or 1 (small) of an object's IconObj names (a single name
// serves both); 0 for none or for anything that is not an Icon.
Word gui_iconobj_icon(Word index, int item);
// A window's icons: WM_SETICON small with small_icon, then big with big_icon; for the Root's
// hidden window the class icon (GCLP_HICON) becomes big_icon instead.
void gui_set_icons(QwHwnd window, uint64_t big_icon, uint64_t small_icon);
// The icons of IconObj given to the window of the Root, a window object or a SysTrayItem
// (nothing without a window).
void grafx_set_window_icons(Word index);
// After a new CursorObj: when the mouse is over a window of the object, WM_SETCURSOR (that
// window, HTCLIENT with WM_MOUSEMOVE) is posted to the window under it.
void gui_cursor_refresh(Word index);
// A Button is drawn by the program (flag bit 11 and the window type BS_OWNERDRAW) on a Grid or a
// ToolBar, with a BtnPix or a Picture, or as a push button (Style 0) with an FCol; otherwise the
// flag is cleared and its window gets back the type of its Style (apply_button_type). Nothing
// for other classes.
void gui_button_style_update(Word index);
