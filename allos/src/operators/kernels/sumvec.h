// Exact sums of simple numeric vectors: the 128-bit integer sums (simd_sum_) and
// util_sum_vector, which delivers a vector's sum in the narrowest representation that holds it.
//
// Routines: util_sum_vector (int32, double, complex or decimal by ⎕FR) and the SSE2 sums
// simd_sum_i8, simd_sum_i16, simd_sum_i32 with SimdSumThresholds.
#pragma once

#include <cstdint>

// The item counts above which util_sum_vector sums int8, int16 and int32 vectors through the
// simd_sum_ routines; [type − ET_INT8], 15, 7 and 3 at start-up.
extern int64_t SimdSumThresholds[3];

// The int32 items simd_sum_i32 adds in 64-bit lanes before it widens the block total: the
// most that cannot overflow, a multiple of the 8 items of a step.
const int64_t SIMD_SUM_BLOCK_I32 = 4294967288;
// A block the tests take (with its double) so that short vectors cross block edges.
const int64_t SIMD_SUM_TEST_BLOCK = 8;

// The exact signed 128-bit sum of n items, stored at total (16 bytes, no alignment assumed).
void simd_sum_i8(int64_t n, const int8_t *data, void *total);
void simd_sum_i16(int64_t n, const int16_t *data, void *total);
void simd_sum_i32(int64_t n, const int32_t *data, void *total);
// simd_sum_i32 with the block as a parameter: SIMD_SUM_BLOCK_I32, SIMD_SUM_TEST_BLOCK or
// twice it.
template <int64_t BLOCK> void simd_sum_i32_block(int64_t n, const int32_t *data, void *total);

// The sum of n items of element type type at data, written at result (16 bytes, aligned for a
// decimal): answers its element type, ET_INT32 (in the first 4 bytes) when the sum is a whole
// number of magnitude at most 2147483647, else ET_DOUBLE, ET_COMPLEX or ET_DEC128 as ⎕FR and
// the items ask; 0 for a type it does not sum (characters, nested, int64, rational), the
// caller then taking its own path. ⎕FR is read only when the answer depends on it (DOMAIN
// ERROR for a value that is neither 645 nor 1287). Booleans are packed bits from item 0.
// A decimal item beyond the double range summed under ⎕FR 645 raises the processor's overflow
// flag for the caller's floating-point check.
int util_sum_vector(int type, int64_t n, const void *data, void *result);
