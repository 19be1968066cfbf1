// Poly and Rect items of the drawn graphical objects, drawn on the pass's DC (grafx_state.dc) or,
// without one, only measured: every item adds its rectangle to the pass's bounds and, with
// DRAW_COLLECT_REGION, its shape to the pass's region.
//
// A Poly item is one polyline of its Points (a nested Points whose first item is nested or a
// matrix holds one polyline an item): an open polyline unless FStyle fills it (FStyle ¯1, ¯2 and
// the default ¯4 draw Polyline, any other Polygon). A Rect item is a rectangle of Points and
// Size (a negative Size reaches back from the point), its corners rounded by Radius (the width
// and height of the corner ellipse), its border the object's EdgeStyle when it has one. Errors
// (source "grafx"): LENGTH ERROR for Points, Size and Radius counts that disagree.
//
// Routines: grafx_item_line_width, grafx_item_style; grafx_poly_setup, grafx_draw_poly;
// grafx_rect_setup, grafx_draw_rect_items, grafx_draw_rect, grafx_edge_rect.
#pragma once

#include <cstdint>

#include "gui/grafx/model.h"
#include "host/draw/gdi.h"

// Item i of the pass's object's LWidth in pixels (the pixel cache's), truncated; 1 without one.
int32_t grafx_item_line_width(int32_t i);
// The per-item values of a shaped item: LStyle, LWidth pixels, FStyle (fill_default without
// one), FCol, BCol and FillCol (the default FillCol takes FCol); hollow and black while dragging.
struct GrafxItemStyle {
    int32_t line_style, line_width;
    uint32_t line_color, back_color, fill_color;
    FillItem fill;
};
GrafxItemStyle grafx_item_style(int32_t i, int32_t fill_default);

// Every polyline of a Poly or Marker, the DC's brush hollow meanwhile.
void grafx_poly_setup(int cls);
// Polyline item of points_value (a polyline's own Points value); answers what the outline's
// drawing answered, 0 while measuring.
int grafx_draw_poly(Word points_value, int32_t item, int cls);

// The item count of a Rect from its Points, Size and Radius, then every item.
void grafx_rect_setup();
// The items of a Rect from its pixel pairs (x, y): counts of 0 give (0, 0), of 1 serve every
// item. Answers 1.
struct GrafxPairsIn {
    const double *pairs;
    int32_t count;
};
int grafx_draw_rect_items(GrafxPairsIn positions, GrafxPairsIn sizes, GrafxPairsIn radii);
// One rectangle; answers what its figure's drawing answered (0 while measuring).
int grafx_draw_rect(const double position[2], const double size[2], const double radius[2], int32_t line_style,
                    uint32_t line_color, uint32_t back_color, uint32_t fill_color, int32_t line_width,
                    FillItem fill_item);
// An EdgeStyle border width pixels wide drawn inward from rect grown by width / 2, and with
// fill_inside its inside painted with the DC's brush. Answers 1.
int grafx_edge_rect(QwHdc dc, QwRect rect, int32_t width, int edge_style, int fill_inside);
