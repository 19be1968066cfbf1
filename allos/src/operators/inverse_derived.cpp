// The inverses of derived functions and trains: each rule replaces an operand by its own
// inverse (a node f⍣¯1 of the right kind) or builds a new derived function out of primitives,
// operators and the argument values, which inverse.cpp then applies like any inverse.
//
// Plan, by the operator of f (PFUNCTION):
//  - ∘ with an array operand binds it as the inverse's fixed argument; g∘h inverts right to
//    left. ¨, a function bound to a space and @ invert their operand. ⍣ negates its count, or
//    (with a function right operand) is its own inverse where the argument is a fixpoint. ⍨
//    swaps the kind, or for + and × monadic takes the closed forms, else Newton's method.
//  - Products: ∘.g inverts g on the first cell, +.× is ⌹. Scans g\ of + × = ≠ − ÷ are undone
//    by neighbour differences along the last axis; any other g by a model that finds the items
//    one after the other through the right inverse of g; g⍀ transposes around g\.
//  - Functions with an axis: catenate, rotate, replicate and expand keep the axis; scalar
//    functions extend the argument of lower rank along it first.
//  - Trains: an atop and an array-left fork invert as compositions, a fork with a function
//    left tine by Newton's method.
//  - Not built: the bound-index idiom (an array bound to ⍳), which the idiom recogniser makes.
//
// Routines: inv_derived, inv_is_plain_tree.
#include <cmath>

#include "core/parseint.h"
#include "memory/pockutil.h"
#include "memory/util.h"
#include "operators/inverse.h"
#include "structural/struct.h"

[[noreturn]] static void no_rule() { err_raise(EN_DOMAIN, 0, 0, INV_SOURCE, IVL_NO_RULE); }
[[noreturn]] static void syntax() { err_raise(EN_SYNTAX, 0, 0, INV_SOURCE, IVL_SYNTAX); }

// The start of the searches of Newton's method where nothing better is known: 1 + 45×2*¯52.
static const double NEWTON_START = 1.0 + 45.0 * 0x1p-52;

// The arguments as the frame holds them (after inv_apply2 has used the registers).
static void restore_args() {
    pi_reg_set(REG_LARG, inv_counted(inv_frame()[IVW_LEFT]));
    pi_reg_set(REG_RARG, inv_counted(inv_frame()[IVW_RIGHT]));
}

// f⍣¯1[kind] of operand w of the node in PFUNCTION (counted).
static Word operand_inverse(int w, int kind) { return inv_node_of(ws_ptr(PFUNCTION())[w], kind); }

int inv_is_plain_tree(Word fn) {
    if (!pi_is_block(fn)) return fn < OP_PRIMITIVE_LIMIT;
    if (operand_is_array(fn, 0)) return 1;
    if (!pi_is_node(fn)) return 0;
    Word *n = ws_ptr(fn);
    bool train = n[2] & FN_TRAIN;
    if (!train && pi_is_block(n[FNN_CODE])) return 0;
    for (int w : {FNN_LEFT, FNN_CODE, FNN_RIGHT}) {
        if (w == FNN_CODE && !train) continue;
        Word v = ws_ptr(fn)[w];
        if (v && !inv_is_plain_tree(v)) return 0;
    }
    return 1;
}

// ---- Compose ----

