// Cursor movement during a screen read: locating a field from its path through sub-forms,
// the allowed places inside a field, moves inside and between fields (arrows, tab and back-tab,
// home, limits, pages, the mouse), and the exit tests made when a field is left or entered.
// A move answers the read's exit code: 0 to go on reading, else the code the read ends with.
//
// Routines: sr_locate_path and sr_locate_field (through sub-forms, clipped to every enclosing
// window), sr_select_path, sr_locate_current, sr_contents_slot, sm_field_refresh, sc_find_in_field,
// sc_find_in_subform (sub-form fields in the list: the cursor on sub-field origins; their limit and
// page keys), sc_goto_field (leaving and entering exits, row-wise fields, NONCE ERROR "quadsc"),
// sc_tab, sc_move_cursor, sc_next_field_dir, sc_home, sc_limit_field, sc_page_field,
// sr_vertical_check (DL UL DS US: an invalid number or date, a row-wise field), sc_hit_test,
// sc_mouse_locate, sc_mouse_goto.
#include <algorithm>
#include <cstdint>
#include <cstdlib>

#include "err.h"
#include "memory/pockutil.h"
#include "sm/sm.h"
#include "sm/srscroll.h"
#include "sm/srstate.h"
#include "sysfns/sysvar.h"

// ---- Locating fields ----

int32_t sr_locate_path(const SrPath &path, int depth, SrLocation *out, bool clip) {
    Word *form = ws_ptr(ws_array_data(ws_ptr(root_slot(RT_WSVARS)))[WSV_SM]);
    Word *table = ws_ptr(ws_array_data(ws_ptr(sm_screen_state()))[SMS_TABLE]);
    int32_t orow = 0, ocol = 0;
    int32_t ct = 0, cl = 0, cb = sm_rows() - 1, cr = sm_cols() - 1;
    int levels = path.depth - depth;
    for (int l = 0; l < levels; l++) {
        int32_t row = path.rows[l];
        const SmFieldEntry *e = sm_table_entry(table, row);
        out->form = form;
        out->table = table;
        out->row = row;
        out->level_row = orow;
        out->level_col = ocol;
        out->type = sm_kind_type(e->kind);
        out->behaviour = sm_kind_behaviour(e->kind);
        out->top = orow + e->origin_row;
        out->left = ocol + e->origin_col;
        int32_t t = orow + e->top, lf = ocol + e->left, b = orow + e->bottom, r = ocol + e->right;
        if (clip) t = std::max(t, ct), lf = std::max(lf, cl), b = std::min(b, cb), r = std::min(r, cr);
        out->vis_top = ct = t;
        out->vis_left = cl = lf;
        out->vis_bottom = cb = b;
        out->vis_right = cr = r;
        if (l + 1 < levels) {
            form = ws_ptr(ws_array_data(form)[(Word)row * sm_table_columns(table)]);
            table = ws_ptr(e->format.subform);
            orow = out->top;
            ocol = out->left;
        }
    }
    return out->row;
}

int32_t sr_locate_field(int32_t position, int depth, SrLocation *out, bool clip) {
    return sr_locate_path(sr_fields[(size_t)position], depth, out, clip);
}

// Makes the located field current, the cursor left alone.
static void sr_take_location(const SrPath &path, const SrLocation &loc) {
    sr.path = path;
    sr.row_index = loc.row;
    sr.top = loc.top;
    sr.left = loc.left;
    sr.vis_top = loc.vis_top;
    sr.vis_left = loc.vis_left;
    sr.vis_bottom = loc.vis_bottom;
    sr.vis_right = loc.vis_right;
    sr.type = loc.type;
    sr.behaviour = loc.behaviour;
    sm_num_punct(sr.type, &sr.point, &sr.separator);
    if (sr_is_date_type(sr.type)) sr_date_picture();
}

