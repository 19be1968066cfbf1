// The reads of a Grid's model that its painting and formatting use (model.cpp, geometry.cpp):
// where the Grid keeps its properties, the cell type of a cell and the per-type lookups, the
// CellSet mark, the characters of AlignChar and OverflowChar, the scroll position, and the cell
// geometry (title sizes, column widths and row heights with their line widths, the visible
// cells and their extent).
//
// Held slots: the Grid's properties are held arrays of its object (gui_held_value) in the slots
// of GridSlot. Record fields: the class part of the Grid's record from GREC_TAIL holds the
// default row height (0 until measured), OverflowChar and AlignChar (0: none), the display
// positions of the first column and row shown (left_col, top_row) and the hover cell (-1 none).
//
// Rows and columns are 0-origin data indices; display positions are the same while no rows or
// columns are locked (grid_position_item).
//
// Routines: grid_cell_type, grid_cellset_bit, grid_cell_show_input, grid_cell_format_string,
// grid_type_colour, grid_type_font, grid_values, grid_values_count, grid_overflow_char,
// grid_align_char, grid_left_col, grid_top_row, grid_set_scroll_position, grid_hover_cell,
// grid_set_hover_cell; geometry: grid_row_height_default, grid_title_width, grid_title_height,
// grid_line_width, grid_col_width, grid_row_height, grid_position_item,
// grid_display_col_width, grid_display_row_height, grid_client_rect, grid_cells_rect,
// grid_visible_cells, grid_cells_extent.
#pragma once

#include <cstdint>

#include "gui/guiobj.h"
#include "gui/props/colours.h"
#include "host/draw/gdi.h"
#include "memory/ws.h"

// The held slots of a Grid's properties.
enum GridSlot {
    GRID_S_VALUES = 0, GRID_S_COLTITLES = 1, GRID_S_ROWTITLES = 3, GRID_S_FCOL = 6, GRID_S_CELLWIDTHS = 8,
    GRID_S_TITLEHEIGHT = 9, GRID_S_TITLEWIDTH = 10, GRID_S_CELLHEIGHTS = 11, GRID_S_INPUT = 12,
    GRID_S_RESIZECOLS = 19, GRID_S_CELLTYPES = 25, GRID_S_BCOL = 27, GRID_S_CELLFONTS = 28,
    GRID_S_RESIZEROWS = 29, GRID_S_FORMATSTRING = 31, GRID_S_SHOWINPUT = 32, GRID_S_CELLSET = 33,
    GRID_S_ROWTITLEFCOL = 34, GRID_S_COLTITLEFCOL = 35, GRID_S_ROWTITLEALIGN = 36, GRID_S_COLTITLEALIGN = 37,
    GRID_S_ROWTITLEDEPTH = 38, GRID_S_COLTITLEDEPTH = 39, GRID_S_GRIDLINEFCOL = 52, GRID_S_GRIDLINEWIDTH = 53,
    GRID_S_GRIDLINESTYLE = 54, GRID_S_COLLINETYPES = 55, GRID_S_ROWLINETYPES = 56, GRID_S_INPUTPROPERTIES = 66,
    GRID_S_ROWTITLEBCOL = 67, GRID_S_COLTITLEBCOL = 68, GRID_S_ROWTREEDEPTH = 69, GRID_S_ROWTREEIMAGES = 70,
    GRID_S_COLSORTIMAGES = 71,
};

// The class part of the Grid's record.
const int GREC_GRID_ROW_HEIGHT = GREC_TAIL, GREC_GRID_OVERFLOW_CHAR = GREC_TAIL + 4,
          GREC_GRID_ALIGN_CHAR = GREC_TAIL + 8, GREC_GRID_LEFT_COL = GREC_TAIL + 12,
          GREC_GRID_TOP_ROW = GREC_TAIL + 16, GREC_GRID_HOVER_COL = GREC_TAIL + 20,
          GREC_GRID_HOVER_ROW = GREC_TAIL + 24;
