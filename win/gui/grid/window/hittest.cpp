// Where a point of a Grid lies. See hittest.h.
#include "gui/grid/window/hittest.h"
#include "gui/grid/input/inputs.h"

#include "gui/grid/model/clipboard.h"
#include "gui/grid/model/locks.h"
#include "gui/grid/window/drag.h"
#include "gui/grid/window/keys.h"
#include "gui/windows/formkeys.h"
#include "gui/grid/window/mouse.h"
#include "gui/grid/paint/paint.h"
#include "gui/grid/window/scrollbars.h"
#include "gui/grid/window/selection.h"
#include "gui/grid/window/wndproc.h"
#include "gui/grid/model/model.h"
#include "gui/grid/model/sizes.h"
#include "gui/geometry/relayout.h"
#include "gui/guiobj.h"

// One axis of the hit test: the display line under v from the first one shown at edge; -1
// before edge; n past the last line.
static int32_t grid_hit_line(Word grid, int columns, int32_t v, int32_t edge, int32_t n) {
    if (v < edge) return -1;
    int32_t p = columns ? grid_left_col(grid) : grid_top_row(grid);
    int64_t e = edge;
    for (; p < n; p++) {
        e += columns ? grid_display_col_width(grid, p) : grid_display_row_height(grid, p);
        if (e > v) return grid_position_item(grid, p, columns);
    }
    return n;
}

int grid_hit_test(Word grid, int32_t x, int32_t y, int32_t *col, int32_t *row) {
    int32_t rows, cols;
    grid_values_count(grid, &rows, &cols);
    *row = grid_hit_line(grid, 0, y, grid_title_height(grid), rows);
    *col = grid_hit_line(grid, 1, x, grid_title_width(grid), cols);
    return *col < cols && *row < rows;
}

int grid_hit_row_column(Word grid, int32_t x, int32_t y, int32_t *row, int32_t *col) {
    return grid_hit_test(grid, x, y, col, row);
}

// One axis of grid_cell_from_point: walking back from the first line shown when v lies before
// the cell area, else forwards; -1 outside 0 … n − 1.
static int32_t grid_point_line(Word grid, int columns, int32_t v, int32_t edge, int32_t n) {
    int32_t first = columns ? grid_left_col(grid) : grid_top_row(grid), p;
    auto size = [&](int32_t q) { return columns ? grid_display_col_width(grid, q) : grid_display_row_height(grid, q); };
    int64_t e = edge;
    if (v < edge) {
        for (p = first - 1; p >= 0; p--) {
            e -= size(p);
            if (e <= v) break;
        }
    } else {
        for (p = first; p < n; p++) {
            e += size(p);
            if (e > v) break;
        }
    }
    return p >= 0 && p < n ? grid_position_item(grid, p, columns) : -1;
}

void grid_cell_from_point(Word grid, int32_t x, int32_t y, int32_t *col, int32_t *row) {
    int32_t rows, cols;
    grid_values_count(grid, &rows, &cols);
    *col = grid_point_line(grid, 1, x, grid_title_width(grid), cols);
    *row = grid_point_line(grid, 0, y, grid_title_height(grid), rows);
}

int grid_point_cell(Word grid, double y, double x, double *row, double *column) {
    if (!gui_object_hwnd(grid)) return 0;
    int32_t c, r;
    grid_cell_from_point(grid, grid_size_to_pixels(grid, x, 1), grid_size_to_pixels(grid, y, 0), &c, &r);
    *row = r;
    *column = c;
    return 1;
}

int grid_cell_rect_in_coord(Word grid, int32_t row, int32_t column, double rect[4]) {
    QwRect r;
    if (!grid_data_range_rect(grid, column, row, &r)) return 0;
    rect[0] = grid_pixels_to_size(grid, r.top, 0);
    rect[1] = grid_pixels_to_size(grid, r.left, 1);
    rect[2] = grid_pixels_to_size(grid, r.bottom - r.top, 0);
    rect[3] = grid_pixels_to_size(grid, r.right - r.left, 1);
    return 1;
}

// ---- The comments' services ----

