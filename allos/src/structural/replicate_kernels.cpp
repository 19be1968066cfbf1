// The 32 kernels of replicate, compress and expand: four rows of eight, one per chunk class.
//
// Plan:
// - Row 0, compress (a Boolean mask, no fill). Every kernel writes at or before the place it
//   reads, so the result may be the argument's own block.
//   - Single bits: 64 mask bits against 64 data bits, words read most significant bit first
//     (bytes reversed). With BMI2 (and POPCNT) one bit extract per word; otherwise each mask
//     byte is resolved by rep_pext8 (two lookups in a 16 × 16 nibble table) and a count
//     lookup. A mask word of zeros skips its data word. The kept bits gather in a 64-bit
//     accumulator that is stored a whole word at a time.
//   - Bit and byte cells (classes 1, 2): one mask byte per eight cells over the whole argument
//     as one run; each maximal run of kept cells is one bit-field copy or one memmove.
//   - Units of 1 to 16 bytes (classes 3-7): row by row, one mask byte per eight units. A mixed
//     byte inside a row stores all eight units branch-free, the output moving on by each bit
//     (four-byte units under AVX2: one permutation from a table of 256 and one 32-byte
//     store), while all eight stores stay within the result; otherwise (the row's last byte, the last
//     stores, whole bytes of zeros or ones) a table of 256 straight-line routines per unit
//     size, generated from one template: an all-ones byte is one eight-unit copy, an all-zero
//     byte writes nothing.
// - Row 1, counts (any other left argument): the left items are read again through rep_left
//   for every outer repetition; a run of k equal cells is one bit fill, k cell copies or one
//   fill of k units. Negative counts (and an expand's zeros) write fill cells.
// - Row 2, expand by a Boolean mask over an axis of more than one cell: single bits are
//   deposited a word at a time (PDEP with BMI2, else a walk over the mask's 1 bits); bit and
//   byte cells move in runs found 64 mask bits at a time; units are stored one by one.
// - Row 3, expand of the single cell along the axis: each 1 of the mask copies that cell,
//   each 0 writes fill; single bits copy the whole mask or clear as many bits.
// Bit kernels read and write whole 8-byte words: data areas are whole words. Nothing past the
// last item a mask covers is read; bits after a Boolean result's last item may be left set.
//
// They make ReplicateKernelTable (compress, counts, expand, expand of one cell; by chunk class);
// also rep_pext8 and the fill routines.
#include <immintrin.h>

#include <array>
#include <cstring>
#include <utility>

#include "kernels/cpuid.h"
#include "memory/bits.h"
#include "structural/replicate.h"

RepFillFn rep_fill = rep_fill_none;
uint8_t rep_fill_byte;
uint64_t rep_fill_pattern;
Accessor rep_left;

// ---- Helpers ----

static inline uint64_t load_be(const uint8_t *p) {
    uint64_t w;
    memcpy(&w, p, 8);
    return __builtin_bswap64(w);
}

static inline void store_be(uint8_t *p, uint64_t w) {
    w = __builtin_bswap64(w);
    memcpy(p, &w, 8);
}

// Bit k of an MSB-first bit string.
static inline int bit_at(const uint8_t *s, uint64_t k) { return s[k >> 3] >> (7 - (k & 7)) & 1; }

// The first `keep` bits of a word read most significant bit first (keep 1-64).
static inline uint64_t keep_top(uint64_t w, uint64_t keep) {
    return keep >= 64 ? w : w & ~(~0ull >> keep);
}

// The period, in units of `unit` bits, of a mask of n bits repeated to a multiple of unit
// bits (unit 64 or 8): n × (unit / lowest set bit of (n OR unit)) / unit.
static inline uint64_t mask_period(uint64_t n, uint64_t unit) {
    uint64_t low = (n | unit) & (0 - (n | unit));
    return n * (unit / low) / unit;
}

