// qwin's regions: exact pixel sets kept as disjoint rectangles in bands (top to bottom, each
// band's rectangles left to right, equal adjacent bands merged), combined with pixman;
// polygon, ellipse and rounded-rectangle regions rastered with cairo (antialiasing off) into a
// mask whose runs become the rectangles, so a region holds exactly the pixels whose centres
// lie inside the shape. Also the clip operations of a DC that take regions or rectangles.
//
// Region objects live in gdi.h's handle table (GDI_REGION); every region this file makes is
// in band order, which PtInRegion's search and GetRegionData's listing rely on.
#pragma once

#include <cstdint>

#include "host/dc.h"
#include "host/gdi.h"

constexpr int32_t RGN_AND = 1, RGN_OR = 2, RGN_XOR = 3, RGN_DIFF = 4, RGN_COPY = 5;
constexpr int32_t ALTERNATE = 1, WINDING = 2;

QwGdiObj qw_create_rect_rgn_indirect(const QwRect *r);
// n points (at least 2) in either fill mode; null for bad input or a shape too large.
QwGdiObj qw_create_polygon_rgn(const QwPoint *pts, int32_t n, int32_t mode);
QwGdiObj qw_create_elliptic_rgn(int32_t left, int32_t top, int32_t right, int32_t bottom);
QwGdiObj qw_create_elliptic_rgn_indirect(const QwRect *r);
// Corners are ellipses of width cx and height cy; 0 0 gives the rectangle.
QwGdiObj qw_create_round_rect_rgn(int32_t left, int32_t top, int32_t right, int32_t bottom, int32_t cx, int32_t cy);
// Sets an existing region to a rectangle.
bool qw_set_rect_rgn(QwGdiObj rgn, int32_t left, int32_t top, int32_t right, int32_t bottom);

// dst := a op b (b unused for RGN_COPY); dst may be a or b. Answers the kind of the result,
// QW_ERROR (dst unchanged) for a bad handle or mode.
int32_t qw_combine_rgn(QwGdiObj dst, QwGdiObj a, QwGdiObj b, int32_t mode);
int32_t qw_offset_rgn(QwGdiObj rgn, int32_t dx, int32_t dy);
// Whether two regions hold the same pixels (false for a bad handle).
bool qw_equal_rgn(QwGdiObj a, QwGdiObj b);
// Whether any pixel of r is in the region.
bool qw_rect_in_region(QwGdiObj rgn, const QwRect *r);
// The box and the kind (NULLREGION for an empty region with box 0 0 0 0), QW_ERROR for a
// bad handle.
int32_t qw_get_rgn_box_kind(QwGdiObj rgn, QwRect *r);

// GetRegionData's layout: this header, then count rectangles.
constexpr uint32_t RDH_RECTANGLES = 1;
struct QwRgnDataHeader {
    uint32_t size;   // of the header: 32
    uint32_t type;   // RDH_RECTANGLES
    uint32_t count;  // rectangles that follow
    uint32_t rgn_size;  // their bytes
    QwRect bound;
};
// data null: answers the bytes needed. Otherwise writes the header and the rectangles in band
// order and answers size, or 0 when size is too small or the handle is bad.
uint32_t qw_get_region_data(QwGdiObj rgn, uint32_t size, void *data);

// The clip: rgn (device coordinates) combined with the DC's clip by mode; with no clip
// selected the DC's whole visible area stands for it. RGN_COPY with rgn 0 removes the clip.
// Answers the kind of the new clip, QW_ERROR (clip unchanged) on failure.
int32_t qw_ext_select_clip_rgn(QwHdc dc, QwGdiObj rgn, int32_t mode);
// Logical rectangles.
int32_t qw_intersect_clip_rect(QwHdc dc, int32_t left, int32_t top, int32_t right, int32_t bottom);
int32_t qw_exclude_clip_rect(QwHdc dc, int32_t left, int32_t top, int32_t right, int32_t bottom);

// ---- For the other drawing files ----

// The kind of a set in band order.
int32_t gdi_rgn_kind(const QwRgnRects &g);
// Whether (x, y) is in a set in band order: a search over the bands, then within the band.
bool gdi_rgn_contains(const QwRgnRects &g, int32_t x, int32_t y);
// Any disjoint or overlapping rectangles into band order.
void gdi_rgn_canon(QwRgnRects &g);
// a op b in band order (RGN_COPY: a); false when it could not be allocated.
bool gdi_rgn_combine(const QwRgnRects &a, const QwRgnRects &b, int32_t mode, QwRgnRects *out);
// The pixels of a cairo path built by path (in pixel coordinates: pixel (x, y) is in when
// (x + 0.5, y + 0.5) is inside) within box, with the even-odd rule for ALTERNATE or winding
// for WINDING; false when the mask could not be made.
typedef struct _cairo cairo_t;
bool gdi_rgn_raster(const QwRect &box, int32_t mode, void (*path)(cairo_t *, const void *), const void *arg,
                    QwRgnRects *out);
