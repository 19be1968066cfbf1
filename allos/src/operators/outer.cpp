// Outer product (∘.f, a code-68 node whose left operand is ∘): f applied to every pair of an
// item of the left argument and an item of the right one; the result's shape is the left
// shape followed by the right shape.
//
// Plan, in the order tried:
//  - A Boolean left argument of three or more items under a scalar primitive: an APL model
//    that computes f for at most two rows (one when all left items are equal) and picks rows.
//  - A scalar primitive with a kernel for the two element types: sf_outer_product under the
//    engine's overflow retry point (an overflowing integer kernel restarts with the next).
//  - ≡ ≢ on nested arguments with exact items: index-of models; , on simple arguments: the
//    catenate models.
//  - ⍳ ∊ ∪ ∩ ~: the set primitive called directly, one item of its fixed side held in a node of
//    the same-argument code (287-291) across the other side's items, so that the primitive
//    builds its lookup for that item once.
//  - Anything else: the general loop in a 16-word frame (node, result, right, left; left and
//    right index, next item, nL, nR, a copy of nR, the scalar flag), one application per pair,
//    left item outer. An empty result applies f once, to the prototypes. A primitive returns
//    at once and the loop goes on in place; anything else comes back through op_apply (1, 68).
//
// Routines: op_outer_product (row 68 with a left operand ∘), sf_outer_product under the overflow
// retry, op_outer_match_idiom, op_outer_catenate_idiom, op_exact_items; the set primitives with one
// argument held in a same-argument node (codes 287-291); the general loop in a 16-word frame.
#include <cstring>

#include "operators/op.h"

#include "core/parseint.h"
#include "core/tokens/tokens.h"
#include "memory/bits.h"
#include "memory/pockutil.h"
#include "names/ns.h"
#include "names/functions/rundfn.h"
#include "sets/sets.h"
#include "sysfns/sysvar.h"
#include "structural/struct.h"

// Plain words of the product frame, after its four counted slots.
enum OuterWord {
    OW_LEFT_INDEX = 9, OW_RIGHT_INDEX = 10, OW_NEXT = 11, OW_NL = 12, OW_NR = 13,
    OW_NR_COPY = 14,
    OW_SCALAR = 15,  // the operand-is-scalar flag (0 here); bits 8-15 the caller's flag byte 0
};

// ---- Models ----

const char OUTER_BOOL_SAME[] = "{⎕ml←1 ⋄ ((⍴⍺),⍴⍵) ⍴ (⊃⍺) ⍵⍵ ⍵}";
const char OUTER_BOOL_ROWS[] = "{⎕io←0 ⋄ (⊂⍺)⌷0 1∘.⍵⍵ ⍵}";

// The match models by (same block, f is ≡, left rank 1).
const char *const OuterMatchModels[2][2][2] = {
    {{"{((,⍺)⍳⍺)∘.≠((,⍺)⍳⍵)}", "{(  ⍺ ⍳⍺)∘.≠(  ⍺ ⍳⍵)}"},
     {"{((,⍺)⍳⍺)∘.=((,⍺)⍳⍵)}", "{(  ⍺ ⍳⍺)∘.=(  ⍺ ⍳⍵)}"}},
    {{"{∘.≠⍨(,⍵)⍳⍵}", "{∘.≠⍨  ⍵ ⍳⍵}"},
     {"{∘.=⍨(,⍵)⍳⍵}", "{∘.=⍨  ⍵ ⍳⍵}"}},
};

const char OUTER_CAT_BOTH[] = "{((⍴⍺),⍴⍵) ⍴ ↓ ((×/⍴⍵)/,⍺) ,[⎕io+0.5] (×/(⍴⍺),⍴⍵)⍴⍵}";
const char OUTER_CAT_LEFT[] = "{↓ ⍺ ,[(⍴⍴⍺)+⎕io-0.5] ⍵}";
const char OUTER_CAT_RIGHT[] = "{↓ ⍺ ,[(⍴⍴⍵)+⎕io-0.5] ⍵}";

// ---- Tests on the arguments ----

// Whether an array's items compare exactly: none is (or holds at its top) a double, nested,
// complex, rational, decimal or int64 array.
static bool items_exact(Word v) {
    static const bool Inexact[ET_COUNT] = {
        false, false, false, false, false, true, true, false, false, false, true, true, true, true};
    if (!pi_is_array(v)) return true;
    Word *a = ws_ptr(v);
    int t = ws_elem_type(a);
    if (t != ET_POINTER) return !Inexact[t];
    Word n = ws_array_count(a);
    const Word *items = ws_array_data(a);
    for (Word i = 0; i < n; i++) {
        Word x = items[i];
        if (pi_is_array(x) && Inexact[ws_elem_type(ws_ptr(x))]) return false;
    }
    return true;
}

