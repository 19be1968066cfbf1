// Rows and columns of a Grid added and deleted. See structure.h.
//
// Every array is rebuilt whole in C++ (a nested copy of its items with the line put in or left
// out, simplified back to its simple type where it can be) rather than through APL primitives:
// nothing runs APL code, and the new arrays are installed only once all were built, so an error
// (WS FULL) leaves the Grid as it was.
#include "gui/grid/model/structure.h"

#include "err.h"

#include <cstring>

#include "controls/gridcomments.h"
#include "gui/grid/paint/format.h"
#include "gui/grid/paint/lines.h"
#include "gui/grid/paint/titlewalk.h"
#include "gui/grid/model/locks.h"
#include "gui/grid/model/model.h"
#include "gui/grid/input/inputs.h"
#include "gui/grid/window/move.h"
#include "gui/grid/window/scrollbars.h"
#include "gui/grid/window/selection.h"
#include "gui/grid/model/undo.h"
#include "gui/grid/window/wndproc.h"
#include "gui/guiobj.h"
#include "gui/objlife.h"
#include "gui/windows/winprops.h"
#include "memory/acc.h"
#include "memory/pockutil.h"
#include "memory/regs.h"
#include "names/ns.h"

static Word *line_array(Word v) { return ws_is_block(v) && !ns_space_of(v) ? ws_ptr(v) : nullptr; }

// Item i of an array as a counted value.
static Word line_item(Word *a, int64_t i) {
    if (ws_kind(a) == BK_NESTED) return ws_counted(ws_array_data(a)[i]);
    Word v = 0;
    pk_item_scalar(&v, a, i);
    return v;
}

// Where the new line's items come from.
struct NewLine {
    Word fill;       // one item for every cell (uncounted)
    int64_t source;  // a line of the old array (-1 none)
    Word items;      // one item per cell (uncounted; 0 none)
};

// The fast form of line_rebuild for rows of a simple numeric matrix (or items of a simple
// numeric vector) whose new line is a source line or zeros: the lines are moved as bytes.
// 0 when the array is not of that form.
static Word line_rebuild_bytes(Word array, int columns, int32_t pos, int insert, const NewLine &given) {
    Word *a = ws_ptr(array);
    if (ws_kind(a) != BK_SIMPLE || given.items || ws_rank(a) > 2 || (ws_rank(a) == 2 && columns)) return 0;
    int t = ws_elem_type(a);
    const ElementTypeInfo &info = ElementTypeInfoTable[t];
    if (!(info.flags & ETF_NUMERIC)) return 0;
    bool matrix = ws_rank(a) == 2;
    int64_t count = matrix ? (int64_t)a[3] : (int64_t)ws_array_count(a), width = matrix ? (int64_t)a[4] : 1;
    bool from_source = insert && given.source >= 0 && given.source < count;
    int32_t fill_bit = 0;
    if (insert && !from_source) {
        Word *f = line_array(given.fill);
        if (!f || ws_kind(f) != BK_SIMPLE || ws_array_count(f) != 1) return 0;
        fill_bit = pk_item_as_int(f, 0, 2);
        if (fill_bit != 0 && !(t == ET_BOOL && fill_bit == 1)) return 0;
    }
    if (count == 0 && !insert) return 0;
    int64_t n = count + (insert ? 1 : -1);
    Word *out = matrix ? pk_alloc_matrix(t, n, width) : ws_alloc_array(t, 1, (Word)n);
    a = ws_ptr(array);
    if (t == ET_BOOL) {  // bits, first bit highest
        const uint8_t *from = reinterpret_cast<const uint8_t *>(ws_array_data(a));
        uint8_t *to = reinterpret_cast<uint8_t *>(ws_array_data(out));
        memset(to, 0, (size_t)((n * width + 7) / 8));
        for (int64_t l = 0; l < n; l++) {
            bool fresh = insert && l == pos;
            int64_t src = fresh ? (from_source ? given.source : -1) : (insert ? (l < pos ? l : l - 1) : (l < pos ? l : l + 1));
            for (int64_t i = 0; i < width; i++) {
                int64_t bit = src < 0 ? fill_bit : (from[(src * width + i) / 8] >> (7 - (src * width + i) % 8)) & 1;
                if (bit) to[(l * width + i) / 8] |= (uint8_t)(0x80 >> ((l * width + i) % 8));
            }
        }
        return ws_word(out);
    }
    size_t line = (size_t)width * info.size;
    const uint8_t *from = reinterpret_cast<const uint8_t *>(ws_array_data(a));
    uint8_t *to = reinterpret_cast<uint8_t *>(ws_array_data(out));
    memcpy(to, from, (size_t)pos * line);
    if (insert) {
        if (from_source) memcpy(to + (size_t)pos * line, from + (size_t)given.source * line, line);
        else memset(to + (size_t)pos * line, 0, line);
        memcpy(to + (size_t)(pos + 1) * line, from + (size_t)pos * line, (size_t)(count - pos) * line);
    } else {
        memcpy(to + (size_t)pos * line, from + (size_t)(pos + 1) * line, (size_t)(count - pos - 1) * line);
    }
    return ws_word(out);
}

