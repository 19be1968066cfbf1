// Monadic ∪ (unique), dyadic ∪ (union), ∩ (intersection) and ~ (without): the handlers, their
// callbacks to the set engine and the finishing of their results.
//
// Plan: each handler checks its arguments, prepares the pair (setup.cpp), allocates a vector
// result for the largest outcome and runs set_engine, whose strategies report each finding
// through the callbacks below; the result is then cut to the items written. Union keeps X as
// the table argument and copies it into the result first; intersection and without exchange
// the registers so that Y is the table argument and X is probed. Unique probes its argument
// against its growing result, which is the engine's table argument; an item is kept when no
// earlier item of the argument equals it (the engine's linear scan and the float kernels
// compare with the argument's earlier items, so a tolerance that is not transitive gives the
// same answer on every path). Small integers and narrow characters take the direct-table
// kernels (direct.cpp) instead; the int32 kernels of searching are not built yet: those
// arguments take the general path, with the same answers.
//
// Routines: prim_unique, set_unique_of, set_unique_run, prim_union, prim_intersection, prim_without, their
// callbacks (append_if_absent…), set_result_finish.
#include <cstring>

#include "core/parseint.h"
#include "memory/pockutil.h"
#include "memory/regs.h"
#include "search/ix.h"
#include "sets/sets.h"
#include "structural/struct.h"

// ---- Callbacks ----

// Copies the current probe item to the end of the result.
static void append_probe_item() {
    memcpy(ResultAcc.item, ProbeAcc.item, sizeof ResultAcc.item);
    acc_next(&ResultAcc);
    ResultAcc.count++;
}

static int32_t append_if_absent() {
    switch (set_slot_test()) {
    case -1: append_probe_item(); return 1;
    case 1: return 1;
    default: return 0;
    }
}

static int32_t append_if_present() {
    switch (set_slot_test()) {
    case 1: append_probe_item(); return 1;
    case 0: return 0;
    default: return 1;
    }
}

// Unique: the result is the table argument, so it grows with each item kept.
static void unique_append() {
    append_probe_item();
    TableAcc.count = ResultAcc.count;
}

static int32_t unique_probe_slot() {
    switch (set_slot_test()) {
    case -1:
        *set_cur_slot = ResultAcc.count;
        unique_append();
        return 1;
    case 1: return 1;
    default: return 0;
    }
}

// ---- Results ----

// Allocates Rslt as a vector of n items of ResultAcc's types, its data cleared; the running
// count starts at 0.
static void result_alloc(int64_t n) {
    ResultAcc.rank = 1;
    ResultAcc.shape[0] = ResultAcc.count = n;
    ResultAcc.detail = 0;
    acc_new_result(&ResultAcc, &Rslt());
    Word *z = ws_ptr(Rslt());
    if (ws_elem_type(z) != ET_POINTER)
        memset(ws_array_data(z), 0, (size_t)(ws_block_words(z) - 3 - ws_rank(z)) * 8);
    ResultAcc.count = 0;
}

void set_result_finish(int keep) {
    reg_ctx.regs[REG_RSLT].acc = nullptr;
    int64_t k = ResultAcc.count;
    if (k > 0) {
        Word *z = ws_ptr(Rslt());
        z[3] = k;
        ws_trim_array(z);
        if (ws_elem_type(z) == ET_POINTER) pk_simplify(&Rslt());
        return;
    }
    slot_release(&Rslt());
    if (!keep) {
        slot_release(&Rarg());
        Rarg() = Larg();
        Larg() = 0;
        reg_ctx.regs[REG_LARG].acc = nullptr;
    }
    reg_ctx.regs[REG_RARG].acc = nullptr;
    Word none = 0;
    reshape_to_shape(1, &none, 0);
}

// The accessors leave the registers when the handler ends.
static void accessors_close() {
    for (int r : {REG_LARG, REG_RARG, REG_RSLT}) reg_ctx.regs[r].acc = nullptr;
}

static int set_ops_rank_of(Word v) { return ws_rank(ws_ptr(v)); }

// ---- Unique ----

