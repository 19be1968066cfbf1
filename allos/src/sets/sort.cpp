// The sort-and-search strategy: the table argument is graded once and every probe item is
// found by binary search with a three-way compare kernel, tolerant or exact.
//
// Plan: SetCompareTable holds one kernel per pair of element types that the strategy meets
// (integers, doubles, decimals, characters, int64 with int64), reading both items from the raw
// data of Larg and Rarg. Because tolerant equality is not transitive, a search hit is widened
// to the run of grade entries around it that compare equal, and the operation's rule is applied
// over that run: any match (membership, union, intersection, without), the smallest index
// (index-of), an earlier item than the probe itself (unique). Membership and index-of also grade
// the probe items, so that each search starts where the previous hit was, and write their
// results in that order; the finish puts them back into the probe order in place.
//
// Registers: the grade in SetTableSlot, the probe order in the register after it, unique's
// first-index memo in the next; the parking register holds Rslt aside while a grade is made.
// Nothing allocates between the grades and the finish, so pointers into the grade, the order
// and the memo stay valid through the searches.
//
// Routines: set_sort_strategy with the compare kernels of SetCompareTable, run walks under
// tolerance, the probe order and set_unpermute_result.
#include <array>
#include <cstring>
#include <utility>

#include "err.h"
#include "decimal/decimal.h"
#include "memory/convert.h"
#include "memory/regs.h"
#include "search/grade.h"
#include "sets/sets.h"

// ---- Items from raw data ----

static const uint8_t *sort_reg_data(int reg) {
    return reinterpret_cast<const uint8_t *>(ws_array_data(ws_ptr(reg_ctx.regs[reg].value)));
}

template <int T> static int64_t item_int(const uint8_t *d, int64_t i) {
    if constexpr (T == ET_BOOL) return (d[i >> 3] >> (7 - (i & 7))) & 1;
    else if constexpr (T == ET_INT8) return reinterpret_cast<const int8_t *>(d)[i];
    else if constexpr (T == ET_INT16) return reinterpret_cast<const int16_t *>(d)[i];
    else if constexpr (T == ET_INT32) return reinterpret_cast<const int32_t *>(d)[i];
    else if constexpr (T == ET_INT64) return reinterpret_cast<const int64_t *>(d)[i];
    else if constexpr (T == ET_CHAR8) return d[i];
    else if constexpr (T == ET_CHAR16) return reinterpret_cast<const uint16_t *>(d)[i];
    else return reinterpret_cast<const uint32_t *>(d)[i];
}

template <int T> static double sort_item_double(const uint8_t *d, int64_t i) {
    if constexpr (T == ET_DOUBLE) {
        double x;
        memcpy(&x, d + i * 8, 8);
        return x;
    } else {
        return (double)item_int<T>(d, i);
    }
}

template <int T> static void item_decimal(const uint8_t *d, int64_t i, decQuad *out) {
    if constexpr (T == ET_DEC128) memcpy(out, d + i * 16, 16);
    else if constexpr (T == ET_DOUBLE) dec_from_double(out, sort_item_double<T>(d, i));
    else dec_from_int64(out, item_int<T>(d, i));
}

static int32_t sign_of(bool above, bool below) { return (int32_t)above - (int32_t)below; }

static int32_t decimal_order(const decQuad *a, const decQuad *b) {
    decQuad c;
    decQuadCompare(&c, a, b, dec_context());
    if (decQuadIsZero(&c)) return 0;
    return decQuadIsNegative(&c) ? -1 : 1;
}

// ---- Compare kernels: the sign of (probe item *key − table item *entry) ----

template <int TT, int PT> static int32_t compare_int(const int64_t *key, const int64_t *entry) {
    int64_t a = item_int<PT>(sort_reg_data(REG_RARG), *key), b = item_int<TT>(sort_reg_data(REG_LARG), *entry);
    return sign_of(a > b, a < b);
}

template <int TT, int PT, bool Exact> static int32_t compare_double(const int64_t *key, const int64_t *entry) {
    double a = sort_item_double<PT>(sort_reg_data(REG_RARG), *key), b = sort_item_double<TT>(sort_reg_data(REG_LARG), *entry);
    if (!Exact && dbl_tolerant_eq(a, b, set_ct)) return 0;
    return sign_of(a > b, a < b);
}

template <int TT, int PT, bool Exact> static int32_t compare_decimal(const int64_t *key, const int64_t *entry) {
    decQuad a, b;
    item_decimal<PT>(sort_reg_data(REG_RARG), *key, &a);
    item_decimal<TT>(sort_reg_data(REG_LARG), *entry, &b);
    if (!Exact && dec_tolerant_eq(&a, &b, &set_ct_dec)) return 0;
    return decimal_order(&a, &b);
}

