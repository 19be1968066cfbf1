// Boolean indexing and assignment kernels (I-beams 9035-9038, 9070-9073, 9076, 9077, 9080-9085):
// a Boolean vector B (left) read, set, cleared or counted at integer indices I (right), in
// origin 0 whatever ⎕IO says.
//
// Plan: the four readers share one loop shape (eight indices assembled into one result byte)
// and differ only in how a bit is taken out of B's byte: a mask test (9035), a shift and mask
// (9036, and 9037 without the per-index test), or an accumulating shift (9038). 9070/9071 mark
// a byte map (in the work register) and merge it into B eight entries per byte; Boolean
// indices are only ever 0 or 1, so they are read as whole words. 9072/9073 check every index
// first, in the cheapest form the index width and ≢B allow (signs only when every
// non-negative value of the width is below ≢B), then change the bits. 9080-9085 change bits
// in three mask styles and 9076/9077 count in two bit tests, none of them checking per index.
// Every index of the unchecked variants (9037, 9076-9077, 9080-9085) is nonetheless proved in
// range by one min/max pass before their loop, so no bad index reaches memory. The in-place
// kernels refuse a vector others can see, and every check precedes the first write.
#include <algorithm>
#include <cstring>
#include <type_traits>

#include "err.h"
#include "memory/regs.h"
#include "memory/util.h"
#include "sysfns/ibeam/ibeamx.h"

static const uint8_t SetMask[8] = {0x80, 0x40, 0x20, 0x10, 0x08, 0x04, 0x02, 0x01};
static const uint8_t ClearMask[8] = {0x7F, 0xBF, 0xDF, 0xEF, 0xF7, 0xFB, 0xFD, 0xFE};

// The left Boolean vector of every routine here.
static Word *left_vector() {
    if (!Larg()) ibx_error(EN_SYNTAX, IBXL_NO_LEFT);
    return ibx_bool_vector(Larg(), IBXL_LEFT);
}

// INDEX ERROR unless every one of the int32 indices lies in 0 … n−1.
static void check_range(const Word *ix, Word n) {
    if (ws_array_count(ix) == 0) return;
    int64_t lo, hi;
    ibx_int_range(ix, &lo, &hi);
    if (lo < 0 || hi >= n) ibx_error(EN_INDEX, IBXL_INDEX);
}

// ---- 9035-9038 ----

template <int STYLE, bool CHECK>
static void read_bits(const uint8_t *b, Word n, const int32_t *ix, Word count, uint8_t *out) {
    for (Word g = 0; g < count; g += 8) {
        unsigned byte = 0;
        for (int k = 0; k < 8; k++) {
            int32_t i = ix[g + k];
            if (CHECK && (uint64_t)(uint32_t)i >= (uint64_t)n) ibx_error(EN_INDEX, IBXL_INDEX);
            if (STYLE == 0) {
                if (b[i >> 3] & (0x80 >> (i & 7))) byte |= 0x80u >> k;
            } else if (STYLE == 1) {
                byte |= ((b[i >> 3] >> (7 - (i & 7))) & 1u) << (7 - k);
            } else {
                byte = byte << 1 | ((b[i >> 3] >> (7 - (i & 7))) & 1u);
            }
        }
        out[g >> 3] = (uint8_t)byte;
    }
}

void ibx_bool_index(int32_t number) {
    left_vector();
    Word *r = ibx_arg(Rarg());
    if (!ibx_numeric(r)) ibx_error(EN_DOMAIN, IBXL_RIGHT);
    if (ws_elem_type(r) != ET_INT32) ibx_error(EN_NONCE, IBXL_RIGHT);
    Word count = ws_array_count(r);
    if (count % 8) ibx_error(EN_NONCE, IBXL_LENGTH);
    Word length = ws_array_count(ws_ptr(Larg()));
    if (number == 9037) check_range(r, length);
    Word *z = ibx_alloc_shaped(ET_BOOL, ws_rank(r), r + 3);
    ibx_result(z);
    const uint8_t *b = ibx_bytes(ws_ptr(Larg()));
    const int32_t *ix = reinterpret_cast<const int32_t *>(ws_array_data(ws_ptr(Rarg())));
    uint8_t *out = ibx_bytes(z);
    switch (number) {
    case 9035: read_bits<0, true>(b, length, ix, count, out); break;
    case 9036: read_bits<1, true>(b, length, ix, count, out); break;
    case 9037: read_bits<1, false>(b, length, ix, count, out); break;
    default: read_bits<2, true>(b, length, ix, count, out); break;
    }
}

// ---- 9070, 9071 ----