static void compose(int kind) {
    Word *n = ws_ptr(PFUNCTION());
    bool left_array = operand_is_array(n[FNN_LEFT], 1), right_array = operand_is_array(n[FNN_RIGHT], 1);
    if (left_array || right_array) {
        if (kind != INV_MONADIC) syntax();
        Word g = operand_inverse(left_array ? FNN_RIGHT : FNN_LEFT, left_array ? INV_DYADIC : INV_LEFT);
        Word a = inv_counted(ws_ptr(PFUNCTION())[left_array ? FNN_LEFT : FNN_RIGHT]);
        if (left_array) {
            pi_reg_set(REG_LARG, a);  // A g⍣¯1 z
        } else {
            pi_reg_move(REG_RARG, REG_LARG);  // z g⍣¯1[3] B
            pi_reg_set(REG_RARG, a);
        }
        inv_set_fn_owned(g);
        inv_run(0);
        return;
    }
    if (kind == INV_LEFT) no_rule();
    // (p∘q)⍣¯1 is q⍣¯1 ∘ p⍣¯1; dyadic, x p∘q y is x p (q y): q⍣¯1 ∘ (x∘p)⍣¯1.
    LocalRoot q, p;
    roots_link(&q, operand_inverse(FNN_RIGHT, INV_MONADIC));
    roots_link(&p);
    if (kind == INV_DYADIC) {
        p.value = inv_fn_node(Larg(), TK_JOT, ws_ptr(PFUNCTION())[FNN_LEFT]);
        Word xp = inv_node_of(p.value, INV_MONADIC);
        slot_release(&p.value);
        p.value = xp;
        sf_reg_drop(REG_LARG);
    } else {
        p.value = operand_inverse(FNN_LEFT, INV_MONADIC);
    }
    Word c = inv_fn_node(q.value, TK_JOT, p.value);
    roots_pop_to(&q);
    inv_set_fn_owned(c);
    inv_run(0);
}

// ---- Operators that invert their operand ----

static void operand_replaced(int kind) {
    LocalRoot g;
    roots_link(&g, operand_inverse(FNN_LEFT, kind));
    Word *n = ws_ptr(PFUNCTION());
    Word c = inv_fn_node(g.value, n[FNN_CODE], n[FNN_RIGHT]);
    roots_pop_to(&g);
    inv_set_fn_owned(c);
    inv_run(0);
}

static void inverse_derived_power(int kind) {
    Word count = ws_ptr(PFUNCTION())[FNN_RIGHT];
    if (kind == INV_LEFT) no_rule();
    if (!operand_is_array(count, 1)) {
        // f⍣g: only a fixpoint of the forward function is its own inverse.
        inv_result(inv_counted(Rarg()), 1);
        return;
    }
    LocalRoot neg;
    roots_link(&neg, inv_apply2(0, TK_MINUS, inv_counted(count)));
    // PFUNCTION went with the negation: f is the frame node's operand.
    Word c = inv_fn_node(ws_ptr(inv_node()[FNN_LEFT])[FNN_LEFT], TK_POWER, neg.value);
    roots_pop_to(&neg);
    restore_args();
    inv_set_fn_owned(c);
    inv_run(0);
}

static void commute(int kind) {
    Word g = ws_ptr(PFUNCTION())[FNN_LEFT];
    if (kind != INV_MONADIC) {
        LocalRoot gi;
        roots_link(&gi, operand_inverse(FNN_LEFT, kind == INV_DYADIC ? INV_LEFT : INV_DYADIC));
        Word c = inv_fn_node(gi.value, TK_COMMUTE, 0);
        roots_pop_to(&gi);
        inv_set_fn_owned(c);
        inv_run(0);
        return;
    }
    if (g == TK_PLUS || g == TK_TIMES) {
        // +⍨ is 2×, ×⍨ the square: ×∘0.5 and *∘0.5.
        Word half = ws_word(pk_float_scalar(0.5));
        LocalRoot h;
        roots_link(&h, half);
        Word c = inv_fn_node(g == TK_PLUS ? TK_TIMES : TK_STAR, TK_JOT, h.value);
        roots_pop_to(&h);
        inv_set_fn_owned(c);
        inv_run(0);
        return;
    }
    if (!inv_is_plain_tree(g)) no_rule();
    Word start = ws_word(pk_float_scalar(NEWTON_START));
    inv_newton(inv_counted(PFUNCTION()), Rarg(), start);
}

// ---- Products ----

// The first cell of v along its first `lead` axes: (lead↓⍴v)⍴v.
static Word first_cell(Word v, int lead) {
    LocalRoot held;
    roots_link(&held, v);
    Word *p = ws_ptr(held.value);
    int rank = ws_rank(p);
    int64_t lengths[STRUCT_MAX_RANK];
    for (int i = lead; i < rank; i++) lengths[i - lead] = p[3 + i];
    Word n = rank - lead;
    Word s = inv_int_vector(lengths, 1, &n);
    Word cell = inv_apply2(s, TK_RHO, inv_take(&held));
    roots_unlink(&held);
    return cell;
}

