// Kernels of n-wise reduction: sliding-window ⌈ and ⌊ of any window in one pass, and the
// neighbour kernels of the window 2.
//
// Plan:
//  - Window ⌈ ⌊ (op_window_minmax): int8, int16, int32 and double vectors along the last axis,
//    eight instances of one loop over a ring of positions whose values are strictly monotonic
//    (each position enters and leaves once, so a vector costs O(L) whatever the window). The
//    ring has one entry more than the values it can hold at once (257 for int8, 65537 for
//    int16, else L), so that a full ring never reads as empty. Other types are DOMAIN ERROR.
//    Another axis is the general loop's (the transposing model grades a Boolean vector, which
//    grade does not take yet).
//  - Pairwise (op_pairwise_reduce): PairKernelTable by function and element type. + − × ⌈ ⌊
//    on integers write the next wider type (int32 into double), so that they cannot overflow;
//    on doubles + − × test the floating-point flags once per call. Boolean functions and
//    comparisons of Booleans work a byte at a time on the packed bits, comparisons of
//    integers pack eight results a byte. Everything else (÷, |, comparisons of doubles,
//    characters) is declined to the general loop.
#include <cfenv>
#include <cstring>

#include "core/parseint.h"
#include "memory/pockutil.h"
#include "operators/nwise.h"
#include "structural/struct.h"

// ---- Sliding-window minimum and maximum ----

template <class T, bool MAX> static inline bool better(T a, T b) { return MAX ? a > b : a < b; }

template <class T, bool MAX>
static void window_rows(const void *data, void *result, int64_t rows, int64_t L, int64_t w, int64_t t, int64_t *ring) {
    const T *x = static_cast<const T *>(data);
    T *out = static_cast<T *>(result);
    for (int64_t row = 0; row < rows; row++, x += L) {
        int64_t k = 0;
        for (int64_t j = 0; j < w; j++) {
            while (k > 0 && !better<T, MAX>(x[ring[k - 1]], x[j])) k--;
            ring[k++] = j;
        }
        int64_t head = 0, tail = k == t ? 0 : k;
        for (int64_t j = w; j < L; j++) {
            *out++ = x[ring[head]];
            if (ring[head] == j - w) head = head + 1 == t ? 0 : head + 1;
            while (tail != head) {
                int64_t p = tail ? tail - 1 : t - 1;
                if (better<T, MAX>(x[ring[p]], x[j])) break;
                tail = p;
            }
            ring[tail] = j;
            tail = tail + 1 == t ? 0 : tail + 1;
        }
        *out++ = x[ring[head]];
    }
}

typedef void (*WindowLoop)(const void *, void *, int64_t, int64_t, int64_t, int64_t, int64_t *);
struct WindowKernels {
    WindowLoop by_type[ET_DOUBLE + 1][2];  // [element type][⌈ 0, ⌊ 1]
};
static constexpr WindowKernels build_window_kernels() {
    WindowKernels k{};
    k.by_type[ET_INT8][0] = window_rows<int8_t, true>, k.by_type[ET_INT8][1] = window_rows<int8_t, false>;
    k.by_type[ET_INT16][0] = window_rows<int16_t, true>, k.by_type[ET_INT16][1] = window_rows<int16_t, false>;
    k.by_type[ET_INT32][0] = window_rows<int32_t, true>, k.by_type[ET_INT32][1] = window_rows<int32_t, false>;
    k.by_type[ET_DOUBLE][0] = window_rows<double, true>, k.by_type[ET_DOUBLE][1] = window_rows<double, false>;
    return k;
}
static constexpr WindowKernels WindowKernelTable = build_window_kernels();

void op_window_minmax(uint64_t w, int code, unsigned axis) {
    Word *x = ws_ptr(Rarg());
    int rank = ws_rank(x);
    if ((int)axis != rank - 1) err_raise(EN_RANK, 0, 0, OP_SOURCE, NWL_MODEL_RANK);
    int64_t L = x[2 + rank], m = L - (int64_t)w + 1;
    int64_t rows = L ? ws_array_count(x) / L : pk_shape_product(rank - 1, x + 3);
    int64_t count;
    if (m && rows && __builtin_mul_overflow(m, rows, &count)) err_raise(EN_LIMIT, 0, 0, "pockutil", NWL_WINDOW_LIMIT);
    count = m * rows;
    int t = ws_elem_type(x);
    Word *r = ws_alloc_array(t, rank, count);
    x = ws_ptr(Rarg());
    memcpy(r + 3, x + 3, (size_t)rank * 8);
    r[2 + rank] = m;
    sf_reg_drop(REG_RSLT);
    Rslt() = ws_word(r);
    if (count == 0) return;
    WindowLoop loop = t <= ET_DOUBLE ? WindowKernelTable.by_type[t][code == TK_FLOOR] : nullptr;
    if (!loop) err_raise(EN_DOMAIN, 0, 0, OP_SOURCE, NWL_WINDOW_TYPE);
    int64_t ring = t == ET_INT8 ? 257 : t == ET_INT16 ? 65537 : L;
    if (ring > L) ring = L;
    Word *ring_block = ws_alloc_array(ET_INT64, 1, ring);
    ring_block[3] = ring;
    sf_reg_drop(REG_WORK);
    reg_ctx.regs[REG_WORK].value = ws_word(ring_block);
    loop(ws_array_data(ws_ptr(Rarg())), ws_array_data(ws_ptr(Rslt())), rows, L, (int64_t)w, ring,
         reinterpret_cast<int64_t *>(ws_array_data(ring_block)));
    sf_reg_drop(REG_WORK);
}

