// Grid block transfer: GridContents out of and into a Grid, the clipboard, cleared blocks. See
// clipboard.h.
#include "gui/grid/model/clipboard.h"

#include <algorithm>
#include <vector>

#include <cstring>

#include "core/cutback.h"
#include "err.h"
#include "gui/events/evqueue.h"
#include "gui/glue.h"
#include "gui/grid/input/commit.h"
#include "gui/grid/input/inputs.h"
#include "gui/grid/model/model.h"
#include "gui/grid/model/undo.h"
#include "gui/grid/window/mouse.h"
#include "gui/grid/window/selection.h"
#include "gui/objlife.h"
#include "gui/props/fieldvalue.h"
#include "host/window/dialogs.h"
#include "host/window/user.h"
#include "memory/acc.h"
#include "memory/pockutil.h"
#include "memory/regs.h"
#include "memory/util.h"
#include "names/ns.h"
#include "partners/clippartner.h"
#include "gui/grid/window/mouse.h"

static const char *const CLIP_SOURCE = "gridclip";
static constexpr uint32_t CLIP_VALID_IF_EMPTY = 0x8000000;  // flag word bit 27
static constexpr int CLIP_SHIFT_CTRL = 2;
static constexpr int CLIP_KEPT_FRAME_SLOT = 32;  // the state indicator's top during a paste
enum { CLIP_L_RANGE = 1 };

static bool clip_is_numbers(const Word *a) {
    return ws_kind(a) == BK_SIMPLE && (ElementTypeInfoTable[ws_elem_type(a)].flags & ETF_NUMERIC);
}
static int32_t clip_pair_item(Word v, int i, int32_t *out) {
    Word *a = ws_is_block(v) && !ns_space_of(v) ? ws_ptr(v) : nullptr;
    if (!a || !clip_is_numbers(a) || ws_array_count(a) != 2) return 0;
    *out = pk_item_as_int(a, i, 0);
    return 1;
}

GridBlock grid_range_block(Word grid, Word range) {
    int32_t rows, columns;
    grid_values_count(grid, &rows, &columns);
    if (!range) return GridBlock{0, 0, columns - 1, rows - 1};
    Word *a = ws_is_block(range) && !ns_space_of(range) ? ws_ptr(range) : nullptr;
    int32_t p[4];
    if (!a || ws_kind(a) != BK_NESTED || ws_array_count(a) != 2 || !clip_pair_item(ws_array_data(a)[0], 0, &p[0]) ||
        !clip_pair_item(ws_array_data(a)[0], 1, &p[1]) || !clip_pair_item(ws_array_data(a)[1], 0, &p[2]) ||
        !clip_pair_item(ws_array_data(a)[1], 1, &p[3]))
        err_raise(EN_DOMAIN, 0, 0, CLIP_SOURCE, CLIP_L_RANGE);
    int io = quad_io();
    return GridBlock{p[1] - io, p[0] - io, p[3] - io, p[2] - io};
}

static int32_t clip_rows(const GridBlock &b) { return b.row1 - b.row0 + 1; }
static int32_t clip_columns(const GridBlock &b) { return b.col1 - b.col0 + 1; }

// Item i of a matrix as a counted value (a simple item as a scalar).
static Word clip_item(Word *m, int64_t i) {
    if (ws_kind(m) == BK_NESTED) return ws_counted(ws_array_data(m)[i]);
    Word v = 0;
    pk_item_scalar(&v, m, i);
    return v;
}

// A 2-item vector of two counted values (taken over).
static Word clip_pair(Word first, Word second) {
    Word *p = ws_alloc_array(ET_POINTER, 1, 2);
    ws_array_data(p)[0] = first;
    ws_array_data(p)[1] = second;
    return ws_word(p);
}

// The current cell's item of a copied matrix (nested) replaced by its input's current value,
// when the cell was copied and has an input that holds one.
static void clip_inject_input(Word grid, const std::vector<int32_t> &row_list, const std::vector<int32_t> &col_list,
                              Word values) {
    int32_t cc, cr;
    grid_current_cell(grid, &cc, &cr);
    auto r = std::find(row_list.begin(), row_list.end(), cr);
    auto c = std::find(col_list.begin(), col_list.end(), cc);
    Word input = r != row_list.end() && c != col_list.end() ? grid_cell_input_object(grid, cc, cr) : 0;
    if (!input) return;
    Word taken = 0;
    int code = grid_take_input_value(grid, input, &taken);
    if (code == GRID_TAKE_NONE || !taken) {
        slot_release(&taken);
        return;
    }
    Word at = (Word)(r - row_list.begin()) * col_list.size() + (Word)(c - col_list.begin());
    slot_release(&ws_array_data(ws_ptr(values))[at]);
    ws_array_data(ws_ptr(values))[at] = taken;
}

