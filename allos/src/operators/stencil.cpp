// The stencil operator ⌺ (row 91 of op_apply): validation, the choice of a kernel by the
// operand's compiled tokens, and the general APL model.
//
// Plan:
//  - Validation follows a fixed order (left argument, operands, size operand, argument,
//    sizes and steps by the size operand's element type); each failure has its own line.
//  - The kernels take only matrices with a size operand of exactly two odd sizes (steps 1):
//    {,⍵} {⊂⍵} {⊢⍵} and the idiom {⍵} gather the windows, {+/,⍵} sums them, {∨/,⍵} {∧/,⍵}
//    {=/,⍵} {≠/,⍵} on Booleans are rewritten as sums (APL models that apply ⌺ again), and
//    {+/,w×⍵} {c R +/,w×⍵} {k R +/,w×⍵} with their several-filter forms +/⍪w×⍤2⊢⍵ weight
//    them. The operand is recognised token for token from the end of the dfn's body; spacing
//    does not count, anything else (parentheses, a second statement, a guard) does.
//  - A closure (a dfn that captured its parents' names) is looked through only for the forms
//    without names: its captured names, not the symbols, would give w, c or k their values.
//  - Everything else, and every kernel that declines, runs the general model below, which
//    defines the operator: the kernels compute the same values (their own result types and
//    the few errors they raise where the model might answer aside).
#include "operators/stencil.h"

#include "core/dfn/dfn.h"
#include "core/parseint.h"
#include "core/tokens/tokens.h"
#include "memory/pockutil.h"
#include "names/fsup.h"
#include "names/ns.h"
#include "names/functions/rundfn.h"
#include "names/symtab.h"
#include "operators/op.h"
#include "operators/operand_tokens.h"

// The general model: a dop over the operand (⍺⍺) and the window sizes and steps (⍵⍵).
extern const char STENCIL_MODEL[] =
    "{⍺⍺{⍺ ⍺⍺ ⍵}{  ⎕io←0                                            ⋄   ⎕ml←1                "
    "                            ⋄   (s m)←↓(⍉1,⍨⍪)⍣(2>≢⍴⍵⍵)⊢⍵⍵                       ⋄   ws←(≢s)↑⍴⍵  "
    "                                     ⋄   n←⌈m÷⍨ws-~2|s                                    ⋄   j←⊃∘.,/⊂⍤0¨↓"
    "¨(m×⍳¨n)∘.+¨⍳¨s                      ⋄   c←⌊2÷⍨s-1                                        ⋄   y←(ws+2×c)"
    "↑(-ws+c)↑⍵ ⋄ 0∊n:(n,⍴z)⍴z←((≢s)⍴0)⍺⍺ s↑y ⋄   d←0⌈((m×n-1)+s-1)-ws+c-1                         ⋄   p←0~⍨¨0"
    "⌈c-   m×⍳¨c                               ⋄   q←0~⍨¨0⌊d-⍨⌽¨m×⍳¨d                               ⋄   i←,¨⍣("
    "1=≢⍴⍵)⊃∘.,/p,¨((n-(≢¨p)+≢¨q)⍴¨0),¨q        ⋄   ↑i ⍺⍺{⍺ ⍺⍺ ⍵⌷y}¨j                                ⋄ "
    "}⍵⍵⊢⍵                                                }";

