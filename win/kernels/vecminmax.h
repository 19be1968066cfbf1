// Vector minimum and maximum of integer runs in 16-byte steps.
//
// Routines: one direction (vec_min_i8, vec_max_i8, vec_min_i8_biased, vec_max_i8_biased,
// vec_min_i16, vec_max_i16, vec_min_i32, vec_max_i32) and both (simd_minmax_u8, simd_minmax_i8,
// simd_minmax_i16, simd_minmax_u16, simd_minmax_i32, simd_minmax_u32), baseline and SSE4.1 forms.
#pragma once

#include <cstdint>

// One direction, n items (at least 16 bytes of them): the first block read unaligned, then the
// aligned blocks, the last block read so that it ends at the last item. vec_min_i8, vec_max_i8
// and the int32 forms need SSE4.1; the biased byte forms work on sign-flipped bytes with the
// unsigned byte minimum and maximum that every x86-64 processor has; the int16 forms need
// nothing beyond the baseline.
int vec_min_i8(const int8_t *data, int64_t n);
int vec_max_i8(const int8_t *data, int64_t n);
int vec_min_i8_biased(const int8_t *data, int64_t n);
int vec_max_i8_biased(const int8_t *data, int64_t n);
int vec_min_i16(const int16_t *data, int64_t n);
int vec_max_i16(const int16_t *data, int64_t n);
int vec_min_i32(const int32_t *data, int64_t n);
int vec_max_i32(const int32_t *data, int64_t n);

// Both directions at once, n ≥ 16 items, the extremes written in the item's own type. The u8
// and i16 forms run on the baseline; i8, u16, i32 and u32 need SSE4.1.
void simd_minmax_u8(int64_t n, const void *data, void *min, void *max);
void simd_minmax_i8(int64_t n, const void *data, void *min, void *max);
void simd_minmax_i16(int64_t n, const void *data, void *min, void *max);
void simd_minmax_u16(int64_t n, const void *data, void *min, void *max);
void simd_minmax_i32(int64_t n, const void *data, void *min, void *max);
void simd_minmax_u32(int64_t n, const void *data, void *min, void *max);
