// Value conversion between APL items and native memory: the type records, the reading of an
// argument item's leaves, the input converters with their range checks, count prefixes and
// zero items, UTF-8 and UTF-16, and the output arrays built from a buffer or the raw result.
//
// Plan: the input side reads leaves straight from the argument's arrays (no copy, no workspace
// allocation) as tagged values and converts each by type code into the row's buffer; every
// write and read is checked against the buffer's size first. The output side builds one array
// per opcode 53 in the record's APL-side element type.
//
// Holds: NaTypeTable, leaves of argument items, input converters with their range checks, count
// prefixes and zero items, UTF-8 and UTF-16, output arrays from buffers and the raw result.
#include <cmath>
#include <cstring>

#include "decimal/decimal.h"
#include "err.h"
#include "memory/convert.h"
#include "memory/pockutil.h"
#include "partners/na.h"
#include "partners/na_machine.h"
#include "xfer/xfer.h"

enum NaConvertLine {
    NCL_DOMAIN = 700, NCL_LENGTH = 710, NCL_LIMIT = 720, NCL_NONCE = 730, NCL_DEPTH = 740,
};

// Element types 2 int8, 3 int16, 4 int32, 5 double, 7-9 characters, 10 complex, 12 decimal.
const NaTypeRecord NaTypeTable[16] = {
    {7, 7, 7, 0xFF},        {4, 4, 2, 0xFF},        {4, 4, 2, 0xFF},
    {8, 3, 3, 0xFFFF},      {4, 4, 3, 0xFFFF},      {4, 4, 3, 0xFFFF},
    {9, 4, 4, 0xFFFFFFFF},  {4, 4, 4, 0xFFFFFFFF},  {5, 4, 4, 0xFFFFFFFF},
    {5, 4, 4, 0xFFFFFFFF},  {5, 5, 5, 0xFFFFFFFF},  {-1, -1, -1, 0},
    {12, 5, 5, 0xFFFFFFFF}, {12, 5, 5, 0xFFFFFFFF}, {10, 10, 10, 0xFFFFFFFF},
    {12, 12, 12, 0xFFFFFFFF},
};
// Bytes of one native item by type code.
static const uint8_t nc_NaItemBytes[16] = {1, 1, 1, 2, 2, 2, 4, 4, 4, 4, 8, 0, 8, 8, 16, 16};

static NaMachine &NC = na_machine;

[[noreturn]] static void nc_fail(uint32_t en, int line) { err_raise(en, 0, 0, NA_SOURCE, line); }

// ---- Leaves ----

void na_leaves_open(NaLeaves *l, Word holder, Word index) {
    l->depth = 0;
    l->single = nullptr;
    if (!ws_is_block(holder)) return;
    if (index >= 0) {
        l->single = ws_ptr(holder);
        l->single_index = index;
        return;
    }
    l->array[0] = ws_ptr(holder);
    l->index[0] = 0;
    l->depth = 1;
}

static void nc_read_simple(Word *a, Word j, NaValue *v) {
    const void *d = ws_array_data(a);
    switch (ws_elem_type(a)) {
    case ET_BOOL:
        v->kind = NAV_INT;
        v->i = (static_cast<const uint8_t *>(d)[j >> 3] >> (7 - (j & 7))) & 1;
        return;
    case ET_INT8: v->kind = NAV_INT; v->i = static_cast<const int8_t *>(d)[j]; return;
    case ET_INT16: v->kind = NAV_INT; v->i = static_cast<const int16_t *>(d)[j]; return;
    case ET_INT32: v->kind = NAV_INT; v->i = static_cast<const int32_t *>(d)[j]; return;
    case ET_INT64: v->kind = NAV_INT; v->i = static_cast<const int64_t *>(d)[j]; return;
    case ET_DOUBLE: v->kind = NAV_DOUBLE; v->d = static_cast<const double *>(d)[j]; return;
    case ET_CHARAV:
    case ET_CHAR8: v->kind = NAV_CHAR; v->c = static_cast<const uint8_t *>(d)[j]; return;
    case ET_CHAR16: v->kind = NAV_CHAR; v->c = static_cast<const char16_t *>(d)[j]; return;
    case ET_CHAR32: v->kind = NAV_CHAR; v->c = static_cast<const char32_t *>(d)[j]; return;
    case ET_COMPLEX:
        v->kind = NAV_COMPLEX;
        v->d = static_cast<const double *>(d)[2 * j];
        v->im = static_cast<const double *>(d)[2 * j + 1];
        return;
    case ET_DEC128:
        v->kind = NAV_DECIMAL;
        memcpy(&v->q, static_cast<const uint8_t *>(d) + 16 * j, 16);
        return;
    default: nc_fail(EN_DOMAIN, NCL_DOMAIN);
    }
}

