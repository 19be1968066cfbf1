// Word images of items (I-beams 9010-9012): every item as a tagged 64-bit word, the form in
// which a NaN carries an item of another type in its payload.
//
// A double is its own 64 bits. Any other item is a NaN whose high half is the tag of its
// element type t (0xDEADBEEF with the top byte 0x7F, the next 0xF0 + t, for t = 0 the third
// 0x80) and whose low half holds the item's bits, the unused high bits zero; a nested item is
// the NaN 0xFFF0 over the low 52 bits of its block's address. Complex, rational, decimal and
// int64 items are refused (NONCE ERROR). The way back (9011) refuses nested words, since bits
// are no proof of a live block, and type codes above 9.
#include <cstring>

#include "err.h"
#include "memory/pockutil.h"
#include "memory/regs.h"
#include "memory/unicode.h"
#include "sysfns/ibeam/ibeamx.h"

static uint64_t type_tag(int t) {
    uint64_t tag = 0x7F0000EFu | (uint64_t)(0xF0 + t) << 16 | (t == 0 ? 0x80u : 0xBEu) << 8;
    return tag << 32;
}

// The tagged word of item i of a (Word index into its data).
static uint64_t tagged_word(Word *a, int type, Word i) {
    const void *d = ws_array_data(a);
    switch (type) {
    case ET_DOUBLE: {
        uint64_t w;
        memcpy(&w, static_cast<const double *>(d) + i, 8);
        return w;
    }
    case ET_POINTER:
        return 0xFFF0000000000000ull | ((uint64_t)static_cast<const Word *>(d)[i] & 0xFFFFFFFFFFFFFull);
    case ET_BOOL: return type_tag(type) | (uint64_t)ibx_int_at(a, i);
    case ET_CHARAV: case ET_INT8: case ET_CHAR8: return type_tag(type) | static_cast<const uint8_t *>(d)[i];
    case ET_INT16: case ET_CHAR16: return type_tag(type) | static_cast<const uint16_t *>(d)[i];
    default: return type_tag(type) | static_cast<const uint32_t *>(d)[i];
    }
}

void ibx_tag_words(int32_t) {
    int doubles = ibx_shared_selector(Larg(), IBXL_LEFT);
    Word *a = ibx_arg(Rarg());
    int type = ws_kind(a) == BK_SIMPLE || ws_kind(a) == BK_NESTED ? ws_elem_type(a) : -1;
    if (type < 0) ibx_error(EN_DOMAIN, IBXL_RIGHT);
    if (type == ET_COMPLEX || type == ET_RATIONAL || type == ET_DEC128 || type == ET_INT64)
        ibx_error(EN_NONCE, IBXL_NONCE);
    int rank = ws_rank(a);
    Word n = ws_array_count(a);
    Word *r;
    if (doubles) {
        r = ibx_alloc_shaped(ET_DOUBLE, rank, a + 3);
    } else {
        if (rank > 14) ibx_error(EN_RANK, IBXL_RIGHT);
        if (n > ((Word)1 << 58) - 1) ibx_error(EN_LIMIT, IBXL_LIMIT);
        Word shape[16];
        for (int i = 0; i < rank; i++) shape[i] = a[3 + i];
        shape[rank] = 64;
        r = ibx_alloc_shaped(ET_BOOL, rank + 1, shape);
    }
    a = ws_ptr(Rarg());
    // Either way the words go out in memory order: as doubles, or as 64 bits a word, each
    // byte from its high bit, which is the packing of Boolean data.
    uint8_t *d = reinterpret_cast<uint8_t *>(ws_array_data(r));
    for (Word i = 0; i < n; i++) {
        uint64_t w = tagged_word(a, type, i);
        memcpy(d + 8 * i, &w, 8);
    }
    ibx_result(r);
}

void ibx_untag_words(int32_t) {
    if (Larg()) ibx_error(EN_SYNTAX, IBXL_NO_LEFT);
    Word *a = ibx_arg(Rarg());
    int type = ws_kind(a) == BK_SIMPLE ? ws_elem_type(a) : -1;
    int rank = ws_rank(a);
    if (type == ET_BOOL) {
        if (rank < 1) ibx_error(EN_RANK, IBXL_RIGHT);
        if (a[3 + rank - 1] != 64) ibx_error(EN_LENGTH, IBXL_LENGTH);
        rank--;
    } else if (type != ET_DOUBLE) {
        ibx_error(EN_DOMAIN, IBXL_RIGHT);
    }
    Word n = 1;
    for (int i = 0; i < rank; i++) n *= a[3 + i];
    const uint8_t *s = reinterpret_cast<const uint8_t *>(ws_array_data(a));
    int out = ET_DOUBLE;  // an empty argument gives an empty double array
    if (n > 0) {
        uint64_t w;
        memcpy(&w, s, 8);
        bool nan = (w & 0x7FF0000000000000ull) == 0x7FF0000000000000ull && (w & 0xFFFFFFFFFFFFFull);
        if (nan) {
            int t = (int)(w >> 48) & 15;
            if ((w >> 63) || t > 9 || t == ET_POINTER) ibx_error(EN_DOMAIN, IBXL_RIGHT);
            out = t;
        }
    }
    Word *r = ibx_alloc_shaped(out, rank, a + 3);
    s = reinterpret_cast<const uint8_t *>(ws_array_data(ws_ptr(Rarg())));
    uint8_t *d = reinterpret_cast<uint8_t *>(ws_array_data(r));
    int width = ElementTypeInfoTable[out].size;
    if (out == ET_BOOL) {
        Word bytes = (n + 7) / 8;
        memset(d, 0, (size_t)bytes);
    }
    for (Word i = 0; i < n; i++) {
        uint64_t w;
        memcpy(&w, s + 8 * i, 8);
        if (out == ET_BOOL) d[i >> 3] |= (uint8_t)((w & 1) << (7 - (i & 7)));
        else memcpy(d + width * i, &w, (size_t)width);  // the low bytes, little-endian
    }
    ibx_result(r);
}

void ibx_million_doubles(int32_t) {
    const Word N = 1000000;
    Word *a = ibx_arg(Rarg());
    if (!a || (ws_kind(a) != BK_SIMPLE && ws_kind(a) != BK_NESTED)) ibx_error(EN_DOMAIN, IBXL_RIGHT);
    bool scalar = ws_rank(a) == 0;
    if (!scalar) {
        int type = ws_elem_type(a);
        Word count = ws_array_count(a);
        Word bytes = type == ET_BOOL ? (count + 7) / 8 : count * ElementTypeInfoTable[type].size;
        if (bytes < N * 8) ibx_error(EN_LENGTH, IBXL_LENGTH);
    }
    Word *r = ws_alloc_array(ET_DOUBLE, 1, N);
    a = ws_ptr(Rarg());
    uint64_t *d = reinterpret_cast<uint64_t *>(ws_array_data(r));
    if (scalar) {
        uint64_t w = *reinterpret_cast<const uint8_t *>(ws_array_data(a)) == 0 ? 0x400921F9F01B866Eull
                                                                               : 0x7FF821F9F01B866Eull;
        for (Word i = 0; i < N; i++) d[i] = w;
    } else {
        memcpy(d, ws_array_data(a), (size_t)N * 8);
    }
    ibx_result(r);
}
