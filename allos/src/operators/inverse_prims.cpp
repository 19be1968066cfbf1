// The inverses of the primitive functions, by kind: monadic (f⍣¯1 z), right (x f⍣¯1 z: y with
// x f y ≡ z) and left (x with x f y ≡ z; z in Larg, y in Rarg).
//
// Plan: InverseRuleTable holds one row per primitive code and kind. Most rows name another
// primitive to apply in f's place (with the arguments as they are, or exchanged), or take one
// of the arguments as the result; the rest name a routine that builds the inverse (negated
// or graded arguments, the catenate cut, the take lengths, the searches of take, drop and
// rotate, Newton's method, the models). A row marked verified has its candidate checked by
// the forward function. Derived functions and trains go to inverse_derived.cpp; any other
// function, and a primitive without a row, is DOMAIN ERROR.
//
// The rules are InverseRuleTable.
#include <cmath>
#include <cstring>
#include <vector>

#include "core/parseint.h"
#include "memory/pockutil.h"
#include "memory/util.h"
#include "operators/inverse.h"
#include "search/match.h"
#include "structural/struct.h"

// What a row does.
enum RuleAction : uint8_t {
    RA_NONE = 0,      // no inverse: DOMAIN ERROR
    RA_SAME,          // f itself
    RA_REPLACE,       // the primitive fn on the same arguments
    RA_SWAP,          // the primitive fn on the arguments exchanged
    RA_LEFT,          // the left argument is the result
    RA_RIGHT,         // the right argument is the result
    RA_ROUTINE,       // the row's routine
    RA_NONCE,         // not available: NONCE ERROR
};
struct InverseRule {
    RuleAction action;
    uint8_t fn;      // RA_REPLACE, RA_SWAP
    uint8_t verify;  // 1: the candidate is verified
    void (*routine)();
};
const int RULE_CODES = 84;  // codes 2-83 (⊢ is 83)

// ---- Helpers ----

// ⎕ML below 2.
static bool ml_low() { return quad_ml() < 2; }

Word inv_first(Word v) { return inv_apply2(0, ml_low() ? TK_DISCLOSE : TK_UP_ARROW, v); }

// PFUNCTION ← the primitive fn, the arguments as they are; applied.
static void apply_prim(int fn, int verify) {
    inv_set_fn(fn);
    inv_run(verify);
}

// ---- Monadic routines ----

static void mon_bang() {
    Word start = inv_int_scalar(170);
    inv_newton(TK_BANG, Rarg(), start);
}

// z ÷ π.
static void mon_circle() {
    pi_reg_move(REG_RARG, REG_LARG);
    Rarg() = ws_word(pk_float_scalar(3.141592653589793238));
    apply_prim(TK_DIVIDE, 0);
}

// The length of a simple vector, else the shape; verified.
static void mon_iota() {
    Word *z = pi_is_array(Rarg()) ? ws_ptr(Rarg()) : nullptr;
    apply_prim(z && ws_kind(z) == BK_SIMPLE && ws_rank(z) == 1 ? TK_TALLY : TK_RHO, 1);
}

static void mon_take() { apply_prim(ml_low() ? TK_DOWN_ARROW : TK_ENCLOSE, 0); }
static void mon_drop() { apply_prim(ml_low() ? TK_UP_ARROW : TK_DISCLOSE, 1); }
static void mon_enclose() { apply_prim(ml_low() ? TK_DISCLOSE : TK_UP_ARROW, 1); }
static void mon_disclose() { apply_prim(ml_low() ? TK_ENCLOSE : TK_DOWN_ARROW, 0); }

static void mon_grade_down() {
    inv_set_fn_owned(inv_fn_node(TK_GRADE_UP, TK_JOT, TK_ROTATE));
    inv_run(1);
}

static const char NEST_INVERSE[] = "{⊃⍣(2 ⍬≡(≡⍵)(⍴⍵))⊢⍵}";
static void mon_nest() { inv_model(NEST_INVERSE, 0); }

// ---- Right routines (Larg x, Rarg z) ----

static void right_bang() {
    LocalRoot g, start;
    roots_link(&g, inv_fn_node(Larg(), TK_JOT, TK_BANG));
    roots_link(&start, inv_apply2(inv_counted(Larg()), TK_PLUS, inv_counted(Larg())));
    Word gv = inv_take(&g), sv = inv_take(&start);
    roots_pop_to(&g);
    inv_newton(gv, inv_frame()[IVW_RIGHT], sv);
}

