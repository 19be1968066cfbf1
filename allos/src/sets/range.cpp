// The range-table strategy: a table argument of Boolean, integer or character items gets one
// slot per value between its minimum m and m + S − 1, each holding the index of the first item
// of that value, as long as the values span fewer than twice as many values as there are items.
//
// Plan: the table (ET_INT64, never squeezed, in SetTableSlot) holds m in item 0 and the S slots
// after it. 1-byte types and large 16-bit arrays take their whole range without a scan; other
// integer and character arrays are scanned (range_scan_), failing early once the span reaches
// the limit, and the strategy abandons. A probe item has a slot when its value lies in range:
// integers and characters directly, doubles, complex numbers and decimals when they are
// tolerantly equal to the integer they round to (rounded first, so a number just below m that
// rounds to m is found), numeric or character scalars inside a nested probe argument by those
// rules. Character probes against a numeric table (and the reverse) have no slot and are
// reported absent without a comparison. While the strategy runs set_range_active makes every
// filled slot an equal one.
//
// Routines: set_range_strategy, set_range_limits, set_range_build, set_range_slot_fn. Floats,
// complex numbers, decimals and nested scalars map to the integer they round to.
#include <cmath>
#include <cstring>

#include "core/parseint.h"
#include "decimal/decimal.h"
#include "kernels/fpround.h"
#include "memory/convert.h"
#include "memory/regs.h"
#include "scalar/sf.h"
#include "sets/sets.h"
#include "structural/range_scan.h"


static int64_t range_in_range(int64_t v, int64_t m, int64_t S) { return v >= m && v - m < S ? v - m : -1; }

template <typename T> static int64_t slot_int(const void *item, int64_t m, int64_t S) {
    T v;
    memcpy(&v, item, sizeof v);
    return range_in_range((int64_t)v, m, S);
}

static int64_t slot_bool(const void *item, int64_t m, int64_t S) {
    return range_in_range(*static_cast<const uint8_t *>(item) != 0, m, S);
}

static int64_t double_slot(double v, int64_t m, int64_t S) {
    double r = fp_round(v);
    if (!(r >= (double)m && r < (double)(m + S))) return -1;
    bool equal = r == v || (!set_exact && dbl_tolerant_eq(v, r, set_ct));
    return equal ? (int64_t)r - m : -1;
}

static int64_t slot_double(const void *item, int64_t m, int64_t S) {
    double v;
    memcpy(&v, item, 8);
    return double_slot(v, m, S);
}

static int64_t complex_slot(const double *z, int64_t m, int64_t S) {
    double r = fp_round(z[0]);
    if (!(r >= (double)m && r < (double)(m + S))) return -1;
    return z_tolerant_equal(r, 0, z[0], z[1], set_exact ? 0 : set_ct) ? (int64_t)r - m : -1;
}

static int64_t slot_complex(const void *item, int64_t m, int64_t S) {
    double z[2];
    memcpy(z, item, 16);
    return complex_slot(z, m, S);
}

static int64_t decimal_slot(const decQuad *v, int64_t m, int64_t S) {
    double approx = dec_to_double_unchecked(v);
    if (!(approx >= (double)m - 1 && approx <= (double)(m + S))) return -1;
    decQuad r, back;
    decQuadToIntegralValue(&r, v, dec_context(), DEC_ROUND_HALF_EVEN);
    int64_t i = dec_to_int64(&r);
    if (range_in_range(i, m, S) < 0) return -1;
    dec_from_int64(&back, i);
    return dec_tolerant_eq(&back, v, &set_ct_dec) ? i - m : -1;
}

static int64_t slot_decimal(const void *item, int64_t m, int64_t S) {
    decQuad v;
    memcpy(&v, item, sizeof v);
    return decimal_slot(&v, m, S);
}

