// Transpose ⍉ and its core tr_by_axes, with the gather kernels, the loop driver and the Boolean
// bit-matrix kernels.
//
// Plan:
// - Every request is first reduced: argument axes of length 1 (not on a diagonal) are dropped,
//   neighbouring axes that stay neighbours in the same order are merged, and a trailing run that
//   stays trailing becomes the unit the kernels move (chunk_class: one bit, a bit field, a byte
//   string moved by memcpy, or one 1- to 16-byte piece). What is left is a walk over the result
//   in row-major order, two result axes per kernel call (tr_loop).
// - Nothing left to move (one axis or none): a reshape. An empty argument: a reshape that keeps
//   the prototype. All axes sent to one result axis: the main diagonal by the step copy kernel.
// - Two axes crossed with a unit of one piece: one matrix kernel call (tr_matrix_kernel).
// - Four-byte units whose result rows step by one unit in the argument go by 8×8 blocks crossed
//   in AVX2 registers when the processor feature words allow (tr_gather4_avx2).
// - In place, when the argument is unshared, keeps its item count and what is left of the
//   permutation is its own inverse: the in-place kernels exchange each pair of units once.
// - Boolean items one bit each go through the bit-matrix kernels: 8×8 blocks (bit deposit or
//   exchange steps) when the columns are whole bytes and both sides are long, the interleave and
//   de-interleave kernels when one side is below 16 (bit deposit and extract, or the doubling
//   network), and one-register forms for matrices of at most 64 bits (also in place). Rows that
//   are not whole bytes are widened first (takedrop_widen_bool_rows) and the filler rows cut
//   off after. Boolean walks of three or more axes whose last two are not crossed take two
//   passes: bit-field runs into an H × G bit matrix, then that matrix's transpose
//   (tr_bits_two_pass). Boolean diagonals go through the bit gather: items at most 15 bits
//   apart are extracted from 57-bit windows (bit extract or the doubling network), items
//   further apart cost one load each.
// - The 8×8-block kernels write each output row in windows of 56 bits (seven blocks), merged
//   with the neighbouring rows at any bit offset; group 0 stores whole bytes when its rows are
//   byte-aligned.
// - The monadic form reverses the axes; a Boolean array with three or more long axes takes two
//   passes that each leave a stack of matrices.
#include "core/parseint.h"
#include "structural/transpose.h"

#include <immintrin.h>

#include <cstring>

#include "err.h"
#include "kernels/cpuid.h"
#include "memory/acc.h"
#include "memory/bits.h"
#include "memory/pockutil.h"
#include "memory/regs.h"
#include "memory/util.h"
#include "names/ns.h"
#include "structural/bitstream.h"
#include "structural/struct.h"

TrWork tr_work;


int chunk_class(int n, Word items, Word *unit) {
    *unit = 1;
    if (items == 1) return n;
    uint64_t bits = (uint64_t)items << n;
    if (bits % 8) {
        *unit = (Word)bits;
        return CC_BITFIELD;
    }
    uint64_t bytes = bits / 8;
    if (bytes <= 16 && (bytes & (bytes - 1)) == 0) return CC_1 + __builtin_ctzll(bytes);
    *unit = (Word)bytes;
    return CC_BYTES;
}

// ---- Gather, exchange and step copy kernels ----

struct Piece16 {
    uint64_t w[2];
};

static void transpose_copy_bytes(uint8_t *d, const uint8_t *s, Word unit) { memcpy(d, s, (size_t)unit); }
template <typename T>
static void copy_item(uint8_t *d, const uint8_t *s, Word) { memcpy(d, s, sizeof(T)); }

// Where tr_gather's result matrix lies: its first byte, the source, the source position of
// item (0, 0), the steps between rows and between columns, and the row length.
struct TrGatherArea {
    uint8_t *d;
    const uint8_t *src;
    Word start, ostep, istep, cols;
};

// Rows r0 to r1 − 1 and columns c0 to c1 − 1 of the result, item by item.
template <Word SIZE, void (*COPY)(uint8_t *, const uint8_t *, Word)>
static void tr_gather_part(const TrGatherArea &a, Word unit, Word r0, Word r1, Word c0, Word c1) {
    const Word size = SIZE ? SIZE : unit, scale = SIZE ? SIZE : 1;
    for (Word r = r0; r < r1; r++) {
        const uint8_t *q = a.src + (a.start + r * a.ostep + c0 * a.istep) * scale;
        uint8_t *e = a.d + (r * a.cols + c0) * size;
        for (Word c = c0; c < c1; c++, e += size, q += a.istep * scale) COPY(e, q, unit);
    }
}

