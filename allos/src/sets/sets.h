// The set primitives (set_): the per-call set-up, the per-type item hashes and equalities, the
// set engine with its strategy sequence and slot protocol, the exact hash table, the linear scan,
// and the handlers of dyadic ⍳ and ∊ with the narrowing of int64 index results.
//
// Roles while the engine runs: the table argument (whose items are entered in a table) is in
// Larg, the probe argument (whose items are looked up) in Rarg; TableAcc and ProbeAcc read them
// in the comparison type, ResultAcc writes Rslt. One set primitive runs at a time, on the
// interpreter thread; its state is process-wide and set anew by every call, so nothing stale
// survives an error. Errors are raised from source "same".
//
// Holds SetOp, SetStrategy, the per-call state (set_ct, set_exact, set_need_tolerance,
// set_cmp_type, TableAcc, ProbeAcc, ResultAcc…), the engine's working state and slot protocol, and
// the test hooks set_force_strategy and set_build_hook.
#pragma once

#include <array>
#include <cstdint>

#include "core/ctxjmp.h"
#include "decimal/decquad.h"
#include "memory/acc.h"
#include "memory/ws.h"

// ---- Operations and strategies ----

enum SetOp {
    SETOP_MEMBER = 0, SETOP_INDEX_OF = 1, SETOP_UNION = 2, SETOP_INTERSECTION = 3,
    SETOP_WITHOUT = 4, SETOP_UNIQUE = 5, SETOP_CELL_INDEX_OF = 6, SETOP_COUNT = 7,
};
// Strategies that build a table (the numbers a kept table records), then the two that do not.
enum SetStrategy {
    SET_STRAT_HASH = 0, SET_STRAT_SORT = 1, SET_STRAT_RANGE = 2, SET_STRAT_FLOAT = 3,
    SET_STRAT_SMALL = 4, SET_STRAT_LINEAR = 5, SET_STRAT_DIRECT = 6, SET_STRAT_NONE = -1,
};
// Operation codes that a kept table carries in its function node.
enum SetFnCode { SETFN_INDEX_OF = 287, SETFN_MEMBER = 288, SETFN_UNION = 289,
                 SETFN_INTERSECTION = 290, SETFN_WITHOUT = 291, SETFN_CELL_INDEX_OF = 281 };

// Register 4 holds the strategy's table while a primitive runs; the sort strategy keeps its
// probe order in register 5 and unique's first-index memo in 6, and parks Rslt in 9 while it
// grades.
const int SET_TABLE_REG = 4;  // SetTableSlot
const int SET_ORDER_REG = 5, SET_MEMO_REG = 6, SET_PARK_REG = 9;

// ---- State of the running set primitive (set up per call) ----

extern double set_ct;             // the comparison tolerance
extern decQuad set_ct_dec;        // the tolerance as a decimal (decimal and nested comparisons)
extern int32_t set_exact;         // 1 when the tolerance is zero
extern int32_t set_need_tolerance;  // items must be compared under a non-zero tolerance
extern int32_t set_cmp_type;      // the element type in which items are compared
extern int32_t set_other_type;    // the element type of the side that is not the comparison type
extern int32_t set_allow_sort, set_allow_range;
extern int32_t set_cell_mode;     // index-of on major cells
extern int64_t set_cell_items;    // items per major cell in cell mode
extern int64_t set_cell_bytes;    // byte length of a cell when cells compare by bytes, else 0
extern int32_t set_index_origin;
// The table argument is classic characters translated for this call: a table kept for the
// untranslated array is neither used nor replaced.
extern int32_t set_table_translated;
extern Accessor TableAcc, ProbeAcc, ResultAcc;

// The engine's working state.
typedef int32_t (*SetSlotFn)();         // slot tests, callbacks and item equalities
typedef void (*SetMissFn)();
typedef void (*SetHashFn)(const void *item);
extern int64_t set_cell_words;
extern SetSlotFn set_item_equal_fn, set_equal_fn, set_slot_test;
extern SetHashFn set_item_hash_fn;
extern int64_t *set_cur_slot;       // the slot the current callback works on
extern int64_t set_table_index, set_probe_index;
extern int64_t *set_cur_index;      // the counter in use
extern uint64_t set_hash;           // hash accumulator of the current item
// The first deleted slot met on the current probe sequence, as a slot number (−1 none): a
// number, not a pointer, since comparing items may allocate and move the table.
extern int64_t set_free_slot;
extern int32_t set_range_active;
extern CtxJmpBuf set_recovery;