// ---- Pairwise kernels ----

struct PairOps {
    template <class R> static R plus(R a, R b) { return a + b; }
    template <class R> static R minus(R a, R b) { return a - b; }
    template <class R> static R times(R a, R b) { return a * b; }
    template <class R> static R max(R a, R b) { return a > b ? a : b; }
    template <class R> static R min(R a, R b) { return a < b ? a : b; }
};

// r[i] ← x[i] f x[i+1] in the result type R.
template <class S, class R, R (*F)(R, R)> static void pair_arith(const void *data, void *result, int64_t n) {
    const S *x = static_cast<const S *>(data);
    R *r = static_cast<R *>(result);
    for (int64_t i = 0; i + 1 < n; i++) r[i] = F((R)x[i], (R)x[i + 1]);
}

// Comparisons of integers, eight results packed into each byte, first item the top bit.
template <class S, int C> static void pair_compare(const void *data, void *result, int64_t n) {
    const S *x = static_cast<const S *>(data);
    uint8_t *r = static_cast<uint8_t *>(result);
    int64_t m = n - 1;
    for (int64_t b = 0; b * 8 < m; b++) {
        uint8_t byte = 0;
        for (int k = 0; k < 8; k++) {
            int64_t i = b * 8 + k;
            bool v = false;
            if (i < m) {
                S p = x[i], q = x[i + 1];
                v = C == TK_LESS ? p < q : C == TK_LESS_EQ ? p <= q : C == TK_EQUAL ? p == q
                  : C == TK_GREATER_EQ ? p >= q : C == TK_GREATER ? p > q : p != q;
            }
            byte |= (uint8_t)(v << (7 - k));
        }
        r[b] = byte;
    }
}

// Boolean functions on the packed bits: c the byte, its right neighbours (c << 1) | (d >> 7).
template <int C> static uint8_t nwise_kernels_bool_op(uint8_t a, uint8_t b) {
    switch (C) {
    case TK_TIMES: case TK_FLOOR: case TK_AND: return a & b;
    case TK_CEILING: case TK_OR: return a | b;
    case TK_NOR: return (uint8_t)~(a | b);
    case TK_NAND: return (uint8_t)~(a & b);
    case TK_LESS: return (uint8_t)(~a & b);
    case TK_LESS_EQ: return (uint8_t)(~a | b);
    case TK_EQUAL: return (uint8_t)~(a ^ b);
    case TK_GREATER_EQ: return (uint8_t)(a | ~b);
    case TK_GREATER: return (uint8_t)(a & ~b);
    default: return a ^ b;
    }
}
template <int C> static void pair_bool(const void *data, void *result, int64_t n) {
    const uint8_t *x = static_cast<const uint8_t *>(data);
    uint8_t *r = static_cast<uint8_t *>(result);
    int64_t m = n - 1, bytes = (m + 7) / 8, in_bytes = (n + 7) / 8;
    for (int64_t b = 0; b < bytes; b++) {
        uint8_t c = x[b], d = b + 1 < in_bytes ? x[b + 1] : 0;
        r[b] = nwise_kernels_bool_op<C>(c, (uint8_t)((c << 1) | (d >> 7)));
    }
    if (m % 8) r[bytes - 1] &= (uint8_t)(0xFF << (8 - m % 8));
}

typedef void (*PairKernel)(const void *, void *, int64_t);
struct PairEntry {
    PairKernel kernel;
    uint8_t result_type;
    uint16_t guard_line;  // nonzero: the floating-point flags are tested, DOMAIN ERROR at this line
};
struct PairTable {
    PairEntry by_key[SF_DYADIC_ROWS * 16];  // [code × 16 + element type]
};

