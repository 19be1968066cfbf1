// Direct-table set kernels: ∊ ~ ∩ ∪ and unique of small integers and narrow characters, each
// item's presence read from a table indexed by its value instead of a hash table.
//
// Plan. The entries call these kernels (set_direct_eligible) when neither argument is Boolean,
// both have items of at most 2 bytes, and both are numeric (int8, int16) or both characters
// (char8, char16, or classic against classic: classic against Unicode is translated by the
// general path first). One template over the probe and table item types gives every kernel:
//  - fewer than 10 probe items (DIRECT_TABLE_MIN_PROBES): no table, a scan of the table
//    argument for each probe item;
//  - a 256-entry byte table when either side has 1-byte items (a 2-byte item takes part only
//    inside the 1-byte range of its class: −128 … 127, or codes 0 … 255);
//  - a 65,536-bit table when both sides have 2-byte items.
// Unique: 1-byte items always by the byte table; 2-byte items below 40 (UNIQUE_DIRECT_MIN_ITEMS)
// by comparing each with the items before it, else through a byte table over the value range
// found by minmax_scan when it spans fewer than 8192 values, else the bit table.
// All tables live on the machine stack (at most 8192 bytes); nothing survives a call. Results
// of ∪ ∩ ~ and unique are allocated for their largest count and cut to the items written.
// Index-of (I-beams 9029-9031) over the same item kinds, into a result the caller allocated:
//  - same_index_of_small: a scan of the table argument for each probe item;
//  - same_index_of_table: a table of first positions, filled backwards so that earlier positions
//    win: 256 entries (variant 0, when either side has 1-byte items) or 65,536 entries indexed
//    by the item's 16-bit pattern (variant 1, and variant 0 on two 2-byte sides). The 65,536-entry
//    table is static (256 KB is too much for the stack); the interpreter thread alone uses it.
//
// Routines: set_direct_eligible, set_direct_member, set_direct_without, set_direct_intersection,
// set_direct_union, set_direct_unique; index-of for I-beams 9029-9031 (same_index_of_small,
// same_index_of_table: a scan, or tables of first positions).
#include <algorithm>
#include <cstring>
#include <type_traits>

#include "core/parseint.h"
#include "memory/regs.h"
#include "search/minmax.h"
#include "sets/sets.h"

const int64_t DIRECT_TABLE_MIN_PROBES = 10;
const int64_t UNIQUE_DIRECT_MIN_ITEMS = 40;
const int64_t UNIQUE_RANGE_LIMIT = 8192;
constexpr char DIRECT_SOURCE[] = "same_template";
enum DirectLine { DIRECT_LINE_FEW = 1500, DIRECT_LINE_UNIQUE = 1558, DIRECT_LINE_TABLE = 1569 };
const uint32_t DIRECT_EN_INTERNAL = 99;

enum DirectOp { DIRECT_MEMBER, DIRECT_WITHOUT, DIRECT_INTERSECTION, DIRECT_UNION };

// The item kinds: 0 int8, 1 int16, 2 1-byte characters (classic or char8), 3 char16; −1 none.
static int direct_kind(int type) {
    switch (type) {
    case ET_INT8: return 0;
    case ET_INT16: return 1;
    case ET_CHARAV: case ET_CHAR8: return 2;
    case ET_CHAR16: return 3;
    default: return -1;
    }
}

bool set_direct_eligible(Word x, Word y) {
    if (set_force_strategy != SET_STRAT_NONE) return false;
    if (!pi_is_array(x) || ws_kind(ws_ptr(x)) != BK_SIMPLE) return false;
    if (y && (!pi_is_array(y) || ws_kind(ws_ptr(y)) != BK_SIMPLE)) return false;
    int tx = ws_elem_type(ws_ptr(x)), ty = y ? ws_elem_type(ws_ptr(y)) : tx;
    int kx = direct_kind(tx), ky = direct_kind(ty);
    if (kx < 0 || ky < 0 || (kx >= 2) != (ky >= 2)) return false;
    return (tx == ET_CHARAV) == (ty == ET_CHARAV);
}

// ---- The tables ----