// The array (a matrix, or a vector of lines) with a line inserted at pos or deleted; counted.
// A matrix of 0 lines along the axis gets one line of the new line's items.
static Word line_rebuild(Word array, int columns, int32_t pos, int insert, const NewLine &given) {
    if (Word fast = line_rebuild_bytes(array, columns, pos, insert, given)) return fast;
    LocalRoot old, fill, items, out;
    roots_link(&old, ws_counted(array));
    roots_link(&fill, ws_counted(given.fill));  // kept where compaction finds them
    roots_link(&items, ws_counted(given.items));
    int64_t source = given.source;
    Word *a = ws_ptr(old.value);
    bool matrix = ws_rank(a) == 2;
    int64_t rows = matrix ? (int64_t)a[3] : 1, cols = matrix ? (int64_t)a[4] : (int64_t)ws_array_count(a);
    bool along_cols = !matrix || columns;
    int64_t count = along_cols ? cols : rows;
    int64_t n_rows = along_cols ? rows : rows + (insert ? 1 : -1), n_cols = along_cols ? cols + (insert ? 1 : -1) : cols;
    roots_link(&out, ws_word(matrix ? pk_alloc_matrix(ET_POINTER, n_rows, n_cols) : ws_alloc_array(ET_POINTER, 1, n_cols)));
    Word *o = ws_array_data(ws_ptr(out.value));
    for (Word i = 0; i < (Word)(n_rows * n_cols); i++) o[i] = 0;
    for (int64_t r = 0; r < n_rows; r++)
        for (int64_t c = 0; c < n_cols; c++) {
            int64_t line = along_cols ? c : r, other = along_cols ? r : c;
            int64_t from = insert ? (line < pos ? line : line - 1) : (line < pos ? line : line + 1);
            Word item;
            if (insert && line == pos) {
                Word *new_items = items.value ? line_array(items.value) : nullptr;
                if (new_items && ws_array_count(new_items)) {
                    int64_t k = (int64_t)ws_array_count(new_items) == 1 ? 0 : other;
                    item = line_item(new_items, k < (int64_t)ws_array_count(new_items) ? k : 0);
                } else if (source >= 0 && source < count) {
                    int64_t sr = along_cols ? r : source, sc = along_cols ? source : c;
                    item = line_item(ws_ptr(old.value), sr * cols + sc);
                } else {
                    item = ws_counted(fill.value);
                }
            } else {
                int64_t sr = along_cols ? r : from, sc = along_cols ? from : c;
                item = line_item(ws_ptr(old.value), sr * cols + sc);
            }
            ws_array_data(ws_ptr(out.value))[r * n_cols + c] = item;
        }
    pk_simplify(&out.value);
    roots_unlink(&out);
    roots_unlink(&items);
    roots_unlink(&fill);
    roots_unlink(&old);
    slot_release(&items.value);
    slot_release(&fill.value);
    slot_release(&old.value);
    return out.value;
}