// ---- Set-up (setup.cpp) ----

// The comparison type of a pair of element types: [16 × right + left].
extern const std::array<uint8_t, 256> CompareTypeTable;

// Reads ⎕FR and ⎕CT (or ⎕DCT) into set_ct, set_exact and, for types 6 and 12, set_ct_dec.
// DOMAIN ERROR ("util") when ⎕FR holds 1.
void set_tolerance_prepare(int type);
// Checks, classifies and squeezes Larg and Rarg, reads the tolerance, opens TableAcc and
// ProbeAcc in the comparison type. DOMAIN ERROR when an argument is not an array.
void set_prepare_pair();
// A hashed array in *slot is unwrapped for the call (its array in the slot, a temporary node
// with its table in PFUNCTION); set_hashed_end puts the table back. The entry's two LocalRoots
// hold the hashed array and the PFUNCTION value that the node displaced.
struct SetHashedRoots {
    LocalRoot hashed;
    LocalRoot function;
};
void set_hashed_begin(int code, Word *slot, SetHashedRoots *roots);
void set_hashed_end(SetHashedRoots *roots);
// Allocates Rslt for index-of and membership after ResultAcc's types are set.
void set_index_result_init();
// Ends a strategy: both accessors rewound, the table released, a jump to set_recovery.
[[noreturn]] void set_abandon();
// An ET_INT64 table of n slots, all −1, never squeezed, into SetTableSlot.
void set_table_fill(int64_t n);
// The table in SetTableSlot and its data.
int64_t *set_table_data();
// Positions an accessor at item i (from 0) and reads it.
void set_acc_seek(Accessor *acc, int64_t i);

// ---- Item hashing and equality (item_hash.cpp) ----

extern const SetHashFn ItemHashTable[ET_COUNT];     // by element type (null: rational)
extern const SetSlotFn ItemEqualTable[ET_COUNT];    // by comparison type
extern const uint32_t HashMultipliers[32];
void hash_double_value(double x);
void hash_nested(const void *item);
void hash_cell(Accessor *acc);
int32_t equal_cell();
// The running hash's low b bits in reversed order.
uint64_t set_hash_fold(int b);
int32_t slot_test_hash();
int32_t slot_test_absent();
int32_t set_insert_slot();
// Positions TableAcc or ProbeAcc at item i, or in cell mode at the first item of cell i, and
// reads it; the cell each stands at is kept for equal_cell and hash_cell.
void set_seek_item(Accessor *acc, int64_t i);

// ---- The engine (engine.cpp) ----

// Runs op over the prepared state through the entry's callbacks: insert (null for unique) for
// each table item on an offered slot, probe for each probe item, miss (may be null) when a
// linear scan found nothing. bound_right: the table argument is the user's right argument.
int64_t set_engine(SetSlotFn insert, SetSlotFn probe, SetMissFn miss, int64_t bound_right, int op);
// One probe item against every table item in order (set_cur_slot at set_table_index).
int32_t set_linear_scan(SetSlotFn probe, SetMissFn miss);
// The hash-table strategy, and the probe sequence of the current item through 2^k slots.
void set_hash_strategy(SetSlotFn insert, SetSlotFn probe, SetMissFn miss);
int32_t set_hash_probe(int k, SetSlotFn callback);
// The table size rule: k for n items (2^k slots); 64 or more when it cannot be built.
int set_hash_bits(uint64_t n);

// A kernel of short arguments by [op][table type][probe type] (small.cpp); null where none.
typedef void (*SetSmallKernel)();
extern const std::array<std::array<std::array<SetSmallKernel, ET_COUNT>, ET_COUNT>, SETOP_COUNT>
    SmallArgKernelTable;