// The mask words of a single-bit kernel over f rows of n bits: the mask (repeated by the
// driver) read a word at a time with period P words, the last word cut at the T-th bit.
struct MaskWords {
    const uint8_t *mask;
    uint64_t T, W, P, j;
};

static inline MaskWords mask_words(const uint8_t *mask, uint64_t f, uint64_t n) {
    uint64_t T = f * n;
    return MaskWords{mask, T, (T + 63) / 64, mask_period(n, 64), 0};
}

// Mask word i (words are read in order).
static inline uint64_t mask_word(MaskWords *w, uint64_t i) {
    uint64_t m = load_be(w->mask + 8 * w->j);
    if (++w->j == w->P) w->j = 0;
    return i == w->W - 1 ? keep_top(m, w->T - 64 * i) : m;
}

uint64_t rep_mask_reps(uint64_t n, uint64_t period, uint64_t f) {
    uint64_t low = (n | period) & (0 - (n | period));
    uint64_t reps = period / low;
    return reps < f ? reps : f;
}

// Gathers bit strings into whole output words, most significant bit first.
struct BitSink {
    uint8_t *out;
    uint64_t acc;
    unsigned n;
};

// Appends the c (1-64) low bits of x.
static inline void sink_put(BitSink *k, uint64_t x, unsigned c) {
    if (k->n + c < 64) {
        k->acc |= x << (64 - k->n - c);
        k->n += c;
        return;
    }
    unsigned rest = k->n + c - 64;
    store_be(k->out, k->acc | (x >> rest));
    k->out += 8;
    k->acc = rest ? x << (64 - rest) : 0;
    k->n = rest;
}

static inline void sink_end(BitSink *k) {
    if (k->n) store_be(k->out, k->acc);
}

// Delivers source bits in order from whole words, most significant bit first.
struct BitSource {
    const uint8_t *in;
    uint64_t win;  // the bits not yet taken, at the top
    unsigned n;
};

// The next c (1-64) bits, right-aligned. Reads a word only when its bits are needed.
static inline uint64_t source_take(BitSource *s, unsigned c) {
    uint64_t x;
    if (s->n >= c) {
        x = s->win >> (64 - c);
        s->win = c == 64 ? 0 : s->win << c;
        s->n -= c;
        return x;
    }
    unsigned have = s->n, need = c - have;
    x = have ? s->win >> (64 - have) : 0;
    uint64_t w = load_be(s->in);
    s->in += 8;
    x = (need == 64 ? 0 : x << need) | (w >> (64 - need));
    s->win = need == 64 ? 0 : w << need;
    s->n = 64 - need;
    return x;
}

static inline bool has_bmi2_popcnt() {
    const CpuFeatureWords &cpu = cpu_features();
    return (cpu.leaf7_ebx & CPU7B_BMI2) && (cpu.leaf1_ecx & CPU1C_POPCNT);
}

// ---- Fill routines ----

void rep_fill_none(uint8_t *, uint64_t, uint64_t) {}

void rep_fill_bytes(uint8_t *base, uint64_t offset, uint64_t length) {
    memset(base + offset, rep_fill_byte, length);
}

void rep_fill_pattern_run(uint8_t *base, uint64_t offset, uint64_t length) {
    uint8_t *p = base + offset;
    for (uint64_t i = 0; i < length / 8; i++, p += 8) memcpy(p, &rep_fill_pattern, 8);
    memcpy(p, &rep_fill_pattern, length % 8);
}

void rep_fill_bits(uint8_t *base, uint64_t offset, uint64_t length) {
    if (length == 0) return;
    uint8_t *p = base + (offset >> 3);
    unsigned b = offset & 7;
    uint64_t end = b + length;  // bits from the start of p
    p[0] &= (uint8_t)(0xFF00 >> b);
    if (end > 8) memset(p + 1, 0, (end - 1) / 8);
}

// One fill unit of n bytes from the fill routine.
static inline void fill_unit(uint8_t *u, unsigned n) {
    memset(u, 0, 16);
    rep_fill(u, 0, n);
}

