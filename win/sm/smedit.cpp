// The editing keys of a screen read: typing in overtype and insert mode, the destructive keys,
// Delete Item and Insert Item, Cut and Paste through the cut buffer, the digit-by-digit entry
// of a number, and Enter's move to the next line of a field. Every key works on SrState and on
// the current field's contents in ⎕SM, which are unshared first; the field is then composed
// again into the image on display and shown.
#include <algorithm>
#include <cmath>
#include <cstring>

#include "host/terminal.h"
#include "memory/pockutil.h"
#include "session/overstrike.h"
#include "sm/sm.h"
#include "sm/srstate.h"
#include "sysfns/casemap.h"
#include "sysfns/sysvar.h"

SrState sr;
std::vector<SrPath> sr_fields;
std::vector<uint8_t> sr_changed_fields;
SmCutBuffer sm_cut_buffer;
SmNumberEdit sm_number_edit;
uint64_t sr_beeps;

static void sr_bell_terminal() {
    terminal_write("\a", 1);
    terminal_flush();
}
void (*sr_bell)() = sr_bell_terminal;

void sr_beep() {
    if (!sr.started) return;
    sr_beeps++;
    sr_bell();
}

void sm_num_punct(int type, char32_t *point, char32_t *separator) {
    int cls = sm_type_class(type);
    *point = cls == 7 || cls == 8 ? U',' : U'.';
    *separator = cls == 6 ? U',' : cls == 8 ? U'.' : 0;
}

// ---- The form and the field's contents ----

static Word *sm_contents_slot() { return sr_contents_slot(); }

// The current field's text contents as a private array of 32-bit characters of the same shape.
static Word *se_unshare_content() {
    Word *slot = sm_contents_slot();
    Word *p = ws_ptr(*slot);
    if (ws_elem_type(p) == ET_CHAR32 && p[1] < 2) return p;
    int rank = ws_rank(p);
    Word n = ws_array_count(p);
    Word *np = ws_alloc_array(ET_CHAR32, rank, n);
    slot = sm_contents_slot();
    p = ws_ptr(*slot);
    for (int k = 0; k < rank; k++) np[3 + k] = p[3 + k];
    if (n) pk_chars_to_str32(p, reinterpret_cast<char32_t *>(ws_array_data(np)), (int64_t)n);
    ws_release(slot);
    *slot = ws_word(np);
    return np;
}

// The cursor's row of the text contents: its characters (unshared), its length and the cursor's
// column in it; null when the cursor is not on the contents.
struct SmEditRow {
    char32_t *chars;
    int32_t length, col;
};
static bool sm_edit_row(SmEditRow *out) {
    Word *p = se_unshare_content();
    int rank = ws_rank(p);
    Word rows = rank == 2 ? p[3] : 1, cols = rank == 0 ? 1 : p[3 + rank - 1];
    Word r = sr.row - sr.top, c = sr.col - sr.left;
    if (r < 0 || r >= rows || c < 0 || c >= cols) return false;
    out->chars = reinterpret_cast<char32_t *>(ws_array_data(p)) + r * cols;
    out->length = (int32_t)cols;
    out->col = (int32_t)c;
    return true;
}

// ---- Typing into a text field ----

// Behaviour 65536 on the first key after entering: the rest of the field (of the row when
// row-wise) is blanked.
static void sm_clear_first(const SmEditRow &row) {
    if (!sr.fresh || !(sr.behaviour & SRB_CLEAR_FIRST)) return;
    sr.fresh = 0;
    Word *p = se_unshare_content();
    char32_t *all = reinterpret_cast<char32_t *>(ws_array_data(p));
    char32_t *from = row.chars + row.col;
    char32_t *end = sr.behaviour & SRB_ROW_WISE ? row.chars + row.length : all + ws_array_count(p);
    for (char32_t *q = from; q < end; q++) *q = U' ';
}

// The character a key types in the field: case mapped for types 3 and 4, a blank below 1.
static char32_t sm_key_char(int32_t key) {
    if (key < 1) return U' ';
    int cls = sm_type_class(sr.type);
    if (cls == 3 || cls == 4) return (char32_t)case_map_char((uint32_t)key, cls == 3);
    return (char32_t)key;
}

// The cursor one place right along the row, when the row goes on.
static void sm_step_right(const SmEditRow &row) {
    if (row.col + 1 < row.length) sr.col++;
}

// Whether a key may change the field; beeps when it may not.
static bool sm_may_edit() {
    if (sr.behaviour & SRB_PROTECTED) {
        sr_beep();
        return false;
    }
    return true;
}

