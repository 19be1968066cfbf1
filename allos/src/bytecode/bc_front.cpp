// The front end of the compiler: one unit (a tradfn's lines or a dfn's statements) read from
// the function's tokens into nodes in execution order. Statements are parsed right to left as
// APL runs them; whatever compiled code cannot do is a diagnostic (the driver then leaves the
// function interpreted).
//
// The front end allocates nothing in the workspace: token bytes are decoded into the arena
// first, so block pointers read here stay valid.
#include <cstring>

#include "bytecode/bc.h"
#include "bytecode/bc_internal.h"
#include "core/defn.h"
#include "core/dfn/dfn.h"
#include "core/tokens/keywords.h"
#include "core/parse.h"
#include "core/parseint.h"
#include "core/tokens/tokens.h"
#include "core/typed_runs.h"
#include "decimal/localtrap.h"
#include "err.h"
#include "memory/acc.h"
#include "memory/intern.h"
#include "memory/pockutil.h"
#include "names/symtab.h"
#include "sysfns/sysnames.h"
#include "sysfns/sysvar.h"

// A decoded token: its code (a TokenCode; T_NAME for a name), operand and position.
const int T_NAME = 256, T_CONST = 257, T_CONSTV = 258, T_RECORD = 259;
struct Tok {
    int t;
    int a;       // name or literal index, self code, system code, record code
    int depth;   // records: their depth byte
    Word pos;    // block offset of the token's last byte
    int idiom = -1;  // the code of an idiom mark that follows the token (-1 none)
};

struct TokList {
    Tok *t;
    int n;
};

static BcUnit *unit;      // the unit being compiled
static const Tok *toks;   // its statement's tokens
static int ntoks;
static bool in_dfn;
// While the target of a selective assignment is read: the token of the name it assigns (read
// by reference; -1 none) and that read once made. Its functions run on the reference, so
// nothing in it is folded or made an idiom.
static int target_tok = -1;
static BcNode *target_name;
static int in_target;
// While the function left of an axis is read: no operator idioms (the axis is the function's).
static int in_axis;

// ---- Decoding ----

static uint8_t *unit_bytes() {
    Word *fn = ws_ptr(bc.fn.value);
    Word *line = ws_kind(fn) == BK_FNBODY ? ws_ptr(fn[FNH_BODY]) : ws_ptr(fn[DFN_LINE]);
    return reinterpret_cast<uint8_t *>(line);
}

// The tokens from the byte after `from` to `last` (block offsets), in text order; blanks,
// comments, idiom marks and line starts are dropped. A line start ends the tokens unless the
// span is a whole dfn (whole), whose lines follow one another, each after its line-end record.
static TokList bc_front_decode(Word from, Word last, bool whole = false) {
    const uint8_t *b = unit_bytes();
    int room = (int)(last - from) + 1;
    Tok *out = static_cast<Tok *>(bc_arena_alloc(sizeof(Tok) * (size_t)room));
    int n = 0, idiom = -1;
    for (Word p = last; p > from;) {
        const uint8_t *c = b + p;
        int len = tok_length_back(c);
        int t = c[0];
        Tok k{t, 0, 0, p};
        if (t >= TOKEN_FIRST_NAME) {
            k.t = T_NAME;
            k.a = t - TOKEN_FIRST_NAME;
        } else {
            switch (t) {
            case TK_ESCAPE: {
                int letter = c[-3], index = c[-2] << 8 | c[-1];
                if (letter == TOKEN_ESC_BLANKS || letter == TOKEN_ESC_SKIP) k.t = -1;
                else if (letter == TOKEN_ESC_NAME) k.t = T_NAME, k.a = index;
                else k.t = letter == TOKEN_ESC_CONST ? T_CONST : T_CONSTV, k.a = index;
                break;
            }
            case TK_CONST: k.t = T_CONST; k.a = c[-1]; break;
            case TK_CONST_STRAND: k.t = T_CONSTV; k.a = c[-1]; break;
            case TK_SELF: case TK_SYS_FN: case TK_SYS_VAR: case TK_SYS_NILADIC: case TK_SYS_OP:
                k.a = c[-1];
                break;
            case TK_CONTROL:
                k.t = T_RECORD;
                k.a = c[-1];
                k.depth = c[-4];
                break;
            case TK_COMMENT: case TK_BLANKS: case TK_IDIOM: case TK_LINE_START: k.t = -1; break;
            default: break;
            }
        }
        if (t == TK_IDIOM) idiom = c[-1];
        if (k.t >= 0) {
            k.idiom = idiom;
            idiom = -1;
            out[n++] = k;
        }
        if (t == TK_LINE_START && !whole) break;
        p -= len;
    }
    for (int i = 0, j = n - 1; i < j; i++, j--) {
        Tok x = out[i];
        out[i] = out[j];
        out[j] = x;
    }
    return TokList{out, n};
}

// ---- Token classes ----

static bool is_dyadic_op(int t) {
    return t == TK_JOT || t == TK_DOT || t == TK_POWER || t == TK_RANK || t == TK_AT ||
           t == TK_VARIANT || t == TK_STENCIL;
}
static bool is_monadic_op(int t) {
    return t == TK_EACH || t == TK_COMMUTE || t == TK_KEY || t == TK_SPAWN || t == TK_IBEAM;
}
// ∇∇ in an operator is that operator, monadic or dyadic as the operator is.
static bool is_self_op(const Tok &k, bool dyadic) {
    return k.t == TK_SELF && k.a == TK_SELF_DEL_DEL && (unit->class_word & FCW_LEFT_OPERAND) &&
           ((unit->class_word & FCW_RIGHT_OPERAND) != 0) == dyadic;
}
static int name_op_kind(const Tok &k);
static bool is_dyadic_op(const Tok &k) {
    return is_dyadic_op(k.t) || is_self_op(k, true) || name_op_kind(k) == BNK_DYOP;
}
static bool is_monadic_op(const Tok &k) {
    return is_monadic_op(k.t) || is_self_op(k, false) || name_op_kind(k) == BNK_MONOP;
}
static bool is_slash(int t) { return t >= TK_SLASH && t <= TK_BACKSLASH_BAR; }
static bool is_prim_fn(int t) {
    return (t >= TK_PLUS && t <= TK_CIRCLE) || (t >= TK_TILDE && t <= TK_NOT_EQUAL) ||
           (t >= TK_MATCH && t <= TK_SQUAD) || t == TK_NEST || t == TK_LEFT || t == TK_RIGHT ||
           t == TK_WHERE;
}

static bool is_close_brace(const Tok &k) {
    return k.t == T_RECORD && k.a >= CTL_RBRACE_DFN && k.a <= CTL_RBRACE_DYADIC_OP;
}
static bool is_open_brace(const Tok &k) { return k.t == T_RECORD && k.a == CTL_LBRACE; }

// The open brace of the inline dfn whose close brace is token i - 1.
static int open_brace(int lo, int i) {
    int o = i - 2, nest = 0;
    for (; o >= lo; o--) {
        if (is_close_brace(toks[o])) nest++;
        else if (is_open_brace(toks[o]) && nest-- == 0) break;
    }
    if (o < lo) bc_diag_fatal(EN_SYNTAX, toks[i - 1].pos, u"Mismatched braces");
    return o;
}

// Global name i through the hooks: its kind, or 0.
static int global_kind(int i) {
    if (!bc.hooks || !bc_entry_is_name(i)) return 0;
    if (bc.hooks == 2) return bc_hook_kind(i);
    return bc_value_kind(ws_ptr(bc_name_entry(i))[SYM_VALUE]);
}

// A global name of an operator: BNK_MONOP or BNK_DYOP, else 0.
static int name_op_kind(const Tok &k) {
    if (k.t != T_NAME) return 0;
    uint8_t b = unit->info[k.a];
    if (b & BCI_LOCAL) return 0;
    int kind = (b & BCI_GLOBAL) ? b & BCI_KIND : global_kind(k.a);
    return kind == BNK_MONOP || kind == BNK_DYOP ? kind : 0;
}

// Resolves name i read as a value or function: sets its information byte.
static int resolve(int i, Word pos) {
    uint8_t &b = unit->info[i];
    if (b & BCI_LOCAL) return b & BCI_KIND ? b & BCI_KIND : BNK_ARRAY;
    if (!(b & BCI_GLOBAL)) {
        // A local of the function or dfn around an inline dfn lives in that body's slots,
        // out of the inner body's reach.
        for (BcUnit *p = unit->outer; p; p = p->outer)
            if (p->info[i] & BCI_LOCAL) {
                bc_diag(EN_NONCE, pos, u"Non-local name");
                break;
            }
        int k = global_kind(i);
        if (!k) {
            char16_t name[100];
            bc_entry_name(i, name, sizeof name / sizeof name[0]);
            if (bc.collect) bc_diag_name(EN_NONCE, true, pos, u"Undefined name: %ls", name);
            bc_diag_fatal(EN_NONCE, pos, u"Undefined name");
        }
        b = (uint8_t)(BCI_GLOBAL | BCI_READ | k);
        // A value the hooks know: the name compiles as that constant.
        if (bc.hooks == 2 && bc.hook_value[i]) b |= BCI_KNOWN;
    }
    return b & BCI_KIND;
}

// The read of the left argument that tests whether it was given (no VALUE ERROR there).
static BcNode *name_ref(int i, Word pos);
static BcRef alpha_test_ref(Word pos) {
    bool read = unit->left_read;
    BcNode *n = name_ref(unit->alpha_index, pos);
    unit->left_read = read;
    return bc_ref(n);
}

static BcNode *name_ref(int i, Word pos) {
    if (i == unit->alpha_index && unit->alpha && !unit->alpha_default) unit->left_read = true;
    BcNode *n = bc_node(unit, BN_NAMEREF);
    n->index = i;
    n->pos = pos;
    if (unit->info[i] & BCI_GLOBAL) {
        n->flag = 1;
        n->name_kind = unit->info[i] & BCI_KIND;
    }
    return n;
}

// Name i read by reference as the target of a selective assignment.
static BcNode *by_reference(int i, Word pos) {
    BcNode *n = name_ref(i, pos);
    n->byref = true;
    return n;
}

// ---- Idioms ----
//
// An application whose argument is an application that nothing else uses may make a phrase
// of the idiom table: the pair becomes one application of the idiom's code (256 plus its
// number), whose handler gives the phrase's own value. The inner application turns into an
// alias that generates nothing; the use of its argument passes to the idiom.

static bool int_literal(int index, int64_t *first, Word *length);

// The application of g (monadic, or dyadic when dyadic) that r is and nothing uses yet.
static BcNode *bc_front_inner(BcRef r, BcRef g, bool dyadic) {
    if (!bc_is_node(r)) return nullptr;
    BcNode *n = bc_as_node(r);
    if (n->kind != BN_APPLY || n->uses != 0 || n->fn != g || (n->left != BC_NONE) != dyadic)
        return nullptr;
    return n;
}

static Word static_value(BcRef r) { return bc_static_value(r); }

Word bc_static_value(BcRef r) {
    if (r == BC_CODE_ZILDE) return reg_ctx.shared_scalars[2];
    int index;
    if (bc_is_node(r)) {
        BcNode *c = bc_as_node(r);
        if (c->kind != BN_CONST) return 0;
        if (c->pool) return bc_pool_value(c->pool);
        index = c->index;
    } else if (r >= TOKEN_FIRST_NAME && r < BC_SMALL_IDIOM) {
        index = (int)r - TOKEN_FIRST_NAME;
    } else {
        return 0;
    }
    if (bc_entry_is_name(index)) return 0;
    return ws_ptr(bc_name_entry(index))[SYM_VALUE];
}

// Whether r is a simple numeric scalar known at compile time that equals v.
static bool is_scalar(BcRef r, double v) {
    Word x = static_value(r);
    if (!pi_is_block(x)) return false;
    Word *a = ws_ptr(x);
    return ws_kind(a) == BK_SIMPLE && ws_rank(a) == 0 &&
           (ElementTypeInfoTable[ws_elem_type(a)].flags & ETF_NUMERIC) &&
           pk_item_as_double(a, 0, -1) == v;
}

// Whether two name references read the same name (nothing can assign it between them).
static bool bc_front_same_name(BcRef a, BcRef b) {
    if (!bc_is_node(a) || !bc_is_node(b)) return false;
    BcNode *x = bc_as_node(a), *y = bc_as_node(b);
    return x->kind == BN_NAMEREF && y->kind == BN_NAMEREF && x->index == y->index &&
           x->flag == y->flag;
}

static void drop_use(BcRef r) {
    if (bc_is_node(r)) bc_as_node(r)->uses--;
}
// The inner node n goes; answers its argument, whose use by n goes with it.
static BcRef absorb(BcNode *n) {
    BcRef x = n->right;
    drop_use(x);
    n->kind = BN_ALIAS;
    n->left = n->fn = n->right = BC_NONE;
    return x;
}

const int IDM_SHAPE_RANK = 0, IDM_ROW_INDEX = 25, IDM_EMPTY = 15, IDM_SCALAR = 16,
          IDM_DEPTH0 = 17, IDM_SORT_UP = 43, IDM_SORT_DOWN = 44, IDM_ROUND = 58,
          IDM_RANK_MATCH = 59;

