// Kernels of the comparisons < ≤ = ≥ > ≠ and of the Boolean functions ∨ ⍱ ∧ ⍲ (which also
// serve ⌈ ⌊ × | on two Booleans): item loops, direct loops into packed bits, pool chunk bodies.
//
// Plan:
//  - Item loops (at most 7 items, or a descriptor without a direct loop): one template per
//    (operand type, relation) reading both accessors' item buffers and handing one byte per
//    item to the result accessor's writer.
//  - Boolean direct loops: the operation on whole 64-bit words; a single item becomes a word
//    of its bit, so scalar extension is the same word operation (a copy, a complement or a
//    fill). A row of an outer product (left_start not 0) is written byte by byte behind the
//    bits of the rows before it. Never the pool.
//  - Comparison direct loops: one body per (operand type, relation) with an invert byte, so
//    < is the complement of ≥, > of ≤ and ≠ of =. Eight results are collected per byte; a call
//    may start in the middle of a byte (outer-product rows), keeping the bits before it and
//    clearing the low bits of its last byte. Double, complex and decimal runs with both sides
//    stepping and at least par_min_parallel items give their whole bytes to the pool, whose
//    chunk bodies compute the same relation.
//  - Monadic ~ on Booleans: the item loop below 8 items, else whole 64-bit words complemented
//    (the monadic engine runs a direct loop on an argument already of its operand type), the
//    bits after the last item cleared.
//  - Tolerant relations have no absolute tolerance at 0: nothing but 0 equals 0.
//
// Routines: the Boolean word loops (sf_bool_…), the comparison loops into packed bits with their
// invert byte and pool chunk bodies (sf_cmp_…_chunk), z_tolerant_equal, sf_mon_not_bool.
#include <cmath>
#include <cstring>
#include <immintrin.h>
#include <type_traits>

#include "err.h"
#include "kernels/cpuid.h"
#include "kernels/fpx.h"
#include "memory/convert.h"
#include "scalar/parallel.h"
#include "scalar/sf.h"
#include "scalar/sfkern.h"
#include "scalar/sfloop.h"

#define ALWAYS_INLINE inline __attribute__((always_inline))

// ---- Relations ----

struct Cpx16 {
    double re, im;
};

// Tolerant equality of two complex numbers under t; DOMAIN ERROR for an infinite magnitude.
bool z_tolerant_equal(double a, double b, double c, double d, double t) {
    if (a == c && b == d) return true;
    if ((a < 0) != (c < 0) && (b < 0) != (d < 0)) return false;
    double dr = std::fabs(a - c), di = std::fabs(b - d);
    const double largest = 1.7976931348623157e308;
    if (dr > largest || di > largest) {
        fp_clear_exceptions();
        return false;
    }
    double ml = std::fmax(std::fabs(a), std::fabs(b)), mr = std::fmax(std::fabs(c), std::fabs(d));
    if (std::fmax(dr, di) > std::fmax(ml, mr) * (t * 1.4142135623730951)) return false;
    double m = std::hypot(a - c, b - d), v = std::hypot(c, d), u = std::hypot(a, b);
    if (std::isinf(m) || std::isinf(u) || std::isinf(v)) err_raise(EN_DOMAIN, 0, 0, "z", 182);
    return m <= std::fmax(u, v) * t;
}

// The relations a body computes (the others are their complements).
enum { REL_GE, REL_LE, REL_EQ };

