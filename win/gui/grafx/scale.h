// The scale of the children of one parent (ScaleContext, grafx_scale): the parent's pixel
// origin and extent, its XRange and YRange, the aspect of the device drawn on, and the four
// converters of the Coord of the object in hand, which turn one value along one axis into
// device pixels: a position gets the origin added, a size (is_size 1) does not.
//
// The arithmetic is coords.cpp's (coord_to_pixels, coord_scaled_percent): Prop against the
// extent, User against the ranges less the user origin, ScaledPixel by the scaling percentage,
// RealPixel as it is. The real converters clamp to the 32-bit range and set grafx_state.clamped;
// the integer ones round half away from zero (User's clamp first). Cell converts column and
// row numbers through the Grid's cell geometry (grid_cell_to_pixel), measured from the origin
// of all its cells (grid_extent).
//
// Routines: grafx_set_scale, grafx_select_converters, grafx_require_converters, GrafxScaleConverters (the twenty converters
// by Coord, axis and result type).
#pragma once

#include <cstdint>

#include "gui/props/coords.h"
#include "host/draw/dc.h"
#include "memory/ws.h"

typedef double (*GrafxRealConverter)(double v, int is_size);
typedef int32_t (*GrafxIntConverter)(double v, int is_size);

struct ScaleContext {
    Word parent_index;
    QwHwnd parent_hwnd;
    int32_t origin_x, origin_y, extent_x, extent_y;
    double range_x_lo, range_x_span, range_y_lo, range_y_span;
    double user_origin_x, user_origin_y;  // the ranges' low ends for positions, 0 for sizes
    double aspect;                        // ASPECTX ÷ ASPECTY of the target; 0 not yet known
    int coord;
    const double *cell_point;             // (x, y) of the current item, for Cell sizes
    GrafxRealConverter to_px_x_real, to_px_y_real;
    GrafxIntConverter to_px_x, to_px_y;
};
extern ScaleContext grafx_scale;

// One Coord's converters: horizontal and vertical, real and integer.
struct GrafxConverterSet {
    GrafxRealConverter x_real, y_real;
    GrafxIntConverter x, y;
};
// By Coord number (Prop 0, User 3, Cell 4, ScaledPixel 5, RealPixel 6; the rows of Pixel and
// Inherit are empty).
extern const GrafxConverterSet GrafxScaleConverters[7];

// Fills the scale for drawing the children of parent_index; dc (may be null) is the target. A
// StatusBar that holds a drawn object has its visible fields clipped out of dc.
void grafx_set_scale(Word parent_index, QwHdc dc);
// Installs the converters of a Coord: Pixel is the default pixel type, Inherit changes nothing.
void grafx_select_converters(int coord);
// Makes sure converters are installed before a conversion: none installed is RealPixel's.
void grafx_require_converters();