// (−x) f z.
static void right_negated() {
    LocalRoot fn;
    roots_link(&fn, inv_counted(PFUNCTION()));
    Word neg = inv_apply2(0, TK_MINUS, inv_counted(Larg()));
    pi_reg_set(REG_LARG, neg);
    pi_reg_set(REG_RARG, inv_counted(inv_frame()[IVW_RIGHT]));
    inv_set_fn(fn.value);
    roots_pop_to(&fn);
    inv_run(0);
}

// The arguments of = and ≠ must be Boolean.
static void boolean_args() {
    LocalRoot fn;
    roots_link(&fn, inv_counted(PFUNCTION()));
    inv_check_boolean(inv_frame()[IVW_LEFT]);
    inv_check_boolean(inv_frame()[IVW_RIGHT]);
    pi_reg_set(REG_LARG, inv_counted(inv_frame()[IVW_LEFT]));
    pi_reg_set(REG_RARG, inv_counted(inv_frame()[IVW_RIGHT]));
    inv_set_fn(fn.value);
    roots_pop_to(&fn);
    inv_run(0);
}

static const char PICK_INVERSE[] = "{⍺⊃¨⊂⍵}";
static void right_iota() {
    inv_swap_args();
    inv_model(PICK_INVERSE, 1);
}

// The take that undoes x↓: one length per item k of x, for z's leading axes of length n:
// −(k + n) for k ≥ 0, |k| + n for k < 0.
static void right_drop() {
    Word *x = pi_is_array(Larg()) ? ws_ptr(Larg()) : nullptr;
    Word *z = pi_is_array(Rarg()) ? ws_ptr(Rarg()) : nullptr;
    if (!x || !z || ws_kind(x) != BK_SIMPLE || ws_rank(x) > 1) err_raise(EN_DOMAIN, 0, 0, INV_SOURCE, IVL_NO_RULE);
    Word n = ws_array_count(x);
    int rank = ws_rank(z);
    if (n > (Word)(rank ? rank : 1)) err_raise(EN_LENGTH, 0, 0, INV_SOURCE, IVL_NO_RULE);
    std::vector<int64_t> k((size_t)n + 1);
    index_read_ints(Larg(), k.data());
    z = ws_ptr(Rarg());
    for (Word i = 0; i < n; i++) {
        int64_t extent = i < rank ? z[3 + i] : 1;
        k[(size_t)i] = k[(size_t)i] >= 0 ? -(k[(size_t)i] + extent) : extent - k[(size_t)i];
    }
    pi_reg_set(REG_LARG, inv_int_vector(k.data(), 1, &n));
    apply_prim(TK_UP_ARROW, 0);
}

// (⍋x) ⍉ z.
static void right_transpose() {
    Word g = inv_apply2(0, TK_GRADE_UP, inv_counted(Larg()));
    pi_reg_set(REG_LARG, g);
    pi_reg_set(REG_RARG, inv_counted(inv_frame()[IVW_RIGHT]));
    apply_prim(TK_TRANSPOSE, 1);
}

static const char DECODE_SCALAR_INVERSE[] = "{0=m←⌈/,|⍵:⍬⊤⍵ ⋄ ((1+⌊⍺⍟m)/⍺)⊤⍵}";
static void right_decode() {
    int rank = pi_is_array(Larg()) ? ws_rank(ws_ptr(Larg())) : 0;
    if (rank > 1) err_raise(EN_NONCE, 0, 0, INV_SOURCE, IVL_NONCE);
    if (rank == 0) inv_model(DECODE_SCALAR_INVERSE, 0);
    apply_prim(TK_ENCODE, 0);
}

// ---- Catenate ----

