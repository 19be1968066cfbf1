// The set engine: the one routine behind index-of, membership and (later) union, intersection,
// without and unique, with its strategies, the exact hash table and the linear scan.
//
// Plan, in the order the engine tries them:
//  1. Fast paths of index-of and membership: direct tables of 1- and 2-byte items, an int32
//     table against small probes, a Boolean probe argument, integers against doubles
//     (index_fast.cpp); on int32 items the kernels of searching, which decline until they
//     land. None runs for a call that carries a kept table.
//  2. The strategy sequence, each step running only above its length threshold:
//     a. range table (range.cpp): a table argument of Boolean, integer or character items
//        whose values span less than twice its length;
//     b. exact hash table (here): any pair of element types, simple or nested, vectors or major
//        cells, when no tolerant comparison is needed (under ⎕CT 0 a pair with a double or
//        complex side, the table argument not Boolean, goes first to the exact variant of the
//        float kernels of step c, several times faster); an item whose hash shows it needs one
//        (a non-integral number under a non-zero ⎕CT) abandons the build, and a probe item that
//        does is answered alone by the linear scan;
//     c. float kernels of tolerant hashing (float_kernels.cpp): a pair in which a double or a
//        complex number meets a Boolean, small integer, double or complex side, when a
//        tolerant comparison is needed and the table argument is not Boolean;
//     d. sort and binary search (sort.cpp): what no hash took, notably decimals under ⎕DCT
//        and a Boolean table argument against fractions, by a grade and binary searches;
//     e. small-argument kernels (SmallArgKernelTable, small.cpp): simple numeric or character
//        pairs that no table took;
//     f. the linear scan, which always answers and is the reference every other strategy
//        must agree with exactly. For unique it compares an item with the argument's earlier
//        items (not the items kept so far), as the float kernels do.
// Every strategy reports through the slot protocol: set_cur_slot points at a word holding a
// table item's index, −1 (empty) or −2 (deleted); the entry's callbacks classify it through
// set_slot_test and write the result. The table in SetTableSlot is released when the strategy
// ends, unless the call keeps it in a set node (kept.cpp): the first call of A∘⍳ and its kind,
// or a call on a hashed array, builds with every length threshold at 0 and keeps its table;
// later calls go straight to the strategy that built it and only probe.
//
// A strategy gives up through set_abandon, a ctx_longjmp to set_recovery: the frames it skips
// hold no object with a destructor, the build pass puts Rarg back and unlinks its local root
// before it abandons, and the table lives only in its register.
//
// Routines: set_engine, the exact hash table (set_hash_strategy, set_hash_probe, set_hash_bits),
// set_linear_scan.
#include <algorithm>
#include <cstring>

#include "core/parse.h"
#include "core/standins.h"
#include "memory/regs.h"
#include "search/ix.h"
#include "sets/sets.h"

int set_force_strategy = SET_STRAT_NONE;
void (*set_build_hook)();
int set_last_strategy = SET_STRAT_NONE;

// The callbacks of the running call, kept where the jump back to set_recovery cannot lose them.
static SetSlotFn engine_insert, engine_probe;
static SetMissFn engine_miss;
static int engine_op;

// Items (or major cells) of the table and the probe argument.
static int64_t table_count() { return set_cell_mode ? TableAcc.shape[0] : TableAcc.count; }
static int64_t probe_count() { return set_cell_mode ? ProbeAcc.shape[0] : ProbeAcc.count; }

static void release_table() {
    reg_ctx.regs[SET_TABLE_REG].acc = nullptr;
    slot_release(&reg_ctx.regs[SET_TABLE_REG].value);
}

// ---- Linear scan ----

int32_t set_linear_scan(SetSlotFn probe, SetMissFn miss) {
    int64_t n = table_count();
    for (set_table_index = 0; set_table_index < n; set_table_index++) {
        set_seek_item(&TableAcc, set_table_index);
        if (int32_t r = probe()) return r;
    }
    if (miss) miss();
    return 0;
}

