// Mask and mixed-type elementwise kernels (I-beams 9056, 9501, 9502, 9503): elementwise results
// without the scalar engine, on two arguments of one shape (no scalar extension).
//
// Plan: the mask kernels walk a Boolean argument a nibble (four items) at a time: 9056 copies
// the right argument whole and then zeroes the items under 0 bits, leaving a nibble of ones
// alone and clearing a nibble of zeros with one store; 9503 writes four result items per
// nibble, copies under 1 bits and zeros under 0 bits. 9501 widens the narrower of two numeric
// types, one loop per pair of types (a template). 9502 adds two Boolean arrays four items per
// look-up of PairSumTable, the last partial byte through a buffer.
#include <algorithm>
#include <array>
#include <cstring>

#include "err.h"
#include "memory/regs.h"
#include "sysfns/ibeam/ibeamx.h"

// ---- 9056 ----

template <typename T> static void zero_under_mask(T *d, const uint8_t *mask, Word n) {
    for (Word i = 0; i < n; i += 4) {
        unsigned nibble = (mask[i >> 3] >> (i & 4 ? 0 : 4)) & 15;
        if (nibble == 15) continue;
        if (nibble == 0) {
            memset(d + i, 0, 4 * sizeof(T));
            continue;
        }
        for (int k = 0; k < 4; k++)
            if (!(nibble >> (3 - k) & 1)) d[i + k] = 0;
    }
}

void ibx_mask_multiply(int32_t) {
    if (!Larg()) ibx_error(EN_SYNTAX, IBXL_NO_LEFT);
    Word *l = ibx_simple(Larg()), *r = ibx_arg(Rarg());
    if (!l || ws_elem_type(l) != ET_BOOL) ibx_error(EN_DOMAIN, IBXL_LEFT);
    if (ws_rank(l) != 1 || !r || ws_rank(r) != 1) ibx_error(EN_RANK, IBXL_RIGHT);
    Word n = ws_array_count(l);
    if (n != ws_array_count(r)) ibx_error(EN_LENGTH, IBXL_LENGTH);
    if (n % 8) ibx_error(EN_NONCE, IBXL_LENGTH);
    int type = ws_kind(r) == BK_SIMPLE ? ws_elem_type(r) : -1;
    if (type != ET_INT8 && type != ET_INT16 && type != ET_INT32 && type != ET_DOUBLE) ibx_error(EN_NONCE, IBXL_RIGHT);
    Word *z = ws_alloc_array(type, 1, n);
    void *d = ws_array_data(z);
    memcpy(d, ws_array_data(ws_ptr(Rarg())), (size_t)(n * ElementTypeInfoTable[type].size));
    const uint8_t *mask = ibx_bytes(ws_ptr(Larg()));
    switch (type) {
    case ET_INT8: zero_under_mask(static_cast<int8_t *>(d), mask, n); break;
    case ET_INT16: zero_under_mask(static_cast<int16_t *>(d), mask, n); break;
    case ET_INT32: zero_under_mask(static_cast<int32_t *>(d), mask, n); break;
    default: zero_under_mask(static_cast<double *>(d), mask, n); break;
    }
    ibx_result(z);
}

// ---- The shape checks of 9501-9503 ----

// Ranks equal (else NONCE ERROR when either argument has one item, RANK ERROR otherwise) and
// shapes equal (LENGTH ERROR); answers the item count.
static Word same_shape() {
    if (!Larg()) ibx_error(EN_SYNTAX, IBXL_NO_LEFT);
    Word *l = ibx_arg(Larg()), *r = ibx_arg(Rarg());
    if (!r) ibx_error(EN_DOMAIN, IBXL_RIGHT);
    if (ws_rank(l) != ws_rank(r))
        ibx_error(ws_array_count(l) == 1 || ws_array_count(r) == 1 ? EN_NONCE : EN_RANK, IBXL_RIGHT);
    if (memcmp(l + 3, r + 3, (size_t)ws_rank(l) * 8) != 0) ibx_error(EN_LENGTH, IBXL_LENGTH);
    return ws_array_count(l);
}

// ---- 9501 ----

template <typename A, typename B> static void max_of(const A *a, const B *b, Word n, B *out) {
    for (Word i = 0; i < n; i++) out[i] = std::max((B)a[i], b[i]);
}

template <typename A> static void max_with(const A *a, int btype, const void *b, Word n, void *out) {
    switch (btype) {
    case ET_INT8: max_of(a, static_cast<const int8_t *>(b), n, static_cast<int8_t *>(out)); break;
    case ET_INT16: max_of(a, static_cast<const int16_t *>(b), n, static_cast<int16_t *>(out)); break;
    case ET_INT32: max_of(a, static_cast<const int32_t *>(b), n, static_cast<int32_t *>(out)); break;
    default: max_of(a, static_cast<const double *>(b), n, static_cast<double *>(out)); break;
    }
}