int grid_change_fail_after = 0;
static constexpr char STRUCTURE_SOURCE[] = "grid";
static constexpr int32_t STRUCTURE_L_BUILD = 1;

static Word held(Word grid, int slot) { return gui_object_find(grid) ? gui_held_value(grid, slot) : 0; }

static bool line_is_numeric(Word *a) {
    return a && ws_kind(a) == BK_SIMPLE && (ElementTypeInfoTable[ws_elem_type(a)].flags & ETF_NUMERIC);
}

// The built arrays, installed together.
enum { NEW_VALUES, NEW_TYPES, NEW_CELLSET, NEW_SIZES, NEW_TITLES, NEW_LINE_TYPES, NEW_TITLE_FCOL, NEW_RESIZE, NEW_DEPTHS, NEW_COUNT };
static const int NewSlots[2][NEW_COUNT] = {
    {GRID_S_VALUES, GRID_S_CELLTYPES, GRID_S_CELLSET, GRID_S_CELLHEIGHTS, GRID_S_ROWTITLES, GRID_S_ROWLINETYPES,
     GRID_S_ROWTITLEFCOL, GRID_S_RESIZEROWS, GRID_S_ROWTITLEDEPTH},
    {GRID_S_VALUES, GRID_S_CELLTYPES, GRID_S_CELLSET, GRID_S_CELLWIDTHS, GRID_S_COLTITLES, GRID_S_COLLINETYPES,
     GRID_S_COLTITLEFCOL, GRID_S_RESIZECOLS, GRID_S_COLTITLEDEPTH},
};
// The per-line vectors of more than one simple item that take the source's (or the neighbour's)
// item for a new line and lose the deleted line's: line types, title colours, resize flags.
// One that does not reach the position is left as it is.
// A line put back by Undo takes the item it had (kept, uncounted; 0 for none). Colours may be
// nested (one RGB triple a line).
static bool line_vector_of_items(Word *a) {
    return a && ws_rank(a) == 1 && (ws_kind(a) == BK_SIMPLE || ws_kind(a) == BK_NESTED) && ws_array_count(a) > 1;
}
static Word line_vector_rebuild(Word grid, int slot, int32_t position, int insert, int32_t from, Word kept) {
    Word *a = line_array(held(grid, slot));
    if (!line_vector_of_items(a)) return 0;
    int32_t n = (int32_t)ws_array_count(a);
    if (position > n - (insert ? 0 : 1)) return 0;
    Word item = kept ? ws_counted(kept) : line_item(a, from >= 0 && from < n ? from : n - 1);
    Word made = line_rebuild(ws_word(a), 1, position, insert, NewLine{item, -1, 0});
    slot_release(&item);
    return made;
}

// The index of the title that line pos belongs to (count lines along the axis): the line itself
// without title depths; a line appended past the last takes the index after the last title.
static int32_t title_index_of(Word grid, int columns, int32_t pos, int32_t count) {
    if (pos >= count && count > 0) return grid_title_of_cell(grid, columns, count - 1, 1) + 1;
    int32_t t = grid_title_of_cell(grid, columns, pos, 1);
    return t >= 0 ? t : pos;
}

// The deleted line's cells, as a vector (counted).
static Word line_cells(Word values, int columns, int32_t pos) {
    Word *a = ws_ptr(values);
    int64_t rows = (int64_t)a[3], cols = (int64_t)a[4], n = columns ? rows : cols;
    LocalRoot out;
    roots_link(&out, ws_word(ws_alloc_array(ET_POINTER, 1, (Word)n)));
    for (int64_t i = 0; i < n; i++) ws_array_data(ws_ptr(out.value))[i] = 0;
    for (int64_t i = 0; i < n; i++)
        ws_array_data(ws_ptr(out.value))[i] = line_item(ws_ptr(values), columns ? i * cols + pos : (int64_t)pos * cols + i);
    pk_simplify(&out.value);
    roots_unlink(&out);
    return out.value;
}

