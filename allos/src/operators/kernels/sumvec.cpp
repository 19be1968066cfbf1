// Exact vector sums: util_sum_vector and the 128-bit integer sums behind it.
//
// Plan:
//  - Integers of 1, 2 and 4 bytes are added exactly into a signed 128-bit total, so that no
//    item needs an overflow test. Vectors longer than SimdSumThresholds go to simd_sum_i8,
//    _i16 and _i32 (SSE2, the x86-64 baseline, so there is no feature test): int8 items are
//    biased to unsigned and added eight at a time by PSADBW into 64-bit lanes, the bias taken
//    off at the end; int16 items are added in pairs by PMADDWD into 32-bit lanes, widened
//    every 65520 items; int32 items are sign-extended into eight 64-bit lanes (a fixed count
//    the compiler vectorises, compiled again for AVX2, which runs when the processor feature
//    words allow), widened every 4294967288 items. Shorter vectors take a plain loop into the same 128-bit total.
//  - The total is delivered as int32 when its magnitude is at most 2147483647, else by ⎕FR:
//    a double (a total beyond 64 bits as its upper 80 bits scaled by 2^48 plus its lower 48
//    bits) or a decimal (high × 2^64 + low, in the thread's decimal context).
//  - Booleans: the count of 1 bits (bitcount_range), delivered as the integers are.
//  - Doubles are added in order from the first item (⎕FR 645), or each converted through its
//    shortest decimal digits and added in decimal (1287); complex numbers part by part in
//    double; decimals in decimal (1287) or each converted to the nearest double and added in
//    double (645), a conversion beyond the double range raising the overflow flag.
//  - Empty vectors: the int32 0 for Booleans and integers, the double 0 for doubles (whatever
//    ⎕FR), the complex 0, and for decimals the decimal 0 (1287) or the double 0 (645).
#include "operators/kernels/sumvec.h"

#include <immintrin.h>

#include <cmath>
#include <cstring>

#include "decimal/decimal.h"
#include "kernels/cpuid.h"
#include "memory/bits.h"
#include "memory/convert.h"
#include "memory/util.h"
#include "memory/ws.h"

int64_t SimdSumThresholds[3] = {15, 7, 3};

typedef __int128 Int128;

#define ALWAYS_INLINE inline __attribute__((always_inline))

// Stores a 128-bit total at an address that may not be aligned.
static inline void store_total(void *total, Int128 t) { memcpy(total, &t, sizeof t); }

// The two 64-bit lanes of v added.
static inline int64_t lanes_sum_i64(__m128i v) {
    int64_t l[2];
    memcpy(l, &v, sizeof l);
    return l[0] + l[1];
}

// Sum of int8 items: PSADBW over the items biased by 128.
void simd_sum_i8(int64_t n, const int8_t *data, void *total) {
    const __m128i bias = _mm_set1_epi8((char)0x80), zero = _mm_setzero_si128();
    __m128i acc = zero;
    int64_t i = 0;
    for (; i + 16 <= n; i += 16) {
        __m128i x = _mm_xor_si128(_mm_loadu_si128((const __m128i *)(data + i)), bias);
        acc = _mm_add_epi64(acc, _mm_sad_epu8(x, zero));
    }
    Int128 t = (Int128)lanes_sum_i64(acc) - (Int128)128 * i;
    for (; i < n; i++) t += data[i];
    store_total(total, t);
}

// Sum of int16 items: PMADDWD pairs into 32-bit lanes, widened every block.
void simd_sum_i16(int64_t n, const int16_t *data, void *total) {
    const int64_t BLOCK = 65520;  // 8190 steps of 8 items: a lane stays within 2^31
    const __m128i ones = _mm_set1_epi16(1), zero = _mm_setzero_si128();
    Int128 t = 0;
    int64_t i = 0;
    while (n - i >= 8) {
        int64_t end = n - i > BLOCK ? i + BLOCK : n - (n - i) % 8;
        __m128i acc = zero;
        for (; i < end; i += 8)
            acc = _mm_add_epi32(
                acc, _mm_madd_epi16(_mm_loadu_si128((const __m128i *)(data + i)), ones));
        __m128i sign = _mm_srai_epi32(acc, 31);
        t += lanes_sum_i64(
            _mm_add_epi64(_mm_unpacklo_epi32(acc, sign), _mm_unpackhi_epi32(acc, sign)));
    }
    for (; i < n; i++) t += data[i];
    store_total(total, t);
}

// Sum of int32 items: eight 64-bit lanes, each adding every eighth item sign-extended, widened
// into the total every BLOCK items (whole steps of 8). A fixed count of lanes, which the
// compiler turns into vector lanes: SSE2 unpacks in the portable form, VPMOVSXDQ under AVX2.
const int SUM_LANES = 8;

template <int64_t BLOCK> static ALWAYS_INLINE void sum_i32_body(int64_t n, const int32_t *data, void *total) {
    static_assert(BLOCK % SUM_LANES == 0, "whole steps to a block");
    Int128 t = 0;
    int64_t i = 0;
    while (n - i >= SUM_LANES) {
        int64_t end = n - i > BLOCK ? i + BLOCK : n - (n - i) % SUM_LANES;
        int64_t lane[SUM_LANES] = {};
        for (; i < end; i += SUM_LANES)
            for (int k = 0; k < SUM_LANES; k++) lane[k] += data[i + k];
        for (int k = 0; k < SUM_LANES; k++) t += lane[k];
    }
    for (; i < n; i++) t += data[i];
    store_total(total, t);
}

template <int64_t BLOCK> static void sum_i32_portable(int64_t n, const int32_t *data, void *total) {
    sum_i32_body<BLOCK>(n, data, total);
}