// ---- rep_pext8 ----

// Entry [m][d] (4-bit mask and data, MSB first): the bits of d under m packed at the top of
// the nibble.
static constexpr std::array<std::array<uint8_t, 16>, 16> make_pext4() {
    std::array<std::array<uint8_t, 16>, 16> t{};
    for (int m = 0; m < 16; m++)
        for (int d = 0; d < 16; d++) {
            int v = 0, c = 0;
            for (int b = 3; b >= 0; b--)
                if (m >> b & 1) v |= (d >> b & 1) << (3 - c++);
            t[m][d] = (uint8_t)v;
        }
    return t;
}
static constexpr auto Pext4Table = make_pext4();

uint8_t rep_pext8(uint8_t mask, uint8_t data) {
    unsigned hi = mask >> 4, lo = mask & 15;
    unsigned v = (unsigned)Pext4Table[hi][data >> 4] << 4 |
                 (unsigned)Pext4Table[lo][data & 15] << (4 - PopCountTable[hi]);
    return (uint8_t)v;
}

// ---- Row 0: compress ----

// One word's worth of the single-bit compress: the kept bits of data word i under mask m.
template <bool HARD>
static inline void compress_word(BitSink *k, uint64_t m, uint64_t d);

template <>
__attribute__((target("bmi2,popcnt"))) inline void compress_word<true>(BitSink *k, uint64_t m,
                                                                      uint64_t d) {
    sink_put(k, _pext_u64(d, m), (unsigned)__builtin_popcountll(m));
}

template <>
inline void compress_word<false>(BitSink *k, uint64_t m, uint64_t d) {
    uint64_t x = 0;
    unsigned c = 0;
    for (int sh = 56; sh >= 0 && m << (56 - sh) != 0; sh -= 8) {
        uint8_t mb = (uint8_t)(m >> sh);
        unsigned cb = PopCountTable[mb];
        if (cb) {
            x = x << cb | (unsigned)(rep_pext8(mb, (uint8_t)(d >> sh) & mb) >> (8 - cb));
            c += cb;
        }
    }
    sink_put(k, x, c);
}

template <bool HARD>
static inline void compress_bits(const RepArgs *a) {
    MaskWords mw = mask_words(a->mask, a->f, a->g);
    BitSink k = {a->z, 0, 0};
    for (uint64_t i = 0; i < mw.W; i++) {
        uint64_t m = mask_word(&mw, i);
        if (m == 0) continue;
        compress_word<HARD>(&k, m, load_be(a->s + 8 * i));
    }
    sink_end(&k);
}

__attribute__((target("bmi2,popcnt"))) void rep_compress_bits_pext(const RepArgs *a) {
    compress_bits<true>(a);
}

void rep_compress_bits_bytewise(const RepArgs *a) { compress_bits<false>(a); }

static void rep_compress_bits(const RepArgs *a) {
    if (has_bmi2_popcnt()) rep_compress_bits_pext(a);
    else rep_compress_bits_bytewise(a);
}

// Calls run(first cell, count) for each maximal run of 1 bits of a mask byte, in order.
template <class Run>
static inline void byte_runs(uint8_t b, Run run) {
    unsigned v = (unsigned)b << 24, pos = 0;
    while (v) {
        unsigned st = (unsigned)__builtin_clz(v);
        v <<= st;
        pos += st;
        unsigned len = (unsigned)__builtin_clz(~v);
        run(pos, len);
        pos += len;
        v <<= len;  // len is at most 8
    }
}

// Eight-cell routines of bit and byte cells: answer the new output offset.
static uint64_t rep_mask8_bitcells(uint8_t b, uint8_t *z, uint64_t o, const uint8_t *s,
                                   uint64_t so, uint64_t w) {
    byte_runs(b, [&](unsigned pos, unsigned len) {
        uint64_t from = so + pos * w;
        bitfield_copy(z + (o >> 3), (int)(o & 7), s + (from >> 3), (int)(from & 7), len * w);
        o += len * w;
    });
    return o;
}

