// The Root's hidden window (object 1) and what lands on it: the Timer objects' timers, the
// system's broadcasts (colours, settings, display mode, activation), closing from outside,
// menu commands and the end of a tracked popup, the clipboard-changed notice, the deferred GDI
// deletions; the menu font made from the system's; the MDI children's pending show states.
//
// Routines: root_wndproc (by message, RootMessageTable), root_window, root_move_off_screen,
// menu_font_refresh and menu_font, mdi_set_show_state, mdi_record_show_states,
// gui_configure_default; the menu
// routines the root hands on to (root_menu_hooks) and the tracked popup (gui_tracked_popup).
#pragma once

#include <cstdint>

#include "host/draw/gdi.h"
#include "host/window/user.h"
#include "memory/util.h"

// Private messages the root window answers: delete the deferred GDI objects; the clipboard
// changed (posted by the clipboard viewer); error 91 for every thread; the menu font changed
// (sent to every window of the thread, wParam the font).
const uint32_t ROOT_MSG_DELETE_PENDING = 2188, ROOT_MSG_CLIP_CHANGED = 2252, ROOT_MSG_ERROR_91 = 2248,
               ROOT_MSG_MENU_FONT = 2213;
// How far left of and above the screen the root window is kept.
const int32_t ROOT_OFF_SCREEN_MARGIN = 200;

int64_t root_wndproc(QwHwnd h, uint32_t msg, uint64_t wp, int64_t lp);
// The root window (0 before its WM_CREATE and after its WM_DESTROY).
QwHwnd root_window();
// Moves it, keeping its size, to (-(screen width) - 200, -(screen height) - 200).
void root_move_off_screen();

// Remakes the menu font when the system's menu font (its LOGFONT, face included) differs from
// the kept one, and then sends ROOT_MSG_MENU_FONT with the new font to every top-level window
// of the thread; answers the font. menu_font: the kept font (0 before the first refresh).
QwGdiObj menu_font_refresh();
QwGdiObj menu_font();

// An MDI child's pending show state (window key 48, stored plus one), which its next Configure
// reports as the positioning reason; answers the previous state, -1 for none.
int32_t mdi_set_show_state(QwHwnd window, int32_t state);
// The states of a child being activated and of the child active before it (0: none).
void mdi_record_show_states(QwHwnd child, QwHwnd previous);

// Configure's default action, rect the object's new pixel rectangle in its parent's client
// area (a Form's on the screen): a hosted control is resized; a Form is placed without repaint,
// an SM or ToolControl placed and repainted at once; a StatusField or TabBtn (drawn by its
// parent) has its old and new areas repainted and the rectangle stored (a TabBtn's bar laid out
// again); any other object is resized unless its window has gone to another parent. Answers
// context.
void *gui_configure_default(Word index, const QwRect *rect, void *context);

// The menu handling that the root window passes on: a menu opened or waiting
// (WM_INITMENUPOPUP, WM_ENTERIDLE, lParam the focus window when the menu gave none), a
// mnemonic typed in a menu (WM_MENUCHAR; its answer), the tracked popup ended (its Menu object
// forgotten). Unset members are skipped.
struct RootMenuHooks {
    void (*menu_popup)(QwHwnd root, uint32_t msg, uint64_t wp, int64_t lp);
    int64_t (*menu_char)(QwHwnd root, uint64_t wp, int64_t lp);
    void (*end_popup)(Word menu);
};
extern RootMenuHooks root_menu_hooks;
// The Menu object whose popup is tracked (0: none), set by the popup's owner.
extern Word gui_tracked_popup;