// A simple scalar inside a nested probe: its item data and type, or null. Items are read in
// place (reading allocates nothing); the holding register that the strategy reserves for them
// must be empty, else an internal error (SYNTAX ERROR at the variant's line).
static const void *nested_scalar(const void *item, int *type, int line) {
    Word w;
    memcpy(&w, item, 8);
    if (!pi_is_block(w)) return nullptr;
    RegSlot &hold = reg_ctx.regs[SET_HOLD_REG];
    if (hold.value) err_raise(EN_SYNTAX, 0, 0, SET_SOURCE, line);
    Word *b = ws_ptr(w);
    if (ws_kind(b) != BK_SIMPLE || ws_rank(b) != 0) return nullptr;
    *type = ws_elem_type(b);
    return ws_array_data(b);
}

static int64_t slot_nested_number(const void *item, int64_t m, int64_t S) {
    int t;
    const void *d = nested_scalar(item, &t, SET_LINE_RANGE_NUMBER);
    if (!d || !(ElementTypeInfoTable[t].flags & ETF_NUMERIC)) return -1;
    switch (t) {
    case ET_BOOL: return range_in_range(*static_cast<const uint8_t *>(d) >> 7, m, S);
    case ET_INT8: return slot_int<int8_t>(d, m, S);
    case ET_INT16: return slot_int<int16_t>(d, m, S);
    case ET_INT32: return slot_int<int32_t>(d, m, S);
    case ET_INT64: return slot_int<int64_t>(d, m, S);
    case ET_DOUBLE: return slot_double(d, m, S);
    case ET_COMPLEX: return slot_complex(d, m, S);
    case ET_DEC128: return slot_decimal(d, m, S);
    default: return -1;
    }
}

static int64_t slot_nested_char(const void *item, int64_t m, int64_t S) {
    int t;
    const void *d = nested_scalar(item, &t, SET_LINE_RANGE_CHAR);
    if (!d) return -1;
    switch (t) {
    case ET_CHARAV: case ET_CHAR8: return slot_int<uint8_t>(d, m, S);
    case ET_CHAR16: return slot_int<uint16_t>(d, m, S);
    case ET_CHAR32: return slot_int<uint32_t>(d, m, S);
    default: return -1;
    }
}

static bool range_is_char(int t) { return (ElementTypeInfoTable[t].flags & ETF_CHAR) != 0; }

RangeSlotFn set_range_slot_fn(const Accessor *acc) {
    switch (acc->target_type) {
    case ET_CHARAV: case ET_CHAR8: return slot_int<uint8_t>;
    case ET_BOOL: return slot_bool;
    case ET_INT8: return slot_int<int8_t>;
    case ET_INT16: return slot_int<int16_t>;
    case ET_INT32: return slot_int<int32_t>;
    case ET_INT64: return slot_int<int64_t>;
    case ET_CHAR16: return slot_int<uint16_t>;
    case ET_CHAR32: return slot_int<uint32_t>;
    case ET_DOUBLE: return slot_double;
    case ET_COMPLEX: return slot_complex;
    case ET_DEC128: return slot_decimal;
    case ET_POINTER: return range_is_char(acc->elem_type) ? slot_nested_char : slot_nested_number;
    default: return nullptr;
    }
}

// The class of a type for the probe slot function: 1 numeric, 2 character, 3 nested, 0 other.
static int range_class(int t) {
    if (t == ET_POINTER) return 3;
    uint8_t f = ElementTypeInfoTable[t].flags;
    if (f & ETF_POINTER) return 0;
    return f & ETF_NUMERIC ? 1 : f & ETF_CHAR ? 2 : 0;
}

RangeSlotFn set_range_probe_slot_fn() {
    int table = range_class(TableAcc.elem_type);
    int line = 0;
    switch (range_class(set_cmp_type)) {
    case 1:
        if (table == 1 || table == 2) return table == 1 ? set_range_slot_fn(&ProbeAcc) : nullptr;
        line = SET_LINE_RANGE_NUMERIC_TABLE;
        break;
    case 2:
        if (table == 1 || table == 2) return table == 2 ? set_range_slot_fn(&ProbeAcc) : nullptr;
        line = SET_LINE_RANGE_CHAR_TABLE;
        break;
    case 3:
        if (table == 1 || table == 2) return table == 2 ? slot_nested_char : slot_nested_number;
        line = SET_LINE_RANGE_NESTED_TABLE;
        break;
    default: line = SET_LINE_RANGE_COMPARE; break;
    }
    err_raise(EN_NONCE, 0, 0, SET_SOURCE, line);
}

