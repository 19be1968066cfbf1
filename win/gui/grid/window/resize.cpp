// Resizing a Grid's lines by their title borders. See resize.h.
#include "gui/grid/window/resize.h"

#include "controls/gridcomments.h"
#include "gui/events/evqueue.h"
#include "gui/grid/model/model.h"
#include "gui/grid/model/undo.h"
#include "gui/grid/model/values.h"
#include "gui/grid/paint/lines.h"
#include "gui/grid/window/autosize.h"
#include "gui/grid/window/helpers.h"
#include "gui/grid/window/scrollbars.h"
#include "gui/objlife.h"
#include "host/draw/blit.h"
#include "host/draw/dc.h"
#include "host/draw/region.h"
#include "host/draw/shapes.h"
#include "host/window/dlgnav.h"
#include "host/window/msgloop.h"
#include "memory/pockutil.h"
#include "memory/regs.h"
#include "names/ns.h"
#include "session/pump.h"
#include "session/winhelp.h"

int grid_loop_active = 0;
int64_t grid_loops_run_dry = 0;
bool (*grid_loop_feed)() = nullptr;

static constexpr uint32_t RESIZE_END = 2187;
static constexpr uint32_t RESIZE_NOTIFY_CODE = 65;
static GridResizeDrag resize_drag;

bool grid_loop_pump() {
    if (qw_clock_is_virtual() && !qw_input_pending()) {
        if (grid_loop_feed && grid_loop_feed()) return true;
        grid_loops_run_dry++;
        return false;
    }
    msg_pump_once();
    return true;
}

static int grid_item_or_last(Word value, int32_t i) {
    Word *a = ws_is_block(value) && !ns_space_of(value) ? ws_ptr(value) : nullptr;
    Word n = a ? ws_array_count(a) : 0;
    if (!n) return 0;
    return pk_item_as_int(a, (Word)i < n ? i : (n == 1 ? 0 : -1), 0);
}

int grid_col_resizable(Word grid, int32_t col) {
    if (col < 0) return grid_resize_titles(grid, 0);
    return grid_item_or_last(gui_held_value(grid, GRID_S_RESIZECOLS), col);
}

int grid_row_resizable(Word grid, int32_t row) {
    if (row < 0) return grid_resize_titles(grid, 1);
    return grid_item_or_last(gui_held_value(grid, GRID_S_RESIZEROWS), row);
}

// The last visible border along an axis that the point's coordinate p lies on.
static int32_t grid_border_walk(Word grid, int is_col, int32_t p) {
    int32_t ncols = 0, nrows = 0;
    grid_visible_cells(grid, nullptr, &ncols, &nrows);
    int32_t first = is_col ? grid_left_col(grid) : grid_top_row(grid), n = is_col ? ncols : nrows;
    if (n <= 0) return -2;
    int32_t last = first + n - 1;
    int32_t b = (is_col ? grid_cell_x(grid, last) + grid_display_col_width(grid, last)
                        : grid_cell_y(grid, last) + grid_display_row_height(grid, last));
    for (int32_t pos = last; pos >= first; pos--) {
        int32_t line = grid_position_item(grid, pos, is_col);
        int32_t w = grid_line_width(grid, line, is_col);
        int ok = is_col ? grid_col_resizable(grid, line) : grid_row_resizable(grid, line);
        if (ok && b - w - 3 <= p && p <= b + 3) return line;
        b -= is_col ? grid_display_col_width(grid, pos) : grid_display_row_height(grid, pos);
    }
    return -2;
}