// The line type and title colour a line put back by Undo had (uncounted; 0 where not kept).
struct KeptLineItems {
    Word line_type, title_fcol;
};
static const KeptLineItems NO_KEPT_ITEMS{0, 0};

static int grid_change_lines_held(Word grid, int columns, int32_t position, int insert, int32_t source,
                                  LocalRoot *items_root, LocalRoot *title_root, int32_t size, int32_t depth, int undo,
                                  const KeptLineItems &kept);

static int change_lines_kept(Word grid, int columns, int32_t position, int insert, int32_t source, Word items,
                             Word title, int32_t size, int32_t depth, int undo, const KeptLineItems &kept) {
    if (!gui_object_find(grid)) return 0;
    LocalRoot given_items, given_title;
    roots_link(&given_items, ws_counted(items));
    roots_link(&given_title, ws_counted(title));
    int done = grid_change_lines_held(grid, columns, position, insert, source, &given_items, &given_title, size, depth,
                                      undo, kept);
    roots_unlink(&given_title);
    roots_unlink(&given_items);
    slot_release(&given_title.value);
    slot_release(&given_items.value);
    return done;
}

int grid_change_lines_at_depth(Word grid, int columns, int32_t position, int insert, int32_t source, Word items,
                               Word title, int32_t size, int32_t depth, int undo) {
    return change_lines_kept(grid, columns, position, insert, source, items, title, size, depth, undo, NO_KEPT_ITEMS);
}

int grid_restore_line(Word grid, int columns, int32_t position, Word items, Word title, int32_t size, int32_t depth,
                      Word line_type, Word title_fcol) {
    return change_lines_kept(grid, columns, position, 1, -1, items, title, size, depth, 0,
                             KeptLineItems{line_type, title_fcol});
}

// The item of a per-line vector of more than one item at pos (counted), or 0.
static Word line_vector_item(Word grid, int slot, int32_t pos) {
    Word *a = line_array(held(grid, slot));
    return line_vector_of_items(a) && pos < (int32_t)ws_array_count(a) ? line_item(a, pos) : 0;
}

int grid_change_lines(Word grid, int columns, int32_t position, int insert, int32_t source, Word items, Word title,
                      int32_t size, int undo) {
    return grid_change_lines_at_depth(grid, columns, position, insert, source, items, title, size, 0, undo);
}

