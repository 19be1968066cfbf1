// Text values of GUI properties: conversions to and from UTF-16 and the value checks.
#include <algorithm>
#include <cstring>

#include "controls/textconv.h"
#include "display/display.h"
#include "err.h"
#include "gui/guiobj.h"
#include "memory/pockutil.h"
#include "memory/regs.h"
#include "memory/unicode.h"

// ---- Rows of a text value ----

static bool text_is_chars(const Word *a) {
    return ws_kind(a) == BK_SIMPLE && ws_is_char_type(ws_elem_type(a));
}

// The element type utf16_from_chars reads the items of a as (ET_CHARAV items are bytes).
static int text_units_type(const Word *a) {
    int t = ws_elem_type(a);
    return t == ET_CHARAV ? ET_CHAR8 : t;
}

// The characters of a simple character array per row: rank 2 is shape[0] rows of shape[1];
// every other rank one row (at most shape[0] characters above rank 2, never past the data).
static void text_char_rows(const Word *a, Word *rows, Word *columns) {
    Word n = ws_array_count(a);
    int rank = ws_rank(a);
    if (rank == 2) {
        *rows = a[3];
        *columns = a[4];
    } else {
        *rows = 1;
        *columns = rank > 2 ? std::min(a[3], n) : n;
    }
}

// UTF-16 units one row of columns characters of type t can need.
static Word text_row_bound(int t, Word columns) { return t == ET_CHAR32 ? 2 * columns : columns; }

Word gui_text_length(Word value, Word *rows, Word *columns) {
    Word r = 0, c = 0, sum = 0;
    if (ws_is_block(value)) {
        const Word *a = ws_ptr(value);
        if (text_is_chars(a)) {
            text_char_rows(a, &r, &c);
            sum = r * text_row_bound(ws_elem_type(a), c);
        } else if (ws_kind(a) == BK_NESTED) {
            r = ws_array_count(a);
            const Word *items = ws_array_data(const_cast<Word *>(a));
            for (Word i = 0; i < r; i++)
                if (ws_is_block(items[i])) sum += utf16_bound(ws_ptr(items[i]));
        }
    }
    if (!sum) r = c = 0;
    if (rows) *rows = r;
    if (columns) *columns = c;
    return sum ? sum + 2 * r - 1 : 0;
}

Word gui_text_to_wide(Word value, char16_t *out, Word size) {
    if (size <= 0) return 0;
    Word rows, columns;
    if (!gui_text_length(value, &rows, &columns)) {
        out[0] = 0;
        return 0;
    }
    Word *a = ws_ptr(value);
    bool nested = ws_kind(a) == BK_NESTED;
    Word room = size - 1, k = 0;
    for (Word r = 0; r < rows && k < room; r++) {
        if (r) {
            if (room - k < 2) break;
            out[k++] = u'\r';
            out[k++] = u'\n';
        }
        const void *chars = nullptr;
        Word count = 0;
        int type = ET_CHAR8;
        if (!nested) {
            type = text_units_type(a);
            count = columns;
            chars = reinterpret_cast<const uint8_t *>(ws_array_data(a)) +
                    r * columns * ElementTypeInfoTable[ws_elem_type(a)].size;
        } else if (ws_is_block(ws_array_data(a)[r]) && text_is_chars(ws_ptr(ws_array_data(a)[r]))) {
            Word *item = ws_ptr(ws_array_data(a)[r]);
            type = text_units_type(item);
            count = ws_array_count(item);
            chars = ws_array_data(item);
        }
        if (count) k += utf16_from_chars(out + k, room - k, chars, count, type, 1);
    }
    out[k] = 0;
    return k;
}

void gui_text_to_wide_vector(Word *text, Word *result) {
    Word bound = std::max<Word>(gui_text_length(*text, nullptr, nullptr), 1);
    Word *v = ws_alloc_array(ET_CHAR16, 1, bound);  // may move *text
    Word written = gui_text_to_wide(*text, reinterpret_cast<char16_t *>(ws_array_data(v)), bound);
    vector_truncate(v, written + 1);
    v[2] |= TF_KEEP_TYPE;
    slot_release(result);
    *result = ws_word(v);
}

Word text_item_count(Word value) {
    if (!ws_is_block(value)) return 0;
    const Word *a = ws_ptr(value);
    if (text_is_chars(a)) return ws_rank(a) == 2 ? a[3] : 1;
    if (ws_kind(a) == BK_NESTED) return ws_array_count(a);
    return 1;
}

const void *text_item_locate(Word value, Word i, Word *count, int *type) {
    *count = 0;
    *type = ET_CHAR8;
    if (!ws_is_block(value) || i < 0) return nullptr;
    Word *a = ws_ptr(value);
    if (ws_rank(a) > 2) return nullptr;
    if (ws_kind(a) == BK_NESTED) {
        if (i >= ws_array_count(a)) return nullptr;
        return text_item_locate(ws_array_data(a)[i], 0, count, type);
    }
    if (!text_is_chars(a)) return nullptr;
    *type = text_units_type(a);
    if (ws_rank(a) < 2) {
        *count = ws_array_count(a);
        return ws_array_data(a);
    }
    if (i >= a[3]) return nullptr;
    *count = a[4];
    return reinterpret_cast<const uint8_t *>(ws_array_data(a)) + i * a[4] * ElementTypeInfoTable[ws_elem_type(a)].size;
}

