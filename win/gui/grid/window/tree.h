// Tree rows of a Grid (tree.cpp): RowTreeDepth gives every row a depth (a row whose next row is
// deeper heads the rows under it); each row's count of collapsed ancestors (the int8 vector in
// the Grid's tree word, one item per RowTreeDepth item) hides it (height 0) while nonzero. Rows
// are expanded and retracted by a click on their glyph (Expanding, Retracting) or all at once to
// a depth (RowSetVisibleDepth). The tree part of a row title: a glyph per row and dotted lines.
//
// RowTreeStyle bits: 1 lines, 2 glyphs for rows with children, 4 glyphs for leaves too. Glyph
// indices: 0 collapsed, 1 expanded, 2 leaf; RowTreeImages' Bitmaps, else the program's 9 by 9
// "TREECLOSED", "TREEOPEN" and "TREELEAF".
//
// Routines: grid_set_row_tree_depth, grid_set_visible_depth, grid_toggle_row, grid_expand_row,
// grid_row_is_leaf, grid_tree_glyph, grid_tree_glyph_rect, grid_paint_tree, grid_tree_shown,
// grid_tree_hit, grid_expand_row_method (the operation table's Expanding/Retracting default).
#pragma once

#include <cstdint>

#include "host/draw/gdi.h"
#include "memory/ws.h"

// After RowTreeDepth was stored: every count 0, then only depth 0 shown.
void grid_set_row_tree_depth(Word grid);
int grid_set_visible_depth(Word grid, int32_t depth);
void grid_toggle_row(Word grid, int32_t row);
void grid_expand_row(Word grid, int expand, int32_t row);
int grid_expand_row_method(Word grid, int32_t row, int expand);
bool grid_row_is_leaf(Word grid, int32_t row);
// The glyph of an index (0 when none) and its transparent colour (CLR_INVALID none).
QwGdiObj grid_tree_glyph(Word grid, int index, QwColor *transparent);
void grid_tree_glyph_rect(Word grid, const QwRect *cell_rect, QwRect *glyph, int32_t row);
// Draws the tree part of a row title; answers the width it takes from rect's left (0: no tree).
int32_t grid_paint_tree(Word grid, QwHdc dc, const QwRect *rect, int32_t row);
// Whether the Grid shows a tree: RowTreeStyle bit 4 or a nonzero RowTreeDepth item.
bool grid_tree_shown(Word grid);
// The row whose glyph holds a client point (-1 none).
int32_t grid_tree_hit(Word grid, int32_t x, int32_t y);
