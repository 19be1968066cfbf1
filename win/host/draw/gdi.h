// qwin's drawing: pixel surfaces, the DC record, drawing records and their raster, brushes,
// pens and rectangle regions, invalidation and painting, composing and PNG output.
//
// One design for every drawing call: the call appends a record (device coordinates, resolved
// colours) to its target's display list and draws it at once into the target's surface
// through the one raster routine of its record kind. The lists are what tests read; nothing
// replays a list to make pixels. Reads (GetPixel, PNG output, block transfers) take pixels
// from surfaces only. Each window owns one cairo ARGB32 image surface covering its window
// rectangle, non-client area included, and so does each bitmap (bitmap.h); antialiasing is
// off, so pixels are exact. A DC (dc.h) draws into the surface of its window or of the
// bitmap selected into it; block transfers are in blit.h.
//
// Colours are 0x00BBGGRR words (QW_RGB); CLR_INVALID is a failed read. A surface pixel is
// the 32-bit word 0xAARRGGBB (cairo's ARGB32).
//
// Holds: QwSurface (a cairo ARGB32 image surface), the DC record (GdiDc) and the drawing objects'
// (GdiObject) shared by dc, bitmap and blit, a DC's target (gdi_target: a window's surface or a
// bitmap's), drawing records (QwDraw) on each window's or bitmap's display list and their raster,
// brushes, pens, rectangle regions, invalidation and painting, scrolling, qw_compose,
// qw_compose_into, qw_render_png, qw_take_changed.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "host/window/qwtable.h"
#include "host/window/user.h"

typedef struct _cairo_surface cairo_surface_t;

typedef uint32_t QwColor;
typedef uint32_t QwGdiObj;  // a brush, pen, region or bitmap; 0 none
typedef uint32_t QwHdc;     // a DC; 0 none
const QwColor CLR_INVALID = 0xFFFFFFFFu;
constexpr QwColor QW_RGB(uint32_t r, uint32_t g, uint32_t b) { return r | g << 8 | b << 16; }

// A pixel surface: one cairo image surface (ARGB32) with its size.
struct QwSurface {
    cairo_surface_t *image;
    int32_t width, height;
};
// Sides past 32767 or more than QW_SURFACE_MAX_PIXELS pixels are refused.
const int64_t QW_SURFACE_MAX_PIXELS = int64_t(1) << 26;
// A new surface of transparent black; null when it cannot be made.
QwSurface *qw_surface_new(int32_t width, int32_t height);
// A surface over pixel words the caller owns (rows of width words, top row first), which must
// outlive it; null when it cannot be made.
QwSurface *qw_surface_over(uint32_t *pixels, int32_t width, int32_t height);
void qw_surface_free(QwSurface *s);
// The pixel at (x, y) as a colour (alpha dropped), CLR_INVALID outside.
QwColor qw_surface_pixel(const QwSurface *s, int32_t x, int32_t y);
// Row y of the pixel words, for direct access between qw_surface_flush (before) and
// qw_surface_dirty (after writing).
uint32_t *qw_surface_row(QwSurface *s, int32_t y);
void qw_surface_flush(QwSurface *s);
void qw_surface_dirty(QwSurface *s);
// A colour as an opaque pixel word and back.
constexpr uint32_t qw_color_word(QwColor c) {
    return 0xFF000000u | (c & 0xFF) << 16 | (c & 0xFF00) | (c >> 16 & 0xFF);
}
constexpr QwColor qw_word_color(uint32_t p) { return QW_RGB(p >> 16 & 0xFF, p >> 8 & 0xFF, p & 0xFF); }

// ---- Drawing records ----

