// Bit strings stored most significant bit first: bit k of a string is 0x80 >> (k mod 8) of
// byte k div 8.
#pragma once

#include <cstdint>

// While more than 7 items remain of n (n >= 8), turns each byte of in into eight bytes of 0
// or 1 at out, most significant bit first; answers the items left (0-7). The first needs BMI2
// (callers test cpu_features); the second is the portable table path, with the same results.
int64_t bits_to_bytes_pdep(uint8_t *out, const uint8_t *in, int64_t n);
int64_t bits_to_bytes_table(uint8_t *out, const uint8_t *in, int64_t n);

// Copies n bits from src, starting at bit sbit (0-7) of its first byte, to dst, starting at
// bit dbit (0-7); destination bits outside the n are left as they were. The two strings must
// not overlap. Reads no source byte that holds none of the n bits.
void bitfield_copy(uint8_t *dst, int dbit, const uint8_t *src, int sbit, int64_t n);

// Sets (value 1) or clears (value 0) n bits of dst from bit dbit (0-7) of its first byte.
void bitfield_fill(uint8_t *dst, int dbit, int value, int64_t n);
