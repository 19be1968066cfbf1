// The reads of a Grid's model: cell types, per-type lookups, the CellSet mark and the record's
// own fields. See model.h.
#include "gui/grid/model/model.h"

#include <algorithm>
#include <cstring>

#include "controls/fonts.h"
#include "gui/grid/model/sizes.h"
#include "gui/objlife.h"
#include "memory/pockutil.h"
#include "names/ns.h"
#include "memory/regs.h"
#include "gui/windows/winprops.h"
#include "gui/props/coords.h"
#include "gui/objlife.h"

static Word grid_held(Word grid, int slot) { return gui_object_find(grid) ? gui_held_value(grid, slot) : 0; }
static Word *grid_array(Word grid, int slot) {
    Word v = grid_held(grid, slot);
    return ws_is_block(v) && !ns_space_of(v) ? ws_ptr(v) : nullptr;
}
static bool grid_is_simple_numeric(const Word *a) {
    return ws_kind(a) == BK_SIMPLE && (ElementTypeInfoTable[ws_elem_type(a)].flags & ETF_NUMERIC);
}
// A matrix's item index for (row, col), -1 outside its shape.
static int64_t grid_matrix_index(Word *m, int32_t col, int32_t row) {
    if (!m || ws_rank(m) != 2 || col < 0 || row < 0 || row >= m[3] || col >= m[4]) return -1;
    return (int64_t)row * m[4] + col;
}

void grid_record_init(Word grid, const GuiPropStaging &s) {
    uint8_t *r = gui_object_find(grid);
    if (!r) return;
    gui_rec_set_u32(r, GREC_GRID_ROW_HEIGHT, 0);
    gui_rec_set_u32(r, GREC_GRID_OVERFLOW_CHAR, (uint32_t)s.overflow_char);
    gui_rec_set_u32(r, GREC_GRID_ALIGN_CHAR, (uint32_t)s.align_char);
    gui_rec_set_u32(r, GREC_GRID_HOVER_COL, (uint32_t)-1);
    gui_rec_set_u32(r, GREC_GRID_HOVER_ROW, (uint32_t)-1);
    grid_record_take(grid, s);
}

void grid_record_take(Word grid, const GuiPropStaging &s) {
    uint8_t *r = gui_object_find(grid);
    if (!r || r[GREC_CLASS] != GC_GRID) return;
    r[GREC_GRID_INPUT_MODE] = (uint8_t)s.input_mode;
    r[GREC_GRID_RESIZE_ROW_TITLES] = (uint8_t)(s.resize_row_titles != 0);
    r[GREC_GRID_RESIZE_COL_TITLES] = (uint8_t)(s.resize_col_titles != 0);
    r[GREC_GRID_INPUT_MODE_KEY] = (uint8_t)s.input_mode_key[0];
    r[GREC_GRID_INPUT_MODE_KEY + 1] = (uint8_t)s.input_mode_key[1];
    r[GREC_GRID_CELL_SELECT] = (uint8_t)(s.cell_select & 0xFF);
    r[GREC_GRID_CELL_SELECT + 1] = (uint8_t)((s.cell_select >> 8) & 0xFF);
    gui_rec_set_u32(r, GREC_GRID_ROW_TREE_STYLE, (uint32_t)s.row_tree_style);
}

static uint8_t *grid_record(Word grid) {
    uint8_t *r = gui_object_find(grid);
    return r && r[GREC_CLASS] == GC_GRID ? r : nullptr;
}
int32_t grid_stored_input_mode(Word grid) {
    uint8_t *r = grid_record(grid);
    return r ? r[GREC_GRID_INPUT_MODE] : 0;
}
uint32_t grid_cell_select(Word grid) {
    uint8_t *r = grid_record(grid);
    return r ? (uint32_t)r[GREC_GRID_CELL_SELECT] | (uint32_t)r[GREC_GRID_CELL_SELECT + 1] << 8 : 0;
}
int32_t grid_row_tree_style(Word grid) {
    uint8_t *r = grid_record(grid);
    return r ? (int32_t)gui_rec_u32(r, GREC_GRID_ROW_TREE_STYLE) : 0;
}
void grid_input_mode_key(Word grid, int32_t *key, int32_t *shift) {
    uint8_t *r = grid_record(grid);
    *key = r ? r[GREC_GRID_INPUT_MODE_KEY] : 0;
    *shift = r ? r[GREC_GRID_INPUT_MODE_KEY + 1] : 0;
}
int32_t grid_resize_titles(Word grid, int rows) {
    uint8_t *r = grid_record(grid);
    return r ? r[rows ? GREC_GRID_RESIZE_ROW_TITLES : GREC_GRID_RESIZE_COL_TITLES] : 0;
}

