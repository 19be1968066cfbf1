// ⎕WS and single-property assignment: the batch that stages the given properties of a live
// object, answers their old values when asked, and pushes each one onto the object in
// ascending property number (apply.h) before the finishing step.
//
// Routines: quad_ws (the right argument's checks, the single pair, the object, the batch: staging
// reset for the object's class, the property walk, the apply loop in ascending number, the
// finishing step, the parked result); ws_old_values through ws_property_reader (the ⎕WG worker once
// installed; NONCE ERROR until then); gui_set_one_property.
#pragma once

#include "memory/ws.h"

// The ⎕WS handler: the object's name or reference in Larg, the property list in Rarg; the old
// values in Rslt when the caller uses the result.
void quad_ws();
// When the caller wants a result: the values the named properties have now, read through the
// property reader with Larg and Rarg as ⎕WS was given them; single: the right argument was one
// (name value ...) pair, whose old value is the result itself.
void ws_old_values(bool single);
// The property reader behind the old values: the ⎕WG worker with its simplify flag; it reads
// Larg (the object) and Rarg (a vector of names) and leaves a vector of values in Rslt. Tests
// may put another in its place; null gives NONCE ERROR when old values are wanted.
extern void (*ws_property_reader)(bool simplify);
// Sets one property of a live object from the value in Rarg (a member property's name in Larg),
// applies it at once; the window is not updated before the next repaint.
void gui_set_one_property(Word index, int property);