static int32_t compare_none(const int64_t *, const int64_t *) {
    err_raise(EN_NONCE, 0, 0, SET_SOURCE, SET_LINE_COMPARE_CELL);
}

// The kernel family of a type: 1 Boolean or small integer, 2 double, 3 decimal, 4 character,
// 5 int64, 0 none.
static constexpr int compare_family(int t) {
    switch (t) {
    case ET_BOOL: case ET_INT8: case ET_INT16: case ET_INT32: return 1;
    case ET_DOUBLE: return 2;
    case ET_DEC128: return 3;
    case ET_CHAR8: case ET_CHAR16: case ET_CHAR32: return 4;
    case ET_INT64: return 5;
    default: return 0;
    }
}

template <int TT, int PT, bool Exact> static constexpr SetCompareFn compare_cell() {
    constexpr int a = compare_family(TT), b = compare_family(PT);
    constexpr int hi = a > b ? a : b;
    if constexpr (a == 0 || b == 0) return compare_none;
    else if constexpr ((a == 4) != (b == 4) || (a == 5) != (b == 5)) return compare_none;
    else if constexpr (hi == 1 || hi == 4 || hi == 5) return compare_int<TT, PT>;
    else if constexpr (hi == 2) return compare_double<TT, PT, Exact>;
    else return compare_decimal<TT, PT, Exact>;
}

template <bool Exact, int TT, std::size_t... P>
static constexpr std::array<SetCompareFn, ET_COUNT> compare_row(std::index_sequence<P...>) {
    return {compare_cell<TT, (int)P, Exact>()...};
}

template <bool Exact, std::size_t... T> static constexpr SetCompareRows compare_rows(std::index_sequence<T...>) {
    return {compare_row<Exact, (int)T>(std::make_index_sequence<ET_COUNT>())...};
}

constinit const std::array<SetCompareRows, 2> SetCompareTable = {
    compare_rows<false>(std::make_index_sequence<ET_COUNT>()),
    compare_rows<true>(std::make_index_sequence<ET_COUNT>()),
};

// ---- Grades and orders ----

// The stable ascending grade of the array in the source register into the empty target
// register. Rarg (with ProbeAcc) waits in the target register and Rslt (with ResultAcc) in the
// parking register while the grade runs on Rarg: the accessors move with their arrays, so a
// compaction during the grade keeps them right.
static void grade_into(int source, int target) {
    RegSlot *r = reg_ctx.regs;
    r[target] = r[REG_RARG];
    r[SET_PARK_REG] = r[REG_RSLT];
    Word src = r[source == REG_RARG ? target : source].value;
    ws_add_ref(src);
    r[REG_RARG] = RegSlot{src, 0, nullptr};
    r[REG_RSLT] = RegSlot{0, 0, nullptr};
    acc_open(&GradeAcc, &Rarg(), 0);
    acc_set_target(&GradeAcc, &Rarg(), GradeAcc.elem_type, 0);
    grade_identity(1);
    GradeVectorSortTable[1][GradeAcc.elem_type]();
    r = reg_ctx.regs;
    Word g = r[REG_RSLT].value;
    ws_ptr(g)[2] |= TF_KEEP_TYPE;
    r[REG_RSLT] = r[SET_PARK_REG];
    r[SET_PARK_REG] = RegSlot{0, 0, nullptr};
    r[REG_RARG].acc = nullptr;
    slot_release(&r[REG_RARG].value);
    r[REG_RARG] = r[target];
    r[target] = RegSlot{g, 0, nullptr};
}

static void table_grade() { grade_into(REG_LARG, SET_TABLE_REG); }

// Unique: the argument is the table argument as well (Larg gives up the growing result, which
// Rslt holds too); under exact comparison the memo starts all −1.
static void table_grade_unique() {
    reg_ctx.regs[REG_LARG].acc = nullptr;
    slot_release(&Larg());
    Larg() = Rarg();
    ws_add_ref(Larg());
    acc_open(&TableAcc, &Larg(), 0);
    acc_set_target(&TableAcc, &Larg(), set_cmp_type, 0);
    grade_into(REG_LARG, SET_TABLE_REG);
    if (set_exact) {
        Word *g = ws_ptr(reg_ctx.regs[SET_TABLE_REG].value);
        Word *m = ws_alloc_array(ET_INT64, 1, g[3]);
        m[2] |= TF_KEEP_TYPE;
        memset(ws_array_data(m), 0xFF, (size_t)m[3] * 8);
        reg_ctx.regs[SET_MEMO_REG] = RegSlot{ws_word(m), 0, nullptr};
    }
}

