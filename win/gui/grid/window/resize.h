// Resizing a Grid's rows, columns and title bands by their title borders (resize.cpp): the
// border under the pointer (with its cursor), the drag as a modal loop under a window procedure
// of its own that draws a moving R2_NOT line, the size it ends with reported by SetRowSize (175)
// or SetColSize (176) and stored in CellHeights, CellWidths, TitleHeight or TitleWidth.
//
// Dimension 0 is a row border (a height), 1 a column border (a width); index -1 the titles:
// dimension 0 the column-title row (TitleHeight), 1 the row-title column (TitleWidth).
//
// The modal loops of the Grid (this drag, the title drag and the block move of drag.cpp) run one
// at a time: grid_loop_active is set while one runs, and the window procedure refuses another.
// Their pump (grid_loop_pump) ends a loop that nothing could ever feed on the virtual clock
// (counted in grid_loops_run_dry), so a test whose script runs dry fails instead of blocking.
//
// Routines: grid_title_border_at, grid_resize_start, grid_resize_loop_proc, grid_resize_finish,
// grid_set_line_size, grid_border_autosize, grid_col_resizable, grid_row_resizable,
// grid_draw_resize_line, grid_loop_pump, grid_set_sizes_method (the operation table's entry).
#pragma once

#include <cstdint>

#include "gui/grid/window/wndproc.h"
#include "host/draw/gdi.h"
#include "memory/ws.h"

// One drag of a border; the loop keeps its copy in process-wide storage.
struct GridResizeDrag {
    GridLoopRecord loop;   // previous and loop procedure (the window procedure fills previous)
    int32_t dimension;
    int32_t x, y;          // the latest pointer position, client coordinates
    Word grid;
    int32_t title_size;    // the drag line's length: the title height (columns) or width (rows)
    QwHdc dc;
    int32_t accepted, running;
    int32_t index;         // data index of the line whose border moves, -1 the titles
    int32_t origin_offset, line_min, grab;
    QwGdiObj pen, old_pen;
};

// Set while one of the Grid's modal loops runs.
extern int grid_loop_active;
extern int64_t grid_loops_run_dry;
// Tests: asked for more input when a loop has run dry (true: it posted some).
extern bool (*grid_loop_feed)();
// One message of a modal loop: false (nothing pumped) when on the virtual clock nothing is
// queued, so the loop must end.
bool grid_loop_pump();

// 0 a row border, 1 a column border, -1 none; *index the line (-1 the titles). Sets the resize
// cursor when it finds one.
int grid_title_border_at(Word grid, int32_t x, int32_t y, int32_t *index);
// Runs the drag of the border of line index; 1 when it ended with the button, 0 with Esc.
int grid_resize_start(Word grid, int32_t index, int dimension);
int64_t grid_resize_loop_proc(QwHwnd h, uint32_t msg, uint64_t wp, int64_t lp);
// The drag's end: size -1 takes it from the pointer. Raises SetRowSize/SetColSize unless the
// size is the current one; stores it now when the event is not bound.
int grid_resize_finish(const GridResizeDrag &drag, int32_t size, int user);
// Stores a size (-1 the default) for a line or the titles (index < 0), with an undo record when
// user is 1; repaints what moved. 1 when stored.
int grid_set_line_size(Word grid, int32_t index, int dimension, int32_t size, int user);
// A double click on a border: SetRowSize/SetColSize with -3, and unbound the automatic size.
// 1 when the point is on a border.
int grid_border_autosize(Word grid, int32_t x, int32_t y);
// ResizeCols (ResizeRows) item of the line (one item serves all; none 0), the title switch
// for a negative line.
int grid_col_resizable(Word grid, int32_t col);
int grid_row_resizable(Word grid, int32_t row);
// The drag line on the drag's DC (drawn twice it is gone).
void grid_draw_resize_line(const GridResizeDrag &drag);
// SetRowSize/SetColSize's default action for count lines from first: sizes of -1 and above
// stored, -2 (cells) and -3 (titles too) measured.
int grid_set_sizes_method(Word grid, int columns, int32_t first, int32_t count, int32_t size, int32_t flag);
