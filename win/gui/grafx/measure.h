// The measuring pass of the drawn graphical objects (Poly, Ellipse, Circle, Text, Rect, Marker
// and Image): their values are checked, taken to pixels of the parent's client area in the
// object's coordinate system and measured item by item into a bounding rectangle and an item
// count. The object's hit region is that rectangle, widened by the widest line for the classes
// that draw lines. ⎕WC and ⎕WS try their values first on a trial object (a block of the class in
// a slot of its own under the parent, holding the staged values over the object's own) with a
// measuring pass of the drawing code itself, so that every value the drawing reads is checked
// before anything is made or stored; the trial goes however the pass ends. A rebuilt object, or
// one whose values changed, is measured from what it holds.
//
// Errors (source "grafx"): DOMAIN ERROR for no Points, an Ellipse or Rect without Size, a Text
// without Text, a value that is not numeric (not text for a Text); LENGTH ERROR for per-item
// values whose lengths disagree and for Points that are not (y x) pairs; LIMIT ERROR when a
// coordinate falls outside the 32-bit range or no region can be made; a trial raises besides
// whatever the drawing raises while measuring (colours, fills, pictures per item).
//
// Routines: grafx_measure_values (an Image's pictures at their own sizes unless Size is given),
// grafx_measure_staged (⎕WC's completion, the region left in the staging record),
// grafx_check_change (⎕WS's check before anything is stored), both through the trial
// grafx_measure_and_store and grafx_release_trial,
// grafx_measure_object (an object
// measured from what it holds), the creator gui_create_graphic (the region goes to the record,
// the pixel cache is dropped). The area a drawing covers (grafx_object_box) is pixcache.h's.
#pragma once

#include <cstdint>

#include "gui/grafx/pixcache.h"
#include "host/window/user.h"
#include "memory/ws.h"

// The values one pass reads (null: not given), in the slots the setter stages them in.
struct GrafxValues {
    int cls;
    Word points, size, radius, lwidth, text, halign, valign, start, end, picture;
    uint32_t flags;  // the object's flag word: Active, the RadiusMode code
    uint32_t font;   // a Text's font handle (0: the DC's own); its escapement turns the text
};
// A pass's result: the bounds in the parent's client pixels (empty: 32767, 32767, -32768,
// -32768; right and bottom one past the last pixel), the item count, and whether a coordinate
// had to be clamped.
struct GrafxMeasure {
    QwRect bounds;
    int32_t items;
    bool clamped;
};

// Whether a class is one of the drawn graphical classes measured here.
bool grafx_is_drawn_class(int cls);
// Measures values of a drawn class for an object under parent whose resolved coordinate system
// is coord (Prop, User, ScaledPixel or RealPixel; any other measures nothing and answers false).
// The widest line is included. Raises the errors above except LIMIT ERROR.
bool grafx_measure_values(const GrafxValues &v, Word parent, int coord, GrafxMeasure *out);
// ⎕WC's completion: the staged values of a new drawn graphical object tried on a trial object
// (a measuring pass of the drawing code) and the region of its bounds left in the staging
// record (a region an earlier failed call left there is deleted first).
void grafx_measure_staged();
// ⎕WS before anything is stored: the staged values over the object's own tried as above.
void grafx_check_change(Word index);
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
// and without measuring while gui_teardown_flag is set.
bool grafx_measure_object(Word index, QwRect *out, int store_region);
// The creator of the drawn classes: the region ⎕WC measured, or (rebuilt) one measured now.
int gui_create_graphic(Word index, int fresh);