void sr_select_path(const SrPath &path) {
    SrLocation loc;
    sr_locate_path(path, 0, &loc, true);
    sr_take_location(path, loc);
    se_owner_forget();
    sr.row = sr.top;
    sr.col = sr.left;
    sr.fresh = 1;
    sr.changed = 0;
    sm_number_edit_end();
}

void sr_locate_current(int32_t position) {
    SrLocation loc;
    sr_locate_field(position, 0, &loc, true);
    sr.field = position;
    sr_take_location(sr_fields[(size_t)position], loc);
}

Word *sr_contents_slot() { return sr_form_slot(sr.path, 0); }

void sm_field_refresh() {
    if (!sm_screen_state()) return;
    se_draw_current();
    sm_screen_flush();
}

// ---- Places inside a field ----

static bool sr_is_numeric(int type) { return type >= 5 && type < 90; }
static bool sr_is_subform(const SrLocation &loc) {
    return sm_kind_elem(sm_table_entry(loc.table, loc.row)->kind) == ET_POINTER;
}

// The contents' extent: rows and columns (numbers and dates one per row, as wide as the window).
void sr_extent(const SrLocation &loc, int32_t *rows, int32_t *cols) {
    Word *p = ws_ptr(ws_array_data(loc.form)[(Word)loc.row * sm_table_columns(loc.table)]);
    int rank = ws_rank(p);
    if (loc.type < 5) {
        *rows = rank == 2 ? (int32_t)p[3] : 1;
        *cols = rank == 0 ? 1 : (int32_t)p[3 + rank - 1];
    } else {
        *rows = (int32_t)std::max<Word>(1, ws_array_count(p));
        const SmFieldEntry *e = sm_table_entry(loc.table, loc.row);
        *cols = e->right - e->left + 1;
    }
}

// One step along an axis: -1 fails below lo and clamps above hi, +1 the other way, 0 requires
// the place to lie in lo … hi.
static bool sr_step(int32_t at, int d, int32_t lo, int32_t hi, int32_t *out) {
    int32_t n = at + d;
    if (lo > hi) return false;
    if (d < 0) {
        if (n < lo) return false;
        n = std::min(n, hi);
    } else if (d > 0) {
        if (n > hi) return false;
        n = std::max(n, lo);
    } else if (n < lo || n > hi) {
        return false;
    }
    *out = n;
    return true;
}

bool sc_find_in_subform(const SrLocation &loc, int32_t row, int32_t col, int dy, int dx, int32_t *row_out,
                        int32_t *col_out, bool by_distance, bool clip) {
    Word *table = ws_ptr(sm_table_entry(loc.table, loc.row)->format.subform);
    int n = sm_table_fields(table);
    bool backwards = sm_table_ordered(table) && (dy < 0 || dx < 0);
    int64_t best = INT64_MAX;
    for (int k = 0; k < n; k++) {
        const SmFieldEntry *e = sm_table_entry(table, backwards ? n - 1 - k : k);
        int32_t r = loc.top + e->origin_row, c = loc.left + e->origin_col;
        if (clip && (r < loc.vis_top || r > loc.vis_bottom || c < loc.vis_left || c > loc.vis_right)) continue;
        int64_t dr = r - row, dc = c - col;
        // The directions asked: beyond the cursor that way (by distance: any row or column
        // where the direction is 0; else the same row for dy 0).
        if ((dy > 0 && dr <= 0) || (dy < 0 && dr >= 0) || (dx > 0 && dc <= 0) || (dx < 0 && dc >= 0)) continue;
        if (!by_distance && dy == 0 && dr != 0) continue;
        int64_t score = by_distance ? std::abs(dr) + std::abs(dc) : (std::abs(dr) << 24) + std::abs(dc);
        if (score < best) {
            best = score;
            *row_out = r;
            *col_out = c;
        }
    }
    return best != INT64_MAX;
}