const char16_t *text_item_wide(Word value, Word i, char16_t *out, Word size) {
    if (size <= 0) return out;
    Word count;
    int type;
    const void *chars = text_item_locate(value, i, &count, &type);
    Word k = chars && count ? utf16_from_chars(out, size - 1, chars, count, type, 1) : 0;
    out[k] = 0;
    return out;
}

// Whether the whole text of the simple character array a fitted: the units it needs (a pair
// for each 32-bit character above U+FFFF, CR LF between rows) against the units written.
static int text_fits(const Word *a, Word written) {
    Word rows, columns;
    if (!gui_text_length(ws_word(a), &rows, &columns)) return 1;
    Word need = rows * columns + 2 * (rows - 1);
    if (ws_elem_type(a) == ET_CHAR32) {
        const char32_t *c = reinterpret_cast<const char32_t *>(ws_array_data(const_cast<Word *>(a)));
        for (Word i = 0; i < rows * columns; i++) need += c[i] > 0xFFFF;
    }
    return written == need;
}

int text_simple_to_wide(Word value, char16_t *out, Word size) {
    if (size > 0) out[0] = 0;
    if (!ws_is_block(value) || size <= 0) return 0;
    Word *a = ws_ptr(value);
    if (ws_kind(a) != BK_SIMPLE) return 0;
    if (text_is_chars(a)) {
        if (ws_rank(a) > 1) return 0;
        return text_fits(a, gui_text_to_wide(value, out, size));
    }
    if (!(ElementTypeInfoTable[ws_elem_type(a)].flags & ETF_NUMERIC) || ws_array_count(a) != 1) return 0;
    // The number as the session shows it at the current ⎕PP.
    reg_save(REG_LARG, REG_COUNT - REG_LARG);
    Rarg() = ws_counted(value);
    disp_format_matrix(DM_MATRIX);
    LocalRoot shown;
    roots_link(&shown, reg_take(REG_RSLT));
    reg_restore(REG_LARG, REG_COUNT - REG_LARG);
    int fits = text_fits(ws_ptr(shown.value), gui_text_to_wide(shown.value, out, size));
    roots_unlink(&shown);
    slot_release(&shown.value);
    return fits;
}

Word text_line_count(Word value) {
    Word lines = 1;
    if (!ws_is_block(value)) return lines;
    Word *a = ws_ptr(value);
    if (ws_kind(a) != BK_SIMPLE || ws_elem_type(a) != ET_CHAR16) return lines;
    const char16_t *s = reinterpret_cast<const char16_t *>(ws_array_data(a));
    for (Word i = 0, n = ws_array_count(a); i < n; i++) lines += s[i] == u'\n';
    return lines;
}

Word wide_multistring_to_apl(const char16_t *strings, int as_matrix, Word *result) {
    Word n = 0, width = 0;
    for (const char16_t *s = strings; *s; n++) {
        Word len = 0;
        while (s[len]) len++;
        width = std::max(width, len);
        s += len + 1;
    }
    if (as_matrix) {
        Word *m = pk_alloc_matrix(ET_CHAR16, n, width);
        char16_t *d = reinterpret_cast<char16_t *>(ws_array_data(m));
        std::fill(d, d + n * width, u' ');
        const char16_t *s = strings;
        for (Word r = 0; r < n; r++) {
            Word len = 0;
            while (s[len]) len++;
            std::copy(s, s + len, d + r * width);
            s += len + 1;
        }
        slot_release(result);
        *result = ws_word(m);
        return n;
    }
    Word *v = ws_alloc_array(ET_POINTER, 1, n);
    std::fill(ws_array_data(v), ws_array_data(v) + n, Word(0));
    slot_release(result);
    *result = ws_word(v);
    const char16_t *s = strings;
    for (Word i = 0; i < n; i++) {
        Word item = ws_word(pk_vector_from_wstr(s));  // may move the vector: found again below
        ws_array_data(ws_ptr(*result))[i] = item;
        while (*s) s++;
        s++;
    }
    return n;
}

// ---- Checks ----

[[noreturn]] static void textproc_error(uint32_t number) { err_raise(number, 0, 0, TEXTPROC_SOURCE, 0); }