int grid_title_border_at(Word grid, int32_t x, int32_t y, int32_t *index) {
    int32_t tw = grid_title_width(grid), th = grid_title_height(grid);
    x += 1, y += 1;
    int32_t dy = y - th, dx = x - tw;
    if (x < tw && dy >= -3 && dy <= 3) {
        if (grid_resize_titles(grid, 0) != 1) return -1;
        qw_set_cursor(grid_cursor(0));
        *index = -1;
        return 0;
    }
    if (y < th && dx >= -3 && dx <= 3) {
        if (grid_resize_titles(grid, 1) != 1) return -1;
        qw_set_cursor(grid_cursor(1));
        *index = -1;
        return 1;
    }
    int is_col = x < tw ? 0 : y < th ? 1 : -1;
    if (is_col < 0) return -1;
    int32_t line = grid_border_walk(grid, is_col, is_col ? x : y);
    if (line < -1) return -1;
    qw_set_cursor(grid_cursor(is_col ? 1 : 0));
    *index = line;
    return is_col;
}

void grid_draw_resize_line(const GridResizeDrag &d) {
    if (!d.dc || (d.dimension != 0 && d.dimension != 1)) return;
    int32_t p = d.dimension ? d.x : d.y;
    p += d.origin_offset;
    if (p < d.line_min) p = d.line_min;
    p -= d.grab;
    if (d.dimension) {
        qw_move_to_ex(d.dc, p, 2, nullptr);
        qw_line_to(d.dc, p, d.title_size - 2);
    } else {
        qw_move_to_ex(d.dc, 2, p, nullptr);
        qw_line_to(d.dc, d.title_size - 2, p);
    }
}

// The first displayed cell (data indices) and its origin.
static void grid_first_origin(Word grid, int32_t index, int is_col, int32_t *origin) {
    int32_t x = 0, y = 0;
    grid_data_cell_origin(grid, is_col ? index : grid_position_item(grid, grid_left_col(grid), 1),
                          is_col ? grid_position_item(grid, grid_top_row(grid), 0) : index, &x, &y);
    *origin = is_col ? x : y;
}

int grid_resize_start(Word grid, int32_t index, int dimension) {
    QwHwnd w = grid_window(grid);
    if (!w || grid_loop_active) return 0;
    GridResizeDrag d{};
    d.loop.loop = grid_resize_loop_proc;
    d.dimension = dimension;
    d.index = index;
    d.grid = grid;
    d.title_size = dimension ? grid_title_height(grid) : grid_title_width(grid);
    if (index < 0) {
        d.line_min = dimension ? -grid_title_width(grid) : -grid_title_height(grid);
    } else {
        grid_first_origin(grid, index, dimension, &d.line_min);
    }
    d.line_min += grid_line_width(grid, index, dimension) / 2;
    return (int)qw_send(w, GRID_MSG_RESIZE_LOOP, 0, (int64_t)(intptr_t)&d);
}

static void grid_resize_begin(QwHwnd h, const GridResizeDrag *given) {
    resize_drag = *given;
    GridResizeDrag &d = resize_drag;
    grid_loop_active = 1;
    qw_set_capture(h);
    focus_if_same_thread((uint64_t)h);
    d.dc = qw_get_dc(h);
    qw_set_rop2(d.dc, R2_NOT);
    d.running = 1;
    d.pen = qw_create_pen(PS_SOLID, grid_line_width(d.grid, d.index, d.dimension), QW_RGB(0, 0, 0));
    d.old_pen = qw_select_object(d.dc, d.pen);
    QwPoint p{0, 0};
    qw_get_cursor_pos(&p);
    qw_screen_to_client(h, &p);
    d.x = p.x, d.y = p.y;
    QwRect client{0, 0, 0, 0};
    qw_get_client_rect(h, &client);
    if (d.dimension) qw_intersect_clip_rect(d.dc, 0, 0, client.right, grid_title_height(d.grid));
    else qw_intersect_clip_rect(d.dc, 0, 0, grid_title_width(d.grid), client.bottom);
    if (d.index >= 0) {
        int32_t origin = 0, half = grid_line_width(d.grid, d.index, d.dimension) / 2;
        grid_first_origin(d.grid, d.index, d.dimension, &origin);
        int32_t size = d.dimension ? grid_col_width(d.grid, d.index) : grid_row_height(d.grid, d.index);
        d.grab = (d.dimension ? d.x : d.y) - (origin + size - half);
    }
    grid_draw_resize_line(d);
}