// A byte table when either side has 1-byte items, else a bit table; entries of values.
template <typename P, typename T> struct DirectTable {
    // The class's 1-byte type: a 2-byte item outside its range has no byte entry.
    using One = std::conditional_t<std::is_signed_v<P>, int8_t, uint8_t>;
    static constexpr bool BYTES = sizeof(P) == 1 || sizeof(T) == 1;
    alignas(8) uint8_t e[BYTES ? 256 : 8192];

    static bool fits(int v) { return v == (int)(One)v; }
    void clear() { memset(e, 0, sizeof e); }
    void enter(int v) {
        if constexpr (BYTES) {
            if (fits(v)) e[(uint8_t)v] = 1;
        } else {
            e[(uint16_t)v >> 3] |= (uint8_t)(0x80 >> (v & 7));
        }
    }
    bool has(int v) const {
        if constexpr (BYTES) return fits(v) && e[(uint8_t)v];
        else return (e[(uint16_t)v >> 3] >> (7 - (v & 7))) & 1;
    }
};

template <typename T> static T *reg_data(int reg) {
    return reinterpret_cast<T *>(ws_array_data(ws_ptr(reg_ctx.regs[reg].value)));
}

// Calls emit(i, found) for each probe item i in order: found when it occurs in the table.
template <typename P, typename T, typename Emit>
static void direct_answers(const P *p, int64_t np, const T *t, int64_t nt, Emit emit) {
    if (np < DIRECT_TABLE_MIN_PROBES) {
        for (int64_t i = 0; i < np; i++) {
            bool found = false;
            for (int64_t j = 0; j < nt && !found; j++) found = (int)t[j] == (int)p[i];
            emit(i, found);
        }
        return;
    }
    DirectTable<P, T> table;
    table.clear();
    for (int64_t j = 0; j < nt; j++) table.enter(t[j]);
    for (int64_t i = 0; i < np; i++) emit(i, table.has(p[i]));
}

// A vector of n items of the type into Rslt.
static void result_vector(int type, int64_t n) {
    Rslt() = ws_word(ws_alloc_array(type, 1, n));
}

// op on the probe argument in reg p (item type P) against the table argument in reg t (T).
template <typename P, typename T> static void direct_run(int op, int preg, int treg, int ztype) {
    Word *pa = ws_ptr(reg_ctx.regs[preg].value), *ta = ws_ptr(reg_ctx.regs[treg].value);
    int64_t np = ws_array_count(pa), nt = ws_array_count(ta);
    if (op == DIRECT_MEMBER) {
        int rank = ws_rank(pa);
        Word *z = ws_alloc_array(ET_BOOL, rank, np);
        pa = ws_ptr(reg_ctx.regs[preg].value);
        for (int k = 0; k < rank; k++) z[3 + k] = pa[3 + k];
        Rslt() = ws_word(z);
        uint8_t *out = reinterpret_cast<uint8_t *>(ws_array_data(z));
        memset(out, 0, (size_t)(np + 7) / 8);
        direct_answers(reg_data<P>(preg), np, reg_data<T>(treg), nt, [&](int64_t i, bool found) {
            if (found) out[i >> 3] |= (uint8_t)(0x80 >> (i & 7));
        });
        return;
    }
    if (op == DIRECT_UNION) {
        // Z is the wider of the two item types; the table argument (X) comes first.
        using Z = std::conditional_t<(sizeof(P) >= sizeof(T)), P, T>;
        result_vector(ztype, nt + np);
        Z *out = reg_data<Z>(REG_RSLT);
        const T *t = reg_data<T>(treg);
        for (int64_t j = 0; j < nt; j++) out[j] = (Z)t[j];
        int64_t k = nt;
        const P *p = reg_data<P>(preg);
        direct_answers(p, np, t, nt, [&](int64_t i, bool found) {
            if (!found) out[k++] = (Z)p[i];
        });
        vector_truncate(ws_ptr(Rslt()), k);
        return;
    }
    result_vector(ztype, np);
    P *out = reg_data<P>(REG_RSLT);
    const P *p = reg_data<P>(preg);
    int64_t k = 0;
    bool keep = op == DIRECT_INTERSECTION;
    direct_answers(p, np, reg_data<T>(treg), nt, [&](int64_t i, bool found) {
        if (found == keep) out[k++] = p[i];
    });
    vector_truncate(ws_ptr(Rslt()), k);
}

typedef void (*DirectKernel)(int op, int preg, int treg, int ztype);
// [probe kind][table kind]; the mixed classes are never generated.
static const DirectKernel DirectKernelTable[4][4] = {
    {direct_run<int8_t, int8_t>, direct_run<int8_t, int16_t>, nullptr, nullptr},
    {direct_run<int16_t, int8_t>, direct_run<int16_t, int16_t>, nullptr, nullptr},
    {nullptr, nullptr, direct_run<uint8_t, uint8_t>, direct_run<uint8_t, uint16_t>},
    {nullptr, nullptr, direct_run<uint16_t, uint8_t>, direct_run<uint16_t, uint16_t>},
};