bool sc_find_in_field(const SrLocation &loc, int32_t row, int32_t col, int dy, int dx, int32_t *row_out,
                      int32_t *col_out, bool clip) {
    // A sub-form field: its sub-fields' origins; a place asked for is the nearest one.
    if (sr_is_subform(loc))
        return sc_find_in_subform(loc, row, col, dy, dx, row_out, col_out, dy == 0 && dx == 0, clip);
    int32_t rows, cols;
    sr_extent(loc, &rows, &cols);
    int32_t rlo = loc.top, rhi = loc.top + rows - 1, clo = loc.left, chi = loc.left + cols - 1;
    if (clip) {
        rlo = std::max(rlo, loc.vis_top), rhi = std::min(rhi, loc.vis_bottom);
        clo = std::max(clo, loc.vis_left), chi = std::min(chi, loc.vis_right);
    }
    if (!sr_step(row, dy, rlo, rhi, row_out)) return false;
    if (sr_is_numeric(loc.type) && (loc.behaviour & SRB_DIGITS)) {
        // Entered right to left: the cursor stays just after the integer part.
        const SmFieldEntry *e = sm_table_entry(loc.table, loc.row);
        *col_out = loc.level_col + e->right - e->format.num.places;
        return dx == 0 && *col_out >= clo && *col_out <= chi;
    }
    if (dx == 0 && dy != 0 && (loc.behaviour & 0x1100) == 0x1100) col = clo;
    return sr_step(col, dx, clo, chi, col_out);
}

// ---- Exits ----

static uint32_t sr_exit_bits(int32_t behaviour, uint32_t mask) {
    uint32_t b = (uint32_t)behaviour & mask;
    return (b & (SR_EXIT_LEAVE | SR_EXIT_INVALID | SR_EXIT_NO_PLACE)) | ((b & SR_EXIT_CHANGED) && sr.changed ? 2u : 0u);
}

// ---- Transitions ----

uint32_t sc_goto_field(int32_t from, int32_t to, int32_t row, int32_t col, int wrap, int dy, int dx) {
    sm_number_edit_end();
    if (from == SR_NO_FIELD) se_owner_forget();  // a new read: the map may be of another form
    bool row_wise = from != SR_NO_FIELD && (sr.behaviour & SRB_ROW_WISE);
    int32_t row_off = from != SR_NO_FIELD ? sr.row - sr.top : 0;
    bool changes = from != to || wrap || (row_wise && row != SR_UNSPECIFIED && row != sr.row);
    if (from != SR_NO_FIELD && (from != to || wrap) && sr.changed)
        sr_changed_fields[(size_t)from] |= (uint8_t)sr.changed;
    int32_t old_behaviour = from != SR_NO_FIELD ? sr.behaviour : 0;
    if (changes && from != SR_NO_FIELD && sr.started) {
        // An invalid text keeps the cursor unless the field has behaviour 4, which reports it.
        if (!sr_field_valid(true)) {
            if (sr.behaviour & SR_EXIT_INVALID) return sr_exit_bits(sr.behaviour, SR_EXIT_LEAVE | SR_EXIT_CHANGED) | SR_EXIT_INVALID;
            sr_beep();
            return 0;
        }
        uint32_t mask = SR_EXIT_LEAVE | SR_EXIT_CHANGED;
        if ((sr.behaviour & SR_EXIT_NO_PLACE) && wrap && !row_wise) mask |= SR_EXIT_NO_PLACE;
        if (uint32_t code = sr_exit_bits(sr.behaviour, mask)) return code;
    }
    // The field left (or the row left in a row-wise field) loses its active look.
    if (changes && from != SR_NO_FIELD && sm_screen_state()) se_draw_field(sr.path);
    if (wrap == 1) row_off++;
    if (wrap == 2) row_off--;
    SrLocation loc;
    sr_locate_field(to, 0, &loc, false);
    int32_t rows, cols;
    sr_extent(loc, &rows, &cols);
    bool ends = (old_behaviour & SR_EXIT_NO_PLACE) && wrap && sr.started;
    if (!(loc.behaviour & SRB_ROW_WISE)) {
        if (ends) return sr_exit_bits(old_behaviour, SR_EXIT_LEAVE | SR_EXIT_CHANGED) | SR_EXIT_NO_PLACE;
        row_off = 0;
    } else if (row_off < 0 || row_off >= rows) {
        if (ends) return sr_exit_bits(old_behaviour, SR_EXIT_LEAVE | SR_EXIT_CHANGED) | SR_EXIT_NO_PLACE;
        row_off = row_off < 0 ? rows - 1 : 0;
    }
    int32_t r, c;
    bool found;
    if ((row == SR_UNSPECIFIED || col == SR_UNSPECIFIED) && dy == 0 && dx == 0)
        found = sc_find_in_field(loc, loc.top + row_off, loc.left, 0, 0, &r, &c, false);
    else
        found = sc_find_in_field(loc, row, col, 0, 0, &r, &c, false);
    if (!found) err_raise(EN_NONCE, 0, 0, "quadsc", 1);
    se_make_visible(to, &r, &c, dy, dx);
    sr_locate_current(to);
    sr.row = r;
    sr.col = c;
    sm_field_refresh();
    sr.fresh = 0;
    if (from != to) sr.changed = 0, sr.insert = 0;
    if (changes) {
        sr.fresh = 1;
        if (from != SR_NO_FIELD) sr.started = 1;
        if (sr.started && (sr.behaviour & SR_EXIT_ENTER)) return SR_EXIT_ENTER;
    }
    return 0;
}