// Four-byte items whose result rows step by one item in the source, under AVX2: blocks of 8×8
// items, each eight source runs of eight loaded, crossed in registers and stored as eight result
// runs; the ragged right and bottom edges item by item.
__attribute__((target("avx2"))) static void tr_gather4_avx2(const TrGatherArea &a, Word r0, Word r1,
                                                            Word c0, Word c1) {
    const Word cs = a.istep * 4, rs = a.cols * 4;
    Word r = r0;
    for (; r + 8 <= r1; r += 8) {
        Word c = c0;
        for (; c + 8 <= c1; c += 8) {
            const uint8_t *q = a.src + (a.start + r + c * a.istep) * 4;
            __m256i v0 = _mm256_loadu_si256((const __m256i *)q);
            __m256i v1 = _mm256_loadu_si256((const __m256i *)(q + cs));
            __m256i v2 = _mm256_loadu_si256((const __m256i *)(q + 2 * cs));
            __m256i v3 = _mm256_loadu_si256((const __m256i *)(q + 3 * cs));
            __m256i v4 = _mm256_loadu_si256((const __m256i *)(q + 4 * cs));
            __m256i v5 = _mm256_loadu_si256((const __m256i *)(q + 5 * cs));
            __m256i v6 = _mm256_loadu_si256((const __m256i *)(q + 6 * cs));
            __m256i v7 = _mm256_loadu_si256((const __m256i *)(q + 7 * cs));
            __m256i t0 = _mm256_unpacklo_epi32(v0, v1), t1 = _mm256_unpackhi_epi32(v0, v1);
            __m256i t2 = _mm256_unpacklo_epi32(v2, v3), t3 = _mm256_unpackhi_epi32(v2, v3);
            __m256i t4 = _mm256_unpacklo_epi32(v4, v5), t5 = _mm256_unpackhi_epi32(v4, v5);
            __m256i t6 = _mm256_unpacklo_epi32(v6, v7), t7 = _mm256_unpackhi_epi32(v6, v7);
            // u0 holds result rows 0 and 4 of the first four columns, u4 of the last four, …
            __m256i u0 = _mm256_unpacklo_epi64(t0, t2), u1 = _mm256_unpackhi_epi64(t0, t2);
            __m256i u2 = _mm256_unpacklo_epi64(t1, t3), u3 = _mm256_unpackhi_epi64(t1, t3);
            __m256i u4 = _mm256_unpacklo_epi64(t4, t6), u5 = _mm256_unpackhi_epi64(t4, t6);
            __m256i u6 = _mm256_unpacklo_epi64(t5, t7), u7 = _mm256_unpackhi_epi64(t5, t7);
            uint8_t *e = a.d + (r * a.cols + c) * 4;
            _mm256_storeu_si256((__m256i *)e, _mm256_permute2x128_si256(u0, u4, 0x20));
            _mm256_storeu_si256((__m256i *)(e + rs), _mm256_permute2x128_si256(u1, u5, 0x20));
            _mm256_storeu_si256((__m256i *)(e + 2 * rs), _mm256_permute2x128_si256(u2, u6, 0x20));
            _mm256_storeu_si256((__m256i *)(e + 3 * rs), _mm256_permute2x128_si256(u3, u7, 0x20));
            _mm256_storeu_si256((__m256i *)(e + 4 * rs), _mm256_permute2x128_si256(u0, u4, 0x31));
            _mm256_storeu_si256((__m256i *)(e + 5 * rs), _mm256_permute2x128_si256(u1, u5, 0x31));
            _mm256_storeu_si256((__m256i *)(e + 6 * rs), _mm256_permute2x128_si256(u2, u6, 0x31));
            _mm256_storeu_si256((__m256i *)(e + 7 * rs), _mm256_permute2x128_si256(u3, u7, 0x31));
        }
        tr_gather_part<4, copy_item<uint32_t>>(a, 4, r, r + 8, c, c1);
    }
    tr_gather_part<4, copy_item<uint32_t>>(a, 4, r, r1, c0, c1);
}

// The result is a matrix of rows o = start, start + ostep … and columns i = o, o + istep … of
// SIZE-byte items (positions count items), or of unit-byte pieces when SIZE is 0 (positions
// count bytes). A large one is written in square tiles, so that a tile's source rows stay in
// the cache and its pages in the translation buffer while the tile's columns are read.
template <Word SIZE, void (*COPY)(uint8_t *, const uint8_t *, Word)>
static void tr_gather(uint8_t **cursor, int *, const uint8_t *src, Word unit, Word start, Word end,
                      Word ostep, Word iend, Word istep) {
    const Word size = SIZE ? SIZE : unit;
    const Word tile = size <= 4 ? 64 : size <= 16 ? 256 / size : 16;
    Word rows = (end - start + ostep - 1) / ostep, cols = (iend + istep - 1) / istep;
    const TrGatherArea a{*cursor, src, start, ostep, istep, cols};
    const bool lanes = SIZE == 4 && ostep == 1 && cpu_avx2();
    const bool whole = rows < tile || cols < tile || rows * cols * size < 256 * 1024;
    for (Word r0 = 0; r0 < rows; r0 += tile) {
        Word r1 = whole || r0 + tile > rows ? rows : r0 + tile;
        for (Word c0 = 0; c0 < cols; c0 += tile) {
            Word c1 = whole || c0 + tile > cols ? cols : c0 + tile;
            if (lanes) tr_gather4_avx2(a, r0, r1, c0, c1);
            else tr_gather_part<SIZE, COPY>(a, unit, r0, r1, c0, c1);
            if (whole) break;
        }
        if (whole) break;
    }
    *cursor = a.d + rows * cols * size;
}

static void tr_gather_bitfields(uint8_t **cursor, int *bit, const uint8_t *src, Word unit,
                                Word start, Word end, Word ostep, Word iend, Word istep) {
    uint64_t pos = (uint64_t)*bit;
    uint8_t *d = *cursor;
    for (Word o = start; o < end; o += ostep)
        for (Word i = o; i < o + iend; i += istep, pos += unit)
            bitfield_copy(d + (pos >> 3), (int)(pos & 7), src + (i >> 3), (int)(i & 7), unit);
    *cursor = d + (pos >> 3);
    *bit = (int)(pos & 7);
}

// In place: the source lies in the result's own block. A unit whose source lies before the
// cursor is exchanged with it; one at or after the cursor ends the inner loop, since the
// sources of an inner loop rise.
template <typename T>
static void tr_swap_items(uint8_t **cursor, int *, const uint8_t *src, Word, Word start, Word end,
                          Word ostep, Word iend, Word istep) {
    uint8_t *d = *cursor;
    uint8_t *s = const_cast<uint8_t *>(src);
    for (Word o = start; o < end; o += ostep) {
        Word i = o;
        for (; i < o + iend; i += istep, d += sizeof(T)) {
            uint8_t *q = s + i * sizeof(T);
            if (q >= d) break;
            T a, b;
            memcpy(&a, d, sizeof(T));
            memcpy(&b, q, sizeof(T));
            memcpy(d, &b, sizeof(T));
            memcpy(q, &a, sizeof(T));
        }
        if (i < o + iend) d += (o + iend - i + istep - 1) / istep * (Word)sizeof(T);
    }
    *cursor = d;
}

static void tr_swap_bytes(uint8_t **cursor, int *, const uint8_t *src, Word unit, Word start,
                          Word end, Word ostep, Word iend, Word istep) {
    uint8_t *d = *cursor;
    uint8_t *s = const_cast<uint8_t *>(src);
    for (Word o = start; o < end; o += ostep) {
        Word i = o;
        for (; i < o + iend; i += istep, d += unit) {
            if (s + i >= d) break;
            bs_swap_bytes(d, s + i, unit);
        }
        if (i < o + iend) d += (o + iend - i + istep - 1) / istep * unit;
    }
    *cursor = d;
}