// Rslt ← the GridContents of the cells at the crossings of rows and columns (data indices, in
// that order), the current input's value for its cell with include_input.
static void clip_copy_cells(Word grid, const std::vector<int32_t> &row_list, const std::vector<int32_t> &col_list,
                            bool include_input) {
    slot_release(&Rslt());
    int32_t rows, columns;
    grid_values_count(grid, &rows, &columns);
    int32_t h = (int32_t)row_list.size(), w = (int32_t)col_list.size();
    LocalRoot values, marks;
    roots_link(&values, ws_word(pk_alloc_matrix(ET_POINTER, h, w)));
    roots_link(&marks, ws_word(pk_alloc_matrix(ET_INT8, h, w)));
    for (int32_t r = 0; r < h; r++)
        for (int32_t c = 0; c < w; c++) {
            Word item = clip_item(grid_values(grid), (int64_t)row_list[r] * columns + col_list[c]);
            ws_array_data(ws_ptr(values.value))[(Word)r * w + c] = item;
            int8_t *m = reinterpret_cast<int8_t *>(ws_array_data(ws_ptr(marks.value)));
            m[(Word)r * w + c] = (int8_t)grid_cellset_bit(grid, col_list[c], row_list[r]);
        }
    pk_squeeze(ws_ptr(marks.value));
    if (include_input) clip_inject_input(grid, row_list, col_list, values.value);
    // Numbers of one type become a simple matrix; one-character texts stay vectors of one.
    Word *v = ws_ptr(values.value);
    bool chars = h * w > 0;
    for (Word i = 0, n = ws_array_count(v); i < n && chars; i++) {
        Word *item = ws_ptr(ws_array_data(v)[i]);
        chars = ws_kind(item) == BK_SIMPLE && ws_is_char_type(ws_elem_type(item)) && ws_rank(item) == 0;
    }
    if (chars) {
        for (Word i = 0, n = ws_array_count(v); i < n; i++) {
            Word *one = ws_alloc_array(ws_elem_type(ws_ptr(ws_array_data(ws_ptr(values.value))[i])), 1, 1);
            Word *item = ws_ptr(ws_array_data(ws_ptr(values.value))[i]);
            memcpy(ws_array_data(one), ws_array_data(item), 4);
            slot_release(&ws_array_data(ws_ptr(values.value))[i]);
            ws_array_data(ws_ptr(values.value))[i] = ws_word(one);
        }
    } else {
        pk_simplify(&values.value);
    }
    Rslt() = clip_pair(values.value, marks.value);
    roots_unlink(&marks);
    roots_unlink(&values);
}

// The lines first … last (empty when last < first) appended to a list.
static void clip_lines(std::vector<int32_t> *list, int32_t first, int32_t last) {
    for (int32_t i = first; i <= last; i++) list->push_back(i);
}

void grid_copy_block(Word grid, const GridBlock &block, int include_input) {
    int32_t rows, columns;
    grid_values_count(grid, &rows, &columns);
    std::vector<int32_t> r, c;
    clip_lines(&r, block.row0 < 0 ? 0 : block.row0, std::min(block.row1, rows - 1));
    clip_lines(&c, block.col0 < 0 ? 0 : block.col0, std::min(block.col1, columns - 1));
    clip_copy_cells(grid, r, c, include_input != 0);
}

// Rslt ← one cell as the clipboard takes it: its value (the current input's for the current
// cell), enclosed unless it is a scalar or has one item, with the mark 1.
static void clip_copy_one_cell(Word grid, int32_t col, int32_t row) {
    int32_t rows, columns;
    grid_values_count(grid, &rows, &columns);
    if (col < 0 || row < 0 || col >= columns || row >= rows) return;
    clip_copy_cells(grid, {row}, {col}, true);
    LocalRoot value;
    roots_link(&value, clip_item(ws_ptr(ws_array_data(ws_ptr(Rslt()))[0]), 0));
    slot_release(&Rslt());
    Word *v = ws_ptr(value.value);
    if (ws_rank(v) != 0 && ws_array_count(v) != 1) {
        Word *e = ws_alloc_array(ET_POINTER, 0, 1);
        ws_array_data(e)[0] = value.value;
        value.value = ws_word(e);
    }
    roots_unlink(&value);
    Rslt() = clip_pair(value.value, ws_word(pk_int_scalar(1)));
}

// The selected blocks (the head alone when it is one cell), in chain order.
static std::vector<GridBlock> clip_selected_blocks(Word grid) {
    std::vector<GridBlock> out;
    TextSelection *h = grid_cell_rect_array(grid);
    for (TextSelection *b = h; b; b = b->next)
        if (grid_block_is_real(b) || b == h)
            out.push_back(GridBlock{std::min(b->start_col, b->end_col), std::min(b->start_line, b->end_line),
                                    std::max(b->start_col, b->end_col), std::max(b->start_line, b->end_line)});
    return out;
}