uint32_t sc_tab(int32_t key) {
    int32_t n = (int32_t)sr_fields.size(), step = key == SRK_BT ? -1 : 1, pos = sr.field;
    int wrap = 0;
    for (int32_t k = 0; k < n; k++) {
        int32_t next = pos + step;
        if (next >= n) next = 0, wrap = 1;
        if (next < 0) next = n - 1, wrap = 2;
        pos = next;
        SrLocation loc;
        sr_locate_field(pos, 0, &loc, true);
        if (!(loc.behaviour & 64)) break;
    }
    return sc_goto_field(sr.field, pos, SR_UNSPECIFIED, SR_UNSPECIFIED, wrap, 0, 0);
}

// The nearest place beyond the cursor in another field, searched through the list from the
// next position in the direction and round; moves there. Answers whether a field took the cursor;
// *code receives an exit.
bool sc_next_field_dir(int dy, int dx, uint32_t *code) {
    int32_t n = (int32_t)sr_fields.size(), step = dy >= 0 && dx >= 0 ? 1 : -1;
    for (int32_t k = 1; k < n; k++) {
        int32_t pos = ((sr.field + step * k) % n + n) % n;
        SrLocation loc;
        sr_locate_field(pos, 0, &loc, true);
        if (loc.behaviour & 64) continue;
        int32_t r, c;
        bool found = sr_is_subform(loc) ? sc_find_in_subform(loc, sr.row, sr.col, dy, dx, &r, &c, true, true)
                                        : sc_find_in_field(loc, sr.row, sr.col, dy, dx, &r, &c, true);
        if (!found) continue;
        if (loc.behaviour & 0x100) {
            c = loc.left;
            if (!(loc.behaviour & SRB_ROW_WISE)) r = loc.top;
        }
        *code = sc_goto_field(sr.field, pos, r, c, 0, 0, 0);
        return true;
    }
    return false;
}

