// qwin's regions: exact pixel sets kept as disjoint rectangles in bands (top to bottom, each
// band's rectangles left to right, equal adjacent bands merged), combined with pixman;
// polygon, ellipse and rounded-rectangle regions rastered with cairo (antialiasing off) into a
// mask whose runs become the rectangles, so a region holds exactly the pixels whose centres
// lie inside the shape. Also the clip operations of a DC that take regions or rectangles.
//
// Region objects live in gdi.h's handle table (GDI_REGION); every region this file makes is
// in band order, which PtInRegion's search and GetRegionData's listing rely on.
//
// Holds: qw_combine_rgn (every mode), qw_offset_rgn, qw_equal_rgn, qw_rect_in_region,
// qw_get_region_data, qw_get_rgn_box_kind, banded hit tests (gdi_rgn_contains), polygon, elliptic
// and round-rectangle regions rastered by cairo (gdi_rgn_raster), the clip operations
// (qw_ext_select_clip_rgn, qw_intersect_clip_rect, qw_exclude_clip_rect).
#pragma once

#include <cstdint>

#include "host/draw/dc.h"
#include "host/draw/gdi.h"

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
// With stroke given the path is stroked instead: width in pixels, cairo's cap and join, and
// n dash lengths (none: solid).
typedef struct _cairo cairo_t;
struct GdiStroke {
    double width;
    int32_t cap, join;
    const double *dashes;
    int32_t n;
};
bool gdi_rgn_raster(const QwRect &box, int32_t mode, void (*path)(cairo_t *, const void *), const void *arg,
                    QwRgnRects *out, const GdiStroke *stroke = nullptr);
// Adds a figure's cairo path (pixel coordinates as gdi_rgn_raster takes them): polylines and
// polygons through their points, rectangles, rounded rectangles and ellipses in their box, and
// arcs, chords and pies counter-clockwise from the first radial to the second (equal radials:
// the whole ellipse). An arc's path is open; filling closes it into its chord.
void gdi_figure_path(cairo_t *cr, const GdiFigure &f);
// Whether a DC is inside a path bracket; when it is, adds f (device coordinates) to its path.
bool gdi_path_add(QwHdc dc, GdiFigure f);

// ---- Paths ----

// Discards any path and opens a bracket: until EndPath the drawing calls of shapes.h add their
// figures to the path instead of drawing (also on the screen's DC).
bool qw_begin_path(QwHdc dc);
// Closes the bracket; false when none is open.
bool qw_end_path(QwHdc dc);
// Closes the bracket and discards the path.
bool qw_abort_path(QwHdc dc);
// The closed path's pixels in the DC's fill mode as a region (device coordinates), and the
// path discarded. Null for no closed path, a path without figures, or a path too large for the
// mask: then the DC keeps its path.
QwGdiObj qw_path_to_region(QwHdc dc);
