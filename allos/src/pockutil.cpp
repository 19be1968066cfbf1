// Array helpers over the allocator.
#include "pockutil.h"

#include <cstring>

#include "err.h"
#include "regs.h"
#include "ws.h"

// A rows-by-columns array; LIMIT ERROR when the count overflows.
Word *pk_alloc_matrix(int type, Word rows, Word columns) {
    Word count;
    if (rows < 0 || columns < 0 || __builtin_mul_overflow(rows, columns, &count))
        err_raise(EN_LIMIT, 0, 0, "pockutil", 330);
    Word *p = ws_alloc_array(type, 2, count);
    p[3] = rows;
    p[4] = columns;
    return p;
}

// A new scalar of the given type with its data word cleared (the allocator leaves the count
// there); the caller fills it.
static Word *new_scalar(int type) {
    Word *p = ws_alloc_array(type, 0, 1);
    p[3] = 0;
    return p;
}

// A new squeezed scalar of the narrowest type holding v.
Word *pk_new_int_scalar(int32_t v) {
    int type = v == 0 || v == 1 ? ET_BOOL
             : v >= INT8_MIN && v <= INT8_MAX ? ET_INT8
             : v >= INT16_MIN && v <= INT16_MAX ? ET_INT16 : ET_INT32;
    Word *p = new_scalar(type);
    p[2] |= TF_SQUEEZED;
    uint8_t *d = reinterpret_cast<uint8_t *>(p + 3);
    switch (type) {
    case ET_BOOL: d[0] = (uint8_t)(v << 7); break;
    case ET_INT8: *reinterpret_cast<int8_t *>(d) = (int8_t)v; break;
    case ET_INT16: *reinterpret_cast<int16_t *>(d) = (int16_t)v; break;
    default: *reinterpret_cast<int32_t *>(d) = v; break;
    }
    return p;
}

// v as a counted scalar: cached, shared or new.
Word *pk_int_scalar(int32_t v) {
    Word cache = reg_ctx.smallint_cache;
    if ((uint64_t)cache >= SMALL_CODE_LIMIT && v >= reg_ctx.cache_lo && v <= reg_ctx.cache_hi) {
        Word item = ws_array_data(ws_ptr(cache))[v - reg_ctx.cache_lo];
        ws_add_ref(item);
        return ws_ptr(item);
    }
    if (v == 0 || v == 1) {
        Word shared = reg_ctx.shared_scalars[v];
        if ((uint64_t)shared >= SMALL_CODE_LIMIT) {
            ws_add_ref(shared);
            return ws_ptr(shared);
        }
    }
    return pk_new_int_scalar(v);
}

// v as a counted scalar; a squeezed ET_INT64 beyond 32 bits.
Word *pk_int64_scalar(int64_t v) {
    if (v >= INT32_MIN && v <= INT32_MAX) return pk_int_scalar((int32_t)v);
    Word *p = new_scalar(ET_INT64);
    p[2] |= TF_SQUEEZED;
    p[3] = v;
    return p;
}

// A new ET_DOUBLE scalar.
Word *pk_float_scalar(double x) {
    Word *p = new_scalar(ET_DOUBLE);
    memcpy(p + 3, &x, sizeof x);
    return p;
}