// The relation on two items of type T (exact for integers, tolerant otherwise).
template <int REL, class T>
static inline bool relation(const T &l, const T &r) {
    if constexpr (std::is_same_v<T, double>) {
        double t = sf_loop.ct;
        if constexpr (REL == REL_GE)
            return l >= r || r - l <= t * std::fmax(r, -l);
        else if constexpr (REL == REL_LE)
            return l <= r || l - r <= t * std::fmax(l, -r);
        else
            return dbl_tolerant_eq(l, r, t);
    } else if constexpr (std::is_same_v<T, decQuad>) {
        if constexpr (REL == REL_GE)
            return dec_tolerant_le(&r, &l, &sf_loop.dct);
        else if constexpr (REL == REL_LE)
            return dec_tolerant_le(&l, &r, &sf_loop.dct);
        else
            return dec_tolerant_eq(&l, &r, &sf_loop.dct);
    } else if constexpr (std::is_same_v<T, Cpx16>) {
        static_assert(REL == REL_EQ, "complex numbers have no order");
        return z_tolerant_equal(l.re, l.im, r.re, r.im, sf_loop.ct);
    } else {
        if constexpr (REL == REL_GE)
            return l >= r;
        else if constexpr (REL == REL_LE)
            return l <= r;
        else
            return l == r;
    }
}

// ---- Item loops ----

// n items of the relation (inverted when INV) through the accessors.
template <int REL, bool INV, class T>
static void cmp_items(int64_t n) {
    for (int64_t i = 0; i < n; i++) {
        acc_next(&sf_left);
        acc_next(&sf_right);
        sf_put_bit(relation<REL>(sf_load<T>(sf_left.item), sf_load<T>(sf_right.item)) != INV);
    }
}

// Boolean operations on words (or bytes): L left, R right.
enum { BOP_LT, BOP_LE, BOP_EQ, BOP_GE, BOP_GT, BOP_NE, BOP_OR, BOP_NOR, BOP_AND, BOP_NAND };

template <int OP, class W>
static inline W bool_op(W l, W r) {
    if constexpr (OP == BOP_LT)
        return (W)(~l & r);
    else if constexpr (OP == BOP_LE)
        return (W)(~l | r);
    else if constexpr (OP == BOP_EQ)
        return (W) ~(l ^ r);
    else if constexpr (OP == BOP_GE)
        return (W)(l | ~r);
    else if constexpr (OP == BOP_GT)
        return (W)(l & ~r);
    else if constexpr (OP == BOP_NE)
        return (W)(l ^ r);
    else if constexpr (OP == BOP_OR)
        return (W)(l | r);
    else if constexpr (OP == BOP_NOR)
        return (W) ~(l | r);
    else if constexpr (OP == BOP_AND)
        return (W)(l & r);
    else
        return (W) ~(l & r);
}

// n Boolean item pairs (bytes 0 or 1) through the accessors.
template <int OP>
static void bool_items(int64_t n) {
    for (int64_t i = 0; i < n; i++) {
        acc_next(&sf_left);
        acc_next(&sf_right);
        sf_put_bit(bool_op<OP, uint8_t>(sf_left.item[0], sf_right.item[0]) & 1);
    }
}

// Monadic ~ of n Booleans.
void sf_mon_not_bool(int64_t n) {
    for (int64_t i = 0; i < n; i++) {
        acc_next(&sf_right);
        sf_put_bit(!(sf_right.item[0] & 1));
    }
}

// ---- Boolean direct loops ----

// Whole words of the result from the words of both sides by OP, one at a time; a side that
// does not step (LS, RS false) repeats its word c.
template <int OP, bool LS, bool RS>
static ALWAYS_INLINE void bool_words(const uint8_t *l, uint64_t lc, const uint8_t *r, uint64_t rc,
                                     uint8_t *z, int64_t from, int64_t words) {
    for (int64_t w = from; w < words; w++) {
        uint64_t v = bool_op<OP, uint64_t>(LS ? sf_load<uint64_t>(l + w * 8) : lc,
                                           RS ? sf_load<uint64_t>(r + w * 8) : rc);
        memcpy(z + w * 8, &v, sizeof v);
    }
}

template <int OP, bool LS, bool RS>
static void bool_words_portable(const uint8_t *l, uint64_t lc, const uint8_t *r, uint64_t rc,
                                uint8_t *z, int64_t words) {
    bool_words<OP, LS, RS>(l, lc, r, rc, z, 0, words);
}

