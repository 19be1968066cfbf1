// Row-match inner products (I-beams 9001, 9002, 9065-9068).
//
// Plan: 9001 compares each row of the left argument (its cells along the last axis) with each
// column of the right (its cells along the first axis), item by item, stopping at the first
// difference; nine kernels cover the item widths 1, 2 and 4 of each side, both character or
// both numeric (int8, int16, int32), items of different widths compared by value. Outside those
// classes 9001 gives no result. 9002 switches to identifiers when the left argument has 41 rows
// or more and the right argument 41 columns or more, both matrices: the right argument is
// transposed so that its columns are rows, the side with fewer rows is the reference S, and
// index-of on major cells gives each row of the left argument (A) and each column (B) the index
// of its first equal row in S; bit (i, j) is set where A[i] = B[j] and the row was found, and a
// left row that repeats an earlier one (S the left argument) copies that row's finished bits.
// Identifiers need no width classes, so any items compare (within ⎕CT, as ⍳ does); arguments of
// higher rank stay with the direct kernels.
// The inner lengths are checked before any item is read (LENGTH ERROR).
//
// 9065-9068 are int32 matrix products that count (9065, 9066) or detect (9067, 9068) the pairs
// with left[i;t] = right[t;k] (9065, 9067) or right[t;k] ≥ left[i;t] (9066, 9068); the right
// argument's column count must be a multiple of 8 (NONCE ERROR), the lanes of a row go eight
// at a time.
#include <cstring>

#include "core/parseint.h"
#include "err.h"
#include "memory/bits.h"
#include "memory/pockutil.h"
#include "memory/regs.h"
#include "memory/util.h"
#include "sets/sets.h"
#include "structural/transpose.h"
#include "sysfns/ibeam/ibeamx.h"

const Word ROW_MATCH_IDS = 41;  // from here 9002 switches to identifiers

// The width class of an element type: its item width for a character or small integer, 0
// outside the classes.
static int width_of(int type, bool *character) {
    *character = type == ET_CHAR8 || type == ET_CHAR16 || type == ET_CHAR32;
    switch (type) {
    case ET_CHAR8: case ET_INT8: return 1;
    case ET_CHAR16: case ET_INT16: return 2;
    case ET_CHAR32: case ET_INT32: return 4;
    default: return 0;
    }
}

template <typename L, typename R>
static void match_rows(const L *x, const R *y, Word rows, Word inner, Word cols, uint8_t *d) {
    Word bit = 0;
    for (Word i = 0; i < rows; i++, x += inner)
        for (Word j = 0; j < cols; j++, bit++) {
            Word t = 0;
            while (t < inner && (int64_t)x[t] == (int64_t)y[t * cols + j]) t++;
            if (t < inner) d[bit >> 3] &= (uint8_t)~(0x80 >> (bit & 7));
        }
}

// The kernel of a pair of widths; characters are unsigned, numbers signed.
template <typename L>
static void match_right(const L *x, int wr, bool character, const void *y, Word rows, Word inner, Word cols,
                        uint8_t *d) {
    if (character) {
        switch (wr) {
        case 1: match_rows(x, static_cast<const uint8_t *>(y), rows, inner, cols, d); break;
        case 2: match_rows(x, static_cast<const uint16_t *>(y), rows, inner, cols, d); break;
        default: match_rows(x, static_cast<const uint32_t *>(y), rows, inner, cols, d); break;
        }
    } else {
        switch (wr) {
        case 1: match_rows(x, static_cast<const int8_t *>(y), rows, inner, cols, d); break;
        case 2: match_rows(x, static_cast<const int16_t *>(y), rows, inner, cols, d); break;
        default: match_rows(x, static_cast<const int32_t *>(y), rows, inner, cols, d); break;
        }
    }
}

// A primitive of the registers on the values given (the caller keeps its references); answers
// the result (counted) with the argument registers cleared.
static Word run_primitive(void (*primitive)(), Word left, Word right) {
    if (left) ws_add_ref(left);
    ws_add_ref(right);
    pi_reg_set(REG_LARG, left);
    pi_reg_set(REG_RARG, right);
    primitive();
    pi_reg_set(REG_LARG, 0);
    pi_reg_set(REG_RARG, 0);
    return reg_take(REG_RSLT);
}