int sc_move_cursor(int32_t key, bool may_leave, uint32_t *code) {
    int dy = key == SRK_DC ? 1 : key == SRK_UC ? -1 : 0, dx = key == SRK_RC ? 1 : key == SRK_LC ? -1 : 0;
    *code = 0;
    SrLocation loc;
    sr_locate_field(sr.field, 0, &loc, false);
    int32_t r, c;
    if (sc_find_in_field(loc, sr.row, sr.col, dy, dx, &r, &c, false)) {
        // Across a fixed date picture the literal cells are passed over, each written into the text.
        while (dx && sr_fixed_date() && sr_picture_char(c)) {
            sr_locate_field(sr.field, 0, &loc, false);
            int32_t r2, c2;
            if (!sc_find_in_field(loc, r, c, 0, dx, &r2, &c2, false)) break;
            c = c2;
        }
        bool row_change = r != sr.row && (sr.behaviour & SRB_ROW_WISE);
        *code = sc_goto_field(sr.field, sr.field, r, c, 0, 0, 0);
        if (row_change && sr.started && !*code) sr.fresh = 1;
        return 1;
    }
    if (!may_leave || ((sr.behaviour & 0x80) && sr.from_keyboard)) {
        sr_beep();
        return 0;
    }
    if (sc_next_field_dir(dy, dx, code)) return 1;
    if (sr.started) *code = sr_exit_bits(sr.behaviour, SR_EXIT_LEAVE | SR_EXIT_CHANGED | SR_EXIT_NO_PLACE);
    if (!*code) sr_beep();
    return 0;
}

// ---- Home, limits and pages ----

static uint32_t sr_move_within(int32_t r, int32_t c) {
    bool row_change = r != sr.row;
    uint32_t code = sc_goto_field(sr.field, sr.field, r, c, 0, 0, 0);
    if (row_change && (sr.behaviour & SRB_ROW_WISE)) sr.fresh = 1;
    return code;
}

uint32_t sc_home() {
    SrLocation loc;
    sr_locate_field(sr.field, 0, &loc, false);
    int32_t r, c;
    if (!sc_find_in_field(loc, loc.top, loc.left, 0, 0, &r, &c, false)) return 0;
    return sr_move_within(r, c);
}

bool sr_vertical_check(int dy, uint32_t *code) {
    *code = 0;
    SrLocation loc;
    sr_locate_field(sr.field, 0, &loc, false);
    int32_t r, c;
    bool place = sc_find_in_field(loc, sr.row, sr.col, dy, 0, &r, &c, false);
    uint32_t no_place = !place && (sr.behaviour & SR_EXIT_NO_PLACE) ? (uint32_t)SR_EXIT_NO_PLACE : 0u;
    if (sm_type_class(sr.type) >= 5 && !sr_field_valid(true)) {
        if (sr.behaviour & SR_EXIT_INVALID) *code = sr_exit_bits(sr.behaviour, 7) | no_place;
        else sr_beep();
        return false;
    }
    if ((sr.behaviour & SRB_ROW_WISE) && place && sr.started) {
        *code = sr_exit_bits(sr.behaviour, SR_EXIT_LEAVE | SR_EXIT_CHANGED);
        if (*code) return false;
    }
    return true;
}

// The current field's location and extent for a limit or page key; false (with a beep) for a
// horizontal key in a number entered right to left.
static bool sr_key_extent(bool horizontal, SrLocation *loc, int32_t *rows, int32_t *cols) {
    if (horizontal && sr_is_numeric(sr.type) && (sr.behaviour & SRB_DIGITS)) {
        sr_beep();
        return false;
    }
    sr_locate_field(sr.field, 0, loc, false);
    sr_extent(*loc, rows, cols);
    return true;
}

// The limit and page keys in a sub-form field: the sub-field found from (row, col) that way;
// a beep when there is none.
static uint32_t sr_subform_move(const SrLocation &loc, int32_t row, int32_t col, int dy, int dx) {
    int32_t r, c;
    if (!sc_find_in_subform(loc, row, col, dy, dx, &r, &c, false, false)) {
        sr_beep();
        return 0;
    }
    return sr_move_within(r, c);
}

// LL RL: the leftmost or rightmost sub-field on the cursor's row; UL DL: the top or bottom row
// of sub-fields, nearest the cursor's column.
static uint32_t sc_limit_subform(const SrLocation &loc, int32_t key) {
    const int32_t FAR = SR_UNSPECIFIED;
    if (key == SRK_LL) return sr_subform_move(loc, sr.row, -FAR, 0, 1);
    if (key == SRK_RL) return sr_subform_move(loc, sr.row, FAR, 0, -1);
    if (key == SRK_UL) return sr_subform_move(loc, -FAR, sr.col, 1, 0);
    return sr_subform_move(loc, FAR, sr.col, -1, 0);
}