// x ,⍣¯1 z (right) or the left inverse: z cut by the fixed argument's length along the axis;
// an axis of length 1 left over goes.
void inv_catenate() {
    int kind = inv_kind(inv_node()) == INV_LEFT ? INV_LEFT : INV_DYADIC;
    if (kind == INV_LEFT) inv_swap_args();  // Larg the fixed argument, Rarg z
    Word *q = pi_is_array(Larg()) ? ws_ptr(Larg()) : nullptr;
    Word *z = pi_is_array(Rarg()) ? ws_ptr(Rarg()) : nullptr;
    int qrank = q ? ws_rank(q) : 0, zrank = z ? ws_rank(z) : 0;
    Word fn = PFUNCTION();
    int axis;
    bool with_axis = pi_is_node(fn) && ws_ptr(fn)[FNN_CODE] == 98;
    if (with_axis) {
        if (!Larg()) err_raise(EN_SYNTAX, 0, 0, INV_SOURCE, IVL_SYNTAX);
        // A laminating axis maps to the new axis.
        double v = inv_axis_number(ws_ptr(fn)[FNN_RIGHT]) - quad_io();
        axis = (int)std::ceil(v - 1e-10);
        fn = ws_ptr(fn)[FNN_LEFT];
    } else {
        axis = fn == TK_TABLE ? 0 : zrank - 1;
    }
    if (!z || zrank == 0 || zrank < qrank) err_raise(EN_RANK, 0, 0, INV_SOURCE, IVL_RANK);
    if (axis < 0 || axis >= zrank) err_raise(EN_RANK, DETAIL_INVALID_AXIS, 0, INV_SOURCE, IVL_RANK);
    Word length = z[3 + axis];
    Word d = qrank == zrank ? q[3 + axis] : 1;
    pi_reg_set(REG_LARG, inv_int_scalar(kind == INV_LEFT ? -d : d));
    prim_take_drop_from(1, 0, axis);
    sf_reg_drop(REG_LARG);
    sf_reg_drop(REG_RARG);
    slot_release(&PFUNCTION());
    if (d == length - 1) {
        // The part left is one cell thick: that axis goes.
        pi_reg_move(REG_RSLT, REG_RARG);
        Word *r = ws_ptr(Rarg());
        Word shape[STRUCT_MAX_RANK];
        int n = 0;
        for (int i = 0; i < ws_rank(r); i++)
            if (i != axis) shape[n++] = r[3 + i];
        reshape_to_shape(n, shape, ws_array_count(r));
        sf_reg_drop(REG_RARG);
    }
    inv_frame()[IVW_FLAG] = 1;
    inv_after();
}

// ---- Left routines (Larg z, Rarg y) ----

// Newton on !∘y, starting at y÷4: x!y is symmetric about y÷2, where its slope is 0 (a start
// there divides by zero at the first step); on the rising half below it the method converges.
static void left_bang() {
    LocalRoot g, start;
    roots_link(&g, inv_fn_node(TK_BANG, TK_JOT, Rarg()));
    Word four = inv_int_scalar(4);
    roots_link(&start, inv_apply2(inv_counted(Rarg()), TK_DIVIDE, four));
    Word gv = inv_take(&g), sv = inv_take(&start);
    roots_pop_to(&g);
    inv_newton(gv, inv_frame()[IVW_LEFT], sv);
}

// z * ÷y.
static void left_power() {
    Word r = inv_apply2(0, TK_DIVIDE, inv_counted(Rarg()));
    pi_reg_set(REG_LARG, inv_counted(inv_frame()[IVW_LEFT]));
    pi_reg_set(REG_RARG, r);
    apply_prim(TK_STAR, 0);
}

// y * ÷z.
static void left_log() {
    Word r = inv_apply2(0, TK_DIVIDE, inv_counted(Larg()));
    pi_reg_set(REG_LARG, inv_counted(inv_frame()[IVW_RIGHT]));
    pi_reg_set(REG_RARG, r);
    apply_prim(TK_STAR, 0);
}

// y +.× z.
static void left_domino() {
    inv_swap_args();
    inv_set_fn_owned(inv_fn_node(TK_PLUS, TK_DOT, TK_TIMES));
    inv_run(0);
}

// Take and drop searched: the first of the lengths L × s (s every sign vector, all positive
// first) for which c f y ≡ z, else the first (which then fails the verification).
static void left_take_drop() {
    int f = (int)PFUNCTION();
    Word *z = pi_is_array(Larg()) ? ws_ptr(Larg()) : nullptr;
    Word *y = pi_is_array(Rarg()) ? ws_ptr(Rarg()) : nullptr;
    if (!z || !y || ws_rank(z) != ws_rank(y)) err_raise(EN_DOMAIN, 0, 0, INV_SOURCE, IVL_VERIFY);
    int r = ws_rank(y);
    int64_t base[STRUCT_MAX_RANK];
    for (int i = 0; i < r; i++) base[i] = f == TK_UP_ARROW ? z[3 + i] : y[3 + i] - z[3 + i];
    LocalRoot c;
    roots_link(&c);
    Word r_len = r;
    int64_t cand[STRUCT_MAX_RANK];
    for (int64_t j = 0; j < ((int64_t)1 << r); j++) {
        for (int i = 0; i < r; i++) cand[i] = (j >> (r - 1 - i)) & 1 ? -base[i] : base[i];
        slot_release(&c.value);
        c.value = inv_int_vector(cand, 1, &r_len);
        Word t = inv_apply2(inv_counted(c.value), f, inv_counted(inv_frame()[IVW_RIGHT]));
        bool hit = arrays_match(t, inv_frame()[IVW_LEFT]);
        slot_release(&t);
        if (hit) break;
        if (j + 1 == ((int64_t)1 << r)) {  // none: the first candidate
            slot_release(&c.value);
            c.value = inv_int_vector(base, 1, &r_len);
        }
    }
    Word v = inv_take(&c);
    roots_unlink(&c);
    inv_result(v, 1);
}

