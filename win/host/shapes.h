// qwin's shape primitives: lines, polylines, polygons, rectangles, rounded rectangles,
// ellipses, pixels and inverted rectangles, drawn with the DC's pen, brush, ROP2, background
// mode and colour, under its clip.
//
// Every shape is made of exact pixel sets (region.h): the brush's interior and the pen's
// pixels. They are painted through the raster-operation evaluator (blit.h) with the DC's
// ROP2 and recorded as one QW_DRAW_SHAPE record with the device points and resolved state.
// Pixel rules, ours and fixed:
// - A line from a to b sets max(|dx|, |dy|) pixels, a included and b left out, stepping the
//   long axis by one and rounding the other half away from zero.
// - Cosmetic styles follow pixel patterns along the line, carried on through a polyline:
//   dash 18 on 6 off, dot 3/3, dash-dot 9/6/3/6, dash-dot-dot 9/3/3/3/3/3. The gaps take the
//   background colour in OPAQUE mode and are left alone in TRANSPARENT mode.
// - Closed shapes (rectangles, rounded rectangles, ellipses) lie within (left, top) …
//   (right − 1, bottom − 1): the pen's outline is the shape less the same shape shrunk by the
//   pen's width on every side, the brush fills what is left. A pen of width 0 is one pixel.
// - Polygons fill the polygon's pixel set in the DC's fill mode and outline it with lines.
#pragma once

#include <cstdint>

#include "host/gdi.h"

enum QwShapeKind : uint32_t {
    QW_SHAPE_LINE,      // LineTo, Polyline: the points in order
    QW_SHAPE_POLYGON,   // the points
    QW_SHAPE_RECT,      // points: (left, top), (right, bottom)
    QW_SHAPE_ROUNDRECT, // points: (left, top), (right, bottom), (corner width, height)
    QW_SHAPE_ELLIPSE,   // points: (left, top), (right, bottom)
    QW_SHAPE_PIXEL,     // the point; colors[0] the colour
    QW_SHAPE_INVERT,    // points: (left, top), (right, bottom)
};

bool qw_move_to_ex(QwHdc dc, int32_t x, int32_t y, QwPoint *old);
bool qw_line_to(QwHdc dc, int32_t x, int32_t y);
bool qw_get_current_position_ex(QwHdc dc, QwPoint *p);
// At least two points.
bool qw_polyline(QwHdc dc, const QwPoint *pts, int32_t n);
bool qw_polygon(QwHdc dc, const QwPoint *pts, int32_t n);
// ALTERNATE or WINDING (region.h); answers the previous, 0 on failure.
int32_t qw_set_poly_fill_mode(QwHdc dc, int32_t mode);
int32_t qw_get_poly_fill_mode(QwHdc dc);
bool qw_rectangle(QwHdc dc, int32_t left, int32_t top, int32_t right, int32_t bottom);
bool qw_round_rect(QwHdc dc, int32_t left, int32_t top, int32_t right, int32_t bottom, int32_t cx, int32_t cy);
bool qw_ellipse(QwHdc dc, int32_t left, int32_t top, int32_t right, int32_t bottom);
// Answers the colour set, CLR_INVALID outside the surface or clip.
QwColor qw_set_pixel(QwHdc dc, int32_t x, int32_t y, QwColor c);
// Every pixel of r inverted (R2_NOT).
bool qw_invert_rect(QwHdc dc, const QwRect *r);
