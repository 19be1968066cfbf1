// Idiom dispatch: the evaluator's side of a marker (idiom_try), the application of an idiom
// code (idiom_apply), and the helpers the handlers share.
//
// Plan:
//  - A marker is tried only outside selective assignment, with no indirect values in play and
//    no function node in the argument registers; then the handler's check decides.
//  - The applicability tests read the token left of the phrase: a dyadic operator (or an
//    operator name, or the brace of a dop) there takes the phrase's first function as its
//    right operand, and the phrase is evaluated token by token.
//  - Fallbacks leave through the main loop (a model dfn or a derived function), like any
//    call of a dfn or an operator, so operators that apply an idiom code as their operand
//    resume as they do after a dfn.
//
// Routines: idiom_try, idiom_apply (codes 256-316), the applicability tests (idiom_standard_test,
// idiom_left_is_operator, idiom_check_constant, idiom_check_slash, idiom_check_assign),
// strand_with_constant, idiom_int_arg, the fallbacks through the phrase itself (idiom_model with
// IDIOM_MODEL, idiom_derived).
#include <cmath>

#include "bytecode/idiom_eval.h"
#include "bytecode/idioms.h"
#include "core/parseint.h"
#include "memory/pockutil.h"
#include "memory/util.h"
#include "names/functions/rundfn.h"
#include "names/symtab.h"
#include "scalar/sf.h"
#include "structural/struct.h"

void idiom_error(uint32_t en, int line, int32_t detail) {
    err_raise(en, detail, 0, IDEVAL_SOURCE, line);
}

bool idiom_try(int n) {
    if (n >= IDIOM_COUNT) return false;
    if (interp_flags[IFB_SELECTIVE] || interp_flags[IFB_DEFERRED] || interp_flags[IFB_PROPERTY])
        return false;
    if (pi_is_node(Rarg()) || pi_is_node(Larg())) return false;
    IdiomHandler h = IdiomTable[n].handler;
    return h && h(1);
}

void idiom_apply(int n) {
    IdiomHandler h = idiom_entry(n)->handler;
    if (!h) pi_error(EN_NONCE, PL_NOT_BUILT);  // the bound search forms live in function nodes
    h(0);
}

// ---- Tokens left of the phrase ----

// The last byte of the token left of the phrase (check mode: the cursor on the span byte),
// past the markers of phrases that end there ({}/⍳3: the marker of {} stands left of /⍳).
static const uint8_t *phrase_left() {
    const uint8_t *c = pi_cursor();
    const uint8_t *p = c - 1 - c[0];
    while (p[0] == TK_IDIOM) p -= 3;
    return p;
}

// The class of the name whose token ends at p, or -1 when p ends no name.
static int name_class_at(const uint8_t *p) {
    int i;
    if (p[0] >= TOKEN_FIRST_NAME) i = p[0] - TOKEN_FIRST_NAME;
    else if (p[0] == TK_ESCAPE && p[-3] == TOKEN_ESC_NAME) i = p[-2] << 8 | p[-1];
    else return -1;
    Word e = pi_name_entry(i);
    if (pi_kind(e) != BK_SYMBOL) return -1;
    Word *s = ws_ptr(e);
    if (sym_class(s) == NC_ALIAS) s = sym_follow_alias(s);
    return s ? sym_class(s) : -1;
}

int idiom_left_is_operator() {
    const uint8_t *p = phrase_left();
    switch (p[0]) {
    case TK_DOTTED_END: case TK_JOT: case TK_DOT: case TK_SYS_OP: case TK_POWER:
    case TK_VARIANT: case TK_RANK: case TK_AT: case TK_STENCIL:
        return 1;
    case TK_CONTROL: return p[-1] == CTL_RBRACE_DYADIC_OP;
    default: return name_class_at(p) == NC_OPERATOR;
    }
}

