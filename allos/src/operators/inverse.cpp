// Function inverses f⍣¯1: the engine (inv_apply with its InverseFrame, verification and
// Newton's method) and the inverses of the primitive functions; the inverses of derived
// functions and trains are inverse_derived.cpp.
//
// Plan:
//  - The power operator marks its node with the kind of inverse (type-word bits 8-15) and
//    calls inv_apply; the dispatcher resumes it the same way. Every inverse application pushes
//    a 10-word InverseFrame (tag 0x5485): the node, the candidate result (Newton: the target),
//    the right argument (Newton: the estimate), the left argument (Newton: the last value of
//    the function), then the verification flag (Newton: the step count).
//  - An inverse is never an algorithm of its own: the rule for f puts another function (a
//    primitive, or a node built here of primitives, operators and the argument values) into
//    PFUNCTION, arranges the argument registers and applies it through parse_apply_fn. A
//    primitive returns at once and the engine goes on in place; anything else comes back
//    through op_apply (1, 72) with the frame on top, and the kind in the frame's node says
//    where to go on (4 while the verification's forward application runs).
//  - Where the rule is only right on part of the domain the candidate is verified: the
//    forward function applied to it must match the value inverted (arrays_match), else DOMAIN
//    ERROR. Functions without a closed inverse are solved by Newton's method on g¨ applied to
//    (w, w + 1e¯7).
//  - Not built yet: the idiom codes as functions to invert ({⍵} {⍺} {⍺⍵}), which only the
//    idiom recogniser makes; the inverses that use a missing primitive (dyadic ⍳ of ⊃'s left
//    inverse, ⌹, !) raise that primitive's NONCE ERROR.
#include "operators/inverse.h"

#include <cstring>

#include "core/parseint.h"
#include "memory/pockutil.h"
#include "names/functions/rundfn.h"
#include "search/match.h"
#include "structural/struct.h"

// ---- The frame and its registers ----

Word *inv_frame() { return pi_top_frame(); }
Word *inv_node() { return ws_ptr(inv_frame()[IVW_NODE]); }

Word inv_fn_node(Word left, Word code, Word right) {
    // The operands are held as roots while the node is allocated; the roots' references pass
    // to the node (a root counts as a holder).
    LocalRoot l, c, r;
    roots_link(&l, inv_counted(left));
    roots_link(&c, inv_counted(code));
    roots_link(&r, inv_counted(right));
    Word *p = make_fn_node(0);
    p[FNN_LEFT] = l.value;
    p[FNN_CODE] = c.value;
    p[FNN_RIGHT] = r.value;
    roots_unlink(&r);
    roots_unlink(&c);
    roots_unlink(&l);
    return ws_word(p);
}

Word inv_node_of(Word f, int kind) {
    Word n = inv_fn_node(f, TK_POWER, 0);
    inv_set_kind(ws_ptr(n), kind);
    return n;
}

void inv_set_fn(Word fn) {
    if (pi_is_block(fn)) ws_add_ref(fn);
    slot_release(&PFUNCTION());
    PFUNCTION() = fn;
}

void inv_set_fn_owned(Word fn) {
    slot_release(&PFUNCTION());
    PFUNCTION() = fn;
}

Word inv_take(LocalRoot *r) {
    Word v = r->value;
    r->value = 0;
    return v;
}

Word inv_counted(Word v) {
    if (pi_is_block(v)) ws_add_ref(v);
    return v;
}

void inv_swap_args() {
    RegSlot l = reg_ctx.regs[REG_LARG];
    reg_ctx.regs[REG_LARG] = RegSlot{Rarg(), 0, nullptr};
    reg_ctx.regs[REG_RARG] = RegSlot{l.value, 0, nullptr};
}

Word inv_apply2(Word left, Word fn, Word right) {
    pi_reg_set(REG_LARG, left);
    pi_reg_set(REG_RARG, right);
    inv_set_fn(fn);
    parse_apply_fn(0);
    sf_reg_drop(REG_LARG);
    sf_reg_drop(REG_RARG);
    return reg_take(REG_RSLT);
}

Word inv_int_scalar(int64_t n) { return ws_word(pk_int64_scalar(n)); }

Word inv_int_vector(const int64_t *items, int rank, const Word *shape) {
    Word n = pk_shape_product(rank, shape);
    Word *v = ws_alloc_array(ET_DOUBLE, rank, n);
    memcpy(v + 3, shape, (size_t)rank * 8);
    double *d = reinterpret_cast<double *>(ws_array_data(v));
    for (Word i = 0; i < n; i++) d[i] = (double)items[i];
    pk_squeeze(v);
    return ws_word(v);
}

