// A Grid's scroll bars and refreshing. See scrollbars.h.
#include "gui/grid/window/scrollbars.h"

#include <algorithm>

#include "gui/grid/paint/format.h"
#include "gui/grid/paint/lines.h"
#include "gui/grid/model/locks.h"
#include "gui/grid/model/model.h"
#include "gui/grid/window/wndproc.h"
#include "gui/guiobj.h"
#include "gui/objlife.h"
#include "gui/windows/winprops.h"
#include "host/draw/gdi.h"
#include "host/draw/syscolor.h"
#include "host/window/cursor.h"
#include "memory/pockutil.h"

const int32_t GRID_BAR_WHEN_NEEDED = -1, GRID_BAR_ALWAYS = -3;

int grid_scrollbar_tracking(QwHwnd window) {
    if (!(qw_get_key_state(VK_LBUTTON) & 0x8000)) return 0;
    QwPoint p;
    if (!qw_get_cursor_pos(&p)) return 0;
    int64_t hit = qw_send(window, WM_NCHITTEST, 0, (int64_t)(((uint32_t)(uint16_t)p.y << 16) | (uint16_t)p.x));
    return hit == HTHSCROLL ? 2 : hit == HTVSCROLL ? 1 : 0;
}

void grid_hide_scrollbar(Word grid, int32_t bar) {
    QwHwnd w = grid_window(grid);
    if (!w) return;
    QwScrollInfo now{SIF_RANGE, 0, 0, 0, 0, 0};
    qw_get_scroll_info(w, bar, &now);
    if (now.max > now.min && grid_scrollbar_tracking(w)) qw_send(w, WM_CANCELMODE, 0, 0);
    QwScrollInfo none{SIF_RANGE, 0, 0, 0, 0, 0};
    qw_set_scroll_info(w, bar, &none, false);
    qw_show_scroll_bar(w, bar, false);
}

// Sets a bar's range 0 … max, page and position, only when one of them differs.
static void grid_set_bar(QwHwnd w, int32_t bar, int32_t max, int32_t page, int32_t pos, bool always) {
    qw_show_scroll_bar(w, bar, true);
    QwScrollInfo now{SIF_RANGE | SIF_PAGE | SIF_POS, 0, 0, 0, 0, 0};
    qw_get_scroll_info(w, bar, &now);
    if (now.min == 0 && now.max == max && now.page == (uint32_t)page && now.pos == pos) return;
    QwScrollInfo si{SIF_RANGE | SIF_PAGE | SIF_POS | (always ? SIF_DISABLENOSCROLL : 0u), 0, max, (uint32_t)page, pos, 0};
    qw_set_scroll_info(w, bar, &si, true);
}

int32_t grid_count_shown_rows(Word grid, int32_t start, int32_t end) {
    if (end <= start) return 0;
    // Without rows hidden by trees and with one height for all, every row has a height.
    Word heights = gui_held_value(grid, GRID_S_CELLHEIGHTS);
    bool one_height = !ws_is_block(heights) || ws_array_count(ws_ptr(heights)) <= 1;
    Word hidden = grid_word(grid, GRID_W_TREE_HIDDEN);
    if (!hidden && one_height && grid_display_row_height(grid, start) != 0) return end - start;
    int32_t n = 0;
    // One nonzero height for all and no locked rows: a row has a height unless a tree hides it.
    int32_t common = ws_is_block(heights) && ws_array_count(ws_ptr(heights)) ? pk_item_as_int(ws_ptr(heights), 0, -1) : -1;
    if (common < 0) common = grid_row_height_default(grid);
    if (hidden && one_height && common > 0 && grid_locked_count(grid, 0) == 0) {
        const int8_t *counts = reinterpret_cast<const int8_t *>(ws_array_data(ws_ptr(hidden)));
        int32_t length = (int32_t)ws_array_count(ws_ptr(hidden)), p = start;
        for (; p < end && p < length; p++) n += counts[p] == 0;
        return n + (end - p);
    }
    for (int32_t p = start; p < end; p++) n += grid_row_height(grid, grid_position_item(grid, p, 0)) != 0;
    return n;
}

