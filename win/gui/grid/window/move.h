// How a Grid's current cell moves (move.cpp): the move itself (the input of the cell being left
// committed first, CurCell, the selection anchor, the titles, the input re-placed, the cell
// scrolled into view), the move that raises CellMove for APL to veto, the cell walk that finds
// the next enterable cell inside the Grid or a selected block with wrapping, Tab inside a block,
// and the navigation step with AutoExpand.
//
// A walk range is a block of display positions (col0, row0, col1, row1), ends included. Walk
// results: 1 found and enterable, 0 found and not enterable, -1 off the left, -2 off the top,
// -4 off the right, -8 off the bottom. Wraps: 1 back along a row to the previous row's end,
// 8 forward to the next row's start, 2 up a column to the previous column's bottom, 4 down to
// the next column's top.
//
// The commit of the input goes through a hook (the input code's grid_commit_input; null: every
// commit accepted).
//
// Routines: grid_set_current_cell, grid_move_current, grid_cell_walk, grid_step_in_block,
// grid_step, grid_cell_enterable, grid_cell_can_be_current, grid_input_enterable,
// grid_add_line_by_key, grid_reset_input_mode, grid_move_cell_method (the operation table's
// CellMove default).
#pragma once

#include <cstdint>

#include "gui/grid/model/clipboard.h"
#include "memory/ws.h"

// The commit of the cell's input (0: refused).
extern int (*grid_commit_input_hook)(Word grid, int32_t col, int32_t row, Word cause);

// The move (data indices, clamped to Values). scroll: make the cell visible; focus 1 give the
// input the focus, 0 not, -1 as the old one had it. 0 when the commit refused.
int grid_set_current_cell(Word grid, int32_t col, int32_t row, int scroll, int keep_selection, int forward_click,
                          int focus, int commit);
// A move with CellMove (axes 0: from the mouse); -1 when nothing moved now.
int32_t grid_move_current(Word grid, int32_t col, int32_t row, int axes, int select_mode, int focus);
int grid_cell_walk(Word grid, const GridBlock &range, int vertical, int backward, int wraps, int32_t *col, int32_t *row);
void grid_step_in_block(Word grid, int vertical, int backward);
void grid_step(Word grid, int32_t dcol, int32_t drow, int wrap);
// By display positions.
bool grid_cell_enterable(Word grid, int32_t col, int32_t row);
bool grid_cell_can_be_current(Word grid, int32_t col, int32_t row);
// The input itself when it can take the current cell (Active, no Label, no read-only Button or Edit).
Word grid_input_enterable(Word input);
// AddRow (152, kind -2) or AddCol (153, kind -1) at a position; unbound the line is added: 1.
int grid_add_line_by_key(Word grid, int32_t position, int kind, int event);
// InCell and the modes above AutoEdit back to Scroll; the cursor set again when it changed.
void grid_reset_input_mode(Word grid);
int grid_move_cell_method(Word grid, int32_t row, int32_t column, int32_t scroll, int32_t option, int32_t edit,
                          int from_apl);