void set_unique_run(int t) {
    set_cmp_type = set_other_type = t;
    ResultAcc.elem_type = ResultAcc.target_type = t;
    result_alloc(ProbeAcc.count);
    slot_release(&Larg());
    Larg() = Rslt();
    ws_add_ref(Larg());
    acc_open(&TableAcc, &Larg(), 0);
    acc_set_target(&TableAcc, &Larg(), t, 0);
    set_allow_sort = !(t == ET_POINTER || t == ET_BOOL || t == ET_COMPLEX);
    set_allow_range = !(ElementTypeInfoTable[t].flags & (ETF_NONINTEGER | ETF_POINTER));
    TableAcc.count = 0;
    set_engine(nullptr, unique_probe_slot, unique_append, 1, SETOP_UNIQUE);
    slot_release(&Larg());
    set_result_finish(1);
}

void prim_unique() {
    if (!pi_is_array(Rarg()) || set_ops_rank_of(Rarg()) == 0) {
        prim_ravel();
        return;
    }
    Word *a = ws_ptr(Rarg());
    if (ws_rank(a) > 1) err_raise(EN_RANK, 0, 0, SET_SOURCE, SET_LINE_UNIQUE_RANK);
    if (a[3] <= 1) {
        pi_reg_move(REG_RARG, REG_RSLT);
        return;
    }
    if (set_direct_eligible(Rarg(), 0)) {
        set_direct_unique();
        return;
    }
    int t = ws_elem_type(a);
    if (t == ET_INT32) {
        // Four-byte keys: a bit table over their range or a search table of the keys.
        uint64_t size;
        int32_t lo, hi;
        int32_t code = ix_choose_table(0, a, a, &size, &lo, &hi);
        if (code == IX_DIRECT) return ix_unique_bits(lo, hi);
        if (code != IX_NOT_APPLICABLE && size != UINT64_MAX) return ix_unique_hash(size, code);
    }
    set_tolerance_prepare(t);
    set_need_tolerance = 0;
    if (!set_exact && (t == ET_DOUBLE || t == ET_COMPLEX || t == ET_DEC128)) {
        set_need_tolerance = 1;
        if (pk_squeeze(a)) {
            t = ws_elem_type(ws_ptr(Rarg()));
            set_need_tolerance = (ElementTypeInfoTable[t].flags & ETF_NONINTEGER) != 0;
        }
    }
    acc_open(&ProbeAcc, &Rarg(), 0);
    acc_set_target(&ProbeAcc, &Rarg(), t, 0);
    set_cell_mode = 0;
    set_unique_run(t);
    accessors_close();
}

Word set_unique_of(Word list) {
    // The list is held while the registers are saved (a frame is pushed, which can move it);
    // what the caller has in the result register is kept aside meanwhile.
    LocalRoot held, caller;
    roots_link(&held, list);
    roots_link(&caller, reg_take(REG_RSLT));
    reg_save(REG_LARG, 2);
    Rarg() = held.value;
    held.value = 0;  // the register holds it now
    prim_unique();
    Word result = reg_take(REG_RSLT);
    reg_restore(REG_LARG, 2);
    roots_unlink(&caller);
    roots_unlink(&held);
    reg_ctx.regs[REG_RSLT].value = caller.value;
    return result;
}

// ---- The dyadic primitives ----

// Unwraps a hashed argument in *slot, then checks the pair: DOMAIN ERROR when either is not an
// array, RANK ERROR when X (or, with both set, either argument) has rank 2 or more.
static void dyadic_begin(int code, Word *slot, SetHashedRoots *roots, int domain_line, int rank_line, bool both) {
    set_hashed_begin(code, slot, roots);
    if (!pi_is_array(Larg()) || !pi_is_array(Rarg())) err_raise(EN_DOMAIN, 0, 0, SET_SOURCE, domain_line);
    if (set_ops_rank_of(Larg()) > 1 || (both && set_ops_rank_of(Rarg()) > 1)) err_raise(EN_RANK, 0, 0, SET_SOURCE, rank_line);
}

