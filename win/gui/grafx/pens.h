// Pens, brushes and shape regions of the drawn graphical objects: one item's LStyle, LWidth,
// FCol, BCol, FStyle and FillCol become the pen, brush, background mode and background colour
// selected into the pass's DC (grafx_state.dc), and the regions an object's hit region is made
// of when a shape is a polygon, a thick polyline or a rectangle.
//
// The pen and brush of the last selection (PenBrushState) are selected out and deleted by
// grafx_restore_pen_brush, which puts back what they replaced, so the DC never keeps one of ours
// after an item and none stays alive (a selection left unrestored is deleted by the next). Styled lines are the pens' own: a non-zero LStyle wider than one
// pixel is a geometric pen (round ends and joins), else a cosmetic one. GDI failures are not
// reported: a pen or brush that cannot be made is not selected.
//
// Routines: grafx_color_ref; grafx_select_pen_brush, grafx_restore_pen_brush (GrafxItemPens pairs
// them round one item); grafx_rect_region, grafx_add_region, grafx_line_region (segments merged
// pairwise, so a long polyline stays near n log n), grafx_polygon_fill_region.
#pragma once

#include <cstdint>

#include "gui/grafx/model.h"
#include "host/draw/gdi.h"

struct PenBrushState {
    QwGdiObj cur_pen, old_pen;
    QwGdiObj cur_brush, old_brush;
    QwColor saved_bk_color;
    bool bk_saved;
    QwHdc selected_dc;  // the DC the last selection went into, until it is restored
};
extern PenBrushState grafx_pens;

// A ColorSpec (byte 0 the mode) as a colour: the default and none black, RGB its bytes, a
// system colour its current value.
QwColor grafx_color_ref(uint32_t spec);

// One item's background mode, pen, background colour and brush selected into the pass's DC
// (only the background mode while dragging: the DC's own pen and brush draw). FStyle 0 a solid
// brush, 1 to 6 the hatches, below 0 none (the brush the caller selected stays).
void grafx_select_pen_brush(int32_t line_style, uint32_t line_color, uint32_t back_color, uint32_t fill_color,
                            int32_t line_width, FillItem fill_item);
// The pen, brush and background colour the last selection replaced, selected back into the DC
// they were taken from; nothing when no selection is outstanding (a dragged item selects none).
void grafx_restore_pen_brush();
// The two paired round one item: restored however the item ends.
struct GrafxItemPens {
    bool selected;
    GrafxItemPens(int32_t line_style, uint32_t line_color, uint32_t back_color, uint32_t fill_color,
                  int32_t line_width, FillItem fill_item);
    ~GrafxItemPens();
    GrafxItemPens(const GrafxItemPens &) = delete;
    GrafxItemPens &operator=(const GrafxItemPens &) = delete;
};

// A rectangle region that is never empty: a side of no width or height is widened by one pixel
// each way.
QwGdiObj grafx_rect_region(const QwRect &r);
// The pixels a polyline of count points drawn line_width wide covers for hit tests: a closed
// one (last point the first) its polygon; else each segment's quadrilateral of half width
// max(3, line_width / 2), all joined. Null when nothing could be made.
QwGdiObj grafx_line_region(const QwPoint *points, int32_t count, int32_t line_width);
// shape (deleted here) ORed into the pass's region; when that leaves the region empty (or
// shape is null), grafx_rect_region of fallback instead.
void grafx_add_region(QwGdiObj shape, const QwRect &fallback);
// A polygon item's part of the pass's region (an unfilled one along its line, a filled one its
// inside; the point bounds' rectangle when that leaves the region empty), collected only with
// DRAW_COLLECT_REGION and not for a printer. A picture fill draws nothing here yet.
void grafx_polygon_fill_region(const QwPoint *points, int32_t count, FillItem fill_item, int32_t line_width);