// Unique: item i is kept (by miss) when none of the argument's items 0 … i − 1 equals it. Larg
// takes the argument in place of the result, which Rslt holds as well.
static void unique_linear(SetMissFn miss) {
    slot_release(&Larg());
    Larg() = Rarg();
    ws_add_ref(Larg());
    acc_open(&TableAcc, &Larg(), 0);
    acc_set_target(&TableAcc, &Larg(), set_cmp_type, 0);
    int64_t n = probe_count();
    for (set_probe_index = 0; set_probe_index < n; set_probe_index++) {
        set_seek_item(&ProbeAcc, set_probe_index);
        bool found = false;
        for (set_table_index = 0; set_table_index < set_probe_index && !found; set_table_index++) {
            set_seek_item(&TableAcc, set_table_index);
            found = set_equal_fn();
        }
        if (!found) miss();
    }
}

static void linear_strategy(SetSlotFn probe, SetMissFn miss) {
    set_slot_test = set_equal_fn;
    set_cur_slot = &set_table_index;
    set_cur_index = &set_probe_index;
    set_cell_bytes = 0;
    if (engine_op == SETOP_UNIQUE) {
        unique_linear(miss);
        return;
    }
    int64_t n = probe_count();
    for (set_probe_index = 0; set_probe_index < n; set_probe_index++) {
        set_seek_item(&ProbeAcc, set_probe_index);
        set_linear_scan(probe, miss);
    }
}

// ---- Hash table ----

int set_hash_bits(uint64_t n) {
    uint64_t m = n + n / 8 + 3;
    return 64 - __builtin_clzll(m);
}

int32_t set_hash_probe(int k, SetSlotFn callback) {
    uint64_t mask = ((uint64_t)1 << k) - 1, h = set_hash;
    set_free_slot = -1;
    // Callbacks may allocate, which may move the table: its address is taken afresh each time.
    set_cur_slot = set_table_data() + (h & mask);
    if (int32_t r = callback()) return r;
    uint64_t f = 0;
    for (uint64_t x = h; x; x >>= k) f += x;
    set_hash = f;
    set_cur_slot = set_table_data() + (f & mask);
    if (int32_t r = callback()) return r;
    uint64_t d = set_hash_fold(k);
    for (uint64_t e = 1;; e++) {
        d += e;
        set_hash = d;
        set_cur_slot = set_table_data() + (d & mask);
        if (int32_t r = callback()) return r;
    }
}

// The hash of the accessor's current item or cell.
static void hash_current(Accessor *acc) {
    set_hash = 0;
    if (set_cell_mode) hash_cell(acc);
    else set_item_hash_fn(acc->item);
}

// ProbeAcc reads Rarg again after the build pass, which lent it the table argument.
static void build_restore(LocalRoot *saved) {
    reg_ctx.regs[REG_RARG].acc = nullptr;
    slot_release(&Rarg());
    Rarg() = saved->value;
    saved->value = 0;
    roots_unlink(saved);
    acc_open(&ProbeAcc, &Rarg(), 0);
    acc_set_target(&ProbeAcc, &Rarg(), set_cmp_type, 0);
}

static void build_pass(int k, SetSlotFn insert) {
    LocalRoot saved;
    roots_link(&saved, Rarg());
    Rarg() = Larg();
    ws_add_ref(Rarg());
    acc_open(&ProbeAcc, &Rarg(), 0);
    acc_set_target(&ProbeAcc, &Rarg(), set_cmp_type, 0);
    set_cur_index = &set_table_index;
    int64_t n = table_count();
    for (set_table_index = 0; set_table_index < n; set_table_index++) {
        set_seek_item(&TableAcc, set_table_index);
        hash_current(&TableAcc);
        if (set_need_tolerance) {
            build_restore(&saved);
            set_abandon();
        }
        set_hash_probe(k, insert);
        if (set_build_hook) set_build_hook();
    }
    build_restore(&saved);
}

