// A Grid's Values replaced and its cells stored. See values.h.
#include "gui/grid/model/values.h"

#include <cstring>

#include "controls/gridcomments.h"
#include "err.h"
#include "gui/grid/paint/format.h"
#include "gui/grid/paint/lines.h"
#include "gui/grid/model/locks.h"
#include "gui/grid/model/model.h"
#include "gui/grid/window/scrollbars.h"
#include "gui/grid/window/selection.h"
#include "gui/grid/model/undo.h"
#include "gui/grid/input/inputs.h"
#include "gui/grid/window/move.h"
#include "gui/grid/window/wndproc.h"
#include "gui/events/evqueue.h"
#include "gui/guiobj.h"
#include "gui/objlife.h"
#include "gui/props/apply.h"
#include "gui/windows/winprops.h"
#include "memory/acc.h"
#include "memory/pockutil.h"
#include "memory/regs.h"
#include "names/iass.h"
#include "names/ns.h"

static const char *const VALUES_SOURCE = "grid";
static const int32_t VALUES_L_COLUMNS = 2375, VALUES_L_ROWS = 2376, VALUES_L_LINE = 2377, VALUES_DETAIL_LIMIT = 95;
static const Word VALUES_MAX_LINES = (Word)1 << 31;

Word grid_assign_run(Word target, int64_t start, int64_t step, int64_t count, Word value) {
    reg_save(1, 10);
    LocalRoot cur, index;
    roots_link(&cur, target);
    roots_link(&index, ws_word(ws_alloc_array(ET_INT32, 1, (Word)count)));
    int32_t *at = reinterpret_cast<int32_t *>(ws_array_data(ws_ptr(index.value)));
    for (int64_t i = 0; i < count; i++) at[i] = (int32_t)(start + i * step + 1);
    Rarg() = value;
    assign_at_positions(&cur.value, &index.value);
    Word out = Rarg();
    Rarg() = 0;
    roots_unlink(&index);
    roots_unlink(&cur);
    slot_release(&index.value);
    slot_release(&cur.value);
    reg_restore(1, 10);
    return out;
}

// The item to store, counted: a one-item non-scalar value stands for its item; any other
// array is stored enclosed.
static Word grid_item_of(Word value) {
    if (!ws_is_block(value) || ns_space_of(value)) return ws_counted(value);
    Word *a = ws_ptr(value);
    if (ws_rank(a) == 0) return ws_counted(value);
    if (ws_array_count(a) == 1) {
        if (ws_kind(a) == BK_NESTED) return ws_counted(ws_array_data(a)[0]);
        Word v = 0;
        pk_item_scalar(&v, a, 0);
        return v;
    }
    Word *e = ws_alloc_array(ET_POINTER, 0, 1);
    ws_array_data(e)[0] = ws_counted(value);
    return ws_word(e);
}

int grid_set_matrix_item(Word *slot, int32_t col, int32_t row, Word value) {
    Word m = *slot;
    if (!ws_is_block(m) || ns_space_of(m) || ws_rank(ws_ptr(m)) != 2) return 0;
    int64_t rows = (int64_t)ws_ptr(m)[3], cols = (int64_t)ws_ptr(m)[4];
    if (col < 0 || row < 0 || row >= rows || col >= cols) return 0;
    Word item = grid_item_of(value);
    Word made = grid_assign_run(ws_counted(m), (int64_t)row * cols + col, 1, 1, item);
    slot_release(slot);
    *slot = made;
    return 1;
}

void grid_set_vector_item(Word *slot, int32_t i, int32_t value) {
    Word made = grid_assign_run(*slot, i, 1, 1, ws_word(pk_int_scalar(value)));
    *slot = made;
}

void grid_set_cellset_bit(Word grid, int32_t col, int32_t row, int32_t bit) {
    Word m = gui_held_value(grid, GRID_S_CELLSET);
    if (!ws_is_block(m)) return;
    LocalRoot held;
    roots_link(&held, ws_counted(m));
    Word v = ws_word(pk_int_scalar(bit ? 1 : 0));
    int done = grid_set_matrix_item(&held.value, col, row, v);
    slot_release(&v);
    roots_unlink(&held);
    if (done) gui_held_set(grid, GRID_S_CELLSET, held.value);
    else slot_release(&held.value);
}

