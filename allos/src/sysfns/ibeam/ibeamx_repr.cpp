// Array inspection and in-place representation services (I-beams 9042, 9052, 9061, 9069,
// 9191): how arrays are stored rather than what they hold.
//
// Plan: 9052 reads the element type out of every item's type word; 9061 compares the raw
// shape words of the items after their first axis; 9069 compares shapes and data bytes (bits
// of Boolean items, item references of nested ones) without tolerance; 9042 demotes its right
// argument in place, by pk_squeeze or by the one narrowing it carries out (int32 to int8, the
// freed tail given back), changing no value; 9191 reads and sets the scan shortcut switch
// (op_alt_model_switch, read by the plus scan and plus n-wise reduction).
#include <cstring>

#include "err.h"
#include "memory/pockutil.h"
#include "memory/regs.h"
#include "operators/op.h"
#include "search/minmax.h"
#include "sysfns/ibeam/ibeamx.h"

static const char IBEAMX_REPR_SOURCE_X[] = "ibeamx";

// An item of a nested array that is an array block, or null.
static Word *item_array(Word v) {
    Word *a = ibx_arg(v);
    return a && (ws_kind(a) == BK_SIMPLE || ws_kind(a) == BK_NESTED) ? a : nullptr;
}

// ---- 9052 ----

void ibx_item_types(int32_t) {
    int form = ibx_is_shared(Larg(), 0) ? 0 : ibx_is_shared(Larg(), 1) ? 1 : -1;
    Word *r = ibx_arg(Rarg());
    if (form < 0 || !r || ws_kind(r) != BK_NESTED) err_raise(EN_NONCE, 0, 0, IBEAMX_REPR_SOURCE_X, IBXL_DECLINED);
    uint32_t seen = 0;
    for (Word i = 0, n = ws_array_count(r); i < n; i++) {
        Word *a = item_array(ws_array_data(r)[i]);
        if (!a) err_raise(EN_NONCE, 0, 0, IBEAMX_REPR_SOURCE_X, IBXL_DECLINED);
        seen |= 1u << ws_elem_type(a);
    }
    if (form == 1) return ibx_result(ibx_int32_scalar((int32_t)seen));
    Word *z = ws_alloc_array(ET_INT8, 1, 16);
    int8_t *d = reinterpret_cast<int8_t *>(ws_array_data(z));
    for (int t = 0; t < 16; t++) d[t] = (int8_t)(seen >> t & 1);
    ibx_result(z);
}

// ---- 9061 ----

void ibx_check_first_axis_join(int32_t) {
    if (Larg()) ibx_error(EN_SYNTAX, IBXL_LEFT);
    Word *r = ibx_arg(Rarg());
    bool ok = r && ws_kind(r) == BK_NESTED && ws_rank(r) == 1 && ws_array_count(r) >= 1;
    Word *first = ok ? item_array(ws_array_data(r)[0]) : nullptr;
    int rank = first ? ws_rank(first) : 0;
    ok = ok && rank >= 1;
    for (Word i = 1, n = ok ? ws_array_count(r) : 0; i < n && ok; i++) {
        Word *a = item_array(ws_array_data(r)[i]);
        ok = a && ws_rank(a) == rank && memcmp(a + 4, first + 4, (size_t)(rank - 1) * 8) == 0;
    }
    if (!ok) err_raise(EN_NONCE, 0, 0, IBEAMX_REPR_SOURCE_X, IBXL_DECLINED);
}

// ---- 9069 ----

static bool same_bytes(Word *a, Word *b) {
    if (a == b) return true;
    int rank = ws_rank(a);
    if (rank != ws_rank(b) || memcmp(a + 3, b + 3, (size_t)rank * 8) != 0) return false;
    Word n = ws_array_count(a);
    if (n == 0) return true;
    const uint8_t *x = reinterpret_cast<const uint8_t *>(ws_array_data(a));
    const uint8_t *y = reinterpret_cast<const uint8_t *>(ws_array_data(b));
    int type = ws_elem_type(a);
    if (type != ET_BOOL) return memcmp(x, y, (size_t)(n * ElementTypeInfoTable[type].size)) == 0;
    Word whole = n >> 3;
    if (memcmp(x, y, (size_t)whole) != 0) return false;
    uint8_t mask = (uint8_t)(0xFF00 >> (n & 7));
    return (n & 7) == 0 || ((x[whole] ^ y[whole]) & mask) == 0;
}

