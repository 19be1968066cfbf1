// Integer search, count and reorder kernels (I-beams 9015-9017, 9020, 9021, 9023, 9110, 9111),
// several in two or three loop shapes chosen by the left argument, so that the shapes can be
// timed against each other; every shape gives the same result.
//
// Plan: 9015 marks a static 65,536-byte table and reads it per left item; 9016 swaps four-byte
// groups end to end; 9017 counts with one counter or two over alternate items; 9020 compares
// eight lanes a step, 9021 two counters over alternate pairs; 9023 gathers (reads a column,
// writes a row) or scatters (reads a row, writes a column), one loop per item width; 9110
// fills a direct table over min..max of the values (a backward pass without initialisation,
// or a forward pass over a table preset to -1), the table in the work register; 9111 builds an
// open-addressing table with linear probing and stops with LIMIT ERROR when it is full. 9029 to
// 9031 check and prepare their arguments and leave the search to the direct kernels of the set
// primitives (sets/direct.cpp), a scan or a table of first positions.
#include <algorithm>
#include <cstring>

#include "err.h"
#include "memory/pockutil.h"
#include "memory/regs.h"
#include "memory/util.h"
#include "sets/sets.h"
#include "sysfns/ibeam/ibeamx.h"

static uint8_t Int16SeenTable[65536];

static Word *simple_arg(Word v, int32_t line) {
    Word *a = ibx_arg(v);
    if (!a || ws_kind(a) != BK_SIMPLE) ibx_error(EN_DOMAIN, line);
    return a;
}

void ibx_member_int16(int32_t) {
    if (!Larg()) ibx_error(EN_DOMAIN, IBXL_NO_LEFT);
    Word *l = simple_arg(Larg(), IBXL_LEFT), *r = simple_arg(Rarg(), IBXL_RIGHT);
    if (ws_elem_type(l) != ET_INT16 || ws_elem_type(r) != ET_INT16) ibx_error(EN_DOMAIN, IBXL_RIGHT);
    Word *z = ibx_alloc_shaped(ET_BOOL, ws_rank(l), l + 3);
    l = ws_ptr(Larg()), r = ws_ptr(Rarg());
    memset(Int16SeenTable, 0, sizeof Int16SeenTable);
    const uint16_t *y = reinterpret_cast<const uint16_t *>(ws_array_data(r));
    for (Word i = 0, n = ws_array_count(r); i < n; i++) Int16SeenTable[y[i]] = 1;
    const uint16_t *x = reinterpret_cast<const uint16_t *>(ws_array_data(l));
    uint8_t *d = reinterpret_cast<uint8_t *>(ws_array_data(z));
    Word n = ws_array_count(l), i = 0;
    for (; i + 8 <= n; i += 8) {
        uint8_t b = 0;
        for (int k = 0; k < 8; k++) b = (uint8_t)(b << 1 | Int16SeenTable[x[i + k]]);
        d[i >> 3] = b;
    }
    if (i < n) {
        uint8_t b = 0;
        for (int k = 0; i + k < n; k++) b |= (uint8_t)(Int16SeenTable[x[i + k]] << (7 - k));
        d[i >> 3] = b;
    }
    ibx_result(z);
}

// ---- 9029-9031: index-of on items of at most 2 bytes ----

// 0 for numbers of at most 2 bytes (Boolean, int8, int16), 1 for characters of at most 2 bytes
// (classic, char8, char16), -1 for anything else.
static int small_class(int type) {
    switch (type) {
    case ET_BOOL: case ET_INT8: case ET_INT16: return 0;
    case ET_CHARAV: case ET_CHAR8: case ET_CHAR16: return 1;
    default: return -1;
    }
}