// The idiom that left fn right makes, with the arguments it keeps; false for none.
static bool idiom_rule(BcRef *left, BcRef *fn, BcRef *right) {
    BcRef f = *fn;
    BcNode *in;
    int code = -1;
    if (!*left) {
        if (f == TK_RHO && (in = bc_front_inner(*right, TK_RHO, false))) code = IDM_SHAPE_RANK;
        else if (f == TK_TALLY && (in = bc_front_inner(*right, TK_RHO, false))) code = IDM_RANK_MATCH;
        else if (f == TK_FLOOR && (in = bc_front_inner(*right, TK_PLUS, true)) && is_scalar(in->left, 0.5)) {
            code = IDM_ROUND;
            drop_use(in->left);
        }
        if (code < 0) return false;
        *right = absorb(in);
    } else if (f == TK_EQUAL && is_scalar(*left, 0)) {
        if ((in = bc_front_inner(*right, TK_RHO, false))) code = IDM_EMPTY;
        else if ((in = bc_front_inner(*right, BC_SMALL_IDIOM + IDM_SHAPE_RANK, false))) code = IDM_SCALAR;
        else if ((in = bc_front_inner(*right, TK_MATCH, false))) code = IDM_DEPTH0;
        if (code < 0) return false;
        drop_use(*left);
        *left = BC_NONE;
        *right = absorb(in);
    } else if (f == BC_CODE_INDEX) {
        // x[⍋x]: the index is the grade of the very name indexed.
        BcNode *g = bc_front_inner(*left, TK_GRADE_UP, false);
        if (g) code = IDM_SORT_UP;
        else if ((g = bc_front_inner(*left, TK_GRADE_DOWN, false))) code = IDM_SORT_DOWN;
        if (code < 0 || !bc_front_same_name(g->right, *right)) return false;
        BcNode *graded = bc_as_node(absorb(g));
        if (graded->uses == 0) graded->kind = BN_ALIAS;
        *left = BC_NONE;
    } else if (f == TK_IOTA) {
        BcNode *a = bc_front_inner(*left, TK_DOWN_ARROW, false), *b = bc_front_inner(*right, TK_DOWN_ARROW, false);
        if (!a || !b) return false;
        code = IDM_ROW_INDEX;
        *left = absorb(a);
        *right = absorb(b);
    } else {
        return false;
    }
    *fn = BC_SMALL_IDIOM + code;
    return true;
}

// ---- Compile-time evaluation ----
//
// An application whose arguments are known at compile time may be computed now, when the
// function is one whose result depends on nothing else (shape, structure, ⍳ under a known
// ⎕IO) and the result stays small: it becomes a constant. The primitive runs on the
// registers under a local trap; an error (1÷0, a LENGTH ERROR) leaves the application to run
// time, with ⎕EN, ⎕DMX and the state indicator as they were.

// The array v when it is a simple integer scalar or vector, else null.
static Word *int_array(Word v) {
    if (!pi_is_block(v)) return nullptr;
    Word *a = ws_ptr(v);
    if (ws_kind(a) != BK_SIMPLE || ws_rank(a) > 1) return nullptr;
    int et = ws_elem_type(a);
    bool integer = et == ET_BOOL || et == ET_INT8 || et == ET_INT16 || et == ET_INT32 || et == ET_INT64;
    return integer ? a : nullptr;
}

// Items of a simple integer vector or scalar of at most 15 axes lengths whose product is at
// most 1000: a shape or ⍳ argument small enough to fold.
static bool small_shape(Word v) {
    Word *a = int_array(v);
    if (!a) return false;
    Word n = ws_array_count(a);
    if (n > 15) return false;
    double product = 1;
    for (Word i = 0; i < n; i++) {
        double x = pk_item_as_double(a, i, -1);
        if (x < 0) return false;
        product *= x;
    }
    return product <= 1000;
}

static Word items_of(Word v) { return pi_is_block(v) ? ws_array_count(ws_ptr(v)) : 0; }

// Runs the primitive f on the known values of left (or none) and right; a simple result
// becomes a pooled constant node, anything else (an error, a nested result) answers none.
static BcRef eval_const(BcRef left, int f, BcRef right) {
    if (!root_slot(INTERN_TABLE_SLOT)) return BC_NONE;  // nowhere to keep the constant
    Word l = static_value(left);
    ws_add_ref(l);
    pi_reg_set(REG_LARG, l);
    Word r = static_value(right);
    ws_add_ref(r);
    pi_reg_set(REG_RARG, r);
    PFUNCTION() = (Word)f;
    LocalRoot io;
    roots_link(&io, 0);
    Word *cell = nullptr;
    if (unit->io >= 0) {
        cell = sysvar_cell(SVN_IO);
        io.value = *cell;
        Word v = reg_ctx.shared_scalars[unit->io];
        ws_add_ref(v);
        *cell = v;
    }
    LocalTrap trap;
    int en = local_trap_run(&trap, [] {
        parse_apply_fn(0);
        return 0;
    });
    if (cell) {
        cell = sysvar_cell(SVN_IO);
        slot_release(cell);
        *cell = io.value;
    }
    roots_unlink(&io);
    parse_apply_offset = 0;
    slot_release(&Larg());
    slot_release(&Rarg());
    slot_release(&PFUNCTION());
    if (en || !pi_is_block(Rslt()) || ws_kind(ws_ptr(Rslt())) != BK_SIMPLE) {
        slot_release(&Rslt());
        return BC_NONE;
    }
    BcNode *c = bc_node(unit, BN_CONST);
    c->rank = (int)ws_rank(ws_ptr(Rslt()));
    c->pool = bc_pool_add(reg_take(REG_RSLT));
    return bc_ref(c);
}

// A derived function used by one application only, and what it was made of.
static BcNode *derived_only(BcRef fn, int op) {
    if (!bc_is_node(fn)) return nullptr;
    BcNode *d = bc_as_node(fn);
    return d->kind == BN_DERIVED && d->uses == 0 && d->fn == op ? d : nullptr;
}
static void unmake(BcNode *d) {
    drop_use(d->left);
    drop_use(d->right);
    d->kind = BN_ALIAS;
    d->left = d->fn = d->right = BC_NONE;
}

static BcRef apply(BcRef left, BcRef fn, BcRef right, Word pos);
static BcRef derived(BcRef left, BcRef op, BcRef right, int flags, Word pos);

// Whether r is the result of a call of something other than a primitive function.
static bool call_result(BcRef r) {
    if (!bc_is_node(r)) return false;
    BcNode *n = bc_as_node(r);
    return n->kind == BN_APPLY && (bc_is_node(n->fn) || n->fn >= BC_FIRST_NON_PRIMITIVE);
}

// A cheaper form of left fn right, or none: ⊣ and ⊢ answer an argument; known arguments of
// the functions below fold; ⊃ of ⊂ and of a simple scalar constant fall away; f⍨ and f∘g
// become plain applications.
static BcRef fold_apply(BcRef left, BcRef fn, BcRef right, Word pos) {
    // An each over a bound or commuted function: the each goes inside, the bound array is
    // enclosed once. (A∘f)¨ y is (⊂A) f¨ y; (f∘A)¨ y is y f¨ ⊂A; x (g⍨)¨ y is y g¨ x.
    if (BcNode *d = derived_only(fn, TK_EACH)) {
        BcNode *e = bc_is_node(d->left) ? bc_as_node(d->left) : nullptr;
        if (e && e->kind == BN_DERIVED && e->uses == 1 && (d->flag & 1)) {
            BcRef l = e->left, r = e->right;
            int kinds = e->flag & 3;
            if (e->fn == TK_JOT && !left && kinds == 2) {
                unmake(d);
                unmake(e);
                BcRef a = apply(BC_NONE, TK_ENCLOSE, l, pos);
                return apply(a, derived(r, TK_EACH, BC_NONE, 1, pos), right, pos);
            }
            if (e->fn == TK_JOT && !left && kinds == 1 && l != TK_TILDE && l != TK_EPSILON &&
                l != TK_INTERSECTION) {
                unmake(d);
                unmake(e);
                BcRef each = derived(l, TK_EACH, BC_NONE, 1, pos);
                return apply(right, each, apply(BC_NONE, TK_ENCLOSE, r, pos), pos);
            }
            if (e->fn == TK_COMMUTE && (kinds & 1)) {
                unmake(d);
                unmake(e);
                return apply(right, derived(l, TK_EACH, BC_NONE, 1, pos), left ? left : right, pos);
            }
        }
    }
    if (BcNode *d = derived_only(fn, TK_COMMUTE)) {
        if (!(d->flag & 1)) return BC_NONE;
        BcRef f = d->left;
        unmake(d);
        return apply(right, f, left ? left : right, pos);
    }
    if (BcNode *d = derived_only(fn, TK_JOT)) {
        BcRef f = d->left, g = d->right;
        int kinds = d->flag & 3;
        if (kinds == 3) {
            unmake(d);
            return apply(left, f, apply(BC_NONE, g, right, pos), pos);
        }
        if (left) return BC_NONE;
        if (kinds == 2) {
            unmake(d);
            return apply(f, g, right, pos);
        }
        if (kinds == 1 && f != TK_TILDE && f != TK_EPSILON && f != TK_INTERSECTION) {
            unmake(d);
            return apply(right, f, g, pos);
        }
        return BC_NONE;
    }
    if (bc_is_node(fn)) return BC_NONE;
    int f = (int)fn;
    if (f == TK_LEFT || f == TK_RIGHT) {
        // A call's result may be shy or missing: ⊣ and ⊢ of it show it, or are a VALUE ERROR.
        if (call_result(left) || call_result(right)) return BC_NONE;
        // The argument dropped is still read: a name without a value is a VALUE ERROR. Only a
        // constant falls away.
        BcRef dropped = !left ? BC_NONE : f == TK_LEFT ? right : left;
        if (dropped && !static_value(dropped)) return BC_NONE;
        return f == TK_LEFT && left ? left : right;
    }
    if (!right) return BC_NONE;
    Word l = left ? static_value(left) : 0, r = static_value(right);
    if (left && !l) return BC_NONE;
    if (r) {
        bool fold = false;
        switch (f) {
        case TK_TALLY: case TK_TRANSPOSE: case TK_ENCLOSE: fold = !left; break;
        case TK_RHO: fold = !left || small_shape(l); break;
        case TK_COMMA: case TK_TABLE: fold = items_of(r) <= 1000 && items_of(l) <= 1000; break;
        case TK_ROTATE: case TK_ROTATE_FIRST: fold = true; break;
        case TK_IOTA: fold = !left && unit->io >= 0 && small_shape(r); break;
        default: break;
        }
        if (fold) return eval_const(left, f, right);
    }
    if (!left && (f == TK_DISCLOSE || f == TK_UP_ARROW)) {
        if (r && pi_is_block(r) && ws_kind(ws_ptr(r)) == BK_SIMPLE && ws_rank(ws_ptr(r)) == 0)
            return right;
        if (BcNode *in = bc_front_inner(right, TK_ENCLOSE, false)) return absorb(in);
    }
    return BC_NONE;
}

// ---- Ranks ----
//
// The rank of a value is known at compile time for constants and for what some primitives
// make of values of known rank; -1 where it is not. A strand assignment of a scalar uses it.

// The rank of r: a node's, a literal's, 0 for # and ##, 1 for ⍬; -1 unknown.
static int bc_front_rank_of(BcRef r) {
    if (r == BC_CODE_ROOT || r == BC_CODE_PARENT) return 0;
    if (Word v = static_value(r); pi_is_block(v)) return (int)ws_rank(ws_ptr(v));
    return bc_is_node(r) ? bc_as_node(r)->rank : -1;
}

// The length of r used as a shape or an index vector: the items of a constant scalar or
// vector, a strand's total, 1 for another scalar; -1 unknown.
static int bc_front_length_of(BcRef r) {
    Word v = static_value(r);
    if (pi_is_block(v)) return ws_rank(ws_ptr(v)) <= 1 ? (int)ws_array_count(ws_ptr(v)) : -1;
    if (bc_is_node(r) && bc_as_node(r)->kind == BN_STRAND) {
        BcNode *s = bc_as_node(r);
        int n = 0;
        for (int k = 0; k < s->count; k++) n += s->one[k] ? 1 : (int)items_of(static_value(s->items[k]));
        return n;
    }
    return bc_front_rank_of(r) == 0 ? 1 : -1;
}

static int at_most_15(int n) { return n > 15 ? -1 : n; }

// The rank of a scalar function's value from its arguments' ranks l (-2 monadic) and r.
static int scalar_rank(int l, int r) {
    if (l == -2) return r;
    if (l == r || l == 0) return r;
    return r == 0 ? l : -1;
}

// The rank of the value of left f right, f a primitive; -1 unknown. Monadic ⍕ of a nested
// vector and dyadic ⍉ with repeated axes make other ranks than their argument's, so those
// stay unknown.
static int primitive_rank(BcRef left, int f, BcRef right) {
    int r = bc_front_rank_of(right), l = left ? bc_front_rank_of(left) : -2;
    if (f >= TK_PLUS && f <= TK_CIRCLE) return scalar_rank(l, r);
    if (!left) {
        switch (f) {
        case TK_TILDE: case TK_QUERY: case TK_ROTATE: case TK_ROTATE_FIRST: case TK_TRANSPOSE:
        case TK_DOMINO:
            return r;
        case TK_MATCH: case TK_TALLY: case TK_ENCLOSE: return 0;
        case TK_RHO: case TK_COMMA: case TK_GRADE_DOWN: case TK_GRADE_UP: case TK_UNION: return 1;
        case TK_TABLE: return 2;
        case TK_IOTA: return at_most_15(bc_front_length_of(right));
        case TK_DOWN_ARROW: return r >= 2 ? r - 1 : r >= 0 ? 0 : -1;
        default: return -1;
        }
    }
    switch (f) {
    case TK_TILDE: case TK_QUERY: case TK_GRADE_DOWN: case TK_GRADE_UP: case TK_UNION:
    case TK_INTERSECTION:
        return 1;
    case TK_MATCH: case TK_TALLY: return 0;
    case TK_COMMA: case TK_TABLE: return l < 0 || r < 0 ? -1 : l > r ? (l > 1 ? l : 1) : (r > 1 ? r : 1);
    case TK_IOTA: return l > 0 && r >= l - 1 ? r - l + 1 : -1;
    case TK_RHO: return at_most_15(bc_front_length_of(left));
    case TK_UP_ARROW: case TK_DOWN_ARROW: return r == 0 ? at_most_15(bc_front_length_of(left)) : r;
    case TK_ROTATE: case TK_ROTATE_FIRST: case TK_FIND: return r;
    case TK_EPSILON: return l;
    case TK_ENCODE: return l < 0 || r < 0 || l + r > 15 ? -1 : l + r;
    case TK_FORMAT: return r < 0 ? -1 : r > 1 ? r : 1;
    default: return f >= TK_OR && f <= TK_NOT_EQUAL ? scalar_rank(l, r) : -1;
    }
}