int grid_copy_selection(Word grid) {
    std::vector<GridBlock> blocks = clip_selected_blocks(grid);
    if (blocks.empty() || (blocks.size() == 1 && clip_rows(blocks[0]) * clip_columns(blocks[0]) == 1)) return 0;
    bool same_rows = true, same_cols = true;
    for (const GridBlock &b : blocks) {
        same_rows = same_rows && b.row0 == blocks[0].row0 && b.row1 == blocks[0].row1;
        same_cols = same_cols && b.col0 == blocks[0].col0 && b.col1 == blocks[0].col1;
    }
    if (blocks.size() == 1 || same_cols) {
        // One block, or blocks on the same columns: their rows one under the other.
        std::vector<int32_t> r, c;
        for (const GridBlock &b : blocks) clip_lines(&r, b.row0, b.row1);
        clip_lines(&c, blocks[0].col0, blocks[0].col1);
        clip_copy_cells(grid, r, c, true);
        return 1;
    }
    if (!same_rows) return 0;  // blocks on different rows and columns copy nothing
    std::vector<int32_t> r, c;
    clip_lines(&r, blocks[0].row0, blocks[0].row1);
    for (const GridBlock &b : blocks) clip_lines(&c, b.col0, b.col1);
    clip_copy_cells(grid, r, c, true);
    return 1;
}

void grid_put_clipboard() {
    Word c = Rslt();
    if (!ws_is_block(c) || ws_kind(ws_ptr(c)) != BK_NESTED || ws_array_count(ws_ptr(c)) != 2) return;
    LocalRoot values;
    roots_link(&values, ws_counted(ws_array_data(ws_ptr(c))[0]));
    Word *marks = ws_ptr(ws_array_data(ws_ptr(c))[1]);
    Word n = ws_array_count(ws_ptr(values.value));
    bool any = false;
    for (Word i = 0; i < n && !any; i++) any = pk_item_as_int(marks, (int64_t)i, 1) == 0;
    if (any) {
        // Unset cells: '' for a text, ⍬ for a number; the matrix made nested (and private).
        pk_make_nested(&values.value);
        if (ws_ptr(values.value)[1] > 1) pk_convert_copy(&values.value, ET_POINTER);
        marks = ws_ptr(ws_array_data(ws_ptr(Rslt()))[1]);
        for (Word i = 0; i < n; i++) {
            if (pk_item_as_int(marks, (int64_t)i, 1) != 0) continue;
            Word *slot = &ws_array_data(ws_ptr(values.value))[i];
            Word *item = ws_is_block(*slot) && !ns_space_of(*slot) ? ws_ptr(*slot) : nullptr;
            bool number = item && clip_is_numbers(item);
            Word empty = number ? ws_counted(reg_ctx.shared_scalars[2]) : ws_word(pk_vector_from_wstr(u""));
            slot_release(slot);
            ws_array_data(ws_ptr(values.value))[i] = empty;
            marks = ws_ptr(ws_array_data(ws_ptr(Rslt()))[1]);
        }
    }
    slot_release(&Rslt());
    Rslt() = values.value;
    roots_unlink(&values);
    clip_offer_result();
}

int grid_read_clipboard() {
    slot_release(&Rslt());
    LocalRoot v;
    roots_link(&v, clip_read_value());
    if (!ws_is_block(v.value) || ns_space_of(v.value)) {
        roots_unlink(&v);
        slot_release(&v.value);
        return 0;
    }
    Word *a = ws_ptr(v.value);
    if (ws_kind(a) == BK_SIMPLE && ws_is_char_type(ws_elem_type(a))) {  // one text: one cell
        Word *e = ws_alloc_array(ET_POINTER, 0, 1);
        ws_array_data(e)[0] = v.value;
        v.value = ws_word(e);
        a = e;
    }
    int rank = ws_rank(a);
    if (rank > 2) {
        roots_unlink(&v);
        slot_release(&v.value);
        return 0;
    }
    Word rows = rank == 2 ? a[3] : 1, columns = rank == 2 ? a[4] : rank == 1 ? a[3] : 1;
    Word *m = pk_alloc_matrix(ET_INT8, rows, columns);
    a = ws_ptr(v.value);
    int8_t *d = reinterpret_cast<int8_t *>(ws_array_data(m));
    for (Word i = 0; i < rows * columns; i++) {
        d[i] = 1;
        if (ws_kind(a) == BK_NESTED) {
            Word item = ws_array_data(a)[i];
            Word *p = ws_is_block(item) && !ns_space_of(item) ? ws_ptr(item) : nullptr;
            if (p && ws_kind(p) == BK_SIMPLE && ws_array_count(p) == 0) d[i] = 0;
        }
    }
    pk_squeeze(m);
    Rslt() = clip_pair(v.value, ws_word(m));
    roots_unlink(&v);
    return 1;
}