static void inverse_derived_product(int kind) {
    if (kind == INV_MONADIC) syntax();
    Word *n = ws_ptr(PFUNCTION());
    if (n[FNN_LEFT] == TK_JOT) {
        // x ∘.g z: (first x) g⍣¯1 (first cell of z); the left inverse on ⍉z, roles exchanged.
        LocalRoot g, cell, item;
        roots_link(&g, operand_inverse(FNN_RIGHT, kind));
        roots_link(&cell);
        roots_link(&item);
        Word fixed = kind == INV_DYADIC ? Larg() : Rarg(), z = kind == INV_DYADIC ? Rarg() : Larg();
        int frank = pi_is_array(fixed) ? ws_rank(ws_ptr(fixed)) : 0, zrank = pi_is_array(z) ? ws_rank(ws_ptr(z)) : 0;
        if (zrank < frank) err_raise(EN_RANK, 0, 0, INV_SOURCE, IVL_RANK);
        if (kind == INV_LEFT) z = inv_apply2(0, TK_TRANSPOSE, inv_counted(z));
        else z = inv_counted(z);
        cell.value = first_cell(z, frank);
        item.value = inv_first(inv_counted(inv_frame()[kind == INV_DYADIC ? IVW_LEFT : IVW_RIGHT]));
        if (kind == INV_DYADIC) {
            pi_reg_set(REG_LARG, inv_take(&item));
            pi_reg_set(REG_RARG, inv_take(&cell));
        } else {
            pi_reg_set(REG_LARG, inv_take(&cell));
            pi_reg_set(REG_RARG, inv_take(&item));
        }
        Word gi = inv_take(&g);
        roots_pop_to(&g);
        inv_set_fn_owned(gi);
        inv_run(0);
        return;
    }
    if (n[FNN_LEFT] != TK_PLUS || n[FNN_RIGHT] != TK_TIMES) err_raise(EN_NONCE, 0, 0, INV_SOURCE, IVL_NONCE);
    if (kind == INV_DYADIC) inv_swap_args();  // z ⌹ x; the left inverse is z ⌹ y
    inv_set_fn(TK_DOMINO);
    inv_run(0);
}

// ---- Scans ----

// amount ↑ (mode 0) or ↓ (mode 1) v along the last axis; v handed over.
static Word cut_last(int mode, int64_t amount, Word v) {
    LocalRoot held;
    roots_link(&held, v);
    Word a = inv_int_scalar(amount);
    pi_reg_set(REG_LARG, a);
    pi_reg_set(REG_RARG, inv_take(&held));
    roots_unlink(&held);
    prim_take_drop_from(mode, 0, ws_rank(ws_ptr(Rarg())) - 1);
    sf_reg_drop(REG_LARG);
    sf_reg_drop(REG_RARG);
    return reg_take(REG_RSLT);
}

// (1↓y) h (¯1↓y) along the last axis (reversed: (¯1↓y) h (1↓y)).
static Word neighbours(int h, bool reversed) {
    LocalRoot a, b;
    roots_link(&a, cut_last(1, 1, inv_counted(inv_frame()[IVW_RIGHT])));
    roots_link(&b, cut_last(1, -1, inv_counted(inv_frame()[IVW_RIGHT])));
    Word r = reversed ? inv_apply2(inv_take(&b), h, inv_take(&a)) : inv_apply2(inv_take(&a), h, inv_take(&b));
    roots_pop_to(&a);
    return r;
}

// g\⍣¯1 for any other g, along the last axis: item 1 is y[1]; item k is the a[k] with
// a[1] g (a[2] g ( … g a[k])) ≡ y[k], found as a[k−1] g⍣¯1 ( … (a[1] g⍣¯1 y[k])) from the items a
// found so far. A reduction over the reversed items carries a, one item longer each step.
static const char SCAN_INVERSE[] =
    "{⎕ML←1 ⋄ g←⍺⍺⍣¯1 ⋄ {⊃{⍵,⊂⊃g/(⌽⍵),⊂⍺}/(⌽1↓⍵),⊂1↑⍵}⍤1⊢⍵}";

