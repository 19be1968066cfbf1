// The character window's procedure (class QuorvaSM): the screen manager's grid of cells, whose
// size snaps to whole cells, whose clicks on a screen's fields become key codes, and which never
// closes on request (a close asks the screen read to end with EP).
//
// Holds: char_wnd_proc, char_mouse_down, char_mouse_up, char_cell, CharWindowState.
#pragma once

#include <cstdint>

#include "host/window/user.h"

// Asks the parent of a child character window to snap it to whole cells.
const uint32_t CHAR_SNAP_REQUEST = 2027;
// Told to the parent of a child character window when it takes the focus.
const uint32_t CHAR_FOCUS_NOTICE = 1026;
// Key codes of the buttons: pressed left 161, middle 162, right 163; released 171, 172, 173.
const int32_t CHAR_KEY_LEFT_DOWN = 161, CHAR_KEY_LEFT_UP = 171;

// The ignore marks of an activating click, whether the caret was shown, a resize under way.
struct CharWindowState {
    bool ignore_down, ignore_up, caret_shown, resizing;
};
extern CharWindowState char_window_state;

int64_t char_wnd_proc(QwHwnd h, uint32_t msg, uint64_t wp, int64_t lp);
// The screen-manager font's cell in pixels (8 × 16 while the font has no metrics).
void char_cell(int32_t *cw, int32_t *ch);
// A button message over a cell of the shown screen: its key code queued while the screen read
// runs and a field lies under the cell; otherwise handed to the parent when a child.
void char_mouse_down(QwHwnd h, uint32_t msg, uint64_t wp, int64_t lp);
void char_mouse_up(QwHwnd h, uint32_t msg, uint64_t wp, int64_t lp);
