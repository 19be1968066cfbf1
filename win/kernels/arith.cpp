// Overflow-checked machine kernels of + − ×.
//
// Plan:
//  - int32 scalar routines: the compiler's overflow builtins; an overflow enters
//    sf_overflow_retry, which releases the partial result and restarts the engine's pass with
//    the next, wider kernel.
//  - int32 vector kernels (i32_vec_*): wrapping arithmetic with an overflow word gathered
//    branch-free over a block of 8 items (for + and − the sign bit of (a^s)&(b^s) and
//    (a^b)&(a^s), for × the high half of the 64-bit product against the sign of the low
//    half), tested once per block; the count mod 8 top items first, then blocks of 8 downwards.
//  - ArithKernelTable: one template per (operation, shape, left type, right type, result type);
//    int32 results of + and − are computed in int32 with the sign rule of the vector kernels,
//    other integer results one width up and compared with their narrowed value, all in runs
//    of 64 items so that an overflow early in a long vector ends the kernel early; double
//    results clear the overflow flag first and report it afterwards (the items are finite, so
//    the flag means an infinite result).
//  - Each vector body is instantiated twice: the portable form (the x86-64 baseline, SSE2) and
//    an AVX2 form of the same source, taken when the processor feature words report AVX2 and
//    the system has its state enabled. The arithmetic is the same wrapping or IEEE arithmetic,
//    so both give the same bits; QUORVA_PORTABLE_KERNELS=1 selects the portable form.
//  - int32 + and − of int32 vectors (against an int32 vector or any integer singleton), in
//    the table and in i32_vec_add and _sub, have their AVX2 form written out with intrinsics:
//    the compiler does not vectorise the loops, since the result may lie over an argument.
//    Elsewhere no hand-written vector code; the compiler vectorises the fixed-count inner loops.
#include "kernels/arith.h"

#include <immintrin.h>

#include <cfenv>
#include <utility>

#include "kernels/cpuid.h"
#include "memory/ws.h"
#include "scalar/sf.h"

#define ALWAYS_INLINE inline __attribute__((always_inline))


// ---- int32 scalar routines ----

// l + r, or the retry on overflow.
int32_t i32_add_ovf(int32_t l, int32_t r) {
    int32_t z;
    if (__builtin_add_overflow(l, r, &z)) sf_overflow_retry();
    return z;
}

// l − r, or the retry on overflow.
int32_t i32_sub_ovf(int32_t l, int32_t r) {
    int32_t z;
    if (__builtin_sub_overflow(l, r, &z)) sf_overflow_retry();
    return z;
}

// l × r, or the retry on overflow.
int32_t i32_mul_ovf(int32_t l, int32_t r) {
    int32_t z;
    if (__builtin_mul_overflow(l, r, &z)) sf_overflow_retry();
    return z;
}

// ---- int32 vector kernels ----

// a op b with wrapping; the overflow word gathers what op32_bad tests.
template <int OP> ALWAYS_INLINE int32_t op32(int32_t a, int32_t b, uint32_t &ovf) {
    uint32_t ua = (uint32_t)a, ub = (uint32_t)b;
    if constexpr (OP == ARITH_ADD) {
        uint32_t s = ua + ub;
        ovf |= (ua ^ s) & (ub ^ s);
        return (int32_t)s;
    } else if constexpr (OP == ARITH_SUB) {
        uint32_t s = ua - ub;
        ovf |= (ua ^ ub) & (ua ^ s);
        return (int32_t)s;
    } else {
        int64_t p = (int64_t)a * b;
        int32_t lo = (int32_t)p;
        ovf |= (uint32_t)((int32_t)(p >> 32) ^ (lo >> 31));
        return lo;
    }
}

// Whether the gathered overflow word reports an overflow.
template <int OP> ALWAYS_INLINE bool op32_bad(uint32_t ovf) {
    return OP == ARITH_MUL ? ovf != 0 : (ovf >> 31) != 0;
}

// Which side is a singleton.
enum VecForm { VF_VV, VF_LS, VF_RS };