static void probe_pass(int k, SetSlotFn probe, SetMissFn miss) {
    int64_t n = probe_count();
    for (int64_t i = 0; i < n; i++) {
        set_probe_index = i;
        set_cur_index = &set_probe_index;
        set_seek_item(&ProbeAcc, i);
        hash_current(&ProbeAcc);
        if (!set_need_tolerance) {
            set_hash_probe(k, probe);
            continue;
        }
        if (engine_op == SETOP_UNIQUE) set_abandon();
        // A tolerant item: the linear scan's tolerant comparison decides for this one.
        set_cur_slot = &set_table_index;
        set_linear_scan(probe, miss);
        set_need_tolerance = 0;
    }
}

void set_hash_strategy(SetSlotFn insert, SetSlotFn probe, SetMissFn miss) {
    set_slot_test = slot_test_hash;
    int k;
    bool built = false;
    Word t = reg_ctx.regs[SET_TABLE_REG].value;
    if ((uint64_t)t >= SMALL_CODE_LIMIT) {
        k = __builtin_ctzll((uint64_t)ws_ptr(t)[3]);
    } else {
        k = set_hash_bits((uint64_t)(engine_op == SETOP_UNIQUE ? probe_count() : table_count()));
        if (k >= 64) set_abandon();
        set_table_fill((int64_t)1 << k);
        built = true;
    }
    set_need_tolerance = 0;
    if (built && insert) build_pass(k, insert);
    set_cur_index = &set_probe_index;
    probe_pass(k, probe, miss);
}

// ---- The engine ----

// The kept-table state of the running call.
static SetKeepFlags engine_flags;
static int engine_kept_strategy, engine_bound_right;

// The node's table kept for this strategy, if any, into SetTableSlot (one more reference).
static bool load_kept(int strategy) {
    if (!engine_flags.kept || engine_kept_strategy != strategy) return false;
    Word t = ws_ptr(PFUNCTION())[FNN_RIGHT];
    ws_add_ref(t);
    reg_ctx.regs[SET_TABLE_REG] = RegSlot{t, 0, nullptr};
    return true;
}

// The table of a strategy that answered: kept in the node or released.
static void strategy_done(int strategy) {
    set_keep_table(strategy, engine_bound_right, engine_flags);
    set_last_strategy = strategy;
}

// Step a under set_recovery: true when the range table answered, false when it gave up.
__attribute__((noinline)) static bool range_step() {
    if (ctx_setjmp(&set_recovery)) {
        set_range_active = 0;
        return false;
    }
    set_range_active = 1;
    load_kept(SET_STRAT_RANGE);
    set_range_strategy(engine_insert, engine_probe, engine_op);
    set_range_active = 0;
    strategy_done(SET_STRAT_RANGE);
    return true;
}

// Step b under set_recovery: true when the hash table answered, false when it gave up. Nothing
// of this frame lives across the jump back. Cells hash by their words only for a table that is
// neither kept nor reused.
__attribute__((noinline)) static bool hash_step() {
    if (ctx_setjmp(&set_recovery)) return false;
    bool plain = !engine_flags.bound_first && !engine_flags.node_no_table && !engine_flags.kept;
    set_cell_words = plain && set_cell_bytes > 0 && set_cell_bytes % 4 == 0 ? set_cell_bytes / 4 : 0;
    load_kept(SET_STRAT_HASH);
    set_hash_strategy(engine_insert, engine_probe, engine_miss);
    strategy_done(SET_STRAT_HASH);
    return true;
}

// Unique writes its result as it goes: after a strategy gave up, the items it wrote are taken
// back (the table argument, the result, is empty again).
static void unique_restart() {
    Word *z = ws_ptr(Rslt());
    if (ws_elem_type(z) == ET_POINTER)
        for (int64_t i = 0; i < ResultAcc.count; i++) slot_release(&ws_array_data(z)[i]);
    ResultAcc.cursor = ResultAcc.data;
    ResultAcc.bit_mask = 0x80;
    ResultAcc.count = TableAcc.count = 0;
}

