// Bit-string kernels: unpacking bits into bytes, copying and filling bit fields.
//
// Plan:
//  - bitvec_expand_bytes_bmi2: one PDEP per source byte deposits its bits into the low bit of eight
//    bytes (bit 0 into the lowest); a byte swap then puts the most significant bit first. It
//    is compiled for BMI2 alone through a target attribute, so the rest of the build needs no
//    -mbmi2, and only callers that found BMI2 in cpu_features reach it.
//  - bits_to_bytes_table: the same through a 256-entry table of 8-byte patterns.
//  - bitfield_copy: when both strings start at the same bit, the whole bytes between the
//    ragged ends are one memmove; otherwise each destination byte (and, in the middle, eight
//    of them at once through big-endian 64-bit words) is taken from two neighbouring source
//    bytes. Ragged ends are merged under a mask. The copy runs from low to high addresses,
//    or from high to low when the destination lies inside the source after its start, so
//    that every source bit is read before a store can reach it (overlap is allowed).
//  - bitfield_swap: slices of at most 4096 bits go through a stack buffer with three copies.
//  - bitfield_fill: ragged ends under a mask, memset between.
//  - Counting: bitcount_range_popcnt counts whole words with POPCNT (compiled for it alone
//    through a target attribute, reached only when cpu_features reports it);
//    bitcount_range_swar adds the byte lanes of 31 words at a time by bit slicing (a lane then
//    holds at most 248) and folds them once per group. Head and tail words are byte-swapped
//    and shifted so that bits outside the range never count. bitcount_range takes, from 512
//    bits on, the vector counts of win/kernels/popcount (AVX-512 VPOPCNTQ, else AVX2), below
//    that and without them POPCNT, and bit slicing where even POPCNT is missing.
//  - Counts of x f y (bitvec_count_fn): one template per Boolean function, instantiated for
//    POPCNT (compiled for it alone) and for the byte table, chosen by a table indexed by the
//    function and the feature bit; the whole words are counted as loaded, the tail word is
//    assembled from the bytes that hold items, byte-swapped and shifted. The listed forms run
//    the same body over the word indices of a list.
//  - bitvec_find_first: the ragged head bit by bit, whole 8-byte words skipped while they hold
//    nothing wanted, then whole bytes through LeadZeroTable, then the ragged tail.
//  - bitvec_next_one_words and _bytes: the bits before the position are masked off its word
//    or byte, then one big-endian word (count leading zeros) or one byte (LeadZeroTable) is
//    looked at per step. Words win when the 1 bits are far apart, bytes when they are close.
#include "memory/bits.h"

#include "kernels/cpuid.h"
#include "kernels/popcount.h"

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
constexpr std::array<uint64_t, 256> ByteExpandTable = bit_bytes_table();

// Whole bytes of bits to bytes of 0 and 1 with PDEP; answers the items left.
__attribute__((target("bmi2"))) int64_t bitvec_expand_bytes_bmi2(uint8_t *out, const uint8_t *in,
                                                             int64_t n) {
    for (; n > 7; n -= 8, out += 8) {
        uint64_t w = __builtin_bswap64(_pdep_u64(*in++, 0x0101010101010101));
        memcpy(out, &w, 8);
    }
    return n;
}