// Test hooks: set_force_strategy makes the engine run only that strategy (SET_STRAT_RANGE,
// SET_STRAT_HASH, SET_STRAT_FLOAT, SET_STRAT_SORT, SET_STRAT_SMALL or SET_STRAT_LINEAR;
// SET_STRAT_NONE for the normal sequence), ignoring the length thresholds; a
// strategy that gives up still falls to the linear scan. A forced strategy also keeps the
// entries off their direct-table kernels. set_build_hook is called after each item
// of a hash table's build pass.
extern int set_force_strategy;
extern void (*set_build_hook)();
// The strategy that answered the last engine call (for tests and benchmarks).
extern int set_last_strategy;

// ---- Float kernels (float_kernels.cpp) ----

// Runs the float kernel of the operation (0 to 5), the pair of element types and the variant
// (exact when set_exact); 1 when one ran, 0 when the pair has none. build 0: SetTableSlot holds
// a kept table, used when it was built under the present tolerance.
int32_t set_float_dispatch(int32_t op, int32_t table_type, int32_t probe_type, int32_t build);

// ---- Index-of and membership (index_of.cpp) ----

void prim_index_of();
void prim_member();
// Index-of on the rows of two matrices, for the search on major cells.
void set_cell_index_of();
// PFUNCTION holds a node with a kept table of the float kernels (which then run, and write
// int64 indices and Boolean items as bytes).
bool set_kept_float_table();
// Writes set_index_origin + i through ResultAcc.
void index_write(int64_t i);
// Turns an int64 index result in Rslt into int32, or double when an index needs it; LIMIT
// ERROR above 2^53 − 1.
void set_index_narrow();
// Index-of with a left argument of rank 2 or more by viewing both arguments as matrices of
// cells (until the cell models of the idiom evaluator land). Its caller raises the model-rank
// interpreter flag byte (19) to the rank of X for the call and sets it back to 0 after; the
// matrix view itself needs only the arguments' ranks.
void ideval_index_of_cells();
// (⊂v)∊list as 0 or 1: the membership test of :CaseList.
int set_member_of_list(Word v, Word list);

// ---- Unique, union, intersection and without (set_ops.cpp) ----

void prim_unique();
// The unique items of a value (one count taken over), by prim_unique; the registers are left as
// they were, the result register's value included.
Word set_unique_of(Word list);
void prim_union();
void prim_intersection();
void prim_without();
// The general unique of the vector in Rarg (ProbeAcc open on it) of element type t.
void set_unique_run(int t);
// Cuts Rslt to ResultAcc's count; an empty result becomes an empty vector with the prototype of
// Rarg, or of Larg when keep is 0.
void set_result_finish(int keep);

// ---- Direct-table kernels (direct.cpp) ----

// The direct-table condition on X and Y (0 for unique): simple arrays, neither Boolean, items of
// at most 2 bytes, both numeric or both characters (classic only with classic); never while a
// strategy is forced.
bool set_direct_eligible(Word x, Word y);
// X∊Y, X~Y, X∩Y, X∪Y on Larg and Rarg, and ∪Y on a vector Rarg of two items or more: a new
// result in Rslt; the arguments stay.
void set_direct_member();
void set_direct_without();
void set_direct_intersection();
void set_direct_union();
void set_direct_unique();
// Larg ⍳ Rarg for a vector Larg, both of the item kinds of the direct kernels (int8, int16,
// 1-byte characters, char16; one class), into the integer array Rslt of Rarg's shape that the
// caller allocated: by scanning (small) or through a direct table of 256 entries (variant 0)
// or 65,536 (variant 1). Positions count from origin.
void same_index_of_small(int origin);
void same_index_of_table(int origin, int variant);

// ---- The range table (range.cpp) ----

// The slot of an item in a table of minimum m and S slots, or −1.
typedef int64_t (*RangeSlotFn)(const void *item, int64_t m, int64_t S);
// The slot function of probe items against the table argument's table; null when none can be
// found. NONCE ERROR for a comparison or table type the strategy never meets. While nested
// scalars are read the holding register must be empty (SYNTAX ERROR).
RangeSlotFn set_range_probe_slot_fn();
const int SET_HOLD_REG = 10;
// The whole strategy, run by the engine under set_recovery with set_range_active set; a kept
// range table already in SetTableSlot is probed without a build.
void set_range_strategy(SetSlotFn insert, SetSlotFn probe, int op);
// m and S of a table over n items of the type at data under the span limit; 0 when none.
int set_range_limits(int64_t n, const void *data, int64_t *m, int64_t *S, int64_t limit, int type);
// The range table of Larg (side 0) or Rarg (side 1) into SetTableSlot, or set_abandon.
void set_range_build(int side);

