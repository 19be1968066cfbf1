// How a Grid's current cell moves. See move.h.
#include "gui/grid/window/move.h"

#include <algorithm>

#include "gui/events/evqueue.h"
#include "gui/grid/input/commit.h"
#include "gui/grid/input/inputs.h"
#include "gui/grid/model/locks.h"
#include "gui/grid/model/model.h"
#include "gui/grid/model/structure.h"
#include "gui/grid/paint/format.h"
#include "gui/grid/paint/titles.h"
#include "gui/grid/window/mouse.h"
#include "gui/grid/window/scrollbars.h"
#include "gui/grid/window/selection.h"
#include "gui/grid/window/wndproc.h"
#include "gui/guiobj.h"
#include "host/window/keyboard.h"
#include "host/window/user.h"

int (*grid_commit_input_hook)(Word grid, int32_t col, int32_t row, Word cause) = grid_commit_input;

static constexpr int GRID_EV_CELL_MOVE = 151, GRID_EV_ADD_ROW = 152, GRID_EV_ADD_COL = 153;
static constexpr int32_t MODE_SCROLL = 0, MODE_INCELL = 1, MODE_ALWAYS_INCELL = 3, MODE_AUTO_EDIT = 4;
static constexpr uint32_t MOVE_F_EXPAND_ROWS = 1u << 17, MOVE_F_EXPAND_COLS = 1u << 16, MOVE_F_ENTER_READONLY = 1u << 10;

static uint32_t move_flags(Word grid) {
    uint8_t *r = gui_object_find(grid);
    return r ? gui_rec_flags(r) : 0;
}

Word grid_input_enterable(Word input) {
    uint8_t *r = input ? gui_object_find(input) : nullptr;
    if (!r || !(gui_rec_flags(r) & GF_ACTIVE)) return 0;
    int cls = r[GREC_CLASS];
    if (cls == GC_LABEL) return 0;
    bool read_only = gui_kind_is_window(r[GREC_KIND]) && (gui_rec_u32(r, GREC_OPTIONS) & 1);
    if ((cls == GC_BUTTON || cls == GC_EDIT) && read_only) return 0;
    return input;
}

bool grid_cell_can_be_current(Word grid, int32_t col, int32_t row) {
    if (move_flags(grid) & MOVE_F_ENTER_READONLY) return true;
    int32_t c = grid_position_item(grid, col, 1), r = grid_position_item(grid, row, 0);
    Word input = grid_cell_input_object(grid, c, r);
    return !input || grid_input_enterable(input) != 0;
}

bool grid_cell_enterable(Word grid, int32_t col, int32_t row) {
    return grid_display_col_width(grid, col) != 0 && grid_display_row_height(grid, row) != 0 &&
           grid_cell_can_be_current(grid, col, row);
}

void grid_reset_input_mode(Word grid) {
    uint8_t *r = gui_object_find(grid);
    if (!r || r[GREC_CLASS] != GC_GRID) return;
    int32_t mode = r[GREC_GRID_INPUT_MODE];
    if (mode != MODE_INCELL && mode <= MODE_AUTO_EDIT) return;
    r[GREC_GRID_INPUT_MODE] = MODE_SCROLL;
    QwPoint p;
    if (qw_get_cursor_pos(&p)) qw_set_cursor_pos(p.x, p.y);
}

int grid_set_current_cell(Word grid, int32_t col, int32_t row, int scroll, int keep_selection, int forward_click,
                          int focus, int commit) {
    int32_t rows = 0, cols = 0, old_col = 0, old_row = 0;
    grid_values_count(grid, &rows, &cols);
    grid_clamp_to_values(grid, &col, &row);
    grid_current_cell(grid, &old_col, &old_row);
    if (commit && old_col < cols && old_row < rows && grid_commit_input_hook &&
        !grid_commit_input_hook(grid, col, row, grid))
        return 0;
    QwHwnd input_window = GridRouteTable.current_input_window(grid);
    bool had_focus = input_window && focus_within(input_window);
    grid_show_current_input(grid, 0);
    grid_store_current_cell(grid, col, row);
    if (!keep_selection) grid_set_selection_anchor(grid, col, row, 0);
    if (scroll) grid_make_cell_visible(grid, col, row, 3, 1);
    grid_repaint_cell_titles(grid, old_col, old_row);
    grid_repaint_cell_titles(grid, col, row);
    grid_reset_input_mode(grid);
    int shown = grid_place_input(grid, 1, focus < 0 ? had_focus : focus, 1);
    if (shown && forward_click && (qw_get_key_state(VK_LBUTTON) & 0x8000) && grid_cell_show_input(grid, col, row))
        grid_forward_click(grid);
    return 1;
}