void ibx_index_of_small(int32_t number) {
    if (!Larg()) ibx_error(EN_SYNTAX, IBXL_NO_LEFT);
    Word *l = simple_arg(Larg(), IBXL_LEFT);
    if (ws_rank(l) != 1) ibx_error(EN_RANK, IBXL_LEFT);
    int c = small_class(ws_elem_type(l));
    if (c < 0) ibx_error(EN_DOMAIN, IBXL_LEFT);
    Word *r = simple_arg(Rarg(), IBXL_RIGHT);
    if (small_class(ws_elem_type(r)) != c) ibx_error(EN_DOMAIN, IBXL_RIGHT);
    // The kernels take int8 for Boolean, and classic characters only against classic ones.
    int tl = ws_elem_type(l), tr = ws_elem_type(r);
    if (tl == ET_BOOL) pk_convert_copy(&Larg(), ET_INT8);
    if (tr == ET_BOOL) pk_convert_copy(&Rarg(), ET_INT8);
    if ((tl == ET_CHARAV) != (tr == ET_CHARAV)) pk_convert_copy(tl == ET_CHARAV ? &Larg() : &Rarg(), ET_CHAR16);
    int origin = (int)quad_io();
    Word n = ws_array_count(ws_ptr(Larg())) + origin;
    int type = n < 128 ? ET_INT8 : n < 32768 ? ET_INT16 : ET_INT32;
    r = ws_ptr(Rarg());
    Word *z = ibx_alloc_shaped(type, ws_rank(r), r + 3);
    ibx_result(z);
    if (number == 9030) same_index_of_small(origin);
    else same_index_of_table(origin, number == 9031);
}

void ibx_reverse_bytes(int32_t) {
    if (Larg()) ibx_error(EN_SYNTAX, IBXL_LEFT);
    Word *a = simple_arg(Rarg(), IBXL_RIGHT);
    int type = ws_elem_type(a);
    if ((type != ET_CHARAV && type != ET_INT8 && type != ET_CHAR8) || ws_rank(a) != 1 ||
        ws_array_count(a) % 4)
        ibx_error(EN_DOMAIN, IBXL_RIGHT);
    Word n = ws_array_count(a);
    Word *z = ws_alloc_array(type, 1, n);
    const uint8_t *s = reinterpret_cast<const uint8_t *>(ws_array_data(ws_ptr(Rarg())));
    uint8_t *d = reinterpret_cast<uint8_t *>(ws_array_data(z));
    for (Word i = 0; i < n; i += 4) {
        uint32_t w;
        memcpy(&w, s + n - 4 - i, 4);
        w = __builtin_bswap32(w);
        memcpy(d + i, &w, 4);
    }
    ibx_result(z);
}

template <typename T> static int32_t count_at_least(const T *x, Word n, int two) {
    T first = x[0];
    if (!two) {
        int32_t c = 0;
        for (Word i = 0; i < n; i++) c += x[i] >= first;
        return c;
    }
    int32_t even = 0, odd = 0;
    Word i = 0;
    for (; i + 2 <= n; i += 2) even += x[i] >= first, odd += x[i + 1] >= first;
    if (i < n) even += x[i] >= first;
    return even + odd;
}

void ibx_count_at_least_first(int32_t) {
    if (!Larg()) ibx_error(EN_SYNTAX, IBXL_NO_LEFT);
    if (!ibx_is_shared(Larg(), 0) && !ibx_is_shared(Larg(), 1)) ibx_error(EN_DOMAIN, IBXL_LEFT);
    int two = ibx_is_shared(Larg(), 1);
    Word *a = simple_arg(Rarg(), IBXL_RIGHT);
    if (ws_rank(a) != 1) ibx_error(EN_RANK, IBXL_RIGHT);
    Word n = ws_array_count(a);
    if (n == 0) ibx_error(EN_LENGTH, IBXL_LENGTH);
    const void *d = ws_array_data(a);
    int32_t c;
    switch (ws_elem_type(a)) {
    case ET_INT8: c = count_at_least(static_cast<const int8_t *>(d), n, two); break;
    case ET_INT16: c = count_at_least(static_cast<const int16_t *>(d), n, two); break;
    case ET_INT32: c = count_at_least(static_cast<const int32_t *>(d), n, two); break;
    default: ibx_error(EN_DOMAIN, IBXL_RIGHT);
    }
    ibx_result(pk_int_scalar(c));
}