static uint64_t rep_mask8_bytecells(uint8_t b, uint8_t *z, uint64_t o, const uint8_t *s,
                                    uint64_t so, uint64_t w) {
    byte_runs(b, [&](unsigned pos, unsigned len) {
        memmove(z + o, s + so + pos * w, len * w);
        o += len * w;
    });
    return o;
}

// Classes 1 and 2: the whole argument as one run of f × g cells.
template <uint64_t (*MASK8)(uint8_t, uint8_t *, uint64_t, const uint8_t *, uint64_t, uint64_t)>
static void compress_cells(const RepArgs *a) {
    uint64_t T = a->f * a->g, nb = (T + 7) / 8, P = mask_period(a->g, 8), j = 0, o = 0, so = 0;
    for (uint64_t i = 0; i < nb; i++, so += 8 * a->width) {
        uint8_t b = a->mask[j];
        if (++j == P) j = 0;
        if (i == nb - 1 && (T & 7)) b &= (uint8_t)(0xFF00 >> (T & 7));
        o = MASK8(b, a->z, o, a->s, so, a->width);
    }
}

static void rep_compress_bitcells(const RepArgs *a) { compress_cells<rep_mask8_bitcells>(a); }
static void rep_compress_bytecells(const RepArgs *a) { compress_cells<rep_mask8_bytecells>(a); }

// The eight-unit routine of mask byte M for units of N bytes: the selected units in order,
// each one load and one store; all eight as one copy.
typedef uint8_t *(*Mask8Fn)(uint8_t *out, const uint8_t *src);

template <unsigned N, unsigned M>
static uint8_t *mask8_case(uint8_t *out, const uint8_t *src) {
    if constexpr (M == 0xFF) {
        memmove(out, src, 8 * N);
        return out + 8 * N;
    } else {
        [&]<size_t... I>(std::index_sequence<I...>) {
            (((M >> (7 - I)) & 1 ? (void)(memmove(out, src + I * N, N), out += N) : (void)0), ...);
        }(std::make_index_sequence<8>{});
        return out;
    }
}

template <unsigned N>
static constexpr std::array<Mask8Fn, 256> make_mask8_table() {
    return []<size_t... M>(std::index_sequence<M...>) {
        return std::array<Mask8Fn, 256>{&mask8_case<N, (unsigned)M>...};
    }(std::make_index_sequence<256>{});
}

static constexpr std::array<Mask8Fn, 256> Mask8Table1 = make_mask8_table<1>();
static constexpr std::array<Mask8Fn, 256> Mask8Table2 = make_mask8_table<2>();
static constexpr std::array<Mask8Fn, 256> Mask8Table4 = make_mask8_table<4>();
static constexpr std::array<Mask8Fn, 256> Mask8Table8 = make_mask8_table<8>();
static constexpr std::array<Mask8Fn, 256> Mask8Table16 = make_mask8_table<16>();

// The eight units of a mask byte within a row without a branch on the bits: every unit is
// stored and the output moves on by its bit, so a random mask costs no mispredicted jump. The
// store of a dropped unit lands on the place the next kept unit takes, never past the
// result's end (the caller's check) and never past the unit read (out ≤ src).
template <unsigned N> static inline uint8_t *mask8_stores(uint8_t *out, const uint8_t *src, unsigned b) {
    for (unsigned k = 0; k < 8; k++) {
        memmove(out, src + k * N, N);
        out += ((b >> (7 - k)) & 1) * N;
    }
    return out;
}

// For each mask byte, the places of its kept units in order (unit k is bit 7 − k), as eight
// byte indices: the permutation that packs four-byte units under AVX2.
static constexpr std::array<uint64_t, 256> make_pack_table() {
    std::array<uint64_t, 256> t{};
    for (unsigned b = 0; b < 256; b++) {
        unsigned o = 0;
        for (unsigned k = 0; k < 8; k++)
            if ((b >> (7 - k)) & 1) t[b] |= (uint64_t)k << (8 * o++);
    }
    return t;
}
static constexpr std::array<uint64_t, 256> PackTable4 = make_pack_table();

