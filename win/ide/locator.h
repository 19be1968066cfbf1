// The Locator: asks the user for a point, a line, a rectangle or an ellipse with the mouse. While
// it tracks, its parent's window runs the tracking procedure, holds the capture and a rubber-band
// shape is drawn on the screen in inverted colours; a button release or a key ends it and the
// Locator event (80) reports the shape.
//
// Process-wide: the one tracking state (LocatorState).
//
// Routines: locator_run, locator_track_proc (messages 2168-2171, the mouse and the keys),
// locator_snap, locator_tracking, locator_cursor.
#pragma once

#include <cstdint>

#include "host/draw/dc.h"
#include "host/window/cursor.h"
#include "host/window/user.h"
#include "gui/objservices.h"
#include "memory/ws.h"

// The tracking procedure's own messages: a draw step (wParam 1 with the new pointer position in
// screen pixels in lParam, x in the low and y in the high 16 bits; wParam 0 toggles the shape
// without moving it), the end (wParam the ending code), the start (lParam the Locator's index),
// the previous procedure to hand messages on to (lParam).
const uint32_t LOCATOR_MSG_DRAW = 2168, LOCATOR_MSG_END = 2169, LOCATOR_MSG_START = 2170, LOCATOR_MSG_PREVIOUS = 2171;
const int EV_LOCATOR = 80;
// Style: Point, Line, Rect, Ellipse.
const int LOCATOR_POINT = 25, LOCATOR_LINE = 26, LOCATOR_RECT = 27, LOCATOR_ELLIPSE = 28;
// The record of a Locator: Posn and Size (four floats), its two grid steps (doubles); flag 0x2
// says the steps count.
const int LOCATOR_REC_POSN = GREC_LOCATOR_POSN, LOCATOR_REC_STEPS = GREC_LOCATOR_STEPS;
const uint32_t LOCATOR_F_STEPS = 0x2;

struct LocatorState {
    Word index;        // the Locator tracking (0 none)
    QwHwnd window;     // its parent's window, subclassed
    QwWndProc previous;
    int style;
    int32_t step_x, step_y;
    QwPoint anchor, corner;              // screen pixels
    QwPoint start_anchor, start_corner;  // the shape as it started
    QwPoint last;                        // the last pointer position (screen)
    bool drawn;                          // the shape is on the screen now
    QwHdc dc;
    QwGdiObj pen, old_pen, old_brush;
    QwCursor cursor, old_cursor;
    bool tracking;
};
extern LocatorState locator_state;

// Runs a Locator's tracking to its end (answers 1): its parent's window is enabled meanwhile,
// subclassed and given the capture; an input already queued (a MouseUp or KeyPress that ⎕NQ
// put there) ends it at once with its code; otherwise messages are pumped until a button
// release or a key ends it. Threads waiting on the Locator are woken by its event.
int locator_run(Word index);
int64_t locator_track_proc(QwHwnd h, uint32_t msg, uint64_t wp, int64_t lp);
// A distance d along an axis with grid step s (> 0): the nearest multiple of s, halves away from
// the anchor, with d's sign.
int32_t locator_snap(int32_t d, int32_t s);
// While a Locator tracks: its cursor (gui_set_cursor shows it).
bool locator_tracking();
QwCursor locator_cursor();