// The direct-table kernel answers when the pair meets its condition.
static bool direct_step(void (*kernel)(), SetHashedRoots *roots) {
    if (!set_direct_eligible(Larg(), Rarg())) return false;
    kernel();
    set_hashed_end(roots);
    return true;
}

static void dyadic_end(int keep, SetHashedRoots *roots) {
    set_result_finish(keep);
    accessors_close();
    set_hashed_end(roots);
}

void prim_union() {
    SetHashedRoots roots;
    dyadic_begin(SETFN_UNION, &Larg(), &roots, SET_LINE_UNION_DOMAIN, SET_LINE_UNION_RANK, true);
    if (direct_step(set_direct_union, &roots)) return;
    set_cell_mode = 0;
    set_prepare_pair();
    int64_t nx = TableAcc.count;
    result_alloc(nx + ProbeAcc.count);
    // X first, in the result's type; a one-item X was converted when its accessor opened. Simple
    // items meeting in the pointer type (int64 against another type) go one by one as scalars.
    int z = ResultAcc.elem_type, x = TableAcc.elem_type;
    if (nx > 1 && z == ET_POINTER && x != ET_POINTER) {
        for (int64_t i = 0; i < nx; i++) {
            acc_next(&TableAcc);
            memcpy(ResultAcc.item, TableAcc.item, sizeof ResultAcc.item);
            acc_next(&ResultAcc);
        }
    } else {
        (nx > 1 ? BulkCopyTable[x][z] : BulkFillTable[TableAcc.target_type][z])(&ResultAcc, &TableAcc, nx);
    }
    ResultAcc.count = nx;
    TableAcc.cursor = TableAcc.data;
    TableAcc.bit_mask = 0x80;
    set_engine(set_insert_slot, append_if_absent, append_probe_item, 0, SETOP_UNION);
    dyadic_end(0, &roots);
}

static bool fractional(int t) { return t == ET_DOUBLE || t == ET_COMPLEX || t == ET_DEC128; }

// X into Rarg (probed), Y into Larg (the table), the pair prepared.
static void probe_left() {
    std::swap(reg_ctx.regs[REG_LARG], reg_ctx.regs[REG_RARG]);
    set_cell_mode = 0;
    set_prepare_pair();
}

void prim_intersection() {
    SetHashedRoots roots;
    dyadic_begin(SETFN_INTERSECTION, &Rarg(), &roots, SET_LINE_INTER_DOMAIN, SET_LINE_INTER_RANK, true);
    if (direct_step(set_direct_intersection, &roots)) return;
    probe_left();
    int x = ProbeAcc.elem_type, y = TableAcc.elem_type;
    // A kept item equals an item of both sides, so it fits the narrower type.
    int type = set_cmp_type == ET_POINTER        ? ET_POINTER
             : fractional(x) || fractional(y) ? (x == ET_BOOL ? ET_INT8 : x)
                                              : set_other_type;
    ResultAcc.elem_type = type;
    ResultAcc.target_type = set_cmp_type;
    result_alloc(ProbeAcc.count);
    set_engine(set_insert_slot, append_if_present, nullptr, 1, SETOP_INTERSECTION);
    dyadic_end(1, &roots);
}

void prim_without() {
    SetHashedRoots roots;
    dyadic_begin(SETFN_WITHOUT, &Rarg(), &roots, SET_LINE_WITHOUT_DOMAIN, SET_LINE_WITHOUT_RANK, false);
    if (direct_step(set_direct_without, &roots)) return;
    probe_left();
    // Items that meet in the pointer type (int64 against another type) are kept as scalars.
    int type = set_cmp_type == ET_POINTER ? ET_POINTER : ProbeAcc.elem_type;
    // The float kernels write a kept Boolean item as a byte.
    if (type == ET_BOOL && (set_need_tolerance || set_kept_float_table())) type = ET_INT8;
    ResultAcc.elem_type = type;
    ResultAcc.target_type = set_cmp_type;
    result_alloc(ProbeAcc.count);
    set_engine(set_insert_slot, append_if_absent, append_probe_item, 1, SETOP_WITHOUT);
    dyadic_end(1, &roots);
}