static void tr_swap_bitfields(uint8_t **cursor, int *bit, const uint8_t *src, Word unit,
                              Word start, Word end, Word ostep, Word iend, Word istep) {
    uint8_t *s = const_cast<uint8_t *>(src);
    uint64_t pos = (uint64_t)(*cursor - s) * 8 + (uint64_t)*bit;
    for (Word o = start; o < end; o += ostep)
        for (Word i = o; i < o + iend; i += istep, pos += unit)
            if ((uint64_t)i < pos)
                bitfield_swap(s + (pos >> 3), (int)(pos & 7), s + (i >> 3), (int)(i & 7), unit);
    *cursor = s + (pos >> 3);
    *bit = (int)(pos & 7);
}

// Step copies: one unit per position start, start + step … below end.
template <TrKernel K>
static void tr_step_copy(uint8_t **cursor, int *bit, const uint8_t *src, Word unit, Word start,
                         Word end, Word step, Word, Word) {
    K(cursor, bit, src, unit, start, end, step, 1, 1);
}

// ---- Boolean bit matrices ----

// An 8×8 bit matrix, row 0 in the top byte, transposed.
__attribute__((target("bmi2"))) static uint64_t t8x8_deposit(uint64_t w) {
    for (int k = 0; k < 3; k++)
        w = _pdep_u64(w >> 32, 0xAAAAAAAAAAAAAAAAull) | _pdep_u64(w & 0xFFFFFFFFull, 0x5555555555555555ull);
    return w;
}

static uint64_t t8x8_exchange(uint64_t w) {
    uint64_t t = (w ^ (w >> 28)) & 0x00000000F0F0F0F0ull;
    w ^= t ^ (t << 28);
    t = (w ^ (w >> 14)) & 0x0000CCCC0000CCCCull;
    w ^= t ^ (t << 14);
    t = (w ^ (w >> 7)) & 0x00AA00AA00AA00AAull;
    w ^= t ^ (t << 7);
    return w;
}

__attribute__((target("bmi2"))) static uint64_t bit_pext64(uint64_t v, uint64_t mask) {
    return _pext_u64(v, mask);
}

typedef uint64_t (*Word64Fn)(uint64_t);

// The rows an 8×8-block kernel takes per output window: seven blocks, 56 bits, which one
// 8-byte window holds at any bit offset.
const Word TR_BLOCK_RUN = 56;

// Groups 0-3: for each column byte x and run of up to seven blocks of 8 rows, each block is
// transposed, and output row 8x + t (t = 0-7) receives byte t of each block in turn: up to 56
// bits at bit (8x + t) × R + the run's first row, written as one window merged with what the
// neighbouring rows wrote. Group 0 rows start on byte boundaries when the output does, and its
// windows then replace whole bytes; groups 1, 2 and 3 start rows at any, even, or 0 and 4 bit
// offsets, and their windows keep the bits of the rows beside them.
template <Word64Fn T8, int GROUP>
static void tr_bits_blocks(uint8_t **cursor, int *bit, const uint8_t *src, Word, Word start,
                           Word end, Word, Word iend, Word istep) {
    Word C = end - start, R = iend / istep, cb = C / 8;
    const uint8_t *s = src + start / 8;
    uint8_t *out = *cursor;
    uint64_t base = (uint64_t)*bit;
    bool whole_bytes = GROUP == 0 && base == 0;
    for (Word x = 0; x < cb; x++)
        for (Word y0 = 0; y0 < R; y0 += TR_BLOCK_RUN) {
            Word rows = R - y0 < TR_BLOCK_RUN ? R - y0 : TR_BLOCK_RUN;
            int blocks = (int)((rows + 7) / 8);
            uint64_t w[TR_BLOCK_RUN / 8];
            for (int b = 0; b < blocks; b++) {
                Word y = y0 + 8 * b;
                int nr = R - y < 8 ? (int)(R - y) : 8;
                uint64_t v = 0;
                for (int t = 0; t < nr; t++) v |= (uint64_t)s[(y + t) * cb + x] << (56 - 8 * t);
                w[b] = T8(v);
            }
            unsigned filler = (unsigned)(8 * blocks - rows);  // the missing rows of a last block
            for (int t = 0; t < 8; t++) {
                uint64_t v = 0;
                for (int b = 0; b < blocks; b++) v = v << 8 | ((w[b] >> (56 - 8 * t)) & 0xFF);
                uint64_t pos = base + (uint64_t)(8 * x + t) * (uint64_t)R + (uint64_t)y0;
                if (whole_bytes && filler == 0) {
                    uint8_t *d = out + pos / 8;
                    for (int b = 0; b < blocks; b++) d[b] = (uint8_t)(v >> (8 * (blocks - 1 - b)));
                } else {
                    bs_put_bits(out, out, pos, v >> filler, (unsigned)rows);
                }
            }
        }
    uint64_t total = base + (uint64_t)R * (uint64_t)C;
    *cursor = out + total / 8;
    *bit = (int)(total % 8);
}

// Group 4: a square matrix whose side is a multiple of 8, in its own place: blocks (i, j) and
// (j, i) transposed and exchanged, diagonal blocks transposed where they are.
template <Word64Fn T8>
static void tr_bits_square_inplace(uint8_t **cursor, int *, const uint8_t *, Word, Word start,
                                   Word end, Word, Word, Word) {
    Word C = end - start, cb = C / 8;
    uint8_t *m = *cursor;
    auto load = [&](Word bi, Word bj) {
        uint64_t w = 0;
        for (int t = 0; t < 8; t++) w |= (uint64_t)m[(8 * bi + t) * cb + bj] << (56 - 8 * t);
        return T8(w);
    };
    auto store = [&](Word bi, Word bj, uint64_t w) {
        for (int t = 0; t < 8; t++) m[(8 * bi + t) * cb + bj] = (uint8_t)(w >> (56 - 8 * t));
    };
    for (Word i = 0; i < cb; i++) {
        store(i, i, load(i, i));
        for (Word j = i + 1; j < cb; j++) {
            uint64_t a = load(i, j), b = load(j, i);
            store(j, i, a);
            store(i, j, b);
        }
    }
    *cursor = m + C * cb;
}