double inv_axis_number(Word a) {
    if (!pi_is_array(a) || ws_array_count(ws_ptr(a)) != 1) err_raise(EN_LENGTH, 0, 0, INV_SOURCE, IVL_AXIS);
    Word *p = ws_ptr(a);
    if (ws_kind(p) != BK_SIMPLE || ws_elem_type(p) > ET_DOUBLE) err_raise(EN_DOMAIN, 0, 0, INV_SOURCE, IVL_AXIS);
    return pk_item_as_double(p, 0, 0);
}

void inv_check_boolean(Word v) {
    Word r = inv_apply2(0, TK_TILDE, inv_counted(v));
    slot_release(&r);
}

// ---- Running the rule ----

void inv_run(int verify) {
    inv_frame()[IVW_FLAG] = verify;
    parse_apply_fn(0);
    inv_after();
}

void inv_model(const char *text, int verify) {
    inv_frame()[IVW_FLAG] = verify;
    run_dfn_text(RUN_DFN_APPLY, text);
}

void inv_result(Word v, int verify) {
    sf_reg_drop(REG_LARG);
    sf_reg_drop(REG_RARG);
    slot_release(&PFUNCTION());
    pi_reg_set(REG_RSLT, v);
    inv_frame()[IVW_FLAG] = verify;
    inv_after();
}

// The forward application's result against the value inverted; then the candidate is the
// result.
static void verify_end() {
    Word *f = inv_frame();
    Word z = f[f[IVW_FLAG] == INV_LEFT ? IVW_LEFT : IVW_RIGHT];
    if (!Rslt() || !arrays_match(Rslt(), z)) err_raise(EN_DOMAIN, 0, 0, INV_SOURCE, IVL_VERIFY);
    sf_reg_drop(REG_RSLT);
    f = inv_frame();
    Rslt() = f[IVW_CAND];
    f[IVW_CAND] = 0;
    frame_pop();
}

void inv_after() {
    Word *f = inv_frame();
    if (!f[IVW_FLAG]) {
        frame_pop();
        return;
    }
    if (!Rslt()) err_raise(EN_VALUE, 0, 0, INV_SOURCE, IVL_NO_RESULT);
    sf_reg_drop(REG_LARG);
    sf_reg_drop(REG_RARG);
    slot_release(&PFUNCTION());
    f[IVW_CAND] = reg_take(REG_RSLT);
    // A copy of the node marked 4 brings a resumption back to the comparison.
    int kind = inv_kind(inv_node());
    Word *node = inv_node();
    Word copy = inv_fn_node(node[FNN_LEFT], TK_POWER, node[FNN_RIGHT]);
    inv_set_kind(ws_ptr(copy), INV_VERIFY);
    f = inv_frame();
    slot_release(&f[IVW_NODE]);
    f = inv_frame();
    f[IVW_NODE] = copy;
    f[IVW_FLAG] = kind;
    inv_set_fn(ws_ptr(copy)[FNN_LEFT]);
    f = inv_frame();
    Word c = inv_counted(f[IVW_CAND]);
    if (kind == INV_LEFT) {
        pi_reg_set(REG_LARG, c);
        pi_reg_set(REG_RARG, inv_counted(inv_frame()[IVW_RIGHT]));
    } else {
        pi_reg_set(REG_LARG, kind == INV_DYADIC ? inv_counted(f[IVW_LEFT]) : 0);
        pi_reg_set(REG_RARG, c);
    }
    interp_flags[IFB_RESULT_WANTED] = 1;
    parse_apply_fn(0);
    verify_end();
}

// ---- Newton's method ----

static const double NEWTON_STEP = 1e-7;
static const int NEWTON_LIMIT = 1000;

void inv_newton(Word g, Word z, Word start) {
    LocalRoot w, gr, zr;
    roots_link(&w, start);
    roots_link(&gr, g);
    roots_link(&zr, inv_counted(z));
    Word n = inv_fn_node(gr.value, TK_POWER, zr.value);
    inv_set_kind(ws_ptr(n), INV_NEWTON);
    sf_reg_drop(REG_LARG);
    pi_reg_set(REG_RARG, inv_take(&w));
    roots_pop_to(&w);
    inv_set_fn_owned(n);
    inv_run(0);
}

// g¨ applied to (w, w + 1e¯7), w the estimate in the frame.
static void newton_apply() {
    if (inv_frame()[IVW_FLAG] >= NEWTON_LIMIT) err_raise(EN_DOMAIN, 0, 0, INV_SOURCE, IVL_NEWTON);
    LocalRoot w2;
    Word h = ws_word(pk_float_scalar(NEWTON_STEP));
    roots_link(&w2, inv_apply2(inv_counted(inv_frame()[IVW_RIGHT]), TK_PLUS, h));
    Word *p = ws_alloc_array(ET_POINTER, 1, 2);
    p[3] = 2;
    ws_array_data(p)[0] = inv_counted(inv_frame()[IVW_RIGHT]);
    ws_array_data(p)[1] = w2.value;
    roots_unlink(&w2);
    pi_reg_set(REG_RARG, ws_word(p));
    inv_set_fn_owned(inv_fn_node(inv_node()[FNN_LEFT], TK_EACH, 0));
    interp_flags[IFB_RESULT_WANTED] = 1;
    parse_apply_fn(0);
}