// The eight four-byte units of a mask byte packed by one permutation and stored as 32 bytes
// (the caller leaves room for them); the store ends at or before the next byte's units. The
// count of kept units is one POPCNT (without the target the compiler calls a library routine).
__attribute__((target("avx2,popcnt"))) static uint8_t *mask8_pack4(uint8_t *out, const uint8_t *src, unsigned b) {
    __m256i idx = _mm256_cvtepu8_epi32(_mm_cvtsi64_si128((long long)PackTable4[b]));
    __m256i v = _mm256_loadu_si256((const __m256i *)src);
    _mm256_storeu_si256((__m256i *)out, _mm256_permutevar8x32_epi32(v, idx));
    return out + 4 * __builtin_popcount(b);
}

// The bytes [0, bytes) of a row's mask, four-byte units packed a byte at a time by
// mask8_pack4's permutation, the whole bytes of zeros or ones as well, while 32 bytes of room
// remain before end; answers the bytes done and moves *outp past the kept units.
__attribute__((target("avx2,popcnt"))) static uint64_t pack4_run(uint8_t **outp, const uint8_t *__restrict src,
                                                                 const uint8_t *__restrict m, uint64_t bytes,
                                                                 const uint8_t *end) {
    uint8_t *out = *outp;
    uint64_t i = 0;
    for (; i < bytes && end - out >= 32; i++) {
        unsigned b = m[i];
        __m256i idx = _mm256_cvtepu8_epi32(_mm_loadl_epi64((const __m128i *)&PackTable4[b]));
        __m256i v = _mm256_loadu_si256((const __m256i *)(src + 32 * i));
        _mm256_storeu_si256((__m256i *)out, _mm256_permutevar8x32_epi32(v, idx));
        out += 4 * __builtin_popcount(b);
    }
    *outp = out;
    return i;
}

template <unsigned N, const std::array<Mask8Fn, 256> &TABLE>
static void compress_units(const RepArgs *a) {
    const bool pack = N == 4 && cpu_avx2() && (cpu_features().leaf1_ecx & CPU1C_POPCNT);
    uint64_t g = a->g, nb = (g + 7) / 8;
    uint8_t last = (g & 7) ? (uint8_t)(0xFF00 >> (g & 7)) : 0xFF;
    uint64_t row_ones = bitcount_range(reinterpret_cast<const uint64_t *>(a->mask), 0, g);
    uint8_t *out = a->z;
    const uint8_t *end = a->z + row_ones * a->f * N;  // the result's last unit ends here
    uint64_t so = 0;  // source offset in bytes, kept as an offset: the last byte of a row
                      // may stand for units past the end of the data
    for (uint64_t r = 0; r < a->f; r++) {
        uint64_t i = 0;
        if (pack && nb > 1) {
            i = pack4_run(&out, a->s + so, a->mask, nb - 1, end);
            so += i * 8 * N;
        }
        for (; i < nb; i++, so += 8 * N) {
            uint8_t b = a->mask[i];
            if (i == nb - 1) b &= last;
            // Mixed bytes inside the row, with room for all eight stores, go branch-free; the
            // row's last byte (which may stand for units past the data), the last stores
            // before the result's end and whole bytes of zeros or ones take the table.
            if (b != 0 && b != 0xFF && i + 1 < nb && (uint64_t)(end - out) >= 8 * N)
                out = pack ? mask8_pack4(out, a->s + so, b) : mask8_stores<N>(out, a->s + so, b);
            else
                out = TABLE[b](out, a->s + so);
        }
        if (g & 7) so -= (8 - (g & 7)) * N;
    }
}

