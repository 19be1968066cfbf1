// Scalar functions, match and grade on .NET objects (see refarith.h).
//
// The bridge may allocate (it stores values into our slots), so every value it is given or
// gives back lives in a register or a local root across the call.
#include "structural/refarith.h"

#include <algorithm>
#include <cstring>
#include <utility>

#include "core/parseint.h"
#include "core/tokens/tokens.h"
#include "err.h"
#include "dotnet/bridge.h"
#include "memory/pockutil.h"
#include "memory/regs.h"
#include "threads/thread_table.h"

static const BridgeFn *bridge_table() { return bridge_select((int)thread_current_tid(), 0, nullptr); }

[[noreturn]] static void refarith_fail(uint32_t number, int32_t detail, int line) {
    err_raise(number, detail, 0, REFARITH_SOURCE, line);
}

static void raise_answer(int answer) {
    if (answer) refarith_fail((uint32_t)answer, 0, REFARITH_LINE_BRIDGE);
}

// Slot 60 on the values in xslot and yslot (their references xr and yr): the bridge's answer,
// its result left in *result (0 when it gave none). A bridge without the entry gives none.
static int call_dyadic(Word *xslot, Word *yslot, uint64_t xr, uint64_t yr, int code, Word *result) {
    const BridgeFn *table = bridge_table();
    if (!table || !table[BRIDGE_DYADIC]) return 0;
    LocalRoot pair;
    roots_link(&pair, ws_word(ws_alloc_array(ET_POINTER, 1, 2)));
    Word *d = ws_array_data(ws_ptr(pair.value));
    d[0] = *xslot;
    d[1] = *yslot;
    ws_add_ref(d[0]);
    ws_add_ref(d[1]);
    auto fn = bridge_entry<BridgeDyadicFn>(table, BRIDGE_DYADIC);
    int answer = fn(table, bridge_services(), &pair.value, xr, yr, result, code);
    roots_unlink(&pair);
    slot_release(&pair.value);
    return answer;
}

int refarith_dyadic(int code) {
    Word *xslot = &Larg(), *yslot = &Rarg();
    if (code == TK_STILE) std::swap(xslot, yslot);  // the dividend first
    uint64_t xr = ns_net_object_ref(*xslot), yr = ns_net_object_ref(*yslot);
    if (!xr && !yr) return 0;
    LocalRoot result;
    roots_link(&result);
    raise_answer(call_dyadic(xslot, yslot, xr, yr, code, &result.value));
    if (!pi_is_block(result.value)) refarith_fail(EN_DOMAIN, REFARITH_DETAIL_NO_FUNCTION, REFARITH_LINE_NO_FUNCTION);
    if (code == TK_CEILING || code == TK_FLOOR) {
        // The bridge answers whether x is the one to keep.
        Word keep = pk_item_as_int(ws_ptr(result.value), 0, 0) ? *xslot : *yslot;
        ws_add_ref(keep);
        slot_release(&result.value);
        result.value = keep;
    }
    roots_unlink(&result);
    slot_release(&Rslt());
    Rslt() = result.value;
    return 1;
}

int refarith_equal(Word *a, Word *b) {
    uint64_t ar = ns_net_object_ref(*a), br = ns_net_object_ref(*b);
    if (!ar && !br) return 0;
    LocalRoot result;
    roots_link(&result);
    raise_answer(call_dyadic(a, b, ar, br, TK_EQUAL, &result.value));
    int same = pi_is_block(result.value) ? pk_item_as_int(ws_ptr(result.value), 0, 0) != 0 : 0;
    roots_unlink(&result);
    slot_release(&result.value);
    return same;
}

void refarith_monadic(int code) {
    uint64_t ref = ns_net_object_ref(Rarg());
    if (!ref) refarith_fail(EN_DOMAIN, 0, REFARITH_LINE_NOT_OBJECT);
    const BridgeFn *table = bridge_table();
    if (!table || !table[BRIDGE_MONADIC])
        refarith_fail(EN_DOMAIN, REFARITH_DETAIL_NO_FUNCTION, REFARITH_LINE_NO_FUNCTION);
    LocalRoot arg;
    ws_add_ref(Rarg());
    roots_link(&arg, Rarg());
    auto fn = bridge_entry<BridgeMonadicFn>(table, BRIDGE_MONADIC);
    raise_answer(fn(table, bridge_services(), &arg.value, ref, code));
    roots_unlink(&arg);
    slot_release(&Rslt());
    Rslt() = arg.value;
}

void refarith_grade(int descending) {
    Word *a = ws_ptr(Rarg());
    if (ws_rank(a) != 1) refarith_fail(EN_RANK, 0, REFARITH_LINE_RANK);
    int64_t n = a[3];
    // Outside the workspace, so that the bridge may allocate while it sorts.
    uint64_t *refs = static_cast<uint64_t *>(pm_alloc((size_t)n * 8, REFARITH_SOURCE, REFARITH_LINE_MEMORY));
    const Word *items = ws_array_data(a);
    for (int64_t i = 0; i < n; i++) {
        refs[i] = ns_net_ref(items[i]);
        if (!refs[i]) {
            pm_free(refs);
            refarith_fail(EN_DOMAIN, 0, REFARITH_LINE_NOT_OBJECT);
        }
    }
    const BridgeFn *table = bridge_load_library() ? bridge_table() : nullptr;
    if (!table || !table[BRIDGE_SORT]) {
        pm_free(refs);
        refarith_fail(EN_DOMAIN, REFARITH_DETAIL_NO_FUNCTION, REFARITH_LINE_NO_FUNCTION);
    }
    auto fn = bridge_entry<BridgeSortFn>(table, BRIDGE_SORT);
    int answer = fn(table, bridge_services(), refs, n, descending);
    Word *z = ws_ptr(Rslt());
    memcpy(ws_array_data(z), refs, (size_t)std::min<int64_t>(n, z[3]) * 8);
    pm_free(refs);
    raise_answer(answer);
}

void refarith_grade_up() { refarith_grade(0); }
void refarith_grade_down() { refarith_grade(1); }
