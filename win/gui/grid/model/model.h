// The reads of a Grid's model that its painting and formatting use (model.cpp, geometry.cpp):
// where the Grid keeps its properties, the cell type of a cell and the per-type lookups, the
// CellSet mark, the characters of AlignChar and OverflowChar, the scroll position, and the cell
// geometry (title sizes, column widths and row heights with their line widths, the visible
// cells and their extent).
//
// Held slots: the Grid's properties are held arrays of its object (gui_held_value) in the slots
// of GridSlot. Record fields: the class part of the Grid's record from GREC_TAIL holds the
// default row height (0 until measured), OverflowChar and AlignChar (0: none), the hover cell
// (-1 none) and the scalar properties InputMode, InputModeKey, CellSelect, the title resizing
// switches and RowTreeStyle. State words: words of the Grid's object block hold GridState (the
// current cell and the scroll position), the locks, the rows hidden by trees, the sort marks
// and the title spans.
//
// Rows and columns are 0-origin data indices; display positions are the same while no rows or
// columns are locked (grid_position_item, grid_display_position of locks.h).
//
// Routines: grid_record_init, grid_record_take and the field readers, grid_word, grid_word_set,
// grid_state_create, grid_cell_set_matrix, grid_current_cell, grid_store_current_cell,
// grid_cell_type, grid_cellset_bit, grid_cell_show_input, grid_cell_format_string,
// grid_type_colour, grid_slot_colour, grid_type_font, grid_values, grid_values_count, grid_clamp_to_values,
// grid_overflow_char, grid_align_char, grid_left_col, grid_top_row, grid_set_scroll_position, grid_hover_cell,
// grid_set_hover_cell, grid_expand_sizes, grid_fill_default_sizes, grid_resize_size_vectors,
// grid_in_grid_window; geometry: grid_row_height_default, grid_default_row_height,
// grid_cellfonts_height, grid_default_width, grid_title_width, grid_title_height,
// grid_line_width, grid_col_width, grid_row_height, grid_display_col_width,
// grid_display_row_height, grid_cell_size, grid_cell_x, grid_cell_y, grid_cell_origin,
// grid_data_cell_origin, grid_cell_rect, grid_cell_range_rect, grid_data_range_rect,
// grid_cell_visible, grid_title_first_cell, grid_title_of_cell, grid_input_rect, the
// invalidation helpers, grid_client_rect, grid_cells_rect, grid_visible_cells,
// grid_cells_extent. grid_position_item is locks.cpp's.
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
    GRID_S_COLSORTIMAGES = 71, GRID_S_SELECTIONCOLOR = 81, GRID_S_SELECTIONALPHA = 82, GRID_S_SELECTIONBORDER = 83,
};

// The class part of the Grid's record: the default row height (0 until measured), OverflowChar,
// AlignChar, the hover cell, InputMode, ResizeRowTitles, ResizeColTitles, InputModeKey (key code,
// shift state), the CellSelect bits and RowTreeStyle.
const int GREC_GRID_ROW_HEIGHT = GREC_TAIL, GREC_GRID_OVERFLOW_CHAR = GREC_TAIL + 4,
          GREC_GRID_ALIGN_CHAR = GREC_TAIL + 8, GREC_GRID_HOVER_COL = GREC_TAIL + 12,
          GREC_GRID_HOVER_ROW = GREC_TAIL + 16, GREC_GRID_INPUT_MODE = GREC_TAIL + 20,
          GREC_GRID_RESIZE_ROW_TITLES = GREC_TAIL + 21, GREC_GRID_RESIZE_COL_TITLES = GREC_TAIL + 22,
          GREC_GRID_INPUT_MODE_KEY = GREC_TAIL + 23, GREC_GRID_CELL_SELECT = GREC_TAIL + 25,
          GREC_GRID_ROW_TREE_STYLE = GREC_TAIL + 27;