// LS RS US DS: the nearest sub-field a visible width or height away, or farther, that way.
static uint32_t sc_page_subform(const SrLocation &loc, int32_t key) {
    int32_t h = sr.vis_bottom - sr.vis_top + 1, w = sr.vis_right - sr.vis_left + 1;
    if (key == SRK_LS) return sr_subform_move(loc, sr.row, sr.col - w + 1, 0, -1);
    if (key == SRK_RS) return sr_subform_move(loc, sr.row, sr.col + w - 1, 0, 1);
    if (key == SRK_US) return sr_subform_move(loc, sr.row - h + 1, sr.col, -1, 0);
    return sr_subform_move(loc, sr.row + h - 1, sr.col, 1, 0);
}

uint32_t sc_limit_field(int32_t key) {
    SrLocation loc;
    int32_t rows, cols;
    if (!sr_key_extent(key == SRK_LL || key == SRK_RL, &loc, &rows, &cols)) return 0;
    if (sr_is_subform(loc)) return sc_limit_subform(loc, key);
    int32_t r = sr.row, c = sr.col;
    if (key == SRK_LL) c = loc.left;
    if (key == SRK_RL) c = loc.left + cols - 1;
    if (key == SRK_UL) r = loc.top;
    if (key == SRK_DL) r = loc.top + rows - 1;
    return sr_move_within(r, c);
}

uint32_t sc_page_field(int32_t key) {
    SrLocation loc;
    int32_t rows, cols;
    if (!sr_key_extent(key == SRK_LS || key == SRK_RS, &loc, &rows, &cols)) return 0;
    if (sr_is_subform(loc)) return sc_page_subform(loc, key);
    int32_t h = sr.vis_bottom - sr.vis_top + 1, w = sr.vis_right - sr.vis_left + 1;
    int32_t r = sr.row, c = sr.col;
    if (key == SRK_US) r = std::max(loc.top, r - h);
    if (key == SRK_DS) r = std::min(loc.top + rows - 1, r + h);
    if (key == SRK_LS) c = std::max(loc.left, c - w);
    if (key == SRK_RS) c = std::min(loc.left + cols - 1, c + w);
    return sr_move_within(r, c);
}

// ---- The mouse ----

bool sc_hit_test(int32_t row, int32_t col, int32_t *position, int32_t *frow, int32_t *fcol) {
    int32_t n = (int32_t)sr_fields.size();
    for (int32_t k = 1; k <= n; k++) {
        int32_t pos = (sr.field + k) % n;
        SrLocation loc;
        sr_locate_field(pos, 0, &loc, true);
        if (row < loc.vis_top || row > loc.vis_bottom || col < loc.vis_left || col > loc.vis_right) continue;
        int32_t r, c;
        if (!sc_find_in_field(loc, row, col, 0, 0, &r, &c, true)) continue;
        // A simple field takes the cell itself; a sub-form field the nearest sub-field.
        if (!sr_is_subform(loc) && (r != row || c != col)) continue;
        *position = pos;
        *frow = r - loc.top + 1;
        *fcol = c - loc.left + 1;
        return true;
    }
    return false;
}

bool sc_mouse_locate(int32_t row, int32_t col) {
    return sc_hit_test(row, col, &sr.mouse_field, &sr.mouse_row, &sr.mouse_col);
}

uint32_t sc_mouse_goto() {
    SrLocation loc;
    sr_locate_field(sr.mouse_field, 0, &loc, false);
    return sc_goto_field(sr.field, sr.mouse_field, loc.top + sr.mouse_row - 1, loc.left + sr.mouse_col - 1, 0, 0, 0);
}