// Whole bytes of bits to bytes of 0 and 1 through the table; answers the items left.
int64_t bits_to_bytes_table(uint8_t *out, const uint8_t *in, int64_t n) {
    for (; n > 7; n -= 8, out += 8) memcpy(out, &ByteExpandTable[*in++], 8);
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

// Copies n bits from low to high addresses: safe when the destination starts at or before
// the source.
static void bitfield_copy_up(uint8_t *dst, int dbit, const uint8_t *src, int sbit, int64_t n) {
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
        memmove(dst, s, (size_t)whole);
        dst += whole;
        s += whole;
    } else {
        // Eight destination bytes need the nine source bytes s[0..8], all inside the run; the
        // stores land at or below s, on bytes already read.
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

// Copies n bits from high to low addresses: safe when the destination starts after the
// source. Positions are bit offsets from dst and src; every store lands at or above the
// destination end that is left, which lies above every source bit still to be read.
static void bitfield_copy_down(uint8_t *dst, int dbit, const uint8_t *src, int sbit, int64_t n) {
    int64_t de = dbit + n, se = sbit + n;  // end positions, exclusive
    if (de & 7) {
        int k = n < (de & 7) ? (int)n : (int)(de & 7);
        put_bits(dst + ((de - 1) >> 3), (int)((de - k) & 7), k, take_bits(src, se - k, k));
        de -= k;
        se -= k;
        n -= k;
    }
    int off = (int)(se & 7);
    int64_t whole = n >> 3;
    uint8_t *d = dst + (de >> 3);  // one past the next destination byte
    if (off == 0) {
        memmove(d - whole, src + (se >> 3) - whole, (size_t)whole);
        d -= whole;
        se -= whole * 8;
    } else {
        // Eight destination bytes from the 64 bits before se: source bytes a … a+8.
        for (; whole >= 8; whole -= 8, se -= 64, d -= 8) {
            const uint8_t *s = src + ((se - 64) >> 3);
            uint64_t w = load_be64(s) << off | (uint64_t)(s[8] >> (8 - off));
            w = __builtin_bswap64(w);
            memcpy(d - 8, &w, 8);
        }
        for (; whole > 0; whole--, se -= 8) {
            const uint8_t *s = src + ((se - 8) >> 3);
            *--d = (uint8_t)(s[0] << off | s[1] >> (8 - off));
        }
    }
    n &= 7;
    if (n) put_bits(d - 1, 8 - (int)n, (int)n, take_bits(src, se - n, (int)n));
}

// Copies n bits between two bit positions, in the direction that overlap allows.
void bitfield_copy(uint8_t *dst, int dbit, const uint8_t *src, int sbit, int64_t n) {
    if (n <= 0) return;
    uintptr_t d = (uintptr_t)dst * 8 + (uintptr_t)dbit, s = (uintptr_t)src * 8 + (uintptr_t)sbit;
    if (d > s && d - s < (uint64_t)n) bitfield_copy_down(dst, dbit, src, sbit, n);
    else bitfield_copy_up(dst, dbit, src, sbit, n);
}

// Exchanges n bits between two strings that do not overlap.
void bitfield_swap(uint8_t *a, int abit, uint8_t *b, int bbit, int64_t n) {
    const int64_t SLICE = 4096;
    uint8_t buf[SLICE / 8];
    for (int64_t done = 0; done < n; done += SLICE) {
        int64_t k = n - done < SLICE ? n - done : SLICE;
        int64_t pa = abit + done, pb = bbit + done;
        uint8_t *ap = a + (pa >> 3), *bp = b + (pb >> 3);
        bitfield_copy_up(buf, 0, ap, (int)(pa & 7), k);
        bitfield_copy_up(ap, (int)(pa & 7), bp, (int)(pb & 7), k);
        bitfield_copy_up(bp, (int)(pb & 7), buf, 0, k);
    }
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

// ---- Bit counting ----

static constexpr std::array<uint8_t, 256> pop_count_table() {
    std::array<uint8_t, 256> t{};
    for (unsigned b = 0; b < 256; b++)
        for (unsigned v = b; v; v >>= 1) t[b] = (uint8_t)(t[b] + (v & 1));
    return t;
}
const std::array<uint8_t, 256> PopCountTable = pop_count_table();

// Word i of a bit vector as stored (no alignment assumed).
static inline uint64_t load_word(const uint64_t *words, uint64_t i) {
    uint64_t w;
    memcpy(&w, words + i, 8);
    return w;
}

// The table's count of one word, byte by byte.
static inline int popcount_table(uint64_t w) {
    int c = 0;
    for (int k = 0; k < 8; k++, w >>= 8) c += PopCountTable[w & 0xFF];
    return c;
}

__attribute__((target("popcnt"))) static int popcount_insn(uint64_t w) {
    return __builtin_popcountll(w);
}

// Number of 1 bits of one word.
int bit_popcount64(uint64_t w) {
    if (cpu_features().leaf1_ecx & CPU1C_POPCNT) return popcount_insn(w);
    return popcount_table(w);
}

// A range cut into a head word and a tail word (their items outside the range shifted out,
// 0 when there is none) and the whole words between them.
struct BitRangeParts {
    uint64_t head, tail;
    const uint64_t *body;
    uint64_t whole;
};

static inline BitRangeParts bit_range_parts(const uint64_t *words, int offset, uint64_t n) {
    BitRangeParts r{0, 0, words, 0};
    if (offset) {
        uint64_t w = __builtin_bswap64(load_word(words, 0)) << offset;
        if (n <= (uint64_t)(64 - offset)) {
            r.head = n ? w >> (64 - n) : 0;
            return r;
        }
        r.head = w;
        n -= (uint64_t)(64 - offset);
        r.body = words + 1;
    }
    r.whole = n >> 6;
    uint64_t t = n & 63;
    if (t) r.tail = __builtin_bswap64(load_word(r.body, r.whole)) >> (64 - t);
    return r;
}

// Bit count of a range with POPCNT.
__attribute__((target("popcnt"))) uint64_t bitcount_range_popcnt(const uint64_t *words,
                                                                   int offset, uint64_t n) {
    BitRangeParts r = bit_range_parts(words, offset, n);
    uint64_t c = (uint64_t)__builtin_popcountll(r.head) + (uint64_t)__builtin_popcountll(r.tail);
    for (uint64_t i = 0; i < r.whole; i++)
        c += (uint64_t)__builtin_popcountll(load_word(r.body, i));
    return c;
}

// Whole words by bit slicing: byte lanes summed over groups of at most 31 words.
static uint64_t swar_words(const uint64_t *p, uint64_t m) {
    const uint64_t M1 = 0x5555555555555555, M2 = 0x3333333333333333, M4 = 0x0F0F0F0F0F0F0F0F,
                   M8 = 0x00FF00FF00FF00FF;
    uint64_t total = 0;
    while (m) {
        uint64_t g = m < 31 ? m : 31, acc = 0;
        for (uint64_t i = 0; i < g; i++) {
            uint64_t v = load_word(p, i);
            v = v - ((v >> 1) & M1);
            v = (v & M2) + ((v >> 2) & M2);
            acc += (v + (v >> 4)) & M4;
        }
        uint64_t f = (acc & M8) + ((acc >> 8) & M8);
        f += f >> 16;
        f += f >> 32;
        total += f & 0xFFFF;
        p += g;
        m -= g;
    }
    return total;
}

// Bit count of a range without POPCNT.
uint64_t bitcount_range_swar(const uint64_t *words, int offset, uint64_t n) {
    BitRangeParts r = bit_range_parts(words, offset, n);
    uint64_t ends = (uint64_t)(popcount_table(r.head) + popcount_table(r.tail));
    return ends + swar_words(r.body, r.whole);
}

// Bit count of a range whose whole words go through a vector count (ends by POPCNT, which
// every processor with the vector forms has).
__attribute__((target("popcnt"))) uint64_t
bitcount_range_vector(const uint64_t *words, int offset, uint64_t n,
                      uint64_t (*count_words)(const uint64_t *, uint64_t)) {
    BitRangeParts r = bit_range_parts(words, offset, n);
    uint64_t c = (uint64_t)__builtin_popcountll(r.head) + (uint64_t)__builtin_popcountll(r.tail);
    return c + (r.whole ? count_words(r.body, r.whole) : 0);
}

// Bit count of a range by the widest form the processor allows.
uint64_t bitcount_range(const uint64_t *words, int offset, uint64_t n) {
    if (n >= 512) {
        if (cpu_avx512_popcount())
            return bitcount_range_vector(words, offset, n, popcount_words_avx512);
        if (cpu_avx2()) return bitcount_range_vector(words, offset, n, popcount_words_avx2);
    }
    if (cpu_features().leaf1_ecx & CPU1C_POPCNT) return bitcount_range_popcnt(words, offset, n);
    return bitcount_range_swar(words, offset, n);
}

// ---- Counting x f y ----

// The word operation of the Boolean dyadic function of TokenCode FN: 64 results at once.
template <int FN> static inline uint64_t word_fn(uint64_t x, uint64_t y) {
    switch (FN) {
    case 15: return x | y;
    case 16: return x & y;
    case 17: return ~(x | y);
    case 18: return ~(x & y);
    case 19: return ~x & y;
    case 20: return ~x | y;
    case 21: return ~(x ^ y);
    case 22: return x | ~y;
    case 23: return x & ~y;
    default: return x ^ y;
    }
}

// The first 64 − drop items of the word at p, from the bytes that hold them (the rest zero).
static inline uint64_t load_tail(const uint8_t *p, int drop) {
    uint64_t w = 0;
    memcpy(&w, p, (size_t)(64 - drop + 7) / 8);
    return w;
}

struct PopcntCount {
    __attribute__((always_inline)) uint64_t operator()(uint64_t w) const {  // in popcnt code only
        return (uint64_t)__builtin_popcountll(w);
    }
};
struct TableCount {
    __attribute__((always_inline)) uint64_t operator()(uint64_t w) const {
        return (uint64_t)popcount_table(w);
    }
};

// The count over the words list names (every word below nwords when list is null) and the tail.
template <int FN, class Count>
__attribute__((always_inline)) static inline uint64_t
count_fn(uint64_t nwords, const uint8_t *x, const uint8_t *y, int drop, uint64_t tail,
         const uint64_t *list, Count count) {
    uint64_t c = 0;
    for (uint64_t k = 0; k < nwords; k++) {
        uint64_t i = list ? list[k] : k, a, b;
        memcpy(&a, x + 8 * i, 8);
        memcpy(&b, y + 8 * i, 8);
        c += count(word_fn<FN>(a, b));
    }
    if (drop) {
        uint64_t a = load_tail(x + 8 * tail, drop), b = load_tail(y + 8 * tail, drop);
        c += count(__builtin_bswap64(word_fn<FN>(a, b)) >> drop);
    }
    return c;
}

typedef uint64_t (*CountFnKernel)(uint64_t, const uint8_t *, const uint8_t *, int, uint64_t,
                                  const uint64_t *);
template <int FN>
__attribute__((target("popcnt"))) static uint64_t count_fn_popcnt(
    uint64_t n, const uint8_t *x, const uint8_t *y, int drop, uint64_t tail, const uint64_t *list) {
    return count_fn<FN>(n, x, y, drop, tail, list, PopcntCount());
}
template <int FN>
static uint64_t count_fn_table(uint64_t n, const uint8_t *x, const uint8_t *y, int drop,
                               uint64_t tail, const uint64_t *list) {
    return count_fn<FN>(n, x, y, drop, tail, list, TableCount());
}
// [POPCNT present][fn − 15]
static const CountFnKernel CountFnTable[2][10] = {
    {count_fn_table<15>, count_fn_table<16>, count_fn_table<17>, count_fn_table<18>,
     count_fn_table<19>, count_fn_table<20>, count_fn_table<21>, count_fn_table<22>,
     count_fn_table<23>, count_fn_table<24>},
    {count_fn_popcnt<15>, count_fn_popcnt<16>, count_fn_popcnt<17>, count_fn_popcnt<18>,
     count_fn_popcnt<19>, count_fn_popcnt<20>, count_fn_popcnt<21>, count_fn_popcnt<22>,
     count_fn_popcnt<23>, count_fn_popcnt<24>},
};

static bool has_popcnt() { return (cpu_features().leaf1_ecx & CPU1C_POPCNT) != 0; }

uint64_t bitvec_count_fn_popcnt(int fn, uint64_t nwords, const uint8_t *x, const uint8_t *y,
                                int drop) {
    if (fn < 15 || fn > 24) return 0;
    return CountFnTable[1][fn - 15](nwords, x, y, drop, nwords, nullptr);
}
uint64_t bitvec_count_fn(int fn, uint64_t nwords, const uint8_t *x, const uint8_t *y, int drop) {
    if (has_popcnt()) return bitvec_count_fn_popcnt(fn, nwords, x, y, drop);
    if (fn < 15 || fn > 24) return 0;
    return CountFnTable[0][fn - 15](nwords, x, y, drop, nwords, nullptr);
}
uint64_t bitvec_count_fn_listed_popcnt(int fn, uint64_t tail, const uint8_t *x, const uint8_t *y,
                                       int drop, uint64_t nlist, const uint64_t *list) {
    if (fn < 15 || fn > 24) return 0;
    return CountFnTable[1][fn - 15](nlist, x, y, drop, tail, list);
}
uint64_t bitvec_count_fn_listed(int fn, uint64_t tail, const uint8_t *x, const uint8_t *y,
                                int drop, uint64_t nlist, const uint64_t *list) {
    if (has_popcnt()) return bitvec_count_fn_listed_popcnt(fn, tail, x, y, drop, nlist, list);
    if (fn < 15 || fn > 24) return 0;
    return CountFnTable[0][fn - 15](nlist, x, y, drop, tail, list);
}

// ---- Searching ----

static constexpr std::array<uint8_t, 256> lead_zero_table() {
    std::array<uint8_t, 256> t{};
    for (unsigned b = 0; b < 256; b++) {
        int n = 0;
        while (n < 8 && !(b & (0x80u >> n))) n++;
        t[b] = (uint8_t)n;
    }
    return t;
}
const std::array<uint8_t, 256> LeadZeroTable = lead_zero_table();

int64_t bitvec_find_first(int64_t n, const uint8_t *data, int bit, int64_t start) {
    uint8_t flip = bit ? 0 : 0xFF;  // the wanted bit becomes a 1 bit
    int64_t i = start;
    // The ragged head, bit by bit up to a byte boundary.
    for (; i < n && (i & 7); i++)
        if (((data[i >> 3] ^ flip) << (i & 7)) & 0x80) return i;
    // Whole words of eight bytes, then whole bytes.
    uint64_t none = bit ? 0 : ~(uint64_t)0;
    for (; i + 64 <= n; i += 64) {
        uint64_t w;
        memcpy(&w, data + (i >> 3), 8);
        if (w != none) break;
    }
    for (; i + 8 <= n; i += 8) {
        uint8_t b = data[i >> 3] ^ flip;
        if (b) return i + LeadZeroTable[b];
    }
    for (; i < n; i++)
        if (((data[i >> 3] ^ flip) << (i & 7)) & 0x80) return i;
    return n;
}

int64_t bitvec_next_one_words(int64_t nwords, const uint8_t *bits, int64_t pos) {
    int64_t end = nwords * 64;
    if (pos >= end) return end;
    int64_t w = pos >> 6;
    uint64_t v = load_be64(bits + 8 * w) & (~(uint64_t)0 >> (pos & 63));
    while (!v) {
        if (++w == nwords) return end;
        v = load_be64(bits + 8 * w);
    }
    return 64 * w + __builtin_clzll(v);
}

int64_t bitvec_next_one_bytes(int64_t nbytes, const uint8_t *bits, int64_t pos) {
    int64_t end = nbytes * 8;
    if (pos >= end) return end;
    int64_t b = pos >> 3;
    uint8_t v = (uint8_t)(bits[b] & (0xFF >> (pos & 7)));
    while (!v) {
        if (++b == nbytes) return end;
        v = bits[b];
    }
    return 8 * b + LeadZeroTable[v];
}
