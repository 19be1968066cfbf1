// The screen manager's character window (class QuorvaSM): opened on the first screen display at
// the screen's rows and columns of the UI font's cells, closed (or handed back to the window it
// is a child of), its size snapped to whole cells, its cells painted run by run from the
// displayed image.
//
// Routines: sm_window_open, sm_window_show (a form set into ⎕SM in the window program),
// screen_window_close, sm_window_focus, sm_window_snap_size, sm_window_paint; the window's
// procedure is char_wnd_proc (charwnd.h).
#pragma once

#include <cstdint>

#include "host/draw/gdi.h"
#include "host/window/user.h"

// Opens the window when there is none (system error 905 when it cannot be made); a window that
// is a child of another is repainted at once.
void sm_window_open();
// A screen built: the window opened or drawn again, shown without activation unless minimised.
void sm_window_show();
void screen_window_close();
// The focus to the window (remembering where it was), or back where it was without one.
void sm_window_focus();
// Resizes the window so that its client area is whole cells (at least one each way), its frame
// and top-left corner kept; packed is a WM_SIZE's lParam.
void sm_window_snap_size(QwHwnd window, int64_t packed);
// The cells of the rectangle (widened to whole cells) from the displayed image. A font of zero
// width or height ends the program with the fatal font message (exit code 1).
void sm_window_paint(QwHdc dc, const QwRect *r);
// Tests make the creation fail.
extern bool sm_window_refused;
