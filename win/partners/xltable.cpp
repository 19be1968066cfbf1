// XlTable data: little-endian records of a 16-bit type, a 16-bit byte count and that many
// bytes. A table record (rows, columns) comes first; cells then follow in row order, runs of
// doubles, strings (a length byte and the characters), Booleans, error codes, blanks and 16-bit
// integers, until rows × columns cells are read (further cells are ignored). Reading refuses a
// record running past the data or data ending before its cells (DOMAIN ERROR) and, after a line
// in the status output, skipped cells and unknown error codes (NONCE ERROR). The result is a
// simple double matrix, or nested when strings, errors or blanks occur; all cells of one error
// code share one 1-row character matrix. Writing takes a scalar, vector or matrix.
// The writers' shared helpers (SheetOut, the shape and item checks) live here too.
#include <cstring>

#include "core/parseint.h"
#include "err.h"
#include "memory/convert.h"
#include "memory/pockutil.h"
#include "memory/unicode.h"
#include "memory/ws.h"
#include "partners/sheetfmt.h"
#include "status.h"

namespace {

const char XLT_SOURCE[] = "w3xlt";
enum XltRecord : unsigned {
    XLT_FLOAT = 1, XLT_STRING = 2, XLT_BOOL = 3, XLT_ERROR = 4, XLT_BLANK = 5, XLT_INT = 6, XLT_SKIP = 7,
    XLT_TABLE = 0x10,
};
const Word XLT_MAX_SHAPE = 65535;
const unsigned XLT_FLOATS_PER_RECORD = 8191;   // 8 × 8191 bytes fit a 16-bit count
const unsigned XLT_STRINGS_PER_RECORD = 32767;  // one-character strings: 2 bytes each
const size_t XLT_ERRORS = 7;

struct XlError {
    unsigned code;
    const char *text;
};
const XlError XlErrorTable[XLT_ERRORS] = {
    {42, "#N/A"}, {36, "#NUM!"}, {29, "#NAME?"}, {23, "#REF!"}, {15, "#VALUE"}, {7, "#DIV/0"}, {0, "#NULL!"},
};

unsigned xlt_u16(const uint8_t *p) { return (unsigned)p[0] | (unsigned)p[1] << 8; }

[[noreturn]] void xlt_refuse(const char16_t *line) {
    status_output(line, STATUS_ERROR);
    err_raise(EN_NONCE, 0, 0, XLT_SOURCE, 1);
}

[[noreturn]] void xlt_damaged() { err_raise(EN_DOMAIN, 0, 0, XLT_SOURCE, 2); }

// One read of the data: measuring (result null) or filling the result in row order.
struct XltRead {
    uint64_t rows, columns, cells, next;
    uint64_t words;
    bool nested;
    bool seen[XLT_ERRORS];
    Word *result;            // the matrix being filled, or null
    Word shared[XLT_ERRORS];  // the error matrices built in this read (held by the result)

