// The window of an SM object: a "QuorvaSMObj" child of its form that hosts the one screen window
// of the screen manager ("QuorvaSM") and keeps it centred on whole character cells. The object
// window raises the mouse events, passes keys on to the screen window and behaves as other GUI
// windows for its placement, focus and enter/leave notices.
//
// Until the screen manager has a window of its own, the screen window is a least child of that
// class that paints nothing and records the keys it is sent (sm_screen_keys).
//
// Routines: sm_object_wndproc, sm_object_of_screen, sm_main_screen_window, sm_screen_cell,
// sm_screen_set_cell, sm_recentre_screen, sm_screen_stand_in_proc, sm_screen_keys.
#pragma once

#include <cstdint>
#include <vector>

#include "host/window/user.h"
#include "memory/ws.h"

// Private messages of the SM object window: blacken the screen window; put drag handles on the
// object; re-centre the screen window.
const uint32_t SM_MSG_BLACKEN = 1025, SM_MSG_DRAG_HANDLES = 1026, SM_MSG_RECENTRE = 2027;

int64_t sm_object_wndproc(QwHwnd window, uint32_t msg, uint64_t wp, int64_t lp);
// The SM object whose window is the parent of the main screen window; 0 when there is none.
Word sm_object_of_screen();
// The screen window (0 when none).
QwHwnd sm_main_screen_window();
// The character cell of the screen window: the size the screen manager stored, else its font's
// widest character by its height plus external leading.
void sm_screen_cell(int32_t *width, int32_t *height);
// The cell the screen manager stores (0 0 forgets it).
void sm_screen_set_cell(int32_t width, int32_t height);
// Moves the screen window of the object window to whole cells in its middle.
void sm_recentre_screen(QwHwnd window);

// The stand-in screen window's procedure, and the keys (2148 and 2150 with their wParam) it
// was sent since the last reset.
int64_t sm_screen_stand_in_proc(QwHwnd window, uint32_t msg, uint64_t wp, int64_t lp);
struct SmScreenKey {
    uint32_t msg;
    uint64_t key;
};
std::vector<SmScreenKey> &sm_screen_keys();