// The rank of left fn right, fn a primitive or a derived function of a primitive operator.
static int apply_rank(BcRef left, BcRef fn, BcRef right) {
    if (!bc_is_node(fn)) return fn < 112 ? primitive_rank(left, (int)fn, right) : -1;
    BcNode *d = bc_as_node(fn);
    if (d->kind != BN_DERIVED || !(d->flag & 1)) return -1;
    int r = bc_front_rank_of(right), l = left ? bc_front_rank_of(left) : -2;
    switch ((int)d->fn) {
    case TK_SLASH: case TK_SLASH_BAR:
        if (l != -2) return r;
        return r > 0 ? r - 1 : r;
    case TK_BACKSLASH: case TK_BACKSLASH_BAR: return r;
    case TK_EACH: return scalar_rank(l, r);
    default: return -1;
    }
}

// The application left fn right (left and right may be none): folded, or an idiom, or a node.
static BcRef apply(BcRef left, BcRef fn, BcRef right, Word pos) {
    if (!in_target)
        if (BcRef folded = fold_apply(left, fn, right, pos)) return folded;
    // A call that is not a primitive may set ⎕IO.
    if (bc_is_node(fn) || (fn >= BC_SMALL_SYSFN && fn < 512)) unit->io = -1;
    BcNode *n = bc_node(unit, BN_APPLY);
    n->rank = right ? apply_rank(left, fn, right) : -1;
    if (!in_target) idiom_rule(&left, &fn, &right);
    n->left = bc_use(left);
    n->fn = bc_use(fn);
    n->right = bc_use(right);
    n->pos = pos;
    return bc_ref(n);
}

static BcNode *label_new() {
    BcNode *n = static_cast<BcNode *>(bc_arena_alloc(sizeof(BcNode)));
    n->kind = BN_LABEL;
    n->slot = -1;
    n->code_at = -1;
    return n;
}
// Places a label made earlier at the end of the list.
static void place(BcNode *label) {
    unit->io = -1;  // paths meet here: ⎕IO is whatever each left it
    if (unit->tail) unit->tail->next = label;
    else unit->head = label;
    unit->tail = label;
}

static void jump(int kind, BcNode *target, BcRef cond, int when_true, Word pos) {
    // A condition needs no ravel of the ⍺ test: a scalar tests as a one-item vector does.
    if (BcNode *in = bc_front_inner(cond, TK_COMMA, false))
        if (bc_is_node(in->right) && bc_as_node(in->right)->kind == BN_DEFINED) cond = absorb(in);
    BcNode *n = bc_node(unit, kind);
    n->target = target;
    n->right = bc_use(cond);
    n->flag = when_true;
    n->pos = pos;
}

static void local_assign(int i, BcRef value, Word pos) {
    if (bc_is_node(value) && bc_as_node(value)->kind == BN_APPLY)
        bc_as_node(value)->flag |= BC_APPLY_RESULT_REQUIRED;
    BcNode *n = bc_node(unit, BN_LASSIGN);
    n->index = i;
    n->right = bc_use(value);
    n->pos = pos;
}

// The return with the value; a tradfn's names its result name's index (-1 none).
static void ret(BcRef value, int shy, int result = -1) {
    BcNode *n = bc_node(unit, BN_RETURN);
    n->right = bc_use(value);
    n->flag = shy;
    n->index = result;
}

// ---- Expressions ----

struct Phrase {
    BcRef ref;
    bool fn;
    bool shy;
};

static Phrase phrase(int lo, int hi);

// The index of the token that opens the group closed at hi - 1 (0-based, or -1).
static int match_open(int lo, int hi, int open, int close) {
    int depth = 0;
    for (int i = hi - 1; i >= lo; i--) {
        if (toks[i].t == close) depth++;
        else if (toks[i].t == open && --depth == 0) return i;
    }
    bc_diag_fatal(EN_SYNTAX, toks[hi - 1].pos, u"Mismatched brackets or parentheses");
}

// A call that is the whole of a dfn's statement in parentheses ((f ⍵)) gives a value that is
// no longer shy: it is asked for one whatever the caller wants, and none is a VALUE ERROR.
// Answers whether the statement is such a call (marked so).
static bool paren_call_wanted(int lo, int hi, BcRef v) {
    if (hi - lo < 2 || toks[lo].t != TK_LPAREN || toks[hi - 1].t != TK_RPAREN ||
        match_open(lo, hi, TK_LPAREN, TK_RPAREN) != lo || !bc_is_node(v) || bc_as_node(v)->kind != BN_APPLY)
        return false;
    bc_as_node(v)->flag |= BC_APPLY_RESULT_REQUIRED;
    return true;
}

// Whether the tokens ending before hi end a function (rather than a value).
// Whether ⍺ ⍵ ⍺⍺ ⍵⍵ ∇ (operand k of [k][76]) is a value here: an operand is one when the
// unit was compiled for an array operand.
static bool self_is_value(int k) {
    if (k == TK_SELF_ALPHA || k == TK_SELF_OMEGA) return true;
    if (k == TK_SELF_ALPHA_ALPHA) return unit->left_kind != 3;
    if (k == TK_SELF_OMEGA_OMEGA) return unit->right_kind != 3;
    return false;
}

// Whether the token before hi is one array atom that is the right operand of a dyadic
// operator (×∘2⊢⍵): neither a value on its own nor part of a strand.
static bool operand_atom(int lo, int hi) {
    if (hi - 2 < lo || !is_dyadic_op(toks[hi - 2])) return false;
    const Tok &k = toks[hi - 1];
    bool array;
    switch (k.t) {
    case T_CONST: case T_CONSTV: case TK_ZILDE: case TK_SYS_VAR: case TK_SYS_NILADIC: array = true; break;
    case TK_SELF: array = self_is_value(k.a); break;
    case T_NAME: {
        uint8_t b = unit->info[k.a];
        int kind = (b & BCI_LOCAL) ? ((b & BCI_KIND) ? b & BCI_KIND : BNK_ARRAY)
                   : (b & BCI_GLOBAL) ? b & BCI_KIND : global_kind(k.a);
        array = kind == BNK_ARRAY;
        break;
    }
    default: array = false;
    }
    if (!array || hi >= ntoks) return array;
    switch (toks[hi].t) {
    case T_CONST: case T_CONSTV: case TK_ZILDE: case T_NAME: case TK_LPAREN: case TK_SYS_VAR:
    case TK_SYS_NILADIC: case TK_SELF:
        return false;  // a strand goes on to the right: left as it was
    default:
        return true;
    }
}

static bool ends_function(int lo, int hi) {
    if (hi <= lo) return false;
    if (operand_atom(lo, hi)) return true;
    int t = toks[hi - 1].t;
    // A slash is a reduction with a function to its left, else the replicate function.
    if (is_prim_fn(t) || is_monadic_op(toks[hi - 1]) || is_slash(t) || t == TK_SYS_FN) return true;
    if (t == TK_SELF) return !self_is_value(toks[hi - 1].a);
    if (t == T_RECORD && is_close_brace(toks[hi - 1])) {
        // An operator written inline never knows its operands when it is compiled.
        if (toks[hi - 1].a != CTL_RBRACE_DFN)
            bc_diag_fatal(EN_NONCE, toks[hi - 1].pos, u"Unknown operands to defined operator");
        return true;
    }
    if (t == T_NAME) {
        int k = toks[hi - 1].a;
        uint8_t b = unit->info[k];
        if (b & BCI_LOCAL) return (b & BCI_KIND) == BNK_FN;
        int kind = (b & BCI_GLOBAL) ? b & BCI_KIND : global_kind(k);
        return kind == BNK_FN;
    }
    if (t == TK_RPAREN) {
        int o = match_open(lo, hi, TK_LPAREN, TK_RPAREN);
        if (o + 1 >= hi - 1) return false;
        if (ends_function(o + 1, hi - 1)) return true;
        return hi - 2 > o + 1 && is_dyadic_op(toks[hi - 3]);
    }
    // Brackets after a function are its axis; after a value, an index.
    if (t == TK_RBRACKET) return ends_function(lo, match_open(lo, hi, TK_LBRACKET, TK_RBRACKET));
    return false;
}

// Whether the token ending before hi ends a value.
static bool ends_value(int lo, int hi) {
    if (hi <= lo || operand_atom(lo, hi)) return false;
    int t = toks[hi - 1].t;
    switch (t) {
    case T_CONST: case T_CONSTV: case TK_ZILDE: case TK_SYS_VAR: case TK_SYS_NILADIC:
        return true;
    case TK_SELF: return self_is_value(toks[hi - 1].a);
    case T_NAME: case TK_RPAREN: case TK_RBRACKET: return !ends_function(lo, hi);
    default: return false;
    }
}

static Word pos_of(int i) { return toks[i].pos; }

static BcRef value_atom(int lo, int &i);

// A strand whose items (right to left, one-item flags beside them) are all known now, joined
// at compile time as the interpreter joins a strand, one item at a time from the right with
// its strand step, under a local trap: one constant. An error (WS FULL) leaves the strand to
// run time.
static BcRef strand_const(const BcRef *items, const uint8_t *one, int n) {
    if (!root_slot(INTERN_TABLE_SLOT)) return BC_NONE;  // nowhere to keep the constant
    for (int k = 0; k < n; k++)
        if (!static_value(items[k])) return BC_NONE;
    uint8_t item = interp_flags[IFB_ITEM];
    LocalTrap trap;
    int en = local_trap_run(&trap, [&] {
        Word v = static_value(items[0]);
        ws_add_ref(v);
        pi_reg_set(REG_LARG, v);
        for (int k = 1; k < n; k++) {
            v = static_value(items[k]);
            ws_add_ref(v);
            pi_reg_set(REG_RSLT, v);
            parse_strand(one[k], k == 1 ? one[0] : 0, 0);
            pi_reg_move(REG_RSLT, REG_LARG);
        }
        return 0;
    });
    interp_flags[IFB_ITEM] = item;
    slot_release(&Rslt());
    if (en) {
        slot_release(&Larg());
        return BC_NONE;
    }
    BcNode *c = bc_node(unit, BN_CONST);
    c->rank = 1;
    c->pool = bc_pool_add(reg_take(REG_LARG));
    return bc_ref(c);
}

// A strand of value atoms ending before i; i moves to its start.
static BcRef value_strand(int lo, int &i) {
    BcRef items[BC_MAX_STRAND + 1];
    uint8_t one[BC_MAX_STRAND + 1];
    int n = 0;
    Word pos = pos_of(i - 1);
    while (ends_value(lo, i)) {
        // An atom right of a dyadic operator is its operand.
        if (n > 0 && i - 2 >= lo && is_dyadic_op(toks[i - 2])) break;
        if (n > BC_MAX_STRAND) bc_diag_fatal(EN_LIMIT, pos, u"Too many items in strand");
        one[n] = toks[i - 1].t != T_CONSTV;
        items[n++] = value_atom(lo, i);
        if (n == 1 && i - 1 >= lo && is_dyadic_op(toks[i - 1])) break;
    }
    if (n == 1) return items[0];
    if (BcRef c = strand_const(items, one, n)) return c;
    BcNode *s = bc_node(unit, BN_STRAND);
    s->count = n;
    s->items = static_cast<BcRef *>(bc_arena_alloc(sizeof(BcRef) * (size_t)n));
    s->one = static_cast<uint8_t *>(bc_arena_alloc((size_t)n));
    s->pos = pos;
    for (int k = 0; k < n; k++) {
        s->items[k] = bc_use(items[n - 1 - k]);
        s->one[k] = one[n - 1 - k];
    }
    s->rank = 1;
    return bc_ref(s);
}

static BcRef literal(int index, Word pos) {
    if (index + TOKEN_FIRST_NAME < BC_SMALL_IDIOM) return index + TOKEN_FIRST_NAME;
    BcNode *c = bc_node(unit, BN_CONST);
    c->index = index;
    c->pos = pos;
    return bc_ref(c);
}

// The rank of a system variable's value, by its number; -1 for those of any rank.
static int sysvar_rank(int n) {
    switch (n) {
    case SVN_CT: case SVN_DIV: case SVN_IO: case SVN_PP: case SVN_PW: case SVN_RTL: case SVN_SE:
    case SVN_ML: case SVN_WX: case SVN_FR: case SVN_DCT:
        return 0;
    case SVN_TRAP: case SVN_WSID: case SVN_PATH: case SVN_USING: case SVN_AVU: return 1;
    case SVN_SM: return 2;
    default: return -1;
    }
}

// ⎕LC's code byte among the niladic system names.
static const int NILADIC_LC = 22;

