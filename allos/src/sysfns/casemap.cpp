// Case mapping (I-beam 819).
//
// Plan: a binary search in the generated pair table maps one code point. A simple character
// array is read as 32-bit code points, mapped into a new 32-bit array and squeezed, so that the
// result keeps its width unless a mapping needs a wider one. A nested array is copied by
// nested_map (no machine recursion, whatever its depth): character items are mapped, everything
// else is kept as it is.
#include "sysfns/casemap.h"

#include <algorithm>
#include <cstring>

#include "core/nested/nested_map.h"
#include "core/parseint.h"
#include "err.h"
#include "memory/acc.h"
#include "memory/pockutil.h"
#include "memory/regs.h"
#include "scalar/sf.h"

static Accessor case_acc;

uint32_t case_map_char(uint32_t c, int upper) {
    const CaseMapPair *t = upper ? CaseMapTable.upper : CaseMapTable.lower;
    const CaseMapPair *end = t + (upper ? CaseMapTable.upper_count : CaseMapTable.lower_count);
    const CaseMapPair *p =
        std::lower_bound(t, end, c, [](const CaseMapPair &a, uint32_t b) { return a.from < b; });
    return p != end && p->from == c ? p->to : c;
}

static int case_upper;  // the direction of the running mapping

// Rslt ← Rarg mapped when it is a simple character array, else Rarg itself (Rarg left for the
// caller); nested arrays come here item by item through nested_map.
static void case_map_simple() {
    Word v = Rarg();
    if (!pi_is_array(v)) {
        ws_add_ref(v);
        pi_reg_set(REG_RSLT, v);
        return;
    }
    Word *p = ws_ptr(v);
    int rank = ws_rank(p);
    Word n = ws_array_count(p);
    if (!(ElementTypeInfoTable[ws_elem_type(p)].flags & ETF_CHAR) || n == 0) {
        ws_add_ref(v);
        pi_reg_set(REG_RSLT, v);
        return;
    }
    Word *q = ws_alloc_array(ET_CHAR32, rank, n);
    memcpy(q + 3, ws_ptr(Rarg()) + 3, (size_t)rank * 8);
    pi_reg_set(REG_RSLT, ws_word(q));
    acc_open(&case_acc, &Rarg(), 0);
    acc_set_target(&case_acc, &Rarg(), ET_CHAR32, 0);
    uint32_t *d = reinterpret_cast<uint32_t *>(ws_array_data(ws_ptr(Rslt())));
    for (Word i = 0; i < n; i++) {
        acc_next(&case_acc);
        uint32_t c;
        memcpy(&c, case_acc.item, sizeof c);
        d[i] = case_map_char(c, case_upper);
    }
    reg_ctx.regs[REG_RARG].acc = nullptr;
    pk_squeeze(ws_ptr(Rslt()));
}

[[noreturn]] static void left_error(uint32_t en) {
    err_raise(en, CASEMAP_DETAIL_LEFT, 0, CASEMAP_SOURCE, CASEMAP_LINE_LEFT);
}

// The direction from Larg: 0 (or none) lower case, 1 upper case.
static int case_direction() {
    Word l = Larg();
    if (!pi_is_block(l)) return 0;
    if (!pi_is_array(l)) left_error(EN_DOMAIN);
    Word *p = ws_ptr(l);
    if (ws_rank(p) > 1) left_error(EN_RANK);
    if (ws_array_count(p) != 1) left_error(EN_LENGTH);
    double x = ws_kind(p) == BK_SIMPLE ? pk_item_as_double(p, 0, -1) : -1;
    if (x != 0 && x != 1) left_error(EN_DOMAIN);
    return (int)x;
}

void case_map() {
    case_upper = case_direction();
    nested_map(case_map_simple, true);  // an empty nested array maps its prototype
}
