// Selection kernels (I-beams 9022, 9041, 9043, 9049, 9100-9102): major cells by index arrays
// under three validation strategies, items or cells by index tuples, columns from equal
// vectors, overlapping windows, and a Boolean array scaled by selection from (0, s).
//
// Plan: 9100 checks each index as its cell is copied; 9101 and 9102 prove every index in range
// by one minimum and maximum pass and then gather without checks (9102 is the unchecked loop
// of the family, the pass keeping it inside A). Cells of 1, 2, 4 or 8 bytes move as one load
// and store, others by block copy; Boolean cells must be whole bytes. 9041 checks every tuple
// component against its axis and ⎕IO, then decodes each tuple in the radix of the axes it
// spans and copies that item or cell of A directly (the same result as the models
// {(⊂(⍴⍵)⊥⍺)⌷,⍵} and {(⊂1+(⍴⍵)⊥⍺-1)⌷,⍵}, and their cell forms). 9049 copies each window by
// its row size (bits through bitfield_copy). Nested right arguments are refused by 9049 and
// 9100-9102 (their copies would need counted items); 9041 copies and counts nested items.
#include <algorithm>
#include <cstring>

#include "err.h"
#include "memory/bits.h"
#include "memory/regs.h"
#include "memory/util.h"
#include "structural/struct.h"
#include "sysfns/ibeam/ibeamx.h"

// ---- 9100-9102 ----

template <typename I, typename C>
static void gather_fixed(const I *ix, Word count, const uint8_t *s, uint8_t *d, Word rows, bool check) {
    for (Word i = 0; i < count; i++) {
        int64_t k = ix[i];
        if (check && (k < 0 || k >= rows)) ibx_error(EN_INDEX, IBXL_INDEX);
        memcpy(d + i * sizeof(C), s + k * sizeof(C), sizeof(C));
    }
}

template <typename I>
static void gather_cells(const I *ix, Word count, const uint8_t *s, uint8_t *d, Word rows, Word width, bool check) {
    switch (width) {
    case 1: return gather_fixed<I, uint8_t>(ix, count, s, d, rows, check);
    case 2: return gather_fixed<I, uint16_t>(ix, count, s, d, rows, check);
    case 4: return gather_fixed<I, uint32_t>(ix, count, s, d, rows, check);
    case 8: return gather_fixed<I, uint64_t>(ix, count, s, d, rows, check);
    }
    for (Word i = 0; i < count; i++) {
        int64_t k = ix[i];
        if (check && (k < 0 || k >= rows)) ibx_error(EN_INDEX, IBXL_INDEX);
        memcpy(d + i * width, s + k * width, (size_t)width);
    }
}

void ibx_select_cells(int32_t number) {
    if (!Larg()) ibx_error(EN_SYNTAX, IBXL_NO_LEFT);
    Word *x = ibx_simple(Larg());
    int itype = x ? ws_elem_type(x) : -1;
    if (itype != ET_INT8 && itype != ET_INT16 && itype != ET_INT32) ibx_error(EN_DOMAIN, IBXL_LEFT);
    Word *a = ibx_simple(Rarg());
    if (!a || ws_elem_type(a) == ET_POINTER) ibx_error(EN_DOMAIN, IBXL_RIGHT);
    if (ws_rank(a) == 0) ibx_error(EN_RANK, IBXL_RIGHT);
    int type = ws_elem_type(a);
    Word cell_items = 1;
    for (int i = 1; i < ws_rank(a); i++) cell_items *= a[3 + i];
    if (type == ET_BOOL && cell_items % 8) ibx_error(EN_NONCE, IBXL_NONCE);
    int rank = ws_rank(x) + ws_rank(a) - 1;
    if (rank > STRUCT_MAX_RANK) ibx_error(EN_LIMIT, IBXL_LIMIT);
    Word width = type == ET_BOOL ? cell_items / 8 : cell_items * ElementTypeInfoTable[type].size;
    Word rows = a[3], count = ws_array_count(x);
    if (number != 9100 && count) {
        int64_t lo, hi;
        ibx_int_range(x, &lo, &hi);
        if (lo < 0 || hi >= rows) ibx_error(EN_INDEX, IBXL_INDEX);
    }
    Word shape[2 * STRUCT_MAX_RANK];
    std::copy(x + 3, x + 3 + ws_rank(x), shape);
    std::copy(a + 4, a + 3 + ws_rank(a), shape + ws_rank(x));
    Word *z = ibx_alloc_shaped(type, rank, shape);
    ibx_result(z);
    const void *ix = ws_array_data(ws_ptr(Larg()));
    const uint8_t *s = ibx_bytes(ws_ptr(Rarg()));
    bool check = number == 9100;
    switch (itype) {
    case ET_INT8: gather_cells(static_cast<const int8_t *>(ix), count, s, ibx_bytes(z), rows, width, check); break;
    case ET_INT16: gather_cells(static_cast<const int16_t *>(ix), count, s, ibx_bytes(z), rows, width, check); break;
    default: gather_cells(static_cast<const int32_t *>(ix), count, s, ibx_bytes(z), rows, width, check); break;
    }
}