    void put_double(double x) {
        if (!result) {
            words += 4;
        } else if (nested) {
            ws_array_data(result)[next] = ws_word(pk_float_scalar(x));
        } else {
            reinterpret_cast<double *>(ws_array_data(result))[next] = x;
        }
        next++;
    }
    void put_item(Word item) {
        ws_array_data(result)[next++] = item;
    }
};

int xlt_error_row(unsigned code) {
    for (size_t i = 0; i < XLT_ERRORS; i++)
        if (XlErrorTable[i].code == code) return (int)i;
    xlt_refuse(u"Unknown error code in data in xltable format");
}

Word xlt_error_matrix(const char *text) {
    Word n = (Word)strlen(text);
    Word *m = ws_alloc_array(ET_CHAR8, 2, n);
    m[3] = 1;
    m[4] = n;
    memcpy(ws_array_data(m), text, (size_t)n);
    return ws_word(m);
}

// The cells of one record. Measuring adds the words its values need.
void xlt_record(XltRead *r, unsigned type, const uint8_t *b, size_t count) {
    switch (type) {
    case XLT_FLOAT:
        for (size_t i = 0; i + 8 <= count && r->next < r->cells; i += 8) {
            double x;
            memcpy(&x, b + i, 8);
            r->put_double(x);
        }
        break;
    case XLT_STRING:
        for (size_t i = 0; i < count && r->next < r->cells;) {
            size_t n = b[i];
            if (n > count - i - 1) xlt_damaged();
            if (!r->result) {
                r->words += 4 + (n + 7) / 8;
                r->next++;
            } else {
                Word *v = ws_alloc_array(ET_CHAR8, 1, (Word)n);
                v[3] = (Word)n;
                memcpy(ws_array_data(v), b + i + 1, n);
                r->put_item(ws_word(v));
            }
            i += 1 + n;
        }
        break;
    case XLT_BOOL:
    case XLT_INT:
        for (size_t i = 0; i + 2 <= count && r->next < r->cells; i += 2) {
            unsigned v = xlt_u16(b + i);
            if (!r->result) {
                r->words += type == XLT_INT ? 4 : 0;
                r->next++;
            } else if (!r->nested) {
                r->put_double(v);
            } else {
                r->put_item(ws_word(pk_int_scalar(type == XLT_BOOL ? v != 0 : (int32_t)v)));
            }
        }
        break;
    case XLT_ERROR:
        for (size_t i = 0; i + 2 <= count && r->next < r->cells; i += 2) {
            int e = xlt_error_row(xlt_u16(b + i));
            if (!r->result) {
                if (!r->seen[e]) r->words += 5 + (strlen(XlErrorTable[e].text) + 7) / 8;
                r->seen[e] = true;
                r->next++;
            } else {
                if (!r->shared[e]) r->shared[e] = xlt_error_matrix(XlErrorTable[e].text);
                else ws_add_ref(r->shared[e]);
                r->put_item(r->shared[e]);
            }
        }
        break;
    case XLT_BLANK: {
        if (count < 2) xlt_damaged();
        for (unsigned n = xlt_u16(b); n && r->next < r->cells; n--) {
            if (!r->result) r->next++;
            else r->put_item(ws_word(pk_vector_from_wstr(u"")));
        }
        break;
    }
    case XLT_SKIP: xlt_refuse(u"tdtSkip record in data in xltable format");
    default: break;  // other records carry no cells
    }
}

// Reads the data: the table record, then records while cells remain.
void xlt_read(const uint8_t *data, size_t bytes, XltRead *r) {
    if (bytes < 4 || xlt_u16(data) != XLT_TABLE) xlt_refuse(u"data in xltable format has no tdtTable entry");
    size_t count = xlt_u16(data + 2);
    if (count < 4 || count > bytes - 4) xlt_damaged();
    r->rows = xlt_u16(data + 4);
    r->columns = xlt_u16(data + 6);
    r->cells = r->rows * r->columns;
    r->next = 0;
    for (size_t at = 4 + count; r->next < r->cells;) {
        if (bytes - at < 4) xlt_damaged();  // the data end before their cells
        unsigned type = xlt_u16(data + at);
        count = xlt_u16(data + at + 2);
        if (count > bytes - at - 4) xlt_damaged();
        if (!r->result && (type == XLT_STRING || type == XLT_ERROR || type == XLT_BLANK)) r->nested = true;
        xlt_record(r, type, data + at + 4, count);
        at += 4 + count;
    }
}

// ---- Writing ----

void xlt_header(SheetOut *o, unsigned type, unsigned count) {
    o->put16(type);
    o->put16(count);
}

void xlt_write(Word v, SheetOut *o) {
    if (!v) {
        // No value: an empty table.
        xlt_header(o, XLT_TABLE, 4);
        o->put16(0);
        o->put16(0);
        return xlt_header(o, XLT_FLOAT, 0);
    }
    if (!pi_is_array(v)) err_raise(EN_DOMAIN, 0, 0, XLT_SOURCE, 3);
    Word *p = ws_ptr(v), sheets, rows, columns;
    sheet_shape(p, 2, 1, XLT_MAX_SHAPE, XLT_MAX_SHAPE, &sheets, &rows, &columns);
    xlt_header(o, XLT_TABLE, 4);
    o->put16((unsigned)rows);
    o->put16((unsigned)columns);
    Word cells = rows * columns;
    if (ws_kind(p) == BK_SIMPLE && ws_is_char_type(ws_elem_type(p))) {
        sheet_check_chars8(p);
        Word i = 0;
        do {
            Word n = cells - i < XLT_STRINGS_PER_RECORD ? cells - i : XLT_STRINGS_PER_RECORD;
            xlt_header(o, XLT_STRING, (unsigned)(2 * n));
            for (Word end = i + n; i < end; i++) {
                o->put8(1);
                o->put8(char_at(p, i));
            }
        } while (i < cells);
    } else if (ws_kind(p) == BK_SIMPLE) {
        int t = ws_elem_type(p);
        if (t != ET_BOOL && t != ET_INT8 && t != ET_INT16 && t != ET_INT32 && t != ET_DOUBLE)
            err_raise(EN_DOMAIN, 0, 0, XLT_SOURCE, 4);
        Word i = 0;
        do {
            Word n = cells - i < XLT_FLOATS_PER_RECORD ? cells - i : XLT_FLOATS_PER_RECORD;
            xlt_header(o, XLT_FLOAT, (unsigned)(8 * n));
            if (t == ET_DOUBLE) {  // the doubles as they lie
                o->put_bytes(reinterpret_cast<const uint8_t *>(ws_array_data(p)) + 8 * i, (size_t)(8 * n));
                i += n;
            } else {
                for (Word end = i + n; i < end; i++) o->put_double(sheet_number_at(p, i));
            }
        } while (i < cells);
    } else {
        for (Word i = 0; i < cells; i++) {
            Word *item = ws_ptr(ws_array_data(p)[i]), length;
            if (sheet_item(ws_word(item), 255, &length) == SHEET_NUMBER) {
                xlt_header(o, XLT_FLOAT, 8);
                o->put_double(sheet_number_at(item, 0));
                continue;
            }
            xlt_header(o, XLT_STRING, (unsigned)length + 1);
            o->put8((unsigned)length);
            for (Word c = 0; c < length; c++) o->put8(char_at(item, c));
        }
    }
}

}  // namespace

