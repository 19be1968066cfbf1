// Reductions of Boolean arrays by the scalar functions that have a bit kernel: the routines of
// the rows' bool_reduce slot. Each reads the Boolean argument in Rarg, reduces it along axis k
// (length n, lead groups before it, trail items after it) and leaves a new result in Rslt;
// Rarg stays for the caller.
//
// Plan:
//  - Along the last axis each row of n bits is read as one window of at most 57 bits
//    (bs_bits_at) when it fits, so short rows cost a load and a shift whatever their
//    alignment; longer rows are counted a word at a time (bitcount_range) or searched for
//    their stop item (bitvec_find_first), which skips 64 items per step. Result bits are
//    gathered 64 at a time and appended.
//  - ≠ and = follow from a row's count of ones; ∧ ∨ from the first 0 or 1. The ordered
//    functions < ≤ > ≥ ⍱ ⍲ evaluate right to left, so a row's result follows from the position
//    g of its first stop item (want) and parities: < is 1 when g is the last item, ≤ when it
//    is not, > and ≥ by g's parity, ⍱ and ⍲ by g's parity or, when no item after g exists,
//    by the opposite one.
//  - Along another axis the cells of trail bits are taken out aligned, 64 bits a word, and
//    combined a word at a time into an accumulator (∧ ∨ ≠; = is ≠ corrected by the parity of
//    n − 1). + adds each cell's bytes to byte counters through ByteExpandTable, 8 counters an
//    addition, and empties them into the column totals every 255 cells.
//  - Bits past an argument's last item are never read into a result: windows and counts stop
//    at the row's end. The result's last byte is completed with zeros.
//
// Routines: bool_reduce_plus, _and, _or, _equal, _not_equal along any axis; the ordered _nor,
// _nand, _less, _less_equal, _greater_equal, _greater along the last; sf_bool_reduce_takes.
#include <cstring>
#include <vector>

#include "core/tokens/tokens.h"
#include "memory/bits.h"
#include "memory/regs.h"
#include "memory/ws.h"
#include "scalar/sf.h"
#include "scalar/boolbits.h"
#include "structural/bitstream.h"

