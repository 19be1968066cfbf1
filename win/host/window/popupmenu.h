// qwin's context menus (TrackPopupMenu). Nothing is drawn and no user picks an item here: the
// owner is told that the menu opens (WM_INITMENUPOPUP), the test driver's menu driver
// (qwin_test.h) chooses a command or none, and the choice is posted to the owner as WM_COMMAND,
// or answered with TPM_RETURNCMD. Without a driver the menu is dismissed (no command).
#pragma once

#include <cstdint>

#include "host/window/user.h"

// WM_CONTEXTMENU: wParam the window clicked, lParam the screen position (x low, y high 16
// bits, -1 for the keyboard). WM_INITMENUPOPUP: wParam the menu, lParam its position in its
// parent (low 16 bits) and 1 in the high 16 bits for a system menu.
constexpr uint32_t WM_CONTEXTMENU = 0x7B, WM_INITMENUPOPUP = 0x117;
constexpr uint32_t TPM_LEFTALIGN = 0x0, TPM_LEFTBUTTON = 0x0, TPM_RIGHTBUTTON = 0x2,
    TPM_RETURNCMD = 0x100;

// Tracks the menu for owner at the screen position. Answers the chosen command with
// TPM_RETURNCMD (0 for none), otherwise whether a command was chosen (and posted). False for
// a menu or owner that is not live.
int64_t qw_track_popup_menu(QwMenu m, uint32_t flags, int32_t x, int32_t y, QwHwnd owner);