void ibx_match_simple(int32_t) {
    if (!Larg()) ibx_error(EN_SYNTAX, IBXL_NO_LEFT);
    Word *l = item_array(Larg()), *r = item_array(Rarg());
    if (!l || !r || ws_elem_type(l) != ws_elem_type(r)) ibx_error(EN_DOMAIN, IBXL_RIGHT);
    ibx_shared_result(same_bytes(l, r));
}

// ---- 9042 ----

// The smallest integer type holding lo … hi.
static int narrowest(int64_t lo, int64_t hi) {
    if (lo >= 0 && hi <= 1) return ET_BOOL;
    if (lo >= -128 && hi <= 127) return ET_INT8;
    if (lo >= -32768 && hi <= 32767) return ET_INT16;
    return ET_INT32;
}

// int32 to int8 in place, when that is the narrowing the items allow; NONCE ERROR for any
// other narrowing and any other type.
static void narrow_int32(Word *a) {
    int type = ws_elem_type(a);
    if (type == ET_BOOL) return;
    if (ws_kind(a) != BK_SIMPLE || !(type == ET_INT8 || type == ET_INT16 || type == ET_INT32))
        ibx_error(EN_NONCE, IBXL_NONCE);
    Word n = ws_array_count(a);
    if (n == 0) return;
    int64_t lo, hi;
    ibx_int_range(a, &lo, &hi);
    int want = narrowest(lo, hi);
    if (want == type) return;
    if (type != ET_INT32 || want != ET_INT8) ibx_error(EN_NONCE, IBXL_NONCE);
    const int32_t *s = reinterpret_cast<const int32_t *>(ws_array_data(a));
    int8_t *d = reinterpret_cast<int8_t *>(ws_array_data(a));
    for (Word i = 0; i < n; i++) d[i] = (int8_t)s[i];  // forward: each write lands at or before its read
    a[2] = (a[2] & ~((Word)15 << 8)) | ((Word)ET_INT8 << 8);
    ws_trim_array(a);
}

void ibx_squeeze(int32_t) {
    if (!Larg()) ibx_error(EN_SYNTAX, IBXL_NO_LEFT);
    if (!ibx_is_shared(Larg(), 0) && !ibx_is_shared(Larg(), 1)) ibx_error(EN_DOMAIN, IBXL_LEFT);
    Word *r = ibx_arg(Rarg());
    if (!r) ibx_error(EN_DOMAIN, IBXL_RIGHT);
    // Only the representation changes, so others who hold the array see the same values; an
    // array whose data lie in a mapped file is not ours to rewrite.
    if (ws_kind(r) == BK_SIMPLE && (r[2] & TF_MAPPED)) ibx_error(EN_DOMAIN, IBXL_IN_PLACE);
    if (ibx_is_shared(Larg(), 0)) pk_squeeze(r);
    else narrow_int32(r);
    ibx_shared_result(2);
}

// ---- 9191 ----

void ibx_switch_flag(int32_t) {
    if (Larg()) ibx_error(EN_SYNTAX, IBXL_LEFT);
    Word *r = item_array(Rarg());
    if (!r) ibx_error(EN_DOMAIN, IBXL_RIGHT);
    if (ws_rank(r) >= 2) ibx_error(EN_RANK, IBXL_RIGHT);
    int set = ibx_is_shared(Rarg(), 0) ? 0 : ibx_is_shared(Rarg(), 1) ? 1 : -1;
    if (set < 0 && !(ws_rank(r) == 1 && ws_array_count(r) == 0)) ibx_error(EN_DOMAIN, IBXL_RIGHT);
    int old = op_alt_model_switch != 0;
    if (set >= 0) op_alt_model_switch = set;
    ibx_shared_result(old);
}