namespace {

// Longest row read as one window.
const int64_t WINDOW_ITEMS = 57;
// Rows of at most this many items give an int32 count; longer ones the narrowest type.
const int64_t COUNT_INT32_ROWS = 48;

enum BoolOp { BO_AND, BO_OR, BO_XOR, BO_XNOR };

const uint8_t *arg_bits() {
    return reinterpret_cast<const uint8_t *>(ws_array_data(ws_ptr(Rarg())));
}

// A new array in Rslt of the argument's shape without axis k, its last data word cleared.
Word *bool_reduce_new_result(int type, int64_t k) {
    int rank = ws_rank(ws_ptr(Rarg())) - 1;
    Word shape[15];
    const Word *a = ws_ptr(Rarg());
    for (int i = 0, j = 0; i <= rank; i++)
        if (i != k) shape[j++] = a[3 + i];
    Word count = 1;
    for (int i = 0; i < rank; i++) count *= shape[i];
    Word *z = ws_alloc_array(type, rank, count);
    memcpy(z + 3, shape, (size_t)rank * sizeof(Word));
    Word words = ws_array_words(type, rank, count) - 3 - rank;
    if (words > 0) ws_array_data(z)[words - 1] = 0;
    Rslt() = ws_word(z);
    return z;
}

// One result bit per row of n items along the last axis, by row_bit (x, bit position, n).
template <class RowBit> void reduce_rows(int64_t k, int64_t n, int64_t rows, RowBit row_bit) {
    Word *z = bool_reduce_new_result(ET_BOOL, k);
    const uint8_t *x = arg_bits();
    BitOut o;
    bo_begin(&o, reinterpret_cast<uint8_t *>(ws_array_data(z)), 0);
    uint64_t acc = 0;
    int64_t r = 0;
    for (; r < rows; r++) {
        acc = acc << 1 | (uint64_t)row_bit(x, r * n, n);
        if ((r & 63) == 63) bo_put(&o, acc, 64), acc = 0;
    }
    if (r & 63) bo_put(&o, acc, (unsigned)(r & 63));
    uint8_t *cursor;
    int bit;
    bo_end(&o, &cursor, &bit);
}

// ∧ ∨ ≠ = along an axis with c > 1 items after it: each group's n cells combined word by word.
void reduce_cells(int64_t k, int64_t n, int64_t groups, int64_t c, BoolOp op) {
    Word *z = bool_reduce_new_result(ET_BOOL, k);
    const uint8_t *x = arg_bits();
    int64_t words = (c + 63) / 64;
    std::vector<uint64_t> acc((size_t)words), cell((size_t)words);
    BitOut o;
    bo_begin(&o, reinterpret_cast<uint8_t *>(ws_array_data(z)), 0);
    // = is ≠ complemented when n − 1 is odd.
    uint64_t flip = op == BO_XNOR && (n - 1) % 2 ? ~(uint64_t)0 : 0;
    for (int64_t g = 0; g < groups; g++) {
        int64_t p = g * n * c;
        sf_bits_cell(x, p, c, acc.data());
        for (int64_t i = 1; i < n; i++) {
            sf_bits_cell(x, p + i * c, c, cell.data());
            for (int64_t j = 0; j < words; j++) {
                if (op == BO_AND) acc[j] &= cell[j];
                else if (op == BO_OR) acc[j] |= cell[j];
                else acc[j] ^= cell[j];
            }
        }
        for (int64_t j = 0; j < words; j++) acc[j] ^= flip;
        sf_bits_put_cell(&o, acc.data(), c);
    }
    uint8_t *cursor;
    int bit;
    bo_end(&o, &cursor, &bit);
}

// The bit-kernel reduction of one of ∧ ∨ ≠ =.
void reduce_logical(int64_t k, int64_t n, int64_t lead, int64_t trail, BoolOp op) {
    if (trail > 1) {
        reduce_cells(k, n, lead, trail, op);
        return;
    }
    switch (op) {
    case BO_AND:
        reduce_rows(k, n, lead, [](const uint8_t *x, int64_t p, int64_t m) {
            return sf_bits_first(x, p, m, 0) == m;
        });
        break;
    case BO_OR:
        reduce_rows(k, n, lead, [](const uint8_t *x, int64_t p, int64_t m) {
            return sf_bits_first(x, p, m, 1) < m;
        });
        break;
    case BO_XOR:
        reduce_rows(k, n, lead, [](const uint8_t *x, int64_t p, int64_t m) {
            return (int)(sf_bits_ones(x, p, m) & 1);
        });
        break;
    case BO_XNOR:
        reduce_rows(k, n, lead, [](const uint8_t *x, int64_t p, int64_t m) {
            return (int)(((uint64_t)m - sf_bits_ones(x, p, m)) % 2 == 0);
        });
        break;
    }
}

// The ordered functions along the last axis: want the stop item, v the rule (see the plan).
template <int WANT, int V> void reduce_ordered(int64_t k, int64_t n, int64_t lead) {
    reduce_rows(k, n, lead, [](const uint8_t *x, int64_t p, int64_t m) {
        int64_t g = sf_bits_first(x, p, m, WANT);
        if (V == 2) return (int)(g == m - 1);
        if (V == 3) return (int)(g != m - 1);
        return (int)((g < m - 1 ? V : WANT) != (int)(g % 2));
    });
}

// + along the last axis: each row's count.
void count_rows(int64_t k, int64_t n, int64_t rows) {
    int type = n <= COUNT_INT32_ROWS ? ET_INT32 : sf_bits_count_type(n);
    Word *z = bool_reduce_new_result(type, k);
    const uint8_t *x = arg_bits();
    void *out = ws_array_data(z);
    for (int64_t r = 0; r < rows; r++) sf_bits_store_count(out, type, r, sf_bits_ones(x, r * n, n));
}

// Cells added into the byte counters before they are emptied (a counter reaches at most 255).
const int64_t COUNTER_CELLS = 255;

// + along an axis with c > 1 items after it: column counts through byte counters.
void count_columns(int64_t k, int64_t n, int64_t groups, int64_t c) {
    int type = sf_bits_count_type(n);
    Word *z = bool_reduce_new_result(type, k);
    const uint8_t *x = arg_bits();
    void *out = ws_array_data(z);
    int64_t words = (c + 63) / 64;
    std::vector<uint64_t> cell((size_t)words), counters((size_t)words * 8);
    std::vector<uint64_t> totals((size_t)c);
    for (int64_t g = 0; g < groups; g++) {
        std::fill(totals.begin(), totals.end(), 0);
        for (int64_t i0 = 0; i0 < n; i0 += COUNTER_CELLS) {
            std::fill(counters.begin(), counters.end(), 0);
            int64_t end = i0 + COUNTER_CELLS < n ? i0 + COUNTER_CELLS : n;
            for (int64_t i = i0; i < end; i++) {
                sf_bits_cell(x, (g * n + i) * c, c, cell.data());
                for (int64_t j = 0; j < words; j++) {
                    uint64_t w = cell[j];
                    for (int b = 0; b < 8 && w; b++, w <<= 8)
                        counters[(size_t)(j * 8 + b)] += ByteExpandTable[w >> 56];
                }
            }
            const uint8_t *bytes = reinterpret_cast<const uint8_t *>(counters.data());
            for (int64_t j = 0; j < c; j++) totals[(size_t)j] += bytes[j];
        }
        for (int64_t j = 0; j < c; j++) sf_bits_store_count(out, type, g * c + j, totals[(size_t)j]);
    }
}

}  // namespace

