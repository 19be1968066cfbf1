// The mouse cursor over a Grid and its drags (drag.cpp): the cursor steps of WM_SETCURSOR, the
// title strips' hover tracking, drag selection over cells that scrolls while the pointer is
// outside the cell area (timer 1, 100 ms), drag selection along the titles (a modal loop under
// message 2194) and moving or copying a selected block (a modal loop under 2189) with GridDropSel.
//
// The title hover state and the drags' records are process-wide; one drag runs at a time
// (resize.h's grid_loop_active).
//
// Routines: grid_cursor_steps, grid_title_hover, grid_title_hover_end, grid_block_edge_cursor,
// grid_cell_cursor, grid_drag_point, grid_drag_timer, grid_title_drag_start, grid_title_drag_proc,
// grid_block_drag_start, grid_block_drag_proc, grid_clamp_block, grid_block_drop.
#pragma once

#include <cstdint>

#include "gui/grid/model/clipboard.h"
#include "gui/grid/window/wndproc.h"
#include "host/draw/gdi.h"
#include "memory/ws.h"
#include "session/selection.h"

// A drag along the titles (message 2194).
struct GridTitleDrag {
    GridLoopRecord loop;
    int32_t dimension;  // 1 columns, 0 rows
    Word grid;
    int32_t anchor, current;
    QwPoint last;
    QwHdc dc;
    int32_t result, running;
};

// A block being moved (message 2189).
struct GridBlockDrag {
    GridLoopRecord loop;
    int32_t start_col, start_row, current_col, current_row;
    QwHdc dc;
    TextSelection block;  // the moving block (its next is not used)
    Word grid;
    int32_t running, result;
};

// WM_SETCURSOR (wp the window under the cursor, lp the hit-test code and the message): 1 when a
// step set the cursor.
int grid_cursor_steps(Word grid, uint64_t wp, int64_t lp);
void grid_title_hover(Word grid);
// The pointer left the Grid: a highlighted title strip is painted once more.
void grid_title_hover_end(Word grid);
int grid_block_edge_cursor(Word grid, int32_t x, int32_t y);
int grid_cell_cursor(Word grid, QwHwnd window);
// The axes (bit 0 columns, bit 1 rows) on which the selection may follow the pointer; scrolls one
// line when the pointer is outside the cell area (x, y and col, row moved to the cells shown).
// flags: bit 0 columns, bit 1 rows, bit 2 from the timer.
int grid_drag_point(Word grid, int32_t *x, int32_t *y, int32_t *col, int32_t *row, int flags);
void grid_drag_timer(QwHwnd h, uint32_t msg, uint64_t id, uint64_t time);
void grid_title_drag_start(Word grid, int dimension, int32_t index);
int64_t grid_title_drag_proc(QwHwnd h, uint32_t msg, uint64_t wp, int64_t lp);
void grid_block_drag_start(Word grid, int32_t x, int32_t y);
int64_t grid_block_drag_proc(QwHwnd h, uint32_t msg, uint64_t wp, int64_t lp);
// Keeps the block's size inside the Values; 1 when it is not empty.
int grid_clamp_block(Word grid, GridBlock *block);
// GridDropSel for the block dragged from the selection's; unbound: Ctrl alone copies, else moves.
void grid_block_drop(const GridBlockDrag &drag);