bool na_leaf_next(NaLeaves *l, NaValue *v) {
    if (l->single) {
        nc_read_simple(l->single, l->single_index, v);
        l->single = nullptr;
        return true;
    }
    while (l->depth > 0) {
        Word *a = l->array[l->depth - 1];
        Word &i = l->index[l->depth - 1];
        int kind = ws_kind(a);
        if ((kind != BK_SIMPLE && kind != BK_NESTED) ) nc_fail(EN_DOMAIN, NCL_DOMAIN);
        if (i >= ws_array_count(a)) {
            l->depth--;
            continue;
        }
        Word j = i++;
        if (kind == BK_SIMPLE) {
            nc_read_simple(a, j, v);
            return true;
        }
        Word child = ws_array_data(a)[j];
        if (!ws_is_block(child)) nc_fail(EN_DOMAIN, NCL_DOMAIN);
        if (l->depth >= NA_LEAF_DEPTH) nc_fail(EN_LIMIT, NCL_DEPTH);
        l->array[l->depth] = ws_ptr(child);
        l->index[l->depth] = 0;
        l->depth++;
    }
    return false;
}

// ---- Input converters ----

static bool nc_near_integer(double x, double *r) {
    *r = std::nearbyint(x);
    return std::isfinite(x) && std::fabs(x - *r) <= 1e-14 * (std::fabs(x) > 1 ? std::fabs(x) : 1);
}

static double nc_as_double(const NaValue &v) {
    switch (v.kind) {
    case NAV_INT: return (double)v.i;
    case NAV_DOUBLE: return v.d;
    case NAV_DECIMAL: return dec_to_double_unchecked(&v.q);
    case NAV_COMPLEX: if (v.im == 0) return v.d; break;
    default: break;
    }
    nc_fail(EN_DOMAIN, NCL_DOMAIN);
}

static bool nc_dec_integer(const decQuad &q) {
    if (!decQuadIsFinite(&q)) return false;
    decQuad r, c;
    decQuadToIntegralValue(&r, &q, dec_context(), DEC_ROUND_HALF_EVEN);
    decQuadCompare(&c, &r, &q, dec_context());
    return decQuadIsZero(&c);
}

static int64_t nc_as_int64(const NaValue &v, int64_t lo, int64_t hi) {
    if (v.kind == NAV_INT) {
        if (v.i < lo || v.i > hi) nc_fail(EN_DOMAIN, NCL_DOMAIN);
        return v.i;
    }
    if (v.kind == NAV_DECIMAL) {
        decQuad b, c;
        if (!nc_dec_integer(v.q)) nc_fail(EN_DOMAIN, NCL_DOMAIN);
        decQuadCompare(&c, &v.q, dec_from_int64(&b, lo), dec_context());
        if (decQuadIsNegative(&c)) nc_fail(EN_DOMAIN, NCL_DOMAIN);
        decQuadCompare(&c, &v.q, dec_from_int64(&b, hi), dec_context());
        if (decQuadIsPositive(&c)) nc_fail(EN_DOMAIN, NCL_DOMAIN);
        return dec_to_int64(&v.q);
    }
    double r, x = nc_as_double(v);
    if (!nc_near_integer(x, &r) || r < (double)lo || r >= -(double)INT64_MIN || r > (double)hi)
        nc_fail(EN_DOMAIN, NCL_DOMAIN);
    return (int64_t)r;
}