// A title's comment (column or row -1) sits on the title's rectangle.
int grid_comment_cell_rect(Word grid, int32_t column, int32_t row, QwRect *out) {
    if (column < 0 || row < 0) return grid_cell_range_rect(grid, column, row, out);
    return grid_cell_rect(grid, column, row, out);
}
int grid_comment_hit(Word grid, int32_t x, int32_t y, int32_t *column, int32_t *row) {
    return grid_hit_test(grid, x, y, column, row) && *column >= 0 && *row >= 0;
}
int grid_comment_current_cell(Word grid, int32_t *column, int32_t *row) {
    grid_current_cell(grid, column, row);
    return 1;
}
int grid_comment_visible_range(Word grid, int32_t *first_column, int32_t *first_row, int32_t *last_column,
                               int32_t *last_row) {
    int32_t ncols, nrows;
    grid_visible_cells(grid, nullptr, &ncols, &nrows);
    if (!ncols || !nrows) return 0;
    *first_column = grid_left_col(grid), *first_row = grid_top_row(grid);
    *last_column = *first_column + ncols - 1, *last_row = *first_row + nrows - 1;
    return 1;
}
void grid_comment_map_cell(Word grid, int32_t *column, int32_t *row) {
    *column = grid_display_position(grid, *column, 1);
    *row = grid_display_position(grid, *row, 0);
}

// ---- The window procedure's routes ----

static void grid_route_scroll_to(Word grid, int32_t col, int32_t row, int update, int notify, int force, int place) {
    grid_scroll_to(grid, col, row, update, notify, force, place);
}
static void grid_route_scroll_by(Word grid, int32_t dx, int32_t dy, int place, int skip_hidden) {
    grid_scroll_by(grid, dx, dy, place, skip_hidden);
}
static void grid_route_update_scrollbars(Word grid) { grid_update_scrollbars(grid); }
// The paint pass asks before its lines (0) and after the children (1): the selection is
// painted in the pass its mode belongs to.
static void grid_route_paint_selection(Word grid, QwHdc dc, int inverted) {
    if ((inverted != 0) == (grid_invert_selection_setting() != 0)) grid_paint_selection(grid, dc);
}
static int grid_route_invalidate_cell_if_shown(Word grid, int32_t col, int32_t row) {
    return grid_invalidate_cell_if_shown(grid, (uint64_t)(uint32_t)col | (uint64_t)(uint32_t)row << 32);
}
static void grid_route_sizes_to_pixels(Word grid) { grid_sizes_in_place(grid, true, true, true, true); }

static void grid_route_dropdown_close() { dropdown_close(); }
// The configured rectangle (client coordinates of the parent) applied to the Grid, its Posn and
// Size brought up to date.
static void grid_route_resize_object(Word grid, const QwRect *rect) { gui_resize_object(grid, rect, true); }

void grid_install_routes() {
    GridRoutes &t = GridRouteTable;
    t.hit_test = grid_hit_test;
    t.scroll_to = grid_route_scroll_to;
    t.scroll_by = grid_route_scroll_by;
    t.locked_count = grid_locked_count;
    t.update_scrollbars = grid_route_update_scrollbars;
    t.cell_mouse_event = grid_cell_mouse_event;
    t.current_cell = grid_comment_current_cell;
    t.paint_selection = grid_route_paint_selection;
    t.invalidate_selection = grid_invalidate_selection;
    t.set_selection_anchor = grid_set_selection_anchor;
    t.extend_selection = grid_extend_selection;
    t.raise_grid_select = grid_raise_grid_select;
    t.cell_in_locked_line = grid_cell_in_locked_line;
    t.invalidate_cell_if_shown = grid_route_invalidate_cell_if_shown;
    t.sizes_to_pixels = grid_route_sizes_to_pixels;
    t.cell_select = grid_cell_select;
    t.cut_or_delete = grid_cut_or_delete_message;
    t.copy = grid_copy_message;
    t.paste = grid_paste_message;
    t.block_edge_cursor = grid_block_edge_cursor;
    t.block_drag_start = grid_block_drag_start;
    t.cursor_steps = grid_cursor_steps;
    t.drag_point = grid_drag_point;
    t.title_hover_end = grid_title_hover_end;
    t.drag_timer = grid_drag_timer;
    grid_install_key_routes();
    t.dropdown_close = grid_route_dropdown_close;
    t.resize_object = grid_route_resize_object;
    grid_install_input_routes();
}
static const bool grid_routes_installed = (grid_install_routes(), true);
