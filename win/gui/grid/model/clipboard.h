// Grid block transfer (clipboard.cpp): the cells of a block as GridContents (a 2-item vector of
// the values matrix and the CellSet marks of the same cells), put on the clipboard with unset
// cells as empty texts or numbers, read back from it, and pasted into a target block by the
// shape rule; cleared blocks. The GridCut, GridCopy, GridDelete and GridPaste methods of the
// operation table run them on a range (a selection value (row0 col0)(row1 col1) from ⎕IO; none:
// the whole Values area) or at a target cell.
//
// Routines: grid_range_block, grid_copy_block, grid_copy_selection, grid_put_clipboard,
// grid_read_clipboard, grid_paste_fits, grid_paste_block, grid_clear_block,
// grid_clipboard_method, grid_paste_method, grid_copy_message, grid_cut_or_delete_message,
// grid_paste_message, grid_paste_contents_at, grid_move_block, grid_drop_block, grid_drop_method.
#pragma once

#include <cstdint>

#include "memory/ws.h"

struct GridBlock {
    int32_t col0, row0, col1, row1;
};
// A range value as a block (data indices); none: the whole Values area. DOMAIN ERROR for a
// value that is no pair of (row column) pairs.
GridBlock grid_range_block(Word grid, Word range);
// Rslt ← the GridContents of the block's cells (a simple character block as one-character
// vectors, a nested block of simple scalars made simple), with include_input the current
// input's value for its cell.
void grid_copy_block(Word grid, const GridBlock &block, int include_input = 0);
// The GridContents in Rslt on the clipboard, its unset cells as '' (text) or ⍬ (numbers).
void grid_put_clipboard();
// Rslt ← GridContents made from the clipboard's value: 1; 0 when it holds nothing usable.
int grid_read_clipboard();
// 0 when data of rows by columns fits the target inside a Grid of that size, else 5.
int grid_paste_fits(const GridBlock &target, int32_t rows, int32_t columns, int32_t grid_rows, int32_t grid_columns);
// Pastes the GridContents in Rslt into the target (a single cell grows to the data's shape):
// 0, or the error number (-1 none, 11 not nested, 4 rank, 5 length or shape); no cell changes
// on an error.
int grid_paste_block(Word grid, GridBlock *target);
// The block's cells emptied (the empty text) and their marks 0.
void grid_clear_block(Word grid, const GridBlock &block);
// Rslt ← the GridContents of the selection: one block, blocks on the same columns one under
// the other, blocks on the same rows side by side in chain order; 0 (nothing) for blocks on
// different rows and columns.
int grid_copy_selection(Word grid);
// WM_COPY, WM_CUT (cut 1) or Delete (cut 0), WM_PASTE over the selection. A copy of a single
// cell is GridCopyError 5; a paste into several blocks GridPasteError 5; a failed paste
// GridPasteError with its number (a beep when nothing takes them). 0 when the message is not
// the Grid's to take (nothing copied, nothing on the clipboard).
int64_t grid_copy_message(Word grid);
int64_t grid_cut_or_delete_message(Word grid, int cut);
int64_t grid_paste_message(Word grid);
// The GridContents in Rslt moved from the source to the target (a single cell grows): the
// source cleared, the target pasted and selected, with undo one record (kind 195) of both old
// blocks. 0, or the error number of the checks (nothing changed).
int grid_move_block(Word grid, const GridBlock &source, GridBlock *target, int undo);
// GridDropSel's default on the GridContents in Rslt (the source block's, with the current
// input's value): pasted over the target when shift is exactly Ctrl (2), else moved from the
// source; recorded for undo, the Grid updated. A failure raises GridPasteError. 0 or the error
// number.
int grid_drop_block(Word grid, const GridBlock &source, GridBlock *target, int shift);
// The GridDropSel method (and the event's default after a callback): kind 2 pastes the data at
// the target (negative: the current cell), recorded for undo unless mode is 0; kind 0 moves the
// source range (its cell and size; a size of 0 takes the data's shape) to the target, or copies
// it with mode 0; without data the range is selected and its cells are the data. 1 when done.
int grid_drop_method(Word grid, const int32_t source[2], const int32_t size[2], const int32_t target[2], int32_t kind,
                     int32_t mode, Word data);
// GridContents (uncounted) pasted with its top-left cell at (col, row), not recorded for undo,
// and selected: 1, or 0 when it does not fit (nothing changed). Undo's replay of block records.
int grid_paste_contents_at(Word grid, Word contents, int32_t col, int32_t row);
// The operation table's entries. A negative event runs a dequeued GridCut, GridCopy or
// GridDelete's default over the selection (the range is not used).
int grid_clipboard_method(Word grid, int64_t event, Word range, Word data);
int grid_paste_method(Word grid, Word values, Word second, Word target, int32_t mode);