enum QwDrawKind : uint8_t {
    QW_DRAW_FILL,   // FillRect: colors[0] over box
    QW_DRAW_FRAME,  // FrameRect: a one-pixel border of colors[0] round box
    QW_DRAW_EDGE,   // DrawEdge: outer top-left, outer bottom-right, inner top-left, inner
                    // bottom-right and middle colours; edge and flags as given
    QW_DRAW_ERASE,  // the erase with the class brush: colors[0] over box
    QW_DRAW_IMAGE,  // a block transfer (blit.h) of from in source (or source_window) to box:
                    // rop the raster operation, or QW_IMAGE_ALPHA with the blend in edge, or
                    // QW_IMAGE_TRANSPARENT with the key in colors[0]
    QW_DRAW_SHAPE,  // a shape primitive (shapes.h): shape the primitive, points, colors[0] the
                    // pen's, [1] the brush's, [2] the background's, and the state below
    QW_DRAW_TEXT,   // a run of text (text.h): box the pixels it may touch, points[0] its
                    // reference point, colors[0] the text colour, [1] the background's (OPAQUE
                    // mode), from the ExtTextOutW opaque rectangle (empty for none), edge the
                    // text alignment, flags the DrawTextW format or ExtTextOutW options, and the
                    // text fields below
    QW_DRAW_THEME,  // a call of the recording theme (theme.h): box its rectangle, text the theme
                    // class, edge the part, flags the state, rop the call; a background's plain
                    // face in colors[1] framed in colors[0] (CLR_INVALID where none is painted)
    QW_DRAW_KINDS
};
const uint32_t QW_IMAGE_ALPHA = 0xFFFF0001u, QW_IMAGE_TRANSPARENT = 0xFFFF0002u;
struct QwDraw {
    QwDrawKind kind;
    QwRect box;          // surface coordinates (the window's top-left is 0, 0)
    QwRect clip;         // the DC's clip box when drawn, surface coordinates
    QwColor colors[5];   // FILL, FRAME, ERASE: [0]; EDGE: the four sides' colours, then the
                         // middle's; CLR_INVALID where nothing is drawn
    uint32_t edge, flags;
    QwRect from;           // IMAGE: the source rectangle, the source's device coordinates
    QwGdiObj source;       // IMAGE: the source bitmap (0 for a window's)
    QwHwnd source_window;  // IMAGE: the source window (0 for a bitmap's)
    uint32_t rop;
    // QW_DRAW_SHAPE: the primitive (QwShapeKind), its device points (surface coordinates) and
    // the state it was drawn with.
    uint32_t shape = 0;
    std::vector<QwPoint> points = {};
    int32_t pen_style = 0, pen_width = 0;
    bool pen_geometric = false;
    int32_t brush_style = 0, hatch = 0;
    int32_t rop2 = 0, bk_mode = 0;
    // QW_DRAW_TEXT: the string drawn and the font it was drawn with (the face actually used).
    std::u16string text = {}, face = {};
    int32_t font_height = 0, font_weight = 0, escapement = 0;
    bool italic = false, underline = false, gray = false;  // gray: GrayStringW's dimmed output
};
// The display list of a window (empty for none).
const std::vector<QwDraw> &qw_display_list(QwHwnd h);
// The display list of the window or bitmap a DC draws into (empty for none).
const std::vector<QwDraw> &qw_dc_display_list(QwHdc dc);

// ---- Objects ----

constexpr int32_t PS_SOLID = 0, PS_DASH = 1, PS_DOT = 2, PS_DASHDOT = 3, PS_DASHDOTDOT = 4, PS_NULL = 5,
    PS_INSIDEFRAME = 6;
QwGdiObj qw_create_solid_brush(QwColor c);
// PS_SOLID to PS_INSIDEFRAME; 0 for another style. Width 0 draws one pixel wide.
QwGdiObj qw_create_pen(int32_t style, int32_t width, QwColor c);
QwGdiObj qw_create_rect_rgn(int32_t left, int32_t top, int32_t right, int32_t bottom);
// Frees a brush, pen, region, bitmap or font; false for a stale handle, a stock object, an
// icon (icon.h frees those) or one selected in a DC.
bool qw_delete_object(QwGdiObj h);
// The stock brush of a system colour (never freed); 0 for an index out of range.
QwGdiObj qw_get_sys_color_brush(int32_t index);
// A brush's or pen's colour, CLR_INVALID for none.
QwColor qw_object_color(QwGdiObj h);
bool qw_get_rgn_box(QwGdiObj rgn, QwRect *r);
bool qw_pt_in_region(QwGdiObj rgn, int32_t x, int32_t y);
// Drawing objects alive that are not stock objects (leak checks), process objects left out.
size_t qw_gdi_live_objects();
// Marks a drawing object the program keeps for its whole run (the shared pens and brushes, its
// own bitmaps): it is deleted and freed as any other, but the leak checks count it apart
// (qw_gdi_process_objects) from the objects a caller must give back. False for a stale handle.
bool qw_mark_process_object(QwGdiObj h);
size_t qw_gdi_process_objects();

// ---- DCs ----

struct QwPaint {
    QwHdc hdc;
    bool erase;   // the background still needs erasing
    QwRect paint; // the update region's box, client coordinates
};
QwHdc qw_get_dc(QwHwnd h);          // client area, origin at its top-left, clipped to it;
                                    // 0: the screen (measuring only: nothing draws on it)
