// ⎕SM assignment: every cell of the new matrix is checked, the rows are compiled into an
// SmFieldTable (sub-forms into tables of their own), and the screen is rebuilt. The first bad
// cell stops the assignment: the old value, table and screen are left as they were, since
// nothing is stored before the whole form has passed. Rows are read from the last to the first
// and each row from its last column down.
//
// The matrix is changed only where the check must (made a matrix, made nested, contents
// case-mapped or copied): every change is made on private copies, so arrays shared with other
// names are never written.
//
// Routines: sm_make_value (the system-variable builder: default form, validation, the image
// composed before anything is replaced, floating and decimal exceptions as DOMAIN ERROR),
// sm_validate with its cell readers and the checks of contents, types, dates and attributes, case
// mapping of types 3 and 4.
#include <cmath>
#include <cstring>

#include "decimal/decimal.h"
#include "err.h"
#include "files/trans.h"
#include "kernels/fpx.h"
#include "memory/convert.h"
#include "memory/pockutil.h"
#include "memory/regs.h"
#include "memory/unicode.h"
#include "names/ns.h"
#include "names/external/term.h"
#include "sm/sm.h"
#include "sysfns/casemap.h"
#include "sysfns/sysvar.h"

int32_t sm_precision = 10;

static const char SM_SOURCE[] = "quadsm";
enum SmAssignLine {
    SML_RANK = 101, SML_LENGTH, SML_LIMIT, SML_DOMAIN, SML_NONCE, SML_CONTENTS_RANK,
    SML_POSITION, SML_MISMATCH, SML_UNRECOGNISED, SML_ATTR_RANK, SML_ATTR_LENGTH,
    SML_TOO_MANY_COLUMNS, SML_SIZE, SML_DEPTH, SML_FORMAT_FILE, SML_EXCEPTION, SML_RANGE,
};

[[noreturn]] static void sm_fail(uint32_t en, int line) { err_raise(en, 0, 0, SM_SOURCE, line); }

// ---- Reading cells ----

bool sm_num_at(const Word *p, Word i, double *x) {
    if (ws_kind(p) != BK_SIMPLE) return false;
    const uint8_t *d = reinterpret_cast<const uint8_t *>(ws_array_data(const_cast<Word *>(p)));
    switch (ws_elem_type(p)) {
    case ET_BOOL: *x = (d[i >> 3] >> (7 - (i & 7))) & 1; return true;
    case ET_INT8: *x = reinterpret_cast<const int8_t *>(d)[i]; return true;
    case ET_INT16: *x = reinterpret_cast<const int16_t *>(d)[i]; return true;
    case ET_INT32: *x = reinterpret_cast<const int32_t *>(d)[i]; return true;
    case ET_INT64: *x = (double)reinterpret_cast<const int64_t *>(d)[i]; return true;
    case ET_DOUBLE: *x = reinterpret_cast<const double *>(d)[i]; return true;
    case ET_DEC128:
        // Beyond the doubles: the overflow flag is up, and the assignment fails on it.
        *x = dec_to_double_unchecked(reinterpret_cast<const decQuad *>(d) + i);
        if (!std::isfinite(*x)) *x = 0;
        return true;
    default: return false;
    }
}

bool sm_is_chars(const Word *p) { return ws_kind(p) == BK_SIMPLE && ws_is_char_type(ws_elem_type(p)); }

static bool sm_is_numeric(const Word *p) {
    double x;
    return ws_kind(p) == BK_SIMPLE && (ws_array_count(p) == 0 ? !sm_is_chars(p) &&
           ws_elem_type(p) != ET_POINTER : sm_num_at(p, 0, &x));
}