static bool is_function_token(int t) {
    return (t >= 2 && t <= 12) || (t >= 14 && t <= 24) || (t >= 30 && t <= 55) ||
           (t >= TK_SLASH && t <= TK_BACKSLASH_BAR) || t == TK_NEST || t == TK_LEFT ||
           t == TK_RIGHT || t == TK_WHERE || t == TK_EACH || t == TK_COMMUTE || t == TK_KEY ||
           t == TK_SYS_FN;
}

// Whether the token ending at p ends a function: a primitive, a derived function, a function
// or operator name, ∇ ⍺⍺ ⍵⍵, the brace of a dfn, or a parenthesis whose last token does.
static bool idiom_dispatch_ends_function(const uint8_t *p) {
    int t = p[0];
    if (is_function_token(t)) return true;
    if (t == TK_SELF) return p[-1] >= TK_SELF_DEL;
    if (t == TK_CONTROL) return p[-1] >= CTL_RBRACE_DFN && p[-1] <= CTL_RBRACE_DYADIC_OP;
    if (t == TK_RPAREN) return idiom_dispatch_ends_function(p - 1);
    int cls = name_class_at(p);
    return cls == NC_FUNCTION || cls == NC_OPERATOR || cls == NC_METHOD;
}

int idiom_standard_test() {
    if (!(PFUNCTION() ? Rarg() : Larg())) return 0;
    if (idiom_left_is_operator()) return 0;
    if (PFUNCTION() && parse_fn_needs_operand()) return 0;
    return 1;
}

// The test of the phrases that begin with "/": a function to their left makes the "/" the
// reduce operator, which the phrase's handler cannot take back once the function is read.
static int slash_phrase_test() {
    return idiom_standard_test() && !idiom_dispatch_ends_function(phrase_left());
}

// The byte before the value token (name, constant or ⍬) that ends at p, or null when p ends
// no such token.
static const uint8_t *before_value_token(const uint8_t *p) {
    int t = p[0];
    if (t >= TOKEN_FIRST_NAME || t == TK_ESCAPE) {
        int cls = name_class_at(p);
        if (cls < 0 || cls == NC_FUNCTION || cls == NC_OPERATOR || cls == NC_METHOD) return nullptr;
        return t == TK_ESCAPE ? p - 4 : p - 1;
    }
    if (t == TK_CONST || t == TK_CONST_STRAND) return p - 2;
    if (t == TK_ZILDE) return p - 1;
    return nullptr;
}

int idiom_check_constant() {
    if (!idiom_standard_test()) return 0;
    // X in X 0=⍴Y strands with the constant: a strand of several values to its left (a b 0=⍴Y)
    // is the phrase's own strand, which only the ordinary evaluation makes.
    const uint8_t *q = before_value_token(phrase_left());
    if (!q) return 1;
    int t = q[0];
    return !(before_value_token(q) || t == TK_RPAREN || t == TK_RBRACKET);
}

int idiom_check_assign() {
    const uint8_t *p = phrase_left();
    bool name = p[0] >= TOKEN_FIRST_NAME || (p[0] == TK_ESCAPE && p[-3] == TOKEN_ESC_NAME);
    if (!name || !idiom_standard_test()) return 0;
    interp_flags[IFB_TARGET] = 1;  // the name arrives as its symbol
    return 1;
}

void strand_with_constant(Word k) {
    pi_reg_move(REG_LARG, REG_RSLT);  // X is the strand's left item, k its right
    ws_add_ref(k);
    Larg() = k;
    parse_strand(1, 1, 0);
    pi_reg_move(REG_RSLT, REG_LARG);
}

int64_t idiom_int_arg() {
    Word v = Rarg();
    if (pi_kind(v) != BK_SIMPLE) return -1;
    Word *p = ws_ptr(v);
    if (ws_rank(p) > 1 || ws_array_count(p) != 1) return -1;
    const void *d = ws_array_data(p);
    switch (ws_elem_type(p)) {
    case ET_BOOL: return (*static_cast<const uint8_t *>(d) >> 7) & 1;
    case ET_INT8: return *static_cast<const int8_t *>(d);
    case ET_INT16: return *static_cast<const int16_t *>(d);
    case ET_INT32: return *static_cast<const int32_t *>(d);
    case ET_DOUBLE: {
        double x = *static_cast<const double *>(d);
        if (x != std::floor(x) || x < -9223372036854775808.0 || x >= 9223372036854775808.0) return -1;
        return (int64_t)x;
    }
    default: return -1;
    }
}