template <int OP, int F>
ALWAYS_INLINE int32_t item32(const int32_t *l, const int32_t *r, int32_t s, int64_t i,
                             uint32_t &ovf) {
    if constexpr (F == VF_VV) return op32<OP>(l[i], r[i], ovf);
    else if constexpr (F == VF_LS) return op32<OP>(s, r[i], ovf);
    else return op32<OP>(l[i], s, ovf);
}

// The count mod 8 top items, from the last down; answers the count of items left (whole
// blocks of 8).
template <int OP, int F>
ALWAYS_INLINE int64_t vec32_top(int64_t n, const int32_t *l, const int32_t *r, int32_t s, int32_t *z) {
    int64_t i = n;
    uint32_t ovf = 0;
    for (int64_t k = n & 7; k > 0; k--) {
        i--;
        z[i] = item32<OP, F>(l, r, s, i, ovf);
    }
    if (op32_bad<OP>(ovf)) sf_overflow_retry();
    return i;
}

template <int OP, int F>
ALWAYS_INLINE void vec32(int64_t n, const int32_t *l, const int32_t *r, int32_t s, int32_t *z) {
    int64_t i = vec32_top<OP, F>(n, l, r, s, z);
    while (i > 0) {
        i -= 8;
        uint32_t o = 0;
        for (int k = 7; k >= 0; k--) z[i + k] = item32<OP, F>(l, r, s, i + k, o);
        if (op32_bad<OP>(o)) sf_overflow_retry();
    }
}

template <int OP, int F>
static void vec32_portable(int64_t n, const int32_t *l, const int32_t *r, int32_t s, int32_t *z) {
    vec32<OP, F>(n, l, r, s, z);
}

#define AVX2_INLINE inline __attribute__((always_inline, target("avx2")))

// Eight lanes of a op b (+ or −) with wrapping; bad gathers the sign rule of op32 in the
// lanes' sign bits.
template <int OP> static AVX2_INLINE __m256i op32x8(__m256i a, __m256i b, __m256i &bad) {
    if constexpr (OP == ARITH_ADD) {
        __m256i v = _mm256_add_epi32(a, b);
        bad = _mm256_or_si256(bad, _mm256_and_si256(_mm256_xor_si256(a, v), _mm256_xor_si256(b, v)));
        return v;
    } else {
        __m256i v = _mm256_sub_epi32(a, b);
        bad = _mm256_or_si256(bad, _mm256_and_si256(_mm256_xor_si256(a, b), _mm256_xor_si256(a, v)));
        return v;
    }
}

static AVX2_INLINE bool lanes_bad(__m256i bad) { return _mm256_movemask_ps(_mm256_castsi256_ps(bad)) != 0; }

// + and − written out in lanes, in vec32's order: the count mod 8 top items, then blocks of 8
// downwards, each block loaded whole before it is stored and tested on its own; × as vec32.
template <int OP, int F>
__attribute__((target("avx2"))) static void vec32_avx2(int64_t n, const int32_t *l,
                                                       const int32_t *r, int32_t s, int32_t *z) {
    if constexpr (OP == ARITH_MUL) {
        vec32<OP, F>(n, l, r, s, z);
    } else {
        int64_t i = vec32_top<OP, F>(n, l, r, s, z);
        const __m256i one = _mm256_set1_epi32(s);
        while (i > 0) {
            i -= 8;
            __m256i a = F == VF_LS ? one : _mm256_loadu_si256((const __m256i *)(l + i));
            __m256i b = F == VF_RS ? one : _mm256_loadu_si256((const __m256i *)(r + i));
            __m256i bad = _mm256_setzero_si256();
            _mm256_storeu_si256((__m256i *)(z + i), op32x8<OP>(a, b, bad));
            if (lanes_bad(bad)) sf_overflow_retry();
        }
    }
}

template <int OP, int F>
static void vec32_run(int64_t n, const int32_t *l, const int32_t *r, int32_t s, int32_t *z) {
    if (cpu_avx2()) vec32_avx2<OP, F>(n, l, r, s, z);
    else vec32_portable<OP, F>(n, l, r, s, z);
}