// bool_op on four words of lanes.
template <int OP> __attribute__((target("avx2"))) static inline __m256i bool_op_lanes(__m256i l, __m256i r) {
    const __m256i ones = _mm256_set1_epi64x(-1);
    if constexpr (OP == BOP_LT) return _mm256_andnot_si256(l, r);
    else if constexpr (OP == BOP_LE) return _mm256_or_si256(_mm256_xor_si256(l, ones), r);
    else if constexpr (OP == BOP_EQ) return _mm256_xor_si256(_mm256_xor_si256(l, r), ones);
    else if constexpr (OP == BOP_GE) return _mm256_or_si256(l, _mm256_xor_si256(r, ones));
    else if constexpr (OP == BOP_GT) return _mm256_andnot_si256(r, l);
    else if constexpr (OP == BOP_NE) return _mm256_xor_si256(l, r);
    else if constexpr (OP == BOP_OR) return _mm256_or_si256(l, r);
    else if constexpr (OP == BOP_NOR) return _mm256_xor_si256(_mm256_or_si256(l, r), ones);
    else if constexpr (OP == BOP_AND) return _mm256_and_si256(l, r);
    else return _mm256_xor_si256(_mm256_and_si256(l, r), ones);
}

// Four result words from word w on; STREAM stores them past the caches (z + w * 8 32-byte aligned).
template <int OP, bool LS, bool RS, bool STREAM>
__attribute__((target("avx2"))) static inline void bool_step_avx2(const uint8_t *l, __m256i lv, const uint8_t *r,
                                                                  __m256i rv, uint8_t *z, int64_t w) {
    __m256i a = LS ? _mm256_loadu_si256((const __m256i *)(l + w * 8)) : lv;
    __m256i b = RS ? _mm256_loadu_si256((const __m256i *)(r + w * 8)) : rv;
    if constexpr (STREAM) _mm256_stream_si256((__m256i *)(z + w * 8), bool_op_lanes<OP>(a, b));
    else _mm256_storeu_si256((__m256i *)(z + w * 8), bool_op_lanes<OP>(a, b));
}

// Four words a step under AVX2 (each step loads both sides before it stores, so a result over
// an argument is safe), the rest one at a time. A large result is written past the caches from
// its first 32-byte boundary on.
template <int OP, bool LS, bool RS>
__attribute__((target("avx2"))) static void bool_words_avx2(const uint8_t *l, uint64_t lc, const uint8_t *r,
                                                            uint64_t rc, uint8_t *z, int64_t words) {
    const __m256i lv = _mm256_set1_epi64x((long long)lc), rv = _mm256_set1_epi64x((long long)rc);
    int64_t w = 0;
    if (words * 8 >= KERNEL_STREAM_MIN_BOOL_BYTES && ((uintptr_t)z & 7) == 0) {
        int64_t lead = (int64_t)((32 - ((uintptr_t)z & 31)) & 31) / 8;
        bool_words<OP, LS, RS>(l, lc, r, rc, z, 0, lead);
        for (w = lead; w + 4 <= words; w += 4) bool_step_avx2<OP, LS, RS, true>(l, lv, r, rv, z, w);
        _mm_sfence();
    }
    for (; w + 4 <= words; w += 4) bool_step_avx2<OP, LS, RS, false>(l, lv, r, rv, z, w);
    bool_words<OP, LS, RS>(l, lc, r, rc, z, w, words);
}

// bool_words in the form the processor feature words allow.
template <int OP, bool LS, bool RS>
static void bool_words_run(const uint8_t *l, uint64_t lc, const uint8_t *r, uint64_t rc, uint8_t *z,
                           int64_t words) {
    if (cpu_avx2()) bool_words_avx2<OP, LS, RS>(l, lc, r, rc, z, words);
    else bool_words_portable<OP, LS, RS>(l, lc, r, rc, z, words);
}

