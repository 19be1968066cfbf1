// The pixel cache of a drawn graphical object: its Points, Size, Radius and LWidth converted to
// device pixels through the converters of the pass (scale.h), kept until a property of the
// object changes. The cache is a nested vector of four slots in word 10 of the object's class
// block: slot 0 Points (one entry per polyline of a Poly or Marker whose Points holds several,
// else one entry), slot 1 Size (a Circle's Radius), slot 2 a Rect's Radius, slot 3 LWidth.
// Pairs are given (y x) and kept (x, y): as doubles (n by 2) or as 32-bit integers (n by 2);
// per-item lengths as a vector of doubles.
//
// Shapes of a pair value: a simple numeric 2-vector (one pair), an n by 2 matrix (a pair a row),
// a nested (ys xs) whose lengths agree or one of which is 1. Errors (source "grafx"): DOMAIN
// ERROR for characters, LENGTH ERROR for other lengths and widths, RANK ERROR for other ranks.
// A value that fails leaves the cache as it was: an entry is stored only once it is complete.
//
// Routines: grafx_new_pixel_cache, grafx_ensure_pixel_cache, grafx_release_pixel_cache;
// grafx_pairs_to_pixels_real, grafx_points_to_pixels, grafx_scalars_to_pixels (of the pass's
// object, grafx_state.object); grafx_points_item, grafx_set_cell_point; grafx_check_points (the
// setter's check of a new Points); grafx_first_pixel_point; grafx_half_line_width and
// grafx_object_box (the reach of an object's drawing beyond its region).
#pragma once

#include <cstdint>

#include "host/window/user.h"
#include "memory/ws.h"

const int GRAFX_CACHE_POINTS = 0, GRAFX_CACHE_SIZE = 1, GRAFX_CACHE_RADIUS = 2, GRAFX_CACHE_LWIDTH = 3;

// Pairs a conversion answers: count pairs (x, y) of doubles or of int32s, in the cache's array.
struct PixelPairs {
    int32_t count;
    const void *pairs;
    Word array;  // uncounted: the cache holds it
};
// The box the pair conversions extend with each pair they give (truncated to integers); set it
// to GRAFX_EMPTY_BOUNDS to start again.
extern QwRect grafx_point_bounds;
// How many cache entries have been converted (not found in the cache) since the start.
extern uint64_t grafx_pixel_conversions;

// The number of polylines of a Poly's or Marker's Points: the items of a nested value whose first
// item is nested or a matrix, else 1 (0 for no value).
Word grafx_polyline_count(Word points);
// Makes the cache of index with n entries in slot 0 unless it has one.
void grafx_new_pixel_cache(Word index, Word n);
// Makes the cache of index unless it has one, with as many Points entries as it needs.
void grafx_ensure_pixel_cache(Word index);
// Drops the cache of index.
void grafx_release_pixel_cache(Word index);

// value (the object's own, from grafx_value) in real or integer pixels into slot (entry of slot 0,
// or -1 for the slot itself); is_size converts lengths (no origin, no User low end).
PixelPairs grafx_pairs_to_pixels_real(Word value, int is_size, int slot, int entry);
PixelPairs grafx_points_to_pixels(Word value, int is_size, int slot, int entry);
// A per-item length value in real pixels along one axis into slot; an LWidth (slot 3) of 0 or
// more is pixels as it is, a negative one in the object's own units. Answers the cached data and
// its count.
const double *grafx_scalars_to_pixels(Word value, int vertical, int slot, Word *count);
// The unconverted point i (x, y) of a Points value (the first polyline of several; the last item
// of a shorter part repeats its first). False without one.
bool grafx_points_item(Word points, Word i, double out[2]);
// The Cell converters' current item position: point i of the pass's object's Points.
void grafx_set_cell_point(Word i);
// The setter's check of a new Points value: a numeric matrix, a numeric 2-vector, a nested
// (ys xs) of numeric scalars or vectors, or a nested vector of those. DOMAIN ERROR otherwise,
// LENGTH ERROR for a (ys xs) whose lengths disagree.
void grafx_check_points(Word value);
// The first point of index in pixels rounded half away from zero (with want_size an Image's
// first Size); false when it has none.
bool grafx_first_pixel_point(Word index, QwPoint *out, int want_size);

// Half the widest line of a graphical object in pixels, rounded up: a Bitmap, Icon or Cursor 1,
// an Image its EdgeStyle's border, the others from their LWidth pixels (at least 1).
int32_t grafx_half_line_width(const uint8_t *record);
// The box of a graphical object's region widened on every side by grafx_half_line_width: the
// area its drawing covers on its parent. False when it has no region.
bool grafx_object_box(const uint8_t *record, QwRect *out);