static void inverse_derived_scan(int kind) {
    if (kind != INV_MONADIC) syntax();
    Word *y = pi_is_array(Rarg()) ? ws_ptr(Rarg()) : nullptr;
    int rank = y ? ws_rank(y) : 0;
    if (!y || rank == 0 || ws_array_count(y) == 0 || y[2 + rank] <= 1) {
        inv_result(inv_counted(Rarg()), 0);
        return;
    }
    Word last = y[2 + rank];
    Word gw = ws_ptr(PFUNCTION())[FNN_LEFT];
    int g = pi_is_block(gw) ? 0 : (int)gw;
    LocalRoot d, m;
    roots_link(&d);
    roots_link(&m);
    switch (g) {
    case TK_PLUS: case TK_TIMES:
        d.value = neighbours(g == TK_PLUS ? TK_MINUS : TK_DIVIDE, false);
        break;
    case TK_EQUAL: case TK_NOT_EQUAL:
        inv_check_boolean(inv_frame()[IVW_RIGHT]);
        d.value = neighbours(g, false);
        break;
    case TK_MINUS: case TK_DIVIDE: {
        // Item k (from 2) is y[k−1] g y[k] for even k, y[k] g y[k−1] for odd k.
        d.value = neighbours(g, true);
        m.value = neighbours(g, false);
        LocalRoot shape;
        roots_link(&shape, inv_apply2(0, TK_RHO, inv_counted(d.value)));
        Word *pattern = ws_alloc_array(ET_BOOL, 1, last - 1);
        pattern[3] = last - 1;
        uint8_t *bits = reinterpret_cast<uint8_t *>(ws_array_data(pattern));
        for (Word i = 0; i < (last + 6) / 8; i++) bits[i] = 0xAA;
        Word mask = inv_apply2(inv_take(&shape), TK_RHO, ws_word(pattern));
        roots_unlink(&shape);
        LocalRoot k;
        roots_link(&k, mask);
        Word even = inv_apply2(inv_counted(k.value), TK_TIMES, inv_take(&d));
        d.value = even;
        Word odd = inv_apply2(0, TK_TILDE, inv_take(&k));
        odd = inv_apply2(odd, TK_TIMES, inv_take(&m));
        d.value = inv_apply2(inv_take(&d), TK_PLUS, odd);
        roots_pop_to(&k);
        break;
    }
    default:
        roots_pop_to(&d);
        inv_model(SCAN_INVERSE, 0);
    }
    LocalRoot f;
    roots_link(&f, cut_last(0, 1, inv_counted(inv_frame()[IVW_RIGHT])));
    Word r = inv_apply2(inv_take(&f), TK_COMMA, inv_take(&d));
    roots_pop_to(&d);
    inv_result(r, 0);
}

// g⍀ is ⍉ ∘ (g\)⍣¯1 ∘ ⍉.
static void inverse_derived_scan_first(int kind) {
    if (kind != INV_MONADIC) syntax();
    LocalRoot s, si, c;
    roots_link(&s, inv_fn_node(ws_ptr(PFUNCTION())[FNN_LEFT], TK_BACKSLASH, 0));
    roots_link(&si, inv_node_of(s.value, INV_MONADIC));
    roots_link(&c, inv_fn_node(si.value, TK_JOT, TK_TRANSPOSE));
    Word f = inv_fn_node(TK_TRANSPOSE, TK_JOT, c.value);
    roots_pop_to(&s);
    inv_set_fn_owned(f);
    inv_run(0);
}

// ---- Functions with an axis ----

static bool is_scalar_fn(Word g) {
    switch (g) {
    case TK_PLUS: case TK_MINUS: case TK_TIMES: case TK_DIVIDE: case TK_STAR: case TK_LOG:
    case TK_STILE: case TK_BANG: case TK_CIRCLE: case TK_TILDE: case TK_EQUAL: case TK_NOT_EQUAL:
        return true;
    default: return false;
    }
}

