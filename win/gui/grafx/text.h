// Text objects among the drawn graphical objects: one text per point, placed at its point by
// HAlign (0 left end, 1 centre, 2 right end) and VAlign (0 baseline, 1 centre, 2 top of the
// characters below the internal leading, 3 bottom, 4 top of the cell), in the object's font and
// turned by its escapement, in FCol on BCol (OPAQUE only when BCol is given), greyed over a
// highlight copy when not Active, drawn through an inverting mask while dragged. A character
// matrix given with one point is one text of several lines, one line a font height below the
// last; unrotated lines above the parent's top are skipped and drawing stops at the first below
// its bottom. Each text adds its rectangle (one pixel wider and higher when not Active) to the
// pass's bounds and region.
//
// Errors (source "grafx"): DOMAIN ERROR for a Text value or item that is not characters; RANK
// ERROR for a nested Text of rank above 1, a character array or item of rank above 2; LENGTH
// ERROR when the texts do not match the points.
//
// Routines: grafx_text_check, grafx_text_setup, grafx_rotated_box, grafx_text_align.
#pragma once

#include <cstdint>

#include "host/draw/font.h"
#include "host/draw/gdi.h"
#include "memory/ws.h"

// The checks of a Text value against its number of points, raising the errors above.
void grafx_text_check(Word text, int32_t points);
// The whole Text object of the pass.
void grafx_text_setup();
// The box of a w by h text turned by angle (radians) round its point at (0, 0): the extremes of
// its corners, never beyond the point on its near sides, truncated; (0, 0, w, h) unturned.
QwRect grafx_rotated_box(int64_t w, int64_t h, double angle);
// (x, y) moved so that a w by h text turned by angle stands at it as halign and valign say, with
// the font's metrics.
void grafx_text_align(int32_t *x, int32_t *y, int64_t w, int64_t h, int32_t halign, int32_t valign, double angle,
                      const QwTextMetric &tm);