static void rep_compress_1(const RepArgs *a) { compress_units<1, Mask8Table1>(a); }
static void rep_compress_2(const RepArgs *a) { compress_units<2, Mask8Table2>(a); }
static void rep_compress_4(const RepArgs *a) { compress_units<4, Mask8Table4>(a); }
static void rep_compress_8(const RepArgs *a) { compress_units<8, Mask8Table8>(a); }
static void rep_compress_16(const RepArgs *a) { compress_units<16, Mask8Table16>(a); }

// ---- Row 1: counts ----

// The count loop over a mover: copy(k) writes k copies of the current source cell, fill(k)
// k fill cells, advance() moves the source to the next cell.
template <class Mover>
static void counts_loop(const RepArgs *a, Mover &mv) {
    for (uint64_t r = 0; r < a->f; r++) {
        rep_left.cursor = rep_left.data;
        rep_left.bit_mask = 0x80;
        for (uint64_t i = 0; i < a->F; i++) {
            acc_next(&rep_left);
            int64_t x;
            memcpy(&x, rep_left.item, 8);
            if (x > 0) {
                mv.copy((uint64_t)x);
                if (a->g_not_1) mv.advance();
            } else {
                mv.fill(0 - (uint64_t)x + (a->expand && x == 0));
                if (!a->expand && a->g_not_1) mv.advance();
            }
        }
        if (!a->g_not_1) mv.advance();
    }
}

struct BitsMover {
    uint8_t *z;
    const uint8_t *s;
    uint64_t o, so;
    void put(int v, uint64_t k) {
        bitfield_fill(z + (o >> 3), (int)(o & 7), v, (int64_t)k);
        o += k;
    }
    void copy(uint64_t k) { put(bit_at(s, so), k); }
    void fill(uint64_t k) { put(0, k); }
    void advance() { so++; }
};

struct BitCellsMover {
    uint8_t *z;
    const uint8_t *s;
    uint64_t o, so, w;
    void copy(uint64_t k) {
        for (uint64_t i = 0; i < k; i++, o += w)
            bitfield_copy(z + (o >> 3), (int)(o & 7), s + (so >> 3), (int)(so & 7), (int64_t)w);
    }
    void fill(uint64_t k) {
        rep_fill(z, o, k * w);
        o += k * w;
    }
    void advance() { so += w; }
};

struct ByteCellsMover {
    uint8_t *z;
    const uint8_t *s;
    uint64_t o, so, w;
    void copy(uint64_t k) {
        for (uint64_t i = 0; i < k; i++, o += w) memcpy(z + o, s + so, w);
    }
    void fill(uint64_t k) {
        rep_fill(z, o, k * w);
        o += k * w;
    }
    void advance() { so += w; }
};

// Units of N bytes: a run of k equal units is one fill of k units.
template <unsigned N>
struct UnitsMover {
    uint8_t *z;
    const uint8_t *s;
    uint64_t o, so;
    uint8_t unit[16];
    void put(const uint8_t *u, uint64_t k) {
        if constexpr (N == 1) {
            memset(z + o, *u, k);
        } else {
            uint8_t v[N];
            memcpy(v, u, N);
            for (uint64_t i = 0; i < k; i++) memcpy(z + o + i * N, v, N);
        }
        o += k * N;
    }
    void copy(uint64_t k) { put(s + so, k); }
    void fill(uint64_t k) { put(unit, k); }
    void advance() { so += N; }
};

static void rep_counts_bits(const RepArgs *a) {
    BitsMover mv = {a->z, a->s, 0, 0};
    counts_loop(a, mv);
}

static void rep_counts_bitcells(const RepArgs *a) {
    BitCellsMover mv = {a->z, a->s, 0, 0, a->width};
    counts_loop(a, mv);
}

static void rep_counts_bytecells(const RepArgs *a) {
    ByteCellsMover mv = {a->z, a->s, 0, 0, a->width};
    counts_loop(a, mv);
}

template <unsigned N>
static void counts_units(const RepArgs *a) {
    UnitsMover<N> mv = {a->z, a->s, 0, 0, {}};
    fill_unit(mv.unit, N);
    counts_loop(a, mv);
}