namespace {

// The Boolean reductions, rewritten as counts of ones per window.
const char STENCIL_BOOL_OR[] = "{0<  {+/,⍵}⌺⍵⍵⊢⍵}";
const char STENCIL_BOOL_AND[] = "{0=  (⍴⍵)↑(⌊⍵⍵÷2)↓{+/,⍵}⌺⍵⍵~((⍴⍵)+⍵⍵-1)↑(-(⍴⍵)+⌊⍵⍵÷2)↑⍵}";
const char STENCIL_BOOL_EQUAL[] = "{0=2|(⍴⍵)↑(⌊⍵⍵÷2)↓{+/,⍵}⌺⍵⍵~((⍴⍵)+⍵⍵-1)↑(-(⍴⍵)+⌊⍵⍵÷2)↑⍵}";
const char STENCIL_BOOL_NOT_EQUAL[] = "{1=2|{+/,⍵}⌺⍵⍵⊢⍵}";

[[noreturn]] void stencil_fail(uint32_t en, int line) { err_raise(en, 0, 0, STENCIL_SOURCE, line); }

// Item i of a size operand of element type Boolean, int8, int16 or int32.
int64_t spec_item(Word *spec, Word i) {
    const void *d = ws_array_data(spec);
    switch (ws_elem_type(spec)) {
    case ET_BOOL: return (static_cast<const uint8_t *>(d)[i >> 3] >> (7 - (i & 7))) & 1;
    case ET_INT8: return static_cast<const int8_t *>(d)[i];
    case ET_INT16: return static_cast<const int16_t *>(d)[i];
    default: return static_cast<const int32_t *>(d)[i];
    }
}

// ---- Operand recognition ----

const int STENCIL_MAX_TOKENS = 11;  // {k R +/⍪w×⍤2⊢⍵} is the longest form

// The name-list entry i of a dfn (uncounted), or null.
Word *list_entry(const Word *d, int i) {
    if (!pi_is_block(d[DFN_NAMES])) return nullptr;
    Word *names = ws_ptr(d[DFN_NAMES]);
    if (i < 0 || 3 + (Word)i >= ws_block_words(names)) return nullptr;
    Word e = names[3 + i];
    return pi_is_block(e) ? ws_ptr(e) : nullptr;
}

// A name token whose entry is a variable of the current space holding an array.
bool is_array_variable(const Word *d, const OperandToken &t) {
    if (t.code != OT_NAME) return false;
    Word *e = list_entry(d, t.index);
    return e && sym_class(e) == NC_VARIABLE && sym_owner_space(e) == ns_current() && pi_is_array(e[SYM_VALUE]);
}

bool is_array_constant(const Word *d, const OperandToken &t) {
    if (t.code != OT_CONST) return false;
    Word *e = list_entry(d, t.index);
    return e && pi_is_array(e[SYM_VALUE]);
}

bool stencil_is_comparison(int code) { return code >= TK_LESS && code <= TK_NOT_EQUAL; }

// The form in front of the sum, whose tokens end at t[at] (the + of +/): 1 when the body
// starts there, 2 and 3 for a comparison after a variable or a constant; 0 otherwise.
int front_form(const Word *d, const OperandToken *t, int m, int at, StencilOperand *op) {
    if (m == at + 1) return 1;
    if (m != at + 3 || !stencil_is_comparison(t[at + 1].code)) return 0;
    op->compare = t[at + 1].code;
    op->threshold = t[at + 2].index;
    if (is_array_variable(d, t[at + 2])) return 2;
    if (is_array_constant(d, t[at + 2])) return 3;
    return 0;
}

// Recognises w×⍵ after +/, (forms 1-3) or w×⍤2⊢⍵ after +/⍪ (forms 4-6) in the tokens t (the
// last first); fills op's positions and comparison. Answers the form, 0 when none matches.
int stencil_match_weighted_form(const Word *d, const OperandToken *t, int m, StencilOperand *op) {
    int w, sum, form_base;
    if (m >= 6 && t[1].code == TK_TIMES) {
        w = 2;
        if (t[3].code != TK_COMMA) return 0;
        sum = 4, form_base = 0;
    } else if (m >= 9 && t[1].code == TK_RIGHT && t[2].code == OT_CONST && t[3].code == TK_RANK &&
               t[4].code == TK_TIMES) {
        // The rank must be the integer 2, tested before w.
        Word *e = list_entry(d, t[2].index);
        if (!e || !pi_is_array(e[SYM_VALUE])) return 0;
        Word *k = ws_ptr(e[SYM_VALUE]);
        int type = ws_elem_type(k);
        if (ws_array_count(k) != 1 || ws_kind(k) != BK_SIMPLE || type < ET_INT8 || type > ET_INT32 ||
            spec_item(k, 0) != 2)
            return 0;
        w = 5;
        if (t[6].code != TK_TABLE) return 0;
        sum = 7, form_base = 3;
    } else {
        return 0;
    }
    if (!is_array_variable(d, t[w]) || t[sum].code != TK_SLASH || t[sum + 1].code != TK_PLUS) return 0;
    op->weights = t[w].index;
    int front = front_form(d, t, m, sum + 1, op);
    return front ? front + form_base : 0;
}

StencilOperand recognise_dfn(const Word *d, bool names_allowed) {
    StencilOperand op{STR_GENERAL, 0, 0, 0, 0, 0};
    OperandToken t[STENCIL_MAX_TOKENS];
    int m = dfn_body_tokens(d, t, STENCIL_MAX_TOKENS);
    if (m < 2 || t[0].code != OT_OMEGA) return op;
    int last = t[1].code;
    if (m == 2 && (last == TK_COMMA || last == TK_ENCLOSE || last == TK_RIGHT)) {
        op.route = STR_GATHER;
        op.gather = last;
        return op;
    }
    if (m == 4 && last == TK_COMMA && t[2].code == TK_SLASH) {
        static const int Routes[][2] = {{TK_PLUS, STR_BOX_SUM}, {TK_OR, STR_BOOL_OR}, {TK_AND, STR_BOOL_AND},
                                        {TK_EQUAL, STR_BOOL_EQUAL}, {TK_NOT_EQUAL, STR_BOOL_NOT_EQUAL}};
        for (const auto &r : Routes)
            if (t[3].code == r[0]) op.route = r[1];
        return op;
    }
    if (!names_allowed) return op;
    op.form = stencil_match_weighted_form(d, t, m, &op);
    if (op.form) op.route = STR_WEIGHTED;
    return op;
}

}  // namespace

