// The system's sizing and moving loops: WM_SYSCOMMAND with SC_SIZE (plus a WMSZ_ edge in its low
// four bits) or SC_MOVE reaching the default procedure starts one for the window, between
// WM_ENTERSIZEMOVE and WM_EXITSIZEMOVE. The loop is the test driver's: it records the command
// (qwt_sizing) and a driver drag then moves the edge or corner the command names, or the whole
// window for SC_MOVE (qwt_size_drag), which ends it; a size step is first offered to the window
// as WM_SIZING (wParam the edge, lParam the new rectangle, which it may change). One loop at a
// time; a second command replaces the first.
//
// Routines: qw_sys_command (the default procedure's WM_SYSCOMMAND); the driver and its reset are
// declared in qwin_test.h.
#pragma once

#include <cstdint>

#include "host/window/user.h"

// WM_SYSCOMMAND of the default procedure: SC_SIZE and SC_MOVE start the loop for h; answers 0.
int64_t qw_sys_command(QwHwnd h, uint64_t wp, int64_t lp);
constexpr uint32_t WM_SIZING = 0x214;
