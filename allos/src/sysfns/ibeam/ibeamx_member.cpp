// Membership, index-of and unique kernels (I-beams 9018, 9034, 9053, 9054, 9062, 9104, 9114,
// 9115, 9116) on simple integer vectors; every result in origin 0, an absent item reported as
// the length of the searched vector.
//
// Plan: 1- and 2-byte items go through seen tables of 256 or 65536 entries indexed by the
// unsigned item (9116 the unique mask, 9034 the unique items, 9053/9054 a map of left-right
// pairs per left value, by bytes or by bits). int32 membership has two strategies: a presence
// table over the joint value range (9104: bits when no value is negative, bytes with an offset
// otherwise) and an open-addressing table of Y filled only as far as the searches need
// (9115). 9062 hashes Y once for the four results of the unique family; 9018 merges two
// ascending vectors with a walk that stops at either end, sorted or not. Every scratch table
// lives in the work register; results of data-dependent length are allocated at their largest
// and shortened in place.
#include <algorithm>
#include <cstring>

#include "err.h"
#include "memory/bits.h"
#include "memory/regs.h"
#include "search/minmax.h"
#include "sysfns/ibeam/ibeamx.h"
#include "kernels/cpuid.h"

// The unsigned 1- or 2-byte item i of data.
static inline unsigned small_item(const void *data, int size, Word i) {
    return size == 1 ? static_cast<const uint8_t *>(data)[i] : static_cast<const uint16_t *>(data)[i];
}

// The home slot of v in a table of m slots (m a power of two).
static inline Word home_slot(int32_t v, Word m) { return (Word)((uint32_t)v * 0xA92D9B4Fu & (uint32_t)(m - 1)); }

// The slots of the hash table of a vector of n items: a power of two, at least n and 128.
static Word hash_slots(Word n) { return (Word)2 << (63 - __builtin_clzll((uint64_t)((n ? n - 1 : 0) | 64))); }

// ---- 9116, 9034 ----

void ibx_unique_mask(int32_t) {
    Word *r = ibx_simple(Rarg());
    if (!r || ws_rank(r) != 1) ibx_error(EN_RANK, IBXL_RIGHT);
    int type = ws_elem_type(r);
    if (type != ET_INT8 && type != ET_INT16) ibx_error(EN_NONCE, IBXL_RIGHT);
    int size = type == ET_INT8 ? 1 : 2;
    Word n = ws_array_count(r);
    Word *z = ws_alloc_array(ET_BOOL, 1, n);
    ibx_result(z);
    uint8_t *seen = ibx_bytes(ibx_scratch(ET_INT8, size == 1 ? 256 : 65536));
    memset(seen, 0, size == 1 ? 256 : 65536);
    const void *d = ws_array_data(ws_ptr(Rarg()));
    for (Word i = 0; i < n; i++) seen[small_item(d, size, i)] = 1;
    uint8_t *out = ibx_bytes(ws_ptr(Rslt()));
    for (Word i = 0; i < n; i += 8) {
        unsigned byte = 0;
        for (Word k = 0; k < 8; k++) {
            unsigned bit = 0;
            if (i + k < n) {
                uint8_t *e = &seen[small_item(d, size, i + k)];
                bit = *e;
                *e = 0;
            }
            byte = byte << 1 | bit;
        }
        out[i >> 3] = (uint8_t)byte;
    }
    ibx_scratch_release();
}

void ibx_unique_small(int32_t) {
    if (Larg()) ibx_error(EN_SYNTAX, IBXL_LEFT);
    Word *r = ibx_simple(Rarg());
    if (!r || ws_rank(r) != 1) ibx_error(EN_RANK, IBXL_RIGHT);
    int type = ws_elem_type(r);
    int size = ElementTypeInfoTable[type].size;
    if (size != 1 && size != 2) ibx_error(EN_NONCE, IBXL_RIGHT);
    Word n = ws_array_count(r), table = size == 1 ? 256 : 65536;
    Word *z = ws_alloc_array(type, 1, std::min(n, table));
    ibx_result(z);
    uint8_t *seen = ibx_bytes(ibx_scratch(ET_INT8, table));
    memset(seen, 0xFF, (size_t)table);
    const void *d = ws_array_data(ws_ptr(Rarg()));
    void *out = ws_array_data(ws_ptr(Rslt()));
    Word found = 0;
    for (Word i = 0; i < n; i++) {
        unsigned v = small_item(d, size, i);
        if (!seen[v]) continue;
        seen[v] = 0;
        if (size == 1) static_cast<uint8_t *>(out)[found++] = (uint8_t)v;
        else static_cast<uint16_t *>(out)[found++] = (uint16_t)v;
    }
    ibx_scratch_release();
    ibx_shorten_result(found);
}