Word grid_word(Word grid, int word) {
    Word *cell = grid_record(grid) ? gui_class_word(grid, word) : nullptr;
    return cell && ws_is_block(*cell) ? *cell : 0;
}
void grid_word_set(Word grid, int word, Word value) {
    Word *cell = grid_record(grid) ? gui_class_word(grid, word) : nullptr;
    if (!cell) {
        slot_release(&value);
        return;
    }
    Word old = *cell;
    *cell = value;
    slot_release(&old);
    gui_held_generation++;  // the tree's hidden rows among them: the edge cache starts again
}

static Word *grid_state(Word grid) {
    Word s = grid_word(grid, GRID_W_STATE);
    return s && ws_ptr(s)[2] == GRID_STATE_TYPE ? ws_ptr(s) : nullptr;
}

Word *grid_cell_set_matrix(int32_t rows, int32_t columns) {
    Word *m = pk_alloc_matrix(ET_BOOL, rows, columns);
    Word n = ws_array_count(m);
    uint8_t *d = reinterpret_cast<uint8_t *>(ws_array_data(m));
    memset(d, 0xFF, (size_t)(n / 8));
    if (n % 8) d[n / 8] = (uint8_t)(0xFF << (8 - n % 8));  // the bits first, the rest 0
    return m;
}

void grid_state_create(Word grid, int32_t cur_col, int32_t cur_row, int32_t left_col, int32_t top_row) {
    if (!grid_record(grid)) return;
    dpi_init();  // the display's scale, which the default sizes follow
    Word *p = frame_new(0, GST_WORDS - 5, 2);
    p[2] = GRID_STATE_TYPE;
    p[GST_TOP_ROW] = (Word)(int64_t)top_row;
    p[GST_LEFT_COL] = (Word)(int64_t)left_col;
    p[GST_CUR_ROW] = (Word)(int64_t)cur_row;
    p[GST_CUR_COL] = (Word)(int64_t)cur_col;
    grid_word_set(grid, GRID_W_STATE, ws_word(p));
    if (!grid_held(grid, GRID_S_CELLSET)) {
        int32_t rows, columns;
        grid_values_count(grid, &rows, &columns);
        gui_held_set(grid, GRID_S_CELLSET, ws_word(grid_cell_set_matrix(rows, columns)));
    }
}

static int32_t grid_state_field(Word grid, int word) {
    Word *s = grid_state(grid);
    return s ? (int32_t)(int64_t)s[word] : 0;
}
static void grid_state_set(Word grid, int word, int32_t value) {
    if (Word *s = grid_state(grid)) s[word] = (Word)(int64_t)value;
}
void grid_current_cell(Word grid, int32_t *col, int32_t *row) {
    *col = grid_state_field(grid, GST_CUR_COL);
    *row = grid_state_field(grid, GST_CUR_ROW);
}
void grid_store_current_cell(Word grid, int32_t col, int32_t row) {
    grid_state_set(grid, GST_CUR_COL, col);
    grid_state_set(grid, GST_CUR_ROW, row);
}

Word *grid_values(Word grid) {
    Word *v = grid_array(grid, GRID_S_VALUES);
    return v && ws_rank(v) == 2 ? v : nullptr;
}
void grid_values_count(Word grid, int32_t *rows, int32_t *columns) {
    Word *v = grid_values(grid);
    *rows = v ? (int32_t)v[3] : 0;
    *columns = v ? (int32_t)v[4] : 0;
}
void grid_clamp_to_values(Word grid, int32_t *col, int32_t *row) {
    int32_t rows = 0, cols = 0;
    grid_values_count(grid, &rows, &cols);
    *row = std::clamp(*row, 0, std::max(rows - 1, 0));
    *col = std::clamp(*col, 0, std::max(cols - 1, 0));
}

int32_t grid_cell_type(Word grid, int32_t col, int32_t row) {
    Word *t = grid_array(grid, GRID_S_CELLTYPES);
    int64_t i = grid_matrix_index(t, col, row);
    if (i < 0 || !grid_is_simple_numeric(t)) return 0;
    int32_t type = pk_item_as_int(t, i, 0) - 1;
    return type < 0 ? 0 : type;
}