int32_t grid_move_current(Word grid, int32_t col, int32_t row, int axes, int select_mode, int focus) {
    int32_t pc = grid_display_position(grid, col, 1), pr = grid_display_position(grid, row, 0);
    if (!grid_cell_enterable(grid, pc, pr)) return -1;
    int32_t cc = 0, cr = 0;
    grid_current_cell(grid, &cc, &cr);
    if (cc == col && cr == row) {
        if (axes == 0) grid_input_to_edit_form(grid);
        return -1;
    }
    if (qdq_cell_move_pending(grid, row, col)) return -1;
    int64_t how = (int64_t)(axes & 0xFFFF) | (axes == 0 ? (int64_t)1 << 16 : 0);
    if (qdq_signal_event(GRID_EV_CELL_MOVE, grid, 0, row, col, how, select_mode)) return -1;
    int done = grid_set_current_cell(grid, col, row, axes, select_mode, axes == 0, focus, 1);
    if (done && select_mode == 1) grid_extend_selection(grid, col, row, 3);
    if (grid_stored_input_mode(grid) == MODE_ALWAYS_INCELL) grid_input_to_edit_form(grid);
    return done;
}

int grid_move_cell_method(Word grid, int32_t row, int32_t column, int32_t scroll, int32_t option, int32_t edit,
                          int from_apl) {
    if (gui_object_class(grid) != GC_GRID) return 0;
    int done = grid_set_current_cell(grid, column, row, scroll ? 3 : 0, edit, option, from_apl ? -1 : 1, 1);
    if (done && edit == 1) {
        int32_t c = 0, r = 0;
        grid_current_cell(grid, &c, &r);
        grid_extend_selection(grid, c, r, 3);
    }
    return 1;
}

// Brings a cell (display positions) into view without an immediate repaint.
static void walk_show(Word grid, int32_t col, int32_t row) {
    grid_make_cell_visible(grid, grid_position_item(grid, col, 1), grid_position_item(grid, row, 0), 3, 0);
}

int grid_cell_walk(Word grid, const GridBlock &range, int vertical, int backward, int wraps, int32_t *col,
                   int32_t *row) {
    int32_t c = *col, r = *row;
    if (c < range.col0 || c > range.col1 || r < range.row0 || r > range.row1) c = range.col0, r = range.row0;
    const int32_t start_c = c, start_r = r, step = backward ? -1 : 1;
    // Along the walk's axis a is the moving index, b the line it moves in.
    int32_t &a = vertical ? r : c, &b = vertical ? c : r;
    const int32_t a0 = vertical ? range.row0 : range.col0, a1 = vertical ? range.row1 : range.col1;
    const int32_t b0 = vertical ? range.col0 : range.row0, b1 = vertical ? range.col1 : range.row1;
    const int forward_wrap = vertical ? 4 : 8, back_wrap = vertical ? 2 : 1;
    a += step;
    for (;;) {
        if (c == start_c && r == start_r) break;
        while (a >= a0 && a <= a1 && !grid_cell_enterable(grid, c, r)) {
            a += step;
            if (c == start_c && r == start_r) break;
        }
        if (a > a1 && (wraps & forward_wrap)) {
            a = a0, b = b + 1 > b1 ? b0 : b + 1;
            continue;
        }
        if (a < a0 && (wraps & back_wrap)) {
            a = a1, b = b - 1 < b0 ? b1 : b - 1;
            continue;
        }
        break;
    }
    *col = c, *row = r;
    if (c < range.col0) return -1;
    if (r < range.row0) return -2;
    if (c > range.col1) return -4;
    if (r > range.row1) return -8;
    walk_show(grid, c, r);
    return grid_cell_enterable(grid, c, r) ? 1 : 0;
}