// The rank of a niladic system name's value, by its code byte: ⎕EN ⎕OFF ⎕WA ⎕FAVAIL ⎕TID
// ⎕EXCEPTION ⎕NULL ⎕THIS scalars, ⎕FNAMES ⎕STACK ⎕NNAMES matrices, ⎕CLEAR ⎕TPOOL ⎕BASE and
// codes without a name unknown, the others vectors.
static int niladic_rank(int c) {
    switch (c) {
    case 21: case 23: case 27: case 31: case 44: case 46: case 47: case 49: return 0;
    case 32: case 37: case 41: return 2;
    case 19: case 24: case 28: case 34: case 39: case 48: case 50: case 51: return -1;
    default: return c >= 16 && c <= 52 ? 1 : -1;
    }
}

static BcRef value_atom(int lo, int &i) {
    const Tok &k = toks[i - 1];
    Word pos = k.pos;
    switch (k.t) {
    case T_CONST: case T_CONSTV: i--; return literal(k.a, pos);
    case TK_ZILDE: i--; return BC_CODE_ZILDE;
    case TK_SYS_VAR: case TK_SYS_NILADIC: {
        i--;
        // ⎕LC reads the lines of the running functions, which compiled code does not keep.
        if (k.t == TK_SYS_NILADIC && k.a == NILADIC_LC)
            bc_diag_name(EN_NONCE, false, pos, u"Unsupported system constant: %ls",
                         sysname_text(k.a, SYSNAME_NILADIC));
        BcNode *n = bc_node(unit, k.t == TK_SYS_VAR ? BN_SYSVAR : BN_NILADIC);
        n->index = k.a;
        n->pos = pos;
        n->rank = k.t == TK_SYS_VAR ? sysvar_rank(k.a) : niladic_rank(k.a);
        return bc_ref(n);
    }
    case TK_SELF:
        i--;
        if (k.a == TK_SELF_OMEGA) return bc_ref(unit->omega);
        if (k.a == TK_SELF_ALPHA_ALPHA) return BC_CODE_AA;
        if (k.a == TK_SELF_OMEGA_OMEGA) return BC_CODE_WW;
        return bc_ref(name_ref(unit->alpha_index, pos));
    case T_NAME: {
        i--;
        if (i == target_tok) return bc_ref(target_name = by_reference(k.a, pos));
        int kind = resolve(k.a, pos);
        // A label is a local whose value is its line number: a constant.
        if ((unit->info[k.a] & (BCI_LOCAL | BCI_KNOWN)) == (BCI_LOCAL | BCI_KNOWN))
            for (int l = 1; l < unit->lines; l++)
                if (unit->line_labels[l]->index == k.a) {
                    if (!root_slot(INTERN_TABLE_SLOT)) bc_diag_fatal(EN_NONCE, pos, u"Label value");
                    BcNode *c = bc_node(unit, BN_CONST);
                    c->rank = 0;
                    c->pool = bc_pool_add(ws_word(pk_int_scalar(l)));
                    return bc_ref(c);
                }
        if ((unit->info[k.a] & (BCI_GLOBAL | BCI_KNOWN)) == (BCI_GLOBAL | BCI_KNOWN)) {
            BcNode *c = bc_node(unit, BN_CONST);
            c->pool = bc.hook_value[k.a];
            c->rank = (int)ws_rank(ws_ptr(bc_pool_value(c->pool)));
            return bc_ref(c);
        }
        if (kind == BNK_NILADIC) {
            BcNode *g = name_ref(k.a, pos);
            return apply(BC_NONE, bc_ref(g), BC_NONE, pos);
        }
        return bc_ref(name_ref(k.a, pos));
    }
    case TK_RPAREN: {
        int o = match_open(lo, i, TK_LPAREN, TK_RPAREN);
        if (o + 1 == i - 1) bc_diag_fatal(EN_SYNTAX, pos, u"Empty parentheses");
        Phrase p = phrase(o + 1, i - 1);
        i = o;
        return p.ref;
    }
    case TK_RBRACKET: {
        int o = match_open(lo, i, TK_LBRACKET, TK_RBRACKET);
        // The items between semicolons at this level, parsed right to left as APL runs
        // them; an empty one is elided (the whole axis).
        int semis[BC_MAX_AXES + 1], ns = 0, depth = 0;
        for (int j = i - 2; j > o; j--) {
            int t = toks[j].t;
            if (t == TK_RBRACKET || t == TK_RPAREN) depth++;
            else if (t == TK_LBRACKET || t == TK_LPAREN) depth--;
            else if (t == TK_SEMICOLON && depth == 0) {
                if (ns == BC_MAX_AXES) bc_diag_fatal(EN_NONCE, pos, u"Invalid index or axis");
                semis[ns++] = j;
            }
        }
        int count = ns + 1;
        BcRef items[BC_MAX_AXES + 1];
        int hi = i - 1;
        for (int k = count - 1; k >= 0; k--) {
            int start = k ? semis[count - 1 - k] + 1 : o + 1;
            items[k] = BC_NONE;
            if (start < hi) {
                Phrase p = phrase(start, hi);
                if (p.fn) bc_diag_fatal(EN_SYNTAX, pos, u"Invalid index or axis");
                items[k] = p.ref;
            }
            hi = start - 1;
        }
        i = o;
        if (!ends_value(lo, i)) bc_diag_fatal(EN_SYNTAX, pos, u"Indexing requires a left argument");
        BcRef indexed = value_atom(lo, i);
        if (count == 1) return apply(items[0], BC_CODE_INDEX, indexed, pos);
        BcNode *n = bc_node(unit, BN_INDEX);
        n->right = bc_use(indexed);
        n->count = count;
        n->items = static_cast<BcRef *>(bc_arena_alloc(sizeof(BcRef) * (size_t)count));
        for (int k = 0; k < count; k++) n->items[k] = bc_use(items[k]);
        n->pos = pos;
        return bc_ref(n);
    }
    default:
        bc_diag_fatal(EN_SYNTAX, pos, u"Invalid token");
    }
}

static BcRef fn_phrase(int lo, int &i);

static void unmake(BcNode *d);

// An operand of an operator: a function phrase (*fn set) or a value atom.
static BcRef operand(int lo, int &i, bool *fn) {
    if (i <= lo) bc_diag_fatal(EN_SYNTAX, pos_of(i), u"Operator requires a left operand");
    *fn = true;
    if (toks[i - 1].t == TK_JOT) {
        i--;
        return TK_JOT;
    }
    if (ends_function(lo, i)) return fn_phrase(lo, i);
    *fn = false;
    if (ends_value(lo, i)) return value_atom(lo, i);
    bc_diag_fatal(EN_SYNTAX, pos_of(i - 1), u"Operator requires a left operand");
}

// Operator forms that are idioms: the derived function becomes the idiom's code.
static int operator_idiom(BcRef left, int op, BcRef right) {
    static const struct { int left, op, right, idiom; } forms[] = {
        {TK_RHO, TK_JOT, TK_RHO, 0},           {TK_TALLY, TK_JOT, TK_RHO, 59},
        {TK_COMMA, TK_SLASH, 0, 10},           {TK_TABLE, TK_SLASH, 0, 48},
        {TK_LEFT, TK_SLASH, 0, 52},            {TK_RIGHT, TK_SLASH, 0, 53},
        {TK_LEFT, TK_SLASH_BAR, 0, 54},        {TK_RIGHT, TK_SLASH_BAR, 0, 55},
    };
    for (const auto &f : forms)
        if (left == f.left && op == f.op && right == f.right) return BC_SMALL_IDIOM + f.idiom;
    // ⊃∘⍴¨ and ↑∘⍴¨: the first length of each item.
    if (op == TK_EACH && bc_is_node(left) && !right) {
        BcNode *d = bc_as_node(left);
        if (d->kind == BN_DERIVED && d->uses == 0 && d->fn == TK_JOT && d->right == TK_RHO &&
            (d->left == TK_DISCLOSE || d->left == TK_UP_ARROW)) {
            int idiom = d->left == TK_DISCLOSE ? 40 : 41;
            unmake(d);
            return BC_SMALL_IDIOM + idiom;
        }
    }
    return 0;
}

// flags: 1 the left operand is a function, 2 the right one.
static BcRef derived(BcRef left, BcRef op, BcRef right, int flags, Word pos) {
    if (!in_axis && !bc_is_node(op))
        if (int idiom = operator_idiom(left, (int)op, right)) return idiom;
    BcNode *n = bc_node(unit, BN_DERIVED);
    n->left = bc_use(left);
    n->fn = bc_use(op);
    n->right = bc_use(right);
    n->flag = flags;
    n->pos = pos;
    return bc_ref(n);
}

// A function atom ending before i.
static BcRef fn_atom(int lo, int &i) {
    const Tok &k = toks[i - 1];
    Word pos = k.pos;
    if (is_prim_fn(k.t) || is_slash(k.t)) {
        if (k.t == TK_EXECUTE) bc_diag(EN_NONCE, pos, u"Execute");
        i--;
        return k.t;
    }
    switch (k.t) {
    case TK_SYS_FN:
        i--;
        if (!bc_sysfn_supported(k.a))
            bc_diag_name(EN_NONCE, false, pos, u"Unsupported system function: %ls",
                         sysname_text(k.a, 0));
        return BC_SMALL_SYSFN + k.a;
    case TK_SELF:
        i--;
        // ∇ in an operator: the operator bound to its own operands.
        if (k.a == TK_SELF_DEL && (unit->class_word & FCW_LEFT_OPERAND)) {
            bool dyadic = unit->class_word & FCW_RIGHT_OPERAND;
            return derived(BC_CODE_AA, BC_CODE_SELF, dyadic ? BC_CODE_WW : BC_NONE,
                           (unit->left_kind == 3 ? 1 : 0) | (unit->right_kind == 3 ? 2 : 0), pos);
        }
        return k.a == TK_SELF_ALPHA_ALPHA   ? BC_CODE_AA
               : k.a == TK_SELF_OMEGA_OMEGA ? BC_CODE_WW
                                            : BC_CODE_SELF;
    case T_NAME: i--; resolve(k.a, pos); return bc_ref(name_ref(k.a, pos));
    case T_RECORD: {
        if (!is_close_brace(k)) break;
        // An inline dfn: a unit of its own, compiled after this one; here the closure that
        // runs its body is made.
        int o = open_brace(lo, i);
        BcUnit *inner_unit = bc_unit_new(FCW_DFN_FN, 0, 0);
        inner_unit->start = toks[o].pos - 1;
        inner_unit->end = pos - 1;
        inner_unit->depth = k.depth;
        inner_unit->outer = unit;
        BcNode *n = bc_node(unit, BN_DFN);
        n->dfn = inner_unit;
        n->pos = pos;
        i = o;
        return bc_ref(n);
    }
    case TK_RPAREN: {
        int o = match_open(lo, i, TK_LPAREN, TK_RPAREN);
        Phrase p = phrase(o + 1, i - 1);
        i = o;
        return p.ref;
    }
    default: break;
    }
    bc_diag_fatal(EN_SYNTAX, pos, u"Invalid token");
}

// The operator of a derived function: its token, ∇ for ∇∇, or a global operator's name.
static BcRef op_ref(const Tok &k) {
    if (k.t == TK_SELF) return BC_CODE_SELF;
    if (k.t != T_NAME) return k.t;
    resolve(k.a, k.pos);
    return bc_ref(name_ref(k.a, k.pos));
}

// A function with its axis, the ] at i - 1: the axis is read first, then the function.
static BcRef axis_phrase(int lo, int &i) {
    Word pos = pos_of(i - 1);
    int o = match_open(lo, i, TK_LBRACKET, TK_RBRACKET), depth = 0;
    if (o + 1 == i - 1) bc_diag_fatal(EN_SYNTAX, pos, u"Invalid axis specification");
    for (int j = o + 1; j < i - 1; j++) {
        int t = toks[j].t;
        if (t == TK_LBRACKET || t == TK_LPAREN) depth++;
        else if (t == TK_RBRACKET || t == TK_RPAREN) depth--;
        else if (t == TK_SEMICOLON && depth == 0)
            bc_diag_fatal(EN_SYNTAX, pos, u"Invalid axis specification");
    }
    Phrase axis = phrase(o + 1, i - 1);
    if (axis.fn) bc_diag_fatal(EN_SYNTAX, pos, u"Invalid axis specification");
    i = o;
    in_axis++;
    BcRef f = fn_phrase(lo, i);
    in_axis--;
    return derived(f, BC_CODE_INDEX, axis.ref, 1, pos);
}

// {⍺} and {⍺⍵} as the operand of ⌸ (ending before i) stand for their idiom codes, which key
// reads as the unique keys and the key-group pairs, as in the interpreter; none otherwise.
static BcRef key_idiom_operand(int lo, int &i, BcRef op) {
    const Tok &k = toks[i - 1];
    if (op != TK_KEY || !is_close_brace(k) || (k.idiom != 5 && k.idiom != 7)) return BC_NONE;
    int code = k.idiom;
    i = open_brace(lo, i);
    return BC_SMALL_IDIOM + code;
}

static BcRef fn_phrase(int lo, int &i) {
    int t = toks[i - 1].t;
    Word pos = pos_of(i - 1);
    if (t == TK_RBRACKET) return axis_phrase(lo, i);
    if (is_monadic_op(toks[i - 1]) || (is_slash(t) && ends_function(lo, i - 1))) {
        BcRef op = op_ref(toks[i - 1]);
        i--;
        bool fn = true;
        BcRef f = key_idiom_operand(lo, i, op);
        if (!f) f = operand(lo, i, &fn);
        return derived(f, op, BC_NONE, fn ? 1 : 0, pos);
    }
    BcRef right;
    bool right_fn = !operand_atom(lo, i) && ends_function(lo, i);
    if (right_fn) right = fn_atom(lo, i);
    else right = value_atom(lo, i);
    if (i > lo && is_dyadic_op(toks[i - 1])) {
        BcRef op = op_ref(toks[i - 1]);
        i--;
        bool fn;
        BcRef left = operand(lo, i, &fn);
        return derived(left, op, right, (fn ? 1 : 0) | (right_fn ? 2 : 0), pos);
    }
    return right;
}