int grid_cellset_bit(Word grid, int32_t col, int32_t row) {
    Word *s = grid_array(grid, GRID_S_CELLSET);
    int64_t i = grid_matrix_index(s, col, row);
    return i < 0 || !grid_is_simple_numeric(s) ? 1 : pk_item_as_int(s, i, 1) != 0;
}

int32_t grid_cell_show_input(Word grid, int32_t col, int32_t row) {
    Word *s = grid_array(grid, GRID_S_SHOWINPUT);
    if (!s || !grid_is_simple_numeric(s)) return 0;
    Word n = ws_array_count(s);
    if (n == 0) return 0;
    int32_t type = grid_cell_type(grid, col, row);
    if (n == 1) return pk_item_as_int(s, 0, 0);
    return (Word)type < n ? pk_item_as_int(s, type, 0) : 0;
}

static bool grid_is_empty_array(Word v) { return !ws_is_block(v) || (!ns_space_of(v) && ws_array_count(ws_ptr(v)) == 0); }

Word grid_cell_format_string(Word grid, Word input, int32_t col, int32_t row) {
    Word f = grid_held(grid, GRID_S_FORMATSTRING);
    if (grid_is_empty_array(f)) f = 0;
    if (f && ws_kind(ws_ptr(f)) == BK_NESTED) {
        Word *a = ws_ptr(f);
        Word n = ws_array_count(a), type = grid_cell_type(grid, col, row);
        f = ws_array_data(a)[type < n ? type : n - 1];
        if (grid_is_empty_array(f)) f = 0;
    }
    if (!f && input && gui_object_find(input)) {
        f = gui_held_value(input, GS_FORMATSTRING);
        if (grid_is_empty_array(f)) f = 0;
    }
    return f;
}

bool grid_slot_colour(Word grid, int slot, int32_t item, bool want_brush, ResolvedColor *rc) {
    *rc = ResolvedColor{};
    rc->options = want_brush ? RC_WANT_BRUSH : 0;
    Word *a = grid_array(grid, slot);
    if (!a || ws_array_count(a) == 0) return false;
    Word n = ws_array_count(a);
    if (n != 1 && (item < 0 || (Word)item >= n)) return false;
    // An empty item is no colour.
    if (ws_kind(a) == BK_NESTED && grid_is_empty_array(ws_array_data(a)[n == 1 ? 0 : item])) return false;
    if (!gui_parse_color_item(ws_word(a), item, rc)) return false;
    int8_t mode = (int8_t)rc->mode;
    if (mode == COLOR_MODE_NONE || mode == COLOR_MODE_DEFAULT) {
        if (rc->owned & 1) qw_delete_object(rc->brush);
        rc->brush = 0;
        rc->owned = 0;
        return false;
    }
    return true;
}

bool grid_type_colour(Word grid, int32_t type, int fg, bool want_brush, ResolvedColor *rc) {
    return grid_slot_colour(grid, fg ? GRID_S_FCOL : GRID_S_BCOL, type, want_brush, rc);
}

Word grid_type_font(Word grid, int32_t type) {
    Word v = grid_held(grid, GRID_S_CELLFONTS);
    if (!ws_is_block(v)) return 0;
    if (!ns_space_of(v) && ws_kind(ws_ptr(v)) == BK_NESTED) {
        Word *a = ws_ptr(v);
        Word n = ws_array_count(a);
        if (n == 0) return 0;
        v = ws_array_data(a)[type >= 0 && (Word)type < n ? type : 0];
    }
    return gui_font_named(grid, v);
}