int set_range_limits(int64_t n, const void *data, int64_t *m, int64_t *S, int64_t limit, int type) {
    uint64_t slots = 0;
    int ok = 0;
    switch (type) {
    case ET_CHARAV: case ET_CHAR8: *m = 0, *S = 256; return 1;
    case ET_BOOL: *m = 0, *S = 2; return 1;
    case ET_INT8: *m = -128, *S = 256; return 1;
    case ET_INT16:
        if (limit >= 65536) {
            *m = -32768, *S = 65536;
            return 1;
        }
        ok = range_scan_i16(n, static_cast<const int16_t *>(data), m, &slots, (uint64_t)limit);
        break;
    case ET_CHAR16:
        if (limit >= 65536) {
            *m = 0, *S = 65536;
            return 1;
        }
        ok = range_scan_u16(n, static_cast<const uint16_t *>(data), m, &slots, (uint64_t)limit);
        break;
    case ET_INT32: ok = range_scan_i32(n, static_cast<const int32_t *>(data), m, &slots, (uint64_t)limit); break;
    case ET_CHAR32: ok = range_scan_u32(n, static_cast<const uint32_t *>(data), m, &slots, (uint64_t)limit); break;
    case ET_INT64: ok = range_scan_i64(n, static_cast<const int64_t *>(data), m, &slots, (uint64_t)limit); break;
    default: return 0;
    }
    if (ok) *S = (int64_t)slots;
    return ok;
}

// The table of Larg (side 0) or Rarg (side 1) into SetTableSlot, or the strategy abandoned.
void set_range_build(int side) {
    Word *a = ws_ptr(side ? Rarg() : Larg());
    int64_t n = side ? ProbeAcc.count : TableAcc.count, m = 0, S = 0;
    if (!set_range_limits(n, ws_array_data(a), &m, &S, 2 * n, ws_elem_type(a))) set_abandon();
    set_table_fill(S + 1);
    set_table_data()[0] = m;
}

// One pass over the accessor's items: callback on the slot of each, or on an empty word.
static void range_pass(Accessor *acc, SetSlotFn callback, RangeSlotFn f) {
    int64_t none = -1;
    if (!f) set_slot_test = slot_test_absent;
    acc->cursor = acc->data;
    acc->bit_mask = 0x80;
    int64_t n = acc->count;
    for (int64_t i = 0; i < n; i++) {
        acc_next(acc);
        // The table is found afresh: reading a nested item may have moved it.
        int64_t *t = set_table_data();
        int64_t s = f ? f(acc->item, t[0], ws_ptr(reg_ctx.regs[SET_TABLE_REG].value)[3] - 1) : -1;
        none = -1;
        set_cur_slot = s < 0 ? &none : t + 1 + s;
        *set_cur_index = i;
        callback();
    }
    set_slot_test = slot_test_hash;
}

void set_range_strategy(SetSlotFn insert, SetSlotFn probe, int op) {
    set_slot_test = slot_test_hash;
    if (op == SETOP_UNIQUE) {
        set_range_build(1);
        set_cur_index = &set_probe_index;
        range_pass(&ProbeAcc, probe, set_range_slot_fn(&ProbeAcc));
        return;
    }
    if ((uint64_t)reg_ctx.regs[SET_TABLE_REG].value < SMALL_CODE_LIMIT) {
        set_range_build(0);
        set_cur_index = &set_table_index;
        range_pass(&TableAcc, insert, set_range_slot_fn(&TableAcc));
    }
    set_cur_index = &set_probe_index;
    range_pass(&ProbeAcc, probe, set_range_probe_slot_fn());
}
