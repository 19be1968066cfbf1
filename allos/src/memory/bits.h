// Bit strings stored most significant bit first: bit k of a string is 0x80 >> (k mod 8) of
// byte k div 8.
//
// Routines: bitvec_expand_bytes_bmi2 (BMI2) and bits_to_bytes_table; bitfield_copy (overlap
// allowed), bitfield_swap, bitfield_fill; the counts bit_popcount64, bitcount_range_popcnt
// (POPCNT), bitcount_range_swar, bitcount_range_vector (over the vector counts of
// win/kernels/popcount), bitcount_range (the widest form) and PopCountTable; the counts of x f y
// over words for the ten Boolean functions (bitvec_count_fn, bitvec_count_fn_listed and their
// _popcnt forms); the search bitvec_find_first with LeadZeroTable; the next 1 bit by words or by
// bytes (bitvec_next_one_words, bitvec_next_one_bytes).
#pragma once

#include <array>
#include <cstdint>

// While more than 7 items remain of n (n >= 8), turns each byte of in into eight bytes of 0
// or 1 at out, most significant bit first; answers the items left (0-7). The first needs BMI2
// (callers test cpu_features); the second is the portable table path, with the same results.
int64_t bitvec_expand_bytes_bmi2(uint8_t *out, const uint8_t *in, int64_t n);
int64_t bits_to_bytes_table(uint8_t *out, const uint8_t *in, int64_t n);
// Entry i: the 8 items of the byte value i as 8 bytes of 0 or 1 in memory order (bit 7 first);
// added to 8 counter bytes it counts 8 items at once.
extern const std::array<uint64_t, 256> ByteExpandTable;

// Copies n bits from src, starting at bit sbit (0-7) of its first byte, to dst, starting at
// bit dbit (0-7); destination bits outside the n are left as they were. The two strings may
// overlap (in place, as memmove). Reads no source byte that holds none of the n bits.
void bitfield_copy(uint8_t *dst, int dbit, const uint8_t *src, int sbit, int64_t n);

// Exchanges n bits of a, from bit abit (0-7) of its first byte, with n bits of b from bit bbit;
// the two ranges must not overlap. Every other bit stays as it was.
void bitfield_swap(uint8_t *a, int abit, uint8_t *b, int bbit, int64_t n);

// Sets (value 1) or clears (value 0) n bits of dst from bit dbit (0-7) of its first byte.
void bitfield_fill(uint8_t *dst, int dbit, int value, int64_t n);

// ---- Bit counting ----
// Bit vectors are read as 64-bit words in memory order (little-endian): item 0 of a word is
// bit 7 of its first byte, so a byte swap puts it in bit 63. Counting a whole word needs no
// swap; only the ragged head and tail words are swapped and shifted.

const uint32_t CPU1C_POPCNT = 1u << 23;  // CPUID leaf 1 ECX: the POPCNT instruction

// Entry i: the number of 1 bits of the byte value i.
extern const std::array<uint8_t, 256> PopCountTable;

// The number of 1 bits of w (0-64): POPCNT when the feature words report it, else the table.
int bit_popcount64(uint64_t w);

// The number of 1 bits among the n items that start at item offset (0-63) of the word at
// words; n may be 0. Reads only words that hold some of the n items. The first form needs
// POPCNT (callers test the feature words), the second is portable; both answer alike.
uint64_t bitcount_range_popcnt(const uint64_t *words, int offset, uint64_t n);
uint64_t bitcount_range_swar(const uint64_t *words, int offset, uint64_t n);
// The same with the whole words counted by count_words (popcount_words_avx2 or _avx512, which
// the caller has tested the feature words for).
uint64_t bitcount_range_vector(const uint64_t *words, int offset, uint64_t n,
                               uint64_t (*count_words)(const uint64_t *, uint64_t));
// The widest form the feature words allow: AVX-512, AVX2, POPCNT, else bit slicing.
uint64_t bitcount_range(const uint64_t *words, int offset, uint64_t n);

// The number of 1 bits of x f y, f the Boolean dyadic function of TokenCode fn (15 ∨, 16 ∧,
// 17 ⍱, 18 ⍲, 19 <, 20 ≤, 21 =, 22 ≥, 23 >, 24 ≠; any other code counts 0), over nwords whole
// 64-bit words of x and y and, when drop (0-63) is not 0, the first 64 − drop items of the
// word after them (read only as far as the bytes that hold those items). x may start at any
// byte. The count form tests POPCNT at each call and hands over to the _popcnt form.
uint64_t bitvec_count_fn(int fn, uint64_t nwords, const uint8_t *x, const uint8_t *y, int drop);
uint64_t bitvec_count_fn_popcnt(int fn, uint64_t nwords, const uint8_t *x, const uint8_t *y,
                                int drop);
// The same over only the whole words whose indices stand in list (nlist of them), with the
// tail word (when drop is not 0) at word index tail.
uint64_t bitvec_count_fn_listed(int fn, uint64_t tail, const uint8_t *x, const uint8_t *y,
                                int drop, uint64_t nlist, const uint64_t *list);
uint64_t bitvec_count_fn_listed_popcnt(int fn, uint64_t tail, const uint8_t *x, const uint8_t *y,
                                       int drop, uint64_t nlist, const uint64_t *list);

// ---- Searching ----

// Entry i: the number of 0 bits before the first 1 bit of the byte value i from bit 7 (8 for 0).
extern const std::array<uint8_t, 256> LeadZeroTable;

// The index of the first of n bits, at or after bit start, whose value is bit (0 or 1); n when
// there is none. Reads only bytes that hold some of the bits from start to n.
int64_t bitvec_find_first(int64_t n, const uint8_t *data, int bit, int64_t start);
// The index of the first 1 bit at or after bit pos (pos >= 0) of the first nwords 64-bit words
// (or nbytes bytes) at bits; 64 × nwords (8 × nbytes) when there is none. The callers cap it at
// the string's length, whose trailing bits may be set. Words step 64 bits at a time, for sparse
// 1 bits; bytes 8 at a time, for dense ones. The words form reads whole 8-byte words (array
// data is padded to them).
int64_t bitvec_next_one_words(int64_t nwords, const uint8_t *bits, int64_t pos);
int64_t bitvec_next_one_bytes(int64_t nbytes, const uint8_t *bits, int64_t pos);