int grid_paste_fits(const GridBlock &t, int32_t rows, int32_t columns, int32_t grid_rows, int32_t grid_columns) {
    if (t.col0 < 0 || t.row0 < 0 || t.col1 >= grid_columns || t.row1 >= grid_rows) return 5;
    int32_t tr = clip_rows(t), tc = clip_columns(t);
    if (rows == 1 && columns == 1) return 0;
    if (rows == tr && columns == tc) return 0;
    if (columns == 1 && rows == tc) return 0;
    if (rows == 1 && columns == tr) return 0;
    return 5;
}

// The data of the contents as (rows, columns) and its item i.
static void clip_data_shape(Word *data, int32_t *rows, int32_t *columns) {
    int rank = ws_rank(data);
    *rows = rank == 2 ? (int32_t)data[3] : 1;
    *columns = rank == 2 ? (int32_t)data[4] : rank == 1 ? (int32_t)data[3] : 1;
}

// The shape of a GridContents' data as (rows, columns); 1 by 1 when it has none.
static void clip_contents_shape(Word contents, int32_t *rows, int32_t *columns) {
    *rows = *columns = 1;
    Word *c = ws_is_block(contents) && !ns_space_of(contents) ? ws_ptr(contents) : nullptr;
    if (!c || ws_kind(c) != BK_NESTED || ws_array_count(c) != 2) return;
    Word data = ws_array_data(c)[0];
    if (ws_is_block(data) && !ns_space_of(data)) clip_data_shape(ws_ptr(data), rows, columns);
}

int grid_paste_block(Word grid, GridBlock *target) {
    Word c = Rslt();
    if (!ws_is_block(c) || ns_space_of(c)) return -1;
    Word *p = ws_ptr(c);
    if (ws_kind(p) != BK_NESTED) return 11;
    if (ws_rank(p) != 1) return 4;
    if (ws_array_count(p) != 2) return 5;
    Word data_word = ws_array_data(p)[0];
    if (!ws_is_block(data_word) || ns_space_of(data_word)) return 11;
    Word *data = ws_ptr(data_word);
    if (ws_rank(data) > 2) return 4;
    if (ws_array_count(data) == 0) return 5;
    int32_t dr, dc, rows, columns;
    clip_data_shape(data, &dr, &dc);
    grid_values_count(grid, &rows, &columns);
    if (target->col0 == target->col1 && target->row0 == target->row1) {  // a cell grows to the data's shape
        target->col1 = target->col0 + dc - 1;
        target->row1 = target->row0 + dr - 1;
    }
    if (int e = grid_paste_fits(*target, dr, dc, rows, columns)) return e;
    int32_t tr = clip_rows(*target), tc = clip_columns(*target);
    Word n = ws_array_count(data);
    // The assignment's own rule: one item for all, or one item per cell in ravel order.
    if (n != 1 && n != (Word)tr * tc) return 5;
    Word marks_word = ws_array_data(p)[1];
    Word *marks = ws_is_block(marks_word) && !ns_space_of(marks_word) && clip_is_numbers(ws_ptr(marks_word)) ? ws_ptr(marks_word) : nullptr;
    if (marks && ws_array_count(marks) != n) marks = nullptr;
    // New Values and CellSet, built whole before either is installed.
    LocalRoot values, cellset;
    roots_link(&values, ws_word(pk_alloc_matrix(ET_POINTER, rows, columns)));
    roots_link(&cellset, ws_word(pk_alloc_matrix(ET_INT8, rows, columns)));
    for (int32_t r = 0; r < rows; r++)
        for (int32_t k = 0; k < columns; k++) {
            int64_t at = (int64_t)r * columns + k;
            bool inside = r >= target->row0 && r <= target->row1 && k >= target->col0 && k <= target->col1;
            int64_t from = n == 1 ? 0 : (int64_t)(r - target->row0) * tc + (k - target->col0);
            Word item = inside ? clip_item(ws_ptr(ws_array_data(ws_ptr(Rslt()))[0]), from) : clip_item(grid_values(grid), at);
            ws_array_data(ws_ptr(values.value))[at] = item;
            int8_t mark = inside ? (int8_t)(marks ? pk_item_as_int(ws_ptr(ws_array_data(ws_ptr(Rslt()))[1]), from, 1) != 0 : 1)
                                 : (int8_t)grid_cellset_bit(grid, k, r);
            reinterpret_cast<int8_t *>(ws_array_data(ws_ptr(cellset.value)))[at] = mark;
        }
    pk_simplify(&values.value);
    pk_squeeze(ws_ptr(cellset.value));
    roots_unlink(&cellset);
    roots_unlink(&values);
    gui_held_set(grid, GRID_S_VALUES, values.value);
    gui_held_set(grid, GRID_S_CELLSET, cellset.value);
    return 0;
}