// ---- 9041 ----

void ibx_index_tuples(int32_t) {
    if (!Larg()) ibx_error(EN_SYNTAX, IBXL_NO_LEFT);
    Word *x = ibx_simple(Larg());
    Word *a = ibx_arg(Rarg());
    bool declines = !x || ws_rank(x) == 0 || !ibx_int_type(ws_elem_type(x)) || ws_array_count(x) == 0;
    int c = declines ? 0 : (int)x[3 + ws_rank(x) - 1];
    if (declines || c == 0 || !a || (ws_kind(a) != BK_SIMPLE && ws_kind(a) != BK_NESTED))
        ibx_error(EN_NONCE, IBXL_DECLINED);
    int r = ws_rank(a);
    if (c > r) ibx_error(EN_LENGTH, IBXL_LENGTH);
    int rank = ws_rank(x) - 1 + r - c;
    if (rank > STRUCT_MAX_RANK) ibx_error(EN_LIMIT, IBXL_LIMIT);
    Word tuples = ws_array_count(x) / c, io = quad_io();
    for (Word t = 0; t < tuples; t++)
        for (int k = 0; k < c; k++) {
            int64_t v = ibx_int_at(x, t * c + k) - io;
            if (v < 0 || v >= a[3 + k]) ibx_error(EN_INDEX, IBXL_INDEX);
        }
    Word cell_items = 1;
    for (int k = c; k < r; k++) cell_items *= a[3 + k];
    int type = ws_elem_type(a);
    if (type == ET_POINTER && cell_items == 0) ibx_error(EN_NONCE, IBXL_DECLINED);
    Word shape[2 * STRUCT_MAX_RANK];
    std::copy(x + 3, x + 3 + ws_rank(x) - 1, shape);
    std::copy(a + 3 + c, a + 3 + r, shape + ws_rank(x) - 1);
    Word *z = ibx_alloc_shaped(type, rank, shape);
    ibx_result(z);
    x = ws_ptr(Larg()), a = ws_ptr(Rarg());
    uint8_t *d = ibx_bytes(z);
    const uint8_t *s = ibx_bytes(a);
    Word size = ElementTypeInfoTable[type].size;
    if (type == ET_BOOL) memset(d, 0, (size_t)((tuples * cell_items + 7) >> 3));
    for (Word t = 0; t < tuples; t++) {
        Word pos = 0;
        for (int k = 0; k < c; k++) pos = pos * a[3 + k] + (ibx_int_at(x, t * c + k) - io);
        Word from = pos * cell_items, to = t * cell_items;
        if (type == ET_BOOL) {
            bitfield_copy(d + (to >> 3), (int)(to & 7), s + (from >> 3), (int)(from & 7), cell_items);
        } else {
            memcpy(d + to * size, s + from * size, (size_t)(cell_items * size));
        }
    }
    if (type == ET_POINTER)
        for (Word i = 0, n = tuples * cell_items; i < n; i++) ws_add_ref(ws_array_data(z)[i]);
}

// ---- 9022 ----

void ibx_interleave(int32_t) {
    if (Larg()) ibx_error(EN_SYNTAX, IBXL_LEFT);
    Word *y = ibx_arg(Rarg());
    if (!y || ws_rank(y) != 1) ibx_error(EN_RANK, IBXL_RIGHT);
    if (ws_kind(y) != BK_NESTED) ibx_error(EN_DOMAIN, IBXL_RIGHT);
    Word k = ws_array_count(y), n = 0;
    if (k == 0) ibx_error(EN_LENGTH, IBXL_LENGTH);
    for (Word j = 0; j < k; j++) {
        Word *v = ibx_simple(ws_array_data(y)[j]);
        if (!v || ws_elem_type(v) != ET_INT32) ibx_error(EN_DOMAIN, IBXL_RIGHT);
        if (ws_rank(v) != 1) ibx_error(EN_RANK, IBXL_RIGHT);
        if (j == 0) n = v[3];
        if (v[3] != n) ibx_error(EN_LENGTH, IBXL_LENGTH);
    }
    Word *z = pk_alloc_matrix(ET_INT32, n, k);
    y = ws_ptr(Rarg());
    int32_t *out = reinterpret_cast<int32_t *>(ws_array_data(z));
    for (Word j = 0; j < k; j++) {
        const int32_t *v = reinterpret_cast<const int32_t *>(ws_array_data(ws_ptr(ws_array_data(y)[j])));
        for (Word i = 0; i < n; i++) out[i * k + j] = v[i];
    }
    ibx_result(z);
}

