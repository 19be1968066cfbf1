// The system's sizing and moving loops: WM_SYSCOMMAND with SC_SIZE (plus a WMSZ_ edge in its low
// four bits) or SC_MOVE reaching the default procedure starts one for the window, between
// WM_ENTERSIZEMOVE and WM_EXITSIZEMOVE. The loop is the test driver's: it records the command
// (qwt_sizing) and a driver drag then moves the edge or corner the command names, or the whole
// window for SC_MOVE (qwt_size_drag), which ends it; a size step is first offered to the window
// as WM_SIZING (wParam the edge, lParam the new rectangle, which it may change). One loop at a
// time; a second command replaces the first. Before that the size is held within the window's
// tracking sizes, which WM_GETMINMAXINFO asks of it (the window manager's resize of a shown
// window is held the same way, window/present.cpp).
//
// Routines: qw_sys_command (the default procedure's WM_SYSCOMMAND), qw_min_max_info,
// qw_track_size_clamp; the driver and its reset are declared in qwin_test.h.
#pragma once

#include <cstdint>

#include "host/window/user.h"

// WM_SYSCOMMAND of the default procedure: SC_SIZE and SC_MOVE start the loop for h; answers 0.
int64_t qw_sys_command(QwHwnd h, uint64_t wp, int64_t lp);
constexpr uint32_t WM_SIZING = 0x214;

// Asked before a size the user drags to is taken: lParam a QwMinMaxInfo holding the defaults,
// which the window's procedure may change (the default procedure leaves them). The defaults:
// tracking from SM_CXMINTRACK by SM_CYMINTRACK for a captioned window (twice its frame's edge
// for another) up to the virtual screen grown by the sizing frame on each side; maximised, the
// primary screen grown by the frame, at minus the frame.
constexpr uint32_t WM_GETMINMAXINFO = 0x24;
struct QwMinMaxInfo {
    QwPoint reserved, max_size, max_position, min_track_size, max_track_size;
};
// The window's answer to WM_GETMINMAXINFO over the defaults.
QwMinMaxInfo qw_min_max_info(QwHwnd h);
// width and height held within the window's tracking sizes; true when either changed.
bool qw_track_size_clamp(QwHwnd h, int32_t *width, int32_t *height);