void grid_step_in_block(Word grid, int vertical, int backward) {
    TextSelection *h = grid_cell_rect_array(grid);
    if (!h) return;
    GridBlock range{grid_display_position(grid, h->start_col, 1), grid_display_position(grid, h->start_line, 0),
                    grid_display_position(grid, h->end_col, 1), grid_display_position(grid, h->end_line, 0)};
    int32_t cc = 0, cr = 0;
    grid_current_cell(grid, &cc, &cr);
    int32_t c = grid_display_position(grid, cc, 1), r = grid_display_position(grid, cr, 0);
    if (grid_cell_walk(grid, range, vertical, backward, 1 | 2 | 4 | 8, &c, &r) == 1)
        grid_set_current_cell(grid, grid_position_item(grid, c, 1), grid_position_item(grid, r, 0), 3, 1, 0, -1, 1);
}

int grid_add_line_by_key(Word grid, int32_t position, int kind, int event) {
    int32_t cc = 0, cr = 0;
    grid_current_cell(grid, &cc, &cr);
    if (grid_commit_input_hook) grid_commit_input_hook(grid, cc, cr, grid);
    if (qdq_signal_event(event, grid, 0, position, kind)) return 0;
    grid_change_lines(grid, kind == -1, position, 1, -1, 0, 0, -1, 1);
    return 1;
}

// The position a line added at the end takes: before the locked lines that end the axis.
static int32_t move_end_position(Word grid, int is_col, int32_t count) {
    int32_t p = count;
    while (p > 0 && grid_line_locked(grid, p - 1, is_col)) p--;
    return p;
}

void grid_step(Word grid, int32_t dcol, int32_t drow, int wrap) {
    int32_t rows = 0, cols = 0, cc = 0, cr = 0;
    grid_values_count(grid, &rows, &cols);
    if (rows <= 0 || cols <= 0) return;
    grid_current_cell(grid, &cc, &cr);
    uint32_t flags = move_flags(grid);
    int wraps = 0;
    if (wrap) {
        wraps = 1 | 2;
        if (!(flags & MOVE_F_EXPAND_COLS)) wraps |= 8;
        if (!(flags & MOVE_F_EXPAND_ROWS)) wraps |= 4;
    }
    GridBlock all{0, 0, cols - 1, rows - 1};
    int32_t c = grid_display_position(grid, cc, 1), r = grid_display_position(grid, cr, 0);
    int result = grid_cell_walk(grid, all, drow != 0, dcol < 0 || drow < 0, wraps, &c, &r);
    c = std::min(c, cols - 1), r = std::min(r, rows - 1);
    if (result == -8 && (flags & MOVE_F_EXPAND_ROWS)) {
        int32_t at = move_end_position(grid, 0, rows);
        r = at + grid_add_line_by_key(grid, at, -2, GRID_EV_ADD_ROW) - 1;
        if (r < at) return;  // the event's default adds the row later
        result = 1;
    } else if (result == -4 && (flags & MOVE_F_EXPAND_COLS)) {
        int32_t at = move_end_position(grid, 1, cols);
        c = at + grid_add_line_by_key(grid, at, -1, GRID_EV_ADD_COL) - 1;
        if (c < at) return;
        result = 1;
    }
    if (result != 1) return;
    int32_t dc = grid_position_item(grid, c, 1), dr = grid_position_item(grid, r, 0);
    if (dc == cc && dr == cr) return;
    int32_t ucols = 0, urows = 0;
    grid_visible_unlocked(grid, &ucols, &urows);
    int axes = (ucols > 0 ? 1 : 0) | (urows > 0 ? 2 : 0);
    if (grid_move_current(grid, dc, dr, axes, 0, -1) != 0) grid_reset_input_mode(grid);
}
