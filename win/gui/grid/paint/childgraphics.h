// Graphical children of a Grid (childgraphics.cpp): whether a child can reach the block of cells
// that is shown, and whether it paints an opaque area, both answered from its property values in
// cell units without converting anything to pixels; and the Grid's painting of one OnTop layer of
// its children.
//
// The visible block (c0, r0, nc, nr) covers columns c0 to c0 + nc and rows r0 to r0 + nr, ends
// included. Points and Size are read pair by pair: a matrix gives row i as (y, x), a nested
// (ys xs) item i of each, a vector its two items; past the end the last pair; no value (−1, −1).
//
// Routines: grafx_meets_cells, grafx_value_pair, grafx_pair_count, grafx_is_opaque,
// grafx_value_names_or_zero, grid_child_box, grid_child_on_top, grid_paint_child_layer (with its drawer hook).
#pragma once

#include <cstdint>

#include "host/draw/gdi.h"
#include "memory/ws.h"

// 1 when the object may reach the visible block, 0 when it certainly does not.
int grafx_meets_cells(Word index, int32_t c0, int32_t r0, int32_t nc, int32_t nr);
// Pair i of a Points or Size value as (y, x); answers 1 when both are −1 (no value).
int grafx_value_pair(Word value, int64_t i, double *y, double *x);
int64_t grafx_pair_count(Word value);
// 1 when the object paints an opaque area: a filled shape (an FStyle item 0 or a picture name),
// a Text with its BCol given.
int grafx_is_opaque(Word index);
// 1 when the value names a GUI object anywhere in it or holds a numeric 0 anywhere.
int grafx_value_names_or_zero(Word owner_index, Word value);
// The area a child covers on the Grid (client coordinates): its region's box, or for a Rect,
// Ellipse or Image in Cell coordinates the cells its items span; false when neither is known.
bool grid_child_box(Word grid, Word child, QwRect *box);
// A graphical object's OnTop (2 when never given).
int grid_child_on_top(Word index);

// Draws one child in place of the graphics code's painting of children (null: the graphics code
// draws them; tests put a recorder here). Called with the child's index and the paint DC.
typedef void (*GridChildDrawer)(Word child, QwHdc dc);
extern GridChildDrawer grid_child_drawer;
// Paints the Visible graphical children of the Grid whose OnTop is layer and that reach the
// visible block (through grafx_paint_children, or the drawer when one is set); answers how many
// were drawn. The DC state is kept.
int grid_paint_child_layer(Word grid, QwHdc dc, int layer);
// The Grid's visible block: left_col, top_row and the visible counts.
void grid_visible_block(Word grid, int32_t block[4]);