// The first item of a cell as a 32-bit integer; DOMAIN ERROR for anything but a whole number.
static int32_t sm_int_value(Word v) {
    if (!ws_is_block(v)) sm_fail(EN_DOMAIN, SML_DOMAIN);
    Word *p = ws_ptr(v);
    double x = 0;
    if (ws_kind(p) != BK_SIMPLE || sm_is_chars(p) || ws_elem_type(p) == ET_COMPLEX ||
        ws_elem_type(p) == ET_RATIONAL)
        sm_fail(EN_DOMAIN, SML_DOMAIN);
    if (ws_array_count(p) && !sm_num_at(p, 0, &x)) sm_fail(EN_DOMAIN, SML_DOMAIN);
    if (x != std::floor(x) || x < INT32_MIN || x > INT32_MAX) sm_fail(EN_DOMAIN, SML_DOMAIN);
    return (int32_t)x;
}

// A scalar cell as a 32-bit integer: RANK ERROR for any other rank.
static int32_t sm_scalar_int(Word v) {
    if (ws_is_block(v) && ws_rank(ws_ptr(v)) != 0) sm_fail(EN_RANK, SML_RANK);
    return sm_int_value(v);
}

// Column 8 against the contents: rank and shape unless a scalar; answers the first item.
static int32_t sm_check_attrs(Word attrs, Word contents) {
    if (!ws_is_block(attrs)) sm_fail(EN_DOMAIN, SML_DOMAIN);
    Word *a = ws_ptr(attrs), *c = ws_ptr(contents);
    int r = ws_rank(a);
    if (r != 0) {
        if (r != ws_rank(c)) sm_fail(SM_EN_ATTR_RANK, SML_ATTR_RANK);
        for (int k = 0; k < r; k++)
            if (a[3 + k] != c[3 + k]) sm_fail(SM_EN_ATTR_LENGTH, SML_ATTR_LENGTH);
    }
    return sm_int_value(attrs);
}

// ---- Contents ----

// Rows and columns of an array taken as a matrix.
static void sm_as_matrix(const Word *p, Word *rows, Word *cols) {
    int r = ws_rank(p);
    *rows = r == 2 ? p[3] : 1;
    *cols = r == 0 ? 1 : p[3 + r - 1];
}

// Maps the characters of the simple character array in *slot to upper or lower case on a
// private copy; 32-bit characters when an image does not fit the array's width.
static void sm_case_map(Word *slot, int upper) {
    Word *p = ws_ptr(*slot);
    Word n = ws_array_count(p);
    int type = ws_elem_type(p);
    uint32_t max = type == ET_CHAR8 ? 0xFF : type == ET_CHAR16 ? 0xFFFF : 0x10FFFF;
    bool widen = type == ET_CHARAV;
    for (Word i = 0; i < n && !widen; i++) widen = case_map_char(char_at(p, i), upper) > max;
    if (widen) {
        chars_convert_type(slot, ET_CHAR32, 0);
        type = ET_CHAR32;
    }
    ws_unshare(slot);
    p = ws_ptr(*slot);
    void *d = ws_array_data(p);
    for (Word i = 0; i < n; i++) {
        uint32_t c = case_map_char(char_at(p, i), upper);
        switch (type) {
        case ET_CHAR8: static_cast<uint8_t *>(d)[i] = (uint8_t)c; break;
        case ET_CHAR16: static_cast<char16_t *>(d)[i] = (char16_t)c; break;
        default: static_cast<char32_t *>(d)[i] = c; break;
        }
    }
}

// Numeric contents: simple numbers of rank 0 or 1 or a one-column matrix, or a nested array
// whose items are numeric scalars or texts (rank 0 or 1).
static bool sm_numeric_fits(const Word *p) {
    if (ws_kind(p) == BK_SIMPLE) {
        if (ws_elem_type(p) == ET_COMPLEX || ws_elem_type(p) == ET_RATIONAL) return false;
        return ws_rank(p) < 2 || p[4] == 1;
    }
    Word n = ws_array_count(p);
    for (Word i = 0; i < n; i++) {
        Word v = ws_array_data(const_cast<Word *>(p))[i];
        if (!ws_is_block(v)) return false;
        Word *q = ws_ptr(v);
        if (ws_kind(q) != BK_SIMPLE || ws_rank(q) > 1) return false;
        if (!sm_is_chars(q) && (ws_rank(q) != 0 || !sm_is_numeric(q))) return false;
    }
    return true;
}

