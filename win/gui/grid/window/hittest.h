// Where a point of a Grid's client area lies (hittest.cpp): the cell or title under it, and
// the cell of a point given in the Grid's own coordinates.
//
// Coordinates are client pixels; the cell area starts at the title width and height. Results
// are data indices, -1 for the titles (column -1 the row titles, row -1 the column titles).
//
// Routines: grid_hit_test, grid_cell_from_point, grid_hit_row_column (the event messages' and
// the comments' form: row before column), and the operation-table entries of CellFromPoint and
// GetCellRect (grid_point_cell, grid_cell_rect_in_coord).
#pragma once

#include <cstdint>

#include "host/window/user.h"
#include "memory/ws.h"

// The column and row under a point: -1 for a title, one past the last display position beyond
// the last column or row (a point on the line between two rows belongs to the lower; a row of
// no height is never hit). 1 when col < columns and row < rows.
int grid_hit_test(Word grid, int32_t x, int32_t y, int32_t *col, int32_t *row);
// The cell under a point, also among the lines scrolled out above and left of the cell area;
// -1 on an axis the point lies outside the Values on.
void grid_cell_from_point(Word grid, int32_t x, int32_t y, int32_t *col, int32_t *row);
// grid_hit_test with the row first, answering the hit test's result.
int grid_hit_row_column(Word grid, int32_t x, int32_t y, int32_t *row, int32_t *col);
// CellFromPoint: the cell (row, column) under a point given in the Grid's coordinates; 0 when
// the Grid has no window.
int grid_point_cell(Word grid, double y, double x, double *row, double *column);
// GetCellRect: the rectangle (y x height width, in the Grid's coordinates) of a cell, or of a
// row title (column -1) or a column title (row -1); 0 for none.
int grid_cell_rect_in_coord(Word grid, int32_t row, int32_t column, double rect[4]);

// What the cell comments ask of the Grid: a cell's rectangle (display positions), the cell under
// a point (0 for a title or beyond the cells), the current cell, the visible range (display
// positions) and a cell's data indices made display positions.
int grid_comment_cell_rect(Word grid, int32_t column, int32_t row, QwRect *out);
int grid_comment_hit(Word grid, int32_t x, int32_t y, int32_t *column, int32_t *row);
int grid_comment_current_cell(Word grid, int32_t *column, int32_t *row);
int grid_comment_visible_range(Word grid, int32_t *first_column, int32_t *first_row, int32_t *last_column,
                               int32_t *last_row);
void grid_comment_map_cell(Word grid, int32_t *column, int32_t *row);

// Puts the Grid's hit testing, scrolling, scroll bars, selection, cell mouse events, current
// cell, sizes and CellSelect into the window procedure's route table (done once at start-up;
// again after the table was reset).
void grid_install_routes();