static bool have_bmi2() { return cpu_features().leaf7_ebx & CPU7B_BMI2; }

// Small-kernel state: the spacing n (the short side), the chunk of columns or rows one window
// takes, the bit-deposit mask and the doubling network's masks.
struct TrSmallState {
    unsigned n, chunk, steps;
    uint64_t spacing;
    uint64_t masks[6];
};
static TrSmallState tr_small;

static const uint8_t TrGroupTable[16] = {0, 64, 32, 22, 16, 13, 11, 10, 8, 8, 7, 6, 6, 5, 5, 5};

// Prepares the small-kernel state for a spacing of n bits (1-15).
static void tr_small_prepare(int n) {
    TrSmallState &s = tr_small;
    s.n = (unsigned)n;
    s.chunk = 57u / (unsigned)n;
    s.spacing = 0;
    for (int b = 0; b < 64; b += n) s.spacing |= (uint64_t)1 << b;
    unsigned g = TrGroupTable[n];
    s.steps = g > 1 ? 32 - (unsigned)__builtin_clz(g - 1) : 0;
    uint64_t x = 1;
    for (unsigned i = 0; i < s.steps; i++) {
        unsigned run = 1u << (s.steps - 1 - i);
        x |= x << ((unsigned)n * run);
        s.masks[i] = (x << run) - x;
    }
}

__attribute__((target("bmi2"))) static uint64_t spread_deposit(uint64_t x) {
    return _pdep_u64(x, tr_small.spacing);
}
static uint64_t spread_network(uint64_t x) {
    const TrSmallState &s = tr_small;
    for (unsigned i = 0; i < s.steps; i++) x = (x | x << ((s.n - 1) << (s.steps - 1 - i))) & s.masks[i];
    return x;
}
static uint64_t gather_extract(uint64_t x) { return bit_pext64(x, tr_small.spacing); }
static uint64_t gather_network(uint64_t x) {
    const TrSmallState &s = tr_small;
    for (unsigned i = 0; i < s.steps; i++) {
        x &= s.masks[s.steps - 1 - i];
        x |= x >> ((s.n - 1) << i);
    }
    return x;
}

// Wide (n rows, n ≤ columns): the transpose is the interleave of the rows. Each chunk of
// columns takes one window per row, deposited at every n-th bit; the accumulator doubles before
// each row, so row 0 lands on the top bit of each group.
template <Word64Fn SPREAD>
static void tr_bits_wide(uint8_t **cursor, int *bit, const uint8_t *src, Word, Word start, Word end,
                         Word, Word iend, Word istep) {
    Word C = end - start, R = iend / istep;
    unsigned chunk = tr_small.chunk;
    BitOut o;
    bo_begin(&o, *cursor, *bit);
    for (Word j = 0; j < C; j += chunk) {
        unsigned m = C - j < (Word)chunk ? (unsigned)(C - j) : chunk;
        uint64_t acc = 0;
        for (Word i = 0; i < R; i++)
            acc = acc << 1 | SPREAD(bs_bits_at(src, (uint64_t)(start + i * C + j), m));
        bo_put(&o, acc, m * (unsigned)R);
    }
    bo_end(&o, cursor, bit);
}

// Tall (n columns, n < rows): output row j is every n-th source bit from bit j.
template <Word64Fn GATHER>
static void tr_bits_tall(uint8_t **cursor, int *bit, const uint8_t *src, Word, Word start, Word end,
                         Word, Word iend, Word istep) {
    Word C = end - start, R = iend / istep;
    unsigned chunk = tr_small.chunk;
    BitOut o;
    bo_begin(&o, *cursor, *bit);
    for (Word j = 0; j < C; j++)
        for (Word i = 0; i < R; i += chunk) {
            unsigned m = R - i < (Word)chunk ? (unsigned)(R - i) : chunk;
            uint64_t w = bs_bits_at(src, (uint64_t)(start + i * C), m * (unsigned)C);
            bo_put(&o, GATHER(w >> (C - 1 - j)) & bs_low_mask(m), m);
        }
    bo_end(&o, cursor, bit);
}

// A matrix of at most 64 bits: read whole into a register first, so it also serves in place.
template <TrKernel K>
static void tr_bits_one_word(uint8_t **cursor, int *bit, const uint8_t *src, Word, Word start,
                             Word end, Word, Word iend, Word istep) {
    Word C = end - start, R = iend / istep;
    uint8_t buf[8] = {};
    bitfield_copy(buf, 0, src + start / 8, (int)(start % 8), R * C);
    K(cursor, bit, buf, 1, 0, C, 1, R * C, C);
}

// Class 0, bit by bit: each source bit is appended at the cursor. Gathers along a step of at
// most TR_SPACED_MAX bits (short diagonals, crossed short axes) read a window of up to 57 bits
// at once and extract every step-th bit of it (tr_gather_bits_spaced); longer steps take one
// bit per load, which is all a far-apart bit can cost.
const Word TR_SPACED_MAX = 15;

static void tr_gather_bits_single(uint8_t **cursor, int *bit, const uint8_t *src, Word start,
                                  Word end, Word ostep, Word iend, Word istep) {
    BitOut o;
    bo_begin(&o, *cursor, *bit);
    for (Word s = start; s < end; s += ostep)
        for (Word i = s; i < s + iend; i += istep) bo_put(&o, (src[i >> 3] >> (7 - (i & 7))) & 1, 1);
    bo_end(&o, cursor, bit);
}