// A day number item: a non-negative whole number at most SM_DAY_MAX.
static bool sm_day_fits(double x) { return x >= 0 && x == std::floor(x); }

// Date contents: whole non-negative numbers (scalars when nested), no floating-point array;
// classic characters are let through.
static void sm_check_date(const Word *p, int type) {
    if (fmt_status != FMT_LOADED) sm_fail((uint32_t)fmt_status, SML_FORMAT_FILE);
    if (!fmt_entry_text(-422 - type)) sm_fail(SM_EN_UNRECOGNISED, SML_UNRECOGNISED);
    if (ws_kind(p) == BK_SIMPLE) {
        int et = ws_elem_type(p);
        if (et == ET_CHARAV) return;
        if (et == ET_DOUBLE || et == ET_COMPLEX || et == ET_DEC128 || et == ET_RATIONAL || sm_is_chars(p))
            sm_fail(SM_EN_TYPE_MISMATCH, SML_MISMATCH);
        Word n = ws_array_count(p);
        double x;
        for (Word i = 0; i < n; i++)
            if (!sm_num_at(p, i, &x) || !sm_day_fits(x)) sm_fail(SM_EN_TYPE_MISMATCH, SML_MISMATCH);
        return;
    }
    Word n = ws_array_count(p);
    for (Word i = 0; i < n; i++) {
        Word v = ws_array_data(const_cast<Word *>(p))[i];
        Word *q = ws_is_block(v) ? ws_ptr(v) : nullptr;
        double x;
        if (q && ws_kind(q) == BK_SIMPLE && ws_elem_type(q) == ET_CHARAV) continue;
        if (!q || ws_kind(q) != BK_SIMPLE || ws_rank(q) != 0 || ws_elem_type(q) == ET_DOUBLE ||
            ws_elem_type(q) == ET_DEC128 || !sm_num_at(q, 0, &x) || !sm_day_fits(x))
            sm_fail(SM_EN_TYPE_MISMATCH, SML_MISMATCH);
    }
}

// The type against the contents in *slot; answers whether the contents were replaced.
static bool sm_check_type(Word *slot, int type, int32_t behaviour) {
    if (type > 99 || type < 0) sm_fail(SM_EN_UNRECOGNISED, SML_UNRECOGNISED);
    int cls = sm_type_class(type);
    Word *p = ws_ptr(*slot);
    bool chars = sm_is_chars(p);
    switch (cls) {
    case 0: return false;
    case 2: sm_fail(SM_EN_UNRECOGNISED, SML_UNRECOGNISED);
    case 1: case 3: case 4:
        if (!chars) sm_fail(SM_EN_TYPE_MISMATCH, SML_MISMATCH);
        if (type == 3 || type == 4) {
            sm_case_map(slot, type == 3);
            return true;
        }
        return false;
    case 9:
        sm_check_date(p, type);
        return false;
    default:
        if ((behaviour & SM_DIGIT_ENTRY) && chars) sm_fail(SM_EN_TYPE_MISMATCH, SML_MISMATCH);
        if (!sm_numeric_fits(p)) sm_fail(SM_EN_TYPE_MISMATCH, SML_MISMATCH);
        // Floating contents get a copy of their own, which the screen read may later edit.
        if (ws_kind(p) == BK_SIMPLE && ws_elem_type(p) == ET_DOUBLE && p[1] > 1) {
            ws_unshare(slot);
            return true;
        }
        return false;
    }
}

// A row's numbers in and out of the contents check.
struct SmRowCheck {
    int type;
    int32_t behaviour, height, width;
};