// After g¨: the estimate is the result when g w matches the target, else the next estimate.
// Answers true when done (the frame popped).
static bool newton_step() {
    LocalRoot r, gw, gw2, t;
    roots_link(&r, reg_take(REG_RSLT));
    if (!r.value) err_raise(EN_VALUE, 0, 0, INV_SOURCE, IVL_NO_RESULT);
    roots_link(&gw);
    roots_link(&gw2);
    roots_link(&t);
    pk_item_scalar(&gw.value, ws_ptr(r.value), 0);
    pk_item_scalar(&gw2.value, ws_ptr(r.value), 1);
    if (arrays_match(gw.value, inv_frame()[IVW_CAND])) {
        roots_pop_to(&r);
        sf_reg_drop(REG_LARG);
        sf_reg_drop(REG_RARG);
        slot_release(&PFUNCTION());
        Word *f = inv_frame();
        pi_reg_set(REG_RSLT, f[IVW_RIGHT]);
        f[IVW_RIGHT] = 0;
        frame_pop();
        return true;
    }
    // w − (g w − z) × 1e¯7 ÷ (g (w + 1e¯7) − g w)
    t.value = inv_apply2(inv_counted(gw2.value), TK_MINUS, inv_counted(gw.value));
    Word h = ws_word(pk_float_scalar(NEWTON_STEP));
    t.value = inv_apply2(h, TK_DIVIDE, inv_take(&t));
    slot_release(&gw2.value);
    gw2.value = inv_apply2(inv_counted(gw.value), TK_MINUS, inv_counted(inv_frame()[IVW_CAND]));
    t.value = inv_apply2(inv_take(&gw2), TK_TIMES, inv_take(&t));
    t.value = inv_apply2(inv_counted(inv_frame()[IVW_RIGHT]), TK_MINUS, inv_take(&t));
    Word *f = inv_frame();
    slot_release(&f[IVW_RIGHT]);
    f = inv_frame();
    f[IVW_RIGHT] = t.value;
    t.value = 0;
    f[IVW_FLAG]++;
    roots_pop_to(&r);
    return false;
}

static void newton_run(bool after) {
    if (after && newton_step()) return;
    for (;;) {
        newton_apply();
        if (newton_step()) return;
    }
}

// ---- The entry ----

void inv_apply(int resume, int kind) {
    if (resume) {
        switch (kind) {
        case INV_VERIFY: verify_end(); return;
        case INV_NEWTON: newton_run(true); return;
        default: inv_after(); return;
        }
    }
    Word *f = frame_push(TK_POWER, op_frame_body(INV_FRAME_WORDS), INV_FRAME_SLOTS);
    f[IVW_NODE] = PFUNCTION();
    PFUNCTION() = 0;
    f[IVW_RIGHT] = inv_counted(Rarg());
    f[IVW_LEFT] = inv_counted(Larg());
    f[IVW_FLAG] = 0;
    inv_set_fn(inv_node()[FNN_LEFT]);
    switch (kind) {
    case INV_MONADIC: inv_monadic(); return;
    case INV_DYADIC: inv_right(); return;
    case INV_LEFT: inv_left(); return;
    case INV_SPLIT: inv_split(); return;
    case INV_PAIR: inv_pair(); return;
    case INV_NEWTON:
        f = inv_frame();
        f[IVW_CAND] = inv_counted(inv_node()[FNN_RIGHT]);
        if (Larg()) err_raise(EN_SYNTAX, 0, 0, INV_SOURCE, IVL_SYNTAX);
        newton_run(false);
        return;
    default: err_raise(EN_DOMAIN, 0, 0, INV_SOURCE, IVL_NO_RULE);
    }
}

// ---- Split and pair ----

// F (a b): a f b.
void inv_split() {
    if (Larg()) err_raise(EN_SYNTAX, 0, 0, INV_SOURCE, IVL_SYNTAX);
    LocalRoot v;
    roots_link(&v, reg_take(REG_RARG));
    pk_item_scalar(&Larg(), ws_ptr(v.value), 0);
    pk_item_scalar(&Rarg(), ws_ptr(v.value), 1);
    roots_pop_to(&v);
    inv_run(0);
}

// x F y: f (x y).
void inv_pair() {
    if (!Larg()) err_raise(EN_SYNTAX, 0, 0, INV_SOURCE, IVL_SYNTAX);
    Word *p = ws_alloc_array(ET_POINTER, 1, 2);
    p[3] = 2;
    ws_array_data(p)[0] = reg_take(REG_LARG);
    ws_array_data(p)[1] = reg_take(REG_RARG);
    Rarg() = ws_word(p);
    pk_simplify(&Rarg());
    inv_run(0);
}