// ---- Fast paths of index-of (index_fast.cpp) ----
// Each answers X⍳Y on X (a vector) in Larg and Y in Rarg after the entry's set-up: nonzero with
// the complete result in Rslt, or 0 having changed nothing.

// X and Y of int8, int16, char8 or char16 within one class: a scan for fewer than 10 probes,
// else a first-position table (set_index_few, set_index_direct).
int set_index_small_items(int64_t nx, int64_t ny);
// X int32, Y int8 or int16: a table over the probe type's range.
int set_index_int32_table();
// Y Boolean, X int8, int16, int32 or double: the first 0 and 1 of X.
int set_index_bool();
// The range of the integer side of an integer/double pair (the side of the smaller type code).
void set_int_range(int32_t *lo, int32_t *hi);
// An integer/double pair through a direct table over [lo, hi] or a hash table of integer keys;
// both decline below 6 items on a side, the hash also above an int32 result.
int set_index_int_float_range(int32_t lo, int32_t hi);
int set_index_int_float_hash(int32_t lo, int32_t hi);

// The interpreter flag byte that tells the idiom evaluator's models the rank of the left
// argument of the major-cell index-of in progress (0 when none is).
const int IFB_MODEL_RANK = 19;

// ---- Kept tables (kept.cpp) ----

// The flags of an engine call: B, the first call of a bound derived function (A∘⍳ …), whose
// node is to keep the table; N, a set node in PFUNCTION without a table, which is to keep one;
// K, a set node with a kept table.
struct SetKeepFlags {
    int32_t bound_first, node_no_table, kept;
};
// 281 or 287–291.
bool set_is_fn_code(Word code);
// Classifies the call; *strategy is the kept table's strategy with K, else SET_STRAT_NONE. A
// kept float table raises set_need_tolerance; a strategy number of 4 or more is NONCE ERROR.
SetKeepFlags set_classify_call(int op, int64_t bound_right, int *strategy);
// After a table-building strategy: with B or N the table in SetTableSlot moves into the node
// (B first turns the compose node into a set node bound to Larg); otherwise it is released.
void set_keep_table(int strategy, int bound_right, SetKeepFlags flags);
// Releases the kept table of a set node (word 5) or of a hashed array (words 4 and 5); any
// other block is left alone. Answers the block.
Word set_drop_kept_table(Word block);

// ---- Hashed-array maintenance (maintain.cpp) ----
// The array is in Larg and its kept table in SetTableSlot; a table that cannot follow the change
// is released (SetTableSlot left empty). a: the item index of the first appended or removed
// item (for a matrix, a multiple of its row length).

void set_hash_append(int64_t a);
void set_range_append(int64_t a);
// Before the items a … are removed (the array still holds them).
void set_hash_remove(int64_t a);
void set_range_remove(int64_t a);
// The hashed array in *wrapper (unshared) had items appended in place from item a on (append
// true), or is about to lose its items from a on: its table follows, or is dropped.
void set_hashed_changed(Word *wrapper, int64_t a, bool append);

// ---- Sort and search (sort.cpp) ----

// Three-way compare kernels: the sign of (probe item *key of Rarg − table item *entry of Larg),
// by [exact][table type][probe type]; the cells of pairs the strategy never meets raise
// NONCE ERROR.
typedef int32_t (*SetCompareFn)(const int64_t *key, const int64_t *entry);
typedef std::array<std::array<SetCompareFn, ET_COUNT>, ET_COUNT> SetCompareRows;
extern const std::array<SetCompareRows, 2> SetCompareTable;
// The whole strategy: a grade of the table argument (or the one already in SetTableSlot)
// searched for each probe item; the probe callback writes each answer.
void set_sort_strategy(SetSlotFn probe, int op);
// Puts result item k, written for probe item order[k], at its own place (order is destroyed).
void set_unpermute_result(int64_t *order, int64_t n, Word result);

// ---- Deal (deal.cpp) ----