// Puts a new Grid's staged OverflowChar and AlignChar into its record, no scroll and no hover.
void grid_record_init(Word grid, int32_t overflow_char, int32_t align_char);

// Flag word A: set when ClipCells is 0.
const uint32_t GRID_F_NO_CLIP_CELLS = 1u << 11;

// ---- Cells and cell types ----

// The held Values (uncounted), null when none or no matrix; its rows and columns.
Word *grid_values(Word grid);
void grid_values_count(Word grid, int32_t *rows, int32_t *columns);
// CellTypes[row;col] − 1 (0 when that is negative, without CellTypes or outside its shape).
int32_t grid_cell_type(Word grid, int32_t col, int32_t row);
// CellSet[row;col]; 1 without CellSet or outside its shape.
int grid_cellset_bit(Word grid, int32_t col, int32_t row);
// ShowInput's item for the cell's type (one value serves all); 0 when ShowInput is empty.
int32_t grid_cell_show_input(Word grid, int32_t col, int32_t row);
// The FormatString for a cell (uncounted, 0 for none): the Grid's, its item for the cell's type
// (the last item past the end) when nested; else the input object's. Empty arrays are none.
Word grid_cell_format_string(Word grid, Word input, int32_t col, int32_t row);
// The BCol (fg 0) or FCol (fg 1) item of a cell type resolved (with a brush when want_brush):
// false when the item cannot be resolved (past the end, empty, none).
bool grid_type_colour(Word grid, int32_t type, int fg, bool want_brush, ResolvedColor *rc);
// The Font object that CellFonts gives for a cell type (item 0 past the end), 0 for none.
Word grid_type_font(Word grid, int32_t type);

int32_t grid_overflow_char(Word grid);
int32_t grid_align_char(Word grid);

// The display positions of the first column and row shown; the hover cell (-1 -1 when none).
int32_t grid_left_col(Word grid);
int32_t grid_top_row(Word grid);
void grid_set_scroll_position(Word grid, int32_t left_col, int32_t top_row);
void grid_hover_cell(Word grid, int32_t *col, int32_t *row);
void grid_set_hover_cell(Word grid, int32_t col, int32_t row);

// ---- Geometry (geometry.cpp) ----

// The default row height: the height of "W" in the Grid's font and of "X" in the tallest
// CellFonts font, the larger + 8; measured once and kept in the record.
int32_t grid_row_height_default(Word grid);
// The width of the row titles (TitleWidth, else 100) and the height of the column titles
// (TitleHeight, else the height of "W" in the Grid's font + 6).
int32_t grid_title_width(Word grid);
int32_t grid_title_height(Word grid);
// The width of the line right of a column (is_col) or under a row: 1 without GridLineWidth or
// for index < 0, else max(GridLineWidth of its line type, 1).
int32_t grid_line_width(Word grid, int32_t index, int is_col);
// The width of a column (CellWidths item, 100 when negative) and the height of a row
// (CellHeights item, the default row height when negative), each with its line's width − 1.
int32_t grid_col_width(Word grid, int32_t col);
int32_t grid_row_height(Word grid, int32_t row);
// The data index of a display position: the same while no lines are locked.
int32_t grid_position_item(Word grid, int32_t pos, int is_col);
int32_t grid_display_col_width(Word grid, int32_t pos);
int32_t grid_display_row_height(Word grid, int32_t pos);
// The Grid window's client rectangle (empty without a window); less the titles.
QwRect grid_client_rect(Word grid);
void grid_cells_rect(Word grid, QwRect *rect);
// Counts the visible columns and rows from left_col and top_row in the cell area (narrowed to
// rect when given, whose right and bottom are then lowered to the visible cells' edges). With
// ClipCells 0 a cut last column or row is not counted, unless even the first cell does not fit.
// Bit 0: the columns overflow; bit 1: the rows.
int grid_visible_cells(Word grid, QwRect *rect, int32_t *ncols, int32_t *nrows);
// The cell area trimmed to the visible cells; true when they reach both the right and the
// bottom edge of the client area.
bool grid_cells_extent(Word grid, QwRect *rect);