// The cursor's row for a key that changes the field; false (with one beep) when the field is
// protected or the cursor is not on its contents.
static bool sm_edit_start(SmEditRow *row) {
    if (!sm_may_edit()) return false;
    if (sm_edit_row(row)) return true;
    sr_beep();
    return false;
}

int sm_type_over(int32_t key) {
    SmEditRow row;
    if (!sm_edit_start(&row)) return 0;
    sm_clear_first(row);
    char32_t c = sm_key_char(key), &cell = row.chars[row.col];
    char32_t struck = c == U' ' ? 0 : overstrike_chars(cell, c);
    cell = struck ? struck : c;
    sr.fresh = 0;
    sm_step_right(row);
    sm_field_refresh();
    return 1;
}

// Opens a blank at the cursor: the row's last character must be a blank, or behaviour 32768
// pushes it off. Answers false (nothing changed) when there is no room.
static bool sm_open_blank(const SmEditRow &row) {
    if (row.chars[row.length - 1] != U' ' && !(sr.behaviour & SRB_PUSH_OFF)) return false;
    memmove(row.chars + row.col + 1, row.chars + row.col, (size_t)(row.length - row.col - 1) * sizeof(char32_t));
    row.chars[row.col] = U' ';
    return true;
}

int sm_type_insert(int32_t key) {
    SmEditRow row;
    if (!sm_may_edit()) return 0;
    if (!sm_edit_row(&row) || (row.chars[row.length - 1] != U' ' && !(sr.behaviour & SRB_PUSH_OFF))) {
        sr_beep();
        return 0;
    }
    sm_clear_first(row);
    sm_open_blank(row);
    row.chars[row.col] = sm_key_char(key);
    sr.fresh = 0;
    sm_step_right(row);
    sm_field_refresh();
    return 1;
}

// ---- Delete and insert ----

int sm_delete_item() {
    SmEditRow row;
    if (!sm_edit_start(&row)) return 0;
    memmove(row.chars + row.col, row.chars + row.col + 1, (size_t)(row.length - row.col - 1) * sizeof(char32_t));
    row.chars[row.length - 1] = U' ';
    sm_field_refresh();
    return 1;
}

int sm_insert_item() {
    SmEditRow row;
    if (!sm_may_edit()) return 0;
    if (!sm_edit_row(&row) || !sm_open_blank(row)) {
        sr_beep();
        return 0;
    }
    sm_field_refresh();
    return 1;
}

// Destructive Backspace: the cursor one place left, then Delete Item there in insert mode, a
// blank typed there in overtype mode (the cursor staying on it).
int sm_backspace() {
    if (!sm_may_edit()) return 0;
    if (sr.col <= sr.left || sr.col <= sr.vis_left) {
        sr_beep();
        return 0;
    }
    sr.col--;
    if (sr.insert) return sm_delete_item();
    int32_t col = sr.col;
    int changed = sm_type_over(0);
    sr.col = col;
    return changed;
}

// Destructive Space: a blank typed in the current mode.
int sm_blank_key() { return sr.insert ? sm_type_insert(0) : sm_type_over(0); }

// ---- Cut and paste ----

int sm_cut() {
    SmEditRow row;
    if (!sm_edit_start(&row)) return 0;
    int32_t end = std::min(row.length, row.col + (sr.vis_right - sr.col) + 1);
    int32_t n = std::min(end - row.col, SM_CUT_MAX);
    memcpy(sm_cut_buffer.chars, row.chars + row.col, (size_t)n * sizeof(char32_t));
    for (int32_t k = 0; k < n; k++) row.chars[row.col + k] = U' ';
    sm_cut_buffer.count = n;
    sm_cut_buffer.has_number = false;
    sm_field_refresh();
    return 1;
}

int sm_paste() {
    SmEditRow row;
    if (!sm_edit_start(&row)) return 0;
    int32_t n = sm_cut_buffer.count, room = row.length - row.col;
    if (sr.insert && !(sr.behaviour & SRB_PUSH_OFF)) {
        int32_t blanks = 0;
        while (blanks < room && row.chars[row.length - 1 - blanks] == U' ') blanks++;
        room = blanks;
    }
    if (n > room) {
        sr_beep();
        return 0;
    }
    if (sr.insert) {
        memmove(row.chars + row.col + n, row.chars + row.col, (size_t)(row.length - row.col - n) * sizeof(char32_t));
        memcpy(row.chars + row.col, sm_cut_buffer.chars, (size_t)n * sizeof(char32_t));
    } else {
        int32_t end = std::min(row.length, row.col + (sr.vis_right - sr.col) + 1);
        memcpy(row.chars + row.col, sm_cut_buffer.chars, (size_t)n * sizeof(char32_t));
        for (int32_t k = row.col + n; k < end; k++) row.chars[k] = U' ';
    }
    sm_field_refresh();
    return 1;
}