// Item i of n that a strand assignment takes from value, when it is known now: an item of a
// strand of n single items, or of a constant that is one item or a vector of n; else none.
static BcRef known_pick(BcRef value, int i, int n) {
    if (bc_is_node(value) && bc_as_node(value)->kind == BN_STRAND) {
        BcNode *s = bc_as_node(value);
        if (s->count != n) return BC_NONE;
        for (int k = 0; k < n; k++)
            if (!s->one[k]) return BC_NONE;
        return s->items[i];
    }
    Word v = static_value(value);
    if (!pi_is_block(v) || (ws_kind(ws_ptr(v)) != BK_SIMPLE && ws_kind(ws_ptr(v)) != BK_NESTED) ||
        !root_slot(INTERN_TABLE_SLOT))
        return BC_NONE;
    Word count = ws_array_count(ws_ptr(v));
    if (count != 1 && !(ws_rank(ws_ptr(v)) == 1 && count == (Word)n)) return BC_NONE;
    LocalRoot item;
    roots_link(&item, 0);
    pk_item_scalar(&item.value, ws_ptr(static_value(value)), count == 1 ? 0 : (Word)i);
    BcNode *c = bc_node(unit, BN_CONST);
    c->rank = 0;
    Word taken = item.value;  // the reference passes to the pool, which holds it in a root of its own
    item.value = 0;
    roots_unlink(&item);
    c->pool = bc_pool_add(taken);
    return bc_ref(c);
}

// ---- Selective and indexed assignment ----
//
// The name a target assigns is read by reference (the generator wraps it into a reference
// record), the target expression runs on that reference as it does interpreted, and ← (or
// f←) with the target and the value updates the name's value through the reference. A local
// then takes the new value from the reference (unwrap); a global was updated in place.

// The selections a parenthesised target may make at its outer level, as the interpreter
// accepts them.
static bool bc_front_is_selection_token(int t) {
    switch (t) {
    case TK_RHO: case TK_COMMA: case TK_TABLE: case TK_UP_ARROW: case TK_DOWN_ARROW:
    case TK_TRANSPOSE: case TK_ROTATE: case TK_ROTATE_FIRST: case TK_EPSILON: case TK_DISCLOSE:
    case TK_SQUAD: case TK_SLASH: case TK_SLASH_BAR: case TK_BACKSLASH: case TK_BACKSLASH_BAR:
    case TK_EACH: case TK_ZILDE: case T_CONST: case T_CONSTV: case TK_SELF: case TK_SYS_NILADIC:
        return true;
    default: return false;
    }
}

// Whether the tokens ending before i are a selective target: name[...], or a parenthesis
// whose rightmost token is the only name at its outer level, with selections to its left. The
// name's token into *name, the target's first token into *start.
static bool selective_target(int lo, int i, int *name, int *start) {
    if (i <= lo) return false;
    if (toks[i - 1].t == TK_RBRACKET) {
        int o = match_open(lo, i, TK_LBRACKET, TK_RBRACKET);
        if (o <= lo || toks[o - 1].t != T_NAME) return false;
        *name = o - 1;
        *start = o - 1;
        return true;
    }
    if (toks[i - 1].t != TK_RPAREN) return false;
    int o = match_open(lo, i, TK_LPAREN, TK_RPAREN);
    bool names = true;
    for (int j = o + 1; j < i - 1; j++)
        names = names && (toks[j].t == T_NAME || toks[j].t == TK_LPAREN || toks[j].t == TK_RPAREN);
    if (names) return false;  // a strand of names
    if (toks[i - 2].t != T_NAME) bc_diag_fatal(EN_NONCE, toks[i - 1].pos, u"Selective assignment");
    int depth = 0;
    for (int j = i - 3; j > o; j--) {
        int t = toks[j].t;
        if (t == TK_RPAREN || t == TK_RBRACKET) depth++;
        else if (t == TK_LPAREN || t == TK_LBRACKET) depth--;
        else if (depth == 0 && !bc_front_is_selection_token(t))
            bc_diag_fatal(EN_NONCE, toks[i - 1].pos, u"Selective assignment");
    }
    *name = i - 2;
    *start = o;
    return true;
}

// The assignment through the reference named: fn (f← or ←) applied to the target and the
// value; a local takes its new value from the symbol wrap left. No target: the symbol itself
// is the target (a local's), used twice, there and by unwrap.
static void update_through_reference(BcNode *named, BcRef target, BcRef fn, BcRef value, Word pos) {
    BcNode *s = bc_node(unit, BN_SELASSIGN);
    s->fn = bc_use(fn);
    s->right = bc_use(value);
    s->pos = pos;
    int n = named->index;
    if (unit->info[n] & BCI_LOCAL) {
        BcNode *symbol = static_cast<BcNode *>(bc_arena_alloc(sizeof(BcNode)));
        symbol->kind = BN_ALIAS;
        symbol->slot = -1;
        symbol->uses = 1;
        named->named = s->named = symbol;
        if (!target) target = bc_ref(symbol);
        local_assign(n, bc_ref(s), pos);
    }
    s->left = bc_use(target);
}

// The selective assignment with the target ending before i, the function f (none for ←) and
// the value; i moves to the target's start.
static void selective(int lo, int &i, BcRef value, BcRef f, Word pos) {
    int name, start;
    selective_target(lo, i, &name, &start);
    // The name assigned must be an array.
    int i_name = toks[name].a;
    uint8_t &b = unit->info[i_name];
    if (resolve(i_name, pos) != BNK_ARRAY || (b & BCI_KNOWN))
        bc_diag_fatal(in_dfn ? EN_NONCE : EN_SYNTAX, pos, u"Attempt to change nameclass on assignment");
    if (b & BCI_LOCAL) b = (uint8_t)((b & ~BCI_KIND) | BNK_ARRAY);
    int outer_tok = target_tok;
    BcNode *outer_name = target_name;
    target_tok = name;
    target_name = nullptr;
    in_target++;
    BcRef target;
    if (toks[i - 1].t == TK_RBRACKET) {
        int j = i;
        target = value_atom(start, j);
    } else {
        Phrase p = phrase(start + 1, i - 1);
        if (p.fn) bc_diag_fatal(EN_SYNTAX, pos, u"Invalid assignment");
        target = p.ref;
    }
    in_target--;
    BcNode *named = target_name;
    target_tok = outer_tok;
    target_name = outer_name;
    if (!named) bc_diag_fatal(EN_NONCE, pos, u"Selective assignment");
    BcRef fn = f ? derived(f, TK_ASSIGN, BC_NONE, 1, pos) : (BcRef)TK_ASSIGN;
    update_through_reference(named, target, fn, value, pos);
    i = start;
}

// name,←v and name⍪←v to a local array: the idiom's handler appends to the name's value in
// place (the interpreter's own x,←v), through the name read by reference.
static void append_in_place(int &i, BcRef value, int idiom, Word pos) {
    int i_name = toks[i - 1].a;
    uint8_t &b = unit->info[i_name];
    if (resolve(i_name, pos) != BNK_ARRAY || (b & BCI_KNOWN))
        bc_diag_fatal(in_dfn ? EN_NONCE : EN_SYNTAX, pos, u"Attempt to change nameclass on assignment");
    // The handler takes the symbol itself (not a reference record) as its left argument.
    update_through_reference(by_reference(i_name, pos), BC_NONE, (BcRef)(BC_SMALL_IDIOM + idiom),
                             value, pos);
    i--;
}

// An assignment's target ending before i; i moves to its start.
static void assign(int lo, int &i, BcRef value, Word pos) {
    if (i <= lo) bc_diag_fatal(EN_SYNTAX, pos, u"Assignment requires a left argument");
    const Tok &k = toks[i - 1];
    if (k.t == TK_SYS_VAR || k.t == TK_QUAD || k.t == TK_QUOTE_QUAD) {
        int n = k.t == TK_SYS_VAR ? k.a : k.t == TK_QUAD ? 11 : 12;
        i--;
        BcNode *a = bc_node(unit, BN_SVASSIGN);
        a->index = n;
        a->right = bc_use(value);
        a->pos = pos;
        if (n == SVN_IO) unit->io = is_scalar(value, 0) ? 0 : is_scalar(value, 1) ? 1 : -1;
        if (in_dfn && n != SVN_QUAD && n != SVN_QUOTE_QUAD) {
            if (n == SVN_TRAP || n == SVN_SM || n == SVN_SE || n == SVN_DMX)
                bc_diag_name(EN_NONCE, false, pos, u"Unsupported system variable: %ls",
                             sysname_text(n, 1));
            unit->sysvar_mask |= 1u << n;
        }
        return;
    }
    int name, first;
    if (selective_target(lo, i, &name, &first)) return selective(lo, i, value, BC_NONE, pos);
    // One name, or a strand of names, bare or in parentheses.
    int start, stop, before;
    if (k.t == TK_RPAREN) {
        int o = match_open(lo, i, TK_LPAREN, TK_RPAREN);
        start = o + 1;
        stop = i - 1;
        before = o;
        if (start == stop) bc_diag_fatal(EN_SYNTAX, pos, u"Invalid assignment");
        for (int j = start; j < stop; j++)
            if (toks[j].t != T_NAME) bc_diag_fatal(EN_NONCE, pos, u"Selective assignment");
    } else {
        if (k.t != T_NAME) bc_diag_fatal(EN_SYNTAX, pos, u"Invalid assignment");
        stop = i;
        start = i - 1;
        while (start > lo && toks[start - 1].t == T_NAME) start--;
        before = start;
    }
    int names = stop - start;
    // A scalar gives every name its one item, disclosed once.
    BcRef whole = BC_NONE;
    if (names > 1 && bc_front_rank_of(value) == 0 && !static_value(value))
        whole = apply(BC_NONE, TK_DISCLOSE, value, pos);
    for (int j = start; j < stop; j++) {
        int n = toks[j].a;
        uint8_t &b = unit->info[n];
        if (!(b & BCI_LOCAL)) {
            if (!in_dfn) {
                bc_diag(EN_NONCE, pos, u"Non-local assignment");
                continue;
            }
            if (b & BCI_READ) bc_diag(EN_NONCE, pos, u"Name used both locally and non-locally");
            b = BCI_LOCAL | BNK_ARRAY;
        } else if ((b & BCI_KIND) > BNK_ARRAY || (b & BCI_KNOWN)) {
            bc_diag_fatal(in_dfn ? EN_NONCE : EN_SYNTAX, pos,
                          u"Attempt to change nameclass on assignment");
        }
        b = (uint8_t)((b & ~BCI_KIND) | BNK_ARRAY);
        if (names == 1) {
            local_assign(n, value, pos);
        } else if (whole) {
            local_assign(n, whole, pos);
        } else if (BcRef item = known_pick(value, j - start, names)) {
            local_assign(n, item, pos);
        } else {
            BcNode *p = bc_node(unit, BN_PICK);
            p->index = j - start;
            p->count = names;
            p->right = bc_use(value);
            p->pos = pos;
            local_assign(n, bc_ref(p), pos);
        }
    }
    i = before;
}

// f←fn with the ← at i - 1: the name left of it becomes a local function; i moves to its
// start. The function stays where it is (a register or a slot) and is named through the
// local's slot when it is called.
static void fn_assign(int lo, int &i, BcRef f, Word pos) {
    i--;
    if (i <= lo) bc_diag_fatal(EN_SYNTAX, pos, u"Function assignment requires a left argument");
    if (toks[i - 1].t != T_NAME) bc_diag_fatal(EN_SYNTAX, pos, u"Invalid function assignment");
    int n = toks[--i].a;
    uint8_t &b = unit->info[n];
    if (!(b & BCI_LOCAL)) {
        if (!in_dfn) return bc_diag(EN_NONCE, pos, u"Non-local function assignment");
        if (b & BCI_READ) bc_diag(EN_NONCE, pos, u"Name used both locally and non-locally");
        b = BCI_LOCAL;
    }
    if ((b & BCI_KIND) != BNK_UNKNOWN && (b & BCI_KIND) != BNK_FN)
        bc_diag_fatal(in_dfn ? EN_NONCE : EN_SYNTAX, pos, u"Attempt to change nameclass on assignment");
    if (b & BCI_KNOWN) bc_diag_fatal(in_dfn ? EN_NONCE : EN_SYNTAX, pos, u"Attempt to change nameclass on assignment");
    b = (uint8_t)((b & ~BCI_KIND) | BNK_FN);
    local_assign(n, f, pos);
}

const int SYS_CODE_NC = 0x6E;

// Whether the tokens ending before i are 0=⎕NC or 0≠⎕NC, nothing to their left strands with
// the 0, and `name` is a constant naming the unit's left argument (⍺ in a dfn).
static bool alpha_test(int lo, int i, BcRef name) {
    if (i - 3 < lo || toks[i - 1].t != TK_SYS_FN || toks[i - 1].a != SYS_CODE_NC) return false;
    if (toks[i - 2].t != TK_EQUAL && toks[i - 2].t != TK_NOT_EQUAL) return false;
    if (toks[i - 3].t != T_CONST && toks[i - 3].t != T_CONSTV) return false;
    if (!is_scalar(literal(toks[i - 3].a, 0), 0) || ends_value(lo, i - 3)) return false;
    char16_t want[100];
    if (in_dfn) {
        if (!unit->alpha) return false;
        want[0] = u'⍺';
        want[1] = 0;
    } else {
        if (unit->alpha_index == unit->names) return false;  // no left argument
        bc_entry_name(unit->alpha_index, want, sizeof want / sizeof want[0]);
    }
    Word v = static_value(name);
    if (!pi_is_block(v)) return false;
    Word *a = ws_ptr(v);
    if (ws_kind(a) != BK_SIMPLE || ws_rank(a) > 1 ||
        !(ElementTypeInfoTable[ws_elem_type(a)].flags & ETF_CHAR))
        return false;
    char32_t got[100];
    int64_t n = pk_chars_to_str32(a, got, 99);
    if ((Word)n != ws_array_count(a)) return false;
    for (int64_t k = 0; k <= n; k++)
        if ((char32_t)want[k] != got[k]) return false;
    return true;
}