// The checks the assigning kernels share, in their order, after the index type's own: the
// origin, the length of B, then whether B may change where it stands.
static void assign_checks(Word length) {
    if (quad_io() != 0) ibx_error(EN_NONCE, IBXL_NONCE);
    if (length > 2147483647) ibx_error(EN_NONCE, IBXL_LIMIT);
    ibx_check_in_place(Larg(), IBXL_IN_PLACE);
}

// Boolean indices name only bits 0 and 1: which of them occur, from whole words.
static void assign_bool_indices(int value) {
    Word *r = ws_ptr(Rarg());
    Word count = ws_array_count(r), length = ws_array_count(ws_ptr(Larg()));
    if (count % 64) ibx_error(EN_NONCE, IBXL_LENGTH);
    assign_checks(length);
    if (count == 0) return ibx_shared_result(value);
    const uint8_t *d = ibx_bytes(r);
    bool zero = false, one = false;
    for (Word w = 0; w < count / 64 && !(zero && one); w++) {
        uint64_t x;
        memcpy(&x, d + 8 * w, 8);
        zero |= x != ~0ull;
        one |= x != 0;
    }
    if ((zero && length < 1) || (one && length < 2)) ibx_error(EN_INDEX, IBXL_INDEX);
    uint8_t mask = (uint8_t)((zero ? 0x80 : 0) | (one ? 0x40 : 0));
    uint8_t *b = ibx_bytes(ws_ptr(Larg()));
    b[0] = value ? (uint8_t)(b[0] | mask) : (uint8_t)(b[0] & ~mask);
    ibx_shared_result(value);
}

template <typename T> static void mark_narrow(uint8_t *map, const T *ix, Word count) {
    typedef typename std::make_unsigned<T>::type U;
    for (Word i = 0; i < count; i++) map[(U)ix[i]] = 1;
}

void ibx_bool_assign_bytemap(int32_t number) {
    int value = number & 1;
    left_vector();
    Word *r = ibx_arg(Rarg());
    if (!ibx_numeric(r)) ibx_error(EN_DOMAIN, IBXL_RIGHT);
    int type = ws_elem_type(r);
    if (!ibx_int_type(type)) ibx_error(EN_NONCE, IBXL_RIGHT);
    if (type == ET_BOOL) return assign_bool_indices(value);
    Word length = ws_array_count(ws_ptr(Larg()));
    assign_checks(length);
    Word size = type == ET_INT8 ? 256 : type == ET_INT16 ? 65536 : (length + 7) & ~(Word)7;
    uint8_t *map = ibx_bytes(ibx_scratch(ET_INT8, size));
    memset(map, 0, (size_t)size);
    r = ws_ptr(Rarg());
    Word count = ws_array_count(r);
    const void *d = ws_array_data(r);
    if (type == ET_INT32) {
        const int32_t *ix = static_cast<const int32_t *>(d);
        for (Word i = 0; i < count; i++) {
            if ((uint64_t)(uint32_t)ix[i] >= (uint64_t)length) ibx_error(EN_INDEX, IBXL_INDEX);
            map[ix[i]] = 1;
        }
    } else {
        if (type == ET_INT8) mark_narrow(map, static_cast<const int8_t *>(d), count);
        else mark_narrow(map, static_cast<const int16_t *>(d), count);
        // Negative indices marked the upper half as their unsigned values; anything at or
        // past the smaller of ≢B and the half is out of range.
        Word bound = std::min(length, size / 2);
        if (memchr(map + bound, 1, (size_t)(size - bound))) ibx_error(EN_INDEX, IBXL_INDEX);
    }
    uint8_t *b = ibx_bytes(ws_ptr(Larg()));
    Word bytes = std::min((length + 7) >> 3, size >> 3);
    for (Word j = 0; j < bytes; j++) {
        const uint8_t *m = map + 8 * j;
        uint64_t group;
        memcpy(&group, m, 8);
        if (!group) continue;
        uint8_t packed = 0;
        for (int k = 0; k < 8; k++) packed = (uint8_t)(packed << 1 | m[k]);
        b[j] = value ? (uint8_t)(b[j] | packed) : (uint8_t)(b[j] & ~packed);
    }
    ibx_scratch_release();
    ibx_shared_result(value);
}

// ---- 9072, 9073 ----

template <typename T> static void check_each(const T *ix, Word count, Word length, bool signs_only) {
    if (signs_only) {
        for (Word i = 0; i < count; i++)
            if (ix[i] < 0) ibx_error(EN_INDEX, IBXL_INDEX);
        return;
    }
    for (Word i = 0; i < count; i++)
        if ((uint64_t)(uint32_t)(int32_t)ix[i] >= (uint64_t)length) ibx_error(EN_INDEX, IBXL_INDEX);
}

template <typename T> static void change_bits(uint8_t *b, const T *ix, Word count, int value) {
    if (value)
        for (Word i = 0; i < count; i++) b[ix[i] >> 3] |= SetMask[ix[i] & 7];
    else
        for (Word i = 0; i < count; i++) b[ix[i] >> 3] &= ClearMask[ix[i] & 7];
}