int grid_set_cell_value(Word grid, int32_t col, int32_t row, Word value, Word *old_slot, int record_undo) {
    int32_t rows, cols;
    grid_values_count(grid, &rows, &cols);
    if (rows == 0 || cols == 0 || col < 0 || row < 0 || col >= cols || row >= rows) return 0;
    if (old_slot) slot_release(old_slot);
    LocalRoot keep, old;
    roots_link(&keep, ws_counted(value));
    roots_link(&old, 0);
    int32_t old_bit = grid_cellset_bit(grid, col, row);
    if (record_undo) {
        Word *vals = grid_values(grid);
        if (ws_kind(vals) == BK_NESTED) old.value = ws_counted(ws_array_data(vals)[(int64_t)row * cols + col]);
        else pk_item_scalar(&old.value, vals, (int64_t)row * cols + col);
    }
    LocalRoot held;
    roots_link(&held, ws_counted(gui_held_value(grid, GRID_S_VALUES)));
    grid_set_matrix_item(&held.value, col, row, keep.value);  // errors leave Values and the list as they were
    roots_unlink(&held);
    gui_held_set(grid, GRID_S_VALUES, held.value);
    roots_unlink(&old);
    if (record_undo) grid_push_undo(grid, col, row, old_bit, 0, old.value, 0, GRID_UNDO_CELL, 1);
    qdq_signal_event(164, grid, 0, row, col, 0, 0, keep.value);
    roots_unlink(&keep);
    slot_release(&keep.value);
    if (!gui_object_find(grid)) return 1;
    grid_align_width_reset(grid, col);
    if (grid_align_char(grid)) grid_invalidate_column(grid, col);
    else grid_invalidate_cell(grid, col, row);
    grid_set_cellset_bit(grid, col, row, 1);
    return 1;
}

int grid_set_cell_and_reload(Word grid, int32_t col, int32_t row, Word value, int record_undo) {
    int done = grid_set_cell_value(grid, col, row, value, nullptr, record_undo);
    int32_t cc, cr;
    grid_current_cell(grid, &cc, &cr);
    if (done && cc == col && cr == row) grid_place_input(grid, 0, 0, 1);
    return done;
}

static void grid_matrix_shape(Word v, int64_t *rows, int64_t *cols) {
    *rows = *cols = 0;
    if (!ws_is_block(v) || ns_space_of(v) || ws_rank(ws_ptr(v)) != 2) return;
    *rows = (int64_t)ws_ptr(v)[3];
    *cols = (int64_t)ws_ptr(v)[4];
}

void grid_set_values(Word grid, Word *value_slot) {
    LocalRoot value;
    roots_link(&value, *value_slot);
    *value_slot = 0;
    grid_invalidate_selection(grid);
    int32_t left = grid_left_col(grid), top = grid_top_row(grid), cur_col, cur_row, old_rows, old_cols;
    grid_current_cell(grid, &cur_col, &cur_row);
    grid_values_count(grid, &old_rows, &old_cols);
    Word old_input = grid_current_input(grid);
    QwHwnd w = (QwHwnd)gui_object_hwnd(grid);
    if (w) wprop_remove((uint64_t)w, GRID_WPROP_ALIGN_WIDTHS);
    int64_t rows, cols;
    grid_matrix_shape(value.value, &rows, &cols);
    if ((Word)cols >= VALUES_MAX_LINES) err_raise(EN_LIMIT, VALUES_DETAIL_LIMIT, 0, VALUES_SOURCE, VALUES_L_COLUMNS);
    if ((Word)rows >= VALUES_MAX_LINES) err_raise(EN_LIMIT, VALUES_DETAIL_LIMIT, 0, VALUES_SOURCE, VALUES_L_ROWS);
    roots_unlink(&value);
    gui_held_set(grid, GRID_S_VALUES, value.value);
    int32_t nr = (int32_t)rows, nc = (int32_t)cols;
    if (left >= nc) left = nc > 0 ? nc - 1 : 0;
    if (top >= nr) top = nr > 0 ? nr - 1 : 0;
    grid_trim_locks(grid);
    gui_held_set(grid, GRID_S_CELLSET, 0);  // made again of the new shape, all 1s
    grid_state_create(grid, cur_col, cur_row, left, top);
    GridRouteTable.update_scrollbars(grid);
    int32_t new_col = cur_col < nc ? cur_col : grid_position_item(grid, nc > 0 ? nc - 1 : 0, 1);
    int32_t new_row = cur_row < nr ? cur_row : grid_position_item(grid, nr > 0 ? nr - 1 : 0, 0);
    grid_invalidate_areas(grid, (nr != old_rows ? 2 : 0) + (nc != old_cols ? 1 : 0));
    // A cell that moved (or an empty Values on either side) is entered afresh, the old input hidden.
    if (new_col != cur_col || new_row != cur_row || nr * nc == 0 || old_rows * old_cols == 0) {
        if (old_input) grid_show_input(grid, old_input, cur_col, cur_row, 0);
        grid_set_current_cell(grid, new_col, new_row, 3, 0, 0, -1, 0);
    }
    // The input shows the new value, unless someone is typing into it.
    QwHwnd focus = qw_get_focus();
    bool typing = focus && focus == grid_input_edit_control(grid);
    grid_place_input(grid, 0, 0, old_input && !typing);
    comment_drop_beyond(grid, COMMENT_COLUMNS, nc);
    comment_drop_beyond(grid, COMMENT_ROWS, nr);
    grid_resize_size_vectors(grid);
    grid_clamp_selection(grid);
    if (w) qw_invalidate_rect(w, nullptr, true);
}

