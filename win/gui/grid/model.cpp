// The reads of a Grid's model: cell types, per-type lookups, the CellSet mark and the record's
// own fields. See model.h.
#include "gui/grid/model.h"

#include "controls/fonts.h"
#include "gui/objlife.h"
#include "memory/pockutil.h"
#include "names/ns.h"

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

void grid_record_init(Word grid, int32_t overflow_char, int32_t align_char) {
    uint8_t *r = gui_object_find(grid);
    if (!r) return;
    gui_rec_set_u32(r, GREC_GRID_ROW_HEIGHT, 0);
    gui_rec_set_u32(r, GREC_GRID_OVERFLOW_CHAR, (uint32_t)overflow_char);
    gui_rec_set_u32(r, GREC_GRID_ALIGN_CHAR, (uint32_t)align_char);
    gui_rec_set_u32(r, GREC_GRID_LEFT_COL, 0);
    gui_rec_set_u32(r, GREC_GRID_TOP_ROW, 0);
    gui_rec_set_u32(r, GREC_GRID_HOVER_COL, (uint32_t)-1);
    gui_rec_set_u32(r, GREC_GRID_HOVER_ROW, (uint32_t)-1);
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

bool grid_type_colour(Word grid, int32_t type, int fg, bool want_brush, ResolvedColor *rc) {
    *rc = ResolvedColor{};
    rc->options = want_brush ? RC_WANT_BRUSH : 0;
    Word *a = grid_array(grid, fg ? GRID_S_FCOL : GRID_S_BCOL);
    if (!a || ws_array_count(a) == 0) return false;
    Word n = ws_array_count(a);
    if (n != 1 && (type < 0 || (Word)type >= n)) return false;
    // An empty item is no colour.
    if (ws_kind(a) == BK_NESTED && grid_is_empty_array(ws_array_data(a)[n == 1 ? 0 : type])) return false;
    if (!gui_parse_color_item(ws_word(a), type, rc)) return false;
    int8_t mode = (int8_t)rc->mode;
    if (mode == COLOR_MODE_NONE || mode == COLOR_MODE_DEFAULT) {
        if (rc->owned & 1) qw_delete_object(rc->brush);
        rc->brush = 0;
        rc->owned = 0;
        return false;
    }
    return true;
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
    uint8_t *r = gui_object_find(grid);
    return r && r[GREC_CLASS] == GC_GRID ? (int32_t)gui_rec_u32(r, offset) : none;
}
static void grid_set_field(Word grid, int offset, int32_t value) {
    if (uint8_t *r = gui_object_find(grid); r && r[GREC_CLASS] == GC_GRID) gui_rec_set_u32(r, offset, (uint32_t)value);
}
int32_t grid_overflow_char(Word grid) { return grid_field(grid, GREC_GRID_OVERFLOW_CHAR, 0); }
int32_t grid_align_char(Word grid) { return grid_field(grid, GREC_GRID_ALIGN_CHAR, 0); }
int32_t grid_left_col(Word grid) { return grid_field(grid, GREC_GRID_LEFT_COL, 0); }
int32_t grid_top_row(Word grid) { return grid_field(grid, GREC_GRID_TOP_ROW, 0); }
void grid_set_scroll_position(Word grid, int32_t left_col, int32_t top_row) {
    grid_set_field(grid, GREC_GRID_LEFT_COL, left_col < 0 ? 0 : left_col);
    grid_set_field(grid, GREC_GRID_TOP_ROW, top_row < 0 ? 0 : top_row);
}
void grid_hover_cell(Word grid, int32_t *col, int32_t *row) {
    *col = grid_field(grid, GREC_GRID_HOVER_COL, -1);
    *row = grid_field(grid, GREC_GRID_HOVER_ROW, -1);
}
void grid_set_hover_cell(Word grid, int32_t col, int32_t row) {
    grid_set_field(grid, GREC_GRID_HOVER_COL, col);
    grid_set_field(grid, GREC_GRID_HOVER_ROW, row);
}