static uint64_t nc_as_uint64(const NaValue &v) {
    if (v.kind == NAV_INT) {
        if (v.i < 0) nc_fail(EN_DOMAIN, NCL_DOMAIN);
        return (uint64_t)v.i;
    }
    if (v.kind == NAV_DECIMAL) {
        decQuad b, c;
        if (!nc_dec_integer(v.q) || decQuadIsNegative(&v.q)) nc_fail(EN_DOMAIN, NCL_DOMAIN);
        decQuadCompare(&c, &v.q, dec_from_uint64(&b, UINT64_MAX), dec_context());
        if (decQuadIsPositive(&c)) nc_fail(EN_DOMAIN, NCL_DOMAIN);
        return dec_to_uint64(&v.q);
    }
    double r, x = nc_as_double(v);
    if (!nc_near_integer(x, &r) || r < 0 || r >= 18446744073709551616.0) nc_fail(EN_DOMAIN, NCL_DOMAIN);
    return (uint64_t)r;
}

static char32_t nc_as_char(const NaValue &v, char32_t most) {
    if (v.kind != NAV_CHAR || v.c > most) nc_fail(EN_DOMAIN, NCL_DOMAIN);
    return v.c;
}

void na_convert_in(int type, const NaValue &v, uint8_t *p) {
    switch (type) {
    case 0: *p = (uint8_t)nc_as_char(v, 0xFF); return;
    case 1: *p = (uint8_t)(int8_t)nc_as_int64(v, -128, 127); return;
    case 2: *p = (uint8_t)nc_as_int64(v, 0, 255); return;
    case 3: { uint16_t c = (uint16_t)nc_as_char(v, 0xFFFF); memcpy(p, &c, 2); return; }
    case 4: { int16_t x = (int16_t)nc_as_int64(v, -32768, 32767); memcpy(p, &x, 2); return; }
    case 5: { uint16_t x = (uint16_t)nc_as_int64(v, 0, 65535); memcpy(p, &x, 2); return; }
    case 6: { uint32_t c = (uint32_t)nc_as_char(v, 0x7FFFFFFF); memcpy(p, &c, 4); return; }
    case 7: { int32_t x = (int32_t)nc_as_int64(v, INT32_MIN, INT32_MAX); memcpy(p, &x, 4); return; }
    case 8: {
        double x = nc_as_double(v), t = std::trunc(x);
        if (!(x >= -1e-14 && x <= 4294967295.0) || std::fabs(x - t) > 1e-14) nc_fail(EN_DOMAIN, NCL_DOMAIN);
        uint32_t u = (uint32_t)std::nearbyint(x < 0 ? 0 : x);
        memcpy(p, &u, 4);
        return;
    }
    case 9: { float f = (float)nc_as_double(v); memcpy(p, &f, 4); return; }
    case 10: { double d = nc_as_double(v); memcpy(p, &d, 8); return; }
    case 12: { int64_t x = nc_as_int64(v, INT64_MIN, INT64_MAX); memcpy(p, &x, 8); return; }
    case 13: { uint64_t x = nc_as_uint64(v); memcpy(p, &x, 8); return; }
    case 14: {
        double re, im = 0;
        if (v.kind == NAV_COMPLEX) re = v.d, im = v.im;
        else re = nc_as_double(v);
        memcpy(p, &re, 8);
        memcpy(p + 8, &im, 8);
        return;
    }
    case 15: {
        decQuad q;
        if (v.kind == NAV_DECIMAL) q = v.q;
        else if (v.kind == NAV_INT) dec_from_int64(&q, v.i);
        else dec_from_double(&q, nc_as_double(v));
        memcpy(p, &q, 16);
        return;
    }
    default: nc_fail(EN_NONCE, NCL_NONCE);
    }
}

static uint8_t *nc_room(size_t bytes) {
    NaRow &row = NC.rows[NC.row];
    if (row.cursor > row.size || bytes > row.size - row.cursor) nc_fail(EN_LENGTH, NCL_LENGTH);
    uint8_t *p = row.buf + row.cursor;
    row.cursor += bytes;
    return p;
}