static void probe_grade() { grade_into(REG_RARG, SET_ORDER_REG); }

// 0, 1, … , n − 1 for the probe argument.
static void probe_identity() {
    Word *p = ws_ptr(Rarg());
    int64_t n = ws_rank(p) ? p[3] : 1;
    Word *o = ws_alloc_array(ET_INT64, 1, n);
    o[2] |= TF_KEEP_TYPE;
    int64_t *d = reinterpret_cast<int64_t *>(ws_array_data(o));
    for (int64_t i = 0; i < n; i++) d[i] = i;
    reg_ctx.regs[SET_ORDER_REG] = RegSlot{ws_word(o), 0, nullptr};
}

static int64_t *reg_words(int reg) {
    return reinterpret_cast<int64_t *>(ws_array_data(ws_ptr(reg_ctx.regs[reg].value)));
}

// ---- Run walks ----

// The grade's first entry and the memo, for the walks that need a grade position.
static const int64_t *walk_grade;
static int64_t *walk_memo;

typedef const int64_t *(*RunWalk)(const int64_t *hit, const int64_t *end, const int64_t *key, int step,
                                  SetCompareFn compare);

static const int64_t *set_same_entry(const int64_t *hit, const int64_t *, const int64_t *, int, SetCompareFn) {
    return hit;
}

static const int64_t *set_run_min(const int64_t *hit, const int64_t *end, const int64_t *key, int step,
                                  SetCompareFn compare) {
    const int64_t *best = hit;
    for (const int64_t *p = hit; p != end;) {
        p += step;
        if (compare(key, p) != 0) break;
        if (*p < *best) best = p;
    }
    return best;
}

static const int64_t *set_run_min_memo(const int64_t *hit, const int64_t *end, const int64_t *key, int step,
                                       SetCompareFn compare) {
    int64_t at = hit - walk_grade;
    if (walk_memo[at] != -1) return walk_grade + walk_memo[at];
    const int64_t *r = set_run_min(hit, end, key, step, compare);
    walk_memo[at] = r - walk_grade;
    return r;
}

static const int64_t *set_run_min_not_self(const int64_t *hit, const int64_t *end, const int64_t *key, int step,
                                           SetCompareFn compare) {
    const int64_t *r = set_run_min(hit, end, key, step, compare);
    return *r == *key ? nullptr : r;
}

static const int64_t *set_not_self(const int64_t *hit, const int64_t *, const int64_t *key, int, SetCompareFn) {
    return *hit == *key ? nullptr : hit;
}

// ---- Finishing ----

// Result item k was written for probe item order[k]: swaps put each where it belongs.
template <typename T> static void unpermute_items(int64_t *order, int64_t n, uint8_t *data) {
    T *z = reinterpret_cast<T *>(data);
    for (int64_t a = n - 1; a >= 1;) {
        int64_t j = order[a];
        if (j == a) {
            a--;
            continue;
        }
        std::swap(z[a], z[j]);
        std::swap(order[a], order[j]);
    }
}

static void unpermute_bits(int64_t *order, int64_t n, uint8_t *z) {
    for (int64_t a = n - 1; a >= 1;) {
        int64_t j = order[a];
        if (j == a) {
            a--;
            continue;
        }
        uint8_t ma = (uint8_t)(0x80 >> (a & 7)), mj = (uint8_t)(0x80 >> (j & 7));
        bool ba = z[a >> 3] & ma, bj = z[j >> 3] & mj;
        if (ba != bj) {
            z[a >> 3] ^= ma;
            z[j >> 3] ^= mj;
        }
        std::swap(order[a], order[j]);
    }
}

static void unpermute_none(int64_t *, int64_t, uint8_t *) {
    err_raise(EN_NONCE, 0, 0, SET_SOURCE, SET_LINE_UNPERMUTE);
}

typedef void (*SetUnpermute)(int64_t *order, int64_t n, uint8_t *data);
static constexpr std::array<SetUnpermute, ET_COUNT> UnpermuteTable = {
    unpermute_none,                // classic characters
    unpermute_bits,                // Boolean
    unpermute_items<uint8_t>,      // int8
    unpermute_items<uint16_t>,     // int16
    unpermute_items<uint32_t>,     // int32
    unpermute_items<uint64_t>,     // double
    unpermute_none,                // pointer
    unpermute_items<uint8_t>,      // char8
    unpermute_items<uint16_t>,     // char16
    unpermute_items<uint32_t>,     // char32
    unpermute_none,                // complex
    unpermute_none,                // rational
    unpermute_none,                // decimal
    unpermute_items<uint64_t>,     // int64
};

