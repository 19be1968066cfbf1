// The system's sizing loop: WM_SYSCOMMAND with SC_SIZE (plus a WMSZ_ edge in its low four bits)
// reaching the default procedure starts it for the window. The loop is the test driver's: it
// records the command (qwt_sizing) and a driver drag then moves the edge or corner the command
// names (qwt_size_drag), which ends it. One loop at a time; a second command replaces the first.
//
// Routines: qw_sys_command (the default procedure's WM_SYSCOMMAND); the driver and its reset are
// declared in qwin_test.h.
#pragma once

#include <cstdint>

#include "host/window/user.h"

// WM_SYSCOMMAND of the default procedure: SC_SIZE starts the loop for h; answers 0.
int64_t qw_sys_command(QwHwnd h, uint64_t wp, int64_t lp);