void exf_xltable_measure(const uint8_t *data, size_t bytes, MeasureResult *m) {
    XltRead r{};
    xlt_read(data, bytes, &r);
    *m = MeasureResult{};
    m->rank = 2;
    m->rows = r.rows;
    m->columns = r.columns;
    m->cells = r.cells;
    m->types = 1u << ET_DOUBLE;
    m->simple_type = r.nested ? 0 : ET_DOUBLE;
    m->words = r.nested ? r.cells + 5 + (r.cells == 0) + r.words : (uint64_t)ws_array_words(ET_DOUBLE, 2, (Word)r.cells);
}

void exf_xltable_build(const uint8_t *data, size_t bytes, MeasureResult *, Word *slot) {
    XltRead r{};
    xlt_read(data, bytes, &r);  // checks the data again and says whether the result is nested
    r.result = ws_alloc_array(r.nested ? ET_POINTER : ET_DOUBLE, 2, (Word)r.cells);
    r.result[3] = (Word)r.rows;
    r.result[4] = (Word)r.columns;
    memset(ws_array_data(r.result), 0, (size_t)r.cells * sizeof(Word));
    *slot = ws_word(r.result);
    xlt_read(data, bytes, &r);
}

uint64_t exf_xltable_size(Word *slot) {
    SheetOut o{nullptr, 0, 0};
    xlt_write(*slot, &o);
    return o.count;
}

void exf_xltable_render(Word *slot, uint8_t *dest, size_t room) {
    SheetOut o{dest, room, 0};
    xlt_write(*slot, &o);
}

// ---- The writers' shared helpers ----

void SheetOut::put8(unsigned v) {
    if (dest) {
        if (count >= room) err_raise(EN_LIMIT, 0, 0, XLT_SOURCE, 5);
        dest[count] = (uint8_t)v;
    }
    count++;
}

void SheetOut::put16(unsigned v) {
    put8(v & 0xFF);
    put8(v >> 8 & 0xFF);
}

void SheetOut::put_double(double x) {
    uint8_t b[8];
    memcpy(b, &x, 8);
    put_bytes(b, 8);
}

void SheetOut::put_bytes(const uint8_t *b, size_t n) {
    if (dest) {
        if (count > room || n > room - count) err_raise(EN_LIMIT, 0, 0, XLT_SOURCE, 5);
        memcpy(dest + count, b, n);
    }
    count += n;
}

void sheet_shape(Word *p, int max_rank, Word max_sheets, Word max_rows, Word max_columns, Word *sheets,
                 Word *rows, Word *columns) {
    int r = ws_rank(p);
    if (r > max_rank) err_raise(EN_RANK, 0, 0, XLT_SOURCE, 6);
    *sheets = r == 3 ? p[3] : 1;
    *rows = r >= 2 ? p[r + 1] : 1;
    *columns = r >= 1 ? p[r + 2] : 1;
    if (*sheets > max_sheets || *rows > max_rows || *columns > max_columns) err_raise(EN_LIMIT, 0, 0, XLT_SOURCE, 7);
}

void sheet_check_chars8(Word *p) {
    pk_squeeze(p);
    if (ws_elem_type(p) == ET_CHAR8) return;
    for (Word i = 0, n = ws_array_count(p); i < n; i++)
        if (char_at(p, i) > 0xFF) err_raise(EN_DOMAIN, 0, 0, XLT_SOURCE, 8);
}

double sheet_number_at(Word *p, Word i) {
    const void *d = ws_array_data(p);
    switch (ws_elem_type(p)) {
    case ET_COMPLEX: return static_cast<const double *>(d)[2 * i];
    case ET_DEC128: return dec_to_double_unchecked(static_cast<const decQuad *>(d) + i);
    case ET_INT64: return (double)static_cast<const int64_t *>(d)[i];
    default: return pk_item_as_double(p, (int64_t)i, 0);
    }
}

SheetItem sheet_item(Word item, Word longest, Word *length) {
    if (pi_kind(item) != BK_SIMPLE) err_raise(EN_DOMAIN, 0, 0, XLT_SOURCE, 9);
    Word *p = ws_ptr(item);
    int t = ws_elem_type(p), r = ws_rank(p);
    bool chars = ws_is_char_type(t);
    if (!chars && !(ElementTypeInfoTable[t].flags & ETF_NUMERIC)) err_raise(EN_DOMAIN, 0, 0, XLT_SOURCE, 10);
    if (r > 1) err_raise(EN_RANK, 0, 0, XLT_SOURCE, 11);
    *length = ws_array_count(p);
    if (!chars && r == 0) return SHEET_NUMBER;
    if (*length > (chars ? longest : 0)) err_raise(EN_LENGTH, 0, 0, XLT_SOURCE, 12);
    if (chars) sheet_check_chars8(p);
    return SHEET_CHARS;
}
