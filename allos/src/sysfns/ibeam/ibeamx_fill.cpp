// Fill, copy and reshape kernels (I-beams 9040, 9048, 9064, 9074, 9075): ways of producing or
// moving raw data, side by side for timing; every variant of one I-beam gives the same bytes.
//
// Plan: 9048 doubles int32 items by an add or a shift (wrapping); 9074 reshapes a scalar by
// 64-bit stores of its replicated value and single stores for the rest, 9075 by one byte fill;
// 9064 repeats a 1-, 2-, 4- or 8-byte pattern by one byte fill, pattern-wide stores, or 8- or
// 16-byte stores from an aligned address (head and tail copied from a 16-byte buffer); 9040
// copies a vector's data bytes by one block copy, bytes, 2-, 4- or 8-byte units, or 32-byte
// blocks then words.
#include <algorithm>
#include <cstring>

#include "err.h"
#include "memory/regs.h"
#include "sysfns/ibeam/ibeamx.h"

// ---- 9048 ----

void ibx_double_int32(int32_t) {
    if (!Larg()) ibx_error(EN_SYNTAX, IBXL_NO_LEFT);
    if (!ibx_is_shared(Larg(), 0) && !ibx_is_shared(Larg(), 1)) ibx_error(EN_DOMAIN, IBXL_LEFT);
    Word *r = ibx_simple(Rarg());
    if (!r || ws_elem_type(r) != ET_INT32) ibx_error(EN_DOMAIN, IBXL_RIGHT);
    if (ws_rank(r) != 1) ibx_error(EN_RANK, IBXL_RIGHT);
    Word n = ws_array_count(r);
    Word *z = ws_alloc_array(ET_INT32, 1, n);
    const uint32_t *x = reinterpret_cast<const uint32_t *>(ws_array_data(ws_ptr(Rarg())));
    uint32_t *out = reinterpret_cast<uint32_t *>(ws_array_data(z));
    if (ibx_is_shared(Larg(), 0))
        for (Word i = 0; i < n; i++) out[i] = x[i] + x[i];
    else
        for (Word i = 0; i < n; i++) out[i] = x[i] << 1;
    ibx_result(z);
}

// ---- 9074, 9075 ----

// The result X⍴Y allocated into Rslt from the shape in Larg and the scalar in Rarg; answers
// its item count.
static Word alloc_reshaped(int32_t number) {
    if (!Larg()) ibx_error(EN_SYNTAX, IBXL_NO_LEFT);
    Word *l = ibx_arg(Larg());
    if (ws_rank(l) >= 2) ibx_error(EN_RANK, IBXL_LEFT);
    if (!ibx_numeric(l)) ibx_error(EN_DOMAIN, IBXL_LEFT);
    Word *r = ibx_arg(Rarg());
    if (!r || ws_rank(r) != 0) ibx_error(EN_RANK, IBXL_RIGHT);
    if (ws_kind(r) != BK_SIMPLE) ibx_error(EN_NONCE, IBXL_RIGHT);
    int ltype = ws_elem_type(l), type = ws_elem_type(r), size = ElementTypeInfoTable[type].size;
    if (ltype == ET_BOOL) ibx_error(EN_NONCE, IBXL_LEFT);
    if (ltype != ET_INT8 && ltype != ET_INT16 && ltype != ET_INT32) ibx_error(EN_DOMAIN, IBXL_LEFT);
    Word rank = ws_array_count(l);
    Word shape[15];
    for (Word i = 0; i < rank && i < 15; i++) {
        shape[i] = ibx_int_at(l, i);
        if (shape[i] < 0) ibx_error(EN_DOMAIN, IBXL_LEFT);
    }
    if (rank > 15) ibx_error(EN_LIMIT, IBXL_LIMIT);
    if (number == 9075 ? size != 1 : !(size == 1 || size == 2 || size == 4 || size == 8))
        ibx_error(EN_DOMAIN, IBXL_RIGHT);
    Word *z = ibx_alloc_shaped(type, (int)rank, shape);
    ibx_result(z);
    return ws_array_count(z);
}

void ibx_reshape_scalar(int32_t number) {
    Word count = alloc_reshaped(number);
    Word *r = ws_ptr(Rarg());
    int size = ElementTypeInfoTable[ws_elem_type(r)].size, per_word = 8 / size;
    uint64_t pattern = 0;
    memcpy(&pattern, ws_array_data(r), (size_t)size);
    for (int filled = size; filled < 8; filled *= 2) pattern |= pattern << (8 * filled);
    uint8_t *d = reinterpret_cast<uint8_t *>(ws_array_data(ws_ptr(Rslt())));
    Word words = count / per_word;
    for (Word i = 0; i < words; i++) memcpy(d + 8 * i, &pattern, 8);
    for (Word i = words * per_word; i < count; i++) memcpy(d + i * size, &pattern, (size_t)size);
}

