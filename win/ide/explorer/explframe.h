// The workspace explorer's frame: the window of class QuorvaNavigator holding the workspace tree
// (control 404, left) and the container (class QuorvaNavigatorContainer, right) as the two panes
// of a splitter, a tool bar (401) in a coolbar at the top, the "Workspace Tree" status bar (402)
// under it and the status bar at the bottom (403); its menu "#1203" (the program's own), its
// caption and status texts, its commands and the workspace-changed notice (2216) that keeps it
// current. What the tree shows and what its item kinds do with the other commands are the tree's
// (wstree.h, wsprovider.h); the lists shown in the container are wsview.h's.
//
// Two variants: the full explorer, a dockable tool window (explorer_create_docked, variant flags
// 24), and the compact one embedded in another window (explorer_create_embedded, 0x1E0618:
// borderless, pane mode, a 150-pixel tree). One explorer at a time: its window, pane record and
// bars are process-wide (explorer_frame).
//
// ExplorerFlags (setting Explorer\Flags, decimal): bit 1 both status bars, 2 the tool bar, 4
// tool-bar captions; read at creation and written when the window goes, never in a quiet runtime.
// Auto Refresh is on at start and not saved.
//
// Routines: ExplorerFrame (explorer_frame), explorer_wndproc, explorer_container_wndproc,
// explorer_register_class, explorer_create_docked, explorer_create_embedded, explorer_show,
// explorer_status, explorer_status_from_pane, explorer_set_location, explorer_notify_changed,
// explorer_preview_key, explorer_init_menu, explorer_refresh, explorer_refresh_if_shown,
// explorer_check_find_button, explorer_auto_refresh_prompt.
#pragma once

#include <cstdint>

#include "host/window/msgloop.h"
#include "host/window/user.h"
#include "ide/docknode.h"
#include "ide/explorer/wstree.h"

const uint32_t EXPLORER_VARIANT_FULL = 24, EXPLORER_VARIANT_COMPACT = 0x1E0618;
const int32_t EXPLORER_TREE_ID = 404, EXPLORER_TREE_STATUS_ID = 402, EXPLORER_STATUS_ID = 403,
              EXPLORER_CONTAINER_ID = 405;
const int32_t EXPLORER_COMPACT_TREE_WIDTH = 150, EXPLORER_STATUS_HEIGHT = 24;
const uint32_t EXPLORER_BAND_STYLE = 65;  // the menu band's rebar band: a row of its own, its height kept
const int32_t EXPLORER_BAND_HEIGHT = 22;
// The frame's commands.
const int32_t EXPLORER_CMD_REFRESH = 10, EXPLORER_CMD_CLOSE = 15, EXPLORER_CMD_FIND = 20, EXPLORER_CMD_PARENT = 22,
              EXPLORER_CMD_TOOLBAR = 27, EXPLORER_CMD_STATUS = 28, EXPLORER_CMD_EXPAND_ALL = 29,
              EXPLORER_CMD_AUTO_REFRESH = 30, EXPLORER_CMD_CAPTIONS = 71;
// Private messages of the frame.
const uint32_t EXPLORER_MSG_EDIT_LABEL = 1124, EXPLORER_MSG_CHANGED = 2216, EXPLORER_MSG_FONT = 2220,
               EXPLORER_MSG_MENU = 2221, EXPLORER_MSG_DOCK_RELAYOUT = 3057, EXPLORER_MSG_SHOW = 5154,
               EXPLORER_MSG_DOCK = 5158, EXPLORER_MSG_DOCK_SYSCOMMAND = 5186, EXPLORER_MSG_FOCUS_TREE = 5192;
const char16_t EXPLORER_NO_CONTENT[] = u"There is no viewable content for the selected item";

struct ExplorerFrame {
    QwHwnd window = 0;
    QwHwnd rebar = 0, toolbar = 0, tree_status = 0, status = 0;
    QwHwnd band = 0;  // the menu band in the coolbar (0: the menu is the window's own)
    QwMenu menu = 0;
    uint32_t flags = 0;       // ExplorerFlags
    int32_t auto_refresh = 1;
    int64_t last_used = 0;    // the bytes used the status showed last
    uint32_t variant = EXPLORER_VARIANT_FULL;
    ExplorerView pane;
};
extern ExplorerFrame explorer_frame;

// Registers QuorvaNavigator (and QuorvaNavigatorContainer) once; false when it cannot.
bool explorer_register_class();
int64_t explorer_wndproc(QwHwnd h, uint32_t msg, uint64_t wp, int64_t lp);
int64_t explorer_container_wndproc(QwHwnd h, uint32_t msg, uint64_t wp, int64_t lp);
// The docking manager's creator: the existing explorer without the resource library, else a new
// full explorer in the request's place.
QwHwnd explorer_create_docked(uint32_t dock_id, const DockCreate *c);
// The compact explorer: an invisible child of the parent at size 0 (the caller sizes and shows it).
QwHwnd explorer_create_embedded(QwHwnd parent, QwGdiObj font);
void explorer_show();
// The bottom status bar's texts: used -1 keeps the last, -2 is unknown; selected -1 unknown.
void explorer_status(int64_t used, int64_t selected, int64_t count);
void explorer_status_from_pane(ExplorerView *pane);
// The location text ("Contents of " location suffix) and the caption.
void explorer_set_location(ExplorerView *pane, const char16_t *location, const char16_t *suffix);
// The workspace-changed notice to the explorer and to the Find Objects window.
void explorer_notify_changed();
// The embedded explorer's keys: 0 handled here (dropped), 1 for the host's accelerators, 2 to
// dispatch.
int explorer_preview_key(const QwMsg *msg);
void explorer_init_menu(QwHwnd h, QwMenu menu);
// The tree and the status refreshed.
void explorer_refresh();
// explorer_refresh when an explorer exists and its dock does not hide it.
void explorer_refresh_if_shown();
// The Find button (command 20) of the explorer's tool bar, when there is one.
void explorer_check_find_button(bool checked);
// Before a session input line: with Auto Refresh on, the explorer and Find Objects refreshed.
void explorer_auto_refresh_prompt();