int textproc_check_text(Word value, int max_rank, Word max_items) {
    if (!ws_is_block(value)) return 0;
    const Word *a = ws_ptr(value);
    if (text_is_chars(a)) {
        if (ws_rank(a) > max_rank) textproc_error(EN_RANK);
        return ws_rank(a) == 2 ? 0 : 1;
    }
    if (ws_kind(a) != BK_NESTED || max_rank <= 1) textproc_error(EN_DOMAIN);
    if (ws_rank(a) > 1) textproc_error(EN_RANK);
    if ((uint64_t)ws_array_count(a) > (uint64_t)max_items) textproc_error(EN_LENGTH);
    textproc_check_items(value, max_rank, 1);
    return 1;
}

void textproc_check_items(Word value, int a, int b) {
    if (!ws_is_block(value)) textproc_error(EN_DOMAIN);
    Word *p = ws_ptr(value);
    if (text_is_chars(p)) {
        if (ws_rank(p) > a) textproc_error(EN_RANK);
        return;
    }
    if (ws_kind(p) != BK_NESTED) textproc_error(EN_DOMAIN);
    if (ws_rank(p) > 1) textproc_error(EN_RANK);
    if (a < 2) textproc_error(EN_DOMAIN);
    for (Word i = 0, n = ws_array_count(p); i < n; i++) {
        Word item = ws_array_data(p)[i];
        if (ws_is_block(item) && ws_kind(ws_ptr(item)) == BK_NESTED) textproc_check_items(item, b, 1);
        else if (!ws_is_block(item) || !text_is_chars(ws_ptr(item))) textproc_error(EN_DOMAIN);
    }
}

Word textproc_check_items_value(Word value) {
    if (!ws_is_block(value)) return 0;
    Word *p = ws_ptr(value);
    if (ws_rank(p) > 1 && !(text_is_chars(p) && ws_rank(p) == 2)) textproc_error(EN_RANK);
    if (ws_kind(p) != BK_NESTED) return ws_rank(p);
    Word n = ws_array_count(p);
    for (Word i = 0; i < n; i++) {
        Word item = ws_array_data(p)[i];
        if (!ws_is_block(item) || !text_is_chars(ws_ptr(item))) textproc_error(EN_DOMAIN);
        if (ws_rank(ws_ptr(item)) > 1) textproc_error(EN_RANK);
    }
    return n;
}

void textproc_check_bool_vector(Word value) {
    if (!ws_is_block(value)) textproc_error(EN_DOMAIN);
    Word *p = ws_ptr(value);
    pk_squeeze(p);
    if (ws_kind(p) != BK_SIMPLE) textproc_error(EN_DOMAIN);
    if (ws_elem_type(p) == ET_BOOL) return;
    if (ws_elem_type(p) == ET_INT8 && ws_rank(p) == 1 && ws_array_count(p) > 0) {
        int8_t first = *reinterpret_cast<const int8_t *>(ws_array_data(p));
        if (first == 0 || first == 1) return;
    }
    textproc_error(EN_DOMAIN);
}

// A Grid's selection corner: a simple numeric non-scalar of two items.
static void textproc_check_grid_corner(Word item) {
    if (!ws_is_block(item)) textproc_error(EN_DOMAIN);
    const Word *p = ws_ptr(item);
    if (ws_kind(p) != BK_SIMPLE || !(ElementTypeInfoTable[ws_elem_type(p)].flags & ETF_NUMERIC))
        textproc_error(EN_DOMAIN);
    if (ws_rank(p) == 0 || ws_array_count(p) != 2) textproc_error(EN_LENGTH);
}

void textproc_check_selitems(Word selitems, Word items, int cls, Word current_count) {
    if (!ws_is_block(selitems) || ws_array_count(ws_ptr(selitems)) == 0) return;
    switch (cls) {
    case GC_LIST:
    case GC_DRAGLIST:
    case GC_COMBO:
    case GC_COMBOEX: {
        textproc_check_bool_vector(selitems);
        Word expected = ws_is_block(items) ? text_item_count(items) : current_count;
        if (ws_array_count(ws_ptr(selitems)) != expected) textproc_error(EN_LENGTH);
        return;
    }
    case GC_GRID: {
        const Word *p = ws_ptr(selitems);
        if (ws_kind(p) != BK_NESTED) textproc_error(EN_DOMAIN);
        if (ws_rank(p) != 1) textproc_error(EN_RANK);
        if (ws_array_count(p) != 2) textproc_error(EN_LENGTH);
        for (int i = 0; i < 2; i++) textproc_check_grid_corner(ws_array_data(const_cast<Word *>(p))[i]);
        return;
    }
    default:
        return;
    }
}

void textproc_check_seltext(Word value, int style) {
    if (!ws_is_block(value)) return;
    const Word *p = ws_ptr(value);
    if (text_is_chars(p)) textproc_error(EN_DOMAIN);
    if (ws_rank(p) != 1) textproc_error(EN_RANK);
    if (ws_array_count(p) != 2) textproc_error(EN_LENGTH);
    if (ws_kind(p) == BK_NESTED && style != STYLE_MULTI) textproc_error(EN_DOMAIN);
    if (ws_kind(p) != BK_SIMPLE && ws_kind(p) != BK_NESTED) textproc_error(EN_DOMAIN);
}
