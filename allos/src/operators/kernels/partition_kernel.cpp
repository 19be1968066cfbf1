// The partition kernel (see partition_kernel.h).
//
// Plan: the pieces start at the 1 bits of the mask, counted first (bitcount_range) so that a
// result is allocated once; each next 1 is found by scanning the mask's bytes when the pieces
// are shorter than 128 bits on average (bitvec_next_one_bytes), else its 64-bit words
// (bitvec_next_one_words), never expanding the mask. Enclose builds the pieces through part_build (the general way's
// own builder, with the first axis); lengths make an integer vector of the narrowest type that
// holds the mask's length. The reductions of the pieces of a
// vector take a kernel from PieceKernelTable by operand and element type:
//  - Boolean items are counted a word at a time (bitcount_range): + gives the counts (int32,
//    double past 2147483647 items), the other seven operands one bit each as f/ of a Boolean
//    vector gives it (op_bool_reduce_result), packed most significant bit first.
//  - int8, int16, int32 and double items: + sums each piece exactly (util_sum_vector, as +/
//    of a vector sums) and × multiplies in double from the first item on, both into a double
//    result squeezed afterwards; ⌈ and ⌊ keep X's type. A sum or product that is not finite
//    (the items are) is DOMAIN ERROR.
//  - Every other operand and type (characters, int64, complex, decimal, nested), a matrix X,
//    and + or × under ⎕FR 1287 (whose sums are decimals) decline to the general way.
#include "operators/kernels/partition_kernel.h"

#include <cmath>
#include <cstring>
#include <vector>

#include "core/parseint.h"
#include "core/tokens/tokens.h"
#include "err.h"
#include "memory/bits.h"
#include "memory/pockutil.h"
#include "memory/util.h"
#include "operators/kernels/redkern.h"
#include "operators/kernels/sumvec.h"
#include "scalar/sf.h"
#include "structural/struct.h"

static const char PARTITION_KERNEL_SOURCE[] = "op", KERNEL_SOURCE[] = "op_template";

// The pieces in order, each from a 1 bit of the mask up to the next 1 bit (or the end). The
// next 1 is found by bytes when the pieces are short (m ÷ count below 128), else by words.
typedef int64_t (*NextOne)(int64_t units, const uint8_t *bits, int64_t pos);
static bool piece_sparse(Word m, Word count) { return m / count >= 128; }
struct PieceWalk {
    const uint8_t *bits;
    int64_t m, units;  // the mask's length; its whole words or bytes
    NextOne next_one;
    int64_t at;
    int64_t find(int64_t pos) const {
        int64_t i = next_one(units, bits, pos);
        return i < m ? i : m;
    }
    bool next(Word *start, Word *end) {
        if (at >= m) return false;
        int64_t n = find(at + 1);
        *start = (Word)at;
        *end = (Word)n;
        at = n;
        return true;
    }
};
static PieceWalk piece_walk(const uint8_t *bits, int64_t m, bool sparse) {
    PieceWalk w{bits, m, sparse ? (m + 63) / 64 : (m + 7) / 8,
                sparse ? bitvec_next_one_words : bitvec_next_one_bytes, 0};
    w.at = w.find(0);
    return w;
}

// The pieces of one reduction: the mask, X's data and the result's data.
struct PieceRun {
    const uint8_t *mask;
    int64_t m;
    const void *x;
    void *out;
    int code;     // the operand
    int type;     // X's element type
    bool sparse;  // the next 1 by words
};
// Answers false when a sum or product left the finite doubles.
typedef bool (*PieceKernel)(const PieceRun &r);

// ---- Kernels ----

// Boolean pieces: the number of 1s (int32 or double result), or one result bit by the operand.
template <class R> static bool piece_count_bits(const PieceRun &r) {
    const uint64_t *words = static_cast<const uint64_t *>(r.x);
    Word s, e, k = 0;
    for (PieceWalk w = piece_walk(r.mask, r.m, r.sparse); w.next(&s, &e); k++)
        static_cast<R *>(r.out)[k] = (R)bitcount_range(words + s / 64, (int)(s % 64), e - s);
    return true;
}
static bool piece_bool(const PieceRun &r) {
    const uint64_t *words = static_cast<const uint64_t *>(r.x);
    uint8_t *out = static_cast<uint8_t *>(r.out);
    Word s, e, k = 0;
    for (PieceWalk w = piece_walk(r.mask, r.m, r.sparse); w.next(&s, &e); k++) {
        uint64_t ones = bitcount_range(words + s / 64, (int)(s % 64), e - s);
        if (op_bool_reduce_result(r.code, ones, e - s)) out[k >> 3] |= (uint8_t)(0x80 >> (k & 7));
    }
    return true;
}