// The phrase of tokens lo..hi-1: a value (or a function) and whether it is shy.
static Phrase phrase(int lo, int hi) {
    int i = hi;
    if (ends_function(lo, i)) {
        BcRef f = fn_phrase(lo, i);
        if (i > lo && toks[i - 1].t == TK_ASSIGN) {
            fn_assign(lo, i, f, pos_of(i - 1));
            if (i > lo) bc_diag_fatal(EN_SYNTAX, pos_of(i - 1), u"Invalid function assignment");
            return Phrase{f, true, true};
        }
        if (i > lo) {
            if (ends_value(lo, i))
                bc_diag_fatal(EN_SYNTAX, pos_of(i - 1), u"Function requires a right argument");
            bc_diag_fatal(EN_NONCE, pos_of(i - 1), u"Function train");
        }
        return Phrase{f, true, false};
    }
    if (!ends_value(lo, i)) {
        if (toks[i - 1].t == TK_ASSIGN)
            bc_diag_fatal(EN_SYNTAX, pos_of(i - 1), u"Assignment requires a right argument");
        bc_diag_fatal(EN_SYNTAX, pos_of(i - 1), u"Invalid token");
    }
    BcRef right = value_strand(lo, i);
    bool shy = false;
    while (i > lo) {
        const Tok &k = toks[i - 1];
        Word pos = k.pos;
        if (k.t == TK_ASSIGN) {
            i--;
            int name, first;
            // A function named left of ← modifies a selective target before it; any other
            // name there is a target itself.
            bool modifies = i > lo && ends_function(lo, i) &&
                            (toks[i - 1].t != T_NAME || selective_target(lo, i - 1, &name, &first));
            if (modifies) {
                // x f←v: x←x f v; a selective target updates its selection.
                BcRef f = fn_phrase(lo, i);
                if (selective_target(lo, i, &name, &first)) {
                    selective(lo, i, right, f, pos);
                    shy = true;
                    continue;
                }
                if (i <= lo || toks[i - 1].t != T_NAME)
                    bc_diag_fatal(EN_SYNTAX, pos, u"Invalid assignment");
                int n = toks[i - 1].a;
                if (!(unit->info[n] & BCI_LOCAL)) bc_diag(EN_NONCE, pos, u"Non-local assignment");
                if ((unit->info[n] & BCI_LOCAL) && (f == (BcRef)TK_COMMA || f == (BcRef)TK_TABLE)) {
                    append_in_place(i, right, f == (BcRef)TK_COMMA ? 42 : 47, pos);
                    shy = true;
                    continue;
                }
                BcRef cur = bc_ref(name_ref(n, pos));
                right = apply(cur, f, right, pos);
            }
            assign(lo, i, right, pos);
            shy = true;
            continue;
        }
        if (alpha_test(lo, i, right)) {
            // 0=⎕NC'⍺' (or the left argument's name in a tradfn): whether it was given.
            BcRef a = alpha_test_ref(pos);
            BcNode *t = bc_node(unit, BN_DEFINED);
            t->left = bc_use(a);
            t->flag = toks[i - 2].t == TK_EQUAL;
            t->rank = 0;
            t->pos = pos;
            // ⎕NC answers one class per name: a one-item vector.
            right = apply(BC_NONE, TK_COMMA, bc_ref(t), pos);
            i -= 3;
            shy = false;
            continue;
        }
        if (ends_function(lo, i)) {
            BcRef f = fn_phrase(lo, i);
            BcRef left = BC_NONE;
            // A function further left applies monadically to this application's value.
            if (ends_value(lo, i)) left = value_strand(lo, i);
            right = apply(left, f, right, pos);
            shy = false;
            continue;
        }
        if (k.t == TK_BRANCH) bc_diag_fatal(EN_SYNTAX, pos, u"Invalid use of branch");
        if (k.t == TK_EXECUTE) bc_diag(EN_NONCE, pos, u"Execute");
        bc_diag_fatal(EN_SYNTAX, pos, u"Invalid token");
    }
    return Phrase{right, false, shy};
}

// ---- Units ----

BcUnit *bc_unit_new(uint32_t class_word, int left_kind, int right_kind) {
    BcUnit *u = static_cast<BcUnit *>(bc_arena_alloc(sizeof(BcUnit)));
    u->class_word = class_word;
    u->left_kind = left_kind;
    u->right_kind = right_kind;
    u->names = (int)((bc_names()[2] >> 4) & 0xFFF);
    u->info = static_cast<uint8_t *>(bc_arena_alloc((size_t)(u->names + BC_HIDDEN_LOCALS)));
    u->alpha_index = u->names;
    u->io = -1;
    if (bc.units_tail) bc.units_tail->next = u;
    else bc.units = u;
    bc.units_tail = u;
    return u;
}

// ---- Names other functions see ----
//
// Names are dynamically scoped: a function that a tradfn or dfn calls sees (and may assign)
// the caller's arguments, result and locals. A unit that calls nothing but primitives keeps
// them in value slots, where nobody else could look. A tradfn that calls more keeps them in
// the symbol table, localised by its call as the interpreter localises them, and reads and
// assigns them there; a dfn that calls more and names locals of its own is left to the
// interpreter (the dfn's own ∇ sees nothing of its caller's: a dfn reads no name it assigns
// before assigning it).

static bool runs_other_code(BcRef f, int depth);

// Whether calling the local function i may run other code: whether anything the unit assigns
// to it might.
static bool local_fn_runs(int i, int depth) {
    if (depth > 8) return true;
    for (BcNode *n = unit->head; n; n = n->next)
        if (n->kind == BN_LASSIGN && n->index == i && runs_other_code(n->right, depth + 1))
            return true;
    return false;
}

// Whether applying the function f may run code other than primitives: a defined function or
// dfn, a system function or operator, ⍎, or an operator over one of those (⌶ and & always).
static bool runs_other_code(BcRef f, int depth) {
    if (!bc_is_node(f)) {
        int c = (int)f;
        if (c < 112)
            return c == BC_CODE_AA || c == BC_CODE_WW || c == TK_EXECUTE;
        return !(c >= BC_SMALL_IDIOM && c < BC_SMALL_SYSFN);
    }
    BcNode *n = bc_as_node(f);
    if (n->kind == BN_NAMEREF && !n->flag && (unit->info[n->index] & BCI_LOCAL))
        return local_fn_runs(n->index, depth);
    if (n->kind == BN_DFN) return n->dfn->calls_out;
    if (n->kind != BN_DERIVED) return true;
    int op = (int)n->fn;
    if (op == TK_IBEAM || op == TK_SPAWN || op >= 112) return true;
    return ((n->flag & 1) && runs_other_code(n->left, depth + 1)) ||
           ((n->flag & 2) && runs_other_code(n->right, depth + 1));
}

static bool unit_calls_out() {
    for (BcNode *n = unit->head; n; n = n->next)
        if ((n->kind == BN_APPLY || n->kind == BN_SELASSIGN) && runs_other_code(n->fn, 0))
            return true;
    return false;
}

// The unit's names move to the symbol table: the arguments' assignments go (the call gives
// the arguments to their names), reads and assignments of names name their symbols.
static void names_in_symbols() {
    unit->named = true;
    BcNode **link = &unit->head, *last = nullptr;
    for (BcNode *n = unit->head; n; n = n->next) {
        bool named = n->index >= 0 && n->index < unit->names;
        if (n->kind == BN_LASSIGN && named) {
            if ((n->right == bc_ref(unit->omega) && unit->omega) ||
                (n->right == bc_ref(unit->alpha) && unit->alpha)) {
                bc_as_node(n->right)->uses--;
                continue;
            }
            // A selective assignment updated the name through its symbol already.
            if (bc_is_node(n->right) && bc_as_node(n->right)->kind == BN_SELASSIGN) {
                BcNode *sel = bc_as_node(n->right);
                sel->uses--;
                sel->named->uses--;
                sel->named = nullptr;
                continue;
            }
            if ((unit->info[n->index] & BCI_KIND) > BNK_ARRAY)
                bc_diag(EN_NONCE, n->pos, u"Local function in a function that calls other functions");
            n->flag = 1;
        } else if (n->kind == BN_NAMEREF && named && !n->flag) {
            int kind = unit->info[n->index] & BCI_KIND;
            n->flag = 2;
            n->name_kind = kind ? kind : BNK_ARRAY;
        }
        *link = n;
        link = &n->next;
        last = n;
    }
    *link = nullptr;
    unit->tail = last;
}

static bool statement_sep(const Tok &k) {
    return k.t == T_RECORD && k.depth == unit->depth &&
           (k.a == CTL_DFN_DIAMOND || k.a == CTL_DFN_LINE_END);
}

// The information bytes of the unit's names, kept before an expression that runs on one path
// only: the default of ⍺, a guarded expression.
static uint8_t *names_before() {
    uint8_t *copy = static_cast<uint8_t *>(bc_arena_alloc((size_t)unit->names));
    memcpy(copy, unit->info, (size_t)unit->names);
    return copy;
}

// The interpreter makes a dfn's name local when an assignment to it runs. A name first
// assigned in an expression that may not run is the global name where that expression did not
// run: named again in a later statement, it cannot live in a slot, and the dfn stays interpreted.
static void one_path_locals(const uint8_t *before, const TokList &all, int from) {
    for (int j = from; j < all.n; j++) {
        const Tok &k = all.t[j];
        if (k.t == T_NAME && (unit->info[k.a] & BCI_LOCAL) && !(before[k.a] & BCI_LOCAL))
            bc_diag(EN_NONCE, k.pos, u"Name used both locally and non-locally");
    }
}

static void front_dfn() {
    Word open, close;
    if (unit->end) {
        // An inline dfn: its braces were found by the unit it is written in.
        open = unit->start;
        close = unit->end;
    } else {
        Word *d = ws_ptr(bc.fn.value);
        unit->depth = (int)d[DFN_DEPTH];
        close = dfn_closing_record(d);
        if (!close) bc_diag_fatal(EN_SYNTAX, 0, u"Mismatched braces");
        open = tok_u16_hilo(unit_bytes() + close - 2);
    }
    TokList all = bc_front_decode(open + 1, close - 4, true);
    toks = all.t;
    ntoks = all.n;
    // The tokens of this body only: the dfns written inside it are units of their own.
    bool alpha = false;
    for (int j = 0, nest = 0; j < all.n; j++) {
        const Tok &k = all.t[j];
        if (is_open_brace(k)) nest++;
        if (is_close_brace(k)) nest--;
        if (nest || is_close_brace(k)) continue;
        if (k.t == T_RECORD && k.a == CTL_ERROR_GUARD)
            bc_diag_fatal(EN_NONCE, k.pos, u"Dfn error guard");
        if (k.t == TK_SELF && k.a >= TK_SELF_ALPHA_ALPHA) {
            bool left = unit->class_word & FCW_LEFT_OPERAND, right = unit->class_word & FCW_RIGHT_OPERAND;
            if ((k.a == TK_SELF_ALPHA_ALPHA && !left) || (k.a == TK_SELF_OMEGA_OMEGA && !right) ||
                (k.a == TK_SELF_DEL_DEL && !left))
                bc_diag_fatal(EN_SYNTAX, k.pos, u"Invalid token in function");
        }
        // ⎕NC may test whether ⍺ was given.
        if ((k.t == TK_SELF && k.a == TK_SELF_ALPHA) || (k.t == T_RECORD && k.a == CTL_DEFAULT_ALPHA) ||
            (k.t == TK_SYS_FN && k.a == SYS_CODE_NC))
            alpha = true;
    }
    unit->omega = bc_node(unit, BN_OMEGA);
    if (alpha) {
        unit->alpha = bc_node(unit, BN_ALPHA);
        unit->info[unit->alpha_index] = BCI_LOCAL | BNK_ARRAY;
        local_assign(unit->alpha_index, bc_ref(unit->alpha), 0);
    }
    int s = 0;
    bool returned = false;
    while (s < all.n && !returned) {
        int e = s;
        while (e < all.n && !statement_sep(all.t[e])) e++;
        // The last statement: only separators (empty lines, the closing brace's) follow it.
        bool last = true;
        for (int j = e; j < all.n && last; j++) last = statement_sep(all.t[j]);
        int guard = -1;
        for (int j = s; j < e; j++)
            if (all.t[j].t == T_RECORD && all.t[j].a == CTL_GUARD && all.t[j].depth == unit->depth) {
                if (guard >= 0) bc_diag_fatal(EN_SYNTAX, all.t[j].pos, u"Invalid guard");
                guard = j;
            }
        if (s < e && all.t[s].t == T_RECORD && all.t[s].a == CTL_DEFAULT_ALPHA) {
            BcNode *skip = label_new();
            // The name is read before it is tested.
            BcRef alpha = alpha_test_ref(all.t[s].pos);
            BcNode *t = bc_node(unit, BN_DEFINED);
            t->left = bc_use(alpha);
            jump(BN_CJUMP, skip, bc_ref(t), 1, all.t[s].pos);
            if (s + 1 == e)
                bc_diag_fatal(EN_SYNTAX, all.t[s].pos, u"Assignment requires a right argument");
            uint8_t *before = names_before();
            Phrase p = phrase(s + 1, e);
            if (p.fn) bc_diag_fatal(EN_NONCE, all.t[s].pos, u"Alpha assign function");
            one_path_locals(before, all, e + 1);
            local_assign(unit->alpha_index, p.ref, all.t[s].pos);
            place(skip);
            unit->alpha_default = true;
        } else if (guard >= 0) {
            if (guard == s) bc_diag_fatal(EN_SYNTAX, all.t[guard].pos, u"Invalid guard");
            Phrase c = phrase(s, guard);
            if (c.fn) bc_diag_fatal(EN_SYNTAX, all.t[guard].pos, u"Expected array-valued expression");
            BcNode *skip = label_new();
            jump(BN_CJUMP, skip, c.ref, 0, all.t[guard].pos);
            if (guard + 1 == e) {
                ret(BC_NONE, 0);
            } else {
                uint8_t *before = names_before();
                Phrase r = phrase(guard + 1, e);
                paren_call_wanted(guard + 1, e, r.ref);
                one_path_locals(before, all, e + 1);
                if (r.fn) bc_diag_fatal(EN_SYNTAX, all.t[guard].pos, u"Dfn cannot return a function or operator");
                // A guarded assignment ends the dfn with its value, shy.
                ret(r.ref, r.shy ? 1 : 0);
            }
            place(skip);
        } else if (s < e) {
            Phrase p = phrase(s, e);
            if (p.fn && !p.shy) bc_diag_fatal(EN_SYNTAX, all.t[s].pos, u"Dfn cannot return a function or operator");
            paren_call_wanted(s, e, p.ref);
            if (p.fn) {
                // A function assigned by the last statement is no result.
                if (last) {
                    ret(BC_NONE, 0);
                    returned = true;
                }
            } else if (!p.shy && !last && bc_is_node(p.ref) && bc_calls_non_primitive(bc_as_node(p.ref)) &&
                       !(bc_as_node(p.ref)->flag & BC_APPLY_RESULT_REQUIRED)) {
                // A call that gives no value, or a shy one, ends no dfn: it goes on with the
                // next statement.
                BcNode *call = bc_as_node(p.ref);
                call->flag |= BC_APPLY_RESULT_OPTIONAL;
                BcNode *skip = label_new();
                BcNode *t = bc_node(unit, BN_DEFINED);
                t->left = bc_use(p.ref);
                t->pos = call->pos;
                jump(BN_CJUMP, skip, bc_ref(t), 0, call->pos);
                ret(p.ref, 0);
                place(skip);
            } else if (!p.shy || last) {
                // An assignment does not end the dfn; one in the last statement returns its
                // value, shy.
                ret(p.ref, p.shy ? 1 : 0);
                returned = true;
            }
        }
        s = e + 1;
    }
    if (!returned) ret(BC_NONE, 0);
}

