// The editing keys of a screen read: typing in overtype and insert mode, the destructive keys,
// Delete Item and Insert Item, Cut and Paste through the cut buffer, the digit-by-digit entry
// of a number, and Enter's move to the next line of a field. Every key works on SrState and on
// the current field's contents in ⎕SM, which are unshared first; the field is then composed
// again into the image on display and shown.
//
// Routines: sm_type_over (overstrikes, case of types 3 and 4, behaviour 65536 clearing),
// sm_type_insert, sm_backspace (DB), sm_blank_key (DP), sm_delete_item, sm_insert_item (behaviour
// 32768 pushes off), sm_cut, sm_paste, sm_type_number (digit-by-digit entry: ⎕PP, the type's
// decimals, the window, auto-tab), sm_number_edit_end, sm_next_line, sm_num_punct.
#include <algorithm>
#include <cmath>
#include <cstring>
#include <string>

#include "host/system/terminal.h"
#include "memory/pockutil.h"
#include "memory/regs.h"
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
    // Through a buffer: the copy ends with a NUL, for which the new block has no room.
    if (n) {
        std::u32string text((size_t)n, U' ');
        pk_chars_to_str32(p, text.data(), (int64_t)n);
        memcpy(ws_array_data(np), text.data(), (size_t)n * sizeof(char32_t));
    }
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
// Numeric (without behaviour 8192) and date fields are edited as texts: their contents become
// nested, one item per value, and the cursor's item a text of the window's width, made from
// what the window shows of it.
static bool sm_is_item_field() { return sm_type_class(sr.type) >= 5 && !(sr.behaviour & SRB_DIGITS); }

// The window's first column and width on the screen.
static void sm_window_columns(int32_t *left, int32_t *width) {
    SrLocation loc;
    sr_locate_path(sr.path, 0, &loc, false);
    const SmFieldEntry *e = sm_table_entry(loc.table, loc.row);
    *left = loc.level_col + e->left;
    *width = e->right - e->left + 1;
}

Word *sm_item_text() {
    Word *slot = sm_contents_slot();
    Word n = ws_array_count(ws_ptr(*slot));
    Word item = sr.row - sr.top;
    if (item < 0 || item >= n) return nullptr;
    if (ws_kind(ws_ptr(*slot)) == BK_SIMPLE) {
        // One item per value: the numbers as scalars.
        LocalRoot nested;
        roots_link(&nested, ws_word(ws_alloc_array(ET_POINTER, 1, n)));
        for (Word i = 0; i < n; i++) {
            double x = 0;
            sm_num_at(ws_ptr(*sm_contents_slot()), i, &x);
            Word *v = ws_alloc_array(ET_DOUBLE, 0, 1);
            *reinterpret_cast<double *>(ws_array_data(v)) = x;
            ws_array_data(ws_ptr(nested.value))[i] = ws_word(v);
        }
        slot = sm_contents_slot();
        ws_release(slot);
        *slot = nested.value;
        roots_unlink(&nested);
    }
    int32_t left, width;
    sm_window_columns(&left, &width);
    Word *q = ws_ptr(ws_array_data(ws_ptr(*sm_contents_slot()))[item]);
    if (ws_elem_type(q) == ET_CHAR32 && ws_rank(q) == 1 && q[3] == width && q[1] < 2) return q;
    Word *t = ws_alloc_array(ET_CHAR32, 1, width);
    char32_t *d = reinterpret_cast<char32_t *>(ws_array_data(t));
    q = ws_ptr(ws_array_data(ws_ptr(*sm_contents_slot()))[item]);
    if (sm_is_chars(q)) {
        // A text already: its characters, blank-filled to the width.
        std::u32string old(ws_array_count(q), U' ');
        pk_chars_to_str32(q, old.data(), (int64_t)old.size());
        for (int32_t k = 0; k < width; k++) d[k] = k < (int32_t)old.size() ? old[k] : U' ';
    } else {
        // A value: what the window shows on its row.
        const SmCell *image = reinterpret_cast<const SmCell *>(
            ws_array_data(ws_ptr(ws_array_data(ws_ptr(sm_screen_state()))[SMS_IMAGE])));
        int32_t cols = sm_cols();
        for (int32_t k = 0; k < width; k++) {
            int32_t c = left + k;
            d[k] = c >= 0 && c < cols && sr.row >= 0 && sr.row < sm_rows() ? (char32_t)(image[(Word)sr.row * cols + c] & 0xFFFFFFFF) : U' ';
        }
    }
    Word *items = ws_ptr(*sm_contents_slot());
    ws_release(ws_array_data(items) + item);
    ws_array_data(items)[item] = ws_word(t);
    return t;
}

