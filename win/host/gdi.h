// qwin's drawing: pixel surfaces, the DC record, drawing records and their raster, brushes,
// pens and rectangle regions, invalidation and painting, composing and PNG output.
//
// One design for every drawing call: the call appends a record (device coordinates, resolved
// colours) to its target's display list and draws it at once into the target's surface
// through the one raster routine of its record kind. The lists are what tests read; nothing
// replays a list to make pixels. Reads (GetPixel, PNG output, later block transfers) take
// pixels from surfaces only. Each window owns one cairo ARGB32 image surface covering its
// window rectangle, non-client area included; antialiasing is off, so pixels are exact.
//
// Colours are 0x00BBGGRR words (QW_RGB); CLR_INVALID is a failed read.
#pragma once

#include <cstdint>
#include <vector>

#include "host/user.h"

typedef struct _cairo_surface cairo_surface_t;

typedef uint32_t QwColor;
typedef uint32_t QwGdiObj;  // a brush, pen or region; 0 none
typedef uint32_t QwHdc;     // a DC; 0 none
const QwColor CLR_INVALID = 0xFFFFFFFFu;
constexpr QwColor QW_RGB(uint32_t r, uint32_t g, uint32_t b) { return r | g << 8 | b << 16; }

// A pixel surface: one cairo image surface (ARGB32) with its size.
struct QwSurface {
    cairo_surface_t *image;
    int32_t width, height;
};
QwSurface *qw_surface_new(int32_t width, int32_t height);
void qw_surface_free(QwSurface *s);
// The pixel at (x, y) as a colour (alpha dropped), CLR_INVALID outside.
QwColor qw_surface_pixel(const QwSurface *s, int32_t x, int32_t y);

// ---- Drawing records ----

enum QwDrawKind : uint8_t {
    QW_DRAW_FILL,   // FillRect: colors[0] over box
    QW_DRAW_FRAME,  // FrameRect: a one-pixel border of colors[0] round box
    QW_DRAW_EDGE,   // DrawEdge: outer top-left, outer bottom-right, inner top-left, inner
                    // bottom-right and middle colours; edge and flags as given
    QW_DRAW_ERASE,  // the erase with the class brush: colors[0] over box
    QW_DRAW_KINDS
};
struct QwDraw {
    QwDrawKind kind;
    QwRect box;          // surface coordinates (the window's top-left is 0, 0)
    QwRect clip;         // the DC's clip box when drawn, surface coordinates
    QwColor colors[5];   // FILL, FRAME, ERASE: [0]; EDGE: the four sides' colours, then the
                         // middle's; CLR_INVALID where nothing is drawn
    uint32_t edge, flags;
};
// The display list of a window (empty for none).
const std::vector<QwDraw> &qw_display_list(QwHwnd h);

// ---- Objects ----

constexpr int32_t PS_SOLID = 0, PS_DASH = 1, PS_NULL = 5;
QwGdiObj qw_create_solid_brush(QwColor c);
QwGdiObj qw_create_pen(int32_t style, int32_t width, QwColor c);
QwGdiObj qw_create_rect_rgn(int32_t left, int32_t top, int32_t right, int32_t bottom);
// Frees a brush, pen or region; false for a stale handle, a stock object or one selected in a DC.
bool qw_delete_object(QwGdiObj h);
// The stock brush of a system colour (never freed); 0 for an index out of range.
QwGdiObj qw_get_sys_color_brush(int32_t index);
// A brush's or pen's colour, CLR_INVALID for none.
QwColor qw_object_color(QwGdiObj h);
bool qw_get_rgn_box(QwGdiObj rgn, QwRect *r);
bool qw_pt_in_region(QwGdiObj rgn, int32_t x, int32_t y);
// Drawing objects alive that are not stock objects (leak checks).
size_t qw_gdi_live_objects();

// ---- DCs ----