// Rotation searched: for each vector along the last axis of y, the first k (from 0) with
// k⌽ of it matching z's; none gives the vector's length. Transposed first for ⊖.
static void rotation_search(bool first_axis) {
    LocalRoot z, y, res;
    roots_link(&z, reg_take(REG_LARG));
    roots_link(&y, reg_take(REG_RARG));
    roots_link(&res);
    if (first_axis) {
        z.value = inv_apply2(0, TK_TRANSPOSE, inv_take(&z));
        y.value = inv_apply2(0, TK_TRANSPOSE, inv_take(&y));
    }
    if (!pi_is_array(y.value) || !pi_is_array(z.value)) err_raise(EN_DOMAIN, 0, 0, INV_SOURCE, IVL_VERIFY);
    Word *yb = ws_ptr(y.value);
    int rank = ws_rank(yb);
    Word n = rank ? yb[2 + rank] : 1;
    Word rows = n ? ws_array_count(yb) / n : 0;
    std::vector<int64_t> found((size_t)rows, (int64_t)n);
    for (Word k = n - 1; k >= 0; k--) {
        Word amount = inv_int_scalar(k);
        Word e = inv_apply2(amount, TK_ROTATE, inv_counted(y.value));
        e = inv_apply2(e, TK_EQUAL, inv_counted(z.value));
        slot_release(&res.value);
        res.value = e;
        Accessor acc;
        acc_open_as(&acc, &res.value, ET_BOOL);
        for (Word row = 0; row < rows; row++) {
            bool all = true;
            for (Word i = 0; i < n; i++) {
                acc_next(&acc);
                all = all && acc.item[0];
            }
            if (all) found[(size_t)row] = k;
        }
    }
    yb = ws_ptr(y.value);
    int rrank = rank ? rank - 1 : 0;
    Word shape[STRUCT_MAX_RANK];
    memcpy(shape, yb + 3, (size_t)rrank * 8);
    slot_release(&res.value);
    res.value = inv_int_vector(found.data(), rrank, shape);
    Word v = inv_take(&res);
    roots_pop_to(&z);
    inv_result(v, 1);
}
static void left_rotate() { rotation_search(false); }
static void left_rotate_first() { rotation_search(true); }

// y ⍳ z.
static void left_pick() {
    inv_swap_args();
    apply_prim(TK_IOTA, 1);
}

// ---- The tables ----

struct RuleTables {
    InverseRule by_kind[3][RULE_CODES];
};

