// Flicker-free painting: a subclass that paints a window through an off-screen bitmap.
//
// Routines: subclass_double_buffer, double_buffer_proc.
#pragma once

#include <cstdint>

#include "host/window/user.h"

const int WPROP_DOUBLE_BUFFER = 33;  // the previous procedure of a double-buffered window

// Keeps the window's procedure under WPROP_DOUBLE_BUFFER and puts double_buffer_proc in its
// place.
void subclass_double_buffer(QwHwnd h);
// WM_PAINT: the update rectangle drawn by the window itself (WM_PRINT with client, background
// and children) into a memory DC shifted to it, then copied onto the window in one blit; a
// WM_PAINT while such a paint runs goes to the previous procedure. WM_ERASEBKGND outside such a
// paint answers 1; WM_DESTROY puts the previous procedure back. The rest goes on.
int64_t double_buffer_proc(QwHwnd h, uint32_t msg, uint64_t wp, int64_t lp);