template <int64_t BLOCK>
__attribute__((target("avx2"))) static void sum_i32_avx2(int64_t n, const int32_t *data, void *total) {
    sum_i32_body<BLOCK>(n, data, total);
}

template <int64_t BLOCK> void simd_sum_i32_block(int64_t n, const int32_t *data, void *total) {
    if (cpu_avx2()) sum_i32_avx2<BLOCK>(n, data, total);
    else sum_i32_portable<BLOCK>(n, data, total);
}
template void simd_sum_i32_block<SIMD_SUM_BLOCK_I32>(int64_t, const int32_t *, void *);
template void simd_sum_i32_block<SIMD_SUM_TEST_BLOCK>(int64_t, const int32_t *, void *);
template void simd_sum_i32_block<2 * SIMD_SUM_TEST_BLOCK>(int64_t, const int32_t *, void *);

void simd_sum_i32(int64_t n, const int32_t *data, void *total) {
    simd_sum_i32_block<SIMD_SUM_BLOCK_I32>(n, data, total);
}

// The exact total of a short integer vector, or of a long one through the simd sums.
template <class T>
static Int128 int_total(int64_t n, const T *data, int64_t threshold,
                        void (*simd)(int64_t, const T *, void *)) {
    Int128 t = 0;
    if (n > threshold) {
        simd(n, data, &t);
        return t;
    }
    for (int64_t i = 0; i < n; i++) t += data[i];
    return t;
}

// t as a decimal: high × 2^64 + low when it does not fit 64 bits.
static void total_to_dec(Int128 t, decQuad *out) {
    if (t >= INT64_MIN && t <= INT64_MAX) {
        dec_from_int64(out, (int64_t)t);
        return;
    }
    decContext *ctx = dec_context();
    decQuad high, low, two32, two64;
    dec_from_int64(&high, (int64_t)(t >> 64));
    dec_from_uint64(&low, (uint64_t)t);
    dec_from_uint64(&two32, (uint64_t)1 << 32);
    decQuadMultiply(&two64, &two32, &two32, ctx);
    decQuadMultiply(out, &high, &two64, ctx);
    decQuadAdd(out, out, &low, ctx);
}

// Delivers an exact total: int32 when it fits with room for its negation, else by ⎕FR.
static int deliver_total(Int128 t, void *result) {
    if (t >= -(Int128)INT32_MAX && t <= INT32_MAX) {
        int32_t v = (int32_t)t;
        memcpy(result, &v, sizeof v);
        return ET_INT32;
    }
    if (quad_fr() == 1287) {
        total_to_dec(t, static_cast<decQuad *>(result));
        return ET_DEC128;
    }
    double d;
    if (t >= INT64_MIN && t <= INT64_MAX) d = (double)(int64_t)t;
    else d = std::ldexp((double)(t >> 48), 48) + (double)(int64_t)(t & (((Int128)1 << 48) - 1));
    memcpy(result, &d, sizeof d);
    return ET_DOUBLE;
}

// A double result.
static int deliver_double(double d, void *result) {
    memcpy(result, &d, sizeof d);
    return ET_DOUBLE;
}

// Sum of a double vector, in double or in decimal.
static int sum_doubles(int64_t n, const double *x, void *result) {
    if (n > 0 && quad_fr() == 1287) {
        decContext *ctx = dec_context();
        decQuad acc, item;
        decQuadZero(&acc);
        for (int64_t i = 0; i < n; i++)
            decQuadAdd(&acc, &acc, dec_from_double_any(&item, x[i]), ctx);
        memcpy(result, &acc, sizeof acc);
        return ET_DEC128;
    }
    double s = 0;
    for (int64_t i = 0; i < n; i++) s += x[i];
    return deliver_double(s, result);
}

// Sum of a decimal vector, in decimal or in double.
static int sum_decimals(int64_t n, const decQuad *x, void *result) {
    if (quad_fr() == 1287) {
        decContext *ctx = dec_context();
        decQuad acc;
        decQuadZero(&acc);
        for (int64_t i = 0; i < n; i++) decQuadAdd(&acc, &acc, &x[i], ctx);
        memcpy(result, &acc, sizeof acc);
        return ET_DEC128;
    }
    double s = 0;
    for (int64_t i = 0; i < n; i++) s += dec_to_double_unchecked(&x[i]);
    return deliver_double(s, result);
}

// The sum of a simple vector's items in its narrowest fitting representation.
int util_sum_vector(int type, int64_t n, const void *data, void *result) {
    const int64_t *limit = SimdSumThresholds;
    switch (type) {
    case ET_BOOL: {
        uint64_t ones = bitcount_range(static_cast<const uint64_t *>(data), 0, (uint64_t)n);
        return deliver_total((Int128)ones, result);
    }
    case ET_INT8:
        return deliver_total(
            int_total(n, static_cast<const int8_t *>(data), limit[0], simd_sum_i8), result);
    case ET_INT16:
        return deliver_total(
            int_total(n, static_cast<const int16_t *>(data), limit[1], simd_sum_i16), result);
    case ET_INT32:
        return deliver_total(
            int_total(n, static_cast<const int32_t *>(data), limit[2], simd_sum_i32), result);
    case ET_DOUBLE: return sum_doubles(n, static_cast<const double *>(data), result);
    case ET_COMPLEX: {
        const double *x = static_cast<const double *>(data);
        double z[2] = {0, 0};
        for (int64_t i = 0; i < n; i++) z[0] += x[2 * i], z[1] += x[2 * i + 1];
        memcpy(result, z, sizeof z);
        return ET_COMPLEX;
    }
    case ET_DEC128: return sum_decimals(n, static_cast<const decQuad *>(data), result);
    default: return 0;
    }
}

// Macros end with the file: a unity batch compiles the next files after it.
#undef ALWAYS_INLINE