// (g\)[k]⍣¯1: axis k moved to the end (p⍉), the last-axis inverse, and back ((⍋p)⍉).
static void scan_with_axis(int kind, int k, int rank) {
    if (kind != INV_MONADIC) syntax();
    int64_t p[STRUCT_MAX_RANK], back[STRUCT_MAX_RANK];
    int io = quad_io();
    for (int i = 0; i < rank; i++) {
        int to = i < k ? i : i == k ? rank - 1 : i - 1;
        p[i] = to + io;
        back[to] = i + io;
    }
    Word n = rank;
    LocalRoot s, fwd, bwd, si, in;
    roots_link(&s, inv_fn_node(ws_ptr(ws_ptr(PFUNCTION())[FNN_LEFT])[FNN_LEFT], TK_BACKSLASH, 0));
    roots_link(&fwd, inv_int_vector(p, 1, &n));
    roots_link(&bwd, inv_int_vector(back, 1, &n));
    roots_link(&si, inv_node_of(s.value, INV_MONADIC));
    Word t = inv_fn_node(fwd.value, TK_JOT, TK_TRANSPOSE);
    slot_release(&fwd.value);
    fwd.value = t;
    t = inv_fn_node(bwd.value, TK_JOT, TK_TRANSPOSE);
    slot_release(&bwd.value);
    bwd.value = t;
    roots_link(&in, inv_fn_node(si.value, TK_JOT, fwd.value));
    Word f = inv_fn_node(bwd.value, TK_JOT, in.value);
    roots_pop_to(&s);
    inv_set_fn_owned(f);
    inv_run(0);
}

static void with_axis(int kind) {
    Word *n = ws_ptr(PFUNCTION());
    Word g = n[FNN_LEFT];
    if (g == TK_COMMA || g == TK_TABLE) return inv_catenate();
    if (is_scalar_fn(g)) {
        if (kind == INV_MONADIC) syntax();
        int lr = pi_is_array(Larg()) ? ws_rank(ws_ptr(Larg())) : 0;
        int rr = pi_is_array(Rarg()) ? ws_rank(ws_ptr(Rarg())) : 0;
        if (lr != rr && lr && rr) {
            // The argument of lower rank is spread along the axis: (other×0) +[k] it.
            bool left_lower = lr < rr;
            Word zeros = inv_apply2(inv_counted(left_lower ? Rarg() : Larg()), TK_TIMES,
                                    inv_counted(reg_ctx.shared_scalars[0]));
            LocalRoot zr;
            roots_link(&zr, zeros);
            sf_reg_drop(SF_REG_AXIS);
            reg_ctx.regs[SF_REG_AXIS].value = inv_counted(ws_ptr(inv_node()[FNN_LEFT])[FNN_RIGHT]);
            Word spread = inv_apply2(inv_counted(inv_frame()[left_lower ? IVW_LEFT : IVW_RIGHT]), TK_PLUS, inv_take(&zr));
            roots_pop_to(&zr);
            sf_reg_drop(SF_REG_AXIS);
            restore_args();
            pi_reg_set(left_lower ? REG_LARG : REG_RARG, spread);
        }
        inv_set_fn_owned(inv_node_of(g, kind));
        inv_run(0);
        return;
    }
    Word scan_op = pi_is_node(g) ? ws_ptr(g)[FNN_CODE] : 0;
    bool is_scan = scan_op == TK_BACKSLASH || scan_op == TK_BACKSLASH_BAR;
    if (!is_scan && g != TK_ROTATE && g != TK_ROTATE_FIRST && g != TK_SLASH && g != TK_SLASH_BAR &&
        g != TK_BACKSLASH && g != TK_BACKSLASH_BAR)
        no_rule();
    // The axis: one integral number below the rank of the right argument.
    double a = inv_axis_number(n[FNN_RIGHT]) - quad_io();
    if (a != std::floor(a)) err_raise(EN_DOMAIN, 0, 0, INV_SOURCE, IVL_AXIS);
    int zrank = pi_is_array(Rarg()) ? ws_rank(ws_ptr(Rarg())) : 0;
    if (a < 0 || a >= (zrank ? zrank : 1)) err_raise(EN_RANK, 0, 0, INV_SOURCE, IVL_AXIS);
    if (is_scan) return scan_with_axis(kind, (int)a, zrank);
    bool rotate = g == TK_ROTATE || g == TK_ROTATE_FIRST;
    if (kind == INV_MONADIC && rotate) {
        // A reversal along an axis is its own inverse, as the reversal is.
        inv_set_fn_owned(inv_fn_node(g, 98, ws_ptr(PFUNCTION())[FNN_RIGHT]));
        inv_run(0);
        return;
    }
    if (kind != INV_DYADIC) {
        if (kind == INV_MONADIC) syntax();
        err_raise(EN_NONCE, 0, 0, INV_SOURCE, IVL_NONCE);
    }
    int h = rotate ? (int)g : g == TK_SLASH ? TK_BACKSLASH : g == TK_SLASH_BAR ? TK_BACKSLASH_BAR
                            : g == TK_BACKSLASH ? TK_SLASH : TK_SLASH_BAR;
    Word c = inv_fn_node(h, 98, ws_ptr(PFUNCTION())[FNN_RIGHT]);
    if (rotate) {
        LocalRoot cr;
        roots_link(&cr, c);
        Word neg = inv_apply2(0, TK_MINUS, inv_counted(inv_frame()[IVW_LEFT]));
        restore_args();
        pi_reg_set(REG_LARG, neg);
        c = inv_take(&cr);
        roots_unlink(&cr);
    }
    inv_set_fn_owned(c);
    inv_run(g == TK_BACKSLASH || g == TK_BACKSLASH_BAR);
}

