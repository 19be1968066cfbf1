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
// An Image of one item dragged as itself (Dragable 2) drags as its picture: a Bitmap or a
// Metafile is drawn where the pointer takes it, an Icon's Image is hidden meanwhile and the icon
// is the pointer.
//
// Routines: grafx_image_items, grafx_poly_default_size, pic_drag_image, pic_drag_icon, pic_drag_end.
#pragma once

#include <cstdint>

#include "host/draw/gdi.h"
#include "memory/ws.h"

// The picture of an Image dragged as a picture.
struct PicDragImage {
    int kind;       // 25 Bitmap, 26 Icon, 32 Metafile; 0: the Image drags as an outline
    Word image, picture;
    QwRect rect;    // where the Image draws the picture: its parent's client pixels
    bool hidden;    // an Icon: the Image was visible and is hidden for the drag
};

// All items of the pass's Image.
void grafx_image_items();
// A Poly without Size is given one: the height of "W" in the screen's font, in its own vertical
// units (through the pass's converters), kept in its Size slot.
void grafx_poly_default_size();
// The picture of an Image that shows exactly one Bitmap, Icon or Metafile and is dragged as
// itself, into out (an Icon's Image hidden); answers its kind, or 0 (out cleared) for any other
// object, which drags as an outline.
int pic_drag_image(Word image, PicDragImage *out);
// The icon an Image of one Icon picture shows (the pointer of its drag), else 0.
QwGdiObj pic_drag_icon(Word image);
// The drag is over: an Image hidden for it is shown again; out cleared.
void pic_drag_end(PicDragImage *pic);