// One pass over both bars; true when it showed or removed one, which changes the client area
// the pass measured.
static bool grid_scrollbars_pass(Word grid) {
    QwHwnd w = grid_window(grid);
    uint8_t *r = gui_object_find(grid);
    if (!w || !r) return false;
    int32_t hs = (int32_t)gui_rec_u32(r, GREC_HSCROLL), vs = (int32_t)gui_rec_u32(r, GREC_VSCROLL);
    int32_t rows, cols, ncols, nrows;
    grid_values_count(grid, &rows, &cols);
    QwRect area;
    grid_cells_rect(grid, &area);
    if (hs != GRID_BAR_ALWAYS && vs != GRID_BAR_ALWAYS) grid_visible_cells(grid, &area, &ncols, &nrows);
    else grid_visible_cells(grid, nullptr, &ncols, &nrows);
    uint32_t style = (uint32_t)qw_get_window_long(w, GWL_STYLE);
    bool had_h = style & WS_HSCROLL, had_v = style & WS_VSCROLL;
    if (had_h) area.bottom += qw_get_system_metrics(SM_CYHSCROLL);
    if (had_v) area.right += qw_get_system_metrics(SM_CXVSCROLL);
    int32_t left = grid_left_col(grid), top = grid_top_row(grid);
    QwRect cell;
    if (ncols > 0 && left + ncols == cols && grid_cell_rect(grid, cols - 1, top, &cell) && cell.right > area.right + 1)
        ncols--;
    grid_scrollbar_update_running = 1;
    int32_t hidden_cols = 0, hidden_rows = 0;
    if (hs == GRID_BAR_ALWAYS) {
        grid_set_bar(w, SB_HORZ, cols < 2 ? 0 : cols - 1, ncols, left, true);
    } else if (hs == GRID_BAR_WHEN_NEEDED && left + ncols <= cols) {
        hidden_cols = cols < 2 ? 0 : std::max(cols - ncols, 0);
        if (hidden_cols == 0) grid_hide_scrollbar(grid, SB_HORZ);
        else grid_set_bar(w, SB_HORZ, cols - 1, ncols, left, false);
    }
    if (hidden_cols != 0 || hs == GRID_BAR_ALWAYS) area.bottom -= qw_get_system_metrics(SM_CYHSCROLL);
    if (nrows > 0 && top + nrows == rows && grid_cell_rect(grid, left, rows - 1, &cell) && cell.bottom > area.bottom + 1)
        nrows--;
    int32_t shown = grid_count_shown_rows(grid, 0, rows);
    int32_t page = grid_count_shown_rows(grid, top, top + nrows), pos = grid_count_shown_rows(grid, 0, top);
    if (vs == GRID_BAR_ALWAYS) {
        grid_set_bar(w, SB_VERT, std::max(shown - 1, 0), page, pos, true);
    } else if (vs == GRID_BAR_WHEN_NEEDED && top + nrows <= rows) {
        hidden_rows = rows < 2 ? 0 : std::max(rows - nrows, 0);
        if (hidden_rows == 0) grid_hide_scrollbar(grid, SB_VERT);
        else grid_set_bar(w, SB_VERT, std::max(shown - 1, 0), page, pos, false);
    }
    grid_scrollbar_update_running = 0;
    int mask = ((hidden_cols != 0) != had_h ? 1 : 0) | ((hidden_rows != 0) != had_v ? 2 : 0);
    if (mask) grid_invalidate_areas(grid, mask);
    uint32_t now = (uint32_t)qw_get_window_long(w, GWL_STYLE);
    return ((now & WS_HSCROLL) != 0) != had_h || ((now & WS_VSCROLL) != 0) != had_v;
}

int grid_update_scrollbars(Word grid) {
    // A bar shown or removed takes room the other bar was decided on: again until neither
    // changes (two bars settle within three passes).
    for (int pass = 0; pass < 3 && grid_scrollbars_pass(grid); pass++) {
    }
    return 1;
}

void grid_refresh_cells(Word grid, int mask, bool erase) {
    QwHwnd w = grid_window(grid);
    if (!w) return;
    if (mask & 8) wprop_remove((uint64_t)w, GRID_WPROP_ALIGN_WIDTHS);
    QwRect area;
    grid_cells_rect(grid, &area);
    qw_invalidate_rect(w, &area, erase);
    if (mask & 7) grid_invalidate_areas(grid, mask & 7);
}

void grid_invalidate_range(Word grid, int32_t row0, int32_t row1, int32_t col0, int32_t col1, int mask) {
    QwHwnd w = grid_window(grid);
    if (!w) return;
    int32_t ncols, nrows, left = grid_left_col(grid), top = grid_top_row(grid);
    grid_visible_cells(grid, nullptr, &ncols, &nrows);
    if (std::max(col0, left) > left + ncols || std::max(row0, top) > top + nrows) return;
    QwRect area;
    grid_cells_rect(grid, &area);
    if (col0 >= left) area.left = grid_cell_x(grid, col0);
    if (row0 >= top) area.top = grid_cell_y(grid, row0);
    if (col1 >= left && col1 <= left + ncols) area.right = grid_cell_x(grid, col1) + grid_display_col_width(grid, col1);
    if (row1 >= top && row1 <= top + nrows) area.bottom = grid_cell_y(grid, row1) + grid_display_row_height(grid, row1);
    qw_invalidate_rect(w, &area, true);
    if (mask) grid_invalidate_areas(grid, mask);
}

void grid_scroll_to_current(Word grid) {
    int32_t col, row, x, y, width, height;
    grid_current_cell(grid, &col, &row);
    int32_t c = grid_display_position(grid, col, 1), r = grid_display_position(grid, row, 0);
    bool after = grid_cell_origin(grid, c, r, &x, &y);
    grid_cell_size(grid, col, row, &width, &height);
    QwRect area;
    grid_cells_rect(grid, &area);
    if (after) {
        int32_t right = x + width, bottom = y + height;
        if ((x == 0 && bottom <= area.bottom + 1) || (y == 0 && right <= area.right + 1) ||
            ((right <= area.right + 1 || col == grid_left_col(grid)) && (bottom <= area.bottom + 1 || row == grid_top_row(grid))))
            return;
    }
    grid_make_cell_visible(grid, col, row, 3, 1);
}
