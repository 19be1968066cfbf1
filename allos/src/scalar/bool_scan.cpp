// Scans of Boolean arrays by the scalar functions that have a bit kernel (sf_bool_scan): the
// result is appended a run, a word or a cell at a time instead of an item at a time.
//
// Plan (each row or group scanned from its own first item):
//  - Along the last axis: ≠ takes 64 items a step, a prefix XOR within the word carrying the
//    parity into the next; = the same on the complemented items, complemented again. ∧ ∨ < ≤
//    follow from the position of the row's first 0 or 1 alone, written as runs. ⍱ ⍲ ≥ > too:
//    before the first stop item the prefixes alternate (0 1 0 1 … for ⍱ ≥, 1 0 1 0 … for ⍲ >),
//    the stop item's own result is set by its parity, and every later one is one constant.
//  - Along another axis the cells are taken out aligned a word at a time and combined with
//    the running state of the group: ≠ = ∧ ∨ by their word operation, < keeps the bits that
//    no earlier cell had, ≤ clears the bits whose 0 comes first. ⍱ ⍲ ≥ > decline there.
//  - + counts: the narrowest type for the axis length, a new result block when the one the
//    operator allocated has another type.
//  - × ⌊ scan as ∧ and ⌈ as ∨.
//
// + ≠ = ∧ ∨ < ≤ scan along any axis, ⍱ ⍲ ≥ > along the last.
#include <cstring>
#include <vector>

#include "core/tokens/tokens.h"
#include "memory/regs.h"
#include "memory/ws.h"
#include "scalar/boolbits.h"
#include "scalar/sf.h"