static void direct_dispatch(int op, int preg, int treg, int ztype) {
    Word *pa = ws_ptr(reg_ctx.regs[preg].value), *ta = ws_ptr(reg_ctx.regs[treg].value);
    DirectKernel k = DirectKernelTable[direct_kind(ws_elem_type(pa))][direct_kind(ws_elem_type(ta))];
    if (!k)
        err_raise(DIRECT_EN_INTERNAL, 0, 0, DIRECT_SOURCE,
                  ws_array_count(pa) < DIRECT_TABLE_MIN_PROBES ? DIRECT_LINE_FEW : DIRECT_LINE_TABLE);
    k(op, preg, treg, ztype);
    set_last_strategy = SET_STRAT_DIRECT;
}

void set_direct_member() { direct_dispatch(DIRECT_MEMBER, REG_LARG, REG_RARG, ET_BOOL); }
void set_direct_without() {
    direct_dispatch(DIRECT_WITHOUT, REG_LARG, REG_RARG, ws_elem_type(ws_ptr(Larg())));
}
void set_direct_intersection() {
    direct_dispatch(DIRECT_INTERSECTION, REG_LARG, REG_RARG, ws_elem_type(ws_ptr(Larg())));
}
void set_direct_union() {
    int tx = ws_elem_type(ws_ptr(Larg())), ty = ws_elem_type(ws_ptr(Rarg()));
    direct_dispatch(DIRECT_UNION, REG_RARG, REG_LARG, tx > ty ? tx : ty);
}

// ---- Unique ----

// Appends each item whose entry (index of v) is still unseen, then marks it seen.
template <typename T, typename Index>
static int64_t unique_by_entries(const T *a, int64_t n, T *out, uint8_t *seen, Index index) {
    int64_t k = 0;
    for (int64_t i = 0; i < n; i++) {
        int64_t e = index(a[i]);
        if (seen[e]) {
            seen[e] = 0;
            out[k++] = a[i];
        }
    }
    return k;
}

template <typename T> static int64_t unique_run(const T *a, int64_t n, T *out) {
    if constexpr (sizeof(T) == 1) {
        uint8_t seen[256];
        memset(seen, 1, sizeof seen);
        return unique_by_entries(a, n, out, seen, [](T v) { return (uint8_t)v; });
    } else {
        if (n < UNIQUE_DIRECT_MIN_ITEMS) {
            int64_t k = 0;
            for (int64_t i = 0; i < n; i++) {
                int64_t j = 0;
                while (j < i && a[j] != a[i]) j++;
                if (j == i) out[k++] = a[i];
            }
            return k;
        }
        T lo, hi;
        minmax_scan(std::is_signed_v<T> ? ET_INT16 : ET_CHAR16, n, a, &lo, &hi);
        uint8_t seen[8192];
        if ((int)hi - (int)lo + 1 < UNIQUE_RANGE_LIMIT) {
            memset(seen, 1, (size_t)((int)hi - (int)lo + 1));
            return unique_by_entries(a, n, out, seen, [lo](T v) { return (int)v - (int)lo; });
        }
        // The bit table: entry u is bit 0x80 >> (u mod 8) of byte u ÷ 8, 1 while unseen.
        memset(seen, 0xFF, sizeof seen);
        int64_t k = 0;
        for (int64_t i = 0; i < n; i++) {
            uint16_t u = (uint16_t)a[i];
            uint8_t bit = (uint8_t)(0x80 >> (u & 7));
            if (seen[u >> 3] & bit) {
                seen[u >> 3] &= (uint8_t)~bit;
                out[k++] = a[i];
            }
        }
        return k;
    }
}

template <typename T> static void direct_unique_run() {
    Word *a = ws_ptr(Rarg());
    int64_t n = (int64_t)a[3];
    result_vector(ws_elem_type(a), n);
    int64_t k = unique_run(reg_data<T>(REG_RARG), n, reg_data<T>(REG_RSLT));
    vector_truncate(ws_ptr(Rslt()), k);
}

