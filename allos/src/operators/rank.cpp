// The rank operator (⍤, code 85): f⍤k applies f to the cells of its arguments and mixes the
// results as ↑ mixes.
//
// Plan:
//  - The right operand k (an integer scalar or vector of one to three items) gives the cell
//    rank of each argument: c is (c c c), (b c) is (c b c), (a b c) is monadic, left, right. A
//    rank r ≥ 0 is min(r, R) of an argument of rank R, r < 0 is max(0, R + r).
//  - The frame of an argument is its leading axes above the cell. Frames agree, or one is
//    empty (of rank 0) and its one cell goes with every cell of the other.
//  - One general loop, as each's: a 16-word frame (node, result, right, left; cell index, cell
//    count, both cell ranks, both frame ranks, resume state) and one application per pair of
//    cells, at least one (to the fill cells) when the frame is empty. A primitive f returns at
//    once and the loop goes on in place; anything else comes back through op_apply (1, 85).
//    An array left operand is a constant function: every cell gives it, with no application.
//  - Cells are copied out of the argument by the bulk copiers; a cell that is the whole
//    argument is the argument itself; a nested scalar cell that holds a simple scalar is that
//    scalar; the cells of an empty argument are its fill cells (reshape).
//  - Fast paths: where f on each cell gives what f gives along the cells' axes of the whole
//    argument, f runs once on the whole argument with those axes: reduce and scan by a scalar
//    primitive (along the cells' first or last axis), ⌽ and ⊖ (the same), X↑ and X↓ with a
//    numeric scalar or vector X (along the cells' leading axes), X/ and X⌿ (the cells' last or
//    first axis), ⍉ and X⍉ (the frame's axes kept, the cells' reordered: tr_by_axes), and a
//    dyadic scalar primitive (the argument of lower rank extended along the axes it does not
//    stand for: sf_with_axis). They take simple arguments only (a nested cell would bring its
//    own prototype, or a result mix would disclose) and cells of rank 1 or more (2 for ⍉);
//    a left argument must be one cell (the same for every cell), but for scalar functions.
//    None runs in the rank frame: they are tried before it is pushed, and the reductions and
//    scans run in place, as their operand is a primitive, so no resumption ever meets them.
//
// The entry is rank_apply; dyadic scalar functions take their fast path through sf_with_axis.
#include <cstring>

#include "operators/op.h"

#include "core/parseint.h"
#include "memory/pockutil.h"
#include "memory/util.h"
#include "scalar/sf.h"
#include "structural/struct.h"
#include "structural/transpose.h"

// Plain words of the rank frame.
enum RankWord {
    RW_INDEX = 9, RW_COUNT = 10, RW_RIGHT_CELL = 11, RW_LEFT_CELL = 12, RW_RIGHT_FRAME = 13,
    RW_LEFT_FRAME = 14, RW_STATE = 15,
};
const int OP_RANK_WORDS = 16, OP_RANK_SLOTS = 4;
const Word RANK_APPLYING = 1;
const int32_t RANK_DETAIL_FRAMES = 52;

// The accessors that copy a cell: file-level records, so that a root's accessor word never
// points into a dead stack frame.
static Accessor rank_src, rank_dst;

// The cell ranks (monadic, left, right) from the right operand; errors for a bad operand.
static void rank_read_operand(Word k, int64_t out[3]) {
    if (!pi_is_array(k)) err_raise(EN_DOMAIN, 0, 0, RANK_SOURCE, RANK_LINE_OPERAND);
    Word *p = ws_ptr(k);
    if (ws_rank(p) > 1) err_raise(EN_RANK, 0, 0, RANK_SOURCE, RANK_LINE_OPERAND);
    Word n = ws_array_count(p);
    if (n < 1 || n > 3) err_raise(EN_LENGTH, 0, 0, RANK_SOURCE, RANK_LINE_OPERAND);
    if (!(ElementTypeInfoTable[ws_elem_type(p)].flags & ETF_NUMERIC))
        err_raise(EN_DOMAIN, 0, 0, RANK_SOURCE, RANK_LINE_OPERAND);
    int64_t v[3];
    index_read_ints(k, v);
    static const int Pick[3][3] = {{0, 0, 0}, {1, 0, 1}, {0, 1, 2}};
    for (int j = 0; j < 3; j++) out[j] = v[Pick[n - 1][j]];
}

// The cell rank of an argument of rank R under the operand's rank r.
static int rank_cell_rank(int64_t r, int R) {
    if (r >= 0) return r < R ? (int)r : R;
    return R + r > 0 ? (int)(R + r) : 0;
}