int op_exact_items() {
    Word ct = *sysvar_cell(SVN_CT);
    if (pi_is_block(ct) && pk_item_as_double(ws_ptr(ct), 0, 1e-14) == 0) return 1;
    if (!items_exact(Larg())) return 0;
    return Rarg() == Larg() || items_exact(Rarg());
}

static int outer_elem_type_of(Word v) { return pi_is_array(v) ? ws_elem_type(ws_ptr(v)) : -1; }

// ---- Idioms ----

int op_outer_match_idiom(int equal) {
    Word l = Larg(), r = Rarg();
    if (outer_elem_type_of(l) != ET_POINTER || outer_elem_type_of(r) != ET_POINTER) return 0;
    if (pi_count_of(l) <= 10 || pi_count_of(r) <= 10 || !op_exact_items()) return 0;
    run_dfn_text(RUN_DFN_APPLY, OuterMatchModels[l == r][equal != 0][pi_rank_of(l) == 1]);
}

int op_outer_catenate_idiom() {
    Word l = Larg(), r = Rarg();
    if (outer_elem_type_of(l) == ET_POINTER || outer_elem_type_of(r) == ET_POINTER) return 0;
    int lr = pi_rank_of(l), rr = pi_rank_of(r);
    if (lr == 0 && rr == 0) return 0;
    run_dfn_text(RUN_DFN_APPLY, lr && rr ? OUTER_CAT_BOTH : lr ? OUTER_CAT_LEFT : OUTER_CAT_RIGHT);
}

// ---- The same-argument loop ----

// The same-argument code of a set primitive, 0 for any other function.
static int same_argument_code(Word f) {
    switch (f) {
    case TK_IOTA: return SETFN_INDEX_OF;
    case TK_EPSILON: return SETFN_MEMBER;
    case TK_UNION: return SETFN_UNION;
    case TK_INTERSECTION: return SETFN_INTERSECTION;
    case TK_TILDE: return SETFN_WITHOUT;
    default: return 0;
    }
}

// Every pair through the handler; the frame on top holds the arguments and the result. The
// node waits in PFUNCTION meanwhile, the fixed item in its left slot.
static void same_argument_loop(int code) {
    const BoundRow *row = op_bound_row((Word)code);
    bool fixed_left = row->side == BOUND_LEFT;
    Word *node = make_fn_node((Word)code);
    slot_release(&PFUNCTION());
    PFUNCTION() = ws_word(node);
    Word *f = pi_top_frame();
    Word nl = f[OW_NL], nr = f[OW_NR];
    Word outer = fixed_left ? nl : nr, inner = fixed_left ? nr : nl;
    int fixed_reg = fixed_left ? REG_LARG : REG_RARG, other_reg = fixed_left ? REG_RARG : REG_LARG;
    int fixed_slot = fixed_left ? OPF_LEFT : OPF_RIGHT, other_slot = fixed_left ? OPF_RIGHT : OPF_LEFT;
    for (Word o = 0; o < outer; o++) {
        pk_item_scalar(&reg_ctx.regs[fixed_reg].value, ws_ptr(pi_top_frame()[fixed_slot]), (int64_t)o);
        Word item = reg_ctx.regs[fixed_reg].value;
        ws_add_ref(item);
        ws_ptr(PFUNCTION())[FNN_LEFT] = item;
        for (Word k = 0; k < inner; k++) {
            if (!reg_ctx.regs[fixed_reg].value) {
                item = ws_ptr(PFUNCTION())[FNN_LEFT];
                ws_add_ref(item);
                reg_ctx.regs[fixed_reg].value = item;
            }
            pk_item_scalar(&reg_ctx.regs[other_reg].value, ws_ptr(pi_top_frame()[other_slot]), (int64_t)k);
            row->handler();
            Word at = fixed_left ? o * nr + k : k * nr + o;
            ws_array_data(ws_ptr(pi_top_frame()[OPF_RESULT]))[at] = reg_take(REG_RSLT);
            sf_reg_drop(REG_LARG);
            sf_reg_drop(REG_RARG);
        }
        // The handler may have left its lookup of the fixed item in the right slot.
        slot_release(&ws_ptr(PFUNCTION())[FNN_LEFT]);
        slot_release(&ws_ptr(PFUNCTION())[FNN_RIGHT]);
    }
    slot_release(&PFUNCTION());
}

// ---- The general loop ----

