// Wk3 worksheet data: little-endian records of a 16-bit type, a 16-bit length and the data. A
// beginning-of-file record (26 bytes) gives the used range as its first and last cell
// addresses (16-bit row, 8-bit sheet, 8-bit column); then one record per cell (error,
// not-available, label, 80-bit number, small number), other records skipped, until the end of
// file. Reading gives a matrix (one sheet) or a sheets × rows × columns array; it is nested when
// a cell is text or unfilled (the empty numeric vector). Record data are copied into buffers of
// fixed sizes (longer records are cut); cells outside the used range are ignored; a record
// running past the data is a DOMAIN ERROR. Writing takes a value of rank 0 to 3.
//
// The 80-bit float is converted by our own code (wk3_extended_from_double, wk3_extended_to_double).
#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

#include "core/parseint.h"
#include "err.h"
#include "memory/pockutil.h"
#include "memory/regs.h"
#include "memory/unicode.h"
#include "memory/ws.h"
#include "partners/sheetfmt.h"
#include "status.h"

namespace {

const char WK3_SOURCE[] = "w3wk3";
enum Wk3Record : unsigned {
    WK3_BOF = 0, WK3_EOF = 1, WK3_ERROR = 20, WK3_NA = 21, WK3_LABEL = 22, WK3_NUMBER = 23, WK3_SMALL = 24,
};
const size_t WK3_BOF_LENGTH = 26;
const size_t WK3_LABEL_BUFFER = 528, WK3_LABEL_TEXT = 522;
const Word WK3_MAX_ROWS = 65535, WK3_MAX_SHEETS = 255, WK3_MAX_COLUMNS = 255, WK3_MAX_LABEL = 512;
const double Wk3SmallFactors[8] = {5000, 500, 0.05, 0.005, 0.0005, 0.00005, 0.0625, 0.015625};

unsigned wk3_u16(const uint8_t *p) { return (unsigned)p[0] | (unsigned)p[1] << 8; }

// The buffer a cell record's data is copied into (longer data are cut to it).
size_t wk3_buffer(unsigned type) {
    switch (type) {
    case WK3_ERROR: return 24;
    case WK3_NA: return 48;
    case WK3_LABEL: return WK3_LABEL_BUFFER;
    case WK3_NUMBER:
    case WK3_SMALL: return 16;
    default: return 0;
    }
}

// A cell's content: a number, error or not-available text, or a label's characters.
enum Wk3Cell { WK3_CELL_NUMBER, WK3_CELL_ERR, WK3_CELL_NA, WK3_CELL_LABEL };

// A label's characters from data byte 5 to the NUL: byte 1 takes the next byte as it is;
// 2-15 and 24-31 become 127; 16-23 become 127 and the byte after them is skipped.
size_t wk3_label(const uint8_t *b, size_t n, uint8_t *out) {
    size_t end = 5, k = 0;
    while (end < n && end < 5 + WK3_LABEL_TEXT && b[end]) end++;
    for (size_t i = 5; i < end; i++) {
        uint8_t c = b[i];
        if (c == 1) {
            if (i + 1 < end) out[k++] = b[++i];
        } else if (c < 32) {
            out[k++] = 127;
            if (c >= 16 && c <= 23 && i + 1 < end) i++;
        } else {
            out[k++] = c;
        }
    }
    return k;
}

struct Wk3Read {
    unsigned first_row, first_sheet, first_column;
    Word rows, sheets, columns, cells;
    std::vector<Word> filled;  // the cells records fill (as many as the data hold records)
    uint64_t words;
    bool nested;
    Word *result;  // the array being filled, or null while measuring
    Word shared[2];  // "#ERR!" and "#NA!" once per read (held by the result)
};

void wk3_damaged() { err_raise(EN_DOMAIN, 0, 0, WK3_SOURCE, 1); }

void wk3_put(Wk3Read *r, Word at, Word item) {
    Word *d = ws_array_data(r->result) + at;
    Word old = *d;
    *d = item;
    slot_release(&old);
}

void wk3_cell(Wk3Read *r, unsigned type, const uint8_t *b, size_t n) {
    if (n < 4) wk3_damaged();
    unsigned row = wk3_u16(b), sheet = b[2], column = b[3];
    if (row < r->first_row || sheet < r->first_sheet || column < r->first_column) return;
    Word rr = row - r->first_row, ss = sheet - r->first_sheet, cc = column - r->first_column;
    if (rr >= r->rows || ss >= r->sheets || cc >= r->columns) return;  // outside the used range
    Word at = (ss * r->rows + rr) * r->columns + cc;
    Wk3Cell kind = type == WK3_ERROR ? WK3_CELL_ERR : type == WK3_NA ? WK3_CELL_NA : WK3_CELL_NUMBER;
    double x = 0;
    uint8_t text[WK3_LABEL_TEXT];
    size_t length = 0;
    if (type == WK3_LABEL) {
        kind = WK3_CELL_LABEL;
        length = wk3_label(b, n, text);
    } else if (type == WK3_NUMBER) {
        if (n < 14) wk3_damaged();
        x = wk3_extended_to_double(b + 4);
        if (!std::isfinite(x)) kind = WK3_CELL_NA;
    } else if (type == WK3_SMALL) {
        if (n < 6) wk3_damaged();
        int v = (int16_t)wk3_u16(b + 4);
        x = v & 1 ? (double)(v >> 4) * Wk3SmallFactors[(v >> 1) & 7] : (double)(v >> 1);
    }
    if (!r->result) {
        r->filled.push_back(at);
        if (kind == WK3_CELL_NUMBER) {
            r->words += 4;
        } else {
            r->nested = true;
            r->words += 4 + (length + 7) / 8;
        }
        return;
    }
    if (kind == WK3_CELL_ERR || kind == WK3_CELL_NA) {
        Word &s = r->shared[kind == WK3_CELL_NA];
        if (!s) s = ws_word(pk_vector_from_str8(kind == WK3_CELL_NA ? "#NA!" : "#ERR!"));
        else ws_add_ref(s);
        return wk3_put(r, at, s);
    }
    if (kind == WK3_CELL_LABEL) {
        Word *v = ws_alloc_array(ET_CHAR8, 1, (Word)length);
        v[3] = (Word)length;
        memcpy(ws_array_data(v), text, length);
        return wk3_put(r, at, ws_word(v));
    }
    if (r->nested) wk3_put(r, at, ws_word(pk_float_scalar(x)));
    else reinterpret_cast<double *>(ws_array_data(r->result))[at] = x;
}

void wk3_read(const uint8_t *data, size_t bytes, Wk3Read *r) {
    if (bytes < 4 || wk3_u16(data) != WK3_BOF || wk3_u16(data + 2) != WK3_BOF_LENGTH) {
        status_output(u"Data in wk3 format is not acceptable to APL", STATUS_ERROR);
        err_raise(EN_NONCE, 0, 0, WK3_SOURCE, 2);
    }
    if (bytes < 4 + WK3_BOF_LENGTH) wk3_damaged();
    const uint8_t *b = data + 4;
    unsigned last_row = wk3_u16(b + 8), last_sheet = b[10], last_column = b[11];
    r->first_row = wk3_u16(b + 4);
    r->first_sheet = b[6];
    r->first_column = b[7];
    if (last_row < r->first_row || last_sheet < r->first_sheet || last_column < r->first_column) wk3_damaged();
    r->rows = last_row - r->first_row + 1;
    r->sheets = last_sheet - r->first_sheet + 1;
    r->columns = last_column - r->first_column + 1;
    r->cells = r->rows * r->sheets * r->columns;
    for (size_t at = 4 + WK3_BOF_LENGTH; at < bytes;) {
        if (bytes - at < 4) wk3_damaged();
        unsigned type = wk3_u16(data + at);
        size_t length = wk3_u16(data + at + 2);
        if (length > bytes - at - 4) wk3_damaged();
        if (type == WK3_EOF) break;
        size_t room = wk3_buffer(type);
        // A record longer than its buffer is cut to it; every read of a cell stays within n.
        if (room) wk3_cell(r, type, data + at + 4, length < room ? length : room);
        at += 4 + length;
    }
    if (!r->result) {
        std::sort(r->filled.begin(), r->filled.end());
        size_t distinct = (size_t)(std::unique(r->filled.begin(), r->filled.end()) - r->filled.begin());
        if ((Word)distinct < r->cells) r->nested = true;  // unfilled cells
    }
}

// ---- Writing ----

void wk3_address(SheetOut *o, Word sheet, Word row, Word column) {
    o->put16((unsigned)row);
    o->put8((unsigned)sheet);
    o->put8((unsigned)column);
}

void wk3_number(SheetOut *o, Word sheet, Word row, Word column, double x) {
    o->put16(WK3_NUMBER);
    o->put16(14);
    wk3_address(o, sheet, row, column);
    uint8_t e[10];
    wk3_extended_from_double(x, e);
    o->put_bytes(e, 10);
}

void wk3_write(Word v, SheetOut *o) {
    Word sheets = 1, rows = 1, columns = 1;
    Word *p = nullptr;
    if (v) {
        if (!pi_is_array(v)) err_raise(EN_DOMAIN, 0, 0, WK3_SOURCE, 3);
        p = ws_ptr(v);
        sheet_shape(p, 3, WK3_MAX_SHEETS, WK3_MAX_ROWS, WK3_MAX_COLUMNS, &sheets, &rows, &columns);
    }
    // Beginning of file: the used range from 0 0 0 (an empty axis written as one).
    const uint8_t bof_head[4] = {WK3_BOF, 0, (uint8_t)WK3_BOF_LENGTH, 0};
    o->put_bytes(bof_head, 4);
    o->put16(0x1000);
    o->put16(4);
    wk3_address(o, 0, 0, 0);
    wk3_address(o, sheets ? sheets - 1 : 0, rows ? rows - 1 : 0, columns ? columns - 1 : 0);
    const uint8_t bof_tail[14] = {0, 0, 0, 0, 1, 2};
    o->put_bytes(bof_tail, 14);
    if (p) {
        bool simple = ws_kind(p) == BK_SIMPLE, chars = simple && ws_is_char_type(ws_elem_type(p));
        if (chars) sheet_check_chars8(p);
        else if (simple && !(ElementTypeInfoTable[ws_elem_type(p)].flags & ETF_NUMERIC))
            err_raise(EN_DOMAIN, 0, 0, WK3_SOURCE, 4);
        Word i = 0;
        for (Word s = 0; s < sheets; s++)
            for (Word r = 0; r < rows; r++)
                for (Word c = 0; c < columns; c++, i++) {
                    if (simple && !chars) {
                        wk3_number(o, s, r, c, sheet_number_at(p, i));
                        continue;
                    }
                    Word *item = p, length = 1, first = i;
                    if (!simple) {
                        item = ws_ptr(ws_array_data(p)[i]);
                        first = 0;
                        if (sheet_item(ws_word(item), WK3_MAX_LABEL, &length) == SHEET_NUMBER) {
                            wk3_number(o, s, r, c, sheet_number_at(item, 0));
                            continue;
                        }
                    }
                    o->put16(WK3_LABEL);
                    o->put16((unsigned)(4 + 1 + length + 1));
                    wk3_address(o, s, r, c);
                    o->put8('\'');
                    for (Word k = 0; k < length; k++) o->put8(char_at(item, first + k));
                    o->put8(0);
                }
    }
    o->put16(WK3_EOF);
    o->put16(0);
}

}  // namespace

