// Ellipse and Circle items of the drawn graphical objects: each item a full ellipse, an arc, a
// chord or a pie, outlined with its pen and filled with its brush on the pass's DC (or, without
// one, only measured), adding its rectangle to the pass's bounds and its shape to the region.
//
// Angles are radians counter-clockwise from the positive x axis. Without Start and End every
// item is a full ellipse; a Start vector alone cuts the whole turn into consecutive segments,
// each ending where the next begins. ArcMode 0 an arc, 1 a chord, 2 a pie; an item covering the
// whole turn is a full ellipse whatever its ArcMode; another ArcMode draws nothing and still
// adds its chord's region. A Circle's Radius is horizontal pixels, its vertical radius that
// times the device's aspect; RadiusMode ¯1 and 1 make an even diameter odd by moving the left
// and top, or the right and bottom, by one. Errors (source "grafx"): LENGTH ERROR for Points
// and Size both of two or more items and of different counts.
//
// Routines: grafx_ellipse_setup, grafx_ellipse_items, grafx_draw_shape, grafx_path_region,
// grafx_pie_or_nothing.
#pragma once

#include <cstdint>

#include "gui/grafx/model.h"
#include "host/draw/gdi.h"

// Shape types of one item.
enum GrafxShapeType { GRAFX_SHAPE_ARC = 0, GRAFX_SHAPE_CHORD = 1, GRAFX_SHAPE_PIE = 2, GRAFX_SHAPE_ELLIPSE = 3 };

// The pixel values and item count of an Ellipse or Circle, then every item.
void grafx_ellipse_setup(int cls);
// Every item from the pixel pairs (x, y) of the points and of the sizes (an Ellipse's; none for
// a Circle); one pair serves every item.
void grafx_ellipse_items(int cls, const double *points, int32_t n_points, const double *sizes, int32_t n_sizes);
// One shape of type (another type draws nothing) in rect, from the radial through p1 to the one
// through p2, with the DC's pen and brush; its region added to the pass's.
void grafx_draw_shape(int type, const QwRect &rect, QwPoint p1, QwPoint p2, FillItem fill);
// The region of a chord (pie false) or pie drawn in a path on the screen's DC; null when nothing
// was drawn (a pie of no width or height).
QwGdiObj grafx_path_region(const QwRect &rect, QwPoint p1, QwPoint p2, bool pie);
// Pie, or true without drawing for a box of no width or height.
bool grafx_pie_or_nothing(QwHdc dc, const QwRect &rect, QwPoint p1, QwPoint p2);