// Rslt ← cell i (of rank cr) of the array in word w of the top frame.
static void rank_cell(int w, Word i, int cr) {
    Word *f = pi_top_frame();
    Word v = f[w];
    sf_reg_drop(REG_RSLT);
    if (!pi_is_array(v) || cr == ws_rank(ws_ptr(v))) {
        ws_add_ref(v);
        Rslt() = v;
        return;
    }
    Word *p = ws_ptr(v);
    int R = ws_rank(p), type = ws_elem_type(p);
    Word shape[STRUCT_MAX_RANK];
    memcpy(shape, p + 3 + R - cr, (size_t)cr * 8);
    Word size = pk_shape_product(cr, shape);
    if (ws_array_count(p) == 0) {
        // No cell to copy: the fill cell, from the argument's prototype.
        ws_add_ref(v);
        pi_reg_set(REG_RARG, v);
        reshape_to_shape(cr, shape, size);
        sf_reg_drop(REG_RARG);
        return;
    }
    if (cr == 0 && type == ET_POINTER) {
        Word item = ws_array_data(p)[i];
        Word *q = ws_ptr(item);
        if (!pi_is_array(item) || (ws_kind(q) == BK_SIMPLE && ws_rank(q) == 0)) {
            pk_item_scalar(&Rslt(), p, i);
            return;
        }
    }
    LocalRoot src;
    roots_link(&src, v);
    ws_add_ref(v);
    rank_dst.elem_type = rank_dst.target_type = type;
    rank_dst.rank = cr;
    rank_dst.count = size;
    for (int j = 0; j < cr; j++) rank_dst.shape[j] = shape[j];
    acc_new_result(&rank_dst, &Rslt());
    acc_open(&rank_src, &src.value, 0);
    index_copy_run(&rank_dst, &rank_src, i * size, size);
    src.acc = nullptr;
    reg_ctx.regs[REG_RSLT].acc = nullptr;
    slot_release(&src.value);
    roots_unlink(&src);
}

// Checks the frames, sets up sf_result with the frame's shape and pushes the frame.
static void enter_loop(const int64_t k[3]) {
    int dyadic = Larg() != 0;
    op_wrap_ref(&Rarg());
    if (dyadic) op_wrap_ref(&Larg());
    int rr = pi_rank_of(Rarg()), lr = dyadic ? pi_rank_of(Larg()) : 0;
    int rc = rank_cell_rank(k[dyadic ? 2 : 0], rr), lc = dyadic ? rank_cell_rank(k[1], lr) : 0;
    int rf = rr - rc, lf = lr - lc;
    const Word *rs = pi_is_array(Rarg()) ? ws_ptr(Rarg()) + 3 : nullptr;
    const Word *ls = dyadic && pi_is_array(Larg()) ? ws_ptr(Larg()) + 3 : nullptr;
    if (rf && lf) {
        if (rf != lf) err_raise(EN_RANK, RANK_DETAIL_FRAMES, 0, RANK_SOURCE, RANK_LINE_FRAMES);
        for (int j = 0; j < rf; j++)
            if (rs[j] != ls[j])
                err_raise(EN_LENGTH, RANK_DETAIL_FRAMES, 0, RANK_SOURCE, RANK_LINE_FRAMES);
    }
    const Word *fs = rf ? rs : ls;
    sf_result.rank = rf ? rf : lf;
    for (int j = 0; j < sf_result.rank; j++) sf_result.shape[j] = fs[j];
    Word n = pk_shape_product(sf_result.rank, fs);
    sf_result.count = n;
    Word *f = op_frame_push(0, TK_RANK, op_frame_body(OP_RANK_WORDS), OP_RANK_SLOTS);
    f[RW_INDEX] = 0;
    f[RW_COUNT] = n ? n : 1;  // an empty frame applies f once, to the fill cells
    f[RW_RIGHT_CELL] = rc;
    f[RW_LEFT_CELL] = lc;
    f[RW_RIGHT_FRAME] = rf;
    f[RW_LEFT_FRAME] = lf;
}