static bool floating_type(int t) { return t == ET_DOUBLE || t == ET_COMPLEX || t == ET_DEC128; }

// Step c: true when a float kernel answered. A table argument of another class keeps no float
// table and reuses none.
static bool float_step(int op) {
    if (op == SETOP_CELL_INDEX_OF) return false;
    if (op == SETOP_UNIQUE) unique_restart();
    bool own = false;
    if (!floating_type(TableAcc.elem_type)) engine_flags.bound_first = engine_flags.node_no_table = 0;
    else own = load_kept(SET_STRAT_FLOAT);
    if (!set_float_dispatch(op, TableAcc.elem_type, ProbeAcc.elem_type, own ? 0 : 1)) {
        release_table();
        return false;
    }
    strategy_done(SET_STRAT_FLOAT);
    return true;
}

// A double or complex number on either side.
static bool floating_pair() {
    for (int t : {TableAcc.elem_type, ProbeAcc.elem_type})
        if (t == ET_DOUBLE || t == ET_COMPLEX) return true;
    return false;
}

static bool small_int(int t) { return t == ET_INT8 || t == ET_INT16 || t == ET_INT32; }

// The fast paths of index-of on a vector X (index_fast.cpp); nonzero when the result is complete.
static int index_fast_paths(int64_t nt, int64_t np) {
    int tt = TableAcc.elem_type, pt = ProbeAcc.elem_type;
    if (set_index_small_items(nt, np)) return 1;
    if (pt == ET_BOOL && (small_int(tt) || tt == ET_DOUBLE)) return set_index_bool();
    if ((small_int(tt) && pt == ET_DOUBLE) || (tt == ET_DOUBLE && small_int(pt))) {
        int32_t lo, hi;
        set_int_range(&lo, &hi);
        bool wide = tt == ET_INT32 || pt == ET_INT32;
        if (!wide || 2 * std::max(nt, np) > (int64_t)hi - lo) return set_index_int_float_range(lo, hi);
        return set_index_int_float_hash(lo, hi);
    }
    if (tt == ET_INT32 && (pt == ET_INT8 || pt == ET_INT16) && np > 5 && (nt > 2000 || np > 2000))
        return set_index_int32_table();
    return 0;
}

// The fast paths of index-of and membership; nonzero when the result is complete. A call that
// carries a kept table (a node in PFUNCTION) takes none.
static int fast_paths(int op, int64_t nt, int64_t np) {
    if ((uint64_t)PFUNCTION() >= SMALL_CODE_LIMIT) return 0;
    int tt = TableAcc.elem_type, pt = ProbeAcc.elem_type;
    if (op == SETOP_INDEX_OF && index_fast_paths(nt, np)) return 1;
    if (op == SETOP_INDEX_OF && tt == ET_INT32 && pt == ET_INT32 && nt != 0 && np > 10)
        return ix_index_of_cells4();
    if (op == SETOP_MEMBER && tt == ET_INT32 && (pt == ET_INT8 || pt == ET_INT16 || pt == ET_INT32) &&
        nt != 0 && TableAcc.rank == 1 && np > 10) {
        // The kernel sees the user's arguments in their own order.
        std::swap(reg_ctx.regs[REG_LARG], reg_ctx.regs[REG_RARG]);
        if (ix_member_cells4()) return 1;
        std::swap(reg_ctx.regs[REG_LARG], reg_ctx.regs[REG_RARG]);
    }
    return 0;
}

// Whether a table step runs: forced, or above its threshold k on the probe count and (except
// for unique) the table count.
static bool step_runs(int strategy, int64_t k, int op, int64_t nt, int64_t np) {
    if (set_force_strategy != SET_STRAT_NONE) return set_force_strategy == strategy;
    return np > k && (op == SETOP_UNIQUE || nt > k);
}