// Numeric pieces: the exact sum, the product from the first item on, the extremes.
template <class T> static bool piece_sum(const PieceRun &r) {
    const T *x = static_cast<const T *>(r.x);
    alignas(16) uint8_t sum[16];
    Word s, e, k = 0;
    for (PieceWalk w = piece_walk(r.mask, r.m, r.sparse); w.next(&s, &e); k++) {
        int tag = util_sum_vector(r.type, (int64_t)(e - s), x + s, sum);
        double v;
        if (tag == ET_INT32) v = *reinterpret_cast<const int32_t *>(sum);
        else memcpy(&v, sum, sizeof v);
        if (!std::isfinite(v)) return false;
        static_cast<double *>(r.out)[k] = v;
    }
    return true;
}
template <class T> static bool piece_product(const PieceRun &r) {
    const T *x = static_cast<const T *>(r.x);
    Word i, e, k = 0;
    for (PieceWalk w = piece_walk(r.mask, r.m, r.sparse); w.next(&i, &e); k++) {
        double acc = 1;
        for (; i + 4 <= e; i += 4) acc = acc * x[i] * x[i + 1] * x[i + 2] * x[i + 3];
        for (; i < e; i++) acc *= x[i];
        if (!std::isfinite(acc)) return false;
        static_cast<double *>(r.out)[k] = acc;
    }
    return true;
}
template <class T, bool MAX> static bool piece_extreme(const PieceRun &r) {
    const T *x = static_cast<const T *>(r.x);
    Word i, e, k = 0;
    for (PieceWalk w = piece_walk(r.mask, r.m, r.sparse); w.next(&i, &e); k++) {
        T acc = x[i];
        for (i++; i < e; i++) acc = MAX ? (acc < x[i] ? x[i] : acc) : (x[i] < acc ? x[i] : acc);
        static_cast<T *>(r.out)[k] = acc;
    }
    return true;
}

// A kernel and the element type of its result (−1: X's own type).
struct PieceKernelRow {
    PieceKernel kernel;
    int result_type;
};
const int PIECE_OWN_TYPE = -1, PIECE_TYPES = 5;  // ET_BOOL … ET_DOUBLE

#define PIECE_NUMERIC(K) \
    {K<int8_t>, ET_DOUBLE}, {K<int16_t>, ET_DOUBLE}, {K<int32_t>, ET_DOUBLE}, {K<double>, ET_DOUBLE}
#define PIECE_EXTREME(MAX)                                                                     \
    {piece_extreme<int8_t, MAX>, PIECE_OWN_TYPE}, {piece_extreme<int16_t, MAX>, PIECE_OWN_TYPE}, \
        {piece_extreme<int32_t, MAX>, PIECE_OWN_TYPE},                                         \
        {piece_extreme<double, MAX>, PIECE_OWN_TYPE}
#define PIECE_BOOL_ONLY {piece_bool, ET_BOOL}, {}, {}, {}, {}

// By operand (+ × ⌈ ⌊ ∨ ∧ = ≠) and element type (Boolean, int8, int16, int32, double).
static const int PieceCodes[8] = {TK_PLUS, TK_TIMES, TK_CEILING, TK_FLOOR,
                                  TK_OR,   TK_AND,   TK_EQUAL,   TK_NOT_EQUAL};
static const PieceKernelRow PieceKernelTable[8][PIECE_TYPES] = {
    {{piece_count_bits<int32_t>, ET_INT32}, PIECE_NUMERIC(piece_sum)},
    {{piece_bool, ET_BOOL}, PIECE_NUMERIC(piece_product)},
    {{piece_bool, ET_BOOL}, PIECE_EXTREME(true)},
    {{piece_bool, ET_BOOL}, PIECE_EXTREME(false)},
    {PIECE_BOOL_ONLY}, {PIECE_BOOL_ONLY}, {PIECE_BOOL_ONLY}, {PIECE_BOOL_ONLY},
};

// The row of a reduction's operand, or −1 for a code that is none.
static int piece_row(int code) {
    for (int i = 0; i < 8; i++)
        if (PieceCodes[i] == code) return i;
    return -1;
}