// The inner runs of items istep apart (istep ≤ TR_SPACED_MAX, state prepared for it): each
// window ends at an item and holds up to ⌊57/istep⌋ of them, every istep-th bit from its
// lowest.
template <Word64Fn GATHER>
static void tr_gather_bits_spaced(uint8_t **cursor, int *bit, const uint8_t *src, Word start,
                                  Word end, Word ostep, Word iend, Word istep) {
    Word chunk = tr_small.chunk, items = (iend + istep - 1) / istep;
    BitOut o;
    bo_begin(&o, *cursor, *bit);
    for (Word s = start; s < end; s += ostep)
        for (Word j = 0; j < items; j += chunk) {
            unsigned m = items - j < chunk ? (unsigned)(items - j) : (unsigned)chunk;
            uint64_t w = bs_bits_at(src, (uint64_t)(s + j * istep), (unsigned)((m - 1) * istep + 1));
            bo_put(&o, GATHER(w) & bs_low_mask(m), m);
        }
    bo_end(&o, cursor, bit);
}

static void tr_gather_bits(uint8_t **cursor, int *bit, const uint8_t *src, Word, Word start,
                           Word end, Word ostep, Word iend, Word istep) {
    if (iend <= istep && end - start > ostep) {  // one item per row: a single run along ostep
        iend = end - start;
        istep = ostep;
        end = start + 1;
        ostep = 1;
    }
    if (istep < 2 || istep > TR_SPACED_MAX || iend <= istep) {
        tr_gather_bits_single(cursor, bit, src, start, end, ostep, iend, istep);
        return;
    }
    tr_small_prepare((int)istep);
    (have_bmi2() ? tr_gather_bits_spaced<gather_extract> : tr_gather_bits_spaced<gather_network>)(
        cursor, bit, src, start, end, ostep, iend, istep);
}

const TrKernel TrKernelTable[4][8] = {
    {tr_gather_bits, tr_gather_bitfields, tr_gather<0, transpose_copy_bytes>,
     tr_gather<1, copy_item<uint8_t>>, tr_gather<2, copy_item<uint16_t>>,
     tr_gather<4, copy_item<uint32_t>>, tr_gather<8, copy_item<uint64_t>>,
     tr_gather<16, copy_item<Piece16>>},
    {nullptr, tr_swap_bitfields, tr_swap_bytes, tr_swap_items<uint8_t>, tr_swap_items<uint16_t>,
     tr_swap_items<uint32_t>, tr_swap_items<uint64_t>, tr_swap_items<Piece16>},
    {tr_step_copy<tr_gather_bits>, tr_step_copy<tr_gather_bitfields>,
     tr_step_copy<tr_gather<0, transpose_copy_bytes>>, tr_step_copy<tr_gather<1, copy_item<uint8_t>>>,
     tr_step_copy<tr_gather<2, copy_item<uint16_t>>>,
     tr_step_copy<tr_gather<4, copy_item<uint32_t>>>,
     tr_step_copy<tr_gather<8, copy_item<uint64_t>>>,
     tr_step_copy<tr_gather<16, copy_item<Piece16>>>},
    {tr_bits_wide<spread_network>, tr_bits_one_word<tr_bits_wide<spread_network>>,
     tr_bits_tall<gather_network>, tr_bits_one_word<tr_bits_tall<gather_network>>,
     tr_bits_wide<spread_deposit>, tr_bits_one_word<tr_bits_wide<spread_deposit>>,
     tr_bits_tall<gather_extract>, tr_bits_one_word<tr_bits_tall<gather_extract>>},
};

const TrKernel TrBitMatrixTable[5][2] = {
    {tr_bits_blocks<t8x8_deposit, 0>, tr_bits_blocks<t8x8_exchange, 0>},
    {tr_bits_blocks<t8x8_deposit, 1>, tr_bits_blocks<t8x8_exchange, 1>},
    {tr_bits_blocks<t8x8_deposit, 2>, tr_bits_blocks<t8x8_exchange, 2>},
    {tr_bits_blocks<t8x8_deposit, 3>, tr_bits_blocks<t8x8_exchange, 3>},
    {tr_bits_square_inplace<t8x8_deposit>, tr_bits_square_inplace<t8x8_exchange>},
};

TrKernel tr_pick_small_bit_kernel(int n, int one_word, int tall) {
    tr_small_prepare(n);
    return TrKernelTable[3][one_word + 2 * tall + 4 * have_bmi2()];
}

TrKernel tr_pick_bit_kernel(Word R, Word C, int in_place) {
    if (R * C <= 64 || (R < 16 && (R % 8 || C % 8)) || (C < 16 && C != 8))
        return tr_pick_small_bit_kernel((int)(R < C ? R : C), R * C <= 64, R > C);
    if (C % 8) return nullptr;
    int group = R % 8 == 0 ? 0 : R % 4 == 0 ? 3 : R % 2 ? 1 : 2;
    if (in_place) group = 4;
    return TrBitMatrixTable[group][have_bmi2() ? 0 : 1];
}

// ---- The loop driver ----

struct TrLoop {
    TrKernel kernel;
    uint8_t **cursor;
    int bit;
    const uint8_t *src;
    Word unit;
    const Word *steps;
    const Word *lengths;
    int n;
};

static void tr_loop_level(TrLoop *l, int d, Word base) {
    Word sa = l->steps[d], sb = l->steps[d + 1];
    Word ea = sa * l->lengths[d], eb = sb * l->lengths[d + 1];
    if (d + 2 == l->n) {
        l->kernel(l->cursor, &l->bit, l->src, l->unit, base, base + ea, sa, eb, sb);
        return;
    }
    for (Word p = 0; p < ea; p += sa)
        for (Word q = 0; q < eb; q += sb) tr_loop_level(l, d + 2, base + p + q);
}

void tr_loop(TrKernel kernel, uint8_t **cursor, const uint8_t *src, Word unit, const Word *steps,
             int n, const Word *lengths) {
    TrLoop l{kernel, cursor, 0, src, unit, steps, lengths, n};
    if (n % 2 == 0) {
        tr_loop_level(&l, 0, 0);
        return;
    }
    for (Word p = 0; p < steps[0] * lengths[0]; p += steps[0]) tr_loop_level(&l, 1, p);
}

// ---- The core ----