// The narrowest integer type for counts up to n (double beyond int32).
int sf_bits_count_type(int64_t n) {
    return n <= 127 ? ET_INT8 : n <= 32767 ? ET_INT16 : n <= INT32_MAX ? ET_INT32 : ET_DOUBLE;
}

void sf_bits_store_count(void *out, int type, int64_t i, uint64_t v) {
    switch (type) {
    case ET_INT8: static_cast<int8_t *>(out)[i] = (int8_t)v; break;
    case ET_INT16: static_cast<int16_t *>(out)[i] = (int16_t)v; break;
    case ET_INT32: static_cast<int32_t *>(out)[i] = (int32_t)v; break;
    default: static_cast<double *>(out)[i] = (double)v; break;
    }
}

// The ones among the n bits of x from bit p.
uint64_t sf_bits_ones(const uint8_t *x, int64_t p, int64_t n) {
    if (n <= WINDOW_ITEMS) return (uint64_t)bit_popcount64(bs_bits_at(x, (uint64_t)p, (unsigned)n));
    return bitcount_range(reinterpret_cast<const uint64_t *>(x) + p / 64, (int)(p % 64), (uint64_t)n);
}

// The index (from p) of the first of the n bits of x from bit p equal to want; n when none.
int64_t sf_bits_first(const uint8_t *x, int64_t p, int64_t n, int want) {
    if (n <= WINDOW_ITEMS) {
        uint64_t w = bs_bits_at(x, (uint64_t)p, (unsigned)n);
        if (!want) w = ~w & bs_low_mask((unsigned)n);
        return w ? n - 64 + __builtin_clzll(w) : n;
    }
    return bitvec_find_first(p + n, x, want, p) - p;
}

// The c bits of x from bit p into words w (item 0 at bit 63 of w[0]), the rest zero.
void sf_bits_cell(const uint8_t *x, int64_t p, int64_t c, uint64_t *w) {
    for (int64_t j = 0; j * 64 < c; j++) {
        unsigned len = (unsigned)(c - j * 64 < 64 ? c - j * 64 : 64);
        w[j] = bs_bits_any(x, (uint64_t)(p + j * 64), len) << (64 - len);
    }
}

// Appends the c bits held in words w.
void sf_bits_put_cell(BitOut *o, const uint64_t *w, int64_t c) {
    for (int64_t j = 0; j * 64 < c; j++) {
        unsigned len = (unsigned)(c - j * 64 < 64 ? c - j * 64 : 64);
        bo_put(o, w[j] >> (64 - len), len);
    }
}


void bool_reduce_plus(int64_t k, int64_t n, int64_t lead, int64_t trail) {
    if (trail > 1) count_columns(k, n, lead, trail);
    else count_rows(k, n, lead);
}
void bool_reduce_and(int64_t k, int64_t n, int64_t lead, int64_t trail) {
    reduce_logical(k, n, lead, trail, BO_AND);
}
void bool_reduce_or(int64_t k, int64_t n, int64_t lead, int64_t trail) {
    reduce_logical(k, n, lead, trail, BO_OR);
}
void bool_reduce_not_equal(int64_t k, int64_t n, int64_t lead, int64_t trail) {
    reduce_logical(k, n, lead, trail, BO_XOR);
}
void bool_reduce_equal(int64_t k, int64_t n, int64_t lead, int64_t trail) {
    reduce_logical(k, n, lead, trail, BO_XNOR);
}
void bool_reduce_nor(int64_t k, int64_t n, int64_t lead, int64_t) { reduce_ordered<1, 0>(k, n, lead); }
void bool_reduce_nand(int64_t k, int64_t n, int64_t lead, int64_t) { reduce_ordered<0, 1>(k, n, lead); }
void bool_reduce_less(int64_t k, int64_t n, int64_t lead, int64_t) { reduce_ordered<1, 2>(k, n, lead); }
void bool_reduce_less_equal(int64_t k, int64_t n, int64_t lead, int64_t) {
    reduce_ordered<0, 3>(k, n, lead);
}
void bool_reduce_greater_equal(int64_t k, int64_t n, int64_t lead, int64_t) {
    reduce_ordered<1, 1>(k, n, lead);
}
void bool_reduce_greater(int64_t k, int64_t n, int64_t lead, int64_t) {
    reduce_ordered<0, 0>(k, n, lead);
}

bool sf_bool_reduce_takes(int code, int64_t trail) {
    return code >= TK_NOR && code <= TK_GREATER && code != TK_EQUAL ? trail == 1 : true;
}
