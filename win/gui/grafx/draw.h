// Drawing one graphical object: grafx_draw_object takes an object through one pass on the DC
// the caller set in the pass state (null to measure): the raster operation of its DrawMode, the
// drawing of its class, and a hit region left in its record (exact when something hit-tests it:
// a mouse binding, a cursor of its own, dragged as itself, on a Grid; else its bounds widened by
// its widest line). A region the record already holds is kept: every change of the object drops
// it. grafx_draw_class runs the drawing of a class through the class table (a null row draws
// nothing); it serves the measuring passes too.
//
// Errors (source "grafx"): DOMAIN ERROR for an Ellipse or Rect without Size and a Text without
// Text; the class drawings' own. A pass that clamped a coordinate answers 0 and the caller
// decides (painting ignores it).
//
// Routines: grafx_draw_object, grafx_draw_class, the table grafx_class_draw, grafx_widened_bounds.
#pragma once

#include <cstdint>

#include "host/window/user.h"
#include "memory/ws.h"

// One pass over the pass state's object (grafx_state.object) of class cls; record may be null
// (measuring staged values).
typedef void (*GrafxClassDraw)(int cls, const uint8_t *record);
const int GRAFX_CLASS_ROWS = 29;
extern GrafxClassDraw grafx_class_draw[GRAFX_CLASS_ROWS];

// Draws object index on grafx_state.dc (under the flags of grafx_state.flags that the caller
// set: DRAW_DRAGGING): 0 when it is not Visible, else grafx_draw_class's answer.
int grafx_draw_object(Word index);
// The drawing of the pass's object by its class: 1 when no coordinate had to be clamped, else 0.
int grafx_draw_class(int cls, const uint8_t *record);
// The pass's bounds widened on every side by the widest line of its object (classes with LWidth).
QwRect grafx_widened_bounds(int cls);