// The public forms: each a shape of vec32_run.
void i32_vec_add(int64_t n, const int32_t *l, const int32_t *r, int32_t *z) {
    vec32_run<ARITH_ADD, VF_VV>(n, l, r, 0, z);
}
void i32_vec_add(int64_t n, int32_t s, const int32_t *v, int32_t *z) {
    vec32_run<ARITH_ADD, VF_LS>(n, nullptr, v, s, z);
}
void i32_vec_sub(int64_t n, const int32_t *l, const int32_t *r, int32_t *z) {
    vec32_run<ARITH_SUB, VF_VV>(n, l, r, 0, z);
}
void i32_vec_sub(int64_t n, int32_t s, const int32_t *r, int32_t *z) {
    vec32_run<ARITH_SUB, VF_LS>(n, nullptr, r, s, z);
}
void i32_vec_sub(int64_t n, const int32_t *l, int32_t s, int32_t *z) {
    vec32_run<ARITH_SUB, VF_RS>(n, l, nullptr, s, z);
}
void i32_vec_mul(int64_t n, const int32_t *l, const int32_t *r, int32_t *z) {
    vec32_run<ARITH_MUL, VF_VV>(n, l, r, 0, z);
}
void i32_vec_mul(int64_t n, int32_t s, const int32_t *v, int32_t *z) {
    vec32_run<ARITH_MUL, VF_LS>(n, nullptr, v, s, z);
}

// ---- ArithKernelTable ----

template <int T> struct ArithRep;
template <> struct ArithRep<ET_INT8> { typedef int8_t T; };
template <> struct ArithRep<ET_INT16> { typedef int16_t T; };
template <> struct ArithRep<ET_INT32> { typedef int32_t T; };
template <> struct ArithRep<ET_DOUBLE> { typedef double T; };

// The working type: one width above an integer result, double for a double result.
template <int Z> struct ArithWork { typedef int32_t T; };
template <> struct ArithWork<ET_INT32> { typedef int64_t T; };
template <> struct ArithWork<ET_DOUBLE> { typedef double T; };

// + − × in the working type.
template <int OP, class W> ALWAYS_INLINE W arith_op(W a, W b) {
    if constexpr (OP == ARITH_ADD) return a + b;
    else if constexpr (OP == ARITH_SUB) return a - b;
    else return a * b;
}

const int ARITH_RUN = 64;  // items between overflow tests

template <int OP, int SH, int L, int R, int Z>
ALWAYS_INLINE int arith_body(int64_t n, const void *lp, const void *rp, void *zp) {
    typedef typename ArithRep<L>::T LT;
    typedef typename ArithRep<R>::T RT;
    typedef typename ArithRep<Z>::T ZT;
    typedef typename ArithWork<Z>::T W;
    const LT *l = static_cast<const LT *>(lp);
    const RT *r = static_cast<const RT *>(rp);
    ZT *z = static_cast<ZT *>(zp);
    // A singleton side is read once; its index is then always 0.
    const int64_t ls = SH == ARITH_SV ? 0 : 1, rs = SH == ARITH_VS ? 0 : 1;
    if constexpr (Z == ET_DOUBLE) {
        feclearexcept(FE_OVERFLOW);
        for (int64_t i = 0; i < n; i++) z[i] = arith_op<OP, W>((W)l[i * ls], (W)r[i * rs]);
        if (!fetestexcept(FE_OVERFLOW)) return 0;
        feclearexcept(FE_OVERFLOW);
        return 1;
    } else if constexpr (Z == ET_INT32 && OP != ARITH_MUL) {
        // + and − into int32 stay in int32: wrapping arithmetic with the sign rule gathered over
        // a run, so that the loop keeps eight lanes to a vector.
        int64_t i = 0;
        for (; i + ARITH_RUN <= n; i += ARITH_RUN) {
            uint32_t bad = 0;
            for (int k = 0; k < ARITH_RUN; k++)
                z[i + k] = op32<OP>((int32_t)l[(i + k) * ls], (int32_t)r[(i + k) * rs], bad);
            if (op32_bad<OP>(bad)) return 1;
        }
        uint32_t bad = 0;
        for (; i < n; i++) z[i] = op32<OP>((int32_t)l[i * ls], (int32_t)r[i * rs], bad);
        return op32_bad<OP>(bad);
    } else {
        int64_t i = 0;
        for (; i + ARITH_RUN <= n; i += ARITH_RUN) {
            W bad = 0;
            for (int k = 0; k < ARITH_RUN; k++) {
                W v = arith_op<OP, W>((W)l[(i + k) * ls], (W)r[(i + k) * rs]);
                z[i + k] = (ZT)v;
                bad |= v ^ (W)(ZT)v;
            }
            if (bad) return 1;
        }
        W bad = 0;
        for (; i < n; i++) {
            W v = arith_op<OP, W>((W)l[i * ls], (W)r[i * rs]);
            z[i] = (ZT)v;
            bad |= v ^ (W)(ZT)v;
        }
        return bad != 0;
    }
}

