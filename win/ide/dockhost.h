// Dock hosts: windows whose client area holds docked panes laid out by their split tree. The
// host's subclass answers whether a dragged kind may dock there, keeps the host's own main child
// in the free area, and restores and focuses a kind's window from the window-list commands.
//
// Routines: dock_host_attach, dock_host_of, dock_host_options, dock_host_accepts,
// dock_host_propose, dock_host_proc.
#pragma once

#include <cstdint>

#include "host/window/user.h"
#include "ide/docknode.h"

// Messages of a host: the acceptance query (wParam the dock id, lParam the drag token), the
// client child asked for (5124, 5160), option bit 1 asked for, the client child set (lParam
// nonzero lays out again), the free area changed, restore and focus a docked window, a window
// list command's first id.
// The drop proposal (wParam the dragged window, lParam its DockRequest, filled in); the dragged
// window's chance to adjust the strip (wParam the side, lParam the QwRect).
const uint32_t DOCK_MSG_PROPOSE = 3125, DOCK_MSG_ADJUST_STRIP = 5138;
const uint32_t DOCK_MSG_ACCEPT = 3124, DOCK_MSG_CLIENT = 5160, DOCK_MSG_OPTION_1 = 5171,
               DOCK_MSG_SET_CLIENT = 5172, DOCK_MSG_RELAYOUT_CLIENT = 5126, DOCK_MSG_RESTORE_AND_FOCUS = 5157;
const uint32_t DOCK_WINDOW_LIST_ID = 0x8000, DOCK_MSG_MENU = 2221;

// Host options: no automatic pane insertion, the answer to 5171, MDI-child kinds accepted.
const int32_t DOCK_HOST_NO_INSERT = 0x1, DOCK_HOST_OPTION_1 = 0x2, DOCK_HOST_MDI = 0x8;

struct DockHost {
    uint32_t accept_mask;
    QwWndProc previous;
    QwHwnd client;
    QwMenu menu;
    int32_t host_id;
    int32_t options;
};

// Makes the window a host (its record under property 15, the subclass and the split tree);
// a window that is a host already is left alone. True.
bool dock_host_attach(QwHwnd window, int32_t host_id, uint32_t accept_mask, QwHwnd client, QwMenu menu,
                      int32_t options);
DockHost *dock_host_of(QwHwnd window);
// The host's options, 0 for a window that is not a host.
int32_t dock_host_options(QwHwnd window);
// The drop proposal at the cursor: the strip at the side of the pane found, or an MDI child's own
// size at the cursor; 1 when there is a place, else -1.
int64_t dock_host_propose(QwHwnd h, const DockHost *host, QwHwnd dragged, DockRequest *request);
// The acceptance answer for a kind: 1 accepted, -1 refused.
int64_t dock_host_accepts(const DockHost *host, uint32_t dock_id);
int64_t dock_host_proc(QwHwnd h, uint32_t msg, uint64_t wp, int64_t lp);