static int log2_bits(int type) { return ElementTypeInfoTable[type].log2_bits; }
bool tr_unshared(const Word *p) {
    return (uint64_t)p[1] <= 1 && (p[2] & (TF_MAPPED | 15)) != (TF_MAPPED | 15);
}
static uint8_t *data_of(Word v) { return reinterpret_cast<uint8_t *>(ws_array_data(ws_ptr(v))); }

void tr_rarg_to_result() {
    Word v = Rarg();
    reg_ctx.regs[REG_RARG] = RegSlot{0, 0, nullptr};
    slot_release(&Rslt());
    reg_ctx.regs[REG_RSLT] = RegSlot{v, 0, nullptr};
}

// The result block: Rarg's own in place, else a new one (squeezed flag copied when asked),
// with the shape written. count includes any filler rows.
static Word *result_block(int in_place, int rank, const Word *shape, Word count, bool squeezed) {
    Word *z;
    if (in_place) {
        tr_rarg_to_result();
        z = ws_ptr(Rslt());
    } else {
        Word *p = ws_ptr(Rarg());
        int type = ws_elem_type(p);
        z = ws_alloc_array(type, rank, count);
        p = ws_ptr(Rarg());
        if (squeezed) z[2] |= p[2] & TF_SQUEEZED;
        if (type == ET_BOOL) z[-z[0] - 1] = 0;  // the bits behind the last item stay clear
        slot_release(&Rslt());
        reg_ctx.regs[REG_RSLT] = RegSlot{ws_word(z), 0, nullptr};
    }
    for (int i = 0; i < rank; i++) z[3 + i] = shape[i];
    return z;
}

// Clears the bits of a Boolean result behind its last item.
static void clear_bool_tail(Word *z) {
    Word n = ws_array_count(z);
    if (n % 64 == 0) return;
    uint64_t *w = reinterpret_cast<uint64_t *>(ws_array_data(z)) + n / 64;
    uint64_t keep = __builtin_bswap64(~(uint64_t)0 << (64 - n % 64));
    *w &= keep;
}

// After the kernels: filler rows cut, counts of a nested result, tail bits cleared.
static void result_finish(int in_place, Word arg_count) {
    Word *z = ws_ptr(Rslt());
    if (ws_elem_type(z) == ET_BOOL) {
        ws_trim_array(z);
        clear_bool_tail(z);
    } else if (ws_kind(z) == BK_NESTED && !in_place) {
        ws_add_child_refs(z);
        if (ws_array_count(z) < arg_count) pk_simplify(&Rslt());
    }
}

void tr_matrix_kernel(Word rows, Word columns, int cls, int in_place) {
    const uint8_t *src = data_of(in_place ? Rslt() : Rarg());
    uint8_t *cursor = data_of(Rslt());
    int bit = 0;
    TrKernel k = cls == CC_BIT ? tr_pick_bit_kernel(rows, columns, in_place)
                               : TrKernelTable[in_place ? 1 : 0][cls];
    k(&cursor, &bit, src, 1, 0, columns, 1, rows * columns, columns);
}

// Widens Rarg's t rows of w bits to w + pad bits.
static void widen_rows(Word t, Word w, Word pad) {
    if (pad) takedrop_widen_bool_rows(t, w, w + pad);
}

// The transpose of Rarg's items viewed as an a × b matrix, given the result's rank and shape.
static void tr_matrix_as(Word a, Word b, int rank, const Word *shape) {
    Word *p = ws_ptr(Rarg());
    Word n = a * b;
    if (a < 2 || b < 2) {
        reshape_to_shape(rank, shape, n);
        return;
    }
    int type = ws_elem_type(p);
    int in_place = tr_unshared(p) && a == b;
    Word pad = 0;
    if (type == ET_BOOL) {
        if (n <= 64) in_place = tr_unshared(p);
        else if (a < 16 || b < 16) in_place = 0;
        else if ((pad = (8 - b % 8) % 8)) {
            in_place = 0;
            widen_rows(a, b, pad);
        }
    }
    result_block(in_place, rank, shape, n + pad * a, true);
    tr_matrix_kernel(a, b + pad, log2_bits(type), in_place);
    result_finish(in_place, n);
}

// Monadic transpose of a matrix.
static void tr_matrix() {
    Word *p = ws_ptr(Rarg());
    Word shape[2] = {p[4], p[3]};
    tr_matrix_as(p[3], p[4], 2, shape);
}

// The dyadic transpose whose axes all go to result axis 0.
static void tr_main_diagonal() {
    Word *p = ws_ptr(Rarg());
    int r = ws_rank(p), type = ws_elem_type(p);
    Word d = p[3], step = 1, s = 1;
    for (int i = r - 1; i >= 0; i--) {
        if (p[3 + i] < d) d = p[3 + i];
        if (i < r - 1) step += s;
        s *= p[3 + i];
    }
    if (d <= 1) {
        reshape_to_shape(1, &d, d);
        return;
    }
    result_block(0, 1, &d, d, false);
    uint8_t *cursor = data_of(Rslt());
    int bit = 0;
    TrKernelTable[2][log2_bits(type)](&cursor, &bit, data_of(Rarg()), 1, 0, d * step, step, 0, 0);
    result_finish(0, ws_array_count(ws_ptr(Rarg())));
}

