// Item readers for option values: an item of a simple array as an integer or a double, with a
// default for what does not apply, and the single integer of a numeric singleton.
//
// Routines: pk_item_as_int, pk_item_as_double, pk_scalar_to_int.
#include <cstring>

#include "decimal/decimal.h"
#include "err.h"
#include "memory/acc.h"
#include "memory/pockutil.h"
#include "memory/regs.h"

// Truncation toward zero kept to the low 32 bits, as the accessors' rule v does: a value
// outside the int64 range, or a NaN, reads as 0.
static int32_t trunc_low32(double x) {
    return (int32_t)(uint32_t)(uint64_t)(x >= -0x1p63 && x < 0x1p63 ? (int64_t)x : 0);
}

// The data of item *i (for Booleans the data, *i giving the bit), or null when *i is not an
// item; a one-item array answers its item whatever *i is.
static const uint8_t *option_items_item_at(const Word *a, int64_t *i, int *type) {
    if (!a || ws_kind(a) != BK_SIMPLE) return nullptr;
    Word n = ws_array_count(a);
    if (n == 1) *i = 0;
    if (*i < 0 || *i >= n) return nullptr;
    *type = ws_elem_type(a);
    const uint8_t *d = reinterpret_cast<const uint8_t *>(a + 3 + ws_rank(a));
    return *type == ET_BOOL ? d : d + *i * ElementTypeInfoTable[*type].size;
}

// Booleans and 8-, 16- and 32-bit integers as they are, doubles truncated toward zero,
// decimals rounded toward zero (0 beyond int32), int64 its low 32 bits.
int32_t pk_item_as_int(const Word *a, int64_t i, int32_t dflt) {
    int type;
    const uint8_t *p = option_items_item_at(a, &i, &type);
    if (!p) return dflt;
    switch (type) {
    case ET_BOOL: return (p[i >> 3] >> (7 - (i & 7))) & 1;
    case ET_INT8: return *reinterpret_cast<const int8_t *>(p);
    case ET_INT16: { int16_t v; memcpy(&v, p, sizeof v); return v; }
    case ET_INT32: { int32_t v; memcpy(&v, p, sizeof v); return v; }
    case ET_INT64: { int64_t v; memcpy(&v, p, sizeof v); return (int32_t)(uint32_t)v; }
    case ET_DOUBLE: { double v; memcpy(&v, p, sizeof v); return trunc_low32(v); }
    case ET_DEC128: {
        // Reading an option leaves no flag in the thread's decimal status.
        decQuad v;
        memcpy(&v, p, sizeof v);
        decContext *set = dec_context();
        uint32_t status = set->status;
        int32_t r = decQuadToInt32(&v, set, DEC_ROUND_DOWN);
        set->status = status;
        return r;
    }
    default: return dflt;
    }
}

// Item i of a simple Boolean, integer or double array; no one-item rule here.
double pk_item_as_double(const Word *a, int64_t i, double dflt) {
    if (!a || ws_kind(a) != BK_SIMPLE) return dflt;
    int type = ws_elem_type(a);
    if (type < ET_BOOL || type > ET_DOUBLE || i < 0 || i >= ws_array_count(a)) return dflt;
    if (type == ET_DOUBLE) {
        double v;
        memcpy(&v, reinterpret_cast<const uint8_t *>(a + 3 + ws_rank(a)) + i * 8, sizeof v);
        return v;
    }
    return pk_item_as_int(a, i, 0);  // the integer types hold their values exactly
}

// Read through an accessor with its tolerant conversion, whose DOMAIN ERROR carries detail
// while a line runs. The array is held in a local root of its own meanwhile.
int32_t pk_scalar_to_int(Word *a, int32_t detail) {
    bool numeric = a && ws_kind(a) == BK_SIMPLE &&
                   (ElementTypeInfoTable[ws_elem_type(a)].flags & ETF_NUMERIC);
    if (!numeric)
        err_raise(EN_DOMAIN, detail, 0, "pock_opt", 3476);
    // An empty array is no singleton either: its fill item is not a value that was given.
    if (ws_array_count(a) != 1) err_raise(EN_DOMAIN, detail, 0, "pock_opt", 3478);
    LocalRoot hold;
    ws_add_ref(ws_word(a));
    roots_link(&hold, ws_word(a));
    Accessor acc;
    acc_open_as_detail(&acc, &hold.value, ET_INT32, detail);
    int32_t v;
    memcpy(&v, acc.item, sizeof v);
    hold.acc = nullptr;
    slot_release(&hold.value);
    roots_unlink(&hold);
    return v;
}