// grid_change_lines with the new line's items and title held as roots.
static int grid_change_lines_held(Word grid, int columns, int32_t position, int insert, int32_t source,
                                  LocalRoot *items_root, LocalRoot *title_root, int32_t size, int32_t depth, int undo,
                                  const KeptLineItems &kept) {
    QwHwnd w = (QwHwnd)gui_object_hwnd(grid);
    if (w) wprop_remove((uint64_t)w, GRID_WPROP_ALIGN_WIDTHS);
    LocalRoot values;
    Word v = held(grid, GRID_S_VALUES);
    Word *va = line_array(v);
    if (va && ws_rank(va) == 2) roots_link(&values, ws_counted(v));
    else roots_link(&values, ws_word(pk_alloc_matrix(ET_INT32, columns ? 1 : 0, columns ? 0 : 1)));
    int64_t rows = (int64_t)ws_ptr(values.value)[3], cols = (int64_t)ws_ptr(values.value)[4];
    int32_t count = (int32_t)(columns ? cols : rows);
    if (!insert && count == 0) {
        roots_unlink(&values);
        slot_release(&values.value);
        return 0;
    }
    if (position < 0) position = 0;
    if (position > (insert ? count : count - 1)) position = insert ? count : count - 1;
    int event = (columns ? 153 : 152) + (insert ? 0 : 2);
    int32_t old_size = -1;
    if (Word *s = line_array(held(grid, columns ? GRID_S_CELLWIDTHS : GRID_S_CELLHEIGHTS)); s && ws_array_count(s) > 1)
        old_size = pk_item_as_int(s, position, -1);

    // The current line's input is shown again afterwards (reloaded): after an insertion at it, or
    // a deletion at or before it; a deletion hides it first.
    int32_t cur_col = 0, cur_row = 0;
    grid_current_cell(grid, &cur_col, &cur_row);
    int32_t current_line = columns ? cur_col : cur_row;
    bool replace_input = insert ? current_line == position : current_line >= position - 1;
    if (!insert && replace_input) grid_show_current_input(grid, 0);

    // Every array built before any is installed.
    LocalRoot made[NEW_COUNT], fill;
    bool numeric = line_is_numeric(ws_ptr(values.value));
    roots_link(&fill, numeric || ws_array_count(ws_ptr(values.value)) == 0 ? ws_word(pk_int_scalar(0))
                                                                          : ws_word(pk_vector_from_wstr(u"")));
    for (LocalRoot &m : made) roots_link(&m, 0);
    int32_t neighbour = position < count ? position : count - 1;
    made[NEW_VALUES].value = line_rebuild(values.value, columns, position, insert, NewLine{fill.value, source, items_root->value});
    if (Word *t = line_array(held(grid, GRID_S_CELLTYPES)); t && ws_rank(t) == 2)
        made[NEW_TYPES].value = line_rebuild(ws_word(t), columns, position, insert, NewLine{fill.value, source >= 0 ? source : neighbour, 0});
    if (Word *c = line_array(held(grid, GRID_S_CELLSET)); c && ws_rank(c) == 2) {
        Word one = ws_word(pk_int_scalar(1));
        made[NEW_CELLSET].value = line_rebuild(ws_word(c), columns, position, insert, NewLine{one, source, 0});
        slot_release(&one);
    }
    if (grid_change_fail_after == 3) err_raise(EN_WS_FULL, 0, 0, STRUCTURE_SOURCE, STRUCTURE_L_BUILD);
    if (Word *s = line_array(held(grid, NewSlots[columns][NEW_SIZES])); s && ws_rank(s) == 1 && ws_array_count(s) > 1) {
        Word item = ws_word(pk_int_scalar(size >= 0 ? size : pk_item_as_int(s, source >= 0 ? source : neighbour, -1)));
        made[NEW_SIZES].value = line_rebuild(ws_word(s), 1, position, insert, NewLine{item, -1, 0});
        slot_release(&item);
    }
    // Titles and their depths are indexed by title: with title depths a title spans lines.
    int32_t title_index = title_index_of(grid, columns, position, count);
    if (Word *t = line_array(held(grid, NewSlots[columns][NEW_TITLES])); t && ws_rank(t) == 1 && ws_kind(t) == BK_NESTED &&
        (insert ? title_root->value != 0 : true) && title_index <= (int32_t)ws_array_count(t) - (insert ? 0 : 1)) {
        made[NEW_TITLES].value = line_rebuild(ws_word(t), 1, title_index, insert, NewLine{title_root->value, -1, 0});
        if (ws_kind(ws_ptr(made[NEW_TITLES].value)) != BK_NESTED) slot_release(&made[NEW_TITLES].value);  // kept as it was
    }
    if (Word *d = line_array(held(grid, NewSlots[columns][NEW_DEPTHS]));
        d && ws_rank(d) == 1 && ws_kind(d) == BK_SIMPLE && ws_array_count(d) > 1 &&
        title_index <= (int32_t)ws_array_count(d) - (insert ? 0 : 1)) {
        Word item = ws_word(pk_int_scalar(depth));
        made[NEW_DEPTHS].value = line_rebuild(ws_word(d), 1, title_index, insert, NewLine{item, -1, 0});
        slot_release(&item);
    }
    const Word kept_item[3] = {kept.line_type, kept.title_fcol, 0};
    for (int k : {NEW_LINE_TYPES, NEW_TITLE_FCOL, NEW_RESIZE})
        made[k].value = line_vector_rebuild(grid, NewSlots[columns][k], position, insert, source >= 0 ? source : neighbour,
                                            kept_item[k - NEW_LINE_TYPES]);
    // The undo record: an insertion is deleted again; a deletion keeps the line's cells, title,
    // size, title level, line type and title colour.
    if (undo) {
        Word cells = insert ? 0 : line_cells(values.value, columns, position);
        Word *t = line_array(held(grid, NewSlots[columns][NEW_TITLES]));
        Word old_title = !insert && t && ws_kind(t) == BK_NESTED && title_index < (int32_t)ws_array_count(t)
                             ? ws_counted(ws_array_data(t)[title_index]) : 0;
        int32_t old_depth = 0;  // a deleted title's level comes back with it
        if (Word *d = line_array(held(grid, NewSlots[columns][NEW_DEPTHS])); !insert && d && line_is_numeric(d) && ws_array_count(d) > 1)
            old_depth = pk_item_as_int(d, title_index, 0);
        LocalRoot line_type, title_fcol;  // made first: the record is filled in as soon as it is made
        roots_link(&line_type, insert ? 0 : line_vector_item(grid, NewSlots[columns][NEW_LINE_TYPES], position));
        roots_link(&title_fcol, insert ? 0 : line_vector_item(grid, NewSlots[columns][NEW_TITLE_FCOL], position));
        Word *r = grid_push_undo(grid, position, 0, old_size, old_depth, cells, old_title, event, 1);
        roots_unlink(&title_fcol);
        roots_unlink(&line_type);
        if (r) {
            r[GU_LINE_TYPE] = line_type.value;
            r[GU_TITLE_FCOL] = title_fcol.value;
        } else {
            slot_release(&line_type.value);
            slot_release(&title_fcol.value);
        }
    }
    Word comments = insert ? 0 : comment_delete_line(grid, columns ? COMMENT_COLUMNS : COMMENT_ROWS, position);
    slot_release(&comments);
    for (int i = NEW_COUNT - 1; i >= 0; i--) roots_unlink(&made[i]);
    bool depths_changed = made[NEW_DEPTHS].value != 0;
    for (int i = 0; i < NEW_COUNT; i++)
        if (made[i].value) gui_held_set(grid, NewSlots[columns][i], made[i].value);
    if (depths_changed) grid_title_spans_rebuild(grid, columns);
    roots_unlink(&fill);
    slot_release(&fill.value);
    roots_unlink(&values);
    slot_release(&values.value);

    comment_shift(grid, insert, columns ? COMMENT_COLUMNS : COMMENT_ROWS, position);
    int32_t cc, cr, nr, nc;
    grid_current_cell(grid, &cc, &cr);
    grid_values_count(grid, &nr, &nc);
    if (!insert) {
        if (cc >= nc) cc = nc > 0 ? nc - 1 : 0;
        if (cr >= nr) cr = nr > 0 ? nr - 1 : 0;
        grid_store_current_cell(grid, cc, cr);
        grid_clamp_selection(grid);
    }
    // Set again at the same indices, which name another line now (an insertion's pending input
    // is committed there first).
    if (replace_input) grid_set_current_cell(grid, cc, cr, 0, 1, 0, -1, insert);
    else GridRouteTable.place_input(grid);
    grid_update_scrollbars(grid);
    if (w) {
        GridLineChange change{insert, position, columns ? 0 : 1};
        qw_send(w, GRID_MSG_LINES_CHANGED, 0, (int64_t)(intptr_t)&change);
    }
    grid_locked_after_change(grid, insert, position, columns);
    int32_t from = grid_display_position(grid, insert ? position : (position > 0 ? position - 1 : 0), columns);
    if (columns) grid_invalidate_range(grid, 0, nr, from, nc, 1);
    else grid_invalidate_range(grid, from, nr, 0, nc, 2);
    if (w)
        if (QwHwnd parent = qw_get_parent(w))
            qw_send(parent, WM_COMMAND, (uint64_t)64 << 16 | (uint64_t)(grid & 0xFFFF), (int64_t)(uintptr_t)w);
    return 1;
}

