// A Grid's selected blocks (selection.cpp): the chain of TextSelection records under window
// property 26, changed by title clicks, extension and replacement, reported as GridSelect and
// as a value, invalidated exactly and painted translucently or inverted over the cells.
//
// In a Grid a record's fields are: start_col, start_line the first corner (col0, row0);
// end_col, end_line the second (col1, row1; equal corners: no block, only the anchor cell);
// block 1 for a block started by an anchor; last_col, last_line the keyboard extension state
// (-1 after a new anchor); anchor_col, anchor_line the cell the block was started at; next the
// next block; extra the drag flags (its two low bits cleared by an extension). The first record
// is the head; with CellSelect None the head always reads as one cell; more than one record
// exists only under the Multi bits.
//
// Routines: grid_cell_rect_array, grid_selection_is_block, grid_cell_selected,
// grid_all_selected, grid_select_all, grid_set_selection_anchor, grid_extend_selection,
// grid_select_title, grid_replace_selection, grid_clamp_selection, grid_selection_value,
// grid_set_selection_value, grid_value_blocks, grid_selection_kind, grid_normalise_selection,
// grid_raise_grid_select, grid_selection_rect, grid_selection_region,
// grid_invalidate_selection, grid_invalidate_selection_borders,
// grid_invalidate_selection_titles, grid_invalidate_selection_change, grid_paint_selection.
#pragma once

#include <cstdint>

#include "host/draw/dc.h"
#include "host/draw/gdi.h"
#include "memory/ws.h"
#include "session/selection.h"

// CellSelect bits.
const uint32_t GRID_SEL_ANY = 0x1, GRID_SEL_WHOLE = 0x2, GRID_SEL_ROWS = 0x4, GRID_SEL_COLUMNS = 0x8,
               GRID_SEL_PARTIAL = 0x10, GRID_SEL_MULTI = 0x100, GRID_SEL_ALL = 0x200, GRID_SEL_MULTIROWS = 0x400,
               GRID_SEL_MULTICOLUMNS = 0x800, GRID_SEL_MULTIPARTIAL = 0x1000;

// The head (attached when the window has none; null without a window), collapsed to its first
// cell when CellSelect is None.
TextSelection *grid_cell_rect_array(Word grid);
// Whether a record is a real block (not one cell).
bool grid_block_is_real(const TextSelection *r);
bool grid_selection_is_block(Word grid);
bool grid_cell_selected(Word grid, int32_t col, int32_t row);
bool grid_all_selected(Word grid);
void grid_select_all(Word grid);
void grid_set_selection_anchor(Word grid, int32_t col, int32_t row, int add);
void grid_extend_selection(Word grid, int32_t col, int32_t row, int what);
void grid_select_title(Word grid, int32_t title, int is_col);
// Copies a record (its next included) over the head; whether the new head is a real block.
bool grid_replace_selection(Word grid, const TextSelection *record);
void grid_clamp_selection(Word grid);
// The selection as an APL value (count 1) with each index plus origin: (row0 col0)(row1 col1)
// without Multi bits, else two n by 2 integer matrices in chain order; *count the blocks.
// LIMIT ERROR when 2 × n does not fit.
Word grid_selection_value(Word grid, int32_t origin, int32_t *count);
// The selection's kind for copying: 0 none (or a single cell, or blocks that cannot be put
// together), 1 blocks side by side (width the sum of theirs), 2 stacked (height the sum), 3 one
// block; width and height those of the whole.
int grid_selection_kind(const TextSelection *head, int32_t *width, int32_t *height);
// The chain sorted by its kind (side by side by first column, stacked by first row) with of each
// run of equal neighbouring blocks only the last kept: its head.
TextSelection *grid_normalise_selection(Word grid);
// SelItems given: (row0 col0)(row1 col1) from origin, or two n by 2 matrices of corners (the
// shorter one's count of blocks; one block without Multi bits), each corner clamped to the
// cells, as the selection in place of the old one. Nothing for a value of any other form.
void grid_set_selection_value(Word grid, Word value, int32_t origin);
// The blocks two corner items give: rows of a matrix, else 1; the smaller of the two.
Word grid_value_blocks(const Word *first, const Word *second);
// GridSelect with the normalised selection's value when its head is a real block.
void grid_raise_grid_select(Word grid);
// The pixel rectangle of a block; false when none of it is visible.
bool grid_selection_rect(Word grid, const TextSelection *block, QwRect *rect, bool clip);
QwGdiObj grid_selection_region(Word grid, const TextSelection *head);
void grid_invalidate_selection(Word grid);
void grid_invalidate_selection_borders(Word grid);
void grid_invalidate_selection_titles(Word grid, const TextSelection *block);
void grid_invalidate_selection_change(Word grid, const TextSelection *old_chain, const TextSelection *new_chain);
void grid_paint_selection(Word grid, QwHdc dc);