// ---- Tradfns ----

static int entry_of_symbol(Word sym) {
    Word *names = bc_names();
    int n = (int)((names[2] >> 4) & 0xFFF);
    for (int i = 0; i < n; i++)
        if (names[3 + i] == sym) return i;
    return -1;
}

// The value of a literal entry when it is a simple integer scalar or vector: its first item
// in *first and its length; false for anything else.
static bool int_literal(int index, int64_t *first, Word *length) {
    if (bc_entry_is_name(index)) return false;
    Word *a = int_array(ws_ptr(bc_name_entry(index))[SYM_VALUE]);
    if (!a) return false;
    *length = ws_array_count(a);
    *first = *length ? (int64_t)pk_item_as_double(a, 0, -1) : 0;
    return true;
}

// ---- Control structures ----
//
// :If, :While and :Repeat become labels and jumps; nothing of them lives on at run time, so a
// branch out of or into a structure needs no tidying. A clause's conditions (its :AndIf or
// :OrIf chain) jump to `fail` when the clause is not taken; an :OrIf first sends a true
// condition before it to `body`. Every condition is consumed by its jump at once: the
// generator keeps no value across a label.

enum { KWC_IF = 0, KWC_ANDIF = 1, KWC_ORIF = 2, KWC_ELSEIF = 3, KWC_ELSE = 4, KWC_ENDIF = 5,
       KWC_WHILE = 6, KWC_ENDWHILE = 7, KWC_REPEAT = 8, KWC_UNTIL = 9, KWC_ENDREPEAT = 10,
       KWC_FOR = 11, KWC_IN = 12, KWC_ENDFOR = 13, KWC_SELECT = 14, KWC_CASE = 15,
       KWC_CASELIST = 16, KWC_ENDSELECT = 18, KWC_END = 19, KWC_GOTO = 23, KWC_RETURN = 24,
       KWC_CONTINUE = 25, KWC_LEAVE = 26, KWC_INEACH = 42 };

struct BcCtl {
    BcCtl *outer;
    int kw;            // KWC_IF, KWC_WHILE, KWC_REPEAT, KWC_FOR or KWC_SELECT
    bool in_cond;      // the statements seen so far are the clause's conditions
    int joins;         // 0 none yet, else KWC_ANDIF or KWC_ORIF: a clause uses one kind only
    bool seen_else;    // :Select: its :Else came
    BcNode *fail;      // where a clause not taken goes (null after :Else)
    BcNode *body;      // the clause's first statement
    BcNode *top;       // loops: the start of an iteration
    BcNode *next;      // loops: where :Continue goes
    BcNode *end;       // after the structure
    BcNode *entry;     // :While of a function with typed loops: its first arrival, a jump back to top
};
static BcCtl *ctl;

static void branch_statement(int lo, int hi);
static void show(BcRef v, Word pos, bool bare);

static void ctl_unsupported(const Tok &k) {
    const char16_t *kw = kw_display_text(k.a);
    bc_diag_name(EN_NONCE, false, k.pos, u"Unsupported keyword: %ls", kw ? kw : u"");
}

// The value after the keyword at lo (the condition of an :ElseIf, :Case or :CaseList ends in
// a record of its own).
static BcRef ctl_value(int lo, int hi) {
    int e = hi;
    if (e > lo + 1 && toks[e - 1].t == T_RECORD && toks[e - 1].a == CTL_COND_END) e--;
    if (e <= lo + 1) bc_diag_fatal(EN_SYNTAX, toks[lo].pos, u"Expected array-valued expression");
    Phrase c = phrase(lo + 1, e);
    if (c.fn) bc_diag_fatal(EN_SYNTAX, toks[lo].pos, u"Expected array-valued expression");
    return c.ref;
}

// The condition after the keyword at lo and the jump to target when it is false (or true).
// A constant 0 or 1 needs no test: the jump is made unconditional or left out.
static void ctl_jump_on(int lo, int hi, BcNode *target, int when_true) {
    int64_t v;
    Word length;
    if (lo + 2 <= hi && toks[lo + 1].t == T_CONST && int_literal(toks[lo + 1].a, &v, &length) &&
        length == 1 && (v == 0 || v == 1) &&
        (lo + 2 == hi || (lo + 3 == hi && toks[lo + 2].t == T_RECORD && toks[lo + 2].a == CTL_COND_END))) {
        if (v == when_true) jump(BN_JUMP, target, BC_NONE, 0, toks[lo].pos);
        return;
    }
    jump(BN_CJUMP, target, ctl_value(lo, hi), when_true, toks[lo].pos);
}
static void ctl_condition(int lo, int hi) { ctl_jump_on(lo, hi, ctl->fail, 0); }

// A new clause whose first condition starts at lo.
static void ctl_clause(int lo, int hi) {
    ctl->in_cond = true;
    ctl->joins = 0;
    ctl->fail = label_new();
    ctl->body = label_new();
    ctl_condition(lo, hi);
}

static void ctl_open(int kw) {
    BcCtl *c = static_cast<BcCtl *>(bc_arena_alloc(sizeof(BcCtl)));
    c->outer = ctl;
    c->kw = kw;
    c->end = label_new();
    c->entry = nullptr;
    ctl = c;
}

// The loop's entry, when it has one: the jump back to its test that its first arrival takes.
static void ctl_entry(Word pos) {
    if (!ctl->entry) return;
    place(ctl->entry);
    jump(BN_JUMP, ctl->top, BC_NONE, 0, pos);
}

static void ctl_close() {
    if (ctl->fail) place(ctl->fail);
    place(ctl->end);
    ctl = ctl->outer;
}

// The innermost loop, or null.
static BcCtl *ctl_loop() {
    for (BcCtl *c = ctl; c; c = c->outer)
        if (c->kw == KWC_WHILE || c->kw == KWC_REPEAT || c->kw == KWC_FOR) return c;
    return nullptr;
}

// :For v :In a (or :InEach a). The values go into a hidden local of the loop's depth, which
// the loop reads afresh for every item; the counter and the count live in two uslots. Each
// round: a test of the counter, a jump out when it is done, the item assigned to the control
// variables as any assignment of names is.
static void ctl_for(int lo, int hi) {
    const Tok &k = toks[lo];
    int in = -1;
    for (int j = lo + 1; j < hi && in < 0; j++)
        if (toks[j].t == T_RECORD && (toks[j].a == KWC_IN || toks[j].a == KWC_INEACH)) in = j;
    if (in < 0) return ctl_unsupported(k);
    if (in == lo + 1) bc_diag_fatal(EN_SYNTAX, k.pos, u"Expected control variable");
    int depth = 0;
    for (BcCtl *c = ctl; c; c = c->outer)
        if (c->kw == KWC_FOR) depth++;
    if (depth >= BC_MAX_FOR_DEPTH) bc_diag_fatal(EN_NONCE, k.pos, u"Too many nested :For loops");
    bool each = toks[in].a == KWC_INEACH;
    int hidden = unit->names + BC_HIDDEN_FOR + depth;
    BcRef values = ctl_value(in, hi);
    unit->info[hidden] = BCI_LOCAL | BNK_ARRAY;
    local_assign(hidden, values, k.pos);
    BcRef array = bc_ref(name_ref(hidden, k.pos));  // read before the node that uses it
    BcNode *start = bc_node(unit, BN_FORSTART);
    start->right = bc_use(array);
    start->flag = each;
    start->pos = k.pos;
    ctl_open(KWC_FOR);
    ctl->top = ctl->next = label_new();
    place(ctl->top);
    BcNode *cond = bc_node(unit, BN_FORCOND);
    cond->target = start;
    cond->rank = 0;
    jump(BN_CJUMP, ctl->end, bc_ref(cond), 0, k.pos);
    array = bc_ref(name_ref(hidden, k.pos));
    BcNode *item = bc_node(unit, BN_FORITEM);
    item->target = start;
    item->right = bc_use(array);
    item->flag = each;
    item->pos = k.pos;
    int i = in;
    assign(lo + 1, i, bc_ref(item), k.pos);
    if (i != lo + 1) bc_diag_fatal(EN_SYNTAX, k.pos, u"Expected control variable");
}

// A :Select's value lives in a hidden local after ⍺'s. One is enough for nested ones: an
// inner :Select runs only inside a clause, when the outer's tests are over.
static int select_index() { return unit->names + 1; }

// :Case c tests the value ≡ c, :CaseList c tests (⊂value)∊c; a clause not taken goes on to
// the next test.
static void ctl_case(int lo, int hi, bool list) {
    Word pos = toks[lo].pos;
    if (ctl->fail) {
        jump(BN_JUMP, ctl->end, BC_NONE, 0, pos);
        place(ctl->fail);
    }
    ctl->fail = label_new();
    BcRef c = ctl_value(lo, hi);
    BcRef v = bc_ref(name_ref(select_index(), pos));
    BcRef test = list ? apply(apply(BC_NONE, TK_ENCLOSE, v, pos), TK_EPSILON, c, pos)
                      : apply(v, TK_MATCH, c, pos);
    jump(BN_CJUMP, ctl->fail, test, 0, pos);
}