// Monadic ~ of packed Booleans a word at a time (the not-and of the argument with itself).
// The complement would set the bits after the last item, so the last word keeps only the bits
// of items.
void sf_mon_not_direct() {
    const SfLoopState &s = sf_loop;
    int64_t n = s.count, whole = n / 64;
    const uint8_t *r = static_cast<const uint8_t *>(s.right.data);
    uint8_t *z = sf_result.data;
    bool_words_run<BOP_NAND, true, true>(r, 0, r, 0, z, whole);
    if (int tail = (int)(n % 64)) {
        // Items run from each byte's top bit: in the little-endian load the first tail bits
        // are the top bits of the byte-swapped word.
        uint64_t keep = __builtin_bswap64(~(uint64_t)0 << (64 - tail));
        uint64_t v = ~sf_load<uint64_t>(r + whole * 8) & keep;
        memcpy(z + whole * 8, &v, sizeof v);
    }
}

// All bits of a word set to the top bit of p's first byte.
static inline uint64_t spread_top_bit(const void *p) {
    return (*static_cast<const uint8_t *>(p) & 0x80) ? ~(uint64_t)0 : 0;
}

// A row of an outer product: the left item at bit left_start against the right bits, written
// after the result_start bits already in the result.
template <int OP>
static void bool_row() {
    const SfLoopState &s = sf_loop;
    int64_t i = s.left_start, n = s.count;
    if (n == 0) return;
    const uint8_t *lb = static_cast<const uint8_t *>(s.left.data);
    uint8_t c = (lb[i >> 3] >> (7 - (i & 7)) & 1) ? 0xFF : 0;
    const uint8_t *r = static_cast<const uint8_t *>(s.right.data);
    uint8_t rconst = (r[0] & 0x80) ? 0xFF : 0;  // a right single item
    uint8_t *out = sf_result.data + (s.result_start >> 3);
    int sh = (int)(s.result_start & 7);
    int64_t last = (sh + n - 1) >> 3;  // the byte holding the row's last bit
    out[0] &= (uint8_t)(0xFF00 >> sh);
    for (int64_t k = 0; (k << 3) < n; k++) {
        uint8_t v = bool_op<OP, uint8_t>(c, s.right.steps ? r[k] : rconst);
        if (sh == 0) {
            out[k] = v;
            continue;
        }
        out[k] |= (uint8_t)(v >> sh);  // the byte's top bits came from the row before
        if (k + 1 <= last) out[k + 1] = (uint8_t)(v << (8 - sh));
    }
}

// The whole run a word at a time (steps 1 and 2), or an outer-product row.
template <int OP>
static void bool_direct() {
    const SfLoopState &s = sf_loop;
    if (s.left_start != 0 || (s.result_start & 7) != 0) {
        bool_row<OP>();
        return;
    }
    int64_t words = (s.count + 63) / 64;
    const uint8_t *l = static_cast<const uint8_t *>(s.left.data);
    const uint8_t *r = static_cast<const uint8_t *>(s.right.data);
    uint8_t *z = sf_result.data + (s.result_start >> 3);
    uint64_t lc = spread_top_bit(l), rc = spread_top_bit(r);
    if (s.left.steps && s.right.steps) bool_words_run<OP, true, true>(l, lc, r, rc, z, words);
    else if (s.left.steps) bool_words_run<OP, true, false>(l, lc, r, rc, z, words);
    else if (s.right.steps) bool_words_run<OP, false, true>(l, lc, r, rc, z, words);
    else bool_words_run<OP, false, false>(l, lc, r, rc, z, words);
}

// ---- Comparison direct loops ----

// Up to k results of the relation into acc (shifted in at bit 0); the pointers advance.
template <int REL, class T>
static inline unsigned collect(unsigned acc, int k, const uint8_t *&l, int64_t ls,
                               const uint8_t *&r, int64_t rs) {
    for (int j = 0; j < k; j++) {
        acc = acc << 1 | (unsigned)relation<REL>(sf_load<T>(l), sf_load<T>(r));
        l += ls;
        r += rs;
    }
    return acc;
}