StencilOperand stencil_recognise(Word f) {
    StencilOperand op{STR_GENERAL, 0, 0, 0, 0, 0};
    if (f == STENCIL_IDIOM_OMEGA) {
        op.route = STR_GATHER;
        op.gather = TK_RIGHT;
        return op;
    }
    if (!pi_is_block(f)) return op;
    Word *p = ws_ptr(f);
    if (ws_kind(p) == BK_FNNODE && p[FNN_CODE] == DFN_CLOSURE_CODE && pi_is_block(p[FNN_LEFT])) {
        Word *d = ws_ptr(p[FNN_LEFT]);
        if (ws_kind(d) == BK_RECORD && pi_tag(d) == DFN_TYPE) return recognise_dfn(d, false);
        return op;
    }
    if (ws_kind(p) == BK_RECORD && pi_tag(p) == DFN_TYPE) return recognise_dfn(p, true);
    return op;
}

Word stencil_list_value(int i) {
    Word f = ws_ptr(PFUNCTION())[FNN_LEFT];
    Word *e = list_entry(ws_ptr(f), i);
    return e ? e[SYM_VALUE] : 0;
}

// ---- The entry ----

namespace {

// The validated size operand: k sizes, whether all are odd, the first two sizes.
struct StencilSpec {
    int rank;
    Word k;
    bool odd;
};

StencilSpec stencil_validate() {
    if (pi_kind(Rarg()) == BK_INDIRECT) fsup_resolve(&Rarg(), 0, 1);
    if (Larg()) stencil_fail(EN_SYNTAX, STL_LEFT_ARG);
    Word *node = ws_ptr(PFUNCTION());
    if (operand_is_array(node[FNN_LEFT], 0)) stencil_fail(EN_SYNTAX, STL_LEFT_OPERAND);
    Word r = node[FNN_RIGHT];
    if (!pi_is_block(r) || !operand_is_array(r, 0)) stencil_fail(EN_SYNTAX, STL_RIGHT_OPERAND);
    if (!pi_is_array(r)) stencil_fail(EN_DOMAIN, STL_SPEC_KIND);
    Word *spec = ws_ptr(r);
    pk_squeeze(spec);
    StencilSpec s{ws_rank(spec), 0, true};
    if (s.rank > 2) stencil_fail(EN_RANK, STL_SPEC_RANK);
    if (s.rank == 2 && spec[3] != 2) stencil_fail(EN_LENGTH, STL_SPEC_ROWS);
    if (!pi_is_array(Rarg()) || ws_rank(ws_ptr(Rarg())) == 0) stencil_fail(EN_RANK, STL_ARG_SCALAR);
    Word *arg = ws_ptr(Rarg());
    s.k = s.rank == 0 ? 1 : spec[2 + s.rank];
    if (s.k > ws_rank(arg)) stencil_fail(EN_LENGTH, STL_SPEC_LENGTH);
    int type = ws_kind(spec) == BK_SIMPLE ? ws_elem_type(spec) : ET_POINTER;
    Word steps = s.rank == 2 ? s.k : 0;  // a rank-2 size operand's steps follow its sizes
    if (type == ET_BOOL) {
        for (Word i = 0; i < s.k + steps; i++)
            if (!spec_item(spec, i)) stencil_fail(EN_DOMAIN, STL_SPEC_BOOL);
        return s;
    }
    if (type < ET_INT8 || type > ET_INT32) stencil_fail(EN_DOMAIN, STL_SPEC_TYPE);
    int line = STL_SPEC_INT8 + (type - ET_INT8);
    for (Word i = 0; i < s.k; i++) {
        int64_t size = spec_item(spec, i), step = spec_item(spec, i + steps);
        if (size <= 0 || size > arg[3 + i] || step <= 0) stencil_fail(EN_DOMAIN, line);
        if (!(size & 1)) s.odd = false;
    }
    return s;
}

// The kernel or model for the recognised operand; 0 when the general model is to run.
int fast_path(const StencilSpec &s) {
    Word *arg = ws_ptr(Rarg());
    if (s.rank != 1 || s.k != 2 || ws_rank(arg) != 2 || !s.odd) return 0;
    // A matrix with no rows or no columns has no windows to compute: the model makes the empty
    // result of the right shape (the kernels assume a window fits the matrix).
    if (arg[3] == 0 || arg[4] == 0) return 0;
    Word *spec = ws_ptr(ws_ptr(PFUNCTION())[FNN_RIGHT]);
    Word h = spec_item(spec, 0), l = spec_item(spec, 1);
    StencilOperand op = stencil_recognise(ws_ptr(PFUNCTION())[FNN_LEFT]);
    bool boolean = ws_kind(arg) == BK_SIMPLE && ws_elem_type(arg) == ET_BOOL;
    switch (op.route) {
    case STR_GATHER: return stencil_gather(op.gather, h, l);
    case STR_BOX_SUM: return stencil_box_sum(h, l);
    case STR_BOOL_OR: if (boolean) run_dfn_text(RUN_DFN_APPLY, STENCIL_BOOL_OR); return 0;
    case STR_BOOL_AND: if (boolean) run_dfn_text(RUN_DFN_APPLY, STENCIL_BOOL_AND); return 0;
    case STR_BOOL_EQUAL: if (boolean) run_dfn_text(RUN_DFN_APPLY, STENCIL_BOOL_EQUAL); return 0;
    case STR_BOOL_NOT_EQUAL: if (boolean) run_dfn_text(RUN_DFN_APPLY, STENCIL_BOOL_NOT_EQUAL); return 0;
    case STR_WEIGHTED:
        if (op.form == 1 || op.form == 4) return stencil_weighted_sum(h, l, op.weights, op.form);
        return stencil_weighted_compare(h, l, op.weights, op.threshold, op.compare, op.form);
    default: return 0;
    }
}

}  // namespace

void stencil_apply() {
    StencilSpec s = stencil_validate();
    if (fast_path(s)) {
        sf_reg_drop(REG_RARG);
        slot_release(&PFUNCTION());
        return;
    }
    run_dfn_text(RUN_DFN_APPLY, STENCIL_MODEL);
}
