// The docker menu of a dockable window (restore, minimise, maximise and close of its pane,
// "&UnDock", "&Dockable", "&Above Session", "&Hide Caption"), the docker commands it and the
// system menu carry, the two thread hooks of docking (focus notices to the docked windows'
// chains, Ctrl+Tab between the panes of a site) and the window-list menu of a host.
//
// Routines: dock_menu_open, dock_menu_prepare, dock_menu_append, dock_menu_remove,
// dock_menu_command, dock_session_reminder, dock_hooks_install, dock_hooks_remove,
// dock_cbt_hook, dock_keyboard_hook, dock_focus_notice, dock_window_menu.
#pragma once

#include <cstdint>

#include "host/window/user.h"
#include "ide/docknode.h"

// The docker commands beyond the system commands.
const uint32_t DOCK_CMD_UNDOCK = 62528, DOCK_CMD_DOCKABLE = 62480, DOCK_CMD_ABOVE_SESSION = 62496,
               DOCK_CMD_HIDE_CAPTION = 62512;
// Messages: append the docker items to a menu (wParam; answers how many), remove that many
// (lParam) again; the window's chance to change the track flags and the menu (lParam a
// DockTrack); asked before Ctrl+Tab leaves the window (nonzero keeps it).
const uint32_t DOCK_MSG_APPEND_ITEMS = 5155, DOCK_MSG_REMOVE_ITEMS = 5156, DOCK_MSG_TRACK = 5140,
               DOCK_MSG_KEEP_TAB = 5185;
// The menu resource, the alternative caption text, the reminder and its setting.
extern const char16_t DOCK_MENU_NAME[], DOCK_SHOW_CAPTION_TEXT[], DOCK_HIDE_CAPTION_TEXT[], DOCK_REMINDER_TEXT[],
    DOCK_REMINDER_SETTING[];

// The request of 5168: anchor 0 at the cursor, 1 at the window's top-left corner.
struct DockMenuRequest {
    int32_t anchor;
    uint32_t flags;
    int32_t drag_token;
};
struct DockTrack {
    uint32_t flags;
    QwMenu menu;
};

// Opens the docker menu (5168); answers whether it was shown.
int64_t dock_menu_open(QwHwnd h, DockNode *node, const DockMenuRequest *request);
// Prepares a docker menu about to open (WM_INITMENUPOPUP); false when the menu is not one
// (or is a docked window's system menu).
bool dock_menu_prepare(QwHwnd h, QwMenu menu, bool system_menu);
// A separator and the items from "&UnDock" on appended to the menu; answers how many (0 when it
// holds them already).
int dock_menu_append(QwHwnd h, DockNode *node, QwMenu menu);
void dock_menu_remove(QwMenu menu, int count);
// Runs a docker command (a menu command or a system command); false when it is none, or one
// of the window's commands runs already.
bool dock_menu_command(QwHwnd h, DockNode *node, uint32_t command, bool from_menu);
// "You must save your session file …" through the do-not-show-again box.
void dock_session_reminder(QwHwnd owner);

// The thread hooks, installed once by dock_caption_init.
void dock_hooks_install();
void dock_hooks_remove();
int64_t dock_cbt_hook(int32_t code, uint64_t wp, int64_t lp);
int64_t dock_keyboard_hook(int32_t code, uint64_t wp, int64_t lp);
// While set (the editor's MDI client creating a child) no focus notices are sent.
extern bool dock_mdi_creating;
// The focus moved: 5128 with 0 to the chain of the window losing it, 1 to the gaining one's,
// each walked upwards through windows of the calling thread until one answers nonzero.
void dock_focus_notice(QwHwnd losing, QwHwnd gaining);

// Rebuilds the window list at the end of the menu from the docked children of window.
void dock_window_menu(QwHwnd window, QwMenu menu);