// A number typed digit by digit: its keys go through sm_type_number, never through the text.
static bool sm_is_digit_field() {
    int cls = sm_type_class(sr.type);
    return cls >= 5 && cls <= 8 && (sr.behaviour & SRB_DIGITS);
}

static bool sm_edit_row(SmEditRow *out) {
    if (sm_is_digit_field()) return false;
    if (sm_is_item_field()) {
        Word *t = sm_item_text();
        int32_t left, width;
        sm_window_columns(&left, &width);
        if (!t || sr.col < left || sr.col >= left + width) return false;
        out->chars = reinterpret_cast<char32_t *>(ws_array_data(t));
        out->length = width;
        out->col = sr.col - left;
        return true;
    }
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
    if (sm_is_item_field()) {
        for (int32_t k = row.col; k < row.length; k++) row.chars[k] = U' ';
        return;
    }
    Word *p = se_unshare_content();
    char32_t *all = reinterpret_cast<char32_t *>(ws_array_data(p));
    char32_t *from = row.chars + row.col;
    char32_t *end = sr.behaviour & SRB_ROW_WISE ? row.chars + row.length : all + ws_array_count(p);
    for (char32_t *q = from; q < end; q++) *q = U' ';
}

// The character a key types in the field: case mapped for types 3 and 4, a blank below 1; in a
// numeric or date field the high minus is the minus sign.
static char32_t sm_key_char(int32_t key) {
    if (key < 1) return U' ';
    if (key == (int32_t)SR_HIGH_MINUS && sm_is_item_field()) return U'-';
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

// A numeric field takes the digits, its point and separator, the minus sign and the high minus;
// a date field any key. The key being typed (0 for the editing keys).
static int32_t sm_edit_key;
static bool sm_item_key_ok(int32_t key) {
    char32_t c = (char32_t)key;
    return key < 1 || sm_type_class(sr.type) > 8 || (c >= U'0' && c <= U'9') || c == sr.point || (sr.separator && c == sr.separator) || c == U'-' ||
           c == SR_HIGH_MINUS;
}

// The cursor's row for a key that changes the field; false (with one beep) when the field is
// protected or the cursor is not on its contents.
static bool sm_edit_start(SmEditRow *row) {
    if (!sm_may_edit()) return false;
    if (sm_is_item_field() && !sm_item_key_ok(sm_edit_key)) {
        sr_beep();
        return false;
    }
    if (sm_edit_row(row)) return true;
    sr_beep();
    return false;
}

static int sm_digit_key(int32_t key) {
    int32_t next;
    return sm_type_number(key, &next);
}

// Starts a row edit for a typed key: the key is set for the start's checks and cleared after.
// False when the field refuses the edit.
static bool sm_start_typing(int32_t key, SmEditRow *row) {
    sm_edit_key = key;
    bool ok = sm_edit_start(row);
    sm_edit_key = 0;
    return ok;
}

int sm_type_over(int32_t key) {
    if (sm_is_digit_field()) return sm_digit_key(key);
    SmEditRow row;
    if (!sm_start_typing(key, &row)) return 0;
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
    if (sm_is_digit_field()) return sm_digit_key(key);
    SmEditRow row;
    if (!sm_start_typing(key, &row)) return 0;
    if (row.chars[row.length - 1] != U' ' && !(sr.behaviour & SRB_PUSH_OFF)) {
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
    // A number typed digit by digit loses its last digit.
    if (sm_is_digit_field()) return sm_number_edit.active ? sm_digit_key(SRK_DB) : (sr_beep(), 0);
    SmEditRow row;
    if (!sm_edit_start(&row)) return 0;
    memmove(row.chars + row.col, row.chars + row.col + 1, (size_t)(row.length - row.col - 1) * sizeof(char32_t));
    row.chars[row.length - 1] = U' ';
    sm_field_refresh();
    return 1;
}

int sm_insert_item() {
    if (sm_is_digit_field()) return 0;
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
int sm_blank_key() {
    if (sm_is_digit_field()) return sm_digit_key(SRK_DP);
    return sr.insert ? sm_type_insert(0) : sm_type_over(0);
}

static void sm_set_number_item(double x);

// ---- Cut and paste ----

// The number a cut text holds with the field's punctuation: blanks around it, a minus sign,
// digits with thousands separators, one point. False when the text is not one number.
bool sm_parse_number_text(const char32_t *t, int32_t n, double *out) {
    std::string ascii;
    bool digits = false, point = false;
    for (int32_t k = 0; k < n; k++) {
        char32_t c = t[k];
        if (c == U'-' && ascii.empty() && !digits) ascii += '-';
        else if (c >= U'0' && c <= U'9') ascii += (char)c, digits = true;
        else if (c == sr.point && !point) ascii += '.', point = true;
        else if (sr.separator && c == sr.separator && digits && !point) continue;
        else return false;
    }
    if (!digits) return false;
    *out = std::strtod(ascii.c_str(), nullptr);
    return true;
}

// Cut in a number typed digit by digit: its value goes to the buffer, with the text the window
// shows, and the item is cleared.
static int sm_cut_digits() {
    if (!sm_may_edit()) return 0;
    Word *p = ws_ptr(*sm_contents_slot());
    double x = 0;
    sm_num_at(p, std::clamp<Word>(sr.row - sr.top, 0, ws_array_count(p) - 1), &x);
    int32_t left, width;
    sm_window_columns(&left, &width);
    const SmCell *image = reinterpret_cast<const SmCell *>(
        ws_array_data(ws_ptr(ws_array_data(ws_ptr(sm_screen_state()))[SMS_IMAGE])));
    int32_t n = 0;
    for (int32_t k = 0; k < width && n < SM_CUT_MAX && left + k < sm_cols(); k++) {
        char32_t ch = (char32_t)(image[(Word)sr.row * sm_cols() + left + k] & 0xFFFFFFFF);
        if (ch != U' ' || n) sm_cut_buffer.chars[n++] = ch;
    }
    while (n && sm_cut_buffer.chars[n - 1] == U' ') n--;
    sm_cut_buffer.count = n;
    sm_cut_buffer.number = x;
    sm_cut_buffer.has_number = true;
    sm_number_edit_end();
    sm_set_number_item(0);
    sm_field_refresh();
    return 1;
}

int sm_cut() {
    if (sm_is_digit_field()) return sm_cut_digits();
    SmEditRow row;
    if (!sm_edit_start(&row)) return 0;
    int32_t end = std::min(row.length, row.col + (sr.vis_right - sr.col) + 1);
    int32_t from = row.col;
    bool text_only = sm_type_class(sr.type) < 5;
    if (!text_only) {
        // Numbers and dates go without their outer blanks.
        while (from < end && row.chars[from] == U' ') from++;
        while (end > from && row.chars[end - 1] == U' ') end--;
    }
    int32_t n = std::min(end - from, SM_CUT_MAX);
    memcpy(sm_cut_buffer.chars, row.chars + from, (size_t)n * sizeof(char32_t));
    sm_cut_buffer.count = n;
    sm_cut_buffer.has_number = !text_only && sm_parse_number_text(sm_cut_buffer.chars, n, &sm_cut_buffer.number);
    int32_t blank_end = std::min(row.length, row.col + (sr.vis_right - sr.col) + 1);
    for (int32_t k = row.col; k < blank_end; k++) row.chars[k] = U' ';
    sm_field_refresh();
    return 1;
}

int sm_paste() {
    int cls = sm_type_class(sr.type);
    bool number = sm_cut_buffer.has_number;
    if (cls >= 5 && cls <= 8 && !number) {
        // A numeric field takes only a number.
        sr_beep();
        return 0;
    }
    if (sr.behaviour & SRB_PROTECTED) return sm_may_edit();
    if (cls >= 5 && cls <= 8 && (sr.behaviour & SRB_DIGITS)) {
        sm_set_number_item(sm_cut_buffer.number);
        sm_field_refresh();
        return 1;
    }
    if (cls == 9 && number && sm_cut_buffer.number >= 0 && sm_cut_buffer.number == std::floor(sm_cut_buffer.number) &&
        sm_cut_buffer.number <= SM_DAY_MAX) {
        // A date field takes a non-negative whole number as its day number.
        sm_set_date_item(sm_cut_buffer.number);
        sm_field_refresh();
        return 1;
    }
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
    SrLocation at;
    sr_locate_path(sr.path, 0, &at, false);
    if (sm_kind_elem(sm_table_entry(at.table, at.row)->kind) == ET_POINTER) {
        // A sub-form field: the nearest sub-field below.
        int32_t r, c;
        if (!sc_find_in_subform(at, sr.row, sr.col, 1, 0, &r, &c, true, false)) return false;
        sr.row = r;
        sr.col = c;
        return true;
    }
    Word *p = ws_ptr(*sm_contents_slot());
    bool values = sm_type_class(sr.type) >= 5;
    Word rows = values ? ws_array_count(p) : ws_rank(p) == 2 ? p[3] : 1;
    if (sr.row - sr.top + 1 >= rows) return false;
    sm_number_edit_end();
    sr.row++;
    if (!values) {
        sr.col = sr.vis_left;
        return true;
    }
    // The next value, at its first digit (the fixed column of a number entered right to left).
    SrLocation loc;
    sr_locate_path(sr.path, 0, &loc, false);
    int32_t r, c;
    if (sr.behaviour & SRB_DIGITS) {
        if (sc_find_in_field(loc, sr.row, sr.col, 0, 0, &r, &c, false)) sr.col = c;
        return true;
    }
    int32_t left, width;
    sm_window_columns(&left, &width);
    const SmCell *image = reinterpret_cast<const SmCell *>(
        ws_array_data(ws_ptr(ws_array_data(ws_ptr(sm_screen_state()))[SMS_IMAGE])));
    sr.col = left;
    for (int32_t k = 0; k < width && sr.row < sm_rows(); k++) {
        char32_t ch = (char32_t)(image[(Word)sr.row * sm_cols() + left + k] & 0xFFFFFFFF);
        if (ch != U' ') {
            sr.col = left + k;
            break;
        }
    }
    return true;
}

// ---- Digit-by-digit entry (numeric fields with behaviour 8192) ----

// The current field's entry in its table.
static SmFieldEntry *sm_current_entry() {
    SrLocation loc;
    sr_locate_path(sr.path, 0, &loc, false);
    return sm_table_entry(loc.table, loc.row);
}

// Stores x as the cursor's item of the numeric or date contents: in simple contents (made a
// private array of doubles, of integers for the day numbers of a date field, which ⎕SM takes
// only whole) or, nested, as the item itself; a numeric field is measured again.
static void sm_set_number_item(double x) {
    bool date = sm_type_class(sr.type) > 8;
    int et = date ? ET_INT32 : ET_DOUBLE;
    auto put = [date](Word *a, Word i, double v) {
        if (date) reinterpret_cast<int32_t *>(ws_array_data(a))[i] = (int32_t)v;
        else reinterpret_cast<double *>(ws_array_data(a))[i] = v;
    };
    Word *slot = sm_contents_slot();
    Word n = ws_array_count(ws_ptr(*slot));
    Word item = std::clamp<Word>(sr.row - sr.top, 0, n - 1);
    if (ws_kind(ws_ptr(*slot)) == BK_SIMPLE) {
        Word *p = ws_ptr(*slot);
        int rank = ws_rank(p);
        Word *np = ws_alloc_array(et, rank, n);
        slot = sm_contents_slot();
        p = ws_ptr(*slot);
        for (int k = 0; k < rank; k++) np[3 + k] = p[3 + k];
        for (Word i = 0; i < n; i++) {
            double v = 0;
            sm_num_at(p, i, &v);
            put(np, i, v);
        }
        put(np, item, x);
        ws_release(slot);
        *slot = ws_word(np);
    } else {
        Word *v = ws_alloc_array(et, 0, 1);
        put(v, 0, x);
        Word *items = ws_ptr(*sm_contents_slot());
        ws_release(ws_array_data(items) + item);
        ws_array_data(items)[item] = ws_word(v);
    }
    if (sm_type_class(sr.type) > 8) return;
    SmFieldEntry *e = sm_current_entry();
    sm_measure_numbers(ws_ptr(*sm_contents_slot()), sr.type, sr.behaviour, e->right - e->left + 1, e);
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

void sm_set_date_item(double day) {
    int32_t col = sr.col;
    sm_set_number_item(day);
    sr.col = col;
}