// Puts a new Grid's staged fields into its record: OverflowChar, AlignChar, InputMode,
// InputModeKey, CellSelect, the title resizing switches and RowTreeStyle; no hover cell.
struct GuiPropStaging;
void grid_record_init(Word grid, const GuiPropStaging &s);
// The staged field of a ⎕WS into a live Grid's record (InputMode, InputModeKey, CellSelect,
// ResizeRowTitles, ResizeColTitles, RowTreeStyle).
void grid_record_take(Word grid, const GuiPropStaging &s);
int32_t grid_stored_input_mode(Word grid);
uint32_t grid_cell_select(Word grid);
int32_t grid_row_tree_style(Word grid);
void grid_input_mode_key(Word grid, int32_t *key, int32_t *shift);
int32_t grid_resize_titles(Word grid, int rows);

// The words of the Grid's object block that hold its run-time state: GridState, the locked
// rows and columns, the rows hidden by collapsed trees (int8 per row), the column sort marks
// and the title spans (the first row or column each title covers).
const int GRID_W_STATE = 24, GRID_W_LOCKS = 35, GRID_W_TREE_HIDDEN = 45, GRID_W_SORT_STATE = 48,
          GRID_W_ROW_SPANS = 49, GRID_W_COL_SPANS = 50;
// The value in one of those words (uncounted), 0 when none.
Word grid_word(Word grid, int word);
// Replaces the value in a word (takes over value's count).
void grid_word_set(Word grid, int word, Word value);

// GridState: a record whose three reference fields come first (the undo list in word 3 and two
// empty ones), then the display positions of the first row and column shown and the data
// indices of the current row and column.
const Word GRID_STATE_TYPE = 0x5285;
const int GST_UNDO = 3, GST_TOP_ROW = 7, GST_LEFT_COL = 8, GST_CUR_ROW = 9, GST_CUR_COL = 10, GST_WORDS = 11;
// A new GridState in the Grid's word (the previous one released), and CellSet all 1s of
// Values' shape when the Grid has none.
void grid_state_create(Word grid, int32_t cur_col, int32_t cur_row, int32_t left_col, int32_t top_row);
// A Boolean matrix of that shape, all 1.
Word *grid_cell_set_matrix(int32_t rows, int32_t columns);
// The current cell (data indices; 0 0 without a state).
void grid_current_cell(Word grid, int32_t *col, int32_t *row);
void grid_store_current_cell(Word grid, int32_t col, int32_t row);

// Flag word A: set when ClipCells is 0.
const uint32_t GRID_F_NO_CLIP_CELLS = 1u << 11;

// ---- Cells and cell types ----

// The Grid's window (0 when it has none).
inline QwHwnd grid_window(Word grid) { return (QwHwnd)gui_object_hwnd(grid); }

// The held Values (uncounted), null when none or no matrix; its rows and columns.
Word *grid_values(Word grid);
void grid_values_count(Word grid, int32_t *rows, int32_t *columns);
// A cell (data indices) clamped into Values ((0, 0) when it is empty).
void grid_clamp_to_values(Word grid, int32_t *col, int32_t *row);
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
// Item i of a colour list held in a slot (one item serves all), resolved the same way.
bool grid_slot_colour(Word grid, int slot, int32_t item, bool want_brush, ResolvedColor *rc);
// The Font object that CellFonts gives for a cell type (item 0 past the end), 0 for none.
Word grid_type_font(Word grid, int32_t type);

int32_t grid_overflow_char(Word grid);
int32_t grid_align_char(Word grid);

// The display positions of the first column and row shown (GridState's); the hover cell (-1 -1
// when none).
int32_t grid_left_col(Word grid);
int32_t grid_top_row(Word grid);
void grid_set_scroll_position(Word grid, int32_t left_col, int32_t top_row);
void grid_hover_cell(Word grid, int32_t *col, int32_t *row);
void grid_set_hover_cell(Word grid, int32_t col, int32_t row);

// ---- Sizes as stored ----