Word *idiom_new_array(int type, int rank, Word count) {
    Word *z = ws_alloc_array(type, rank, count);
    Word bytes = type == ET_BOOL ? (count + 7) / 8 : count * ElementTypeInfoTable[type].size;
    if (bytes > 0) ws_array_data(z)[(bytes - 1) / 8] = 0;
    return z;
}

void idiom_give(Word v) {
    ws_add_ref(v);
    pi_reg_set(REG_RSLT, v);
}

Word idiom_interned(int i) {
    Word list = root_slot(8);
    if (!pi_is_block(list) || ((ws_ptr(list)[2] >> 4) & 0xFFF) <= (Word)i) sys_error(11);
    return ws_ptr(ws_ptr(list)[3 + i])[5];  // an interned node holds its array in word 5
}

void idiom_step(int code, Word left) {
    LocalRoot caller;
    roots_link(&caller, Larg());  // the caller's left argument waits here
    reg_ctx.regs[REG_LARG] = RegSlot{left, 0, nullptr};
    slot_release(&PFUNCTION());
    PFUNCTION() = code;
    parse_apply_fn(0);
    pi_reg_move(REG_RSLT, REG_RARG);
    reg_ctx.regs[REG_LARG] = RegSlot{caller.value, 0, nullptr};
    roots_unlink(&caller);
}

void idiom_last_step(int code) {
    slot_release(&PFUNCTION());
    PFUNCTION() = code;
    parse_apply_fn(0);
}

void idiom_chain(const uint8_t *codes, int n, Word constant) {
    for (int i = n - 1; i > 0; i--) idiom_step(codes[i], 0);
    if (constant) {
        if (Larg()) strand_with_constant(constant);
        else idiom_give_left(constant);
    }
    idiom_last_step(codes[0]);
}

void idiom_give_left(Word v) {
    ws_add_ref(v);
    pi_reg_set(REG_LARG, v);
}

void idiom_model(const char *monadic, const char *dyadic) {
    if (Larg() && !dyadic) sf_reg_drop(REG_LARG);
    LocalRoot io, ml;
    roots_link(&io, ws_word(pk_int_scalar(quad_io())));
    roots_link(&ml, ws_word(pk_int_scalar((int32_t)quad_ml())));
    Word *node = make_fn_node(0);  // the operands' references move into the node
    node[FNN_LEFT] = io.value;
    node[FNN_RIGHT] = ml.value;
    roots_unlink(&ml);
    roots_unlink(&io);
    slot_release(&PFUNCTION());
    PFUNCTION() = ws_word(node);
    run_dfn_text(RUN_DFN_APPLY, Larg() ? dyadic : monadic);
}

void idiom_derived(Word operand, Word op) {
    LocalRoot held;
    roots_link(&held, operand);  // a node moves while the outer one is made
    Word *node = make_fn_node(op);
    node[FNN_LEFT] = held.value;  // the reference moves into the node
    roots_unlink(&held);
    node[2] |= FN_COMPLETE;
    slot_release(&PFUNCTION());
    PFUNCTION() = ws_word(node);
    parse_apply_offset = 0;
    ctx_longjmp(&interp_control_point, LA_DERIVED);
}

bool idiom_is_array(Word v) { return pi_is_array(v); }

bool idiom_disclose_is_first() { return quad_ml() < 2; }

int idh_never(int) { return 0; }

// ---- The checks of the families, by kind ----

int idiom_check_derived() { return !idiom_left_is_operator(); }
int idiom_check_slash() { return slash_phrase_test(); }