// ---- 9104, 9115 ----

// The checks of the membership kernels on two int32 vectors, and their result of ≢X zero bits
// in Rslt; answers whether there is anything to search (both vectors non-empty).
static bool member_start(Word *nx, Word *ny) {
    if (!Larg()) ibx_error(EN_SYNTAX, IBXL_NO_LEFT);
    Word *l = ibx_simple(Larg()), *r = ibx_simple(Rarg());
    if (!l || !r || ws_rank(l) != 1 || ws_rank(r) != 1) ibx_error(EN_RANK, IBXL_RIGHT);
    if (ws_elem_type(l) != ET_INT32 || ws_elem_type(r) != ET_INT32) ibx_error(EN_DOMAIN, IBXL_RIGHT);
    *nx = ws_array_count(l), *ny = ws_array_count(r);
    Word *z = ws_alloc_array(ET_BOOL, 1, *nx);
    ibx_result(z);
    memset(ibx_bytes(z), 0, (size_t)((*nx + 7) >> 3));
    return *nx && *ny;
}

void ibx_member_direct(int32_t) {
    Word nx, ny;
    if (!member_start(&nx, &ny)) return;
    int32_t lx, hx, ly, hy;
    minmax_scan(ET_INT32, nx, ibx_int32s(ws_ptr(Larg())), &lx, &hx);
    minmax_scan(ET_INT32, ny, ibx_int32s(ws_ptr(Rarg())), &ly, &hy);
    int64_t lo = std::min(lx, ly), hi = std::max(hx, hy);
    bool by_bytes = lo < 0;
    Word size = by_bytes ? hi - lo + 1 : (hi + 1) / 8 + 1;
    uint8_t *table = ibx_bytes(ibx_scratch(ET_INT8, size));
    memset(table, 0, (size_t)size);
    const int32_t *x = ibx_int32s(ws_ptr(Larg())), *y = ibx_int32s(ws_ptr(Rarg()));
    uint8_t *out = ibx_bytes(ws_ptr(Rslt()));
    if (by_bytes) {
        for (Word i = 0; i < ny; i++) table[y[i] - lo] = 1;
        for (Word i = 0; i < nx; i++) out[i >> 3] |= (uint8_t)(table[x[i] - lo] << (7 - (i & 7)));
    } else {
        for (Word i = 0; i < ny; i++) table[y[i] >> 3] |= (uint8_t)(0x80 >> (y[i] & 7));
        for (Word i = 0; i < nx; i++)
            if (table[x[i] >> 3] & (0x80 >> (x[i] & 7))) out[i >> 3] |= (uint8_t)(0x80 >> (i & 7));
    }
    ibx_scratch_release();
}

// Whether x occurs in y, inserting y[*e …] into the table of m slots only as far as needed.
static bool lazy_find(int32_t x, const int32_t *y, Word ny, int32_t *table, Word m, Word *e) {
    Word s = home_slot(x, m);
    for (Word probes = 0; table[s] >= 0; probes++) {
        if (y[table[s]] == x) return true;
        if (probes + 1 == m) return false;  // a full table holds all of y
        s = (s + 1) & (m - 1);
    }
    while (*e < ny) {
        int32_t v = y[*e];
        Word t = home_slot(v, m);
        while (table[t] >= 0 && y[table[t]] != v) t = (t + 1) & (m - 1);
        if (table[t] < 0) table[t] = (int32_t)*e;
        ++*e;
        if (v == x) return true;
    }
    return false;
}

void ibx_member_lazy_hash(int32_t) {
    Word nx, ny;
    if (!member_start(&nx, &ny)) return;
    Word m = hash_slots(ny), e = 0;
    int32_t *table = ibx_int32s(ibx_scratch(ET_INT32, m));
    memset(table, 0xFF, (size_t)m * 4);
    const int32_t *x = ibx_int32s(ws_ptr(Larg())), *y = ibx_int32s(ws_ptr(Rarg()));
    uint8_t *out = ibx_bytes(ws_ptr(Rslt()));
    for (Word i = 0; i < nx; i++)
        if (lazy_find(x[i], y, ny, table, m, &e)) out[i >> 3] |= (uint8_t)(0x80 >> (i & 7));
    ibx_scratch_release();
}

