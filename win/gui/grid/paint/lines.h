// Grid gridlines (lines.cpp): the lines between cells drawn by line type. A line type is a
// 1-origin index into GridLineWidth, GridLineFCol and GridLineStyle; RowLineTypes gives the type
// of the line under each row, ColLineTypes of the line right of each column (0 and 1 both the
// first). A line takes the last pixels of its row or column, drawn once at its right or bottom
// edge with one pen per line type per pass; GridLineStyle is kept but lines are solid.
//
// Routines: grid_line_type, grid_line_pen, grid_cell_line_insets, grid_draw_lines,
// grid_draw_vertical_lines, grid_draw_horizontal_lines, grid_lines_changed.
#pragma once

#include <cstdint>

#include "host/draw/gdi.h"
#include "memory/ws.h"

struct GridLinePen {
    int32_t width;  // pixels: 0 draws nothing
    QwColor colour;
};
// The 0-origin line type of a data column (is_col) or row; with pen, its width and colour.
int32_t grid_line_pen(Word grid, int32_t index, int is_col, GridLinePen *pen);
// The pixels a cell keeps clear of its lines: left and top 0, right the width of its column's
// line, bottom that of its row's (1 and 1 without GridLineWidth).
void grid_cell_line_insets(Word grid, int32_t col, int32_t row, QwRect *insets);
// Draws every visible gridline.
void grid_draw_lines(Word grid, QwHdc dc);
// width one-pixel lines ending at x (vertical, from rect's top to its bottom) or at y.
void grid_draw_vertical_lines(QwHdc dc, const QwRect *rect, int32_t x, int32_t width);
void grid_draw_horizontal_lines(QwHdc dc, const QwRect *rect, int32_t y, int32_t width);
// After ⎕WS of a line property (its number): GridLineWidth, RowLineTypes and ColLineTypes move
// cells (the titles with masks 7, 6 and 5 and the children's pixels go too); every one repaints
// the cell area.
void grid_lines_changed(Word grid, int property);
const int GRID_P_GRIDLINEFCOL = 260, GRID_P_GRIDLINEWIDTH = 261, GRID_P_GRIDLINESTYLE = 262, GRID_P_ROWLINETYPES = 263,
          GRID_P_COLLINETYPES = 264;
// The title areas by mask (1 the column titles, 2 the row titles, 4 the corner) invalidated.
void grid_invalidate_areas(Word grid, int mask);