int grid_values_apply(Word index, uint8_t *record, int) {
    if (record[GREC_CLASS] != GC_GRID) apply_refuse(EN_DOMAIN, 0);
    grid_set_values(index, gui_stage_slot(GRID_S_VALUES));
    return 0;
}

int grid_set_cell_type(Word grid, int32_t col, int32_t row, int32_t type) {
    int32_t rows, cols;
    grid_values_count(grid, &rows, &cols);
    if (col < 0 || row < 0 || col >= cols || row >= rows) return 0;
    LocalRoot types;
    Word held = gui_held_value(grid, GRID_S_CELLTYPES);
    int64_t tr, tc;
    grid_matrix_shape(held, &tr, &tc);
    if (tr == rows && tc == cols) {
        roots_link(&types, ws_counted(held));
    } else {
        Word *m = pk_alloc_matrix(ET_INT16, rows, cols);
        memset(ws_array_data(m), 0, (size_t)rows * (size_t)cols * 2);
        roots_link(&types, ws_word(m));
    }
    Word v = ws_word(pk_int_scalar(type));
    grid_set_matrix_item(&types.value, col, row, v);
    slot_release(&v);
    roots_unlink(&types);
    gui_held_set(grid, GRID_S_CELLTYPES, types.value);
    int32_t cc, cr;
    grid_current_cell(grid, &cc, &cr);
    if (cc == col && cr == row) GridRouteTable.place_input(grid);  // the input of the new type
    grid_align_width_reset(grid, col);
    grid_invalidate_cell(grid, col, row);
    return 1;
}

int grid_cell_change_method(Word grid, int32_t row, int32_t col, Word value, int32_t mode) {
    return grid_set_cell_and_reload(grid, col, row, value, mode != 0);
}

int grid_cell_kind_method(Word grid, int kind, int32_t row, int32_t col, int32_t value) {
    if (kind == 0) return grid_set_cell_type(grid, col, row, value);
    int32_t rows, cols;
    grid_values_count(grid, &rows, &cols);
    if (col < 0 || row < 0 || col >= cols || row >= rows) return 0;
    grid_set_cellset_bit(grid, col, row, value);
    grid_invalidate_cell(grid, col, row);
    return 1;
}

int grid_replace_line(Word grid, int columns, int32_t line, Word value) {
    int32_t rows, cols;
    grid_values_count(grid, &rows, &cols);
    if (!grid_values(grid)) return 0;
    int32_t length = columns ? rows : cols;
    if (line < 0 || line >= (columns ? cols : rows)) return 0;
    Word *v = ws_is_block(value) && !ns_space_of(value) ? ws_ptr(value) : nullptr;
    Word n = v ? ws_array_count(v) : 1;
    if (n != 1 && n != (Word)length) err_raise(EN_LENGTH, 0, 0, VALUES_SOURCE, VALUES_L_LINE);
    Word item = n == 1 ? grid_item_of(value) : ws_counted(value);
    int64_t start = columns ? line : (int64_t)line * cols, step = columns ? cols : 1;
    Word made = grid_assign_run(ws_counted(gui_held_value(grid, GRID_S_VALUES)), start, step, length, item);
    gui_held_set(grid, GRID_S_VALUES, made);
    if (QwHwnd w = (QwHwnd)gui_object_hwnd(grid)) wprop_remove((uint64_t)w, GRID_WPROP_ALIGN_WIDTHS);
    int32_t cc, cr;
    grid_current_cell(grid, &cc, &cr);
    if (columns) grid_align_width_reset(grid, line);
    if ((columns ? cc : cr) == line) GridRouteTable.place_input(grid);
    int32_t pos = grid_display_position(grid, line, columns);
    if (columns) grid_invalidate_range(grid, 0, rows, pos, pos, 0);
    else grid_invalidate_range(grid, pos, pos, 0, cols, 0);
    return 1;
}
