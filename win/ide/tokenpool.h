// The Token Pool window: the tokens waiting in the pool of ⎕TPUT and ⎕TGET, oldest first,
// joined by "," in a read-only pane ("Not Available" when there is no pool). A dock kind:
// docking makes it through tpool_create; the pool tells it of every change.
//
// Holds: tpool_window, tpool_create, tpool_proc, tpool_refresh.
#pragma once

#include <cstdint>

#include "host/window/user.h"
#include "ide/docknode.h"

extern QwHwnd tpool_window;
const int32_t TPOOL_PANE_ID = 1;

// The window (class "QuorvaTPool", caption "Token Pool"), filled from the pool; 0 when the
// class or the window cannot be made.
QwHwnd tpool_create(uint32_t dock_id, const DockCreate *c);
int64_t tpool_proc(QwHwnd h, uint32_t msg, uint64_t wp, int64_t lp);
// The pane's text from the pool now.
void tpool_refresh();
