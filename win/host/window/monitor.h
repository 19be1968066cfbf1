// qwin's monitors: the screen as a row of monitors, each a rectangle on the virtual screen
// with its work area (the rectangle less the task bar), at the screen's dots per inch. By
// default one monitor of 1920 by 1080 pixels at (0, 0) whose work area ends 40 pixels above
// its bottom; a test may lay out others (qwt_set_monitors, qwin_test.h). Nothing is asked of X: with the
// presenter, windows are placed on this layout as they are headless.
//
// Holds: qw_monitor_from_point, qw_monitor_from_rect, qw_monitor_from_window,
// qw_get_monitor_info, qw_monitor_metric (the virtual-screen and screen metrics for
// qw_get_system_metrics); qwt_set_monitors and monitor_reset (qwin_test.h).
#pragma once

#include <cstdint>

#include "host/window/user.h"

// A monitor handle: QW_MONITOR_FIRST + its place in the row; 0 none.
typedef uint32_t QwMonitor;
constexpr QwMonitor QW_MONITOR_FIRST = 0x10001;
constexpr uint32_t MONITOR_DEFAULTTONULL = 0, MONITOR_DEFAULTTOPRIMARY = 1, MONITOR_DEFAULTTONEAREST = 2;
constexpr uint32_t MONITORINFOF_PRIMARY = 1;

// GetMonitorInfoW's record: cbSize is at least its size, else the call fails.
struct QwMonitorInfo {
    uint32_t cbSize;
    QwRect rcMonitor, rcWork;
    uint32_t dwFlags;
};

// The monitor holding a screen point; outside every monitor: none, the primary (the first of
// the row) or the nearest (the least distance from the point to its rectangle, the first of
// equals), as flags asks.
QwMonitor qw_monitor_from_point(QwPoint p, uint32_t flags);
// The monitor that shares the most area with a screen rectangle; sharing none, as flags asks
// (the nearest: the one nearest the rectangle's centre).
QwMonitor qw_monitor_from_rect(const QwRect *r, uint32_t flags);
// The monitor of a window's rectangle (of its top-level window for a child); 0 for a stale
// handle.
QwMonitor qw_monitor_from_window(QwHwnd h, uint32_t flags);
// Fills the record of a monitor; false for an unknown handle, a null record or a short cbSize.
bool qw_get_monitor_info(QwMonitor m, QwMonitorInfo *info);
// The display's screen as the one monitor (the presenter's, when it opens the display): its
// whole area is the work area, the desktop's own panels being its window manager's to keep.
void qw_monitor_set_screen(int32_t width, int32_t height);

constexpr int32_t SM_CXDRAG = 68, SM_CYDRAG = 69, SM_XVIRTUALSCREEN = 76, SM_YVIRTUALSCREEN = 77,
    SM_CXVIRTUALSCREEN = 78, SM_CYVIRTUALSCREEN = 79, SM_CMONITORS = 80;
// The metrics the layout gives: SM_CXSCREEN and SM_CYSCREEN (the primary monitor's size), the
// virtual screen (the smallest rectangle holding every monitor: left, top, width, height) and
// SM_CMONITORS. False for any other index.
bool qw_monitor_metric(int32_t index, int32_t *value);