void ibx_max_mixed(int32_t) {
    Word n = same_shape();
    Word *l = ibx_arg(Larg()), *r = ibx_arg(Rarg());
    auto listed = [](const Word *a) {
        int t = ws_kind(a) == BK_SIMPLE ? ws_elem_type(a) : -1;
        return t == ET_INT8 || t == ET_INT16 || t == ET_INT32 || t == ET_DOUBLE;
    };
    if (!listed(l) || !listed(r)) ibx_error(EN_DOMAIN, IBXL_RIGHT);
    // Element type codes 2-5 are in order of width: the narrower argument is widened.
    Word *a = ws_elem_type(l) <= ws_elem_type(r) ? l : r, *b = a == l ? r : l;
    int wide = ws_elem_type(b);
    bool left_narrow = a == l;
    Word *z = ibx_alloc_shaped(wide, ws_rank(b), b + 3);
    a = ws_ptr(left_narrow ? Larg() : Rarg());
    b = ws_ptr(left_narrow ? Rarg() : Larg());
    const void *x = ws_array_data(a), *y = ws_array_data(b);
    void *out = ws_array_data(z);
    switch (ws_elem_type(a)) {
    case ET_INT8: max_with(static_cast<const int8_t *>(x), wide, y, n, out); break;
    case ET_INT16: max_with(static_cast<const int16_t *>(x), wide, y, n, out); break;
    case ET_INT32: max_with(static_cast<const int32_t *>(x), wide, y, n, out); break;
    default: max_with(static_cast<const double *>(x), wide, y, n, out); break;
    }
    ibx_result(z);
}

// ---- 9502 ----

// Entry 16×L + R: byte k (memory order) is bit 3 − k of nibble L plus bit 3 − k of nibble R.
static const std::array<uint32_t, 256> PairSumTable = [] {
    std::array<uint32_t, 256> t{};
    for (int e = 0; e < 256; e++) {
        uint8_t b[4];
        for (int k = 0; k < 4; k++) b[k] = (uint8_t)((e >> 4 >> (3 - k) & 1) + (e >> (3 - k) & 1));
        memcpy(&t[e], b, 4);
    }
    return t;
}();

void ibx_add_bool(int32_t) {
    Word n = same_shape();
    Word *l = ibx_arg(Larg()), *r = ibx_arg(Rarg());
    if (!ibx_simple(Larg()) || !ibx_simple(Rarg()) || ws_elem_type(l) != ET_BOOL || ws_elem_type(r) != ET_BOOL)
        ibx_error(EN_DOMAIN, IBXL_RIGHT);
    Word *z = ibx_alloc_shaped(ET_INT8, ws_rank(r), r + 3);
    const uint8_t *x = ibx_bytes(ws_ptr(Larg())), *y = ibx_bytes(ws_ptr(Rarg()));
    uint8_t *out = ibx_bytes(z);
    Word whole = n >> 3;
    for (Word j = 0; j < whole; j++) {
        memcpy(out + 8 * j, &PairSumTable[(x[j] & 0xF0) | y[j] >> 4], 4);
        memcpy(out + 8 * j + 4, &PairSumTable[(x[j] & 15) << 4 | (y[j] & 15)], 4);
    }
    if (n & 7) {
        uint32_t buf[2] = {PairSumTable[(x[whole] & 0xF0) | y[whole] >> 4], PairSumTable[(x[whole] & 15) << 4 | (y[whole] & 15)]};
        memcpy(out + 8 * whole, buf, (size_t)(n & 7));
    }
    ibx_result(z);
}

// ---- 9503 ----

template <typename T> static void mul_by_mask(const uint8_t *mask, const T *a, Word n, T *out) {
    for (Word i = 0; i < n; i += 4) {
        unsigned nibble = (mask[i >> 3] >> (i & 4 ? 0 : 4)) & 15;
        for (int k = 0; k < 4; k++) out[i + k] = nibble >> (3 - k) & 1 ? a[i + k] : (T)0;
    }
}

void ibx_mul_bool(int32_t) {
    Word n = same_shape();
    Word *l = ibx_arg(Larg()), *r = ibx_arg(Rarg());
    bool lb = ibx_simple(Larg()) && ws_elem_type(l) == ET_BOOL, rb = ibx_simple(Rarg()) && ws_elem_type(r) == ET_BOOL;
    if (lb == rb) ibx_error(EN_NONCE, IBXL_RIGHT);
    if (n % 8) ibx_error(EN_NONCE, IBXL_LENGTH);
    Word *other = lb ? r : l;
    int type = ws_kind(other) == BK_SIMPLE ? ws_elem_type(other) : -1;
    if (type != ET_INT32 && type != ET_DOUBLE) ibx_error(EN_NONCE, IBXL_RIGHT);
    Word *z = ibx_alloc_shaped(type, ws_rank(other), other + 3);
    const uint8_t *mask = ibx_bytes(ws_ptr(lb ? Larg() : Rarg()));
    const void *a = ws_array_data(ws_ptr(lb ? Rarg() : Larg()));
    if (type == ET_INT32) mul_by_mask(mask, static_cast<const int32_t *>(a), n, reinterpret_cast<int32_t *>(ws_array_data(z)));
    else mul_by_mask(mask, static_cast<const double *>(a), n, reinterpret_cast<double *>(ws_array_data(z)));
    ibx_result(z);
}
