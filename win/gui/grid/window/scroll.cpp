// Scrolling a Grid to a position, by lines, or to show a cell: the least repainting that is
// correct, the locked lines kept in place and IndexChanged. See scrollbars.h.
#include <algorithm>

#include "gui/events/evqueue.h"
#include "gui/grid/model/locks.h"
#include "gui/grid/model/model.h"
#include "gui/grid/window/scrollbars.h"
#include "gui/grid/window/selection.h"
#include "gui/grid/window/wndproc.h"
#include "gui/guiobj.h"
#include "gui/objlife.h"
#include "host/draw/dc.h"
#include "host/draw/gdi.h"
#include "host/draw/region.h"


static bool grid_clip_cells_off(Word grid) {
    uint8_t *r = gui_object_find(grid);
    return r && (gui_rec_flags(r) & GRID_F_NO_CLIP_CELLS);
}

// The visible lines counted as if ClipCells were 1; the overflow bits.
static int grid_visible_clipped(Word grid, int32_t *ncols, int32_t *nrows) {
    uint8_t *r = gui_object_find(grid);
    uint32_t flags = r ? gui_rec_flags(r) : 0;
    if (r) gui_rec_set_u32(r, GREC_FLAGS, flags & ~GRID_F_NO_CLIP_CELLS);
    int bits = grid_visible_cells(grid, nullptr, ncols, nrows);
    if (r) gui_rec_set_u32(gui_object_find(grid), GREC_FLAGS, flags);
    return bits;
}

// The strips at the right (m) and bottom (n) of the cell area that the visible cells leave.
static void grid_uncovered(Word grid, int32_t *m, int32_t *n) {
    QwRect area, extent;
    grid_cells_rect(grid, &area);
    grid_cells_extent(grid, &extent);
    *m = std::max(area.right - extent.right, 0);
    *n = std::max(area.bottom - extent.bottom, 0);
}

// The total size of the lines from a to b (b excluded), stopping once it reaches limit.
static int32_t grid_span(Word grid, int columns, int32_t a, int32_t b, int32_t limit) {
    int64_t s = 0;
    for (int32_t p = std::min(a, b); p < std::max(a, b) && s < limit; p++)
        s += columns ? grid_display_col_width(grid, p) : grid_display_row_height(grid, p);
    return (int32_t)std::min<int64_t>(s, limit);
}

static bool grid_has_several(Word grid, int slot) {
    Word v = gui_held_value(grid, slot);
    return ws_is_block(v) && ws_array_count(ws_ptr(v)) > 1;
}

bool grid_scroll_to(Word grid, int32_t col, int32_t row, int update, int notify, int force, int place) {
    (void)place;  // the input window is placed by its own code
    QwHwnd w = grid_window(grid);
    int32_t rows, cols, ncols, nrows;
    grid_values_count(grid, &rows, &cols);
    int bits = grid_visible_clipped(grid, &ncols, &nrows);
    int32_t m = 0, n = 0;
    if (grid_clip_cells_off(grid)) grid_uncovered(grid, &m, &n);
    int32_t old_left = grid_left_col(grid), old_top = grid_top_row(grid);
    col = std::min(col, cols - 1);
    row = std::min(row, rows - 1);
    if (!force && !(bits & 1)) col = std::min(col, old_left);
    if (!force && !(bits & 2)) row = std::min(row, old_top);
    col = std::max(col, 0);
    row = std::max(row, 0);
    if (col == old_left && row == old_top) return false;
    grid_scroll_locks(grid, col - old_left, row - old_top);
    grid_set_scroll_position(grid, col, row);
    if (grid_clip_cells_off(grid)) {
        int32_t m2, n2;
        grid_uncovered(grid, &m2, &n2);
        m = std::max(m, m2), n = std::max(n, n2);
    }
    if (w) {
        QwRect client, area, extent;
        qw_get_client_rect(w, &client);
        grid_cells_rect(grid, &area);
        grid_cells_extent(grid, &extent);
        int32_t dx = grid_span(grid, 1, old_left, col, client.right), dy = grid_span(grid, 0, old_top, row, client.bottom);
        if (col > old_left) dx = -dx;
        if (row > old_top) dy = -dy;
        bool right_strip = dx && m;
        if (right_strip) {
            QwRect s{area.right - m, 0, area.right, extent.bottom};
            qw_invalidate_rect(w, &s, true);
        }
        if (dy && n) {
            QwRect s{0, area.bottom - n, right_strip ? area.right : extent.right, area.bottom};
            qw_invalidate_rect(w, &s, true);
        }
        int which = (col != old_left ? 1 : 0) | (row != old_top ? 2 : 0);
        QwGdiObj locked = grid_locked_region(grid, which, 1);
        if (locked) {
            bool whole = grid_has_several(grid, GRID_S_GRIDLINEWIDTH) || grid_selection_is_block(grid) ||
                         ((which & 1) && grid_has_several(grid, GRID_S_CELLWIDTHS)) ||
                         ((which & 2) && grid_has_several(grid, GRID_S_CELLHEIGHTS));
            if (whole) {
                qw_invalidate_rect(w, &client, true);
            } else {
                QwGdiObj rest = qw_create_rect_rgn_indirect(&client);
                QwRect box;
                // What remains is invalidated by its box: a strip between two locked strips
                // is repainted with them, never left stale.
                if (qw_combine_rgn(rest, rest, locked, RGN_DIFF) == NULLREGION || !qw_get_rgn_box(rest, &box))
                    qw_invalidate_rect(w, &area, true);
                else qw_invalidate_rect(w, &box, true);
                qw_delete_object(rest);
            }
            qw_delete_object(locked);
        } else if (dx && dy) {
            qw_invalidate_rect(w, &client, true);
        } else {
            // The titles that stay put are left out: the column titles when rows scroll, the
            // row titles when columns do; the others move with their cells.
            QwRect moved = client;
            if (dy) moved.top = grid_title_height(grid);
            else moved.left = grid_title_width(grid);
            qw_scroll_window(w, dx, dy, &moved);
        }
        if (update) qw_update_window(w);
        grid_update_scrollbars(grid);
        GridRouteTable.place_input(grid);  // the input follows its cell, or is parked
    }
    if (notify) qdq_signal_index_changed(grid, row, col);
    return true;
}