void tr_reverse_axes(int r) {
    if (r <= 1) {
        tr_rarg_to_result();
        return;
    }
    if (r == 2) {
        tr_matrix();
        return;
    }
    Word *p = ws_ptr(Rarg());
    int type = ws_elem_type(p), j = 0;
    Word R[STRUCT_MAX_RANK], L[STRUCT_MAX_RANK], count = 1;
    for (int i = 0; i < r; i++) {
        R[i] = p[3 + r - 1 - i];
        count *= R[i];
        if (R[i] != 1) L[j++] = R[i];
    }
    if (count <= 1 || j <= 1) {
        reshape_to_shape(r, R, count);
        return;
    }
    if (type == ET_BOOL && j >= 3) {
        int m = r - 1;
        while (p[3 + m] == 1) m--;
        for (m--; p[3 + m] == 1; m--) {}
        int32_t A[STRUCT_MAX_RANK];
        for (int i = 0; i < r; i++) A[i] = i < m ? m - 1 - i : r - 1 - i + m;
        tr_by_axes(A);
        slot_release(&Rarg());
        reg_ctx.regs[REG_RARG] = RegSlot{reg_take(REG_RSLT), 0, nullptr};
        for (int i = 0; i < r; i++) A[i] = i < m ? r - m + i : i - m;
        tr_by_axes(A);
        return;
    }
    bool palindrome = true;
    for (int i = 0; i < j / 2; i++) palindrome = palindrome && L[i] == L[j - 1 - i];
    int in_place = tr_unshared(p) && palindrome;
    Word pad = 0;
    if (type == ET_BOOL) {  // j = 2: L[1] rows of L[0] bits
        if (count <= 64) in_place = tr_unshared(p);
        else if (L[0] < 16 || L[1] < 16) in_place = 0;
        else if ((pad = (8 - L[0] % 8) % 8)) {
            in_place = 0;
            widen_rows(L[1], L[0], pad);
            L[0] += pad;
        }
    }
    result_block(in_place, r, R, count + pad * L[1], true);
    int cls = log2_bits(type);
    if (j == 2) {
        tr_matrix_kernel(L[1], L[0], cls, in_place);
    } else {
        Word steps[STRUCT_MAX_RANK], s = 1;
        for (int i = 0; i < j; i++) {
            steps[i] = s;
            s *= L[i];
        }
        uint8_t *cursor = data_of(Rslt());
        tr_loop(TrKernelTable[in_place ? 1 : 0][cls], &cursor, data_of(in_place ? Rslt() : Rarg()), 1,
                steps, j, L);
    }
    result_finish(in_place, count);
}

// Removes position j of the reduced problem.
static void drop_position(TrWork &w, int &r, int j) {
    for (int i = j; i < r - 1; i++) {
        w.S[i] = w.S[i + 1];
        w.A[i] = w.A[i + 1];
        w.diag[i] = w.diag[i + 1];
    }
    r--;
}

// Removes result axis a (no position maps to it any more) and renumbers the others.
static void drop_result_axis(TrWork &w, int r, int &k, int a) {
    for (int i = a; i < k - 1; i++) w.C[i] = w.C[i + 1];
    for (int i = 0; i < r; i++)
        if (w.A[i] > a) w.A[i]--;
    k--;
}

// Runs the kernel over the reduced problem's rr positions and kk result axes in TrWork, units
// of U: the step copy kernel of the class when one result axis is left (a diagonal).
static void tr_walk(TrKernel kernel, int cls, Word U, int rr, int kk) {
    TrWork &w = tr_work;
    // The steps of the positions: the last one's is the unit, each earlier one the next one's
    // times its length.
    Word pos_step[STRUCT_MAX_RANK], s = U;
    for (int i = rr - 1; i >= 0; i--) {
        pos_step[i] = s;
        s *= w.S[i];
    }
    if (kk == 1) {
        Word step = 0;
        for (int i = 0; i < rr; i++) step += pos_step[i];
        TrKernelTable[2][cls](&w.cursor, &w.bit, w.src, U, 0, w.C[0] * step, step, 0, 0);
        return;
    }
    for (int a = 0; a < kk; a++) w.step[a] = 0;
    for (int i = 0; i < rr; i++) w.step[w.A[i]] += pos_step[i];
    tr_loop(kernel, &w.cursor, w.src, U, w.step, kk, w.C);
}

// A Boolean walk of rr ≥ 3 reduced positions whose last two are not crossed, in two passes.
// The result axes are first rotated so that the last position's axis comes last: the final
// result's last q axes, then its others, an H × G bit matrix whose rows are written by bit-field
// copies of whole runs of the argument (the last position, with the one before it when that
// stays next to it). Pass 2 transposes that matrix into the final layout by the bit-matrix
// kernels.
static void tr_bits_two_pass(int rr) {
    TrWork &w = tr_work;
    int q = rr - w.A[rr - 1] - 1, k = w.k;
    Word Cr[STRUCT_MAX_RANK], H = 1, G = 1;
    for (int i = 0; i < rr; i++) {
        w.A[i] = (w.A[i] + q) % rr;
        Cr[w.A[i]] = w.S[i];
    }
    for (int a = 0; a < rr; a++) (a < q ? H : G) *= Cr[a];
    memcpy(w.C, Cr, sizeof Cr);
    Word I = w.S[rr - 1];
    int n = rr - 1;
    if (w.A[n - 1] == n - 1) {
        I *= w.S[n - 1];
        n--;
    }
    Word shape1[2] = {H, G}, R[STRUCT_MAX_RANK];
    memcpy(R, w.R, sizeof R);
    result_block(0, 2, shape1, H * G, true);
    w.src = data_of(Rarg());
    w.cursor = data_of(Rslt());
    w.bit = 0;
    tr_walk(TrKernelTable[0][CC_BITFIELD], CC_BITFIELD, I, n, n);
    result_finish(0, H * G);
    // Pass 2: the argument is released and the H × G matrix becomes it.
    slot_release(&Rarg());
    reg_ctx.regs[REG_RARG] = RegSlot{reg_take(REG_RSLT), 0, nullptr};
    tr_matrix_as(H, G, k, R);
}