template <int OP, int SH, int L, int R, int Z>
static int arith_portable(int64_t n, const void *l, const void *r, void *z) {
    return arith_body<OP, SH, L, R, Z>(n, l, r, z);
}

template <int OP, int SH, int L, int R, int Z>
__attribute__((target("avx2"))) static int arith_avx2(int64_t n, const void *l, const void *r,
                                                      void *z) {
    return arith_body<OP, SH, L, R, Z>(n, l, r, z);
}

// Whole runs of ARITH_RUN items from i on (i left after the last), STREAM storing past the
// caches (z + i 32-byte aligned); 1 when a run overflowed.
template <int OP, int SH, bool STREAM>
static AVX2_INLINE int arith_i32_runs(int64_t &i, int64_t n, const int32_t *l, __m256i lone, const int32_t *r,
                                      __m256i rone, int32_t *z) {
    for (; i + ARITH_RUN <= n; i += ARITH_RUN) {
        __m256i bad = _mm256_setzero_si256();
        for (int k = 0; k < ARITH_RUN; k += 8) {
            __m256i a = SH == ARITH_SV ? lone : _mm256_loadu_si256((const __m256i *)(l + i + k));
            __m256i b = SH == ARITH_VS ? rone : _mm256_loadu_si256((const __m256i *)(r + i + k));
            if constexpr (STREAM) _mm256_stream_si256((__m256i *)(z + i + k), op32x8<OP>(a, b, bad));
            else _mm256_storeu_si256((__m256i *)(z + i + k), op32x8<OP>(a, b, bad));
        }
        if (lanes_bad(bad)) return 1;
    }
    return 0;
}

// int32 + and − of int32 items under AVX2, written out: eight lanes a step (each step loads
// both sides before it stores, so a result over its own argument is safe), the sign rule
// gathered in a vector and tested once a run; the items past the last whole run as in
// arith_body. A large result is written past the caches from its first 32-byte boundary on.
template <int OP, int SH>
__attribute__((target("avx2"))) static int arith_i32_avx2(int64_t n, const void *lp, const void *rp,
                                                          void *zp) {
    const int32_t *l = static_cast<const int32_t *>(lp), *r = static_cast<const int32_t *>(rp);
    int32_t *z = static_cast<int32_t *>(zp);
    const __m256i lone = _mm256_set1_epi32(SH == ARITH_SV ? l[0] : 0);
    const __m256i rone = _mm256_set1_epi32(SH == ARITH_VS ? r[0] : 0);
    const int64_t ls = SH == ARITH_SV ? 0 : 1, rs = SH == ARITH_VS ? 0 : 1;
    int64_t i = 0;
    uint32_t bad = 0;
    if (n * 4 >= KERNEL_STREAM_MIN_BYTES && ((uintptr_t)z & 3) == 0) {
        for (; ((uintptr_t)(z + i) & 31) != 0; i++) z[i] = op32<OP>(l[i * ls], r[i * rs], bad);
        if (op32_bad<OP>(bad)) return 1;
        int ovf = arith_i32_runs<OP, SH, true>(i, n, l, lone, r, rone, z);
        _mm_sfence();
        if (ovf) return 1;
    } else if (arith_i32_runs<OP, SH, false>(i, n, l, lone, r, rone, z)) {
        return 1;
    }
    for (; i < n; i++) z[i] = op32<OP>(l[i * ls], r[i * rs], bad);
    return op32_bad<OP>(bad);
}