static void rep_counts_1(const RepArgs *a) { counts_units<1>(a); }
static void rep_counts_2(const RepArgs *a) { counts_units<2>(a); }
static void rep_counts_4(const RepArgs *a) { counts_units<4>(a); }
static void rep_counts_8(const RepArgs *a) { counts_units<8>(a); }
static void rep_counts_16(const RepArgs *a) { counts_units<16>(a); }

// ---- Row 2: expand, more than one cell along the axis ----

template <bool HARD>
static inline uint64_t deposit(uint64_t x, uint64_t m);

template <>
__attribute__((target("bmi2"))) inline uint64_t deposit<true>(uint64_t x, uint64_t m) {
    return _pdep_u64(x, m);
}

// The lowest remaining 1 bit of m receives the lowest remaining bit of x.
template <>
inline uint64_t deposit<false>(uint64_t x, uint64_t m) {
    uint64_t r = 0;
    for (; m; m &= m - 1, x >>= 1)
        if (x & 1) r |= m & (0 - m);
    return r;
}

template <bool HARD>
static inline void expand_bits(const RepArgs *a) {
    MaskWords mw = mask_words(a->mask, a->f, a->F);
    BitSource src = {a->s, 0, 0};
    for (uint64_t i = 0; i < mw.W; i++) {
        uint64_t m = mask_word(&mw, i);
        if (m == 0) {
            store_be(a->z + 8 * i, 0);
            continue;
        }
        unsigned c = (unsigned)bit_popcount64(m);
        store_be(a->z + 8 * i, deposit<HARD>(source_take(&src, c), m));
    }
}

__attribute__((target("bmi2"))) void rep_expand_bits_pdep(const RepArgs *a) {
    expand_bits<true>(a);
}

void rep_expand_bits_loop(const RepArgs *a) { expand_bits<false>(a); }

static void rep_expand_bits(const RepArgs *a) {
    if (cpu_features().leaf7_ebx & CPU7B_BMI2) rep_expand_bits_pdep(a);
    else rep_expand_bits_loop(a);
}

// The length of the run of bits equal to cur that starts at bit p of the mask; a bit that
// differs is known to follow within the mask, so only whole words up to it are read.
static inline uint64_t run_length(const uint8_t *mask, uint64_t p, int cur) {
    uint64_t flip = cur ? ~0ull : 0, r = 0;
    unsigned off = p & 63;
    const uint8_t *w = mask + (p >> 6) * 8;
    for (;;) {
        uint64_t d = (load_be(w) ^ flip) << off;
        if (d) return r + (uint64_t)__builtin_clzll(d);
        r += 64 - off;
        off = 0;
        w += 8;
    }
}

// Classes 1 and 2: runs of ones copy, runs of zeros fill. copy(o, so, cells) answers nothing.
template <class Copy>
static void expand_runs(const RepArgs *a, Copy copy) {
    uint64_t w = a->width, o = 0, so = 0;
    for (uint64_t r = 0; r < a->f; r++) {
        uint64_t ones = a->ones, zeros = a->F - a->ones, p = 0;
        int cur = a->F ? bit_at(a->mask, 0) : 0;
        while (ones + zeros) {
            uint64_t len = ones && zeros ? run_length(a->mask, p, cur) : ones + zeros;
            if (cur) {
                copy(o, so, len);
                so += len * w;
                ones -= len;
            } else {
                rep_fill(a->z, o, len * w);
                zeros -= len;
            }
            o += len * w;
            p += len;
            cur ^= 1;
        }
    }
}

static void rep_expand_bitcells(const RepArgs *a) {
    expand_runs(a, [a](uint64_t o, uint64_t so, uint64_t n) {
        bitfield_copy(a->z + (o >> 3), (int)(o & 7), a->s + (so >> 3), (int)(so & 7),
                      (int64_t)(n * a->width));
    });
}