void tr_by_axes(int32_t *A) {
    Word v = Rarg();
    int r = pi_is_array(v) ? ws_rank(ws_ptr(v)) : 0;
    bool reversed = true, zeros = r >= 2;
    for (int i = 0; i < r; i++) {
        reversed = reversed && A[i] == r - 1 - i;
        zeros = zeros && A[i] == 0;
    }
    if (reversed) {
        tr_reverse_axes(r);
        return;
    }
    if (zeros) {
        tr_main_diagonal();
        return;
    }
    TrWork &w = tr_work;
    Word *p = ws_ptr(v);
    w.type = ws_elem_type(p);
    w.rank = r;
    Word arg_count = ws_array_count(p);
    bool met[STRUCT_MAX_RANK] = {}, diag_axis[STRUCT_MAX_RANK] = {};
    int k = 0;
    for (int i = 0; i < r; i++) {
        int a = A[i];
        Word len = p[3 + i];
        if (!met[a]) {
            met[a] = true;
            w.R[a] = len;
        } else {
            diag_axis[a] = true;
            if (len < w.R[a]) w.R[a] = len;
        }
        if (a + 1 > k) k = a + 1;
    }
    for (int a = 0; a < k; a++)
        if (!met[a]) err_raise(EN_RANK, 0, 0, TR_SOURCE, TR_LINE_GAP);
    w.k = k;
    w.count = pk_shape_product(k, w.R);
    memcpy(w.C, w.R, (size_t)k * 8);
    if (arg_count == 0) {
        reshape_to_shape(k, w.R, 0);
        return;
    }
    // Unit axes go, with their result axes.
    int rr = r, kk = k;
    for (int i = 0; i < r; i++) {
        w.S[i] = p[3 + i];
        w.A[i] = A[i];
        w.diag[i] = diag_axis[A[i]];
    }
    for (int i = rr - 1; i >= 0; i--)
        if (w.S[i] == 1 && !w.diag[i]) {
            int a = w.A[i];
            drop_position(w, rr, i);
            drop_result_axis(w, rr, kk, a);
        }
    // Neighbours that stay neighbours merge.
    for (int j = rr - 1; j >= 1; j--)
        if (w.A[j] == w.A[j - 1] + 1 && !w.diag[j] && !w.diag[j - 1]) {
            int a = w.A[j];
            w.S[j - 1] *= w.S[j];
            w.C[a - 1] *= w.C[a];
            drop_position(w, rr, j);
            drop_result_axis(w, rr, kk, a);
        }
    if (rr <= 1) {
        reshape_to_shape(k, w.R, w.count);
        return;
    }
    // A trailing run that stays trailing becomes the unit.
    Word I = 1;
    if (w.A[rr - 1] == kk - 1 && !w.diag[rr - 1]) {
        I = w.S[rr - 1];
        rr--;
        kk--;
    }
    Word U;
    int cls = chunk_class(log2_bits(w.type), I, &U);
    int in_place = tr_unshared(p) && w.count == arg_count && rr == kk;
    for (int i = 0; i < rr && in_place; i++) in_place = w.C[i] == w.S[i] && w.A[w.A[i]] == i;
    bool has_diag = rr > kk;
    // Boolean bit by bit: a stack of bit matrices when the last two positions are crossed.
    bool bit_matrices = cls == CC_BIT && !has_diag &&
                        (rr == 2 || (w.A[rr - 2] == rr - 1 && w.A[rr - 1] == rr - 2));
    Word pad = 0, F = 0, t = 0;
    if (bit_matrices) {
        F = w.S[rr - 2];
        Word cols = w.S[rr - 1];
        t = 1;
        bool outer_kept = true;  // in place, each matrix is written where it was read
        for (int i = 0; i < rr - 1; i++) t *= w.S[i];
        for (int i = 0; i < rr - 2; i++) outer_kept = outer_kept && w.A[i] == i;
        if (F * cols <= 64) in_place = t == F && tr_unshared(p);
        else if (F < 16 || cols < 16) in_place = 0;
        else if ((pad = (8 - cols % 8) % 8)) {
            in_place = 0;
            widen_rows(t, cols, pad);
            w.S[rr - 1] += pad;
            w.C[rr - 2] += pad;
        } else {
            in_place = in_place && outer_kept;
        }
    }
    if (!bit_matrices && cls == CC_BIT) {
        if (!has_diag) {
            tr_bits_two_pass(rr);
            return;
        }
        in_place = 0;
    }
    result_block(in_place, k, w.R, w.count + t * pad, w.count == arg_count || pad != 0);
    w.src = data_of(in_place ? Rslt() : Rarg());
    w.cursor = data_of(Rslt());
    w.bit = 0;
    if (kk != 1 && rr == 2 && U == 1 && !has_diag)
        tr_matrix_kernel(w.S[0], w.S[1], cls, in_place);
    else
        tr_walk(bit_matrices ? tr_pick_bit_kernel(w.S[rr - 2], w.S[rr - 1], in_place)
                             : TrKernelTable[in_place ? 1 : 0][cls],
                cls, U, rr, kk);
    if (pad) {
        // Each matrix holds cols + pad rows of F bits, the last pad of them filler.
        Word cols = w.S[rr - 1] - pad, mats = t / F;
        uint8_t *d = data_of(Rslt());
        for (Word j = 1; j < mats; j++) {
            uint64_t from = (uint64_t)(j * (cols + pad) * F), to = (uint64_t)(j * cols * F);
            bitfield_copy(d + to / 8, (int)(to % 8), d + from / 8, (int)(from % 8), cols * F);
        }
    }
    result_finish(in_place, arg_count);
}

void prim_transpose() {
    Word v = Rarg();
    bool array = pi_is_array(v);
    if (!array && !is_ns_ref(v)) err_raise(EN_DOMAIN, 0, 0, TR_SOURCE, TR_LINE_ARG);
    int r = array ? ws_rank(ws_ptr(v)) : 0;
    if (!Larg()) {
        tr_reverse_axes(r);
        return;
    }
    static Accessor acc;  // file-level: the register's accessor word never outlives it
    acc_open(&acc, &Larg(), 0);
    if (acc.count != r) err_raise(EN_LENGTH, 0, 0, TR_SOURCE, TR_LINE_LENGTH);
    int32_t A[STRUCT_MAX_RANK];
    if (r) acc_set_target(&acc, &Larg(), ET_INT16, 0);
    int io = quad_io();
    for (int i = 0; i < r; i++) {
        acc_next(&acc);
        int16_t x;
        memcpy(&x, acc.item, 2);
        int d = x - io;
        if (d < 0) err_raise(EN_DOMAIN, 0, 0, TR_SOURCE, TR_LINE_BELOW);
        if (d >= r) err_raise(EN_RANK, 0, 0, TR_SOURCE, TR_LINE_ABOVE);
        A[i] = d;
    }
    reg_ctx.regs[REG_LARG].acc = nullptr;
    tr_by_axes(A);
}

void transpose_tables_init() {}