// Whole result bytes of a pool part: both sides step.
template <int REL, class T>
static void cmp_chunk(ParJob *job) {
    const uint8_t *l = static_cast<const uint8_t *>(job->left_ptr);
    const uint8_t *r = static_cast<const uint8_t *>(job->right_ptr);
    uint8_t *z = static_cast<uint8_t *>(job->result_ptr);
    uint8_t inv = (uint8_t)job->extra;
    for (int64_t b = 0; b < job->count / 8; b++)
        z[b] = (uint8_t)(inv ^ collect<REL, T>(0, 8, l, sizeof(T), r, sizeof(T)));
}

// The comparison body: the relation (inv 0) or its complement (inv 0xFF) into result bits
// result_start … result_start + count − 1; pool is the chunk body, or null.
template <int REL, class T>
static void cmp_direct(uint8_t inv, ParBody pool) {
    const SfLoopState &s = sf_loop;
    const int64_t size = sizeof(T);
    const uint8_t *l = static_cast<const uint8_t *>(s.left.data) + s.left_start * size;
    const uint8_t *r = static_cast<const uint8_t *>(s.right.data);
    int64_t ls = s.left.steps * size, rs = s.right.steps * size;
    uint8_t *out = sf_result.data + (s.result_start >> 3);
    int64_t n = s.count;
    unsigned acc = 0;
    int free_bits = 8;
    int sh = (int)(s.result_start & 7);
    if (sh) {  // the first byte's top sh bits belong to earlier calls
        free_bits = 8 - sh;
        acc = (unsigned)(uint8_t)(inv ^ *out) >> free_bits;
        if (n >= free_bits) {
            acc = collect<REL, T>(acc, free_bits, l, ls, r, rs);
            *out++ = (uint8_t)(inv ^ acc);
            n -= free_bits;
            acc = 0;
            free_bits = 8;
        }
    }
    if (n >= free_bits) {  // whole bytes
        int64_t whole = n & ~(int64_t)7;
        if (pool && ls && rs && (uint64_t)whole >= par_min_parallel) {
            ParJob job{};
            job.body = pool;
            job.left_ptr = const_cast<uint8_t *>(l);
            job.right_ptr = const_cast<uint8_t *>(r);
            job.result_ptr = out;
            job.left_bits = job.right_bits = size * 8;
            job.result_bits = 1;
            job.count = whole;
            job.extra = inv;
            par_run(&job);
            l += whole * size;
            r += whole * size;
            out += whole / 8;
        } else {
            for (int64_t b = 0; b < whole / 8; b++)
                *out++ = (uint8_t)(inv ^ collect<REL, T>(0, 8, l, ls, r, rs));
        }
        n -= whole;
    }
    if (n > 0) {  // the last partial byte: low bits cleared
        acc = collect<REL, T>(acc, (int)n, l, ls, r, rs);
        *out = (uint8_t)((uint8_t)(inv ^ acc) << (free_bits - n));
    }
}

// ---- The named routines of the tables ----

#define SF_BOOL_ROUTINES(op, OP)                                \
    void sf_##op##_bool_items(int64_t n) { bool_items<OP>(n); } \
    void sf_bool_##op() { bool_direct<OP>(); }
SF_BOOL_ROUTINES(lt, BOP_LT)
SF_BOOL_ROUTINES(le, BOP_LE)
SF_BOOL_ROUTINES(ge, BOP_GE)
SF_BOOL_ROUTINES(gt, BOP_GT)
SF_BOOL_ROUTINES(or, BOP_OR)
SF_BOOL_ROUTINES(nor, BOP_NOR)
SF_BOOL_ROUTINES(nand, BOP_NAND)
#undef SF_BOOL_ROUTINES
// The Boolean and's item loop is sf4's (× on Booleans); = and ≠ read Booleans as bytes.
void sf_bool_and() { bool_direct<BOP_AND>(); }
void sf_bool_eq() { bool_direct<BOP_EQ>(); }
void sf_bool_ne() { bool_direct<BOP_NE>(); }