int grid_insert_method(Word grid, int columns, int32_t position, Word titles, int32_t count, int32_t, Word levels,
                       int32_t) {
    int done = 0;
    for (int32_t i = 0; i < (count > 0 ? count : 1); i++) {
        Word title = 0;
        if (Word *t = line_array(titles); t && ws_array_count(t)) {
            bool nested = ws_kind(t) == BK_NESTED;
            title = nested ? ws_array_data(t)[(Word)i < ws_array_count(t) ? i : 0] : titles;
        }
        int32_t depth = 0;  // each new title's level, the last one standing for the rest
        if (Word *l = line_array(levels); l && line_is_numeric(l) && ws_array_count(l))
            depth = pk_item_as_int(l, (Word)i < ws_array_count(l) ? i : (int64_t)ws_array_count(l) - 1, 0);
        done |= grid_change_lines_at_depth(grid, columns, position + i, 1, -1, 0, title, -1, depth, 1);
    }
    return done;
}

int grid_delete_method(Word grid, int columns, int32_t position, int32_t count) {
    int done = 0;
    for (int32_t i = 0; i < (count > 0 ? count : 1); i++) done |= grid_change_lines(grid, columns, position, 0, -1, 0, 0, -1, 1);
    return done;
}

int grid_delete_current_row(Word grid) {
    int32_t col, row;
    grid_current_cell(grid, &col, &row);
    return grid_change_lines(grid, 0, row, 0, -1, 0, 0, -1, 1);
}