// Checks the contents in *slot for the row and fills the entry (kind element bits, format);
// answers whether the contents were replaced. The table is held in *table (it may move).
static bool sm_check_contents(Word *slot, SmRowCheck *row, Word *table, int i, int depth) {
    Word *p = ws_ptr(*slot);
    int kind = ws_kind(p);
    if (kind != BK_SIMPLE && kind != BK_NESTED) sm_fail(SM_EN_TYPE_MISMATCH, SML_MISMATCH);
    if (ws_rank(p) > 2) sm_fail(SM_EN_CONTENTS_RANK, SML_CONTENTS_RANK);
    bool nested = kind == BK_NESTED;
    bool subform = (nested && row->type < 5) ||
                   (ws_rank(p) == 2 && p[4] >= 3 && !sm_is_chars(p) && sm_is_numeric(p));
    if (subform) {
        if (depth + 1 > SM_MAX_DEPTH) sm_fail(EN_LIMIT, SML_DEPTH);
        Word before = *slot;
        Word sub = sm_validate(slot, &row->height, &row->width, false, depth + 1);
        SmFieldEntry *e = sm_table_entry(ws_ptr(*table), i);
        e->format.subform = sub;  // the table's reference moves into the entry
        e->kind = (e->kind & ~15u) | ET_POINTER;
        ws_ptr(*table)[2] += (Word)1 << 16;
        return *slot != before;
    }
    Word rows, cols;
    sm_as_matrix(p, &rows, &cols);
    if (rows * cols == 0) sm_fail(EN_NONCE, SML_NONCE);
    bool changed = sm_check_type(slot, row->type, row->behaviour);
    p = ws_ptr(*slot);
    SmFieldEntry *e = sm_table_entry(ws_ptr(*table), i);
    if (row->type < 5 && sm_is_chars(p)) {
        e->kind = (e->kind & ~15u) | (uint32_t)ws_elem_type(p);
        if (!row->height) row->height = (int32_t)rows;
        if (!row->width) row->width = (int32_t)cols;
        return changed;
    }
    if (ws_rank(p) == 2 && cols > 1) sm_fail(SM_EN_TOO_MANY_COLUMNS, SML_TOO_MANY_COLUMNS);
    Word items = rows * cols;
    int32_t measured;
    if (row->type < 90) {
        if (nested && (row->behaviour & SM_DIGIT_ENTRY)) sm_fail(SM_EN_TYPE_MISMATCH, SML_MISMATCH);
        if (row->type == 0) {
            row->type = 5;
            changed |= sm_check_type(slot, 5, row->behaviour);
            p = ws_ptr(*slot);
        }
        e = sm_table_entry(ws_ptr(*table), i);
        measured = sm_measure_numbers(p, row->type, row->behaviour, row->width, e);
        e->kind = (e->kind & ~15u) | (nested ? 9u : (uint32_t)ws_elem_type(p));
    } else {
        measured = sm_date_width(p, row->type);
        e->kind = (e->kind & ~15u) | (uint32_t)ws_elem_type(p);
    }
    if (!row->height) row->height = (int32_t)items;
    if (!row->width) row->width = measured;
    if (row->type < 90 && (row->behaviour & SM_DIGIT_ENTRY) && row->width <= e->format.num.places)
        sm_fail(SM_EN_SIZE, SML_SIZE);
    return changed;
}

// ---- The form ----

// A vector made a one-row matrix of the same items (↑,↓). A nested one keeps its prototype.
static void sm_vector_to_row(Word *form) {
    Word *p = ws_ptr(*form);
    Word n = ws_array_count(p);
    int type = ws_elem_type(p);
    bool nested = ws_kind(p) == BK_NESTED;
    Word *m = pk_alloc_matrix(type, 1, n);
    p = ws_ptr(*form);
    size_t bytes = type == ET_BOOL ? (size_t)(n + 7) / 8
                 : (size_t)(nested && n == 0 ? 1 : n) * ElementTypeInfoTable[type].size;
    memcpy(ws_array_data(m), ws_array_data(p), bytes);
    if (nested) ws_add_child_refs(m);
    slot_release(form);
    *form = ws_word(m);
}

