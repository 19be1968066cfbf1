// Minimum and maximum scans: the range of a simple vector (minmax_scan) and the single-direction
// minimum and maximum routines of the reductions, the scalar kernels of ⌊ ⌈ and encode.
//
// Routines: minmax_scan; simd_min_…, simd_max_…, min_by_type with their vector thresholds
// (vector_thresholds).
#pragma once

#include <cstdint>

// The smallest and largest of n ≥ 1 items of a simple vector, written in the item's own
// representation: unsigned 8-bit (types 0 and 7), signed 8-bit (2, and any type not listed),
// signed 16-bit (3), unsigned 16-bit (8), signed 32-bit (4), unsigned 32-bit (9), double (5;
// a NaN never replaces the running value). 16 items or more take the vector kernels where the
// processor has them.
void minmax_scan(int type, int64_t n, const void *data, void *min, void *max);

// Item counts above which the single-direction routines take their vector kernels, derived from
// the processor feature words whenever they are asked for (so a test that switches the words
// chooses as the program would): int8 15, int16 7, double 1 always, int32 3 with SSE4.1 (else
// never); native_i8 tells whether the int8 minimum uses the signed byte instruction of SSE4.1.
struct VectorThresholds {
    int64_t i8, i16, i32, f64;
    bool native_i8;
};
VectorThresholds vector_thresholds();

// The minimum or maximum of n ≥ 1 items (data, n), in the item's type.
int simd_min_i8(const int8_t *data, int64_t n);
int simd_max_i8(const int8_t *data, int64_t n);
int simd_min_i16(const int16_t *data, int64_t n);
int simd_max_i16(const int16_t *data, int64_t n);
int simd_min_i32(const int32_t *data, int64_t n);
int simd_max_i32(const int32_t *data, int64_t n);
double simd_min_f64(const double *data, int64_t n);
double simd_max_f64(const double *data, int64_t n);
// The minimum of int16 (type 3), int32 (type 4) or otherwise int8 items, sign-extended.
int min_by_type(int type, int64_t n, const void *data);