static void rep_expand_bytecells(const RepArgs *a) {
    expand_runs(a, [a](uint64_t o, uint64_t so, uint64_t n) {
        memcpy(a->z + o, a->s + so, n * a->width);
    });
}

// Classes 3-7, row 2 (ONE false: the ones take the source units in order) and row 3 (ONE
// true: every 1 takes unit r of outer repetition r).
template <unsigned N, bool ONE>
static void expand_units(const RepArgs *a) {
    uint8_t unit[16];
    fill_unit(unit, N);
    uint8_t *out = a->z;
    const uint8_t *src = a->s;
    for (uint64_t r = 0; r < a->f; r++) {
        for (uint64_t i = 0; i < a->F; i++, out += N) {
            if (bit_at(a->mask, i)) {
                memcpy(out, src, N);
                if (!ONE) src += N;
            } else {
                memcpy(out, unit, N);
            }
        }
        if (ONE) src += N;
    }
}

static void rep_expand_1(const RepArgs *a) { expand_units<1, false>(a); }
static void rep_expand_2(const RepArgs *a) { expand_units<2, false>(a); }
static void rep_expand_4(const RepArgs *a) { expand_units<4, false>(a); }
static void rep_expand_8(const RepArgs *a) { expand_units<8, false>(a); }
static void rep_expand_16(const RepArgs *a) { expand_units<16, false>(a); }

// ---- Row 3: expand of the one cell along the axis ----

static void rep_expand1_bits(const RepArgs *a) {
    uint64_t o = 0, F = a->F;
    for (uint64_t r = 0; r < a->f; r++, o += F) {
        if (bit_at(a->s, r)) bitfield_copy(a->z + (o >> 3), (int)(o & 7), a->mask, 0, (int64_t)F);
        else rep_fill_bits(a->z, o, F);
    }
}

// Classes 1 and 2: cell r copied for each 1, fill for each 0.
template <bool BITS>
static void expand1_cells(const RepArgs *a) {
    uint64_t w = a->width, o = 0;
    for (uint64_t r = 0; r < a->f; r++) {
        uint64_t so = r * w;
        for (uint64_t i = 0; i < a->F; i++, o += w) {
            if (!bit_at(a->mask, i)) rep_fill(a->z, o, w);
            else if (BITS)
                bitfield_copy(a->z + (o >> 3), (int)(o & 7), a->s + (so >> 3), (int)(so & 7),
                              (int64_t)w);
            else memcpy(a->z + o, a->s + so, w);
        }
    }
}

static void rep_expand1_bitcells(const RepArgs *a) { expand1_cells<true>(a); }
static void rep_expand1_bytecells(const RepArgs *a) { expand1_cells<false>(a); }
static void rep_expand1_1(const RepArgs *a) { expand_units<1, true>(a); }
static void rep_expand1_2(const RepArgs *a) { expand_units<2, true>(a); }
static void rep_expand1_4(const RepArgs *a) { expand_units<4, true>(a); }
static void rep_expand1_8(const RepArgs *a) { expand_units<8, true>(a); }
static void rep_expand1_16(const RepArgs *a) { expand_units<16, true>(a); }

const RepKernel ReplicateKernelTable[32] = {
    rep_compress_bits, rep_compress_bitcells, rep_compress_bytecells, rep_compress_1,
    rep_compress_2,    rep_compress_4,        rep_compress_8,         rep_compress_16,
    rep_counts_bits,   rep_counts_bitcells,   rep_counts_bytecells,   rep_counts_1,
    rep_counts_2,      rep_counts_4,          rep_counts_8,           rep_counts_16,
    rep_expand_bits,   rep_expand_bitcells,   rep_expand_bytecells,   rep_expand_1,
    rep_expand_2,      rep_expand_4,          rep_expand_8,           rep_expand_16,
    rep_expand1_bits,  rep_expand1_bitcells,  rep_expand1_bytecells,  rep_expand1_1,
    rep_expand1_2,     rep_expand1_4,         rep_expand1_8,          rep_expand1_16,
};