// Loads the cells of the pending application and applies f to them; an array operand is its
// own result.
static void apply_cells() {
    Word *f = pi_top_frame();
    Word i = f[RW_INDEX];
    sf_reg_drop(REG_LARG);
    sf_reg_drop(REG_RARG);
    Word fn = ws_ptr(f[OPF_NODE])[FNN_LEFT];
    if (operand_is_array(fn, 0)) {
        ws_add_ref(fn);
        pi_reg_set(REG_RSLT, fn);
        return;
    }
    if (f[OPF_LEFT]) {
        rank_cell(OPF_LEFT, f[RW_LEFT_FRAME] ? i : 0, (int)f[RW_LEFT_CELL]);
        pi_reg_move(REG_RSLT, REG_LARG);
    }
    f = pi_top_frame();
    rank_cell(OPF_RIGHT, f[RW_RIGHT_FRAME] ? i : 0, (int)f[RW_RIGHT_CELL]);
    pi_reg_move(REG_RSLT, REG_RARG);
    f = pi_top_frame();
    f[RW_STATE] = RANK_APPLYING;
    op_apply_operand(ws_ptr(f[OPF_NODE])[FNN_LEFT]);  // the cells' allocations may have moved f's block
}

// Stores the application's result as the item; answers 1 when that was the last cell.
static bool store_cell() { return op_store_item(RW_INDEX, RW_COUNT); }

// The collected results mixed into Rslt.
static void rank_finish() {
    op_finish(0);
    if (!Rslt()) return;
    pi_reg_move(REG_RSLT, REG_RARG);
    prim_mix(0);
    sf_reg_drop(REG_RARG);
}

// ---- Fast paths ----

static bool rank_is_simple_array(Word v) { return pi_is_array(v) && ws_kind(ws_ptr(v)) == BK_SIMPLE; }

static bool is_scalar_primitive(Word f) {
    return !pi_is_block(f) && f >= TK_PLUS && f <= TK_NOT_EQUAL && f != TK_COMMENT && f != TK_TILDE;
}

// The reduction or scan of a node f (a scalar primitive's f/ f⌿ f\ f⍀) along the cells' last
// or first axis; false for any other f.
static bool fast_reduce_scan(Word f, int R, int c) {
    if (!pi_is_node(f)) return false;
    const Word *n = ws_ptr(f);
    int code = (int)n[FNN_CODE];
    bool reduce = code == TK_SLASH || code == TK_SLASH_BAR;
    if (!reduce && code != TK_BACKSLASH && code != TK_BACKSLASH_BAR) return false;
    if (n[FNN_RIGHT] || !is_scalar_primitive(n[FNN_LEFT])) return false;
    int axis = code == TK_SLASH || code == TK_BACKSLASH ? R - 1 : R - c;
    ws_add_ref(f);
    Word node = PFUNCTION();
    PFUNCTION() = f;
    slot_release(&node);
    if (reduce) op_reduce(0, code, axis);
    else op_scan(0, code, axis);
    return true;
}

// Monadic ⍉ on cells of rank c: the frame's axes stay, the cells' are reversed.
static bool fast_transpose_monadic(int R, int c) {
    int32_t A[STRUCT_MAX_RANK];
    for (int i = 0; i < R; i++) A[i] = i < R - c ? i : 2 * R - c - 1 - i;
    slot_release(&PFUNCTION());
    tr_by_axes(A);
    return true;
}

// X⍉ on cells of rank c, X the same for every cell: the frame's axes stay, the cells' go where
// X sends them. Declines unless X is a valid transpose of c axes (the cells' road raises).
static bool fast_transpose_dyadic(int R, int c) {
    Word *x = ws_ptr(Larg());
    uint8_t flags = ElementTypeInfoTable[ws_elem_type(x)].flags;
    if (!(flags & ETF_NUMERIC) || (flags & ETF_NONINTEGER) || (int)ws_array_count(x) != c)
        return false;
    int64_t v[STRUCT_MAX_RANK];
    index_read_ints(Larg(), v);
    int io = quad_io(), top = -1;
    bool seen[STRUCT_MAX_RANK] = {};
    for (int j = 0; j < c; j++) {
        int64_t d = v[j] - io;
        if (d < 0 || d >= c) return false;
        seen[d] = true;
        top = d > top ? (int)d : top;
    }
    for (int d = 0; d <= top; d++)
        if (!seen[d]) return false;
    int32_t A[STRUCT_MAX_RANK];
    int F = R - c;
    for (int i = 0; i < R; i++) A[i] = i < F ? i : F + (int32_t)v[i - F] - io;
    slot_release(&PFUNCTION());
    tr_by_axes(A);
    return true;
}