// ---- Trains ----

static void train(int kind) {
    Word *n = ws_ptr(PFUNCTION());
    bool atop = n[FNN_RIGHT] == 0;
    bool array_left = !atop && operand_is_array(n[FNN_LEFT], 1);
    if (!atop && !array_left) {
        // A fork with a function left tine: Newton's method on the train (bound to the left
        // argument, or with the right argument bound, for the dyadic kinds).
        if (kind == INV_MONADIC && !inv_is_plain_tree(PFUNCTION())) no_rule();
        LocalRoot start;
        roots_link(&start, ws_word(pk_float_scalar(NEWTON_START)));
        Word g = kind == INV_MONADIC  ? inv_counted(PFUNCTION())
                 : kind == INV_DYADIC ? inv_fn_node(Larg(), TK_JOT, PFUNCTION())
                                      : inv_fn_node(PFUNCTION(), TK_JOT, Rarg());
        Word sv = inv_take(&start);
        roots_unlink(&start);
        inv_newton(g, inv_frame()[kind == INV_LEFT ? IVW_LEFT : IVW_RIGHT], sv);
        return;
    }
    // G: the atop's g or the fork's A∘g; h: the function applied first.
    int hw = atop ? FNN_CODE : FNN_RIGHT;
    LocalRoot G, hi;
    roots_link(&G, atop ? inv_counted(n[FNN_LEFT]) : inv_fn_node(n[FNN_LEFT], TK_JOT, n[FNN_CODE]));
    roots_link(&hi, operand_inverse(hw, kind == INV_MONADIC ? INV_MONADIC : INV_DYADIC));
    Word gi = inv_node_of(G.value, INV_MONADIC);
    slot_release(&G.value);
    G.value = gi;
    Word c = inv_fn_node(hi.value, TK_JOT, G.value);
    roots_pop_to(&G);
    if (kind == INV_LEFT) inv_swap_args();  // y h⍣¯1 (G⍣¯1 z)
    inv_set_fn_owned(c);
    inv_run(0);
}

// ---- The rules by operator ----

void inv_derived(int kind) {
    Word *n = ws_ptr(PFUNCTION());
    if (n[2] & FN_TRAIN) return train(kind);
    switch (n[FNN_CODE]) {
    case TK_JOT: return compose(kind);
    case 0: case 69: case TK_EACH: case TK_AT: return operand_replaced(kind);
    case TK_POWER: return inverse_derived_power(kind);
    case TK_COMMUTE: return commute(kind);
    case TK_DOT: return inverse_derived_product(kind);
    case TK_BACKSLASH: return inverse_derived_scan(kind);
    case TK_BACKSLASH_BAR: return inverse_derived_scan_first(kind);
    case 98: return with_axis(kind);
    default: no_rule();
    }
}