QwHdc qw_get_window_dc(QwHwnd h);   // the whole window from its top-left
constexpr uint32_t DCX_WINDOW = 0x1, DCX_CACHE = 0x2, DCX_CLIPCHILDREN = 0x8, DCX_CLIPSIBLINGS = 0x10;
// As qw_get_dc, or qw_get_window_dc with DCX_WINDOW. Every window has a surface of its own,
// so children and siblings never share pixels and the clipping flags change nothing.
QwHdc qw_get_dc_ex(QwHwnd h, QwGdiObj clip, uint32_t flags);
// Frees a window DC (false for a memory DC or another window's); a DC whose save stack is
// not empty counts as unbalanced (qw_dc_unbalanced).
bool qw_release_dc(QwHwnd h, QwHdc dc);
// Takes the update region (validating it), erases when asked by sending WM_ERASEBKGND, and
// drops the records lying wholly inside the region: they are drawn again.
QwHdc qw_begin_paint(QwHwnd h, QwPaint *ps);
bool qw_end_paint(QwHwnd h, const QwPaint *ps);
// Answers the previous of its kind; a bitmap only into a memory DC and only one DC at a time.
// A DC that never had a font selected answers the stock DEFAULT_GUI_FONT for its font.
QwGdiObj qw_select_object(QwHdc dc, QwGdiObj obj);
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
// The composed picture into dst (the window's size) within clip (null: all of it, window
// coordinates), replacing what dst held there; false for a stale window.
bool qw_compose_into(QwHwnd h, QwSurface *dst, const QwRect *clip);
// Encodes the window's surface (children: the composed picture) as PNG bytes.
bool qw_render_png(QwHwnd h, bool children, std::vector<uint8_t> *png);

// ---- For user.cpp ----

// The class brush's erase of a window for WM_ERASEBKGND through dc (an erase record over the
// DC's clip box); answers 1 when it erased.
int64_t gdi_erase_background(QwHwnd h, QwHdc dc);

void gdi_window_created(QwWindow *w);
// syscolor.cpp: the stock brush of a system colour takes the colour's new value.
void gdi_sys_color_changed(int32_t index);
// Draws a record whose box is in the DC's logical coordinates on the DC's target: mapped,
// clipped, rastered by its kind and put on the target's list (theme.cpp's records).
bool gdi_record(QwHdc dc, const QwDraw &rec);
void gdi_window_resized(QwWindow *w);
void gdi_window_freed(QwWindow *w);

// ---- The records the drawing files share (gdi.cpp, dc.cpp, bitmap.cpp, blit.cpp) ----

enum GdiKind : uint8_t { GDI_BRUSH, GDI_PEN, GDI_REGION, GDI_BITMAP, GDI_FONT, GDI_ICON, GDI_PALETTE, GDI_METAFILE };
struct GdiFont;  // font.h
void gdi_font_free(GdiFont *f);