// X f⍤k Y for a dyadic scalar primitive f: where the frames agree (or one is empty) and the
// cells do (equal shapes, or one a scalar), f runs once on the whole arguments, the one of
// lower rank extended along the result's axes it does not stand for (sf_with_axis). Declines
// where neither argument has every axis of the result, for cells that extend a one-item cell,
// and for an empty frame (the cells' road applies f to the fill cells).
static bool fast_scalar(Word f, const int64_t k[3]) {
    Word *x = ws_ptr(Larg()), *y = ws_ptr(Rarg());
    int xr = ws_rank(x), yr = ws_rank(y);
    int lc = rank_cell_rank(k[1], xr), rc = rank_cell_rank(k[2], yr);
    int lf = xr - lc, rf = yr - rc;
    if (lf && rf && (lf != rf || memcmp(x + 3, y + 3, (size_t)lf * 8))) return false;
    if (lc && rc && (lc != rc || memcmp(x + 3 + lf, y + 3 + rf, (size_t)lc * 8))) return false;
    int F = lf > rf ? lf : rf, n = F + (lc > rc ? lc : rc);
    if (pk_shape_product(F, (lf ? x : y) + 3) == 0) return false;
    // The result's axes that each argument's axes stand for.
    int32_t xa[STRUCT_MAX_RANK], ya[STRUCT_MAX_RANK];
    for (int i = 0; i < xr; i++) xa[i] = i < lf ? i : F + i - lf;
    for (int i = 0; i < yr; i++) ya[i] = i < rf ? i : F + i - rf;
    if (xr != n && yr != n) return false;
    slot_release(&PFUNCTION());
    PFUNCTION() = f;
    if (xr == n && yr == n) sf_dyadic();
    else if (xr == n) sf_with_axis(yr, ya);
    else sf_with_axis(xr, xa);
    PFUNCTION() = 0;
    return true;
}

// The monadic fast paths on cells of rank c of an argument of rank R.
static bool fast_monadic(Word f, int R, int c) {
    if (c < 1 || (f == TK_TRANSPOSE && c < 2)) return false;
    if (f == TK_TRANSPOSE) return fast_transpose_monadic(R, c);
    if (fast_reduce_scan(f, R, c)) return true;
    if (f != TK_ROTATE && f != TK_ROTATE_FIRST) return false;
    slot_release(&PFUNCTION());
    prim_reverse(f == TK_ROTATE ? R - 1 : R - c, 0);
    return true;
}

// The dyadic fast paths, X simple: a scalar primitive; X↑ X↓ X/ X⌿ X⍉ with X the same for
// every cell (X's cell is X itself).
static bool fast_dyadic(Word f, const int64_t k[3], int R) {
    if (is_scalar_primitive(f)) return fast_scalar(f, k);
    Word *x = ws_ptr(Larg());
    int xr = ws_rank(x), c = rank_cell_rank(k[2], R);
    Word n = ws_array_count(x);
    if (xr > 1 || rank_cell_rank(k[1], xr) < xr) return false;
    if (!(ElementTypeInfoTable[ws_elem_type(x)].flags & ETF_NUMERIC)) return false;
    switch (f) {
    case TK_UP_ARROW:
    case TK_DOWN_ARROW:
        // Along the cells' leading axes.
        if (n < 1 || (int64_t)n > c) return false;
        slot_release(&PFUNCTION());
        prim_take_drop_from(f == TK_DOWN_ARROW, 0, R - c);
        return true;
    case TK_SLASH:
    case TK_SLASH_BAR:
        // Along the cells' last or first axis.
        if (c < 1) return false;
        slot_release(&PFUNCTION());
        prim_replicate(f == TK_SLASH ? R - 1 : R - c, 1, 0, 2);
        return true;
    case TK_TRANSPOSE: return c >= 1 && fast_transpose_dyadic(R, c);
    default: return false;
    }
}

// f applied once to the whole argument when a fast path gives the cells' results; answers
// whether it was (the registers are then used up as an application leaves them).
static bool rank_fast(const int64_t k[3]) {
    Word f = ws_ptr(PFUNCTION())[FNN_LEFT];
    if (!rank_is_simple_array(Rarg()) || (Larg() && !rank_is_simple_array(Larg()))) return false;
    int R = ws_rank(ws_ptr(Rarg()));
    if (Larg() ? !fast_dyadic(f, k, R) : !fast_monadic(f, R, rank_cell_rank(k[0], R)))
        return false;
    sf_reg_drop(REG_LARG);
    sf_reg_drop(REG_RARG);
    return true;
}

void rank_apply(int resume) {
    if (!resume) {
        int64_t k[3];
        rank_read_operand(ws_ptr(PFUNCTION())[FNN_RIGHT], k);
        if (rank_fast(k)) return;
        enter_loop(k);
    } else if (store_cell()) {
        return rank_finish();
    }
    for (;;) {
        apply_cells();
        if (store_cell()) break;
    }
    rank_finish();
}