// The extended float: bytes 0-7 the mantissa with its explicit leading bit, bytes 8-9 the
// sign (bit 15) and the exponent biased by 16383.
void wk3_extended_from_double(double x, uint8_t out[10]) {
    uint64_t bits;
    memcpy(&bits, &x, 8);
    unsigned sign = (unsigned)(bits >> 63), e11 = (unsigned)(bits >> 52 & 0x7FF);
    uint64_t fraction = bits & (((uint64_t)1 << 52) - 1), mantissa = 0;
    unsigned exponent = 0;
    if (e11 == 0x7FF) {
        exponent = 0x7FFF;
        mantissa = (uint64_t)1 << 63 | fraction << 11;
    } else if (e11 || fraction) {
        // x = m × 2^e with m an integer, then m normalised to bit 63.
        uint64_t m = e11 ? fraction | (uint64_t)1 << 52 : fraction;
        int e = e11 ? (int)e11 - 1075 : -1074;
        int shift = __builtin_clzll(m);
        mantissa = m << shift;
        exponent = (unsigned)(e - shift + 63 + 16383);
    }
    for (int i = 0; i < 8; i++) out[i] = (uint8_t)(mantissa >> 8 * i);
    unsigned top = sign << 15 | exponent;
    out[8] = (uint8_t)top;
    out[9] = (uint8_t)(top >> 8);
}