namespace {

const uint64_t ALL = ~(uint64_t)0;
const uint64_t ALTERNATE_01 = 0x5555555555555555ull;  // 0 1 0 1 … from the top bit

// Appends n copies of the bit pattern p (which repeats every 2 bits from the top bit).
void put_run(BitOut *o, uint64_t p, int64_t n) {
    for (; n >= 64; n -= 64) bo_put(o, p, 64);
    if (n) bo_put(o, p >> (64 - n), (unsigned)n);
}

void bool_scan_finish(BitOut *o) {
    uint8_t *cursor;
    int bit;
    bo_end(o, &cursor, &bit);
}

const uint8_t *bool_scan_arg_bits() {
    return reinterpret_cast<const uint8_t *>(ws_array_data(ws_ptr(Rarg())));
}

// ≠ (complement 0) or = (complement 1) along rows of m items.
void scan_parity_rows(BitOut *o, const uint8_t *x, int64_t rows, int64_t m, int complement) {
    uint64_t flip = complement ? ALL : 0;
    for (int64_t r = 0; r < rows; r++) {
        uint64_t carry = 0;
        for (int64_t j = 0; j < m; j += 64) {
            unsigned len = (unsigned)(m - j < 64 ? m - j : 64);
            uint64_t v = ((bs_bits_any(x, (uint64_t)(r * m + j), len) << (64 - len)) ^ flip);
            v &= ALL << (64 - len);
            v ^= v >> 1, v ^= v >> 2, v ^= v >> 4, v ^= v >> 8, v ^= v >> 16, v ^= v >> 32;
            v ^= carry;
            carry = (v >> (64 - len)) & 1 ? ALL : 0;
            bo_put(o, (v ^ flip) >> (64 - len), len);
        }
    }
}

// The functions decided by the first stop item of each row: want the stop item, and for the
// ordered ones (V 0 or 1) the alternating rule; V 2 ∧ ∨-like runs, V 3 < ≤-like single bits.
void scan_stop_rows(BitOut *o, const uint8_t *x, int64_t rows, int64_t m, int op) {
    for (int64_t r = 0; r < rows; r++) {
        int want;
        switch (op) {
        case TK_AND: case TK_LESS_EQ: case TK_NAND: case TK_GREATER: want = 0; break;
        default: want = 1; break;
        }
        int64_t g = sf_bits_first(x, r * m, m, want);
        int64_t after = g < m ? m - g - 1 : 0;
        switch (op) {
        case TK_AND:  // ones up to the first 0
            put_run(o, ALL, g), put_run(o, 0, m - g);
            break;
        case TK_OR:  // ones from the first 1
            put_run(o, 0, g), put_run(o, ALL, m - g);
            break;
        case TK_LESS:  // only the first 1
            put_run(o, 0, g);
            if (g < m) put_run(o, ALL, 1), put_run(o, 0, after);
            break;
        case TK_LESS_EQ:  // all but the first 0
            put_run(o, ALL, g);
            if (g < m) put_run(o, 0, 1), put_run(o, ALL, after);
            break;
        default: {  // ⍱ ≥ (want 1), ⍲ > (want 0)
            int v = op == TK_NAND || op == TK_GREATER_EQ;
            put_run(o, want ? ALTERNATE_01 : ~ALTERNATE_01, g);
            if (g < m) {
                put_run(o, want != (int)(g % 2) ? ALL : 0, 1);
                put_run(o, v == (int)(g % 2) ? 0 : ALL, after);
            }
        }
        }
    }
}

// ≠ = ∧ ∨ < ≤ along an axis with cells of c > 1 items, groups of m cells.
void scan_cells(BitOut *o, const uint8_t *x, int64_t groups, int64_t m, int64_t c, int op) {
    int64_t words = (c + 63) / 64;
    std::vector<uint64_t> state((size_t)words), cell((size_t)words), out((size_t)words);
    for (int64_t g = 0; g < groups; g++) {
        // The state before the first cell: ∧ all ones, the others zero.
        std::fill(state.begin(), state.end(), op == TK_AND ? ALL : 0);
        for (int64_t i = 0; i < m; i++) {
            sf_bits_cell(x, (g * m + i) * c, c, cell.data());
            for (int64_t j = 0; j < words; j++) {
                uint64_t a = cell[(size_t)j], &s = state[(size_t)j];
                uint64_t &z = out[(size_t)j];
                switch (op) {
                case TK_NOT_EQUAL: z = s ^= a; break;
                case TK_EQUAL: s ^= ~a, z = ~s; break;  // s: the parity of the zeros
                case TK_AND: z = s &= a; break;
                case TK_OR: z = s |= a; break;
                case TK_LESS: z = a & ~s, s |= a; break;      // s: a 1 seen
                default: z = a | s, s |= ~a; break;           // ≤; s: a 0 seen
                }
            }
            sf_bits_put_cell(o, out.data(), c);
        }
    }
}

// + into the result of the narrowest type for the axis length m.
void scan_plus(int64_t count, int64_t c, int64_t block) {
    int64_t m = block / c;
    int type = sf_bits_count_type(m);
    if (ws_elem_type(ws_ptr(Rslt())) != type) {
        const Word *a = ws_ptr(Rarg());
        int rank = ws_rank(a);
        sf_reg_drop(REG_RSLT);
        Word *z = ws_alloc_array(type, rank, count);
        memcpy(z + 3, ws_ptr(Rarg()) + 3, (size_t)rank * sizeof(Word));
        Rslt() = ws_word(z);
    }
    const uint8_t *x = bool_scan_arg_bits();
    void *out = ws_array_data(ws_ptr(Rslt()));
    std::vector<uint64_t> run((size_t)c);
    for (int64_t p = 0; p < count; p += block) {
        std::fill(run.begin(), run.end(), 0);
        for (int64_t i = 0; i < block; i += 64) {
            unsigned len = (unsigned)(block - i < 64 ? block - i : 64);
            uint64_t w = bs_bits_any(x, (uint64_t)(p + i), len) << (64 - len);
            int64_t col = i % c;
            for (unsigned b = 0; b < len; b++, w <<= 1) {
                run[(size_t)col] += w >> 63;
                sf_bits_store_count(out, type, p + i + b, run[(size_t)col]);
                if (++col == c) col = 0;
            }
        }
    }
}

}  // namespace

int sf_bool_scan(int op, int64_t count, int64_t cell, int64_t span) {
    switch (op) {
    case TK_TIMES: case TK_FLOOR: op = TK_AND; break;
    case TK_CEILING: op = TK_OR; break;
    default: break;
    }
    if (op == TK_PLUS) {
        scan_plus(count, cell, span);
        return 1;
    }
    bool ordered = op == TK_NOR || op == TK_NAND || op == TK_GREATER_EQ || op == TK_GREATER;
    bool known = ordered || op == TK_AND || op == TK_OR || op == TK_NOT_EQUAL || op == TK_EQUAL ||
                 op == TK_LESS || op == TK_LESS_EQ;
    if (!known || (ordered && cell > 1) || ws_elem_type(ws_ptr(Rslt())) != ET_BOOL) return 0;
    const uint8_t *x = bool_scan_arg_bits();
    BitOut o;
    bo_begin(&o, reinterpret_cast<uint8_t *>(ws_array_data(ws_ptr(Rslt()))), 0);
    if (cell > 1) scan_cells(&o, x, count / span, span / cell, cell, op);
    else if (op == TK_NOT_EQUAL || op == TK_EQUAL) scan_parity_rows(&o, x, count / span, span, op == TK_EQUAL);
    else scan_stop_rows(&o, x, count / span, span, op);
    bool_scan_finish(&o);
    return 1;
}