void ibx_bool_assign_checked(int32_t number) {
    int value = number & 1;
    left_vector();
    Word *r = ibx_arg(Rarg());
    if (!ibx_numeric(r)) ibx_error(EN_DOMAIN, IBXL_RIGHT);
    int type = ws_elem_type(r);
    if (type != ET_INT8 && type != ET_INT16 && type != ET_INT32) ibx_error(EN_NONCE, IBXL_RIGHT);
    Word length = ws_array_count(ws_ptr(Larg()));
    assign_checks(length);
    r = ws_ptr(Rarg());
    Word count = ws_array_count(r);
    const void *d = ws_array_data(r);
    uint8_t *b = ibx_bytes(ws_ptr(Larg()));
    switch (type) {
    case ET_INT8:
        check_each(static_cast<const int8_t *>(d), count, length, length >= 128);
        change_bits(b, static_cast<const int8_t *>(d), count, value);
        break;
    case ET_INT16:
        check_each(static_cast<const int16_t *>(d), count, length, length > 32767);
        change_bits(b, static_cast<const int16_t *>(d), count, value);
        break;
    default:
        check_each(static_cast<const int32_t *>(d), count, length, false);
        change_bits(b, static_cast<const int32_t *>(d), count, value);
        break;
    }
    ibx_shared_result(value);
}

// ---- 9076, 9077, 9080-9085 ----

// The checks of the vector-index kernels: B, then both ranks, the index type and the origin;
// the indices are proved in range by their minimum and maximum.
static Word vector_index_checks() {
    Word *l = ibx_arg(Larg());
    if (!l) ibx_error(EN_SYNTAX, IBXL_NO_LEFT);
    if (ws_kind(l) != BK_SIMPLE || ws_elem_type(l) != ET_BOOL) ibx_error(EN_DOMAIN, IBXL_LEFT);
    Word *r = ibx_arg(Rarg());
    if (ws_rank(l) != 1 || (r && ws_rank(r) != 1)) ibx_error(EN_RANK, IBXL_RIGHT);
    if (!ibx_simple(Rarg()) || ws_elem_type(r) != ET_INT32) ibx_error(EN_DOMAIN, IBXL_RIGHT);
    if (quad_io() != 0) ibx_error(EN_NONCE, IBXL_NONCE);
    check_range(r, ws_array_count(l));
    return ws_array_count(r);
}

void ibx_bool_count_selected(int32_t number) {
    Word count = vector_index_checks();
    const uint8_t *b = ibx_bytes(ws_ptr(Larg()));
    const int32_t *ix = reinterpret_cast<const int32_t *>(ws_array_data(ws_ptr(Rarg())));
    uint64_t ones = 0;
    if (number == 9076)
        for (Word i = 0; i < count; i++) ones += (b[ix[i] >> 3] & (0x80 >> (ix[i] & 7))) != 0;
    else
        for (Word i = 0; i < count; i++) ones += ((uint8_t)(b[ix[i] >> 3] << (ix[i] & 7)) & 0x80) != 0;
    ibx_result(ibx_count_scalar(ones));
}

void ibx_bool_assign_unchecked(int32_t number) {
    Word count = vector_index_checks();
    ibx_check_in_place(Larg(), IBXL_IN_PLACE);
    int value = number & 1, style = (number - 9080) / 2;
    uint8_t *b = ibx_bytes(ws_ptr(Larg()));
    const int32_t *ix = reinterpret_cast<const int32_t *>(ws_array_data(ws_ptr(Rarg())));
    if (style == 0) {
        if (value)
            for (Word i = 0; i < count; i++) b[ix[i] >> 3] |= (uint8_t)(0x80 >> (ix[i] & 7));
        else
            for (Word i = 0; i < count; i++) b[ix[i] >> 3] &= (uint8_t)~(0x80 >> (ix[i] & 7));
    } else if (style == 1) {
        // The mask from the sign: the byte 0x80 shifted arithmetically fills k+1 high bits,
        // of which 0xFF >> k keeps the lowest.
        if (value)
            for (Word i = 0; i < count; i++) b[ix[i] >> 3] |= (uint8_t)((int8_t)-128 >> (ix[i] & 7)) & (uint8_t)(0xFF >> (ix[i] & 7));
        else
            for (Word i = 0; i < count; i++)
                b[ix[i] >> 3] &= (uint8_t)~(((uint8_t)((int8_t)-128 >> (ix[i] & 7))) & (uint8_t)(0xFF >> (ix[i] & 7)));
    } else {
        change_bits(b, ix, count, value);
    }
    ibx_shared_result(value);
}