static int32_t grid_field(Word grid, int offset, int32_t none) {
    uint8_t *r = grid_record(grid);
    return r ? (int32_t)gui_rec_u32(r, offset) : none;
}
static void grid_set_field(Word grid, int offset, int32_t value) {
    if (uint8_t *r = grid_record(grid)) gui_rec_set_u32(r, offset, (uint32_t)value);
}
int32_t grid_overflow_char(Word grid) { return grid_field(grid, GREC_GRID_OVERFLOW_CHAR, 0); }
int32_t grid_align_char(Word grid) { return grid_field(grid, GREC_GRID_ALIGN_CHAR, 0); }
int32_t grid_left_col(Word grid) { return grid_state_field(grid, GST_LEFT_COL); }
int32_t grid_top_row(Word grid) { return grid_state_field(grid, GST_TOP_ROW); }
void grid_set_scroll_position(Word grid, int32_t left_col, int32_t top_row) {
    grid_state_set(grid, GST_LEFT_COL, left_col < 0 ? 0 : left_col);
    grid_state_set(grid, GST_TOP_ROW, top_row < 0 ? 0 : top_row);
}
void grid_hover_cell(Word grid, int32_t *col, int32_t *row) {
    *col = grid_field(grid, GREC_GRID_HOVER_COL, -1);
    *row = grid_field(grid, GREC_GRID_HOVER_ROW, -1);
}
void grid_set_hover_cell(Word grid, int32_t col, int32_t row) {
    grid_set_field(grid, GREC_GRID_HOVER_COL, col);
    grid_set_field(grid, GREC_GRID_HOVER_ROW, row);
}

// ---- Sizes as stored ----

static void grid_expand_one(Word grid, int slot, int32_t n) {
    Word v = grid_held(grid, slot);
    Word *a = ws_is_block(v) && !ns_space_of(v) ? ws_ptr(v) : nullptr;
    if (a && ws_array_count(a) > 1) return;
    int32_t b = a && ws_array_count(a) == 1 && grid_is_simple_numeric(a) ? pk_item_as_int(a, 0, -1) : -1;
    Word *e = ws_alloc_array(ET_INT32, 1, (Word)n);
    int32_t *d = reinterpret_cast<int32_t *>(ws_array_data(e));
    for (int32_t i = 0; i < n; i++) d[i] = b;
    gui_held_set(grid, slot, ws_word(e));
}

void grid_expand_sizes(Word grid) {
    int32_t rows, columns;
    grid_values_count(grid, &rows, &columns);
    grid_expand_one(grid, GRID_S_CELLWIDTHS, columns);
    grid_expand_one(grid, GRID_S_CELLHEIGHTS, rows);
}

Word *grid_fill_default_sizes(Word grid, Word *array, int widths) {
    int32_t dflt = widths ? grid_default_width() : grid_row_height_default(grid);
    return grid_map_sizes<int32_t>(array, [&](Word *a, int64_t i) {
        int32_t v = pk_item_as_int(a, i, -1);
        return v < 0 ? dflt : v;
    });
}

// A vector cut or padded to n items of int32 (sizes) or Booleans.
static void grid_resize_one(Word grid, int slot, int32_t n, bool booleans) {
    Word v = grid_held(grid, slot);
    Word *a = ws_is_block(v) && !ns_space_of(v) ? ws_ptr(v) : nullptr;
    if (!a || !grid_is_simple_numeric(a)) return;
    Word have = ws_array_count(a);
    if (have < 2 || have == (Word)n) return;
    Word *e = ws_alloc_array(booleans ? ET_BOOL : ET_INT32, 1, (Word)n);
    a = ws_ptr(grid_held(grid, slot));
    if (booleans) {
        uint8_t *d = reinterpret_cast<uint8_t *>(ws_array_data(e));
        memset(d, 0, (size_t)((n + 7) / 8));
        for (int32_t i = 0; i < n; i++)
            if ((Word)i < have && pk_item_as_int(a, i, 0)) d[i / 8] |= (uint8_t)(0x80 >> (i % 8));
    } else {
        int32_t *d = reinterpret_cast<int32_t *>(ws_array_data(e));
        for (int32_t i = 0; i < n; i++) d[i] = (Word)i < have ? pk_item_as_int(a, i, -1) : -1;
    }
    gui_held_set(grid, slot, ws_word(e));
}

void grid_resize_size_vectors(Word grid) {
    int32_t rows, columns;
    grid_values_count(grid, &rows, &columns);
    grid_resize_one(grid, GRID_S_CELLWIDTHS, columns, false);
    grid_resize_one(grid, GRID_S_RESIZECOLS, columns, true);
    grid_resize_one(grid, GRID_S_CELLHEIGHTS, rows, false);
    grid_resize_one(grid, GRID_S_RESIZEROWS, rows, true);
}

bool grid_in_grid_window(QwHwnd window) {
    Word index = window ? (Word)wprop_get((uint64_t)window, WPROP_OBJECT) : 0;
    return index && gui_object_find(index) && gui_object_class(gui_parent_index(index)) == GC_GRID;
}