// A statement that starts with a control record.
static void ctl_statement(int lo, int hi) {
    const Tok &k = toks[lo];
    int kw = k.a;
    if (kw == KWC_ANDIF || kw == KWC_ORIF) {
        if (!ctl || !ctl->in_cond || (ctl->joins && ctl->joins != kw)) return ctl_unsupported(k);
        ctl->joins = kw;
        if (kw == KWC_ORIF) {
            jump(BN_JUMP, ctl->body, BC_NONE, 0, k.pos);
            place(ctl->fail);
            ctl->fail = label_new();
        }
        ctl_condition(lo, hi);
        return;
    }
    // The clause's conditions end where its first other statement starts.
    if (ctl && ctl->in_cond) {
        place(ctl->body);
        ctl->in_cond = false;
    }
    switch (kw) {
    case KWC_IF:
        ctl_open(KWC_IF);
        ctl_clause(lo, hi);
        return;
    case KWC_WHILE:
        ctl_open(KWC_WHILE);
        ctl->top = ctl->next = label_new();
        // A loop whose rounds may run on the typed calls' steps comes first to a backward jump
        // to its test (after the loop's own), so that its first round runs typed too.
        if (unit->typed_loops) {
            ctl->entry = label_new();
            jump(BN_JUMP, ctl->entry, BC_NONE, 0, k.pos);
        }
        place(ctl->top);
        ctl_clause(lo, hi);
        return;
    case KWC_REPEAT:
        if (lo + 1 != hi) bc_diag_fatal(EN_SYNTAX, k.pos, u"Junk after keyword");
        ctl_open(KWC_REPEAT);
        ctl->top = label_new();
        ctl->next = label_new();
        place(ctl->top);
        return;
    case KWC_FOR:
        ctl_for(lo, hi);
        return;
    case KWC_SELECT:
        ctl_open(KWC_SELECT);
        unit->info[select_index()] = BCI_LOCAL | BNK_ARRAY;
        local_assign(select_index(), ctl_value(lo, hi), k.pos);
        return;
    case KWC_CASE: case KWC_CASELIST:
        if (!ctl || ctl->kw != KWC_SELECT || ctl->seen_else) return ctl_unsupported(k);
        ctl_case(lo, hi, kw == KWC_CASELIST);
        return;
    case KWC_ELSEIF: case KWC_ELSE:
        if (ctl && ctl->kw == KWC_SELECT && kw == KWC_ELSE) {
            if (ctl->seen_else) return ctl_unsupported(k);
            if (lo + 1 != hi) bc_diag_fatal(EN_SYNTAX, k.pos, u"Junk after keyword");
            ctl->seen_else = true;
            if (ctl->fail) {
                jump(BN_JUMP, ctl->end, BC_NONE, 0, k.pos);
                place(ctl->fail);
                ctl->fail = nullptr;
            }
            return;
        }
        if (!ctl || ctl->kw != KWC_IF || !ctl->fail) return ctl_unsupported(k);
        if (kw == KWC_ELSE && lo + 1 != hi) bc_diag_fatal(EN_SYNTAX, k.pos, u"Junk after keyword");
        jump(BN_JUMP, ctl->end, BC_NONE, 0, k.pos);
        place(ctl->fail);
        ctl->fail = nullptr;
        if (kw == KWC_ELSEIF) ctl_clause(lo, hi);
        return;
    case KWC_ENDIF: case KWC_ENDWHILE: case KWC_ENDREPEAT: case KWC_ENDSELECT: case KWC_ENDFOR:
    case KWC_END: {
        int opens = kw == KWC_ENDIF       ? KWC_IF
                    : kw == KWC_ENDWHILE  ? KWC_WHILE
                    : kw == KWC_ENDSELECT ? KWC_SELECT
                    : kw == KWC_ENDFOR    ? KWC_FOR
                                          : KWC_REPEAT;
        if (!ctl || (kw != KWC_END && ctl->kw != opens)) return ctl_unsupported(k);
        if (lo + 1 != hi) bc_diag_fatal(EN_SYNTAX, k.pos, u"Junk after keyword");
        if (ctl->kw == KWC_REPEAT) place(ctl->next);
        if (ctl->top) jump(BN_JUMP, ctl->top, BC_NONE, 0, k.pos);
        ctl_entry(k.pos);
        ctl_close();
        return;
    }
    case KWC_UNTIL:
        if (!ctl || (ctl->kw != KWC_WHILE && ctl->kw != KWC_REPEAT)) return ctl_unsupported(k);
        if (ctl->kw == KWC_REPEAT) {
            place(ctl->next);
            // Round again while the condition is false.
            ctl_jump_on(lo, hi, ctl->top, 0);
        } else {
            // :While ... :Until: out when true, else to the :While's test.
            ctl_jump_on(lo, hi, ctl->end, 1);
            jump(BN_JUMP, ctl->top, BC_NONE, 0, k.pos);
            ctl_entry(k.pos);
        }
        ctl_close();
        return;
    case KWC_RETURN:
        if (lo + 1 != hi) bc_diag_fatal(EN_SYNTAX, k.pos, u"Junk after keyword");
        jump(BN_JUMP, unit->line_labels[0], BC_NONE, 0, k.pos);
        return;
    case KWC_GOTO: {
        if (lo + 1 == hi) bc_diag_fatal(EN_SYNTAX, k.pos, u"Expected array-valued expression");
        // The interpreter refuses a :GoTo to an empty line number: only a label or a number
        // that cannot be empty is compiled.
        int64_t line;
        Word length;
        const Tok &to = toks[lo + 1];
        bool fixed = lo + 2 == hi &&
                     ((to.t == T_CONST && int_literal(to.a, &line, &length) && length) ||
                      (to.t == T_NAME && (unit->info[to.a] & BCI_KNOWN)));
        if (!fixed) return ctl_unsupported(k);
        branch_statement(lo, hi);
        return;
    }
    case KWC_LEAVE: case KWC_CONTINUE: {
        if (lo + 1 != hi) bc_diag_fatal(EN_SYNTAX, k.pos, u"Junk after keyword");
        BcCtl *loop = ctl_loop();
        if (!loop) return bc_diag(EN_SYNTAX, k.pos, u":Continue or :Leave not inside a loop");
        jump(BN_JUMP, kw == KWC_LEAVE ? loop->end : loop->next, BC_NONE, 0, k.pos);
        return;
    }
    default:
        return ctl_unsupported(k);
    }
}

static void tradfn_statement(int lo, int hi) {
    if (lo >= hi) return;
    const Tok &k = toks[lo];
    // Between :Select and its first :Case only a clause keyword or the end may stand.
    if (ctl && ctl->kw == KWC_SELECT && !ctl->fail && !ctl->seen_else &&
        !(k.t == T_RECORD && (k.a == KWC_CASE || k.a == KWC_CASELIST || k.a == KWC_ELSE ||
                              k.a == KWC_ENDSELECT || k.a == KWC_END)))
        return bc_diag(EN_NONCE, k.pos, u"Statement before the first :Case");
    if (k.t == T_RECORD && !is_open_brace(k)) return ctl_statement(lo, hi);
    if (ctl && ctl->in_cond) {
        place(ctl->body);
        ctl->in_cond = false;
    }
    if (k.t != TK_BRANCH) {
        Phrase p = phrase(lo, hi);
        // A function standing alone is shown by its display form, which the code cannot make.
        if (!p.shy && p.fn) bc_diag(EN_NONCE, k.pos, u"Function shown");
        // A call in parentheses gives a value the statement shows, shy or not.
        bool bare = !(k.t == TK_LPAREN && toks[hi - 1].t == TK_RPAREN &&
                      match_open(lo, hi, TK_LPAREN, TK_RPAREN) == lo);
        if (!p.shy && !p.fn && p.ref) show(p.ref, k.pos, bare);
        return;
    }
    branch_statement(lo, hi);
}

// A statement's value that is neither assigned nor shy is shown in the session, as ⎕← shows
// it. A call's result is not asked for: a function without one shows nothing, and a shy
// result goes back to the caller as not wanted.
static void show(BcRef v, Word pos, bool bare) {
    BcNode *a = bc_node(unit, BN_SVASSIGN);
    a->index = SVN_QUAD;
    a->right = bc_use(v);
    a->pos = pos;
    if (bare && bc_is_node(v) && bc_as_node(v)->kind == BN_APPLY) {
        a->flag = 1;
        bc_as_node(v)->flag |= BC_APPLY_RESULT_OPTIONAL;
    }
}

// → (or :GoTo) at lo and its value.
static void branch_statement(int lo, int hi) {
    const Tok &k = toks[lo];
    if (lo + 1 == hi) {
        bc_diag(EN_NONCE, k.pos, u"Naked branch");
        return;
    }
    int64_t line;
    Word length;
    if (lo + 2 == hi && toks[lo + 1].t == T_CONST && int_literal(toks[lo + 1].a, &line, &length)) {
        if (!length) return;
        if (line < 0 || line >= unit->lines) line = 0;
        jump(BN_JUMP, unit->line_labels[line], BC_NONE, 0, k.pos);
        return;
    }
    if (lo + 2 == hi && toks[lo + 1].t == T_NAME) {
        int n = toks[lo + 1].a;
        if ((unit->info[n] & BCI_KNOWN)) {
            for (int l = 1; l < unit->lines; l++)
                if (unit->line_labels[l]->index == n) {
                    jump(BN_JUMP, unit->line_labels[l], BC_NONE, 0, k.pos);
                    return;
                }
        }
    }
    Phrase p = phrase(lo + 1, hi);
    BcNode *br = bc_node(unit, BN_BRANCH);
    br->right = bc_use(p.ref);
    br->pos = k.pos;
    unit->branches++;
}

static void front_tradfn() {
    Word *fn = ws_ptr(bc.fn.value);
    Word *body = ws_ptr(fn[FNH_BODY]);
    int lines = (int)fn_line_count(body);
    unit->lines = lines;
    unit->line_labels = static_cast<BcNode **>(bc_arena_alloc(sizeof(BcNode *) * (size_t)lines));
    for (int l = 0; l < lines; l++) {
        unit->line_labels[l] = label_new();
        unit->line_labels[l]->index = -1;
    }
    // The header: arguments, results and locals.
    int result = -1, left = -1, right = -1;
    if (fn_header_arity(fn, LR_RIGHT) > 0 || fn_header_arity(fn, LR_RESULT) > 0)
        bc_diag_fatal(EN_NONCE, 0, u"Strand in function header");
    if (fn[2] & FNT_OPERATOR) bc_diag_fatal(EN_NONCE, 0, u"Unknown operands to defined operator");
    Word *t = locals_template_make(fn);
    if (t) {
        // The template is read before anything else allocates, then released.
        LocalRoot tr;
        roots_link(&tr, ws_word(t));
        Word n = t[4];
        for (Word e = 0; e < n; e++) {
            Word *row = ws_ptr(tr.value) + 5 + 3 * e;
            int role = (int)row[2];
            if (role == LR_SYSVAR) {
                Word *sys = ws_ptr(root_slot(RT_SYSNAMES));
                for (int v = 0; v < 32; v++) {
                    if (sys[3 + v] != row[0]) continue;
                    // The error trap finds a localised ⎕TRAP on the state indicator, where
                    // compiled code keeps no localisation.
                    if (v == SVN_TRAP || v == SVN_DMX)
                        bc_diag_name(EN_NONCE, false, 0, u"Unsupported system variable: %ls",
                                     sysname_text(v, 1));
                    unit->sysvar_mask |= 1u << v;
                }
                continue;
            }
            int i = entry_of_symbol(row[0]);
            if (i < 0) continue;
            unit->info[i] = BCI_LOCAL;
            if (role == LR_LABEL) {
                unit->info[i] = BCI_LOCAL | BCI_KNOWN | BNK_ARRAY;
                int64_t l = (int64_t)pk_item_as_double(ws_ptr(row[1]), 0, -1);
                if (l > 0 && l < lines) unit->line_labels[l]->index = i;
            }
            if (role == LR_RESULT) result = i;
            if (role == LR_LEFT) left = i, unit->info[i] |= BNK_ARRAY;
            if (role == LR_RIGHT) right = i, unit->info[i] |= BNK_ARRAY;
        }
        slot_release(&tr.value);
        roots_unlink(&tr);
    }
    unit->omega = bc_node(unit, BN_OMEGA);
    if (right >= 0) local_assign(right, bc_ref(unit->omega), 0);
    if (left >= 0) {
        unit->alpha_index = left;
        unit->alpha = bc_node(unit, BN_ALPHA);
        local_assign(left, bc_ref(unit->alpha), 0);
    }
    ctl = nullptr;
    for (int l = 1; l < lines; l++) {
        place(unit->line_labels[l]);
        body = ws_ptr(ws_ptr(bc.fn.value)[FNH_BODY]);
        TokList line = bc_front_decode(fn_line_end(body, l - 1), fn_line_end(body, l));
        toks = line.t;
        ntoks = line.n;
        int s = 0;
        // A label and its colon.
        for (int j = 0; j < line.n; j++)
            if (line.t[j].t == TK_LABEL_COLON) s = j + 1;
        while (s < line.n) {
            int e = s;
            while (e < line.n && line.t[e].t != TK_DIAMOND) e++;
            tradfn_statement(s, e);
            s = e + 1;
        }
    }
    if (ctl) bc_diag_fatal(EN_NONCE, 0, u"Unclosed control structure");
    place(unit->line_labels[0]);
    fn = ws_ptr(bc.fn.value);
    if (!(fn[2] & FNT_AMBIVALENT)) unit->left_read = false;
    if (result >= 0) {
        if ((unit->info[result] & BCI_KIND) > BNK_ARRAY)
            bc_diag_fatal(EN_NONCE, 0, u"Function returning function");
        ret(bc_ref(name_ref(result, 0)), (int)((fn[2] & FNT_SHY) != 0), result);
    } else {
        ret(BC_NONE, 0);
    }
}

// Whether a :While loop of the tradfn being compiled divides and runs its rounds on the typed calls'
// steps, which read and write the names in the symbol table.
static bool tradfn_typed_loops() {
    Word *fn = ws_ptr(bc.fn.value);
    Word line = fn[FNH_BODY], names = fn[FNH_NAMES];
    for (Word l = 1; l < fn_line_count(ws_ptr(line)); l++) {
        int link = ctrl_while_record(line, l);
        if (link >= 0 && ctrl_typed_loop_planned(line, names, link)) return true;
    }
    return false;
}

void bc_front_scope(BcUnit *u) {
    unit = u;
    u->calls_out = unit_calls_out();
    if (u->typed_loops) return names_in_symbols();
    if (!u->calls_out) return;
    if (!(u->class_word & FCW_DFN)) return names_in_symbols();
    for (int i = 0; i < u->names; i++)
        if ((u->info[i] & (BCI_LOCAL | BCI_KNOWN)) == BCI_LOCAL)
            return bc_diag(EN_NONCE, 0, u"Local name in a dfn that calls other functions");
}

void bc_front_end(BcUnit *u) {
    unit = u;
    in_dfn = (u->class_word & FCW_DFN) != 0;
    u->typed_loops = !in_dfn && !u->outer && tradfn_typed_loops();
    if (in_dfn) front_dfn();
    else front_tradfn();
}