int64_t set_engine(SetSlotFn insert, SetSlotFn probe, SetMissFn miss, int64_t bound_right, int op) {
    set_free_slot = -1;
    set_range_active = 0;
    SetSmallKernel small = SmallArgKernelTable[op][TableAcc.elem_type][ProbeAcc.elem_type];
    if (op != SETOP_CELL_INDEX_OF) set_cell_bytes = 0;
    int64_t nt = table_count(), np = probe_count();
    int forced = set_force_strategy;
    engine_flags = set_classify_call(op, bound_right, &engine_kept_strategy);
    engine_bound_right = (int)bound_right;
    bool keeping = engine_flags.bound_first || engine_flags.node_no_table, kept = engine_flags.kept;
    if (forced == SET_STRAT_NONE && !keeping && !kept && fast_paths(op, nt, np)) {
        set_last_strategy = SET_STRAT_NONE;
        return 0;
    }
    set_item_equal_fn = ItemEqualTable[set_cmp_type];
    set_item_hash_fn = ItemHashTable[set_cmp_type];
    set_equal_fn = set_cell_mode ? equal_cell : set_item_equal_fn;
    engine_insert = insert;
    engine_probe = probe;
    engine_miss = miss;
    engine_op = op;
    // Exact comparison with a double or complex side: the float kernels' exact variant first.
    // The general hash table reaches every item through the accessors and the callbacks, and
    // at each collision reads the table argument's item again from wherever it lies; the float
    // kernels read the items in place and keep their keys in their own table.
    if (forced == SET_STRAT_NONE && !keeping && !kept && set_exact && !set_need_tolerance && floating_pair() &&
        TableAcc.elem_type != ET_BOOL && np > 10 && (op == SETOP_UNIQUE || nt > 10) && float_step(op))
        return 0;
    // A table that is kept, or reused, is worth building for any length; a kept table of
    // another strategy keeps the range and hash steps from running.
    auto threshold = [&](int strategy, int64_t k) {
        return keeping || (kept && engine_kept_strategy == strategy) ? 0 : k;
    };
    auto other_kept = [&](int strategy) { return kept && engine_kept_strategy != strategy; };
    // Step a: the range table.
    if (set_allow_range && !other_kept(SET_STRAT_RANGE) &&
        step_runs(SET_STRAT_RANGE, threshold(SET_STRAT_RANGE, small ? 5 : 1), op, nt, np) && range_step())
        return 0;
    // Step b: the exact hash table.
    if (!set_need_tolerance && !other_kept(SET_STRAT_HASH) &&
        step_runs(SET_STRAT_HASH, threshold(SET_STRAT_HASH, small ? 10 : 3), op, nt, np) && hash_step())
        return 0;
    if (op == SETOP_UNIQUE) unique_restart();
    // Step c: the float kernels.
    bool run_float = forced == SET_STRAT_NONE ? set_need_tolerance && TableAcc.elem_type != ET_BOOL &&
                                                    step_runs(SET_STRAT_FLOAT, threshold(SET_STRAT_FLOAT, 10), op, nt, np)
                                              : forced == SET_STRAT_FLOAT;
    if (run_float && float_step(op)) return 0;
    // Step d: sort and binary search. Its threshold follows the hash table's: 10 items when a
    // small kernel would answer, else 3 (decimals under ⎕DCT have no other table).
    if (set_allow_sort && step_runs(SET_STRAT_SORT, threshold(SET_STRAT_SORT, small ? 10 : 3), op, nt, np)) {
        load_kept(SET_STRAT_SORT);
        set_sort_strategy(engine_probe, op);
        strategy_done(SET_STRAT_SORT);
        return 0;
    }
    // Step e: the small kernels.
    if (small && (forced == SET_STRAT_NONE || forced == SET_STRAT_SMALL)) {
        small();
        set_last_strategy = SET_STRAT_SMALL;
        return 0;
    }
    linear_strategy(engine_probe, engine_miss);
    set_last_strategy = SET_STRAT_LINEAR;
    return 0;
}