// One code point in UTF-8 or UTF-16 at the cursor.
static void nc_put_utf(char32_t c) {
    if (NC.utf == 16) {
        if (c >= 0x10000) {
            uint16_t u[2] = {(uint16_t)(0xD800 + ((c - 0x10000) >> 10)), (uint16_t)(0xDC00 + (c & 0x3FF))};
            memcpy(nc_room(4), u, 4);
        } else {
            uint16_t u = (uint16_t)c;
            memcpy(nc_room(2), &u, 2);
        }
        return;
    }
    uint8_t u[4];
    int n;
    if (c < 0x80) u[0] = (uint8_t)c, n = 1;
    else if (c < 0x800) u[0] = (uint8_t)(0xC0 | c >> 6), u[1] = (uint8_t)(0x80 | (c & 0x3F)), n = 2;
    else if (c < 0x10000)
        u[0] = (uint8_t)(0xE0 | c >> 12), u[1] = (uint8_t)(0x80 | ((c >> 6) & 0x3F)),
        u[2] = (uint8_t)(0x80 | (c & 0x3F)), n = 3;
    else
        u[0] = (uint8_t)(0xF0 | c >> 18), u[1] = (uint8_t)(0x80 | ((c >> 12) & 0x3F)),
        u[2] = (uint8_t)(0x80 | ((c >> 6) & 0x3F)), u[3] = (uint8_t)(0x80 | (c & 0x3F)), n = 4;
    memcpy(nc_room((size_t)n), u, (size_t)n);
}

// A run of items that needs no check, straight from a simple array to the buffer: characters
// of the same width, 32-bit integers, doubles; answers how many it moved (0: none such).
template <class From, class To> static void nc_widen(To *to, const From *from, Word n) {
    for (Word k = 0; k < n; k++) to[k] = (To)from[k];
}
static uint64_t nc_bulk(uint64_t want) {
    NaLeaves &l = NC.leaves;
    if (l.single || l.depth != 1 || NC.utf) return 0;
    Word *a = l.array[0];
    if (ws_kind(a) != BK_SIMPLE) return 0;
    Word first = l.index[0], n = ws_array_count(a) - first;
    if (n <= 0) return 0;
    if ((uint64_t)n > want) n = (Word)want;
    size_t bytes = nc_NaItemBytes[NC.type];
    NaRow &row = NC.rows[NC.row];
    if (row.cursor > row.size || (uint64_t)n > (row.size - row.cursor) / bytes) return 0;
    uint8_t *to = row.buf + row.cursor;
    const uint8_t *data = reinterpret_cast<const uint8_t *>(ws_array_data(a));
    int et = ws_elem_type(a);
    switch (NC.type * 16 + et) {
    case 0 * 16 + ET_CHAR8: case 3 * 16 + ET_CHAR16: case 6 * 16 + ET_CHAR32:
    case 7 * 16 + ET_INT32: case 10 * 16 + ET_DOUBLE:
        memcpy(to, data + first * (Word)bytes, (size_t)n * bytes);
        break;
    case 7 * 16 + ET_INT8: nc_widen(reinterpret_cast<int32_t *>(to), reinterpret_cast<const int8_t *>(data) + first, n); break;
    case 7 * 16 + ET_INT16: nc_widen(reinterpret_cast<int32_t *>(to), reinterpret_cast<const int16_t *>(data) + first, n); break;
    case 10 * 16 + ET_INT8: nc_widen(reinterpret_cast<double *>(to), reinterpret_cast<const int8_t *>(data) + first, n); break;
    case 10 * 16 + ET_INT16: nc_widen(reinterpret_cast<double *>(to), reinterpret_cast<const int16_t *>(data) + first, n); break;
    case 10 * 16 + ET_INT32: nc_widen(reinterpret_cast<double *>(to), reinterpret_cast<const int32_t *>(data) + first, n); break;
    default: return 0;
    }
    l.index[0] += n;
    row.cursor += (size_t)n * bytes;
    return (uint64_t)n;
}