void ibx_count_less(int32_t number) {
    if (!Larg()) ibx_error(EN_SYNTAX, IBXL_NO_LEFT);
    Word *l = simple_arg(Larg(), IBXL_LEFT);
    if (ws_rank(l) != 1) ibx_error(EN_RANK, IBXL_LEFT);
    if (ws_elem_type(l) != ET_INT32) ibx_error(EN_DOMAIN, IBXL_LEFT);
    Word *r = simple_arg(Rarg(), IBXL_RIGHT);
    if (ws_rank(r) != 1) ibx_error(EN_RANK, IBXL_RIGHT);
    if (ws_elem_type(r) != ET_INT32) ibx_error(EN_DOMAIN, IBXL_RIGHT);
    Word n = ws_array_count(l);
    if (ws_array_count(r) != n) ibx_error(EN_LENGTH, IBXL_LENGTH);
    const int32_t *x = reinterpret_cast<const int32_t *>(ws_array_data(l));
    const int32_t *y = reinterpret_cast<const int32_t *>(ws_array_data(r));
    int64_t c = 0;
    Word i = 0;
    if (number == 9020) {
        for (; i + 8 <= n; i += 8) {
            int lanes[8];
            for (int k = 0; k < 8; k++) lanes[k] = y[i + k] < x[i + k];
            c += (lanes[0] + lanes[1] + lanes[2] + lanes[3]) + (lanes[4] + lanes[5] + lanes[6] + lanes[7]);
        }
        for (; i < n; i++) c += y[i] < x[i];
    } else {
        int64_t even = 0, odd = 0;
        for (; i + 2 <= n; i += 2) even += y[i] < x[i], odd += y[i + 1] < x[i + 1];
        if (i < n) even += y[i] < x[i];
        c = even + odd;
    }
    ibx_result(ibx_count_scalar((uint64_t)c));
}

template <typename T> static void transpose(const T *s, T *d, Word m, Word n, bool gather) {
    if (gather) {
        for (Word j = 0; j < n; j++)
            for (Word i = 0; i < m; i++) d[j * m + i] = s[i * n + j];
    } else {
        for (Word i = 0; i < m; i++)
            for (Word j = 0; j < n; j++) d[j * m + i] = s[i * n + j];
    }
}

void ibx_transpose_matrix(int32_t) {
    bool gather = ibx_shared_selector(Larg(), IBXL_LEFT) == 1;
    Word *a = simple_arg(Rarg(), IBXL_RIGHT);
    if (ws_rank(a) != 2) ibx_error(EN_RANK, IBXL_RIGHT);
    int type = ws_elem_type(a), width = ElementTypeInfoTable[type].size;
    if (type == ET_BOOL || !(width == 1 || width == 2 || width == 4 || width == 8))
        ibx_error(EN_DOMAIN, IBXL_RIGHT);
    Word m = a[3], n = a[4];
    Word shape[2] = {n, m};
    Word *z = ibx_alloc_shaped(type, 2, shape);
    const void *s = ws_array_data(ws_ptr(Rarg()));
    void *d = ws_array_data(z);
    switch (width) {
    case 1: transpose(static_cast<const uint8_t *>(s), static_cast<uint8_t *>(d), m, n, gather); break;
    case 2: transpose(static_cast<const uint16_t *>(s), static_cast<uint16_t *>(d), m, n, gather); break;
    case 4: transpose(static_cast<const uint32_t *>(s), static_cast<uint32_t *>(d), m, n, gather); break;
    default: transpose(static_cast<const uint64_t *>(s), static_cast<uint64_t *>(d), m, n, gather); break;
    }
    ibx_result(z);
}