// ---- Enter inside a text field ----

bool sm_next_line() {
    Word *p = ws_ptr(*sm_contents_slot());
    Word rows = ws_rank(p) == 2 ? p[3] : 1;
    if (sr.row - sr.top + 1 >= rows) return false;
    sr.row++;
    sr.col = sr.vis_left;
    return true;
}

// ---- Digit-by-digit entry (numeric fields with behaviour 8192) ----

// The current field's entry in its table.
static SmFieldEntry *sm_current_entry() {
    SrLocation loc;
    sr_locate_path(sr.path, 0, &loc, false);
    return sm_table_entry(loc.table, loc.row);
}

// Stores x as the cursor's item of the numeric contents (a private array of doubles) and
// measures the field again.
static void sm_set_number_item(double x) {
    Word *slot = sm_contents_slot();
    Word *p = ws_ptr(*slot);
    int rank = ws_rank(p);
    Word n = ws_array_count(p);
    Word *np = ws_alloc_array(ET_DOUBLE, rank, n);
    slot = sm_contents_slot();
    p = ws_ptr(*slot);
    for (int k = 0; k < rank; k++) np[3 + k] = p[3 + k];
    double *d = reinterpret_cast<double *>(ws_array_data(np));
    for (Word i = 0; i < n; i++)
        if (!sm_num_at(p, i, d + i)) d[i] = 0;
    Word item = std::clamp<Word>(sr.row - sr.top, 0, n - 1);
    d[item] = x;
    ws_release(slot);
    *slot = ws_word(np);
    SmFieldEntry *e = sm_current_entry();
    sm_measure_numbers(np, sr.type, sr.behaviour, e->right - e->left + 1, e);
}

int sm_type_number(int32_t key, int32_t *next) {
    *next = SRK_NONE;
    if (!sm_may_edit()) return 0;
    SmNumberEdit &ne = sm_number_edit;
    char32_t c = key == (int32_t)SR_HIGH_MINUS ? U'-' : (char32_t)key;
    bool digit = key > 0 && c >= U'0' && c <= U'9', minus = key > 0 && c == U'-', point = key > 0 && c == sr.point;
    if (!digit && !minus && !point && key != SRK_DB) {
        sr_beep();
        return 0;
    }
    int32_t decimals = sr.type >= 10 ? sr.type % 10 : -1;
    int32_t width = sr.vis_right - sr.vis_left + 1;
    SmNumberEdit was = ne;
    if (!ne.active) {
        if (key == SRK_DB) {
            sr_beep();
            return 0;
        }
        ne = SmNumberEdit{true, minus, point, digit ? 1 : 0, 0, digit ? (double)(c - U'0') : 0, sr.row - sr.top};
    } else if (minus || (point && ne.point)) {
        sr_beep();
        return 0;
    } else if (point) {
        ne.point = true;
    } else if (key == SRK_DB) {
        if (ne.dec_digits) ne.dec_digits--, ne.value = std::floor(ne.value / 10);
        else if (ne.point) ne.point = false;
        else if (ne.int_digits) ne.int_digits--, ne.value = std::floor(ne.value / 10);
        else ne.minus = false;
    } else {
        bool full = ne.int_digits + ne.dec_digits >= sr.pp ||
                    (ne.point ? decimals >= 0 && ne.dec_digits == decimals
                              : decimals > 0 && ne.int_digits + 1 + decimals > sr.pp);
        if (full) {
            sr_beep();
            return 0;
        }
        (ne.point ? ne.dec_digits : ne.int_digits)++;
        ne.value = ne.value * 10 + (c - U'0');
    }
    // The sign, the digits and the point (with zeros for the decimals not yet typed) must fit.
    int32_t shown_dec = std::max(ne.dec_digits, std::max(decimals, 0));
    int32_t needed = ne.minus + std::max(ne.int_digits, 1) + (ne.point || shown_dec ? 1 + shown_dec : 0);
    if (needed > width) {
        ne = was;
        sr_beep();
        return 0;
    }
    sm_set_number_item((ne.minus ? -ne.value : ne.value) / std::pow(10.0, ne.dec_digits));
    bool filled = needed == width || (decimals > 0 && ne.dec_digits == decimals);
    if (filled && (sr.behaviour & SRB_AUTO_TAB)) *next = SRK_TB;
    sr.fresh = 0;
    sm_field_refresh();
    return 1;
}

void sm_number_edit_end() { sm_number_edit.active = false; }
