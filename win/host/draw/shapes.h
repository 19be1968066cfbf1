// qwin's shape primitives: lines, polylines, polygons, rectangles, rounded rectangles,
// ellipses, arcs, chords, pies, pixels, flood fills, focus and inverted rectangles, drawn with
// the DC's pen, brush, ROP2, background mode and colour, under its clip. Inside a path bracket
// (region.h) lines, polygons and the closed shapes add their figures to the path instead.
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
//   Their outlines follow the pen's style along the shape's path, as a polyline's do (a
//   geometric pen's dashes scaled by its width); a rectangle drawn with a cosmetic dashed,
//   dotted or alternate pen follows it pixel by pixel round its edge from the top-left corner.
// - Polygons fill the polygon's pixel set in the DC's fill mode and outline it with lines.
// - Arcs, chords and pies run counter-clockwise from the start radial (centre to the first
//   point) to the end radial; equal radials give the whole ellipse. Their outline is the
//   boundary stroked twice the pen's width and kept within the shape, so it too lies inside
//   the box, in the pen's style; an arc is its ellipse's outline between the radials, never filled.
// - Geometric pens (gdiobj.h) stroke lines and polylines with cairo through pixel centres at
//   their width, ends and joins; their end point is drawn.
// - A focus rectangle inverts every other pixel of its one-pixel frame (those whose device
//   x + y is even), so drawing it twice restores the pixels.
//
// Holds: qw_move_to_ex, qw_line_to, qw_polyline, qw_polygon, qw_set_poly_fill_mode, qw_rectangle,
// qw_round_rect, qw_ellipse, qw_set_pixel, qw_invert_rect, qw_frame_rgn, each a QW_DRAW_SHAPE
// record.
#pragma once

#include <cstdint>

#include "host/draw/gdi.h"

enum QwShapeKind : uint32_t {
    QW_SHAPE_LINE,      // LineTo, Polyline: the points in order
    QW_SHAPE_POLYGON,   // the points
    QW_SHAPE_RECT,      // points: (left, top), (right, bottom)
    QW_SHAPE_ROUNDRECT, // points: (left, top), (right, bottom), (corner width, height)
    QW_SHAPE_ELLIPSE,   // points: (left, top), (right, bottom)
    QW_SHAPE_PIXEL,     // the point; colors[0] the colour
    QW_SHAPE_INVERT,    // points: (left, top), (right, bottom)
    QW_SHAPE_ARC,       // points: (left, top), (right, bottom), the start and end radials' points
    QW_SHAPE_CHORD,     // as ARC
    QW_SHAPE_PIE,       // as ARC
    QW_SHAPE_FLOOD,     // the seed point; colors[0] the colour asked, edge the fill type
    QW_SHAPE_FOCUS,     // points: (left, top), (right, bottom)
    QW_SHAPE_FRAME_RGN, // points: the region's box (left, top), (right, bottom), the frame's (w, h)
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
// FrameRgn: the pixels of the region (logical coordinates moved by the DC's origin) that lie
// within w across or h down of a pixel outside it, filled with the brush (solid, hatch or
// pattern) through the DC's ROP2 under its clip. False for a stale region or brush, or a width
// or height below 1.
bool qw_frame_rgn(QwHdc dc, QwGdiObj rgn, QwGdiObj brush, int32_t w, int32_t h);
// False for a box of no width or height (nothing drawn, nothing added to a path).
bool qw_arc(QwHdc dc, int32_t left, int32_t top, int32_t right, int32_t bottom, int32_t x1, int32_t y1, int32_t x2,
            int32_t y2);
bool qw_chord(QwHdc dc, int32_t left, int32_t top, int32_t right, int32_t bottom, int32_t x1, int32_t y1, int32_t x2,
              int32_t y2);
bool qw_pie(QwHdc dc, int32_t left, int32_t top, int32_t right, int32_t bottom, int32_t x1, int32_t y1, int32_t x2,
            int32_t y2);
// Fills with the DC's brush the 4-connected area around (x, y) under the clip: FLOODFILLSURFACE
// the pixels of colour c, FLOODFILLBORDER the pixels not of colour c. False when the seed point
// is outside the clip or not such a pixel.
constexpr uint32_t FLOODFILLBORDER = 0, FLOODFILLSURFACE = 1;
bool qw_ext_flood_fill(QwHdc dc, int32_t x, int32_t y, QwColor c, uint32_t type);
bool qw_flood_fill(QwHdc dc, int32_t x, int32_t y, QwColor c);
bool qw_draw_focus_rect(QwHdc dc, const QwRect *r);

// FillRect and FrameRect (kind QW_DRAW_FILL or QW_DRAW_FRAME) with a hatch or DIB pattern
// brush, for gdi.cpp: the pattern painted as the brush paints shapes, one record of that kind.
bool gdi_pattern_rect(QwHdc dc, QwDrawKind kind, const QwRect *r, QwGdiObj brush);
