// Text in the exchange formats. Reading: the text ends at its first NUL; TAB ends a cell, CR a
// cell and its row (an LF right after a CR is skipped, a lone LF is an ordinary character).
// A cell is a number when the number parser reads all of it under the locale's separators in
// the mode of ⎕FR (a failed double parse is tried again as a decimal); a blank first or more
// than 255 characters keep it text. A TAB anywhere makes a matrix, several rows a vector, one
// cell itself; without text cells the result is a simple numeric array.
// Writing: text, a number, lines, numeric and mixed tables (a vector as a column, so that it
// reads back as a vector), and anything else as its formatted rows; then a NUL. The size
// routine runs the same writer, counting.
#include "partners/exchtext.h"

#include <cfenv>
#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "core/parseint.h"
#include "decimal/decimal.h"
#include "decimal/dtoa.h"
#include "decimal/numtext.h"
#include "display/display.h"
#include "display/locale.h"
#include "display/numcell.h"
#include "err.h"
#include "memory/pockutil.h"
#include "memory/regs.h"
#include "memory/util.h"
#include "memory/ws.h"

namespace {

const char EXT_SOURCE[] = "w3text";
const size_t EXT_CELL_LIMIT = 255;  // longer cells stay text
const char32_t EXT_TAB = 9, EXT_LF = 10, EXT_CR = 13;

// ---- Reading ----

// The characters of the data (8-bit or 16-bit units) up to the first NUL.
struct ExtText {
    const uint8_t *data;
    size_t count;
    int width;
    char32_t at(size_t i) const {
        if (width == 1) return data[i];
        uint16_t u;
        memcpy(&u, data + 2 * i, 2);
        return u;
    }
};

ExtText ext_text(const uint8_t *data, size_t bytes, int width) {
    ExtText t{data, bytes / (size_t)width, width};
    for (size_t i = 0; i < t.count; i++)
        if (t.at(i) == 0) {
            t.count = i;
            break;
        }
    return t;
}

struct ExtCell {
    size_t start, length;
    bool number;
    NumValue value;
};

struct ExtScan {
    std::vector<ExtCell> cells;
    std::vector<size_t> row_cells;  // cells in each row
    size_t widest = 0;
    bool tab = false, text = false, complex = false, decimal = false;
};

// One parse of the cell in a mode: true when it reads every character and raises nothing.
bool ext_parse_in(const char16_t *chars, size_t n, int mode, NumValue *v) {
    const LocaleSeparators &sep = locale_read_separators();
    char16_t point[2] = {sep.decimal, 0}, thousands[2] = {sep.thousands, 0};
    NumCharSets sets{u"-¯", point, u"Ee", u"Jj", thousands};
    // Clearing costs far more than asking: the flags are cleared only when one is up.
    if (fetestexcept(FE_INVALID | FE_DIVBYZERO | FE_OVERFLOW)) feclearexcept(FE_INVALID | FE_DIVBYZERO | FE_OVERFLOW);
    if (mode == NUM_MODE_DECIMAL) dec_status_clear();
    size_t used = 0;
    int e = num_parse_text(v, &sets, chars, n, &used, mode);
    if (e || used != n || fetestexcept(FE_INVALID | FE_DIVBYZERO | FE_OVERFLOW)) return false;
    return mode != NUM_MODE_DECIMAL || !(dec_take_status() & 0x1A);
}

bool ext_parse_cell(const ExtText &t, ExtCell *c) {
    if (c->length == 0 || c->length > EXT_CELL_LIMIT || t.at(c->start) == U' ') return false;
    char16_t chars[EXT_CELL_LIMIT];
    for (size_t i = 0; i < c->length; i++) {
        char32_t ch = t.at(c->start + i);
        chars[i] = (char16_t)ch;
    }
    int mode = quad_fr();
    if (ext_parse_in(chars, c->length, mode, &c->value)) return true;
    return mode == NUM_MODE_DOUBLE && ext_parse_in(chars, c->length, NUM_MODE_DECIMAL, &c->value);
}

void ext_add_cell(const ExtText &t, ExtScan *s, size_t start, size_t end) {
    ExtCell c{start, end - start, false, {}};
    c.number = ext_parse_cell(t, &c);
    if (!c.number) s->text = true;
    else if (c.value.kind == NUM_COMPLEX) s->complex = true;
    else if (c.value.kind == NUM_DECIMAL) s->decimal = true;
    s->cells.push_back(c);
}

void ext_scan(const ExtText &t, ExtScan *s) {
    size_t start = 0, in_row = 0;
    auto end_row = [&] {
        s->row_cells.push_back(in_row);
        if (in_row > s->widest) s->widest = in_row;
        in_row = 0;
    };
    for (size_t i = 0; i < t.count; i++) {
        char32_t c = t.at(i);
        if (c != EXT_TAB && c != EXT_CR) continue;
        ext_add_cell(t, s, start, i);
        in_row++;
        if (c == EXT_TAB) {
            s->tab = true;
        } else {
            end_row();
            if (i + 1 < t.count && t.at(i + 1) == EXT_LF) i++;
        }
        start = i + 1;
    }
    if (t.count > start || in_row > 0) {
        ext_add_cell(t, s, start, t.count);
        in_row++;
        end_row();
    }
}

// The shape the cells make: rank 2 with a TAB, rank 1 with several rows, else the one cell.
void ext_shape(const ExtScan &s, int *rank, Word *rows, Word *columns) {
    *rows = (Word)s.row_cells.size();
    *columns = s.tab ? (Word)s.widest : 1;
    *rank = s.tab ? 2 : *rows > 1 ? 1 : 0;
}

void ext_measure(const uint8_t *data, size_t bytes, int width, MeasureResult *m) {
    ExtText t = ext_text(data, bytes, width);
    ExtScan s;
    ext_scan(t, &s);
    *m = MeasureResult{};
    int rank;
    Word rows, columns;
    ext_shape(s, &rank, &rows, &columns);
    m->rank = rank;
    m->rows = rows;
    m->columns = columns;
    uint64_t words = 8 + rows * columns;
    for (const ExtCell &c : s.cells) {
        if (c.number) {
            m->types |= 1u << (c.value.kind == NUM_COMPLEX ? ET_COMPLEX
                               : c.value.kind == NUM_DECIMAL ? ET_DEC128 : ET_DOUBLE);
            words += 6;
        } else {
            m->types |= width == 1 ? EXF_TEXT8_CELL : EXF_TEXT16_CELL;
            words += 5 + (c.length * (width == 1 ? 1 : 4) + 7) / 8;
        }
    }
    m->simple_type = s.text ? 0 : s.complex ? ET_COMPLEX : s.decimal ? ET_DEC128 : ET_DOUBLE;
    m->words = words;
}

// The value of one cell: a numeric scalar, or its characters (8-bit from 8-bit text; code
// points from 16-bit text, surrogate pairs combined).
Word ext_cell_value(const ExtText &t, const ExtCell &c) {
    if (c.number) {
        PkTaggedNumber n{};
        if (c.value.kind == NUM_DECIMAL) {
            n.type = ET_DEC128;
            memcpy(n.value, &c.value.dec, sizeof c.value.dec);
        } else if (c.value.kind == NUM_COMPLEX) {
            n.type = ET_COMPLEX;
            memcpy(n.value, &c.value.re, 8);
            memcpy(n.value + 8, &c.value.im, 8);
        } else {
            double x = c.value.re;
            // Small integers as the interpreter's own literals are (0 and 1 Boolean).
            if (x >= -2147483648.0 && x <= 2147483647.0 && x == std::trunc(x) && !(x == 0 && std::signbit(x)))
                return ws_word(pk_int_scalar((int32_t)x));
            n.type = ET_DOUBLE;
            memcpy(n.value, &x, 8);
        }
        Word *scalar = pk_number_scalar(&n);
        pk_squeeze(scalar);
        return ws_word(scalar);
    }
    if (c.length == 0) return ws_word(pk_vector_from_wstr(u""));
    if (t.width == 1) {
        Word *v = ws_alloc_array(ET_CHAR8, 1, (Word)c.length);
        v[3] = (Word)c.length;
        memcpy(ws_array_data(v), t.data + c.start, c.length);
        return ws_word(v);
    }
    std::u32string points;
    for (size_t i = 0; i < c.length; i++) {
        char32_t u = t.at(c.start + i);
        if (u >= 0xD800 && u < 0xDC00 && i + 1 < c.length) {
            char32_t low = t.at(c.start + i + 1);
            if (low >= 0xDC00 && low < 0xE000) {
                points.push_back(0x10000 + ((u - 0xD800) << 10) + (low - 0xDC00));
                i++;
                continue;
            }
        }
        points.push_back(u);
    }
    Word *v = ws_alloc_array(ET_CHAR32, 1, (Word)points.size());
    v[3] = (Word)points.size();
    memcpy(ws_array_data(v), points.data(), points.size() * sizeof(char32_t));
    return ws_word(v);
}

void ext_build(const uint8_t *data, size_t bytes, int width, Word *slot) {
    ExtText t = ext_text(data, bytes, width);
    ExtScan s;
    ext_scan(t, &s);
    if (s.row_cells.empty()) {
        // No row: the enclosed empty character vector.
        Word empty = ws_word(pk_vector_from_wstr(u""));
        Word *e = ws_alloc_array(ET_POINTER, 0, 1);
        ws_array_data(e)[0] = empty;
        *slot = ws_word(e);
        return;
    }
    int rank;
    Word rows, columns;
    ext_shape(s, &rank, &rows, &columns);
    if (rank == 0) {
        *slot = ext_cell_value(t, s.cells[0]);
        return;
    }
    Word count = rows * columns;
    Word *r = ws_alloc_array(ET_POINTER, rank, count);
    r[3] = rows;
    if (rank == 2) r[4] = columns;
    memset(ws_array_data(r), 0, (size_t)count * sizeof(Word));
    *slot = ws_word(r);
    // Cells in row order; short rows filled with '' (text present) or 0.
    size_t next = 0;
    for (Word row = 0; row < rows; row++) {
        Word have = (Word)s.row_cells[row];
        for (Word col = 0; col < columns; col++) {
            Word item = col < have ? ext_cell_value(t, s.cells[next + col])
                        : s.text   ? ws_word(pk_vector_from_wstr(u""))
                                   : ws_word(pk_int_scalar(0));
            ws_array_data(ws_ptr(*slot))[row * columns + col] = item;
        }
        next += (size_t)have;
    }
    if (!s.text) {
        pk_simplify(slot);
        pk_squeeze(ws_ptr(*slot));
    }
}

// ---- Writing ----

// Where the text goes: counted only (dest null), or written as 8-bit or 16-bit units.
struct ExtOut {
    uint8_t *dest;
    size_t room;
    int width;
    uint64_t count;
    void put(char32_t c) {
        if (c > (width == 1 ? 0xFFu : 0xFFFFu)) err_raise(EN_DOMAIN, 0, 0, EXT_SOURCE, 1);
        if (count == UINT64_MAX / 4) err_raise(EN_LIMIT, 0, 0, EXT_SOURCE, 2);
        if (dest) {
            size_t at = (size_t)count * (size_t)width;
            if (at + (size_t)width > room) err_raise(EN_LIMIT, 0, 0, EXT_SOURCE, 3);
            if (width == 1) {
                dest[at] = (uint8_t)c;
            } else {
                uint16_t u = (uint16_t)c;
                memcpy(dest + at, &u, 2);
            }
        }
        count++;
    }
    void put_ascii(const char *s) {
        while (*s) put((unsigned char)*s++);
    }
    void line_end() {
        put(EXT_CR);
        put(EXT_LF);
    }
};

bool ext_is_char_type(int t) { return ws_is_char_type(t); }
bool ext_is_numeric_type(int t) { return (ElementTypeInfoTable[t].flags & ETF_NUMERIC) != 0; }

char32_t ext_char_at(Word *p, Word i) {
    const void *d = ws_array_data(p);
    switch (ws_elem_type(p)) {
    case ET_CHAR16: return static_cast<const uint16_t *>(d)[i];
    case ET_CHAR32: return static_cast<const uint32_t *>(d)[i];
    default: return static_cast<const uint8_t *>(d)[i];
    }
}

void ext_put_chars(ExtOut *o, Word *p) {
    for (Word i = 0, n = ws_array_count(p); i < n; i++) o->put(ext_char_at(p, i));
}

// Digits from the converters, as text with "-" and the locale's decimal separator.
void ext_put_digits(ExtOut *o, const char *digits, int n, int decpt, int negative, int precision) {
    NumText nt{};
    const char16_t *text = num_digits_to_text(digits, n, decpt, negative, precision, 0, 0, &nt,
                                              locale_read_separators().decimal, u'-');
    for (; *text; text++) o->put(*text);
}

void ext_put_double(ExtOut *o, double x) {
    if (x == 0) return o->put(U'0');
    int decpt, negative;
    char *end;
    char *digits = fp_dtoa(x, DTOA_SHORTEST, 0, &decpt, &negative, &end);
    ext_put_digits(o, digits, (int)(end - digits), decpt, negative, 17);
}

void ext_put_decimal(ExtOut *o, const decQuad *x) {
    char buf[NUM_DIGITS_MAX + 2];
    int decpt, negative;
    dec_to_digits(x, NUM_DIGITS_MAX, 6176, &decpt, &negative, buf);
    int n = (int)strlen(buf);
    while (n > 1 && buf[n - 1] == '0') n--;
    if (n == 1 && buf[0] == '0') return o->put(U'0');
    ext_put_digits(o, buf, n, decpt, negative, NUM_DIGITS_MAX);
}

void ext_put_int(ExtOut *o, int64_t v) {
    char buf[24];
    snprintf(buf, sizeof buf, "%jd", (intmax_t)v);
    o->put_ascii(buf);
}

// Item i of a simple numeric array.
void ext_put_number(ExtOut *o, Word *p, Word i) {
    const void *d = ws_array_data(p);
    switch (ws_elem_type(p)) {
    case ET_BOOL: return o->put(U'0' + ((static_cast<const uint8_t *>(d)[i >> 3] >> (7 - (i & 7))) & 1));
    case ET_INT8: return ext_put_int(o, static_cast<const int8_t *>(d)[i]);
    case ET_INT16: return ext_put_int(o, static_cast<const int16_t *>(d)[i]);
    case ET_INT32: return ext_put_int(o, static_cast<const int32_t *>(d)[i]);
    case ET_INT64: return ext_put_int(o, static_cast<const int64_t *>(d)[i]);
    case ET_DOUBLE: return ext_put_double(o, static_cast<const double *>(d)[i]);
    case ET_COMPLEX: {
        const double *z = static_cast<const double *>(d) + 2 * i;
        ext_put_double(o, z[0]);
        if (z[1] != 0) {
            o->put(U'J');
            ext_put_double(o, z[1]);
        }
        return;
    }
    case ET_DEC128: return ext_put_decimal(o, static_cast<const decQuad *>(d) + i);
    default: err_raise(EN_DOMAIN, 0, 0, EXT_SOURCE, 4);
    }
}

// An item of a nested table: a character scalar or vector, or a numeric scalar.
enum ExtItem { EXT_ITEM_OTHER, EXT_ITEM_CHARS, EXT_ITEM_NUMBER };

ExtItem ext_item_kind(Word v) {
    if (pi_kind(v) != BK_SIMPLE) return EXT_ITEM_OTHER;
    Word *p = ws_ptr(v);
    int t = ws_elem_type(p), r = ws_rank(p);
    if (ext_is_char_type(t) && r <= 1) return EXT_ITEM_CHARS;
    if (ext_is_numeric_type(t) && r == 0) return EXT_ITEM_NUMBER;
    return EXT_ITEM_OTHER;
}

// The class of the value: 0 text, 1 a number, 2 lines, 3 a numeric table, 4 a mixed table,
// 5 anything else.
int ext_class(Word v) {
    if (!pi_is_array(v)) return 5;
    Word *p = ws_ptr(v);
    int r = ws_rank(p);
    if (ws_kind(p) == BK_SIMPLE) {
        int t = ws_elem_type(p);
        if (ext_is_char_type(t)) return r <= 1 ? 0 : 5;
        if (!ext_is_numeric_type(t)) return 5;
        return r == 0 ? 1 : r <= 2 ? 3 : 5;
    }
    if (r < 1 || r > 2) return 5;
    bool numbers = false;
    for (Word i = 0, n = ws_array_count(p); i < n; i++) {
        ExtItem k = ext_item_kind(ws_array_data(p)[i]);
        if (k == EXT_ITEM_OTHER) return 5;
        if (k == EXT_ITEM_NUMBER) numbers = true;
    }
    return r == 1 && !numbers ? 2 : 4;
}

// The rows and columns of a table; a vector is a column.
void ext_table_shape(Word *p, Word *rows, Word *columns) {
    *rows = ws_rank(p) == 2 ? p[3] : ws_array_count(p);
    *columns = ws_rank(p) == 2 ? p[4] : 1;
}

void ext_write(Word v, ExtOut *o) {
    switch (ext_class(v)) {
    case 0:
        ext_put_chars(o, ws_ptr(v));
        o->line_end();
        break;
    case 1:
        ext_put_number(o, ws_ptr(v), 0);
        o->line_end();
        break;
    case 2:
        for (Word i = 0, n = ws_array_count(ws_ptr(v)); i < n; i++) {
            ext_put_chars(o, ws_ptr(ws_array_data(ws_ptr(v))[i]));
            o->line_end();
        }
        break;
    case 3:
    case 4: {
        Word *p = ws_ptr(v), rows, columns;
        ext_table_shape(p, &rows, &columns);
        bool nested = ws_kind(p) != BK_SIMPLE;
        for (Word r = 0; r < rows; r++) {
            for (Word c = 0; c < columns; c++) {
                if (c) o->put(EXT_TAB);
                Word i = r * columns + c;
                if (!nested) {
                    ext_put_number(o, p, i);
                } else {
                    Word *item = ws_ptr(ws_array_data(p)[i]);
                    if (ext_is_char_type(ws_elem_type(item))) ext_put_chars(o, item);
                    else ext_put_number(o, item, 0);
                }
            }
            o->line_end();
        }
        break;
    }
    default: {
        // The formatted rows, each a line.
        LocalRoot m;
        roots_link(&m, 0);
        reg_save(REG_LARG, REG_COUNT - REG_LARG);
        ws_add_ref(v);
        Rarg() = v;
        disp_format_matrix(DM_MATRIX);
        m.value = reg_take(REG_RSLT);
        reg_restore(REG_LARG, REG_COUNT - REG_LARG);
        Word *p = ws_ptr(m.value);
        Word rows = ws_rank(p) == 2 ? p[3] : 1;
        Word width = ws_rank(p) == 2 ? p[4] : ws_array_count(p);
        for (Word r = 0; r < rows; r++) {
            for (Word c = 0; c < width; c++) o->put(ext_char_at(p, r * width + c));
            o->line_end();
        }
        roots_unlink(&m);
        slot_release(&m.value);
        break;
    }
    }
    o->put(0);
}

uint64_t ext_size(Word *slot, int width) {
    ExtOut o{nullptr, 0, width, 0};
    ext_write(*slot, &o);
    if (o.count > UINT64_MAX / (uint64_t)width) err_raise(EN_LIMIT, 0, 0, EXT_SOURCE, 5);
    return o.count * (uint64_t)width;
}

void ext_render(Word *slot, uint8_t *dest, size_t room, int width) {
    ExtOut o{dest, room, width, 0};
    ext_write(*slot, &o);
}

}  // namespace

void exf_text16_measure(const uint8_t *data, size_t bytes, MeasureResult *m) { ext_measure(data, bytes, 2, m); }
void exf_text16_build(const uint8_t *data, size_t bytes, MeasureResult *, Word *slot) { ext_build(data, bytes, 2, slot); }
uint64_t exf_text16_size(Word *slot) { return ext_size(slot, 2); }
void exf_text16_render(Word *slot, uint8_t *dest, size_t room) { ext_render(slot, dest, room, 2); }
void exf_text8_measure(const uint8_t *data, size_t bytes, MeasureResult *m) { ext_measure(data, bytes, 1, m); }
void exf_text8_build(const uint8_t *data, size_t bytes, MeasureResult *, Word *slot) { ext_build(data, bytes, 1, slot); }
uint64_t exf_text8_size(Word *slot) { return ext_size(slot, 1); }
void exf_text8_render(Word *slot, uint8_t *dest, size_t room) { ext_render(slot, dest, room, 1); }