void na_convert_items() {
    if (NC.type < 0 || NC.type >= 16 || NC.type == NA_TYPE_NONE) nc_fail(EN_NONCE, NCL_NONCE);
    size_t bytes = nc_NaItemBytes[NC.type];
    for (uint64_t k = 0; k < NC.count; k++) {
        if (uint64_t moved = nc_bulk(NC.count - k)) {
            k += moved - 1;
            continue;
        }
        NaValue v;
        if (!na_leaf_next(&NC.leaves, &v)) nc_fail(EN_LENGTH, NCL_LENGTH);
        if (NC.utf) {
            nc_put_utf(nc_as_char(v, 0x10FFFF));
            continue;
        }
        alignas(16) uint8_t item[16];
        na_convert_in(NC.type, v, item);
        memcpy(nc_room(bytes), item, bytes);
    }
}

// The count prefix in the native item's type.
void na_write_prefix() {
    uint64_t n = NC.count;
    if (n > NaTypeTable[NC.type].mask) nc_fail(EN_LENGTH, NCL_LENGTH);
    if (n >= 0x80000000ull) nc_fail(EN_LIMIT, NCL_LIMIT);
    alignas(16) uint8_t item[16] = {};
    size_t bytes = NC.utf ? NC.utf / 8 : nc_NaItemBytes[NC.type];
    switch (NC.utf ? 0 : NC.type) {
    case 9: { float f = (float)n; memcpy(item, &f, 4); break; }
    case 10: case 14: { double d = (double)n; memcpy(item, &d, 8); break; }
    case 15: { decQuad q; dec_from_uint64(&q, n); memcpy(item, &q, 16); break; }
    default: memcpy(item, &n, bytes < 8 ? bytes : 8); break;
    }
    memcpy(nc_room(bytes), item, bytes);
}

void na_write_zero() { nc_room(NC.utf ? NC.utf / 8 : nc_NaItemBytes[NC.type]); }  // the buffer starts zeroed

// ---- Output ----

// Where the output reads: the row's buffer, or the raw result.
static void nc_source(uint8_t **buf, size_t *size, size_t **cursor) {
    static size_t result_cursor;
    if (NC.from_result) {
        *buf = NC.raw;
        *size = sizeof NC.raw;
        *cursor = &result_cursor;
        result_cursor = 0;
        return;
    }
    NaRow &row = NC.rows[NC.row];
    *buf = row.buf;
    *size = row.size;
    *cursor = &row.cursor;
}

static uint64_t nc_utf_unit(const uint8_t *p) {
    if (NC.utf == 16) {
        uint16_t u;
        memcpy(&u, p, 2);
        return u;
    }
    return *p;
}

// Decodes one code point at p within n bytes; answers the bytes it took (0: none left).
static size_t nc_utf_decode(const uint8_t *p, size_t n, char32_t *c) {
    if (NC.utf == 16) {
        if (n < 2) return 0;
        uint16_t a, b;
        memcpy(&a, p, 2);
        if (a >= 0xD800 && a < 0xDC00 && n >= 4) {
            memcpy(&b, p + 2, 2);
            if (b >= 0xDC00 && b < 0xE000) {
                *c = 0x10000 + ((char32_t)(a - 0xD800) << 10) + (b - 0xDC00);
                return 4;
            }
        }
        *c = a;
        return 2;
    }
    if (n < 1) return 0;
    uint8_t b = p[0];
    size_t len = b < 0x80 ? 1 : (b & 0xE0) == 0xC0 ? 2 : (b & 0xF0) == 0xE0 ? 3 : (b & 0xF8) == 0xF0 ? 4 : 1;
    if (len > n) len = 1;
    char32_t v = len == 1 ? b : len == 2 ? (b & 0x1F) : len == 3 ? (b & 0x0F) : (b & 0x07);
    for (size_t k = 1; k < len; k++) {
        if ((p[k] & 0xC0) != 0x80) return (*c = b, 1);
        v = v << 6 | (p[k] & 0x3F);
    }
    *c = v;
    return len;
}