void set_direct_unique() {
    Word *a = ws_ptr(Rarg());
    switch (direct_kind(ws_elem_type(a))) {
    case 0: direct_unique_run<int8_t>(); break;
    case 1: direct_unique_run<int16_t>(); break;
    case 2: direct_unique_run<uint8_t>(); break;
    case 3: direct_unique_run<uint16_t>(); break;
    default:
        err_raise(DIRECT_EN_INTERNAL, 0, 0, DIRECT_SOURCE,
                  a[3] < (Word)UNIQUE_DIRECT_MIN_ITEMS ? DIRECT_LINE_FEW : DIRECT_LINE_UNIQUE);
    }
    set_last_strategy = SET_STRAT_DIRECT;
}

// ---- Index-of ----

static int32_t IndexFirstTable[65536];

// out[i]: the position of probe item i in the table argument plus origin (nt + origin when
// absent), by variant as in the plan.
template <typename P, typename T, typename Z>
static void direct_index_kernel(const P *p, int64_t np, const T *t, int64_t nt, Z *out, int origin, int variant) {
    if (variant == 2) {
        for (int64_t i = 0; i < np; i++) {
            int64_t j = 0;
            while (j < nt && (int)t[j] != (int)p[i]) j++;
            out[i] = (Z)(j + origin);
        }
        return;
    }
    if constexpr (sizeof(P) == 1 || sizeof(T) == 1) {
        if (variant == 0) {
            // A 2-byte item outside its class's 1-byte range cannot equal a 1-byte item.
            using One = std::conditional_t<std::is_signed_v<P>, int8_t, uint8_t>;
            int32_t first[256];
            std::fill(first, first + 256, (int32_t)nt);
            for (int64_t j = nt; j-- > 0;)
                if ((int)t[j] == (int)(One)t[j]) first[(uint8_t)t[j]] = (int32_t)j;
            for (int64_t i = 0; i < np; i++) {
                int v = (int)p[i];
                out[i] = (Z)((v == (int)(One)v ? first[(uint8_t)v] : nt) + origin);
            }
            return;
        }
    }
    std::fill(IndexFirstTable, IndexFirstTable + 65536, (int32_t)nt);
    for (int64_t j = nt; j-- > 0;) IndexFirstTable[(uint16_t)t[j]] = (int32_t)j;
    for (int64_t i = 0; i < np; i++) out[i] = (Z)(IndexFirstTable[(uint16_t)p[i]] + origin);
}

// Rarg probes the vector Larg; Rslt's type chooses the result loop.
template <typename P, typename T> static void index_run(int origin, int variant) {
    Word *pa = ws_ptr(Rarg()), *ta = ws_ptr(Larg());
    int64_t np = ws_array_count(pa), nt = ws_array_count(ta);
    const P *p = reg_data<P>(REG_RARG);
    const T *t = reg_data<T>(REG_LARG);
    switch (ws_elem_type(ws_ptr(Rslt()))) {
    case ET_INT8: direct_index_kernel(p, np, t, nt, reg_data<int8_t>(REG_RSLT), origin, variant); break;
    case ET_INT16: direct_index_kernel(p, np, t, nt, reg_data<int16_t>(REG_RSLT), origin, variant); break;
    default: direct_index_kernel(p, np, t, nt, reg_data<int32_t>(REG_RSLT), origin, variant); break;
    }
}

typedef void (*DirectIndexKernel)(int origin, int variant);
// [probe kind][table kind], as DirectKernelTable.
static const DirectIndexKernel DirectIndexKernelTable[4][4] = {
    {index_run<int8_t, int8_t>, index_run<int8_t, int16_t>, nullptr, nullptr},
    {index_run<int16_t, int8_t>, index_run<int16_t, int16_t>, nullptr, nullptr},
    {nullptr, nullptr, index_run<uint8_t, uint8_t>, index_run<uint8_t, uint16_t>},
    {nullptr, nullptr, index_run<uint16_t, uint8_t>, index_run<uint16_t, uint16_t>},
};

static void index_dispatch(int origin, int variant) {
    int kp = direct_kind(ws_elem_type(ws_ptr(Rarg()))), kt = direct_kind(ws_elem_type(ws_ptr(Larg())));
    DirectIndexKernel k = kp < 0 || kt < 0 ? nullptr : DirectIndexKernelTable[kp][kt];
    if (!k) err_raise(DIRECT_EN_INTERNAL, 0, 0, DIRECT_SOURCE, DIRECT_LINE_TABLE);
    k(origin, variant);
}

void same_index_of_small(int origin) { index_dispatch(origin, 2); }
void same_index_of_table(int origin, int variant) { index_dispatch(origin, variant); }