void ibx_self_index_direct(int32_t) {
    if (!Larg()) ibx_error(EN_SYNTAX, IBXL_NO_LEFT);
    Word *l = simple_arg(Larg(), IBXL_LEFT), *r = simple_arg(Rarg(), IBXL_RIGHT);
    if (ws_rank(l) != 0 || ws_rank(r) != 1) ibx_error(EN_RANK, IBXL_RIGHT);
    if ((ws_elem_type(l) != ET_INT8 && ws_elem_type(l) != ET_BOOL) || ws_elem_type(r) != ET_INT32)
        ibx_error(EN_DOMAIN, IBXL_RIGHT);
    int32_t how = pk_item_as_int(l, 0, -1);
    if (how < 0 || how > 2) ibx_error(EN_DOMAIN, IBXL_LEFT);
    Word n = ws_array_count(r);
    Word *z = ws_alloc_array(ET_INT32, 1, n);
    ibx_result(z);
    if (n == 0) return;
    int64_t lo, hi;
    ibx_int_range(ws_ptr(Rarg()), &lo, &hi);
    Word *t = ws_alloc_array(ET_INT32, 1, hi - lo + 1);
    slot_release(&reg_ctx.regs[REG_WORK].value);
    reg_ctx.regs[REG_WORK].value = ws_word(t);
    int32_t *table = reinterpret_cast<int32_t *>(ws_array_data(t));
    const int32_t *x = reinterpret_cast<const int32_t *>(ws_array_data(ws_ptr(Rarg())));
    int32_t *d = reinterpret_cast<int32_t *>(ws_array_data(ws_ptr(Rslt())));
    if (how == 0) {
        for (Word i = n; i > 0; i--) table[x[i - 1] - lo] = (int32_t)(i - 1);
        for (Word i = 0; i < n; i++) d[i] = table[x[i] - lo];
    } else {
        memset(table, 255, (size_t)(hi - lo + 1) * 4);
        for (Word i = 0; i < n; i++) {
            int32_t *e = &table[x[i] - lo];
            if (*e < 0) *e = (int32_t)i;
            d[i] = *e;
        }
    }
    slot_release(&reg_ctx.regs[REG_WORK].value);
}

void ibx_hash_table_image(int32_t) {
    Word *l = ibx_arg(Larg());
    Word size = 0;
    if (l) {
        if (ws_kind(l) != BK_SIMPLE) ibx_error(EN_DOMAIN, IBXL_LEFT);
        if (ws_rank(l) != 0) ibx_error(EN_RANK, IBXL_LEFT);
        if (!ibx_int_type(ws_elem_type(l))) ibx_error(EN_DOMAIN, IBXL_LEFT);
        size = ibx_int_at(l, 0);
        if (size <= 0) ibx_error(EN_DOMAIN, IBXL_LEFT);
    }
    Word *r = simple_arg(Rarg(), IBXL_RIGHT);
    if (ws_rank(r) != 1) ibx_error(EN_RANK, IBXL_RIGHT);
    if (ws_elem_type(r) != ET_INT32) ibx_error(EN_DOMAIN, IBXL_RIGHT);
    Word n = ws_array_count(r);
    bool masked = !l;
    if (masked) size = (Word)2 << (64 - __builtin_clzll((uint64_t)((n ? n - 1 : 0) | 64)));
    Word *z = ws_alloc_array(ET_INT32, 1, size);
    ibx_result(z);
    int32_t *table = reinterpret_cast<int32_t *>(ws_array_data(z));
    memset(table, 255, (size_t)size * 4);
    const int32_t *x = reinterpret_cast<const int32_t *>(ws_array_data(ws_ptr(Rarg())));
    for (Word i = 0; i < n; i++) {
        uint32_t h = (uint32_t)x[i] * 0xA92D9B4Fu;
        Word start = masked ? (Word)(h & (uint64_t)(size - 1)) : (Word)(h % (uint64_t)size), s = start;
        while (table[s] >= 0 && x[table[s]] != x[i]) {
            s = s + 1 == size ? 0 : s + 1;
            if (s == start) ibx_error(EN_LIMIT, IBXL_FULL);
        }
        if (table[s] < 0) table[s] = (int32_t)i;
    }
}