double na_read_number(const uint8_t *p, int type, bool *complex_nonzero) {
    *complex_nonzero = false;
    switch (type) {
    case 0: case 2: return *p;
    case 1: return (int8_t)*p;
    case 3: case 5: { uint16_t x; memcpy(&x, p, 2); return x; }
    case 4: { int16_t x; memcpy(&x, p, 2); return x; }
    case 6: case 8: { uint32_t x; memcpy(&x, p, 4); return x; }
    case 7: { int32_t x; memcpy(&x, p, 4); return x; }
    case 9: { float x; memcpy(&x, p, 4); return x; }
    case 10: { double x; memcpy(&x, p, 8); return x; }
    case 12: { int64_t x; memcpy(&x, p, 8); return (double)x; }
    case 13: { uint64_t x; memcpy(&x, p, 8); return (double)x; }
    case 14: {
        double re, im;
        memcpy(&re, p, 8);
        memcpy(&im, p + 8, 8);
        *complex_nonzero = im != 0;
        return re;
    }
    case 15: { decQuad q; memcpy(&q, p, 16); return dec_to_double_unchecked(&q); }
    default: nc_fail(EN_NONCE, NCL_NONCE);
    }
}

void na_count_prefix() {
    uint8_t *buf;
    size_t size, *cursor;
    nc_source(&buf, &size, &cursor);
    size_t bytes = NC.utf ? NC.utf / 8 : nc_NaItemBytes[NC.type];
    if (NC.type == NA_TYPE_NONE) nc_fail(EN_NONCE, NCL_NONCE);
    if (*cursor > size || bytes > size - *cursor) nc_fail(EN_LIMIT, NCL_LIMIT);
    bool bad;
    double n = NC.utf ? (double)nc_utf_unit(buf + *cursor) : na_read_number(buf + *cursor, NC.type, &bad);
    if (!NC.utf && bad) nc_fail(EN_LIMIT, NCL_LIMIT);
    *cursor += bytes;
    if (!(n >= 0) || n >= 9007199254740992.0) nc_fail(EN_LIMIT, NCL_LIMIT);
    uint64_t count = (uint64_t)n;
    size_t left = size - *cursor;
    if (NC.utf) {
        // The count is of code units: as code points within them.
        if (count > left / bytes) nc_fail(EN_LIMIT, NCL_LIMIT);
        size_t end = (size_t)count * bytes, k = 0;
        uint64_t points = 0;
        char32_t c;
        while (k < end) {
            size_t took = nc_utf_decode(buf + *cursor + k, end - k, &c);
            if (!took) break;
            k += took;
            points++;
        }
        count = points;
    } else if (count > left / bytes) {
        nc_fail(EN_LIMIT, NCL_LIMIT);
    }
    NC.count = count;
}

void na_count_zero() {
    uint8_t *buf;
    size_t size, *cursor;
    nc_source(&buf, &size, &cursor);
    if (NC.type == NA_TYPE_NONE || NC.type == 9 || NC.type == 8) nc_fail(EN_NONCE, NCL_NONCE);
    uint8_t *p = buf + *cursor, *end = buf + size;
    uint64_t count = 0;
    if (NC.utf) {
        size_t unit = NC.utf / 8;
        char32_t c;
        while ((size_t)(end - p) >= unit && nc_utf_unit(p) != 0) {
            size_t took = nc_utf_decode(p, (size_t)(end - p), &c);
            if (!took) break;
            p += took;
            count++;
        }
    } else {
        size_t bytes = nc_NaItemBytes[NC.type];
        static const uint8_t zero[16] = {};
        for (; (size_t)(end - p) >= bytes; p += bytes, count++) {
            bool bad, is_zero;
            if (NC.type == 15) {
                decQuad q;
                memcpy(&q, p, 16);
                is_zero = decQuadIsZero(&q);
            } else if (NC.type == 10 || NC.type == 14) {
                is_zero = na_read_number(p, NC.type, &bad) == 0 && !bad;
            } else {
                is_zero = memcmp(p, zero, bytes) == 0;
            }
            if (is_zero) break;
        }
    }
    NC.count = count;
}