// ---- 9049 ----

void ibx_windows(int32_t) {
    if (!Larg()) ibx_error(EN_SYNTAX, IBXL_NO_LEFT);
    Word *l = ibx_arg(Larg());
    if (ws_array_count(l) != 1) ibx_error(EN_LENGTH, IBXL_LEFT);
    if (!ibx_simple(Larg()) || !ibx_int_type(ws_elem_type(l))) ibx_error(EN_DOMAIN, IBXL_LEFT);
    int64_t w = ibx_int_at(l, 0);
    if (w <= 0) ibx_error(EN_DOMAIN, IBXL_LEFT);
    Word *y = ibx_arg(Rarg());
    if (!y || ws_rank(y) != 1) ibx_error(EN_RANK, IBXL_RIGHT);
    if (ws_kind(y) != BK_SIMPLE) ibx_error(EN_NONCE, IBXL_RIGHT);
    Word n = y[3], rows = n - w + 1;
    if (rows < 0) ibx_error(EN_LIMIT, IBXL_LIMIT);
    int type = ws_elem_type(y);
    Word *z = w == 1 ? ws_alloc_array(type, 1, rows) : pk_alloc_matrix(type, rows, w);
    ibx_result(z);
    const uint8_t *s = ibx_bytes(ws_ptr(Rarg()));
    uint8_t *d = ibx_bytes(z);
    if (type == ET_BOOL) {
        memset(d, 0, (size_t)((rows * w + 7) >> 3));
        if (w == 8) {
            // Each row is the byte that starts at bit i; the second byte is read only when the
            // row reaches into it.
            for (Word i = 0; i < rows; i++) {
                int sh = (int)(i & 7);
                d[i] = (uint8_t)(s[i >> 3] << sh | (sh ? s[(i >> 3) + 1] >> (8 - sh) : 0));
            }
        } else {
            for (Word i = 0; i < rows; i++) bitfield_copy(d + ((i * w) >> 3), (int)((i * w) & 7), s + (i >> 3), (int)(i & 7), w);
        }
        return;
    }
    Word size = ElementTypeInfoTable[type].size, row = w * size;
    if (w == 1) {
        memcpy(d, s, (size_t)(rows * size));
        return;
    }
    for (Word i = 0; i < rows; i++) memcpy(d + i * row, s + i * size, (size_t)row);
}

// ---- 9043 ----

void ibx_scale_bool(int32_t) {
    if (!Larg()) ibx_error(EN_SYNTAX, IBXL_NO_LEFT);
    Word *l = ibx_arg(Larg()), *r = ibx_arg(Rarg());
    if (!r) ibx_error(EN_NONCE, IBXL_RIGHT);
    auto is_bool = [](Word v) { Word *a = ibx_simple(v); return a && ws_elem_type(a) == ET_BOOL; };
    Word *s, *b;
    if (ws_rank(l) == 0 && is_bool(Rarg())) s = l, b = r;
    else if (ws_rank(r) == 0 && is_bool(Larg())) s = r, b = l;
    else ibx_error(EN_NONCE, IBXL_DECLINED);
    int type = ws_kind(s) == BK_SIMPLE ? ws_elem_type(s) : -1;
    if (type != ET_INT8 && type != ET_INT16 && type != ET_INT32 && type != ET_DOUBLE && type != ET_COMPLEX)
        ibx_error(EN_NONCE, IBXL_RIGHT);
    bool scalar_left = s == l;
    Word *z = ibx_alloc_shaped(type, ws_rank(b), b + 3);
    s = ws_ptr(scalar_left ? Larg() : Rarg());
    b = ws_ptr(scalar_left ? Rarg() : Larg());
    Word size = ElementTypeInfoTable[type].size, n = ws_array_count(b);
    const uint8_t *value = ibx_bytes(s), *mask = ibx_bytes(b);
    uint8_t *d = ibx_bytes(z);
    for (Word i = 0; i < n; i++) {
        if (mask[i >> 3] & (0x80 >> (i & 7))) memcpy(d + i * size, value, (size_t)size);
        else memset(d + i * size, 0, (size_t)size);
    }
    ibx_result(z);
}
