// Bit-string kernels: unpacking bits into bytes, copying and filling bit fields.
//
// Plan:
//  - bits_to_bytes_pdep: one PDEP per source byte deposits its bits into the low bit of eight
//    bytes (bit 0 into the lowest); a byte swap then puts the most significant bit first. It
//    is compiled for BMI2 alone through a target attribute, so the rest of the build needs no
//    -mbmi2, and only callers that found BMI2 in cpu_features reach it.
//  - bits_to_bytes_table: the same through a 256-entry table of 8-byte patterns.
//  - bitfield_copy: when both strings start at the same bit, the whole bytes between the
//    ragged ends are one memcpy; otherwise each destination byte (and, in the middle, eight of
//    them at once through big-endian 64-bit words) is taken from two neighbouring source
//    bytes. Ragged ends are merged under a mask.
//  - bitfield_fill: ragged ends under a mask, memset between.
#include "bits.h"

#include <immintrin.h>

#include <array>
#include <cstring>

// Byte b as eight bytes of 0 or 1, most significant bit in the lowest address.
static constexpr std::array<uint64_t, 256> bit_bytes_table() {
    std::array<uint64_t, 256> t{};
    for (unsigned b = 0; b < 256; b++)
        for (int k = 0; k < 8; k++)
            if (b & (0x80u >> k)) t[b] |= (uint64_t)1 << (8 * k);
    return t;
}
static constexpr std::array<uint64_t, 256> BitBytesTable = bit_bytes_table();

// Whole bytes of bits to bytes of 0 and 1 with PDEP; answers the items left.
__attribute__((target("bmi2"))) int64_t bits_to_bytes_pdep(uint8_t *out, const uint8_t *in,
                                                             int64_t n) {
    for (; n > 7; n -= 8, out += 8) {
        uint64_t w = __builtin_bswap64(_pdep_u64(*in++, 0x0101010101010101));
        memcpy(out, &w, 8);
    }
    return n;
}

// Whole bytes of bits to bytes of 0 and 1 through the table; answers the items left.
int64_t bits_to_bytes_table(uint8_t *out, const uint8_t *in, int64_t n) {
    for (; n > 7; n -= 8, out += 8) memcpy(out, &BitBytesTable[*in++], 8);
    return n;
}

// k (1-8) bits of s from bit position pos, right-aligned.
static inline unsigned take_bits(const uint8_t *s, int64_t pos, int k) {
    const uint8_t *b = s + (pos >> 3);
    int off = (int)(pos & 7);
    unsigned mask = (1u << k) - 1;
    if (off + k <= 8) return (unsigned)(b[0] >> (8 - off - k)) & mask;
    return ((unsigned)(b[0] << 8 | b[1]) >> (16 - off - k)) & mask;
}

// Stores k (1-8) right-aligned bits v into *d from bit dbit (dbit + k <= 8).
static inline void put_bits(uint8_t *d, int dbit, int k, unsigned v) {
    unsigned shift = (unsigned)(8 - dbit - k);
    unsigned mask = ((1u << k) - 1) << shift;
    *d = (uint8_t)((*d & ~mask) | (v << shift));
}

// Eight bytes as a big-endian word, so that bit strings shift as numbers.
static inline uint64_t load_be64(const uint8_t *p) {
    uint64_t w;
    memcpy(&w, p, 8);
    return __builtin_bswap64(w);
}

// Copies n bits between two bit positions.
void bitfield_copy(uint8_t *dst, int dbit, const uint8_t *src, int sbit, int64_t n) {
    if (n <= 0) return;
    int64_t pos = sbit;
    if (dbit) {
        int k = n < 8 - dbit ? (int)n : 8 - dbit;
        put_bits(dst++, dbit, k, take_bits(src, pos, k));
        pos += k;
        n -= k;
    }
    const uint8_t *s = src + (pos >> 3);
    int off = (int)(pos & 7);
    int64_t whole = n >> 3;
    if (off == 0) {
        memcpy(dst, s, (size_t)whole);
        dst += whole;
        s += whole;
    } else {
        // Eight destination bytes need the nine source bytes s[0..8], all inside the run.
        for (; whole >= 8; whole -= 8, s += 8, dst += 8) {
            uint64_t w = load_be64(s) << off | (uint64_t)(s[8] >> (8 - off));
            w = __builtin_bswap64(w);
            memcpy(dst, &w, 8);
        }
        for (; whole > 0; whole--, s++) *dst++ = (uint8_t)(s[0] << off | s[1] >> (8 - off));
    }
    n &= 7;
    if (n) put_bits(dst, 0, (int)n, take_bits(s, off, (int)n));
}

// Sets or clears n bits from a bit position.
void bitfield_fill(uint8_t *dst, int dbit, int value, int64_t n) {
    if (n <= 0) return;
    unsigned ones = value ? 0xFF : 0;
    if (dbit) {
        int k = n < 8 - dbit ? (int)n : 8 - dbit;
        put_bits(dst++, dbit, k, ones >> (8 - k));
        n -= k;
    }
    memset(dst, (int)ones, (size_t)(n >> 3));
    dst += n >> 3;
    if (n & 7) put_bits(dst, 0, (int)(n & 7), ones >> (8 - (n & 7)));
}