void na_build_output() {
    if (NC.type == NA_TYPE_NONE) nc_fail(EN_NONCE, NCL_NONCE);
    const NaTypeRecord &rec = NaTypeTable[NC.type];
    uint64_t n = NC.count;
    uint8_t *buf;
    size_t size, *cursor;
    nc_source(&buf, &size, &cursor);
    size_t bytes = nc_NaItemBytes[NC.type];
    size_t left = *cursor <= size ? size - *cursor : 0;
    if (!NC.utf && n > left / bytes) nc_fail(EN_LENGTH, NCL_LENGTH);
    if (NC.utf && n > left) nc_fail(EN_LENGTH, NCL_LENGTH);
    if (n >= ((uint64_t)1 << 53)) nc_fail(EN_LIMIT, NCL_LIMIT);
    // The buffer is outside the workspace: the allocation cannot move it.
    Word *a = ws_alloc_array(rec.apl_type, n == 1 ? 0 : 1, (Word)n);
    uint8_t *d = reinterpret_cast<uint8_t *>(ws_array_data(a));
    size_t at = *cursor;
    // Items that are their own APL form: one copy.
    bool same = !NC.utf && (NC.type == 0 || NC.type == 3 || NC.type == 6 || NC.type == 7 || NC.type == 10);
    if (same) {
        memcpy(d, buf + at, (size_t)n * bytes);
        at += (size_t)n * bytes;
        n = 0;
    }
    for (uint64_t k = 0; k < n; k++) {
        const uint8_t *p = buf + at;
        if (NC.utf) {
            char32_t c;
            size_t took = nc_utf_decode(p, size - at, &c);
            if (!took) {
                ws_free_block(a);
                nc_fail(EN_LENGTH, NCL_LENGTH);
            }
            at += took;
            reinterpret_cast<char32_t *>(d)[k] = c;
            continue;
        }
        at += bytes;
        switch (NC.type) {
        case 0: d[k] = *p; break;
        case 3: memcpy(d + 2 * k, p, 2); break;
        case 6: memcpy(d + 4 * k, p, 4); break;
        case 1: case 2: case 4: case 5: case 7: {
            bool bad;
            reinterpret_cast<int32_t *>(d)[k] = (int32_t)na_read_number(p, NC.type, &bad);
            break;
        }
        case 8: case 9: case 10: {
            bool bad;
            reinterpret_cast<double *>(d)[k] = na_read_number(p, NC.type, &bad);
            break;
        }
        case 12: { int64_t x; memcpy(&x, p, 8); dec_from_int64(reinterpret_cast<decQuad *>(d) + k, x); break; }
        case 13: { uint64_t x; memcpy(&x, p, 8); dec_from_uint64(reinterpret_cast<decQuad *>(d) + k, x); break; }
        case 14: memcpy(d + 16 * k, p, 16); break;
        case 15: memcpy(d + 16 * k, p, 16); break;
        default: break;
        }
    }
    *cursor = at;
    slot_release(&Rslt());
    Rslt() = ws_word(a);
}

// ---- Whole arrays in the transfer format (A and Z) ----

const uint8_t NA_Z_FLAGS = 0xA4;
const uint64_t NA_Z_MAX = (uint64_t)1 << 53;

void na_z_header(uint64_t length, uint8_t out[8]) {
    uint32_t low = (uint32_t)length, high = (uint32_t)((length >> 32) << 11) | NA_Z_FLAGS;
    for (int k = 0; k < 4; k++) {
        out[k] = (uint8_t)(low >> (24 - 8 * k));
        out[4 + k] = (uint8_t)(high >> (24 - 8 * k));
    }
}

// The current row's item in a root of its own, counted.
static void nc_item_root(LocalRoot *r) {
    Word holder, index;
    na_row_item(NC.row, &holder, &index);
    if (index >= 0) {
        roots_link(r, 0);
        pk_item_scalar(&r->value, ws_ptr(holder), index);
    } else {
        roots_link(r, ws_counted(holder));
    }
}