template <int C> static constexpr void pair_bool_entry(PairTable &t) {
    t.by_key[C * 16 + ET_BOOL] = {pair_bool<C>, ET_BOOL, 0};
}
template <int C> static constexpr void pair_compare_entries(PairTable &t) {
    pair_bool_entry<C>(t);
    t.by_key[C * 16 + ET_INT8] = {pair_compare<int8_t, C>, ET_BOOL, 0};
    t.by_key[C * 16 + ET_INT16] = {pair_compare<int16_t, C>, ET_BOOL, 0};
    t.by_key[C * 16 + ET_INT32] = {pair_compare<int32_t, C>, ET_BOOL, 0};
}
template <int C, int16_t (*F8)(int16_t, int16_t), int32_t (*F16)(int32_t, int32_t), double (*FD)(double, double)>
static constexpr void pair_arith_entries(PairTable &t, uint16_t guard) {
    t.by_key[C * 16 + ET_INT8] = {pair_arith<int8_t, int16_t, F8>, ET_INT16, 0};
    t.by_key[C * 16 + ET_INT16] = {pair_arith<int16_t, int32_t, F16>, ET_INT32, 0};
    t.by_key[C * 16 + ET_INT32] = {pair_arith<int32_t, double, FD>, ET_DOUBLE, 0};
    t.by_key[C * 16 + ET_DOUBLE] = {pair_arith<double, double, FD>, ET_DOUBLE, guard};
}

static constexpr PairTable build_pair_table() {
    PairTable t{};
    pair_arith_entries<TK_PLUS, PairOps::plus<int16_t>, PairOps::plus<int32_t>, PairOps::plus<double>>(t, NWL_PAIR_PLUS);
    pair_arith_entries<TK_MINUS, PairOps::minus<int16_t>, PairOps::minus<int32_t>, PairOps::minus<double>>(t, NWL_PAIR_MINUS);
    pair_arith_entries<TK_TIMES, PairOps::times<int16_t>, PairOps::times<int32_t>, PairOps::times<double>>(t, NWL_PAIR_TIMES);
    pair_arith_entries<TK_CEILING, PairOps::max<int16_t>, PairOps::max<int32_t>, PairOps::max<double>>(t, 0);
    pair_arith_entries<TK_FLOOR, PairOps::min<int16_t>, PairOps::min<int32_t>, PairOps::min<double>>(t, 0);
    pair_bool_entry<TK_TIMES>(t);
    pair_bool_entry<TK_CEILING>(t);
    pair_bool_entry<TK_FLOOR>(t);
    pair_bool_entry<TK_OR>(t);
    pair_bool_entry<TK_AND>(t);
    pair_bool_entry<TK_NOR>(t);
    pair_bool_entry<TK_NAND>(t);
    pair_compare_entries<TK_LESS>(t);
    pair_compare_entries<TK_LESS_EQ>(t);
    pair_compare_entries<TK_EQUAL>(t);
    pair_compare_entries<TK_GREATER_EQ>(t);
    pair_compare_entries<TK_GREATER>(t);
    pair_compare_entries<TK_NOT_EQUAL>(t);
    return t;
}
static constexpr PairTable PairKernelTable = build_pair_table();

int op_pairwise_reduce(uint64_t code) {
    if (code >= (uint64_t)SF_DYADIC_ROWS || code == 0 || sf_tables.dyadic_rows[code].kernel_base == 0) return 0;
    Word *x = pi_is_block(Rarg()) ? ws_ptr(Rarg()) : nullptr;
    if (!x || ws_kind(x) != BK_SIMPLE || ws_rank(x) != 1) return 0;
    int64_t n = x[3];
    if (n == 0) err_raise(EN_LENGTH, 0, 0, OP_SOURCE, NWL_PAIR_EMPTY);
    int t = ws_elem_type(x);
    if (t >= 16) return 0;
    PairEntry e = PairKernelTable.by_key[code * 16 + t];
    if (!e.kernel) return 0;
    Word *r = ws_alloc_array(e.result_type, 1, n - 1);
    r[3] = n - 1;
    sf_reg_drop(REG_RSLT);
    Rslt() = ws_word(r);
    if (e.guard_line) feclearexcept(FE_ALL_EXCEPT);
    e.kernel(ws_array_data(ws_ptr(Rarg())), ws_array_data(r), n);
    if (e.guard_line && fetestexcept(FE_INVALID | FE_DIVBYZERO | FE_OVERFLOW))
        err_raise(EN_DOMAIN, 0, 0, OP_SOURCE, e.guard_line);
    sf_reg_drop(REG_LARG);
    sf_reg_drop(REG_RARG);
    slot_release(&PFUNCTION());
    return 1;
}