void ibx_reshape_byte(int32_t number) {
    Word count = alloc_reshaped(number);
    uint8_t v = *reinterpret_cast<const uint8_t *>(ws_array_data(ws_ptr(Rarg())));
    memset(ws_array_data(ws_ptr(Rslt())), v, (size_t)count);
}

// ---- 9064 ----

void ibx_pattern_fill(int32_t) {
    if (!Larg()) ibx_error(EN_SYNTAX, IBXL_NO_LEFT);
    int32_t mode = ibx_small_scalar(Larg(), IBXL_LEFT);
    if (mode < 0 || mode > 3) ibx_error(EN_DOMAIN, IBXL_SELECTOR);
    Word *r = ibx_arg(Rarg());
    if (!r || ws_rank(r) != 1) ibx_error(EN_RANK, IBXL_RIGHT);
    int rtype = ws_kind(r) == BK_SIMPLE ? ws_elem_type(r) : -1;
    if (rtype != ET_INT8 && rtype != ET_INT16 && rtype != ET_INT32) ibx_error(EN_DOMAIN, IBXL_RIGHT);
    Word length = ws_array_count(r);
    if ((length != 2 && length != 3 && length != 5 && length != 9) || (mode == 0 && length != 2))
        ibx_error(EN_LENGTH, IBXL_LENGTH);
    int p = (int)length - 1;
    uint8_t buf[16];
    for (int j = 0; j < p; j++) {
        int64_t b = ibx_int_at(r, j + 1);
        if (b < -128 || b > 127) ibx_error(EN_DOMAIN, IBXL_RIGHT);
        buf[j] = (uint8_t)b;
    }
    for (int j = p; j < 16; j++) buf[j] = buf[j % p];
    int64_t n = ibx_int_at(r, 0);
    if (n <= 0) ibx_error(EN_DOMAIN, IBXL_RIGHT);
    int type = p == 1 ? ET_INT8 : p == 2 ? ET_INT16 : p == 4 ? ET_INT32 : ET_DOUBLE;
    Word *z = ws_alloc_array(type, 1, n);
    uint8_t *d = reinterpret_cast<uint8_t *>(ws_array_data(z));
    Word bytes = n * p;
    if (mode == 0) {
        memset(d, buf[0], (size_t)bytes);
    } else if (mode == 1) {
        for (Word i = 0; i < n; i++) memcpy(d + i * p, buf, (size_t)p);
    } else {
        // Array data start on an 8-byte boundary, so every unit boundary is a pattern boundary.
        Word unit = mode == 2 ? 8 : 16;
        Word head = std::min<Word>(bytes, (Word)((unit - (reinterpret_cast<uintptr_t>(d) & (unit - 1))) & (unit - 1)));
        memcpy(d, buf, (size_t)head);
        Word at = head;
        for (; at + unit <= bytes; at += unit) memcpy(d + at, buf, (size_t)unit);
        memcpy(d + at, buf, (size_t)(bytes - at));
    }
    ibx_result(z);
}

// ---- 9040 ----

template <typename U> static Word copy_units(uint8_t *d, const uint8_t *s, Word bytes) {
    Word i = 0;
    for (; i + (Word)sizeof(U) <= bytes; i += sizeof(U)) {
        U u;
        memcpy(&u, s + i, sizeof u);
        memcpy(d + i, &u, sizeof u);
    }
    return i;
}

void ibx_copy_bytes(int32_t) {
    if (!Larg()) ibx_error(EN_SYNTAX, IBXL_NO_LEFT);
    int32_t method = ibx_small_scalar(Larg(), IBXL_LEFT);
    Word *r = ibx_arg(Rarg());
    if (!r || ws_rank(r) != 1) ibx_error(EN_RANK, IBXL_RIGHT);
    if (ws_kind(r) != BK_SIMPLE) ibx_error(EN_DOMAIN, IBXL_RIGHT);
    if (method != 0 && method != 1 && method != 2 && method != 4 && method != 8 && method != 9)
        ibx_error(EN_DOMAIN, IBXL_SELECTOR);
    Word bytes = ws_array_count(r) * ElementTypeInfoTable[ws_elem_type(r)].size;
    Word *z = ws_alloc_array(ET_INT8, 1, bytes);
    uint8_t *d = reinterpret_cast<uint8_t *>(ws_array_data(z));
    const uint8_t *s = reinterpret_cast<const uint8_t *>(ws_array_data(ws_ptr(Rarg())));
    Word done = 0;
    switch (method) {
    case 0: memcpy(d, s, (size_t)bytes), done = bytes; break;
    case 1: break;
    case 2: done = copy_units<uint16_t>(d, s, bytes); break;
    case 4: done = copy_units<uint32_t>(d, s, bytes); break;
    case 8: done = copy_units<uint64_t>(d, s, bytes); break;
    default:
        for (; done + 32 <= bytes; done += 32) {
            uint64_t w[4];
            memcpy(w, s + done, 32);
            memcpy(d + done, w, 32);
        }
        done += copy_units<uint64_t>(d + done, s + done, bytes - done);
        break;
    }
    for (; done < bytes; done++) d[done] = s[done];
    ibx_result(z);
}