// Notifies the Grid's parent that its cells changed (WM_COMMAND, code 64) and repaints it.
static void clip_cells_changed(Word grid) {
    gui_notify_parent(grid, 64);
    if (QwHwnd w = (QwHwnd)gui_object_hwnd(grid)) qw_invalidate_rect(w, nullptr, true);
}

// Raises a Grid error event (GridCopyError, GridPasteError) with its number and data; a beep
// when nothing takes it.
static void clip_error_event(Word grid, int event, int number, const GridBlock &at, Word data) {
    if (!qdq_signal_event(event, grid, number, at.row0, at.col0, at.row1, at.col1, data)) qw_message_beep(MB_OK);
}

// The empty value a cleared cell gets (counted), 0 when it keeps its value: by its input's
// ValidIfEmpty and FieldType; the empty text without an input.
static Word clip_empty_value(Word grid, int32_t col, int32_t row) {
    Word input = grid_cell_input_object(grid, col, row);
    uint8_t *r = input ? gui_object_find(input) : nullptr;
    if (r && !(gui_rec_flags(r) & CLIP_VALID_IF_EMPTY)) return 0;
    int32_t type = r ? gui_field_type(input) : 0;
    bool numeric = (type >= 1 && type <= 5) || type == 7;
    return numeric ? ws_word(pk_int_scalar(0)) : ws_word(pk_vector_from_wstr(u""));
}

void grid_clear_block(Word grid, const GridBlock &block) {
    int32_t rows, columns;
    grid_values_count(grid, &rows, &columns);
    GridBlock b{std::max(block.col0, 0), std::max(block.row0, 0), std::min(block.col1, columns - 1),
                std::min(block.row1, rows - 1)};
    int32_t h = clip_rows(b), w = clip_columns(b);
    if (h <= 0 || w <= 0) return;
    Word *e = ws_alloc_array(ET_POINTER, 1, 2);
    ws_array_data(e)[0] = ws_array_data(e)[1] = 0;
    LocalRoot contents;
    roots_link(&contents, ws_word(e));
    Word *d = pk_alloc_matrix(ET_POINTER, h, w);
    for (Word i = 0, n = ws_array_count(d); i < n; i++) ws_array_data(d)[i] = 0;
    ws_array_data(ws_ptr(contents.value))[0] = ws_word(d);
    for (int32_t r = 0; r < h; r++)
        for (int32_t c = 0; c < w; c++) {
            Word v = clip_empty_value(grid, b.col0 + c, b.row0 + r);
            if (!v) v = clip_item(grid_values(grid), (int64_t)(b.row0 + r) * columns + b.col0 + c);
            ws_array_data(ws_ptr(ws_array_data(ws_ptr(contents.value))[0]))[(Word)r * w + c] = v;
        }
    Word *m = pk_alloc_matrix(ET_BOOL, h, w);
    memset(ws_array_data(m), 0, (size_t)((ws_array_count(m) + 7) / 8));
    ws_array_data(ws_ptr(contents.value))[1] = ws_word(m);
    roots_unlink(&contents);
    LocalRoot saved;
    roots_link(&saved, Rslt());
    Rslt() = contents.value;
    GridBlock t = b;
    grid_paste_block(grid, &t);
    slot_release(&Rslt());
    Rslt() = saved.value;
    roots_unlink(&saved);
    int32_t cc, cr;
    grid_current_cell(grid, &cc, &cr);
    if (cc >= b.col0 && cc <= b.col1 && cr >= b.row0 && cr <= b.row1) grid_load_input_field(grid);
}

// ---- The defaults of GridCut, GridCopy, GridDelete and GridPaste ----

// The selection as a block; the head block grown when it is one cell.
static void clip_select(Word grid, const GridBlock &b) {
    TextSelection r{};
    r.start_col = b.col0, r.start_line = b.row0, r.end_col = b.col1, r.end_line = b.row1;
    r.block = 1;
    r.last_col = r.last_line = -1;
    r.anchor_col = b.col0, r.anchor_line = b.row0;
    if (!grid_replace_selection(grid, &r)) grid_invalidate_cell(grid, b.col0, b.row0);
}

// Every block's old contents recorded (undo kind 190, no input value), then the blocks cleared;
// the parent told, the Grid updated.
static void clip_delete_blocks(Word grid, const std::vector<GridBlock> &blocks) {
    LocalRoot saved;
    roots_link(&saved, reg_take(REG_RSLT));
    for (const GridBlock &b : blocks) {
        grid_copy_block(grid, b, 0);
        grid_push_undo(grid, b.col0, b.row0, 0, 0, reg_take(REG_RSLT), 0, GRID_UNDO_BLOCK_CLEAR, 1);
    }
    for (const GridBlock &b : blocks) grid_clear_block(grid, b);
    Rslt() = saved.value;
    roots_unlink(&saved);
    clip_cells_changed(grid);
    grid_update_window_saved(grid);
}