static void grid_resize_end(QwHwnd h, uint64_t wp) {
    GridResizeDrag &d = resize_drag;
    if (!d.running) return;
    d.running = 0;
    grid_draw_resize_line(d);
    qw_select_object(d.dc, d.old_pen);
    qw_delete_object(d.pen);
    qw_release_dc(h, d.dc);
    d.dc = 0;
    d.accepted = wp != (uint64_t)VK_ESCAPE;
    if (d.accepted) grid_resize_finish(d, -1, 1);
    qw_release_capture();
    if (d.loop.previous) qw_set_window_long(h, GWL_WNDPROC, (int64_t)d.loop.previous);
    grid_loop_active = 0;
}

int64_t grid_resize_loop_proc(QwHwnd h, uint32_t msg, uint64_t wp, int64_t lp) {
    GridResizeDrag &d = resize_drag;
    switch (msg) {
    case GRID_MSG_RESIZE_LOOP: {
        grid_resize_begin(h, reinterpret_cast<const GridResizeDrag *>(lp));
        while (d.running)
            if (!grid_loop_pump() && d.running) qw_send(h, RESIZE_END, (uint64_t)VK_ESCAPE, 0);
        if (d.accepted) {
            QwHwnd parent = qw_get_parent(h);
            if (parent && gui_object_find(d.grid))
                qw_send(parent, WM_COMMAND, (uint64_t)RESIZE_NOTIFY_CODE << 16 | (uint64_t)(d.grid & 0xFFFF),
                        (int64_t)(uintptr_t)h);
        }
        return d.accepted;
    }
    case WM_MOUSEMOVE:
        grid_draw_resize_line(d);
        d.x = (int16_t)(lp & 0xFFFF), d.y = (int16_t)((lp >> 16) & 0xFFFF);
        grid_draw_resize_line(d);
        return 1;
    case WM_KEYDOWN:
        if (wp == (uint64_t)VK_ESCAPE) qw_send(h, RESIZE_END, (uint64_t)VK_ESCAPE, 0);
        return 0;
    case WM_KEYUP: case WM_CHAR: case WM_SETFOCUS: case WM_KILLFOCUS: return 0;
    case WM_LBUTTONUP: qw_send(h, RESIZE_END, 0, 0); return 1;
    case RESIZE_END: grid_resize_end(h, wp); return 1;
    case WM_DESTROY: {
        // The window goes in the middle of the drag: everything is put back, nothing stored.
        QwWndProc previous = d.loop.previous;
        grid_resize_end(h, (uint64_t)VK_ESCAPE);
        return previous ? qw_call_window_proc(previous, h, msg, wp, lp) : 0;
    }
    default: return d.loop.previous ? qw_call_window_proc(d.loop.previous, h, msg, wp, lp) : 0;
    }
}

int grid_resize_finish(const GridResizeDrag &d, int32_t size, int user) {
    Word grid = d.grid;
    int is_col = d.dimension == 1;
    int32_t current, origin = 0, lw = d.index < 0 ? 1 : grid_line_width(grid, d.index, is_col);
    if (d.index < 0) {
        current = is_col ? grid_title_width(grid) : grid_title_height(grid);
    } else {
        grid_first_origin(grid, d.index, is_col, &origin);
        current = (is_col ? grid_col_width(grid, d.index) : grid_row_height(grid, d.index)) + 1 - lw;
    }
    if (size == -1) size = (is_col ? d.x : d.y) - origin - d.grab - (lw - 1) / 2;
    if (size < 0) size = 0;
    if (size == current) return 0;
    if (qdq_signal_event(is_col ? GRID_UNDO_COL_SIZE : GRID_UNDO_ROW_SIZE, grid, 0, d.index, size, user, 0)) return 1;
    return grid_set_line_size(grid, d.index, d.dimension, size, user);
}