void set_unpermute_result(int64_t *order, int64_t n, Word result) {
    Word *z = ws_ptr(result);
    UnpermuteTable[ws_elem_type(z)](order, n, reinterpret_cast<uint8_t *>(ws_array_data(z)));
}

// ---- The strategy ----

// One row per operation: how each side is prepared, the walks by comparison, whether a hit
// narrows the window, whether results come back into probe order.
struct SortRow {
    void (*table_side)();
    void (*probe_side)();
    RunWalk back[2], forward[2];  // [exact]
    bool narrow, unpermute;
};

static const SortRow SortStrategyTable[SETOP_UNIQUE + 1] = {
    // membership
    {table_grade, probe_grade, {set_same_entry, set_same_entry}, {set_same_entry, set_same_entry}, true, true},
    // index-of
    {table_grade, probe_grade, {set_run_min, set_run_min}, {set_run_min, set_same_entry}, true, true},
    // union, intersection, without
    {table_grade, probe_identity, {set_same_entry, set_same_entry}, {set_same_entry, set_same_entry}, false, false},
    {table_grade, probe_identity, {set_same_entry, set_same_entry}, {set_same_entry, set_same_entry}, false, false},
    {table_grade, probe_identity, {set_same_entry, set_same_entry}, {set_same_entry, set_same_entry}, false, false},
    // unique
    {table_grade_unique, probe_identity, {set_run_min, set_run_min_memo}, {set_run_min_not_self, set_not_self},
     false, false},
};

// An entry comparing equal to the key among grade positions lo … m − 1, or null.
static const int64_t *binary_search(const int64_t *g, int64_t lo, int64_t m, const int64_t *key, SetCompareFn c) {
    int64_t a = lo, b = m - 1;
    while (a <= b) {
        int64_t mid = a + (b - a) / 2;
        int32_t r = c(key, g + mid);
        if (r == 0) return g + mid;
        if (r < 0) b = mid - 1;
        else a = mid + 1;
    }
    return nullptr;
}

void set_sort_strategy(SetSlotFn probe, int op) {
    RegSlot *r = reg_ctx.regs;
    if (r[SET_ORDER_REG].value || r[SET_PARK_REG].value)
        err_raise(EN_NONCE, 0, 0, SET_SOURCE, SET_LINE_SORT_BUSY);
    const SortRow &row = SortStrategyTable[op];
    if ((uint64_t)r[SET_TABLE_REG].value < SMALL_CODE_LIMIT) row.table_side();
    row.probe_side();
    SetCompareFn compare = SetCompareTable[set_exact != 0][TableAcc.elem_type][ProbeAcc.elem_type];
    set_equal_fn = ItemEqualTable[TableAcc.target_type];
    set_slot_test = slot_test_hash;
    set_cur_index = &set_probe_index;
    Word *gb = ws_ptr(reg_ctx.regs[SET_TABLE_REG].value);
    const int64_t *g = reinterpret_cast<const int64_t *>(ws_array_data(gb));
    int64_t m = gb[3];
    int64_t *order = reg_words(SET_ORDER_REG);
    int64_t n = ws_ptr(reg_ctx.regs[SET_ORDER_REG].value)[3];
    walk_grade = g;
    walk_memo = reg_ctx.regs[SET_MEMO_REG].value ? reg_words(SET_MEMO_REG) : nullptr;
    RunWalk back = row.back[set_exact != 0], forward = row.forward[set_exact != 0];
    int64_t lo = 0, none = -1;
    for (int64_t k = 0; k < n; k++) {
        const int64_t *key = order + k;
        const int64_t *last = nullptr;
        if (const int64_t *hit = m ? binary_search(g, lo, m, key, compare) : nullptr) {
            if (const int64_t *first = back(hit, g + lo, key, -1, compare)) last = forward(first, g + m - 1, key, 1, compare);
        }
        if (last && row.narrow) lo = last - g;
        none = -1;
        set_cur_slot = last ? const_cast<int64_t *>(last) : &none;
        set_probe_index = *key;
        set_seek_item(&ProbeAcc, *key);
        // The compare kernel and the item equality agree; should they not, the item is absent.
        if (!probe()) {
            none = -1;
            set_cur_slot = &none;
            probe();
        }
    }
    if (row.unpermute) set_unpermute_result(order, n, Rslt());
    r = reg_ctx.regs;
    slot_release(&r[SET_ORDER_REG].value);
    slot_release(&r[SET_MEMO_REG].value);
}