// ---- The protected step of a paste ----

// After an APL error inside a paste: the scratch register the reload used given back and the
// state indicator cut back to the frame kept in root slot 32.
static void grid_paste_abort() {
    slot_release(&GridScratchReg());
    Word *kept = ws_ptr(root_slot(CLIP_KEPT_FRAME_SLOT));
    if (ws_ptr(reg_ctx.frame_list) != kept) si_cut_back_to(kept);
}

// Runs a paste's body so that an APL error inside it (a full workspace, say) becomes its error
// number with Values, CellSet and the contents in Rslt as they were; the body's own answer
// otherwise.
template <typename F> static int clip_protected(Word grid, F body) {
    LocalRoot values, cellset, contents;
    roots_link(&values, ws_counted(gui_held_value(grid, GRID_S_VALUES)));
    roots_link(&cellset, ws_counted(gui_held_value(grid, GRID_S_CELLSET)));
    roots_link(&contents, ws_counted(Rslt()));
    Word kept = root_slot(CLIP_KEPT_FRAME_SLOT);
    root_slot(CLIP_KEPT_FRAME_SLOT) = reg_ctx.frame_list;
    int result = 0;
    if (uint32_t en = err_guarded([&] { result = body(); })) {
        grid_paste_abort();
        gui_held_set(grid, GRID_S_VALUES, ws_counted(values.value));
        gui_held_set(grid, GRID_S_CELLSET, ws_counted(cellset.value));
        slot_release(&Rslt());
        Rslt() = ws_counted(contents.value);
        result = (int)en;
    }
    root_slot(CLIP_KEPT_FRAME_SLOT) = kept;
    roots_unlink(&contents);
    roots_unlink(&cellset);
    roots_unlink(&values);
    slot_release(&contents.value);
    slot_release(&cellset.value);
    slot_release(&values.value);
    return result;
}

// The GridContents in Rslt pasted at the target (a cell grows), the current input reloaded when
// it lies inside, the target selected. 0 or the error number of the checks.
static int clip_paste_selected(Word grid, GridBlock *target) {
    int result = grid_paste_block(grid, target);
    if (result) return result;
    int32_t cc, cr;
    grid_current_cell(grid, &cc, &cr);
    if (cc >= target->col0 && cc <= target->col1 && cr >= target->row0 && cr <= target->row1) grid_load_input_field(grid);
    clip_select(grid, *target);
    return 0;
}

// The GridContents in Rslt pasted at the target (grown when one cell), recorded for undo
// (kind 192) with undo; selected when it fits. 0 or the error number.
static int clip_paste_recorded(Word grid, GridBlock *target, int undo) {
    int32_t rows = 1, cols = 1;
    clip_contents_shape(Rslt(), &rows, &cols);
    int result = clip_protected(grid, [&] {
        if (undo) {
            GridBlock old = *target;
            if (old.col0 == old.col1 && old.row0 == old.row1) old.col1 = old.col0 + cols - 1, old.row1 = old.row0 + rows - 1;
            int32_t gr, gc;
            grid_values_count(grid, &gr, &gc);
            if (grid_paste_fits(old, rows, cols, gr, gc) == 0) {
                LocalRoot contents;
                roots_link(&contents, reg_take(REG_RSLT));
                grid_copy_block(grid, old, 0);
                grid_push_undo(grid, old.col0, old.row0, 0, 0, reg_take(REG_RSLT), 0, GRID_UNDO_BLOCK_PASTE, 1);
                Rslt() = contents.value;
                roots_unlink(&contents);
            }
        }
        return clip_paste_selected(grid, target);
    });
    if (result == 0) clip_cells_changed(grid);
    return result;
}

int grid_move_block(Word grid, const GridBlock &source, GridBlock *target, int undo) {
    int32_t rows = 1, cols = 1, gr, gc;
    Word *c = ws_is_block(Rslt()) && !ns_space_of(Rslt()) ? ws_ptr(Rslt()) : nullptr;
    if (!c) return -1;
    if (ws_kind(c) != BK_NESTED) return 11;
    if (ws_rank(c) != 1) return 4;
    if (ws_array_count(c) != 2) return 5;
    Word data = ws_array_data(c)[0];
    if (ws_is_block(data) && !ns_space_of(data)) {
        if (ws_rank(ws_ptr(data)) > 2) return 4;
        clip_data_shape(ws_ptr(data), &rows, &cols);
    }
    if (target->col0 == target->col1 && target->row0 == target->row1)
        target->col1 = target->col0 + cols - 1, target->row1 = target->row0 + rows - 1;
    grid_values_count(grid, &gr, &gc);
    if (int fit = grid_paste_fits(*target, rows, cols, gr, gc)) return fit;
    int result = clip_protected(grid, [&] {
        if (undo) {
            LocalRoot contents;
            roots_link(&contents, reg_take(REG_RSLT));
            grid_copy_block(grid, *target, 0);
            Word both = clip_pair(reg_take(REG_RSLT), ws_counted(contents.value));
            grid_push_undo(grid, target->col0, target->row0, source.col0, source.row0, both, 0, GRID_UNDO_BLOCK_MOVE, 1);
            Rslt() = contents.value;
            roots_unlink(&contents);
        }
        grid_clear_block(grid, source);
        return clip_paste_selected(grid, target);
    });
    if (result == 0) clip_cells_changed(grid);
    return result;
}