struct QwPaint {
    QwHdc hdc;
    bool erase;   // the background still needs erasing
    QwRect paint; // the update region's box, client coordinates
};
QwHdc qw_get_dc(QwHwnd h);          // client area, origin at its top-left, clipped to it
QwHdc qw_get_window_dc(QwHwnd h);   // the whole window from its top-left
bool qw_release_dc(QwHwnd h, QwHdc dc);
// Takes the update region (validating it), erases when asked by sending WM_ERASEBKGND, and
// drops the records lying wholly inside the region: they are drawn again.
QwHdc qw_begin_paint(QwHwnd h, QwPaint *ps);
bool qw_end_paint(QwHwnd h, const QwPaint *ps);
QwGdiObj qw_select_object(QwHdc dc, QwGdiObj obj);  // answers the previous of its kind
QwColor qw_set_text_color(QwHdc dc, QwColor c);
QwColor qw_set_bk_color(QwHdc dc, QwColor c);
QwHwnd qw_window_from_dc(QwHdc dc);
size_t qw_dc_count();  // live DCs (leak checks)

// ---- Drawing calls (logical coordinates of the DC) ----

bool qw_fill_rect(QwHdc dc, const QwRect *r, QwGdiObj brush);
bool qw_frame_rect(QwHdc dc, const QwRect *r, QwGdiObj brush);
constexpr uint32_t BDR_RAISEDOUTER = 0x1, BDR_SUNKENOUTER = 0x2, BDR_RAISEDINNER = 0x4,
    BDR_SUNKENINNER = 0x8, EDGE_RAISED = 0x5, EDGE_SUNKEN = 0xA, EDGE_ETCHED = 0x6, EDGE_BUMP = 0x9,
    BF_LEFT = 0x1, BF_TOP = 0x2, BF_RIGHT = 0x4, BF_BOTTOM = 0x8, BF_RECT = 0xF, BF_MIDDLE = 0x800,
    BF_ADJUST = 0x2000;
// Draws the edge kinds asked for; with BF_ADJUST *r shrinks by the edge drawn.
bool qw_draw_edge(QwHdc dc, QwRect *r, uint32_t edge, uint32_t flags);
QwColor qw_get_pixel(QwHdc dc, int32_t x, int32_t y);  // CLR_INVALID outside the surface or clip

// ---- Invalidation ----

// r: client coordinates, null for the whole client area.
bool qw_invalidate_rect(QwHwnd h, const QwRect *r, bool erase);
bool qw_validate_rect(QwHwnd h, const QwRect *r);
// The update region's box in client coordinates; false when there is none.
bool qw_get_update_rect(QwHwnd h, QwRect *r);
// Copies the update region into a region object; answers whether it is not empty.
bool qw_get_update_rgn(QwHwnd h, QwGdiObj rgn);
bool qw_update_window(QwHwnd h);  // sends WM_PAINT now when the window has an update region
// Moves the client content (records and pixels) by (dx, dy) within r (null: the client area)
// and invalidates the strip it uncovered.
bool qw_scroll_window(QwHwnd h, int32_t dx, int32_t dy, const QwRect *r);

// ---- Output ----

// The changed area of a top-level window since the last take, screen-free window
// coordinates; false when nothing changed. Clears it.
bool qw_take_changed(QwHwnd h, QwRect *r);
// The composed picture: the window's surface with its visible descendants' surfaces over it
// in z-order, each clipped to its parent's client area. The caller frees it.
QwSurface *qw_compose(QwHwnd h);
// Encodes the window's surface (children: the composed picture) as PNG bytes.
bool qw_render_png(QwHwnd h, bool children, std::vector<uint8_t> *png);

// ---- For user.cpp ----

// The class brush's erase of a window for WM_ERASEBKGND through dc (an erase record over the
// DC's clip box); answers 1 when it erased.
int64_t gdi_erase_background(QwHwnd h, QwHdc dc);

void gdi_window_created(QwWindow *w);
void gdi_window_resized(QwWindow *w);
void gdi_window_freed(QwWindow *w);
