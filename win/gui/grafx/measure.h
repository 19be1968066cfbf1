// The measuring pass of the drawn graphical objects (Poly, Ellipse, Circle, Text, Rect, Marker
// and Image): the drawing of the class run without a DC (grafx_draw_class), which checks every
// value it reads and gives the bounds in pixels of the parent's client area (widened by the
// widest line for the classes that draw lines) and the item count. ⎕WC and ⎕WS try their values
// first on a trial object (a block of the class in a slot of its own under the parent, holding
// the staged values over the object's own), so nothing is made or stored unless the values
// pass; the trial goes however the pass ends. A rebuilt object, or one whose values changed, is
// measured from what it holds; its region is exact when something hit-tests it, else its box.
//
// Errors (source "grafx"): DOMAIN ERROR for no Points; LIMIT ERROR when a coordinate falls
// outside the 32-bit range or no region can be made; whatever the drawing raises while
// measuring (an Ellipse or Rect without Size, a Text without Text, per-item lengths that
// disagree, colours, fills and pictures per item).
//
// Routines: grafx_measure_staged (⎕WC's completion, the region left in the staging record),
// grafx_check_change (⎕WS's check before anything is stored), both through the trial
// grafx_measure_and_store and grafx_release_trial; grafx_after_change; grafx_measure_object (an
// object measured from what it holds); the creator gui_create_graphic (the region goes to the
// record, the pixel cache is dropped). The area a drawing covers (grafx_object_box) is pixcache.h's.
#pragma once

#include <cstdint>

#include "gui/grafx/pixcache.h"
#include "host/window/user.h"
#include "memory/ws.h"

// Whether a class is one of the drawn graphical classes measured here.
bool grafx_is_drawn_class(int cls);
// ⎕WC's completion: the staged values of a new drawn graphical object tried on a trial object
// (a measuring pass of the drawing code) and the region of its bounds left in the staging
// record (a region an earlier failed call left there is deleted first).
void grafx_measure_staged();
// ⎕WS before anything is stored: the staged values over the object's own tried as above.
void grafx_check_change(Word index);
// After the ⎕WS that grafx_check_change saw (its values stored; reshaped: measured again
// already): the region measured again when the change made something hit-test the object or
// stop doing so (a mouse binding, a cursor, Dragable 2).
void grafx_after_change(Word index, bool reshaped);
// The trial of both: for ⎕WS the object index, for ⎕WC 0 (the staging record describes the new
// object). Answers the pass's item count, or -1 when a new object has no parent; with out_region
// the region of the trial's bounds (LIMIT ERROR when none can be made). Stores nothing: the
// setters store the values once the trial has passed, and any change drops the pixel cache.
int32_t grafx_measure_and_store(Word index, uint64_t *out_region);
// Releases the trial object of a ⎕WC or ⎕WS (grafx_state.trial_index) when there is one; run
// however the trial ends.
void grafx_release_trial();
// An existing object measured from the values it holds: the bounds into out (when given) and,
// with store_region, a new region in its record (the old one deleted). False, raising nothing,
// when it cannot be measured (no parent or system, values that do not pass, a clamped coordinate),
// and without measuring while gui_teardown_flag is set. items, when given, receives the item count.
bool grafx_measure_object(Word index, QwRect *out, int store_region, int32_t *items = nullptr);
// The creator of the drawn classes: the region ⎕WC measured, or (rebuilt) one measured now.
int gui_create_graphic(Word index, int fresh);