int32_t grid_insert_row_after_current(Word grid) {
    int32_t col, row;
    grid_current_cell(grid, &col, &row);
    grid_change_lines(grid, 0, row + 1, 1, -1, 0, 0, -1, 1);
    return row + 1;
}

int grid_duplicate_line(Word grid, int columns, int32_t source, int32_t target, const int32_t flags[3]) {
    int32_t rows, cols;
    grid_values_count(grid, &rows, &cols);
    int32_t count = columns ? cols : rows;
    if (source < 0 || source >= count) return 0;
    if (target < 0) target = 0;
    if (target > count) target = count;
    Word title = 0;
    int32_t source_title = grid_title_of_cell(grid, columns, source, 1);
    if (Word *t = line_array(held(grid, columns ? GRID_S_COLTITLES : GRID_S_ROWTITLES));
        t && ws_kind(t) == BK_NESTED && source_title >= 0 && source_title < (int32_t)ws_array_count(t))
        title = ws_array_data(t)[source_title];
    int32_t size = -1;
    if (Word *s = line_array(held(grid, columns ? GRID_S_CELLWIDTHS : GRID_S_CELLHEIGHTS)); s && ws_array_count(s) > 1)
        size = pk_item_as_int(s, source, -1);
    int32_t depth = 0;
    if (Word *d = line_array(held(grid, columns ? GRID_S_COLTITLEDEPTH : GRID_S_ROWTITLEDEPTH)); d && line_is_numeric(d))
        depth = pk_item_as_int(d, source_title, 0);
    int done = grid_change_lines_at_depth(grid, columns, target, 1, source, 0, title, size, depth, 1);
    int32_t moved = source >= target ? source + 1 : source;
    if (done && flags[0]) comment_copy_line(grid, moved, target, columns ? COMMENT_COLUMNS : COMMENT_ROWS);
    if (done && flags[1]) grid_lock_duplicate(grid, moved, target, columns);
    return done;
}
