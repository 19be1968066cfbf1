// Marker objects among the drawn graphical objects: one symbol at every point of an item, picked
// by its Style: 0 a dot, 1 a plus, 2 a star, 3 a box, 4 a cross, 5 a diamond, 6 a hollow circle,
// a Bitmap copied centred on the point at its own size (blended by its alpha when it has 32 bits
// a pixel), an Icon at its own size. Any other Style (a number outside 0 to 6, the defaults, an
// object that is neither a Bitmap nor an Icon) draws dots. A numbered symbol spans its Size in
// pixels (across divided by the device's aspect), 2 by 2 without one; a picture its own size.
// Each symbol adds its box to the pass's bounds and region. While dragging numbered symbols use
// the DC's pen in black and no pen is made.
//
// Routines: grafx_draw_markers, the symbol table GrafxMarkerSymbols.
#pragma once

#include <cstdint>

#include "gui/grafx/model.h"
#include "host/draw/gdi.h"

// One item's symbols at count points (device pixels) in FCol line_color with Style style_item
// and Size size (pixels; -1 none). Answers 0.
int grafx_draw_markers(const QwPoint *points, int32_t count, uint32_t line_color, FillItem style_item, double size);