// Runs body with Rslt free for the transfer and put back afterwards.
template <typename F> static int64_t clip_with_result(F body) {
    LocalRoot saved;
    roots_link(&saved, reg_take(REG_RSLT));
    int64_t r = body();
    slot_release(&Rslt());
    Rslt() = saved.value;
    roots_unlink(&saved);
    return r;
}

int grid_drop_block(Word grid, const GridBlock &source, GridBlock *target, int shift) {
    int result = shift == CLIP_SHIFT_CTRL ? clip_paste_recorded(grid, target, 1) : grid_move_block(grid, source, target, 1);
    if (result) clip_error_event(grid, 194, result, *target, Rslt());
    grid_update_window_saved(grid);
    return result;
}

int grid_drop_method(Word grid, const int32_t source[2], const int32_t size[2], const int32_t target[2], int32_t kind,
                     int32_t mode, Word data) {
    int32_t cc, cr;
    grid_current_cell(grid, &cc, &cr);
    GridBlock t{target[1] < 0 ? cc : target[1], target[0] < 0 ? cr : target[0], 0, 0};
    t.col1 = t.col0, t.row1 = t.row0;
    return (int)clip_with_result([&]() -> int64_t {
        if (data) Rslt() = ws_counted(data);
        if (kind == 2) {  // the data pasted at the target
            if (!data) return 0;
            int result = clip_paste_recorded(grid, &t, mode != 0);
            if (result) clip_error_event(grid, 194, result, t, Rslt());
            return result == 0;
        }
        int32_t rows = size[0], cols = size[1];
        if ((rows <= 0 || cols <= 0) && data) clip_contents_shape(Rslt(), &rows, &cols);
        if (rows <= 0 || cols <= 0) return 0;
        GridBlock s{source[1], source[0], source[1] + cols - 1, source[0] + rows - 1};
        if (!data) {
            clip_select(grid, s);
            grid_copy_block(grid, s, 1);
        }
        return grid_drop_block(grid, s, &t, mode == 0 ? CLIP_SHIFT_CTRL : 0) == 0;
    });
}

int grid_paste_contents_at(Word grid, Word contents, int32_t col, int32_t row) {
    LocalRoot saved;
    roots_link(&saved, reg_take(REG_RSLT));
    Rslt() = ws_counted(contents);
    GridBlock t{col, row, col, row};
    int result = clip_paste_recorded(grid, &t, 0);
    slot_release(&Rslt());
    Rslt() = saved.value;
    roots_unlink(&saved);
    return result == 0;
}

int grid_clipboard_method(Word grid, int64_t event, Word range, Word data) {
    bool selection = event < 0;  // a default run after a callback: over the selection
    if (selection) event = -event;
    std::vector<GridBlock> blocks = selection ? clip_selected_blocks(grid) : std::vector<GridBlock>{grid_range_block(grid, range)};
    LocalRoot saved;
    roots_link(&saved, reg_take(REG_RSLT));
    if (event == 191 || (event == 190 && !data)) {
        GridBlock one = blocks.empty() ? GridBlock{0, 0, 0, 0} : blocks[0];
        if (selection && grid_copy_selection(grid)) {
        } else if (one.col0 == one.col1 && one.row0 == one.row1) {
            clip_copy_one_cell(grid, one.col0, one.row0);
        } else {
            grid_copy_block(grid, one, 1);
        }
        grid_put_clipboard();
    }
    slot_release(&Rslt());
    Rslt() = saved.value;
    roots_unlink(&saved);
    if (event == 190 || event == 193) clip_delete_blocks(grid, blocks);
    return 1;
}

