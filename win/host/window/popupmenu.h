// qwin's context menus (TrackPopupMenu) as a modal loop. No user picks an item here; each menu
// as it opens, and again at each highlight, is laid out in its window one row an item and painted
// there (WM_MEASUREITEM and WM_DRAWITEM to the owner for its owner-drawn items): each open menu (the tracked one and every submenu opened from it) has a hidden window
// of the system class "#32768", a submenu's owned by its parent menu's. The owner is told that a
// menu opens (WM_INITMENUPOPUP), that an item is highlighted (WM_MENUSELECT) and, before each step
// of the test driver's menu script (qwin_test.h), that the menu waits (WM_ENTERIDLE with
// MSGF_MENU and the innermost menu's window). A scripted key goes first to the calling thread's
// WH_KEYBOARD hooks (key down, lParam 1), which may swallow it, then to the innermost menu's
// window: Down and Up move the highlight over the items that are not separators (wrapping), Right
// or Enter on an item with a submenu opens it (its first item highlighted), Left closes a submenu,
// Escape closes the innermost menu (the tracked one ends the loop), Enter on an enabled command
// chooses it, a letter or digit carries out the item whose text marks it with "&" (the owner is
// asked with WM_MENUCHAR when none does). A scripted click ends the loop and posts the press and release to the window under
// the point (a menu window has no area, the tracked menu's holds the capture while the loop runs); WM_CANCELMODE reaching the owner's or a menu window's
// default procedure ends it too. When the script is used up the loop ends with the menu driver's
// answer (no driver: dismissed). Queued messages wait until the loop ends. At the end every menu
// window goes, the highlights are cleared and the owner gets WM_MENUSELECT with 0xFFFF in the
// high word and a null menu. The choice is posted to the owner as WM_COMMAND, or answered with
// TPM_RETURNCMD. One menu is tracked at a time: tracking while one is tracked answers 0.
// Where the menus are shown to a user (qw_menus_shown: a display presents the windows) each menu
// window is shown at its place (the tracked one at the position asked, a submenu right of its
// item) and, with no script and no driver, the loop takes the thread's messages: keys go to the
// menus as above, the pointer highlights the item under it (opening its submenu), a release on
// a command chooses it, a press outside every menu dismisses them, other messages are dispatched.
//
// Holds: the popup-menu messages and flags; qw_menus_shown, qw_track_popup_menu, qw_menu_window_proc,
// qw_menu_window_top, qw_end_menu_of, popupmenu_reset.
#pragma once

#include <cstdint>

#include "host/window/user.h"

// WM_CONTEXTMENU: wParam the window clicked, lParam the screen position (x low, y high 16
// bits, -1 for the keyboard). WM_INITMENUPOPUP: wParam the menu, lParam its position in its
// parent (low 16 bits) and 1 in the high 16 bits for a system menu. WM_MENUSELECT: wParam the
// item's command id (its position for an item with a submenu) in the low word and its MF_ state
// bits in the high word, lParam the menu. WM_ENTERIDLE: wParam MSGF_MENU, lParam the menu window.
// WM_MENUCHAR: a key that matched no item (answered by the owner).
constexpr uint32_t WM_CONTEXTMENU = 0x7B, WM_INITMENU = 0x116, WM_INITMENUPOPUP = 0x117, WM_MENUSELECT = 0x11F, WM_MENUCHAR = 0x120,
    WM_ENTERIDLE = 0x121;
constexpr uint32_t MSGF_MENU = 2;
constexpr uint32_t TPM_LEFTALIGN = 0x0, TPM_LEFTBUTTON = 0x0, TPM_RIGHTBUTTON = 0x2,
    TPM_RETURNCMD = 0x100;
// WM_MENUCHAR's answers in the high word: close the menus, or carry out the item at the
// position in the low word.
constexpr uint32_t MNC_IGNORE = 0, MNC_CLOSE = 1, MNC_EXECUTE = 2;

// Set while a display shows qwin's windows to a user (the presenter's).
extern bool qw_menus_shown;
// Tracks the menu for owner at the screen position. Answers the chosen command with
// TPM_RETURNCMD (0 for none), otherwise whether a command was chosen (and posted). False for
// a menu or owner that is not live, and while another menu is tracked.
int64_t qw_track_popup_menu(QwMenu m, uint32_t flags, int32_t x, int32_t y, QwHwnd owner);
// A menu dropped from a window's menu bar, tracked as with TPM_RETURNCMD; how it ended goes to
// *how: QW_BAR_PREVIOUS or QW_BAR_NEXT for Left in the dropped menu itself or Right on an item
// without a submenu (the bar's neighbour is wanted), QW_BAR_BACK for Escape there (back to the
// bar), QW_BAR_DONE otherwise. Opened from the keyboard its first item is highlighted.
enum { QW_BAR_DONE, QW_BAR_PREVIOUS, QW_BAR_NEXT, QW_BAR_BACK };
int64_t qw_track_bar_menu(QwMenu m, int32_t x, int32_t y, QwHwnd owner, bool keyboard, int *how);
// The position of the first item of the menu that can be chosen whose text marks the character
// with "&" (letters in either case), -1 for none.
int32_t qw_menu_marked_item(QwMenu m, char16_t c);
// WM_MEASUREITEM's and WM_DRAWITEM's item id of an owner-drawn item (popup or bar): a command's
// id, a submenu's handle.
uint32_t qw_menu_item_owner_id(QwMenu m, int32_t pos);
// The procedure of the class "#32768".
int64_t qw_menu_window_proc(QwHwnd h, uint32_t msg, uint64_t wp, int64_t lp);
// The window of the innermost open menu, 0 when no menu is tracked.
QwHwnd qw_menu_window_top();
// WM_CANCELMODE's part in the default procedure: the tracking ends when h is its owner or one of
// its menu windows.
void qw_end_menu_of(QwHwnd h);
void popupmenu_reset();