// ---- 9114 ----

void ibx_without_scalar(int32_t) {
    if (!Larg()) ibx_error(EN_SYNTAX, IBXL_NO_LEFT);
    Word *l = ibx_arg(Larg()), *r = ibx_arg(Rarg());
    if (ws_rank(l) != 1 || !r || ws_rank(r) != 0) ibx_error(EN_RANK, IBXL_RIGHT);
    if (!ibx_simple(Larg()) || ws_elem_type(l) != ET_INT32) ibx_error(EN_DOMAIN, IBXL_LEFT);
    if (!ibx_simple(Rarg()) || !ibx_int_type(ws_elem_type(r))) ibx_error(EN_DOMAIN, IBXL_RIGHT);
    int32_t v = ibx_first_int(r);
    Word n = ws_array_count(l);
    Word *z = ws_alloc_array(ET_INT32, 1, n);
    ibx_result(z);
    const int32_t *x = ibx_int32s(ws_ptr(Larg()));
    int32_t *out = ibx_int32s(z);
    Word kept = 0;
    for (Word i = 0; i < n; i++)
        if (x[i] != v) out[kept++] = x[i];
    ibx_shorten_result(kept);
}

// ---- 9018 ----

// X⍳Y of two ascending vectors by one walk through X; no read past either end, so unsorted
// arguments give some answer of the walk, never a fault.
template <typename T> static void merge_index(const T *x, Word nx, const T *y, Word ny, int32_t *out) {
    Word p = 0;
    for (Word j = 0; j < ny; j++) {
        while (p < nx && x[p] < y[j]) p++;
        out[j] = (int32_t)(p < nx && x[p] == y[j] ? p : nx);
    }
}

void ibx_sorted_index_of(int32_t) {
    if (!Larg()) ibx_error(EN_SYNTAX, IBXL_NO_LEFT);
    Word *l = ibx_simple(Larg()), *r = ibx_simple(Rarg());
    if (!l || !r || ws_rank(l) != 1 || ws_rank(r) != 1) ibx_error(EN_RANK, IBXL_RIGHT);
    int type = ws_elem_type(l);
    if (type != ws_elem_type(r)) ibx_error(EN_DOMAIN, IBXL_RIGHT);
    Word nx = ws_array_count(l), ny = ws_array_count(r);
    if (nx > 2147483647) ibx_error(EN_LIMIT, IBXL_LIMIT);
    if (type != ET_INT8 && type != ET_INT16 && type != ET_INT32) ibx_error(EN_DOMAIN, IBXL_RIGHT);
    Word *z = ws_alloc_array(ET_INT32, 1, ny);
    ibx_result(z);
    const void *x = ws_array_data(ws_ptr(Larg())), *y = ws_array_data(ws_ptr(Rarg()));
    switch (type) {
    case ET_INT8: merge_index(static_cast<const int8_t *>(x), nx, static_cast<const int8_t *>(y), ny, ibx_int32s(z)); break;
    case ET_INT16: merge_index(static_cast<const int16_t *>(x), nx, static_cast<const int16_t *>(y), ny, ibx_int32s(z)); break;
    default: merge_index(static_cast<const int32_t *>(x), nx, static_cast<const int32_t *>(y), ny, ibx_int32s(z)); break;
    }
}

// ---- 9053, 9054 ----