// The identifier form of 9002 on two matrices (rows × inner and inner × cols).
static void row_match_ids(Word rows, Word cols) {
    LocalRoot left, right, t, a, b;
    roots_link(&left, reg_take(REG_LARG));
    roots_link(&right, reg_take(REG_RARG));
    roots_link(&t);
    roots_link(&a);
    roots_link(&b);
    t.value = run_primitive(prim_transpose, 0, right.value);
    // The reference side is read from its root for each call: the first index-of may move it.
    bool s_is_t = cols < rows;
    a.value = run_primitive(prim_index_of, s_is_t ? t.value : left.value, left.value);
    b.value = run_primitive(prim_index_of, s_is_t ? t.value : left.value, t.value);
    Word shape[2] = {rows, cols};
    Word *z = ibx_alloc_shaped(ET_BOOL, 2, shape);
    uint8_t *d = reinterpret_cast<uint8_t *>(ws_array_data(z));
    memset(d, 0, (size_t)((rows * cols + 7) >> 3));
    const Word *ap = ws_ptr(a.value), *bp = ws_ptr(b.value);
    int64_t io = quad_io(), missing = s_is_t ? (int64_t)cols : (int64_t)rows;
    for (Word i = 0; i < rows; i++) {
        int64_t k = ibx_int_at(ap, i) - io;
        if (k == missing) continue;
        if (!s_is_t && k < (int64_t)i) {
            bitfield_copy(d + (i * cols) / 8, (int)((i * cols) % 8), d + (k * cols) / 8, (int)((k * cols) % 8),
                          (int64_t)cols);
            continue;
        }
        for (Word j = 0; j < cols; j++)
            if (ibx_int_at(bp, j) - io == k) d[(i * cols + j) >> 3] |= (uint8_t)(0x80 >> ((i * cols + j) & 7));
    }
    ibx_result(z);
    roots_unlink(&b);
    roots_unlink(&a);
    roots_unlink(&t);
    slot_release(&b.value);
    slot_release(&a.value);
    slot_release(&t.value);
    roots_unlink(&right);
    roots_unlink(&left);
    pi_reg_set(REG_RARG, right.value);
    pi_reg_set(REG_LARG, left.value);
}

void ibx_row_match(int32_t number) {
    Word *l = ibx_arg(Larg());
    if (!l) ibx_error(EN_SYNTAX, IBXL_NO_LEFT);
    Word *r = ibx_arg(Rarg());
    int rl = ws_rank(l), rr = ws_rank(r);
    // A scalar stands for one item: its side's inner length is 1.
    Word inner = rl ? l[3 + rl - 1] : 1, inner_r = rr ? r[3] : 1;
    if (inner != inner_r) ibx_error(EN_LENGTH, IBXL_LENGTH);
    bool cl = false, cr = false;
    int wl = ws_kind(l) == BK_SIMPLE ? width_of(ws_elem_type(l), &cl) : 0;
    int wr = ws_kind(r) == BK_SIMPLE ? width_of(ws_elem_type(r), &cr) : 0;
    Word rows = 1, cols = 1;
    for (int i = 0; i < rl - 1; i++) rows *= l[3 + i];
    for (int i = 1; i < rr; i++) cols *= r[3 + i];
    if (number == 9002 && rows >= ROW_MATCH_IDS && cols >= ROW_MATCH_IDS) {
        if (rl == 2 && rr == 2) {
            row_match_ids(rows, cols);
            return;
        }
        if (!wl || !wr || cl != cr) ibx_error(EN_NONCE, IBXL_NONCE);
    }
    if (!wl || !wr || cl != cr) return;  // outside the width classes: no result
    Word shape[30];
    int rank = 0;
    for (int i = 0; i < rl - 1; i++) shape[rank++] = l[3 + i];
    for (int i = 1; i < rr; i++) shape[rank++] = r[3 + i];
    if (rank > 15) ibx_error(EN_LIMIT, IBXL_LIMIT);
    Word *z = ibx_alloc_shaped(ET_BOOL, rank, shape);
    ibx_result(z);
    uint8_t *d = reinterpret_cast<uint8_t *>(ws_array_data(z));
    memset(d, 0xFF, (size_t)((rows * cols + 7) >> 3));
    if ((rows * cols) & 7) d[(rows * cols) >> 3] &= (uint8_t)(0xFF << (8 - ((rows * cols) & 7)));
    const void *x = ws_array_data(ws_ptr(Larg())), *y = ws_array_data(ws_ptr(Rarg()));
    if (cl) {
        switch (wl) {
        case 1: match_right(static_cast<const uint8_t *>(x), wr, true, y, rows, inner, cols, d); break;
        case 2: match_right(static_cast<const uint16_t *>(x), wr, true, y, rows, inner, cols, d); break;
        default: match_right(static_cast<const uint32_t *>(x), wr, true, y, rows, inner, cols, d); break;
        }
    } else {
        switch (wl) {
        case 1: match_right(static_cast<const int8_t *>(x), wr, false, y, rows, inner, cols, d); break;
        case 2: match_right(static_cast<const int16_t *>(x), wr, false, y, rows, inner, cols, d); break;
        default: match_right(static_cast<const int32_t *>(x), wr, false, y, rows, inner, cols, d); break;
        }
    }
}