int grid_paste_method(Word grid, Word values, Word second, Word target, int32_t mode) {
    LocalRoot saved;
    roots_link(&saved, reg_take(REG_RSLT));
    int ok = 1;
    if (values) {
        Word marks = second ? ws_counted(second) : 0;
        if (!marks) {
            Word *v = ws_is_block(values) && !ns_space_of(values) ? ws_ptr(values) : nullptr;
            int32_t r = 1, c = 1;
            if (v) clip_data_shape(v, &r, &c);
            Word *m = pk_alloc_matrix(ET_INT8, r, c);
            memset(ws_array_data(m), 1, (size_t)r * (size_t)c);
            pk_squeeze(m);
            marks = ws_word(m);
        }
        Rslt() = clip_pair(ws_counted(values), marks);
    } else {
        ok = grid_read_clipboard();
    }
    int result = 0;
    if (ok) {
        std::vector<GridBlock> blocks = clip_selected_blocks(grid);
        GridBlock t = target ? grid_range_block(grid, target) : blocks.empty() ? GridBlock{0, 0, 0, 0} : blocks[0];
        result = clip_paste_recorded(grid, &t, mode != 0);
        if (result) clip_error_event(grid, 194, result, t, Rslt());
    }
    slot_release(&Rslt());
    Rslt() = saved.value;
    roots_unlink(&saved);
    return ok ? (result == 0) : 0;
}

// ---- WM_COPY, WM_CUT, WM_PASTE and Delete over the selection ----

// The event data (counted): the selection value in origin 0, then the two items of the
// GridContents in Rslt, or two empty matrices.
static Word clip_event_data(Word grid) {
    int32_t count = 0;
    LocalRoot sel;
    roots_link(&sel, grid_selection_value(grid, 0, &count));
    Word *sv = ws_ptr(sel.value);
    Word n = ws_array_count(sv);
    Word *d = ws_alloc_array(ET_POINTER, 1, n + 2);
    for (Word i = 0; i < n; i++) ws_array_data(d)[i] = ws_counted(ws_array_data(sv)[i]);
    Word *c = ws_is_block(Rslt()) && !ns_space_of(Rslt()) ? ws_ptr(Rslt()) : nullptr;
    for (Word k = 0; k < 2; k++)
        ws_array_data(d)[n + k] = c && ws_kind(c) == BK_NESTED && ws_array_count(c) == 2 ? ws_counted(ws_array_data(c)[k])
                                                                                        : ws_word(pk_alloc_matrix(ET_INT32, 0, 0));
    roots_unlink(&sel);
    slot_release(&sel.value);
    return ws_word(d);
}

// Raises a transfer event with the event data of Rslt: whether a callback takes it.
static bool clip_raise(Word grid, int event, int flags) {
    LocalRoot data;
    roots_link(&data, clip_event_data(grid));
    bool bound = qdq_signal_event(event, grid, flags, 0, 0, 0, 0, data.value) != 0;
    roots_unlink(&data);
    slot_release(&data.value);
    return bound;
}

// Nothing copied: GridCopyError 5 unless the input has text selected (it copies itself).
static void clip_nothing_copied(Word grid) {
    uint32_t sel = grid_input_get_sel(grid);
    if ((sel & 0xFFFF) != (sel >> 16)) return;
    std::vector<GridBlock> one = clip_selected_blocks(grid);
    clip_error_event(grid, 196, 5, one.empty() ? GridBlock{0, 0, 0, 0} : one[0], 0);
}

int64_t grid_copy_message(Word grid) {
    return clip_with_result([&]() -> int64_t {
        if (!grid_copy_selection(grid)) {
            clip_nothing_copied(grid);
            return 0;
        }
        if (!clip_raise(grid, 191, 0)) grid_put_clipboard();
        return 1;
    });
}

int64_t grid_cut_or_delete_message(Word grid, int cut) {
    return clip_with_result([&]() -> int64_t {
        int copied = grid_copy_selection(grid);
        std::vector<GridBlock> blocks = clip_selected_blocks(grid);
        if (cut) {
            if (!copied) {
                clip_nothing_copied(grid);
                return 0;
            }
            if (clip_raise(grid, 190, 1)) return 1;
            grid_put_clipboard();
        } else if (clip_raise(grid, 193, 1)) {
            return copied;
        }
        clip_delete_blocks(grid, blocks);
        return copied;
    });
}

int64_t grid_paste_message(Word grid) {
    if (grid_input_mode(grid) == 1) return 0;  // InCell: the input takes the key
    std::vector<GridBlock> blocks = clip_selected_blocks(grid);
    return clip_with_result([&]() -> int64_t {
        if (!grid_read_clipboard()) return 0;  // nothing to paste: the input gets the key
        if (blocks.size() > 1) {
            LocalRoot data;
            roots_link(&data, clip_event_data(grid));
            clip_error_event(grid, 194, 5, GridBlock{0, 0, 0, 0}, data.value);
            roots_unlink(&data);
            slot_release(&data.value);
            return 1;
        }
        if (clip_raise(grid, 192, 0)) return 1;
        GridBlock t = blocks.empty() ? GridBlock{0, 0, 0, 0} : blocks[0];
        int result = clip_paste_recorded(grid, &t, 1);
        if (result) clip_error_event(grid, 194, result, t, Rslt());
        return 1;
    });
}
