// Grid cell enumeration and backgrounds (cells.cpp): the walk over the visible cells that meet
// an update rectangle, each with its rectangle less its gridlines, and the background of the
// cell area (each cell type's BCol, and the Grid's own colour where no cell lies); the font and
// text colour of a cell for its text; the alignment of cells without an input object.
//
// Routines: grid_for_each_cell, grid_fill_cell_background, grid_select_cell_font,
// grid_prepare_cell_text, grid_background_colour, grid_own_background, grid_paint_background,
// grid_paint_cell_texts.
#pragma once

#include <cstdint>

#include "host/draw/gdi.h"
#include "gui/grid/input/inputs.h"
#include "memory/ws.h"

// A cell visited: data column and row, its rectangle, whether it is the hover cell (with the
// left button up), and its column's AlignChar side and width.
typedef void (*GridCellFn)(Word grid, int32_t col, int32_t row, const QwRect *cell_rect, int hot, int align_left,
                           int32_t align_width, void *user);
// Visits the visible cells that meet rect (client coordinates), column by column from left_col,
// top to bottom; cells cut at the right or bottom edge are visited also with ClipCells 0;
// hidden columns and rows (size 0) never.
void grid_for_each_cell(Word grid, const QwRect *rect, GridCellFn fn, void *user);
// The background cell function (user: the address of the device context): the cell in its type's BCol, the
// window colour when that cannot be resolved.
void grid_fill_cell_background(Word grid, int32_t col, int32_t row, const QwRect *cell_rect, int hot, int align_left,
                               int32_t align_width, void *user);
// Selects a cell type's font (CellFonts when a Font object, else the Grid's) into the DC; answers
// the font it replaced, 0 when nothing was selected.
QwGdiObj grid_select_cell_font(QwHdc dc, Word grid, int32_t type);
// The cell's text colour (its type's FCol, else the window text colour) and font into the DC;
// answers the font replaced.
QwGdiObj grid_prepare_cell_text(QwHdc dc, Word grid, int32_t col, int32_t row);
// BCol item 0 (the window colour without one): true when one colour serves every cell.
bool grid_background_colour(Word grid, QwColor *colour);
// The Grid's own background colour (GridBCol): false when none is set.
bool grid_own_background(Word grid, QwColor *colour);
// Paints the background of the cells meeting rect.
void grid_paint_background(QwHdc dc, Word grid, const QwRect *rect);
// The texts of the cells meeting rect, each in its type's font and colour, aligned by its value.
void grid_paint_cell_texts(QwHdc dc, Word grid, const QwRect *rect);
// The alignment of a cell or column: grid_cell_align, grid_column_align (input/inputs.h).