// ---- 9065-9068 ----

void ibx_int32_product(int32_t number) {
    Word *l = ibx_arg(Larg());
    if (!l) ibx_error(EN_SYNTAX, IBXL_NO_LEFT);
    Word *r = ibx_arg(Rarg());
    if (ws_kind(l) != BK_SIMPLE || ws_kind(r) != BK_SIMPLE || ws_rank(l) != 2 || ws_rank(r) != 2 ||
        ws_elem_type(l) != ET_INT32 || ws_elem_type(r) != ET_INT32)
        ibx_error(EN_NONCE, IBXL_NONCE);
    Word rows = l[3], inner = l[4], cols = r[4];
    if (inner != r[3]) ibx_error(EN_LENGTH, IBXL_LENGTH);
    if (cols % 8) ibx_error(EN_NONCE, IBXL_NONCE);
    bool counting = number <= 9066, at_least = number == 9066 || number == 9068;
    Word shape[2] = {rows, cols};
    Word *z = ibx_alloc_shaped(counting ? ET_INT32 : ET_BOOL, 2, shape);
    ibx_result(z);
    const int32_t *x = reinterpret_cast<const int32_t *>(ws_array_data(ws_ptr(Larg())));
    const int32_t *y = reinterpret_cast<const int32_t *>(ws_array_data(ws_ptr(Rarg())));
    if (counting) {
        int32_t *d = reinterpret_cast<int32_t *>(ws_array_data(z));
        memset(d, 0, (size_t)(rows * cols) * 4);
        for (Word i = 0; i < rows; i++)
            for (Word t = 0; t < inner; t++) {
                int32_t v = x[i * inner + t];
                const int32_t *row = y + t * cols;
                int32_t *out = d + i * cols;
                for (Word k = 0; k < cols; k += 8)
                    for (int lane = 0; lane < 8; lane++)
                        out[k + lane] += at_least ? row[k + lane] >= v : row[k + lane] == v;
            }
        return;
    }
    uint8_t *d = reinterpret_cast<uint8_t *>(ws_array_data(z));
    for (Word i = 0; i < rows; i++)
        for (Word k = 0; k < cols; k += 8) {
            uint8_t b = 0;
            for (int lane = 0; lane < 8; lane++) {
                bool any = false;
                for (Word t = 0; t < inner && !any; t++) {
                    int32_t v = x[i * inner + t], w = y[t * cols + k + lane];
                    any = at_least ? w >= v : w == v;
                }
                b = (uint8_t)(b << 1 | any);
            }
            d[(i * cols + k) >> 3] = b;
        }
}