Word sm_validate(Word *form, int32_t *out_height, int32_t *out_width, bool full, int depth) {
    if (!ws_is_block(*form)) sm_fail(EN_DOMAIN, SML_DOMAIN);
    Word *p = ws_ptr(*form);
    if (ws_kind(p) != BK_SIMPLE && ws_kind(p) != BK_NESTED) sm_fail(EN_DOMAIN, SML_DOMAIN);
    if (full && ws_rank(p) == 1) {
        sm_vector_to_row(form);
        p = ws_ptr(*form);
    }
    if (ws_rank(p) != 2) sm_fail(EN_RANK, SML_RANK);
    Word rows = p[3], cols = p[4];
    if (cols < SM_MIN_COLS || cols > SM_MAX_COLS) sm_fail(EN_LENGTH, SML_LENGTH);
    if (rows > SM_MAX_ROWS) sm_fail(EN_LIMIT, SML_LIMIT);
    if (ws_kind(p) == BK_SIMPLE) {
        if (sm_is_chars(p) || !sm_is_numeric(p)) sm_fail(EN_DOMAIN, SML_DOMAIN);
        pk_make_nested(form);
    }
    LocalRoot table;
    roots_link(&table, ws_word(sm_table_new((int)rows, (int)cols)));
    int32_t screen_rows = full ? sm_rows() : 0, screen_cols = full ? sm_cols() : 0;
    int32_t max_bottom = -1, max_right = -1;
    int32_t next_top = INT32_MAX, next_left = INT32_MAX;
    bool ordered = true, unshared = false;
    for (Word r = rows - 1; r >= 0; r--) {
        Word *cell = ws_array_data(ws_ptr(*form)) + r * cols;
        int32_t v[SM_MAX_COLS] = {0};
        for (Word c = cols - 1; c >= 1; c--) {
            switch (c) {
            case 7: v[c] = sm_check_attrs(cell[7], cell[0]); break;
            case 1: case 2:
                if (ws_is_block(cell[c]) && ws_rank(ws_ptr(cell[c])) != 0) sm_fail(EN_RANK, SML_RANK);
                v[c] = sm_int_value(cell[c]);
                break;
            default: v[c] = sm_scalar_int(cell[c]); break;
            }
        }
        // Positions are worked out in 64 bits: the cells may hold any 32-bit number.
        int64_t top = (int64_t)v[1] - 1, left = (int64_t)v[2] - 1;
        int64_t vscroll = cols > 9 ? (int64_t)v[9] - 1 : 0, hscroll = cols > 10 ? (int64_t)v[10] - 1 : 0;
        SmRowCheck row = {v[5], v[6], v[3], v[4]};
        if (row.height < 0 || row.width < 0) sm_fail(EN_DOMAIN, SML_DOMAIN);
        if (row.behaviour < 0 || row.behaviour > SM_BEHAVIOUR_MAX) sm_fail(SM_EN_UNRECOGNISED, SML_UNRECOGNISED);
        LocalRoot contents;
        roots_link(&contents, ws_counted(cell[0]));
        if (sm_check_contents(&contents.value, &row, &table.value, (int)r, depth)) {
            if (!unshared) {
                ws_unshare(form);
                unshared = true;
            }
            Word *slot = ws_array_data(ws_ptr(*form)) + r * cols;
            slot_release(slot);
            *slot = ws_counted(contents.value);
        }
        slot_release(&contents.value);
        roots_unlink(&contents);
        int64_t bottom = top + row.height - 1, right = left + row.width - 1;
        if (top < 0 || left < 0 || bottom < 0 || right < 0) sm_fail(EN_LIMIT, SML_LIMIT);
        int64_t origin_row = top - vscroll, origin_col = left - hscroll;
        if (bottom > SM_POSITION_MAX || right > SM_POSITION_MAX || origin_row < -SM_POSITION_MAX ||
            origin_row > SM_POSITION_MAX || origin_col < -SM_POSITION_MAX || origin_col > SM_POSITION_MAX)
            sm_fail(EN_DOMAIN, SML_RANGE);
        if (full && (top > screen_rows - 1 || left > screen_cols - 1 ||
                     (row.type >= 5 && row.type < 90 && right > screen_cols - 1)))
            sm_fail(SM_EN_POSITION, SML_POSITION);
        SmFieldEntry *e = sm_table_entry(ws_ptr(table.value), (int)r);
        e->origin_row = (int32_t)origin_row;
        e->origin_col = (int32_t)origin_col;
        e->top = (int32_t)top;
        e->left = (int32_t)left;
        e->bottom = (int32_t)bottom;
        e->right = (int32_t)right;
        e->kind = (e->kind & 15u) | (uint32_t)(row.type & 0x3FF) << 4 | (uint32_t)row.behaviour << 14;
        if (bottom > max_bottom) max_bottom = (int32_t)bottom;
        if (right > max_right) max_right = (int32_t)right;
        if (top > next_top || (top == next_top && left > next_left)) ordered = false;
        next_top = (int32_t)top;
        next_left = (int32_t)left;
    }
    if (ordered) ws_ptr(table.value)[2] |= SM_TABLE_ORDERED;
    if (out_height && !*out_height) *out_height = max_bottom + 1;
    if (out_width && !*out_width) *out_width = max_right + 1;
    roots_unlink(&table);
    return table.value;
}

