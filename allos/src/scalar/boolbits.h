// Bit helpers shared by the Boolean reductions and scans (bool_reduce.cpp, bool_scan.cpp):
// rows and cells of packed Boolean data read at any bit position, counts stored by type.
//
// Prefix sf_bits_; also the first stop item.
#pragma once

#include <cstdint>

#include "structural/bitstream.h"

// The narrowest integer type for counts up to n (double beyond int32).
int sf_bits_count_type(int64_t n);
// Stores count v as item i of an int8, int16, int32 or double vector.
void sf_bits_store_count(void *out, int type, int64_t i, uint64_t v);
// The ones among the n bits of x from bit p.
uint64_t sf_bits_ones(const uint8_t *x, int64_t p, int64_t n);
// The index (from p) of the first of the n bits of x from bit p equal to want; n when none.
int64_t sf_bits_first(const uint8_t *x, int64_t p, int64_t n, int want);
// The c bits of x from bit p into words w (item 0 at bit 63 of w[0]), the rest zero.
void sf_bits_cell(const uint8_t *x, int64_t p, int64_t c, uint64_t *w);
// Appends the c bits held in words w.
void sf_bits_put_cell(BitOut *o, const uint64_t *w, int64_t c);
