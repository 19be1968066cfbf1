// Painting the graphical children of a parent and making one object appear, move between
// layers or disappear without a whole repaint.
//
// A parent paints its children in their sibling order, which the layers keep sorted (an object is
// placed after every graphical sibling whose OnTop is not above its own), skipping those whose
// region box, widened by the half line width, misses the area being painted. An APL error raised
// while a child is drawn ends that paint quietly: the DC, the registers 1-10, the frames and local
// roots are put back and the error is discarded.
//
// Routines: grafx_paint_children (with the per-child grafx_paint_child), wnd_update_clipped,
// grafx_redraw_on_parent, grafx_invalidate_on_parent, grafx_set_on_top, grafx_drop_child_regions, grafx_release_handles,
// grafx_draw_drag_feedback (with the dragged object grafx_drag_object), grafx_repaint_area, grafx_move_by.
#pragma once

#include <cstdint>

#include "host/draw/dc.h"
#include "host/window/user.h"
#include "memory/ws.h"

typedef int (*GrafxChildFilter)(Word child, void *data);

// One call of grafx_paint_children, handed to each child.
struct PaintChildrenRequest {
    int32_t layer;            // the OnTop value painted, -1 for all
    QwGdiObj update_region;   // the region being repainted, or null
    void *filter_data;
    GrafxChildFilter child_filter;  // when given, a child is drawn only when it answers non-zero
    int32_t drawn;            // children drawn
    QwHdc dc;
};

// Paints the graphical and TabBtn children of index onto dc (clip_rect, the painted rectangle,
// is accepted for the callers and not used). Answers how many were drawn; nothing while the GUI
// objects are torn down.
int32_t grafx_paint_children(Word index, QwHdc dc, const QwRect *clip_rect, QwGdiObj update_region, int32_t layer,
                             GrafxChildFilter child_filter, void *filter_data);
// The per-child step (always 1: every child is visited).
int grafx_paint_child(Word child, void *request, Word *block);
// Invalidates rect (null: all) with erasing and updates the window at once with its children
// clipped out, the style put back after.
void wnd_update_clipped(QwHwnd hwnd, const QwRect *rect);
// Draws object index now onto parent (a window, a Bitmap): 1 when drawn, 0 for a parent that
// cannot be drawn on or a hidden or iconic window. System error 122 when a window yields no DC.
int grafx_redraw_on_parent(Word index, Word parent);
// Invalidates the area an object covers on its parent's window (all of it when it cannot be
// measured); nothing when the parent has no window.
void grafx_invalidate_on_parent(Word index);
// Moves an object among its parent's children to the place of its layer on_top (0-2) and keeps
// the value; with show_now the change is shown: layer 2 drawn over the image at once, 0 and 1
// (or a parent Grid with a selection of several cells) repainted.
void grafx_set_on_top(Word index, int on_top, int show_now);
// For gui_for_each_child: a drawn object's region and pixel cache dropped (a Static's children
// too). Always 1.
int grafx_drop_child_regions(Word index, void *arg, Word *block);
// The GDI handles the drawn children of a window object hold let go (not those of pictures; a
// Static child's children too): a hidden window draws nothing.
void grafx_release_handles(Word index);
// The graphical object being dragged (the drag code keeps it here; 0 when none).
extern Word grafx_drag_object;
// The drag image of grafx_drag_object on dc: an object dragged as itself is drawn in drag mode
// (its parent's scale), any other has its region's box, widened by its half line width, outlined
// with the DC's pen. Nothing without a dragged object or a region.
void grafx_draw_drag_feedback(QwHdc dc);
// The area an object covers on its parent's window repainted at once (as the object now stands:
// hidden, it is left out); nothing without a parent window or a region.
void grafx_repaint_area(Word index);
// At the end of a drag: the object moved by (dx, dy) pixels in its own Coord (its positions,
// not its sizes), its old area repainted at once without it, then drawn in its new place.
void grafx_move_by(Word index, int32_t dx, int32_t dy);