// ---- The system variable ----

// The clear-workspace form: a 0 13 matrix whose prototype is the number 1.
static Word *sm_default_form() {
    Word *m = pk_alloc_matrix(ET_POINTER, 0, SM_MAX_COLS);
    ws_array_data(m)[0] = ws_counted(reg_ctx.shared_scalars[1]);
    return m;
}

void (*sm_window_show_hook)();

const uint32_t SM_DEC_STATUS_DOMAIN = 0x1A;  // division by zero, undefined, insufficient storage

bool sm_make_value(int, bool given) {
    Word &work = reg_ctx.regs[REG_WORK].value;
    if (!given) {
        work = ws_word(sm_default_form());
        return true;
    }
    term_init();
    sm_fit_to_display();
    fp_clear_exceptions();
    dec_context()->status &= ~SM_DEC_STATUS_DOMAIN;
    sm_precision = pk_item_as_int(ws_is_block(*sysvar_cell(SVN_PP)) ? ws_ptr(*sysvar_cell(SVN_PP)) : nullptr, 0, 10);
    LocalRoot form;
    roots_link(&form, ws_counted(Rarg()));
    LocalRoot table;
    roots_link(&table, sm_validate(&form.value, nullptr, nullptr, true, 0));
    // The image is composed before anything is replaced: a failure leaves the screen as it was.
    LocalRoot image;
    roots_link(&image, 0);
    Word saved = sm_saved_screen_find();
    if (ws_ptr(form.value)[3] > 0 || saved)
        image.value = sm_screen_compose(form.value, table.value, saved ? ws_array_data(ws_ptr(saved))[SMS_IMAGE] : 0);
    bool fp = fp_clear_exceptions() != 0;
    bool dec = (dec_context()->status & SM_DEC_STATUS_DOMAIN) != 0;
    dec_context()->status &= ~SM_DEC_STATUS_DOMAIN;
    if (fp || dec) sm_fail(EN_DOMAIN, SML_EXCEPTION);
    sm_state_set(image.value, table.value);
    if (sm_window_show_hook && ws_is_block(image.value)) sm_window_show_hook();
    slot_release(&image.value);
    roots_unlink(&image);
    slot_release(&table.value);
    roots_unlink(&table);
    roots_unlink(&form);
    work = form.value;
    return true;
}