// Rslt ← f/ of every one of the n pieces of the vector Rarg; answers 0 (nothing allocated)
// when no kernel takes the operand and type. DOMAIN ERROR (the result released) when a sum or
// product left the finite doubles.
static int piece_reduce(int row, Word n, Word m) {
    Word *x = ws_ptr(Rarg());
    int type = ws_elem_type(x);
    if (ws_rank(x) != 1 || ws_kind(x) != BK_SIMPLE || type < ET_BOOL || type > ET_DOUBLE)
        return 0;
    const PieceKernelRow &k = PieceKernelTable[row][type - ET_BOOL];
    if (!k.kernel) return 0;
    int rt = k.result_type == PIECE_OWN_TYPE ? type : k.result_type;
    PieceKernel kernel = k.kernel;
    if (rt == ET_INT32 && m > INT32_MAX) {
        rt = ET_DOUBLE;  // counts of more than 2147483647 bits
        kernel = piece_count_bits<double>;
    }
    if (rt == ET_DOUBLE && type != ET_BOOL && quad_fr() != 645) return 0;  // decimal sums
    Word *z = op_alloc_shaped(rt, 1, &n, n);
    if (rt == ET_BOOL) memset(ws_array_data(z), 0, (size_t)(n + 7) / 8);
    pi_reg_set(REG_RSLT, ws_word(z));
    // The arguments' data after the allocation: blocks move.
    const uint8_t *mask = reinterpret_cast<const uint8_t *>(ws_array_data(ws_ptr(Larg())));
    const void *x_data = ws_array_data(ws_ptr(Rarg()));
    bool sparse = piece_sparse(m, n);
    if (!kernel(PieceRun{mask, (int64_t)m, x_data, ws_array_data(z), PieceCodes[row], type, sparse})) {
        // Lines by operand, X's type and the scanning.
        int line = (row == 0 ? PK_LINE_SUM : PK_LINE_PRODUCT) + 2 * (type - ET_INT8) + sparse;
        sf_reg_drop(REG_RSLT);
        err_raise(EN_DOMAIN, 0, 0, KERNEL_SOURCE, line);
    }
    if (rt == ET_DOUBLE) pk_squeeze(z);
    return 1;
}

// Rslt ← the lengths of the n pieces, int8, int16, int32 or double by the mask's length m.
template <class T> static void piece_lengths_as(T *out, Word m, bool sparse) {
    const uint8_t *bits = reinterpret_cast<const uint8_t *>(ws_array_data(ws_ptr(Larg())));
    Word s, e, k = 0;
    for (PieceWalk w = piece_walk(bits, (int64_t)m, sparse); w.next(&s, &e); k++) out[k] = (T)(e - s);
}
static void piece_lengths(Word n, Word m) {
    int type = m <= INT8_MAX    ? ET_INT8
               : m <= INT16_MAX ? ET_INT16
               : m <= INT32_MAX ? ET_INT32
                                : ET_DOUBLE;
    Word *p = op_alloc_shaped(type, 1, &n, n);
    void *d = ws_array_data(p);
    bool sparse = piece_sparse(m, n);
    switch (type) {
    case ET_INT8: piece_lengths_as(static_cast<int8_t *>(d), m, sparse); break;
    case ET_INT16: piece_lengths_as(static_cast<int16_t *>(d), m, sparse); break;
    case ET_INT32: piece_lengths_as(static_cast<int32_t *>(d), m, sparse); break;
    default: piece_lengths_as(static_cast<double *>(d), m, sparse); break;
    }
    pk_squeeze(p);
    pi_reg_set(REG_RSLT, ws_word(p));
}

int op_partition_kernel(int code) {
    int row = piece_row(code);
    if (code != OP_PARTITION_ENCLOSE && code != OP_PARTITION_LENGTHS && row < 0) return 0;
    Word l = Larg(), r = Rarg();
    if (!pi_is_array(l) || !pi_is_array(r)) return 0;
    Word *mask = ws_ptr(l);
    if (ws_rank(mask) > 1) err_raise(EN_RANK, 0, 0, PARTITION_KERNEL_SOURCE, PK_LINE_RANK);
    if (ws_kind(mask) == BK_SIMPLE && ws_elem_type(mask) != ET_BOOL) pk_squeeze(mask);
    Word *x = ws_ptr(r);
    Word m = ws_array_count(mask);
    if (m == 0 || ws_rank(x) == 0 || ws_rank(mask) != 1 || ws_kind(mask) != BK_SIMPLE ||
        ws_elem_type(mask) != ET_BOOL)
        return 0;
    if (m != x[3]) err_raise(EN_LENGTH, 0, 0, PARTITION_KERNEL_SOURCE, PK_LINE_LENGTH);
    if (ws_kind(x) == BK_NESTED && pk_shape_product(ws_rank(x) - 1, x + 4) == 0) return 0;
    const uint8_t *bits = reinterpret_cast<const uint8_t *>(ws_array_data(mask));
    Word n = bitcount_range(reinterpret_cast<const uint64_t *>(bits), 0, m);
    if (n == 0) return 0;
    if (row >= 0) return piece_reduce(row, n, m);
    if (code == OP_PARTITION_LENGTHS) {
        piece_lengths(n, m);
        return 1;
    }
    std::vector<PartPiece> pieces;
    pieces.reserve((size_t)n);
    Word s, e;
    for (PieceWalk w = piece_walk(bits, (int64_t)m, piece_sparse(m, n)); w.next(&s, &e);)
        pieces.push_back({s, e});
    part_build(pieces.data(), n, 0);
    return 1;
}

// Macros end with the file: a unity batch compiles the next files after it.
#undef PIECE_BOOL_ONLY
#undef PIECE_EXTREME
#undef PIECE_NUMERIC
