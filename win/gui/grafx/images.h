// Image objects among the drawn graphical objects: one picture per point, its top-left corner at
// the point: a Bitmap, Icon or Metafile object at its natural size or at Size (an Icon at the
// system icon size is drawn as it is, any other stretched), or a system icon (Picture 0 to 3:
// information, warning, error, question) at the system icon size. A Picture that names nothing
// drawable draws nothing and keeps the previous item's size. With an EdgeStyle (off when the
// Image or an ancestor up to the Session has None; Default is None) each item rectangle grows by
// half the style's border and the border is drawn round it. While dragging an Image of several
// items outlines their rectangles; one of one item draws nothing. Each item rectangle is added
// to the pass's bounds and region.
//
// Routines: grafx_image_items, grafx_poly_default_size.
#pragma once

#include <cstdint>

// All items of the pass's Image.
void grafx_image_items();
// A Poly without Size is given one: the height of "W" in the screen's font, in its own vertical
// units (through the pass's converters), kept in its Size slot.
void grafx_poly_default_size();