static constexpr RuleTables build_rules() {
    RuleTables t{};
    auto same = [](int v) { return InverseRule{RA_SAME, 0, (uint8_t)v, nullptr}; };
    auto repl = [](int fn, int v) { return InverseRule{RA_REPLACE, (uint8_t)fn, (uint8_t)v, nullptr}; };
    auto swap = [](int fn, int v) { return InverseRule{RA_SWAP, (uint8_t)fn, (uint8_t)v, nullptr}; };
    auto routine = [](void (*r)()) { return InverseRule{RA_ROUTINE, 0, 0, r}; };
    auto take = [](RuleAction a, int v) { return InverseRule{a, 0, (uint8_t)v, nullptr}; };
    InverseRule *m = t.by_kind[0], *r = t.by_kind[1], *l = t.by_kind[2];
    for (int c : {TK_PLUS, TK_MINUS, TK_DIVIDE, TK_TILDE, TK_TRANSPOSE, TK_ROTATE, TK_ROTATE_FIRST, TK_DOMINO, TK_RIGHT})
        m[c] = same(0);
    for (int c : {TK_TIMES, TK_STILE, TK_GRADE_UP}) m[c] = same(1);
    m[TK_STAR] = repl(TK_LOG, 0);
    m[TK_LOG] = repl(TK_STAR, 0);
    m[TK_BANG] = routine(mon_bang);
    m[TK_CIRCLE] = routine(mon_circle);
    m[TK_IOTA] = routine(mon_iota);
    m[TK_UP_ARROW] = routine(mon_take);
    m[TK_DOWN_ARROW] = routine(mon_drop);
    m[TK_ENCLOSE] = routine(mon_enclose);
    m[TK_DISCLOSE] = routine(mon_disclose);
    m[TK_GRADE_DOWN] = routine(mon_grade_down);
    m[TK_EXECUTE] = repl(TK_FORMAT, 1);
    m[TK_FORMAT] = repl(TK_EXECUTE, 1);
    m[TK_NEST] = routine(mon_nest);
    m[TK_LEFT] = repl(TK_RIGHT, 0);

    r[TK_PLUS] = swap(TK_MINUS, 0);
    for (int c : {TK_MINUS, TK_STILE, TK_RIGHT}) r[c] = same(0);
    r[TK_TIMES] = swap(TK_DIVIDE, 0);
    for (int c : {TK_DIVIDE, TK_TILDE}) r[c] = same(1);
    r[TK_STAR] = repl(TK_LOG, 0);
    r[TK_LOG] = repl(TK_STAR, 0);
    r[TK_BANG] = routine(right_bang);
    for (int c : {TK_CIRCLE, TK_ROTATE, TK_ROTATE_FIRST}) r[c] = routine(right_negated);
    for (int c : {TK_EQUAL, TK_NOT_EQUAL}) r[c] = routine(boolean_args);
    for (int c : {TK_MATCH, TK_TALLY}) r[c] = take(RA_LEFT, 1);
    for (int c : {TK_COMMA, TK_TABLE}) r[c] = routine(inv_catenate);
    r[TK_IOTA] = routine(right_iota);
    r[TK_UP_ARROW] = take(RA_RIGHT, 1);
    r[TK_DOWN_ARROW] = routine(right_drop);
    r[TK_TRANSPOSE] = routine(right_transpose);
    r[TK_DECODE] = routine(right_decode);
    r[TK_ENCODE] = repl(TK_DECODE, 0);
    r[TK_SLASH] = repl(TK_BACKSLASH, 0);
    r[TK_SLASH_BAR] = repl(TK_BACKSLASH_BAR, 0);
    r[TK_BACKSLASH] = repl(TK_SLASH, 1);
    r[TK_BACKSLASH_BAR] = repl(TK_SLASH_BAR, 1);

    l[TK_PLUS] = repl(TK_MINUS, 0);
    l[TK_MINUS] = repl(TK_PLUS, 0);
    l[TK_TIMES] = repl(TK_DIVIDE, 0);
    l[TK_DIVIDE] = repl(TK_TIMES, 1);
    l[TK_STAR] = routine(left_power);
    l[TK_LOG] = routine(left_log);
    l[TK_BANG] = routine(left_bang);
    for (int c : {TK_EQUAL, TK_NOT_EQUAL}) l[c] = routine(boolean_args);
    for (int c : {TK_MATCH, TK_TALLY}) l[c] = take(RA_RIGHT, 1);
    for (int c : {TK_COMMA, TK_TABLE}) l[c] = routine(inv_catenate);
    for (int c : {TK_UP_ARROW, TK_DOWN_ARROW}) l[c] = routine(left_take_drop);
    l[TK_ROTATE] = routine(left_rotate);
    l[TK_ROTATE_FIRST] = routine(left_rotate_first);
    l[TK_DOMINO] = routine(left_domino);
    l[TK_DISCLOSE] = routine(left_pick);
    l[TK_LEFT] = take(RA_LEFT, 0);
    for (int c : {TK_TRANSPOSE, TK_SLASH, TK_SLASH_BAR, TK_BACKSLASH, TK_BACKSLASH_BAR}) l[c] = take(RA_NONCE, 0);
    return t;
}
static constexpr RuleTables InverseRuleTable = build_rules();

// The row of kind for the function in PFUNCTION, or the derived functions' rules.
static void inv_table(int kind) {
    Word f = PFUNCTION();
    if (pi_is_node(f)) return inv_derived(kind);
    InverseRule rule = !pi_is_block(f) && f < RULE_CODES ? InverseRuleTable.by_kind[kind - 1][f] : InverseRule{};
    switch (rule.action) {
    case RA_SAME: inv_run(rule.verify); return;
    case RA_REPLACE: apply_prim(rule.fn, rule.verify); return;
    case RA_SWAP:
        inv_swap_args();
        apply_prim(rule.fn, rule.verify);
        return;
    case RA_LEFT: inv_result(inv_counted(Larg()), rule.verify); return;
    case RA_RIGHT: inv_result(inv_counted(Rarg()), rule.verify); return;
    case RA_ROUTINE: rule.routine(); return;
    case RA_NONCE: err_raise(EN_NONCE, 0, 0, INV_SOURCE, IVL_NONCE);
    default: err_raise(EN_DOMAIN, 0, 0, INV_SOURCE, IVL_NO_RULE);
    }
}

void inv_monadic() { inv_table(INV_MONADIC); }
void inv_right() { inv_table(INV_DYADIC); }
void inv_left() { inv_table(INV_LEFT); }