struct QwRgbQuad {
    uint8_t blue, green, red, reserved;
};
// A bitmap: its surface and display list; a DIB section also has its bits in its own layout,
// brought into the surface before every use and back after every change.
struct GdiBitmap {
    QwSurface *surface;
    int32_t bpp;           // 1 or 32 for device bitmaps; the DIB section's depth
    QwHdc selected;        // the memory DC holding it, 0 none
    std::vector<QwDraw> draws;
    uint8_t *bits;         // DIB sections: the caller's pixels, null for device bitmaps
    int32_t stride;        // bytes a row of bits
    bool top_down;
    bool shared;           // the surface lies over the bits (32 bits, top-down): no copying
    std::vector<QwRgbQuad> colors;  // DIB sections of 1, 4 and 8 bits: the colour table
    ~GdiBitmap();
};
struct GdiObject {
    GdiKind kind;
    bool stock;
    bool process = false;  // qw_mark_process_object
    QwColor color;
    int32_t style, width;
    QwRgnRects rgn;
    GdiBitmap *bitmap;  // owned
    GdiFont *font;      // owned
    // Brushes: the hatch style (BS_HATCHED); a DIB pattern's pixels as words (BS_DIBPATTERN),
    // rows top first, or its 0 and 1 bits when mono (the DC's text and background colours).
    int32_t hatch = 0;
    int32_t pattern_width = 0, pattern_height = 0;
    bool pattern_mono = false;
    std::vector<uint32_t> pattern = {};
    // Pens: made by ExtCreatePen with PS_GEOMETRIC, and its end and join bits.
    bool geometric = false;
    uint32_t pen_ends = 0;
    // Icons and cursors (icon.h): their own two bitmaps, handles of this table that icon.cpp
    // frees with them; whether the colour's alpha is drawn; a cursor's hot spot.
    QwGdiObj icon_color = 0, icon_mask = 0;
    bool icon_is_icon = true, icon_alpha = false;
    uint32_t hot_x = 0, hot_y = 0;
    // Palettes (palette.h): the entries as red, green, blue and flags bytes.
    std::vector<uint32_t> palette = {};
    // Metafiles (metafile.h): the header and records; a recorded one's bitmap is in bitmap.
    std::vector<uint8_t> metafile = {};
    ~GdiObject() {
        delete bitmap;
        gdi_font_free(font);
    }
};
// The state SaveDC keeps.
struct GdiDcState {
    QwGdiObj brush, pen, font, bitmap;  // brush 0: the white stock brush
    QwGdiObj palette = 0;               // the selected palette (palette.h), 0 none
    QwColor text, bk;
    int32_t bk_mode, rop2, stretch_mode;
    uint32_t text_align;
    bool clipped;          // a clip region is selected
    QwRgnRects clip;       // it, in device coordinates
    int32_t map_mode;
    QwPoint window_org, window_ext, viewport_org, viewport_ext;
    QwPoint pos = {0, 0};    // the current position (logical)
    int32_t poly_fill = 1;   // ALTERNATE or WINDING
    QwPoint brush_org = {0, 0};  // device coordinates
};
// One figure of a path (region.h), device coordinates: kind a QwShapeKind (shapes.h), box the
// ellipse or rectangle of closed shapes, pts the polyline's or polygon's points, or the two
// radial points of arcs, chords and pies, or the corner size of a rounded rectangle.
struct GdiFigure {
    uint32_t kind;
    QwRect box;
    std::vector<QwPoint> pts;
};
// A DC: a window's (hwnd), a memory DC (memory, drawing into state.bitmap) or the screen's.
struct GdiDc {
    QwHwnd hwnd;
    bool memory, screen;
    QwPoint origin;   // device (0, 0) in surface coordinates
    QwRgnRects vis;   // window DCs: the part of the surface the DC may touch
    GdiDcState state;
    std::vector<GdiDcState> saves;
    // The path: open between BeginPath and EndPath (drawing calls add figures instead of
    // drawing), then closed until PathToRegion or a new BeginPath takes it.
    bool path_open = false, path_closed = false;
    std::vector<GdiFigure> path = {};
};
extern QwTable<GdiObject> gdi_objects;
extern QwTable<GdiDc> gdi_dcs;

// What a DC draws into, with its clip in surface coordinates.
struct GdiTarget {
    GdiDc *dc;
    QwSurface *surface;
    std::vector<QwDraw> *draws;
    QwHwnd hwnd;          // the window, 0 for a bitmap
    GdiObject *bitmap;    // the bitmap, null for a window
    QwRgnRects clip;
};
// Resolves a DC's target (a DIB section's bits brought into its surface); false for a stale
// DC, a DC of a destroyed window, the screen's or one without a surface.
bool gdi_target(QwHdc dc, GdiTarget *t);
// After the target's pixels changed within box (surface coordinates): a monochrome bitmap's
// pixels snap to black or white, a DIB section's go back to its bits, a window's changed area
// grows. rec (when given) goes on the display list.
void gdi_target_changed(GdiTarget *t, const QwRect &box, const QwDraw *rec);
GdiObject *gdi_new_object(GdiKind kind, QwGdiObj *h);
QwColor gdi_brush_color(QwGdiObj b);
QwRect gdi_rect_and(const QwRect &a, const QwRect &b);
bool gdi_rect_empty(const QwRect &r);
QwRgnRects gdi_rgn_and_rect(const QwRgnRects &g, const QwRect &r);
QwRect gdi_rgn_box(const QwRgnRects &g);
// Window DCs (for dc.cpp): a new one with its origin and visible part.
QwHdc gdi_new_dc(QwHwnd h, QwPoint origin, const QwRgnRects &vis);
// The default state of a new DC.
void gdi_dc_defaults(GdiDcState *s);
// Frees a DC, counting an unbalanced save stack.
bool gdi_free_dc(QwHdc dc);

// dc.cpp: logical to device coordinates, rounding half away from zero.
QwPoint gdi_lp_to_dp(const GdiDc *d, QwPoint p);
// A logical rectangle's corners in device coordinates (not reordered: mapping may flip).
QwRect gdi_map_rect(const GdiDc *d, const QwRect &r);
// bitmap.cpp: a DIB section's bits into its surface and back; a monochrome bitmap's pixels
// within box to black or white.
void gdi_bitmap_pull(GdiBitmap *b);
void gdi_bitmap_push(GdiBitmap *b);
void gdi_bitmap_snap(GdiBitmap *b, const QwRect &box);
// The stock 1 by 1 monochrome bitmap memory DCs start with.
QwGdiObj gdi_default_bitmap();
// dc.cpp's part of qwin's reset: the unbalanced count and the dots per inch.
void gdi_dc_reset();