// From the state in the top frame until op_finish.
static void outer_run() {
    for (;;) {
        Word *f = pi_top_frame();
        Word n = f[OW_LEFT_INDEX], a = f[OW_RIGHT_INDEX];
        if (n >= f[OW_NL]) break;
        sf_reg_drop(REG_LARG);
        sf_reg_drop(REG_RARG);
        pk_item_scalar(&Larg(), ws_ptr(f[OPF_LEFT]), (int64_t)n);
        f = pi_top_frame();  // making a scalar may move blocks
        pk_item_scalar(&Rarg(), ws_ptr(f[OPF_RIGHT]), (int64_t)a);
        f = pi_top_frame();
        if (++a == f[OW_NR_COPY]) a = 0, n++;
        f[OW_LEFT_INDEX] = n;
        f[OW_RIGHT_INDEX] = a;
        op_apply_operand(ws_ptr(f[OPF_NODE])[FNN_RIGHT]);  // anything but a primitive resumes
        op_store_item(OW_NEXT, OW_NL);                      // the count word is not used here
    }
    interp_flags[IFB_RESULT_WANTED] = (uint8_t)(pi_top_frame()[OW_SCALAR] >> 8);
    op_finish(0);
}

// ---- op_outer_product ----

static LocalRoot *outer_retry_roots;  // the local-root chain when the retry point was armed

void op_outer_product(int resume) {
    if (resume) {
        op_store_item(OW_NEXT, OW_NL);
        outer_run();
        return;
    }
    if (!Larg()) err_raise(EN_SYNTAX, OP_DETAIL_NEEDS_LEFT, 0, OP_SOURCE, OPL_OUTER_NO_LEFT);
    op_wrap_ref(&Larg());
    op_wrap_ref(&Rarg());
    acc_open(&sf_left, &Larg(), 0);
    acc_open(&sf_right, &Rarg(), 0);
    int lr = sf_left.rank, rr = sf_right.rank;
    if (lr + rr > STRUCT_MAX_RANK)
        err_raise(EN_LIMIT, OP_DETAIL_RANK_LIMIT, 0, OP_SOURCE, OPL_OUTER_RANK);
    Word nl = sf_left.count, nr = sf_right.count;
    Word count = mul_checked(nl, nr);
    Word shape[STRUCT_MAX_RANK];
    memcpy(shape, sf_left.shape, (size_t)lr * sizeof(Word));
    memcpy(shape + lr, sf_right.shape, (size_t)rr * sizeof(Word));
    Word fn = ws_ptr(PFUNCTION())[FNN_RIGHT];
    int lt = sf_left.elem_type, rt = sf_right.elem_type;
    if (lt == ET_BOOL && !(rt == ET_BOOL && nr % 8) && !pi_is_block(fn) && fn < 25 &&
        fn != TK_DIVIDE && fn != TK_LOG && nl >= 3) {
        const uint8_t *bits = reinterpret_cast<const uint8_t *>(ws_array_data(ws_ptr(Larg())));
        int first = bits[0] >> 7;
        bool same = bitvec_find_first((int64_t)nl, bits, !first, 0) == (int64_t)nl;
        run_dfn_text(RUN_DFN_APPLY, same ? OUTER_BOOL_SAME : OUTER_BOOL_ROWS);
    }
    op_retry_count = 0;
    outer_retry_roots = roots_head;
    if (ctx_setjmp(&sf_retry_point)) {  // an integer kernel overflowed: the next one
        roots_head = outer_retry_roots;
        op_retry_count++;
        acc_open(&sf_left, &Larg(), 0);
        acc_open(&sf_right, &Rarg(), 0);
    }
    sf_result.rank = lr + rr;
    sf_result.count = count;
    memcpy(sf_result.shape, shape, (size_t)(lr + rr) * sizeof(Word));
    if (!pi_is_block(fn) && op_kernel_select((int)fn, lt, rt, 1)) {
        sf_outer_product(op_kernel_ptr);
        op_finish(1);
        return;
    }
    int same = 0;
    if (fn == TK_MATCH || fn == TK_TALLY) op_outer_match_idiom(fn == TK_MATCH);
    else if (fn == TK_COMMA) op_outer_catenate_idiom();
    else same = same_argument_code(fn);
    // The readers are not used past this point: the registers move into the frame.
    reg_ctx.regs[REG_LARG].acc = reg_ctx.regs[REG_RARG].acc = nullptr;
    Word *f = op_frame_push(0, TK_DOT, op_frame_body(OP_PRODUCT_WORDS), OP_PRODUCT_SLOTS);
    if (count == 0) nl = nr = 1;  // f goes once, to the prototypes
    f[OW_LEFT_INDEX] = f[OW_RIGHT_INDEX] = f[OW_NEXT] = 0;
    f[OW_SCALAR] = (Word)interp_flags[IFB_RESULT_WANTED] << 8;
    f[OW_NL] = nl;
    f[OW_NR] = f[OW_NR_COPY] = nr;
    if (same) {
        same_argument_loop(same);
        op_finish(0);
        return;
    }
    interp_flags[IFB_RESULT_WANTED] = 1;  // every application's result is an item
    outer_run();
}