void na_memory_xfer(bool z) {
    if (NC.nallocs >= NA_ALLOCS - 1) nc_fail(EN_LIMIT, NCL_LIMIT);
    LocalRoot item;
    nc_item_root(&item);
    XferSizeInfo info = xfer_size(&item.value);
    XferVersion version = xfer_version_block(info);
    slot_release(&item.value);
    roots_unlink(&item);
    uint64_t bytes = 8 + (z ? 8 : 0) + (uint64_t)version.length + info.bytes;
    if (bytes - 8 >= NA_Z_MAX) nc_fail(EN_LIMIT, NCL_LIMIT);
    uint8_t *m = static_cast<uint8_t *>(calloc(1, (size_t)bytes));
    if (!m) err_raise(EN_WS_FULL, 0, 0, NA_SOURCE, NCL_LIMIT);
    NC.allocs[NC.nallocs++] = NaAlloc{m, (size_t)bytes, 0, NC.row, true, false, z};
    uint8_t *data = m + 8;
    memcpy(m, &data, 8);
    if (NC.nslots >= NA_SLOTS - 1) nc_fail(EN_LIMIT, NCL_LIMIT);
    NC.slot_class[NC.nslots] = NASC_INTEGER;
    NC.slots[NC.nslots++] = reinterpret_cast<uint64_t>(m);
}

void na_write_xfer(bool z) {
    NaAlloc &a = NC.allocs[NC.nallocs - 1];
    uint8_t *p = a.mem + 8;
    size_t room = a.size - 8;
    if (z) {
        na_z_header(room, p);
        p += 8;
        room -= 8;
    }
    LocalRoot item;
    nc_item_root(&item);
    XferVersion version = xfer_version_block(xfer_size(&item.value));
    if ((size_t)version.length > room) nc_fail(EN_LENGTH, NCL_LENGTH);
    memcpy(p, version.bytes, (size_t)version.length);
    mem_cursor_set(p + version.length, room - (size_t)version.length);
    xfer_external = 1;
    xfer_write(&item.value, 0, mem_write, mem_seek, xfer_error_raise);
    xfer_external = 0;
    slot_release(&item.value);
    roots_unlink(&item);
}

void na_free_replaced(NaAlloc &a) {
    uint8_t *address;
    memcpy(&address, a.mem, 8);
    if (address == a.mem + 8 || !address) return;
    if (NC.free_result) reinterpret_cast<void (*)(void *)>(NC.free_result)(address);
    memset(a.mem, 0, 8);
}

void na_read_xfer(bool z) {
    if (NC.out_iter == 0) sys_error(299);
    NaAlloc &a = NC.allocs[NC.out_iter - 1];
    uint8_t *address;
    memcpy(&address, a.mem, 8);
    if (!address) nc_fail(EN_DOMAIN, NCL_DOMAIN);
    // Native code may have put memory of its own there: its size is then what it says.
    bool own = address == a.mem + 8;
    uint64_t room = own ? a.size - 8 : (uint64_t)1 << 40;
    if (z) {
        if (room < 8) nc_fail(EN_DOMAIN, NCL_DOMAIN);
        uint64_t length = (uint64_t)address[0] << 24 | (uint64_t)address[1] << 16 |
                          (uint64_t)address[2] << 8 | address[3];
        uint32_t high = (uint32_t)address[4] << 24 | (uint32_t)address[5] << 16 |
                        (uint32_t)address[6] << 8 | address[7];
        length |= (uint64_t)(high >> 11) << 32;
        if (length < 8 || length > room) nc_fail(EN_DOMAIN, NCL_DOMAIN);
        room = length - 8;
        address += 8;
    }
    slot_release(&Rslt());
    mem_cursor_set(address, room);
    XferOptions options = {};
    int32_t stop = xfer_read(&Rslt(), 0, mem_read, xfer_error_raise, options);
    if (stop || !Rslt()) nc_fail(EN_DOMAIN, NCL_DOMAIN);
    na_free_replaced(a);
    a.done = true;
}