// Whether + or − into int32 has an int32 vector side and an int32 or narrower singleton (or
// two int32 vectors): the cases arith_i32_avx2 takes, the singleton widened first.
template <int OP, int SH, int L, int R, int Z> constexpr bool arith_i32_lanes() {
    if (OP == ARITH_MUL || Z != ET_INT32) return false;
    if (SH == ARITH_VV) return L == ET_INT32 && R == ET_INT32;
    return SH == ARITH_SV ? R == ET_INT32 : L == ET_INT32;
}

template <int OP, int SH, int L, int R, int Z>
static int arith_kernel(int64_t n, const void *l, const void *r, void *z) {
    if constexpr (arith_i32_lanes<OP, SH, L, R, Z>()) {
        if (cpu_avx2()) {
            typedef typename ArithRep<SH == ARITH_SV ? L : R>::T S;
            if constexpr (SH == ARITH_VV) return arith_i32_avx2<OP, SH>(n, l, r, z);
            int32_t one = *static_cast<const S *>(SH == ARITH_SV ? l : r);
            if constexpr (SH == ARITH_SV) return arith_i32_avx2<OP, SH>(n, &one, r, z);
            else return arith_i32_avx2<OP, SH>(n, l, &one, z);
        }
    } else {
        if (cpu_avx2()) return arith_avx2<OP, SH, L, R, Z>(n, l, r, z);
    }
    return arith_portable<OP, SH, L, R, Z>(n, l, r, z);
}

// The entry of a cell: the wider operand type, or for the widening shape the next wider type;
// a double result has no widening kernel.
template <int OP, int S, int L, int R> constexpr ArithKernelEntry arith_entry() {
    constexpr int wide = L > R ? L : R;
    constexpr int sh = S & ~ARITH_WIDEN;
    if constexpr (S & ARITH_WIDEN) {
        if constexpr (wide == ET_DOUBLE) return ArithKernelEntry{nullptr, ET_DOUBLE};
        else {
            constexpr int z = wide == ET_INT32 ? ET_DOUBLE : wide + 1;
            return ArithKernelEntry{arith_kernel<OP, sh, L, R, z>, z};
        }
    } else {
        return ArithKernelEntry{arith_kernel<OP, sh, L, R, wide>, wide};
    }
}

template <int OP, int S, int L, size_t... R>
constexpr std::array<ArithKernelEntry, 4> arith_row(std::index_sequence<R...>) {
    return {arith_entry<OP, S, L, (int)R + ET_INT8>()...};
}

template <int OP, int S, size_t... L>
constexpr std::array<std::array<ArithKernelEntry, 4>, 4> arith_square(std::index_sequence<L...>) {
    return {arith_row<OP, S, (int)L + ET_INT8>(std::make_index_sequence<4>())...};
}

// The six shapes of one operation.
template <int OP, size_t... S> constexpr auto arith_shapes(std::index_sequence<S...>) {
    return std::array{arith_square<OP, (int)S>(std::make_index_sequence<4>())...};
}

constinit const ArithKernelCube ArithKernelTable = {
    arith_shapes<ARITH_ADD>(std::make_index_sequence<6>()),
    arith_shapes<ARITH_SUB>(std::make_index_sequence<6>()),
    arith_shapes<ARITH_MUL>(std::make_index_sequence<6>()),
};

// Macros end with the file: a unity batch compiles the next files after it.
#undef ALWAYS_INLINE
#undef AVX2_INLINE