void ibx_key_distinct_counts(int32_t number) {
    if (!Larg()) ibx_error(EN_SYNTAX, IBXL_NO_LEFT);
    Word *l = ibx_simple(Larg()), *r = ibx_simple(Rarg());
    if (!l || !r || ws_rank(l) != 1 || ws_rank(r) != 1) ibx_error(EN_NONCE, IBXL_RIGHT);
    Word n = ws_array_count(l);
    if (n != ws_array_count(r)) ibx_error(EN_LENGTH, IBXL_LENGTH);
    int lt = ws_elem_type(l), rt = ws_elem_type(r);
    if (lt != ET_INT8 && lt != ET_INT16) ibx_error(EN_NONCE, IBXL_LEFT);
    int lsize = lt == ET_INT8 ? 1 : 2, rsize = ElementTypeInfoTable[rt].size;
    if (rsize > 2 || (lsize == 2 && rsize == 2) || rt == ET_BOOL) ibx_error(EN_NONCE, IBXL_RIGHT);
    Word rows = lsize == 1 ? 256 : 65536, columns = rsize == 1 ? 256 : 65536;
    bool bitmap = number == 9054;
    Word row_bytes = bitmap ? columns / 8 : columns;
    Word *z = pk_alloc_matrix(ET_INT32, std::min(rows, n), 2);
    ibx_result(z);
    // The seen entries of the left values and the pair map share one scratch block.
    uint8_t *seen = ibx_bytes(ibx_scratch(ET_INT8, rows + rows * row_bytes));
    uint8_t *map = seen + rows;
    memset(seen, 0xFF, (size_t)rows);
    memset(map, 0, (size_t)(rows * row_bytes));
    const void *x = ws_array_data(ws_ptr(Larg())), *y = ws_array_data(ws_ptr(Rarg()));
    int32_t *out = ibx_int32s(ws_ptr(Rslt()));
    Word found = 0;
    for (Word i = 0; i < n; i++) {
        unsigned a = small_item(x, lsize, i), b = small_item(y, rsize, i);
        if (seen[a]) {
            seen[a] = 0;
            out[2 * found++] = (int32_t)a;
        }
        if (bitmap) map[a * row_bytes + (b >> 3)] |= (uint8_t)(0x80 >> (b & 7));
        else map[a * row_bytes + b] = 1;
    }
    bool popcnt = cpu_features().leaf1_ecx & CPU1C_POPCNT;
    for (Word k = 0; k < found; k++) {
        const uint8_t *row = map + out[2 * k] * row_bytes;
        uint64_t count = 0;
        if (bitmap) {
            const uint64_t *words = reinterpret_cast<const uint64_t *>(row);
            count = popcnt ? bitcount_range_popcnt(words, 0, (uint64_t)columns) : bitcount_range_swar(words, 0, (uint64_t)columns);
        } else {
            for (Word c = 0; c < columns; c++) count += row[c];
        }
        out[2 * k + 1] = (int32_t)count;
    }
    ibx_scratch_release();
    ibx_shorten_result(found);
}

// ---- 9062 ----

void ibx_hash_family(int32_t) {
    if (!Larg()) ibx_error(EN_SYNTAX, IBXL_NO_LEFT);
    int32_t selector = ibx_small_scalar(Larg(), IBXL_LEFT);
    Word *r = ibx_simple(Rarg());
    if (!r || ws_elem_type(r) != ET_INT32) ibx_error(EN_DOMAIN, IBXL_RIGHT);
    if (ws_rank(r) != 1) ibx_error(EN_RANK, IBXL_RIGHT);
    int what = selector % 10;
    if (selector < 0 || selector > 13 || what > 3 || (selector > 3 && selector < 10)) ibx_error(EN_DOMAIN, IBXL_SELECTOR);
    bool negative_test = selector >= 10;
    Word n = ws_array_count(r);
    if (what != 2) {
        Word *z = ws_alloc_array(what == 1 ? ET_BOOL : ET_INT32, 1, n);
        ibx_result(z);
        if (what == 1) memset(ibx_bytes(z), 0, (size_t)((n + 7) >> 3));
    }
    Word m = hash_slots(n);
    int32_t *table = ibx_int32s(ibx_scratch(ET_INT32, m));
    memset(table, 0xFF, (size_t)m * 4);
    const int32_t *y = ibx_int32s(ws_ptr(Rarg()));
    void *out = what == 2 ? nullptr : ws_array_data(ws_ptr(Rslt()));
    Word distinct = 0;
    for (Word j = 0; j < n; j++) {
        Word s = home_slot(y[j], m);
        for (;;) {
            bool empty = negative_test ? table[s] < 0 : table[s] == -1;
            if (empty || y[table[s]] == y[j]) break;
            s = (s + 1) & (m - 1);
        }
        bool first = negative_test ? table[s] < 0 : table[s] == -1;
        if (first) table[s] = (int32_t)j;
        switch (what) {
        case 0: static_cast<int32_t *>(out)[j] = table[s]; break;
        case 1:
            if (first) static_cast<uint8_t *>(out)[j >> 3] |= (uint8_t)(0x80 >> (j & 7));
            break;
        case 3:
            if (first) static_cast<int32_t *>(out)[distinct] = y[j];
            break;
        }
        distinct += first;
    }
    ibx_scratch_release();
    if (what == 2) ibx_result(ibx_count_scalar((uint64_t)distinct));
    if (what == 3) ibx_shorten_result(distinct);
}