// CellWidths and CellHeights as one item per line: a stored value of at most one item becomes
// an int32 vector of that item (-1 when empty or absent) for every column or row.
void grid_expand_sizes(Word grid);
// A copy of a CellWidths (widths) or CellHeights array whose negative items are the default
// (100, scaled by the display, for widths; the default row height for heights).
Word *grid_fill_default_sizes(Word grid, Word *array, int widths);
// After the line counts changed: CellWidths and ResizeCols cut or padded to the columns,
// CellHeights and ResizeRows to the rows (sizes with -1, the Booleans with 0); a value of fewer
// than two items, or of the length already, is left.
void grid_resize_size_vectors(Word grid);
// The height of the default row again (after the Grid's font or CellFonts changed).
int32_t grid_default_row_height(Word grid);
// The tallest "X" among the CellFonts fonts; 0 when none.
int32_t grid_cellfonts_height(Word grid);
// Whether the GUI object of a window has a Grid for its parent.
bool grid_in_grid_window(QwHwnd window);
// 100 pixels (the default column and title width) as the display scales them.
int32_t grid_default_width();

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
// The data index of a display position: the same while no lines are locked (locks.cpp).
int32_t grid_position_item(Word grid, int32_t pos, int is_col);
int32_t grid_display_col_width(Word grid, int32_t pos);
int32_t grid_display_row_height(Word grid, int32_t pos);
void grid_cell_size(Word grid, int32_t col, int32_t row, int32_t *width, int32_t *height);
// The left edge of display column pos: the title width plus the widths from left_col up to pos,
// or minus those from pos up to left_col when pos is left of it; the top of a row the same.
int32_t grid_cell_x(Word grid, int32_t pos);
int32_t grid_cell_y(Word grid, int32_t pos);
// The origin of a cell by display positions: false when it is left of or above the first shown.
bool grid_cell_origin(Word grid, int32_t col, int32_t row, int32_t *x, int32_t *y);
// The same for data indices (each made a display position when at least 0).
bool grid_data_cell_origin(Word grid, int32_t col, int32_t row, int32_t *x, int32_t *y);
// The rectangle of a cell by display positions (the line above and left of it included): false
// outside 0 … the counts (one past the last line is accepted).
bool grid_cell_rect(Word grid, int32_t col, int32_t row, QwRect *rect);
// col -1: the title of row row; row -1: the title of column col; else grid_cell_rect; then
// less the widths of the cell's lines beyond 1 at the right and bottom. By display positions,
// and (grid_data_range_rect) by data indices.
bool grid_cell_range_rect(Word grid, int32_t col, int32_t row, QwRect *rect);
bool grid_data_range_rect(Word grid, int32_t col, int32_t row, QwRect *rect);
// Whether a cell (data indices) lies within the visible columns and rows; x, y its origin.
bool grid_cell_visible(Word grid, int32_t col, int32_t row, int32_t *x, int32_t *y);
// The title that covers a line (is_col: a column): its first line, and the title of a line
// (tie -1 the first of equal spans, 1 the last).
int32_t grid_title_first_cell(Word grid, int is_col, int32_t t);
int32_t grid_title_of_cell(Word grid, int is_col, int32_t cell, int tie);
// The rectangle for the input window over the current cell: its origin and size, widened to a
// measured text (width, height; 0 0: none) + 10 where larger, then less the line widths at the
// right and bottom. False when the current cell is not visible.
bool grid_input_rect(Word grid, int32_t text_width, int32_t text_height, QwRect *rect);
// Invalidation by data indices: a visible cell; a packed cell (column low, row high half) whose
// ShowInput is set (1 when invalidated); a column from the visible rows' top to the cells'
// bottom; the cell area beyond the visible cells (flag: the titles too).
void grid_invalidate_cell(Word grid, int32_t col, int32_t row);
int grid_invalidate_cell_if_shown(Word grid, uint64_t packed);
void grid_invalidate_column(Word grid, int32_t col);
void grid_invalidate_empty_area(Word grid, int flag);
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