// The first line from which the lines up to the last fill the cell area: p moved back while
// the line before it still fits.
static int32_t grid_fill_back(Word grid, int columns, int32_t p, int32_t count) {
    QwRect area;
    grid_cells_rect(grid, &area);
    int32_t room = columns ? area.right - area.left : area.bottom - area.top;
    int64_t used = 0;
    for (int32_t q = p; q < count && used <= room; q++)  // only until the area is full
        used += columns ? grid_display_col_width(grid, q) : grid_display_row_height(grid, q);
    if (used > room) return p;
    while (p > 0) {
        int32_t s = columns ? grid_display_col_width(grid, p - 1) : grid_display_row_height(grid, p - 1);
        if (used + s > room) break;
        used += s;
        p--;
    }
    return p;
}

bool grid_scroll_by(Word grid, int32_t dcols, int32_t drows, int place, int skip_hidden) {
    (void)place;
    int32_t rows, cols;
    grid_values_count(grid, &rows, &cols);
    int32_t col = std::clamp(grid_left_col(grid) + dcols, 0, std::max(cols - 1, 0));
    int32_t row = std::clamp(grid_top_row(grid) + drows, 0, std::max(rows - 1, 0));
    if (dcols) col = grid_fill_back(grid, 1, col, cols);
    if (drows) {
        if (skip_hidden && row > 0)
            while (row < rows - 1 && row > 0 && grid_display_row_height(grid, row) == 0) row = std::clamp(row + drows, 0, rows - 1);
        row = grid_fill_back(grid, 0, row, rows);
    }
    return grid_scroll_to(grid, col, row, 0, 1, 0, 0);
}

// One axis of grid_make_cell_visible: the new first line for a cell at display position p.
static int32_t grid_visible_first(Word grid, int columns, int32_t p) {
    int32_t first = columns ? grid_left_col(grid) : grid_top_row(grid);
    if (p < first) return p;
    int32_t rows, cols;
    grid_values_count(grid, &rows, &cols);
    int32_t count = columns ? cols : rows;
    QwRect area;
    grid_cells_rect(grid, &area);
    int32_t edge_far = columns ? area.right : area.bottom;
    QwRect cell;
    if (!grid_cell_rect(grid, columns ? p : grid_left_col(grid), columns ? grid_top_row(grid) : p, &cell)) return first;
    int32_t near_edge = columns ? cell.left : cell.top, far_edge = columns ? cell.right : cell.bottom;
    int32_t moved = 0, ncols, nrows;
    int32_t unlocked_cols, unlocked_rows;
    grid_visible_unlocked(grid, &unlocked_cols, &unlocked_rows);
    (void)ncols, (void)nrows;
    bool one = (columns ? unlocked_cols : unlocked_rows) <= 1;
    while (first < count) {
        if (one ? near_edge < edge_far : far_edge <= edge_far) break;
        int32_t next = grid_first_free_position(grid, first, columns, 0);
        int32_t s = columns ? grid_display_col_width(grid, next) : grid_display_row_height(grid, next);
        grid_scroll_locks(grid, columns ? 1 : 0, columns ? 0 : 1);
        moved++;
        near_edge -= s;
        far_edge -= s;
        first++;
        if (!one && far_edge <= 0) break;
    }
    if (moved) grid_scroll_locks(grid, columns ? -moved : 0, columns ? 0 : -moved);
    return first;
}

void grid_make_cell_visible(Word grid, int32_t col, int32_t row, int axes, int update) {
    int32_t left = grid_left_col(grid), top = grid_top_row(grid), new_left = left, new_top = top;
    if ((axes & 1) && col >= 0) new_left = grid_visible_first(grid, 1, grid_display_position(grid, col, 1));
    if ((axes & 2) && row >= 0) new_top = grid_visible_first(grid, 0, grid_display_position(grid, row, 0));
    if (new_left != left || new_top != top) grid_scroll_to(grid, new_left, new_top, update, 1, 0, 1);
}
