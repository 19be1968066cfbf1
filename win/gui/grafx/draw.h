// Drawing one graphical object: grafx_draw_object takes an object through one pass on the DC the
// caller set in the pass state (null to measure) under the scale the caller set for its parent,
// and leaves a region in its record; grafx_draw_class runs the drawing of its class through the
// class table, whose rows the class drawings fill (a row left null draws nothing; its region is
// then the measured box).
//
// Routines: grafx_draw_object, grafx_draw_class, the table grafx_class_draw.
#pragma once

#include <cstdint>

#include "memory/ws.h"

// One pass over the pass state's object (grafx_state.object) of class cls; record may be null
// (measuring staged values).
typedef void (*GrafxClassDraw)(int cls, const uint8_t *record);
const int GRAFX_CLASS_ROWS = 29;
extern GrafxClassDraw grafx_class_draw[GRAFX_CLASS_ROWS];

// Draws object index on grafx_state.dc: 0 when it is not Visible, else grafx_draw_class's answer.
int grafx_draw_object(Word index);
// The drawing of the pass's object by its class: 1 when no coordinate had to be clamped, else 0.
int grafx_draw_class(int cls, const uint8_t *record);
