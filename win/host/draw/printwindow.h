// WM_PRINT: a window drawn into a DC the caller gives (a preview, a printout). The default
// window procedure answers it with the window's picture as qwin holds it: its own surface, with
// PRF_CHILDREN its visible descendants composed over it, copied to the DC at (0, 0) after any
// pending paint.
//
// Routines: qw_print_window.
#pragma once

#include <cstdint>

#include "host/draw/gdi.h"
#include "host/window/user.h"

constexpr uint32_t WM_PRINT = 0x317;
constexpr uint32_t PRF_CHECKVISIBLE = 0x1, PRF_NONCLIENT = 0x2, PRF_CLIENT = 0x4, PRF_ERASEBKGND = 0x8,
                   PRF_CHILDREN = 0x10, PRF_OWNED = 0x20;

// The default procedure's WM_PRINT: false for a stale window or DC, or, with PRF_CHECKVISIBLE,
// a hidden window (nothing drawn).
bool qw_print_window(QwHwnd h, QwHdc dc, uint32_t flags);