double wk3_extended_to_double(const uint8_t in[10]) {
    uint64_t mantissa = 0;
    for (int i = 0; i < 8; i++) mantissa |= (uint64_t)in[i] << 8 * i;
    unsigned top = (unsigned)in[8] | (unsigned)in[9] << 8, exponent = top & 0x7FFF;
    double sign = top >> 15 ? -1.0 : 1.0;
    if (exponent == 0x7FFF) return mantissa << 1 ? NAN : sign * INFINITY;
    if (!mantissa) return sign * 0.0;
    // The top 53 bits rounded to nearest (ties to even), then scaled.
    int shift = __builtin_clzll(mantissa);
    mantissa <<= shift;
    int e = (int)exponent - 16383 - 63 - shift;
    return sign * std::ldexp((double)mantissa, e);
}

void exf_wk3_measure(const uint8_t *data, size_t bytes, MeasureResult *m) {
    Wk3Read r{};
    wk3_read(data, bytes, &r);
    *m = MeasureResult{};
    m->rank = r.sheets == 1 ? 2 : 3;
    m->rows = r.rows;
    m->columns = r.columns;
    m->cells = r.cells;
    m->types = 1u << ET_DOUBLE;
    m->simple_type = r.nested ? 0 : ET_DOUBLE;
    m->words = r.nested ? r.cells + 6 + 6 + r.words
                        : (uint64_t)ws_array_words(ET_DOUBLE, m->rank, (Word)r.cells);
}

void exf_wk3_build(const uint8_t *data, size_t bytes, MeasureResult *, Word *slot) {
    Wk3Read r{};
    wk3_read(data, bytes, &r);  // checks the data again and says whether the result is nested
    int rank = r.sheets == 1 ? 2 : 3;
    r.result = ws_alloc_array(r.nested ? ET_POINTER : ET_DOUBLE, rank, r.cells);
    Word *shape = r.result + 3;
    if (rank == 3) *shape++ = r.sheets;
    shape[0] = r.rows;
    shape[1] = r.columns;
    Word *d = ws_array_data(r.result);
    memset(d, 0, (size_t)r.cells * sizeof(Word));
    *slot = ws_word(r.result);
    if (r.nested)
        for (Word i = 0; i < r.cells; i++) d[i] = ws_counted(reg_ctx.shared_scalars[2]);
    wk3_read(data, bytes, &r);
}

uint64_t exf_wk3_size(Word *slot) {
    SheetOut o{nullptr, 0, 0};
    wk3_write(*slot, &o);
    return o.count;
}

void exf_wk3_render(Word *slot, uint8_t *dest, size_t room) {
    SheetOut o{dest, room, 0};
    wk3_write(*slot, &o);
}
