// qwin's non-client area beyond what a window's style gives it: a window may claim more of its
// own rectangle (WM_NCCALCSIZE, asked when its frame changes) and paints that part itself
// (WM_NCPAINT on the window DC); presses and moves over it arrive as the non-client mouse
// messages (screen coordinates, wParam the hit-test code).
#pragma once

#include "host/window/user.h"

constexpr uint32_t WM_NCCALCSIZE = 0x83, WM_NCPAINT = 0x85, WM_NCMOUSEMOVE = 0xA0,
    WM_NCLBUTTONDOWN = 0xA1, WM_NCLBUTTONUP = 0xA2;

// Asks the window for its client area again: WM_NCCALCSIZE with lParam a QwRect *, the client
// rectangle the style leaves (window coordinates), which the procedure may shrink; what it
// takes beyond the style's insets is kept with the window (qw_nc_insets adds it). A rectangle
// grown past the style's client area, or turned inside out, counts as nothing taken. Then
// WM_NCPAINT (wParam 1). False for a stale handle. SetWindowPos with SWP_FRAMECHANGED calls it.
bool qw_nc_recalc(QwHwnd h);
// What the window took beyond its style's insets (left, top, right, bottom).
QwRect qw_nc_extra(QwHwnd h);