// The ordered comparisons on one operand type: < and ≥ share the ≥ body, > and ≤ the ≤ body.
#define SF_ORDER_ROUTINES(sfx, T, POOL)                                         \
    void sf_lt_##sfx##_items(int64_t n) { cmp_items<REL_GE, true, T>(n); }      \
    void sf_ge_##sfx##_items(int64_t n) { cmp_items<REL_GE, false, T>(n); }     \
    void sf_gt_##sfx##_items(int64_t n) { cmp_items<REL_LE, true, T>(n); }      \
    void sf_le_##sfx##_items(int64_t n) { cmp_items<REL_LE, false, T>(n); }     \
    void sf_lt_##sfx##_direct() { cmp_direct<REL_GE, T>(0xFF, POOL(ge, sfx)); } \
    void sf_ge_##sfx##_direct() { cmp_direct<REL_GE, T>(0, POOL(ge, sfx)); }    \
    void sf_gt_##sfx##_direct() { cmp_direct<REL_LE, T>(0xFF, POOL(le, sfx)); } \
    void sf_le_##sfx##_direct() { cmp_direct<REL_LE, T>(0, POOL(le, sfx)); }
#define SF_EQ_ROUTINES(sfx, T, POOL)                                         \
    void sf_eq_##sfx##_items(int64_t n) { cmp_items<REL_EQ, false, T>(n); }  \
    void sf_ne_##sfx##_items(int64_t n) { cmp_items<REL_EQ, true, T>(n); }   \
    void sf_eq_##sfx##_direct() { cmp_direct<REL_EQ, T>(0, POOL(eq, sfx)); } \
    void sf_ne_##sfx##_direct() { cmp_direct<REL_EQ, T>(0xFF, POOL(eq, sfx)); }
#define NO_POOL(rel, sfx) nullptr
#define CHUNK(rel, sfx) sf_cmp_##rel##_##sfx##_chunk

void sf_cmp_ge_f64_chunk(ParJob *job) { cmp_chunk<REL_GE, double>(job); }
void sf_cmp_le_f64_chunk(ParJob *job) { cmp_chunk<REL_LE, double>(job); }
void sf_cmp_eq_f64_chunk(ParJob *job) { cmp_chunk<REL_EQ, double>(job); }
void sf_cmp_ge_dec_chunk(ParJob *job) { cmp_chunk<REL_GE, decQuad>(job); }
void sf_cmp_le_dec_chunk(ParJob *job) { cmp_chunk<REL_LE, decQuad>(job); }
void sf_cmp_eq_dec_chunk(ParJob *job) { cmp_chunk<REL_EQ, decQuad>(job); }
void sf_cmp_eq_cpx_chunk(ParJob *job) { cmp_chunk<REL_EQ, Cpx16>(job); }

SF_ORDER_ROUTINES(i8, int8_t, NO_POOL)
SF_ORDER_ROUTINES(i16, int16_t, NO_POOL)
SF_ORDER_ROUTINES(i32, int32_t, NO_POOL)
SF_ORDER_ROUTINES(f64, double, CHUNK)
SF_ORDER_ROUTINES(dec, decQuad, CHUNK)
// = and ≠ of one width compare code units or integers bit for bit.
SF_EQ_ROUTINES(8, uint8_t, NO_POOL)
SF_EQ_ROUTINES(16, uint16_t, NO_POOL)
SF_EQ_ROUTINES(32, uint32_t, NO_POOL)
SF_EQ_ROUTINES(f64, double, CHUNK)
SF_EQ_ROUTINES(dec, decQuad, CHUNK)
SF_EQ_ROUTINES(cpx, Cpx16, CHUNK)
#undef SF_ORDER_ROUTINES
#undef SF_EQ_ROUTINES
#undef NO_POOL
#undef CHUNK

// Macros end with the file: a unity batch compiles the next files after it.
#undef ALWAYS_INLINE