// Repaints after a size change from the line's edge onward.
static void grid_size_repaint(Word grid, int32_t index, int is_col) {
    QwHwnd w = grid_window(grid);
    if (!w) return;
    QwRect cells, client = grid_client_rect(grid);
    grid_cells_rect(grid, &cells);
    QwRect r{cells.left, cells.top, client.right, client.bottom};
    int32_t x = 0, y = 0;
    bool shown = grid_data_cell_origin(grid, is_col ? index : -1, is_col ? -1 : index, &x, &y);
    if (shown) {
        if (is_col && x > r.left) r.left = x;
        if (!is_col && y > r.top) r.top = y;
    }
    qw_invalidate_rect(w, &r, true);
    int32_t cc = 0, cr = 0;
    grid_current_cell(grid, &cc, &cr);
    if ((is_col ? cc : cr) >= index) GridRouteTable.place_input(grid);
    grid_invalidate_areas(grid, is_col ? 1 : 2);
    grid_invalidate_empty_area(grid, 0);
}

int grid_set_line_size(Word grid, int32_t index, int dimension, int32_t size, int user) {
    int is_col = dimension == 1;
    if (index < 0) {
        if (size < 0) size = is_col ? grid_default_width() : grid_row_height_default(grid);
        gui_held_set(grid, is_col ? GRID_S_TITLEWIDTH : GRID_S_TITLEHEIGHT, ws_word(pk_int_scalar(size)));
        grid_release_child_pixels(grid);
        grid_refresh_cells(grid, 7, true);
        grid_update_scrollbars(grid);
        return 1;
    }
    int32_t rows = 0, cols = 0;
    grid_values_count(grid, &rows, &cols);
    int32_t count = is_col ? cols : rows;
    if (count > 0 && index >= count) index = count - 1;
    grid_expand_sizes(grid);
    if (size == -1) size = is_col ? grid_default_width() : grid_row_height_default(grid);
    int slot = is_col ? GRID_S_CELLWIDTHS : GRID_S_CELLHEIGHTS;
    Word v = gui_held_value(grid, slot);
    Word *a = ws_is_block(v) && !ns_space_of(v) ? ws_ptr(v) : nullptr;
    if (!a || ws_rank(a) != 1 || ws_kind(a) == BK_NESTED || (Word)index >= ws_array_count(a)) return 0;
    if (user == 1) {
        int32_t old = pk_item_as_int(a, index, -1);
        grid_push_undo(grid, index, 0, old, 0, 0, 0, is_col ? GRID_UNDO_COL_SIZE : GRID_UNDO_ROW_SIZE, 1);
    }
    LocalRoot held;
    roots_link(&held, ws_counted(gui_held_value(grid, slot)));
    grid_set_vector_item(&held.value, index, size);
    roots_unlink(&held);
    gui_held_set(grid, slot, held.value);
    grid_size_repaint(grid, index, is_col);
    comment_reanchor(grid);
    if (grid_release_child_pixels(grid)) grid_refresh_cells(grid, 0, true);
    grid_update_scrollbars(grid);
    return 1;
}

int grid_border_autosize(Word grid, int32_t x, int32_t y) {
    int32_t index = -1;
    int dimension = grid_title_border_at(grid, x, y, &index);
    if (dimension < 0) return 0;
    if (!qdq_signal_event(dimension ? GRID_UNDO_COL_SIZE : GRID_UNDO_ROW_SIZE, grid, 0, index, -3, 1, 0))
        grid_autosize(grid, index, dimension, 1, 1);
    return 1;
}

int grid_set_sizes_method(Word grid, int columns, int32_t first, int32_t count, int32_t size, int32_t flag) {
    if (gui_object_class(grid) != GC_GRID) return 0;
    if (first < 0) first = -1, count = 1;
    for (int32_t i = 0; i < count; i++) {
        int32_t line = first < 0 ? -1 : first + i;
        if (size >= -1) grid_set_line_size(grid, line, columns, size, flag);
        else if (size == -2 || size == -3) grid_autosize(grid, line, columns, size == -3, flag);
    }
    return 1;
}