// x?y: x (Larg) distinct values from ⎕IO … ⎕IO + y − 1 (Rarg) into Rslt, drawn from the
// generator that the caller prepared (rand_prepare) and stores back after.
void set_deal();

// Lines of the errors of source "same".
enum SetLine {
    SET_LINE_HASH_AXIS = 684,    // SYNTAX ERROR: a hashed item's holder is occupied
    SET_LINE_INDIRECT = 696,     // NONCE ERROR: a nested item still holds an indirect value
    SET_LINE_NOT_ARRAY = 1013,   // DOMAIN ERROR: pair set-up on a non-array
    SET_LINE_UNIQUE_RANK = 1262,    // RANK ERROR: unique of rank 2 or more
    SET_LINE_WITHOUT_DOMAIN = 1620, // DOMAIN ERROR: without on a non-array
    SET_LINE_WITHOUT_RANK = 1621,   // RANK ERROR: without with a left argument of rank 2 or more
    SET_LINE_UNION_DOMAIN = 1973,   // DOMAIN ERROR: union on a non-array
    SET_LINE_UNION_RANK = 1974,     // RANK ERROR: union with an argument of rank 2 or more
    SET_LINE_INTER_DOMAIN = 3926,   // DOMAIN ERROR: intersection on a non-array
    SET_LINE_INTER_RANK = 3927,     // RANK ERROR: intersection with an argument of rank 2 or more
    SET_LINE_NARROW = 2615,      // LIMIT ERROR: an index above 2^53 − 1
    SET_LINE_IOTA_DOMAIN = 2961, // DOMAIN ERROR: index-of on a non-array
    SET_LINE_IOTA_SCALAR = 2966, // RANK ERROR: index-of of a scalar left argument
    SET_LINE_IOTA_RANK = 2967,   // RANK ERROR: left rank above right rank + 1
    SET_LINE_IOTA_LENGTH = 2970, // LENGTH ERROR: trailing axes differ
    SET_LINE_MEMBER_TARGET = 3387,  // SYNTAX ERROR: membership on a selective target
    SET_LINE_MEMBER_DOMAIN = 3389,  // DOMAIN ERROR: membership on a non-array
    SET_LINE_KEPT_STRATEGY = 4118,  // NONCE ERROR: a kept table of an unknown strategy
    SET_LINE_RANGE_NUMBER = 4753,   // SYNTAX ERROR: the range holding register is occupied (numbers)
    SET_LINE_RANGE_CHAR = 4808,     // SYNTAX ERROR: the same (characters)
    SET_LINE_RANGE_NUMERIC_TABLE = 4870,  // NONCE ERROR: numeric probes, a table of neither class
    SET_LINE_RANGE_CHAR_TABLE = 4877,     // NONCE ERROR: character probes, the same
    SET_LINE_RANGE_NESTED_TABLE = 4884,   // NONCE ERROR: nested probes, the same
    SET_LINE_RANGE_COMPARE = 4886,        // NONCE ERROR: a comparison type of no class
    SET_LINE_COMPARE_CELL = 5225,   // NONCE ERROR: a compare kernel of a pair the sort never meets
    SET_LINE_UNPERMUTE = 5389,      // NONCE ERROR: a result type without an unpermute routine
    SET_LINE_SORT_BUSY = 5747,      // NONCE ERROR: the sort strategy's registers are occupied
    SET_LINE_DEAL_LENGTH = 6186, // LENGTH ERROR: a deal argument not a single item
    SET_LINE_DEAL_RIGHT = 6187,  // DOMAIN ERROR: a negative right argument of deal
    SET_LINE_DEAL_LEFT = 6188,   // DOMAIN ERROR: a negative left argument of deal
    SET_LINE_DEAL_ORDER = 6193,  // DOMAIN ERROR: deal of more values than there are
    SET_LINE_DEAL_LIMIT = 6228,  // LIMIT ERROR: a deal table beyond 2^63 slots
};
// Message details of the DOMAIN ERRORs of deal.
const int32_t SET_DETAIL_DEAL_LEFT = 18, SET_DETAIL_DEAL_ORDER = 19, SET_DETAIL_DEAL_RIGHT = 27;
constexpr char SET_SOURCE[] = "same";
