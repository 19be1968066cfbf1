// Typed calls: pure scalar dfns run on the numbers themselves.
//
// Plan: a dfn qualifies when its body is built only of ⍵, ⍺ (given, or defaulted by ⍺←),
// numeric scalar constants, the scalar primitives modelled below, parentheses, guards,
// statements, assignments of its own locals (read only after an assignment that surely ran),
// calls of itself by ∇, and names of its space it reads or updates by name f←R (globals: names
// it never assigns plainly, in a dfn not written inside another, holding simple numeric
// scalars in plain variables never localised, not in compiled dfns). Such a body has no
// effect but its result and its globals' values, which the run keeps to itself and gives the
// names only when it finishes (so an abandoned run changed nothing), so a call of it with
// simple numeric scalar arguments may run here: the body is translated once into steps of a
// small stack machine (its plan, kept in a cache outside the workspace, keyed by the token
// block and body start and checked against a copy of the body's token bytes), and a run works
// on values that are a type word, the bits of a number and the identity of the block the
// interpreter would hold (the argument's, a constant's, a shared Boolean, or a box of its own),
// recursing on its own stack. Each primitive gives exactly what the interpreter's scalar
// handlers give for two simple scalars (scalar/scalarscalar.cpp, scalar/arith.cpp): value,
// element type, widening on overflow, x−x on one block, X±1 with the shared 1 in X's own type,
// the shared Booleans of comparisons; with a Boolean in + − ×, and for | and ÷ (which have no
// scalar fast path), what the engine's kernels give (typed_widening's KERNELS rule,
// typed_int_pair). Anything else there (another type pair, a double result under ⎕FR 1287, a
// domain error, a zero divisor) abandons the run. A call whose result is its caller's result
// (a tail call) runs in its caller's frame, so a loop written as tail calls has no depth limit.
//
// A run is abandoned whole (nothing has changed) at anything it does not serve: an error, a
// pair of types or an overflow it does not model, a recursion deeper than its stack, an
// interrupt (looked at every few thousand calls). The call then
// takes the interpreter's path from its start, so errors, the state indicator and suspension
// are exactly the interpreter's. After an abandoned run the next calls of the dfn are passed
// over, as many as a sixteenth of the calls the run made, so that the interpreter's own
// recursion into the same dfn does not try again at every level. A run never runs out of workspace (it takes none):
// a recursion deeper than the workspace holds frames for gives its result where the
// interpreter's path ends in WS FULL, up to the run's own depth limit.
//
// Not served (the interpreter's path as before): operators, per-item calls of an operator,
// stops, the tracer, the profiler, the primitive monitor, several APL threads, pending
// triggers, destructors, retractions or deferred callbacks; calls of the dfn by its name;
// arguments of other types (int64, complex, decimal), and int64 results.
#include "core/dfn/dfn_typed.h"

#include "bytecode/bc.h"

#include <cmath>
#include <cstdlib>
#include <cstring>

#include "core/defn.h"
#include "core/dfn/dfn.h"
#include "core/parse.h"
#include "core/parseint.h"
#include "core/tokens/tokens.h"
#include "gui/events/deferred.h"
#include "memory/acc.h"
#include "memory/util.h"
#include "names/ns.h"
#include "names/symtab.h"
#include "operators/op.h"
#include "partners/sv.h"
#include "scalar/sf.h"
#include "sysfns/profile.h"
#include "threads/thread_table.h"

uint64_t dfn_typed_runs, dfn_typed_abandoned, dfn_typed_power_rounds;

// ---- Plans ----
//
// A step names its operands (the left and right of a dyadic function, the right of the rest):
// a value waiting on the stack, a slot of the running call (⍵, ⍺, a local) or a constant; a
// step that makes a value puts it on the stack. The stack holds only what is waiting for a
// function: an atom is read where it lies when its function runs. The body's code runs
// straight on but for jumps to a statement's start, where the stack is empty, so every place
// on the stack is known when the plan is made: once translated, a step names its operands and
// its result by their places in the call's frame (its slots, then its stack), or a constant's
// number with PLACE_CONST, and a call's frame begins at its result's place.

enum TypedOp : uint8_t {
    TO_STORE,          // slot a := R (popped from the stack when it lies there)
    TO_ADD, TO_SUB, TO_MUL,
    TO_RESIDUE, TO_DIVIDE,
    TO_COMPARE,        // code: the comparison's token code
    TO_COMPARE_JUMP,   // the comparison, not pushed: false goes to step a
    TO_NEGATE, TO_MAGNITUDE,
    TO_CALL1, TO_CALL2,  // code 1: a tail call (its result is the call's own result)
    TO_GUARD,          // R false: go to step a
    TO_RETURN,         // R is the call's result
    TO_ALPHA_GIVEN,    // ⍺ given: go to step a
    // global a := global a f R, f the arithmetic step `code` (TO_ADD … TO_DIVIDE); placed, a is
    // its place among the constants
    TO_UPDATE_GLOBAL,
    TO_JUMP,           // go to step a (loops)
    TO_ROUND,          // a loop's round ends: kept, then go to step a
    TO_EXIT,           // the loop's test said stop
    TO_TEST,           // f⍣g's test: R a Boolean, 0 goes to step a, 1 on (else the run stops)
};
enum TypedRefKind : uint8_t { R_STACK, R_SLOT, R_CONST, R_GLOBAL };
struct TypedRef {
    uint8_t kind;
    uint16_t index;
};
struct TypedStep {
    uint8_t op, code, lk, rk;  // lk, rk: TypedRefKind of the operands (while translating)
    uint16_t li, ri, a, dst;   // placed: the operands' and the result's places
};
const uint16_t PLACE_CONST = 0x8000;

const int TYPED_MAX_STEPS = 400, TYPED_MAX_CONSTS = 48, TYPED_MAX_SLOTS = 32, TYPED_MAX_TOKENS = 600;
const int TYPED_MAX_GLOBALS = 4;
const int TYPED_POWER_GLOBALS = 2 * TYPED_MAX_GLOBALS;  // of f⍣g's two operands together

struct TypedPowerPlan;
struct TypedPlan {
    Word line, body;       // the key: token block and body start
    uint64_t serial;       // which plan this is, apart from every plan made before
    TypedPowerPlan *power;  // f⍣g with this dfn as f: the rounds' plan as last made (for one g)
    Word from, to;         // the body's token bytes (block offsets), kept in `bytes`
    uint8_t *bytes;
    bool ok;               // the body qualifies
    uint16_t slots;        // ⍵, ⍺, then the locals
    uint16_t temps;        // the most values a body holds besides its slots
    uint32_t skip;         // calls to pass over after an abandoned run
    uint64_t used;         // when it was last looked up (the pair's older plan makes room)
    uint16_t consts, steps;
    uint16_t const_index[TYPED_MAX_CONSTS];  // name-list entries
    uint16_t globals;                        // names of the dfn's space it reads or updates
    uint16_t global_index[TYPED_MAX_GLOBALS];  // name-list entries; their values follow the constants
    TypedStep step[TYPED_MAX_STEPS];
};

// A number as a run holds it: its box's type word (0: none, an ⍺ not given), its bits (an
// integer sign-extended, a double's pattern) and the block it is (even) or an odd number
// naming a box of its own.
struct TypedValue {
    Word tw, bits, id;
};
static inline int typed_type(const TypedValue &v) { return (int)(v.tw >> 8 & 15); }

// The value of a simple numeric scalar of a served type (Boolean, int8, int16, int32, double).
static bool typed_scalar(Word v, TypedValue *out) {
    if (!pi_is_block(v)) return false;
    Word *p = ws_ptr(v);
    if (ws_kind(p) != BK_SIMPLE || ws_rank(p) != 0) return false;
    int t = ws_elem_type(p);
    const void *d = ws_array_data(p);
    Word bits;
    switch (t) {
    case ET_BOOL: bits = *static_cast<const uint8_t *>(d) >> 7; break;
    case ET_INT8: bits = *static_cast<const int8_t *>(d); break;
    case ET_INT16: bits = *static_cast<const int16_t *>(d); break;
    case ET_INT32: bits = *static_cast<const int32_t *>(d); break;
    case ET_DOUBLE: memcpy(&bits, d, sizeof bits); break;
    default: return false;
    }
    *out = TypedValue{p[2], bits, v};
    return true;
}

// ---- Translation ----

enum TypedKind { K_OMEGA, K_ALPHA, K_DEL, K_CONST, K_NAME, K_FN, K_LPAREN, K_RPAREN, K_ASSIGN,
                 K_GUARD, K_SEP, K_DEFAULT,
                 K_LINE, K_KEYWORD };  // a defined function's loop: a line's start, a control keyword
struct TypedTok {
    int kind, a;
};

struct TypedBuild {
    TypedPlan *p;
    Word names;            // the name list, for the constants
    TypedTok tok[TYPED_MAX_TOKENS];
    int ntok;
    int local_name[TYPED_MAX_SLOTS];  // name-list index of slot k (from 2; scratch slots negative)
    uint32_t assigned;     // bit k: slot k surely holds a value here
    bool nested;           // the dfn is written inside another: its names may be that one's locals
    int body_at;           // a loop's: the step after its test
    bool fail;
};

static bool typed_fn_token(int t) {
    return (t >= TK_PLUS && t <= TK_DIVIDE) || t == TK_STILE || (t >= TK_LESS && t <= TK_NOT_EQUAL);
}

// The body's tokens from the byte after `from` to `last`, in text order; false for any token
// outside the qualifying set.
static bool typed_decode(TypedBuild *b, const uint8_t *bytes, Word from, Word last, int depth) {
    int n = 0;
    for (Word p = last; p > from;) {
        const uint8_t *c = bytes + p;
        int len = tok_length_back(c);
        if (len <= 0 || (Word)len > p - from) return false;
        p -= len;
        int t = c[0];
        TypedTok k{-1, 0};
        if (t >= TOKEN_FIRST_NAME) {
            k = {K_NAME, t - TOKEN_FIRST_NAME};
        } else {
            switch (t) {
            case TK_ESCAPE: {
                int letter = c[-3], index = c[-2] << 8 | c[-1];
                if (letter == TOKEN_ESC_BLANKS) continue;
                if (letter == TOKEN_ESC_NAME) k = {K_NAME, index};
                else if (letter == TOKEN_ESC_CONST) k = {K_CONST, index};
                else return false;
                break;
            }
            case TK_CONST: k = {K_CONST, c[-1]}; break;
            case TK_SELF:
                if (depth < 0) return false;
                if (c[-1] == TK_SELF_ALPHA) k.kind = K_ALPHA;
                else if (c[-1] == TK_SELF_OMEGA) k.kind = K_OMEGA;
                else if (c[-1] == TK_SELF_DEL) k.kind = K_DEL;
                else return false;
                break;
            case TK_CONTROL:
                if (depth < 0) {  // a defined function's lines: its control keywords
                    if (c[-1] > CTL_KEYWORD_LAST || (c[-1] > CTL_KEYWORD_LAST_LOW && c[-1] < CTL_KEYWORD_FIRST_HIGH))
                        return false;
                    k = {K_KEYWORD, c[-1]};
                    break;
                }
                if (c[-4] != depth) return false;  // a dfn written inside
                if (c[-1] == CTL_GUARD) k.kind = K_GUARD;
                else if (c[-1] == CTL_DFN_DIAMOND || c[-1] == CTL_DFN_LINE_END) k.kind = K_SEP;
                else if (c[-1] == CTL_DEFAULT_ALPHA) k.kind = K_DEFAULT;
                else return false;
                break;
            case TK_LINE_START:
                if (depth >= 0) continue;
                k.kind = K_LINE;
                break;
            case TK_DIAMOND:
                if (depth >= 0) return false;
                k.kind = K_SEP;
                break;
            case TK_COMMENT: case TK_BLANKS: continue;
            case TK_LPAREN: k.kind = K_LPAREN; break;
            case TK_RPAREN: k.kind = K_RPAREN; break;
            case TK_ASSIGN: k.kind = K_ASSIGN; break;
            default:
                if (!typed_fn_token(t)) return false;
                k = {K_FN, t};
            }
        }
        if (n == TYPED_MAX_TOKENS) return false;
        b->tok[n++] = k;
    }
    for (int i = 0, j = n - 1; i < j; i++, j--) std::swap(b->tok[i], b->tok[j]);
    b->ntok = n;
    return true;
}

// Appends a step; answers its index.
static int typed_emit(TypedBuild *b, TypedOp op, int code, TypedRef l, TypedRef r, int a) {
    TypedPlan *p = b->p;
    if (p->steps == TYPED_MAX_STEPS) {
        b->fail = true;
        return 0;
    }
    p->step[p->steps] = TypedStep{op, (uint8_t)code, l.kind, r.kind, l.index, r.index, (uint16_t)a, 0};
    return p->steps++;
}

const TypedRef TYPED_STACK = {R_STACK, 0};

static bool typed_has_left(int op) {
    return (op >= TO_ADD && op <= TO_COMPARE_JUMP) || op == TO_CALL2 || op == TO_UPDATE_GLOBAL;
}
static bool typed_jumps(int op) {
    return op == TO_GUARD || op == TO_COMPARE_JUMP || op == TO_ALPHA_GIVEN || op == TO_JUMP || op == TO_ROUND ||
           op == TO_TEST;
}
static bool typed_pushes(int op) {
    return (op >= TO_ADD && op <= TO_COMPARE) || op == TO_NEGATE || op == TO_MAGNITUDE || op == TO_CALL1 ||
           op == TO_CALL2;
}

// A call whose result the next step returns is a tail call: it runs in its caller's frame.
static void typed_mark_tail_calls(TypedPlan *p) {
    for (int i = 0; i + 1 < p->steps; i++) {
        TypedStep &s = p->step[i];
        const TypedStep &n = p->step[i + 1];
        if ((s.op == TO_CALL1 || s.op == TO_CALL2) && n.op == TO_RETURN && n.rk == R_STACK) s.code = 1;
    }
}

// The places of the steps' operands and results (see above), and the most values the stack
// holds at once.
//
// A step that makes a value the next step stores into a slot (n←n÷2) puts it into the slot
// itself, and the store goes: one step and one copy fewer a statement. No jump lands on such a
// store (jumps go to a statement's start, where the stack is empty; the store pops its value
// from it), and whatever the store leaves is read from the slot. *at (when given) is a step
// index to keep, moved as the steps move.
static void typed_place(TypedPlan *p, int *at = nullptr) {
    int depth = 0;
    auto place = [&](uint8_t kind, uint16_t index) -> uint16_t {
        if (kind == R_STACK) return (uint16_t)(p->slots + --depth);
        if (kind == R_GLOBAL) return (uint16_t)(PLACE_CONST | (p->consts + index));
        return kind == R_CONST ? (uint16_t)(PLACE_CONST | index) : index;
    };
    uint16_t moved[TYPED_MAX_STEPS + 1];
    int n = 0;
    for (int i = 0; i < p->steps; i++) {
        moved[i] = (uint16_t)n;
        TypedStep s = p->step[i];
        if (s.op == TO_UPDATE_GLOBAL) s.a = (uint16_t)(p->consts + s.a);
        if (typed_has_left(s.op)) s.li = place(s.lk, s.li);
        if (s.op != TO_ALPHA_GIVEN && s.op < TO_JUMP) s.ri = place(s.rk, s.ri);  // loop steps take no operand
        bool call = s.op == TO_CALL1 || s.op == TO_CALL2;  // a call's frame begins at its result's place
        if (!call && typed_pushes(s.op) && i + 1 < p->steps && p->step[i + 1].op == TO_STORE &&
            p->step[i + 1].rk == R_STACK) {
            s.dst = p->step[i + 1].a;
            p->step[n++] = s;
            moved[++i] = (uint16_t)n;
            continue;
        }
        if (typed_pushes(s.op)) {
            s.dst = (uint16_t)(p->slots + depth++);
            if (depth > p->temps) p->temps = (uint16_t)depth;
        }
        if (s.op == TO_RETURN) depth = 0;
        p->step[n++] = s;
    }
    moved[p->steps] = (uint16_t)n;
    p->steps = (uint16_t)n;
    for (int i = 0; i < n; i++) {
        TypedStep &s = p->step[i];
        if (typed_jumps(s.op)) s.a = moved[s.a];
    }
    if (at) *at = moved[*at];
}

// The slot of local name i; made when `make`, else -1 when the name is no local.
static int typed_local(TypedBuild *b, int i, bool make) {
    for (int k = 2; k < b->p->slots; k++)
        if (b->local_name[k] == i) return k;
    if (!make) return -1;
    if (b->p->slots == TYPED_MAX_SLOTS) {
        b->fail = true;
        return -1;
    }
    b->local_name[b->p->slots] = i;
    return b->p->slots++;
}

// Name-list entry i's value when it is a constant the run serves.
static bool typed_const_value(Word names, int i, TypedValue *v) {
    Word *nl = ws_ptr(names);
    if (i >= (int)((nl[2] >> 4) & 0xFFF) || !pi_is_block(nl[3 + i])) return false;
    return typed_scalar(ws_ptr(nl[3 + i])[SYM_VALUE], v);
}

// Whether name-list entry i is the name of a plain assignment in the body (a local).
static bool typed_local_target(const TypedBuild *b, int i) {
    for (int k = 0; k + 1 < b->ntok; k++)
        if (b->tok[k].kind == K_NAME && b->tok[k].a == i && b->tok[k + 1].kind == K_ASSIGN) return true;
    return false;
}

// The global of name-list entry i (made on first sight), for a name the body never assigns
// plainly; fails for a dfn written inside another or past TYPED_MAX_GLOBALS.
static TypedRef typed_global(TypedBuild *b, int i) {
    TypedPlan *p = b->p;
    if (b->nested || typed_local_target(b, i)) {
        b->fail = true;
        return TYPED_STACK;
    }
    for (int g = 0; g < p->globals; g++)
        if (p->global_index[g] == i) return TypedRef{R_GLOBAL, (uint16_t)g};
    if (p->globals == TYPED_MAX_GLOBALS) {
        b->fail = true;
        return TYPED_STACK;
    }
    p->global_index[p->globals] = (uint16_t)i;
    return TypedRef{R_GLOBAL, p->globals++};
}

// The value of name i where a statement reads it: a local surely assigned, or a global.
static TypedRef typed_name(TypedBuild *b, int i) {
    int s = typed_local(b, i, false);
    if (s >= 0) {
        if (b->assigned >> s & 1) return TypedRef{R_SLOT, (uint16_t)s};
        b->fail = true;  // not surely assigned here
        return TYPED_STACK;
    }
    return typed_global(b, i);
}

static bool typed_value_end(int kind) {
    return kind == K_OMEGA || kind == K_ALPHA || kind == K_CONST || kind == K_NAME || kind == K_RPAREN;
}

static TypedRef typed_expr(TypedBuild *b, int lo, int hi, bool *assign);

// The value whose last token is i (one of typed_value_end's): an atom is named where it lies,
// an expression in parentheses is worked out; *left: the index of the token left of it.
static TypedRef typed_operand(TypedBuild *b, int lo, int i, int *left) {
    const TypedTok &k = b->tok[i];
    *left = i - 1;
    switch (k.kind) {
    case K_OMEGA: return TypedRef{R_SLOT, 0};
    case K_ALPHA: return TypedRef{R_SLOT, 1};
    case K_CONST: {
        TypedValue v;
        if (!typed_const_value(b->names, k.a, &v) || b->p->consts == TYPED_MAX_CONSTS) break;
        b->p->const_index[b->p->consts] = (uint16_t)k.a;
        return TypedRef{R_CONST, b->p->consts++};
    }
    case K_NAME: {
        TypedRef r = typed_name(b, k.a);
        if (b->fail) break;
        return r;
    }
    case K_RPAREN: {
        int nest = 0, o = i - 1;
        for (; o >= lo; o--) {
            if (b->tok[o].kind == K_RPAREN) nest++;
            else if (b->tok[o].kind == K_LPAREN && nest-- == 0) break;
        }
        if (o < lo) break;
        bool assign;
        TypedRef r = typed_expr(b, o + 1, i, &assign);
        *left = o - 1;
        return r;
    }
    default: break;
    }
    b->fail = true;
    return TYPED_STACK;
}

// A right operand named where it lies (r) whose left operand's steps begin at step `at`: a
// slot that those steps assign is read before them, as the interpreter reads it (a store
// step moves the slot's value to the stack first, at `at`).
static TypedRef typed_right_first(TypedBuild *b, TypedRef r, int at) {
    if (r.kind != R_SLOT && r.kind != R_GLOBAL) return r;
    bool stored = false;
    int store = r.kind == R_SLOT ? TO_STORE : TO_UPDATE_GLOBAL;
    for (int i = at; i < b->p->steps; i++)
        stored |= b->p->step[i].op == store && b->p->step[i].a == r.index;
    if (!stored) return r;
    TypedPlan *p = b->p;
    if (p->steps == TYPED_MAX_STEPS) {
        b->fail = true;
        return r;
    }
    memmove(&p->step[at + 1], &p->step[at], (size_t)(p->steps - at) * sizeof(TypedStep));
    p->steps++;
    // The value itself, kept in a scratch slot of its own (another right operand read before
    // the same steps has one too) and read back.
    int scratch = typed_local(b, -1 - p->slots, true);
    p->step[at] = TypedStep{TO_STORE, 0, R_STACK, r.kind, 0, r.index, (uint16_t)scratch, 0};
    return TypedRef{R_SLOT, (uint16_t)scratch};
}

// The steps of the expression lo..hi-1 (run right to left); answers where its value lies, and
// in *assign whether its last step is an assignment (its value shy).
static TypedRef typed_expr(TypedBuild *b, int lo, int hi, bool *assign) {
    *assign = false;
    if (lo >= hi || !typed_value_end(b->tok[hi - 1].kind)) {
        b->fail = true;
        return TYPED_STACK;
    }
    int i;
    TypedRef r = typed_operand(b, lo, hi - 1, &i);
    while (i >= lo && !b->fail) {
        const TypedTok &k = b->tok[i];
        if (k.kind == K_ASSIGN && i - 2 >= lo && b->tok[i - 1].kind == K_FN && b->tok[i - 2].kind == K_NAME) {
            // name f←R: name←name f R, the name a local surely assigned or a global; its value is
            // R, kept in a scratch slot when it waits on the stack or is the name itself.
            int f = b->tok[i - 1].a, n = b->tok[i - 2].a;
            if (f > TK_DIVIDE && f != TK_STILE) break;
            TypedRef v = typed_name(b, n);
            if (b->fail) break;
            if (r.kind == R_STACK || (r.kind == v.kind && r.index == v.index)) {
                int scratch = typed_local(b, -1 - b->p->slots, true);
                if (scratch < 0) break;
                typed_emit(b, TO_STORE, 0, TYPED_STACK, r, scratch);
                r = TypedRef{R_SLOT, (uint16_t)scratch};
            }
            TypedOp op = f == TK_PLUS ? TO_ADD : f == TK_MINUS ? TO_SUB : f == TK_TIMES ? TO_MUL
                       : f == TK_DIVIDE ? TO_DIVIDE : TO_RESIDUE;
            if (v.kind == R_SLOT) {
                typed_emit(b, op, 0, v, r, 0);
                typed_emit(b, TO_STORE, 0, TYPED_STACK, TYPED_STACK, v.index);
            } else {
                typed_emit(b, TO_UPDATE_GLOBAL, op, v, r, v.index);  // one step: the usual count g+←1
            }
            *assign = true;
            i -= 3;
            continue;
        }
        if (k.kind == K_ASSIGN) {
            if (i == lo || b->tok[i - 1].kind != K_NAME) break;
            int s = typed_local(b, b->tok[i - 1].a, true);
            if (s < 0) break;
            typed_emit(b, TO_STORE, 0, TYPED_STACK, r, s);
            b->assigned |= 1u << s;
            r = TypedRef{R_SLOT, (uint16_t)s};
            *assign = true;
            i -= 2;
            continue;
        }
        if (k.kind != K_FN && k.kind != K_DEL) break;
        int j = i - 1, at = b->p->steps;
        bool dyadic = j >= lo && typed_value_end(b->tok[j].kind);
        TypedRef l = TYPED_STACK;
        if (dyadic) {
            l = typed_operand(b, lo, j, &j);
            r = typed_right_first(b, r, at);
        }
        if (k.kind == K_DEL) {
            typed_emit(b, dyadic ? TO_CALL2 : TO_CALL1, 0, l, r, 0);
        } else if (!dyadic) {
            if (k.a == TK_MINUS) typed_emit(b, TO_NEGATE, 0, l, r, 0);
            else if (k.a == TK_STILE) typed_emit(b, TO_MAGNITUDE, 0, l, r, 0);
            else break;
        } else if (k.a >= TK_LESS) {
            typed_emit(b, TO_COMPARE, k.a, l, r, 0);
        } else {
            typed_emit(b, k.a == TK_PLUS ? TO_ADD : k.a == TK_MINUS ? TO_SUB : k.a == TK_TIMES ? TO_MUL
                          : k.a == TK_DIVIDE ? TO_DIVIDE : TO_RESIDUE, 0, l, r, 0);
        }
        r = TYPED_STACK;
        *assign = false;
        i = j;
    }
    if (i >= lo) b->fail = true;
    return r;
}

// The steps of the body's statements; false when it does not qualify.
static bool typed_body(TypedBuild *b) {
    const TypedTok *t = b->tok;
    int n = b->ntok;
    bool assign;
    for (int s = 0; s < n && !b->fail;) {
        int e = s;
        while (e < n && t[e].kind != K_SEP) e++;
        bool last = true;
        for (int j = e; j < n && last; j++) last = t[j].kind == K_SEP;
        int guard = -1;
        for (int j = s; j < e; j++) {
            if (t[j].kind == K_GUARD) {
                if (guard >= 0) return false;
                guard = j;
            }
            if (t[j].kind == K_DEFAULT && j != s) return false;
        }
        if (s == e) {
        } else if (t[s].kind == K_DEFAULT) {
            if (guard >= 0) return false;
            int skip = typed_emit(b, TO_ALPHA_GIVEN, 0, TYPED_STACK, TypedRef{R_SLOT, 1}, 0);
            uint32_t before = b->assigned;
            TypedRef v = typed_expr(b, s + 1, e, &assign);
            if (assign) return false;
            typed_emit(b, TO_STORE, 0, TYPED_STACK, v, 1);
            b->p->step[skip].a = b->p->steps;
            b->assigned = before;
        } else if (guard >= 0) {
            if (guard == s || guard + 1 == e) return false;
            TypedRef c = typed_expr(b, s, guard, &assign);
            if (assign) return false;
            TypedPlan *p = b->p;
            int skip;
            if (c.kind == R_STACK && p->steps && p->step[p->steps - 1].op == TO_COMPARE) {
                skip = p->steps - 1;  // the comparison tested where it is made
                p->step[skip].op = TO_COMPARE_JUMP;
            } else {
                skip = typed_emit(b, TO_GUARD, 0, TYPED_STACK, c, 0);
            }
            uint32_t before = b->assigned;
            TypedRef v = typed_expr(b, guard + 1, e, &assign);
            if (assign) return false;  // a shy result
            typed_emit(b, TO_RETURN, 0, TYPED_STACK, v, 0);
            p->step[skip].a = p->steps;
            b->assigned = before;
        } else {
            TypedRef v = typed_expr(b, s, e, &assign);
            if (!assign) {
                typed_emit(b, TO_RETURN, 0, TYPED_STACK, v, 0);
                return !b->fail;  // what follows never runs
            }
            if (last) return false;  // the last statement's assignment: a shy result
        }
        s = e + 1;
    }
    return false;  // no statement surely gives the result
}

// A new plan for dfn d (ok false when it does not qualify), or null when there is no memory.
static TypedPlan *typed_plan_new(const Word *d) {
    static uint64_t serials;
    TypedPlan *p = static_cast<TypedPlan *>(calloc(1, sizeof(TypedPlan)));
    if (!p) return nullptr;
    p->serial = ++serials;
    p->line = d[DFN_LINE];
    p->body = d[DFN_BODY_START];
    p->slots = 2;
    const uint8_t *bytes = reinterpret_cast<const uint8_t *>(ws_ptr(d[DFN_LINE]));
    Word close = dfn_closing_record(d);
    if (!close || close < 6) return p;
    Word open = tok_u16_hilo(bytes + close - 2);
    if (open < 3 || open >= close) return p;
    // The bytes from the open brace's record to the close brace's.
    p->from = open - 3;
    p->to = close + 1;
    p->bytes = static_cast<uint8_t *>(malloc(p->to - p->from + 1));
    if (!p->bytes) return p;
    memcpy(p->bytes, bytes + p->from, p->to - p->from + 1);
    TypedBuild *b = static_cast<TypedBuild *>(calloc(1, sizeof(TypedBuild)));
    if (!b) return p;
    b->p = p;
    b->names = d[DFN_NAMES];
    b->assigned = 3;  // ⍵ and ⍺ (an ⍺ not given is found at run time)
    b->nested = bytes[close - 3] != 0;
    if (pi_is_block(b->names) && typed_decode(b, bytes, open + 1, close - 4, bytes[close - 3])) {
        p->ok = typed_body(b) && !b->fail;
        typed_mark_tail_calls(p);
        typed_place(p);
    }
    free(b);
    return p;
}

// ---- Loops of defined functions ----
//
// A :While loop whose lines hold only statements name←R and name f←R (⋄ between them) and
// :If/:Else/:EndIf blocks of them, with scalar tests, is translated into the same steps: its
// names are the slots (read from their symbols when a run starts), the :While test and each
// :If test jump when false, the end of the body ends a round (TO_ROUND, back to the test),
// and the test's false leaves the loop (TO_EXIT).

// The condition lo..hi-1 as a jump when false; answers the step that jumps (its target set
// later), -1 when it does not qualify.
static int typed_condition(TypedBuild *b, int lo, int hi) {
    bool assign;
    TypedRef c = typed_expr(b, lo, hi, &assign);
    TypedPlan *p = b->p;
    if (b->fail || assign) return -1;
    if (c.kind == R_STACK && p->steps && p->step[p->steps - 1].op == TO_COMPARE) {
        p->step[p->steps - 1].op = TO_COMPARE_JUMP;
        return p->steps - 1;
    }
    return typed_emit(b, TO_GUARD, 0, TYPED_STACK, c, 0);
}

// The end of the line starting at token i (the next line's start, or the end).
static int typed_line_end(const TypedBuild *b, int i) {
    int e = i + 1;
    while (e < b->ntok && b->tok[e].kind != K_LINE) e++;
    return e;
}

// The lines from token *at (a line's start) up to one that starts with a keyword other than
// :If: statements, and :If blocks translated whole; *at is left at that line.
static bool typed_loop_lines(TypedBuild *b, int *at) {
    const TypedTok *t = b->tok;
    for (int i = *at; i < b->ntok && !b->fail;) {
        int e = typed_line_end(b, i);
        if (i + 1 < e && t[i + 1].kind == K_KEYWORD) {
            if (t[i + 1].a != 0) {  // not :If: the caller's
                *at = i;
                return true;
            }
            int skip = typed_condition(b, i + 2, e);  // :If test
            if (skip < 0) return false;
            int k = e;
            if (!typed_loop_lines(b, &k) || k >= b->ntok) return false;
            int code = t[k + 1].a, after = -1;
            if (code == 4) {  // :Else
                if (typed_line_end(b, k) != k + 2) return false;
                after = typed_emit(b, TO_JUMP, 0, TYPED_STACK, TYPED_STACK, 0);
                b->p->step[skip].a = b->p->steps;
                k += 2;
                if (!typed_loop_lines(b, &k) || k >= b->ntok) return false;
                code = t[k + 1].a;
            } else {
                b->p->step[skip].a = b->p->steps;
            }
            if ((code != 5 && code != 19) || typed_line_end(b, k) != k + 2) return false;  // :EndIf
            if (after >= 0) b->p->step[after].a = b->p->steps;
            i = k + 2;
            continue;
        }
        // Statements: each an assignment (a value would be displayed).
        for (int s0 = i + 1, s1; s0 < e; s0 = s1 + 1) {
            for (s1 = s0; s1 < e && t[s1].kind != K_SEP;) s1++;
            bool assign;
            typed_expr(b, s0, s1, &assign);
            if (b->fail || !assign) return false;
        }
        i = e;
    }
    *at = b->ntok;
    return !b->fail;
}

// The loop's steps: the :While test, the lines, the round's end and the exit.
static bool typed_loop_body(TypedBuild *b) {
    const TypedTok *t = b->tok;
    if (b->ntok < 4 || t[0].kind != K_LINE || t[1].kind != K_KEYWORD || t[1].a != 6) return false;
    int e = typed_line_end(b, 0);
    int exit = typed_condition(b, 2, e);
    if (exit < 0) return false;
    b->body_at = b->p->steps;
    int k = e;
    if (!typed_loop_lines(b, &k) || k >= b->ntok) return false;
    if ((t[k + 1].a != 7 && t[k + 1].a != 19) || typed_line_end(b, k) != b->ntok || k + 2 != b->ntok) return false;
    typed_emit(b, TO_ROUND, 0, TYPED_STACK, TYPED_STACK, 0);
    b->p->step[exit].a = b->p->steps;
    typed_emit(b, TO_EXIT, 0, TYPED_STACK, TYPED_STACK, 0);
    return !b->fail;
}

// Whether plan p's steps are all of a loop's kind (typed_loop_rounds runs them).
static bool typed_loop_steps_only(const TypedPlan *p) {
    for (int i = 0; i < p->steps; i++) {
        int op = p->step[i].op;
        if (op == TO_CALL1 || op == TO_CALL2 || op == TO_RETURN || op == TO_ALPHA_GIVEN || op == TO_UPDATE_GLOBAL)
            return false;
    }
    return true;
}

struct TypedQuickStep;
static TypedQuickStep *typed_quick_new(int n);
static void typed_power_plan_free(TypedPowerPlan *pp);
struct DfnTypedLoop {
    TypedPlan plan;
    int name_of[TYPED_MAX_SLOTS];  // slot k's name-list entry (from 2; -1 a scratch slot)
    int body_at;                   // the step after the :While test
    // When every step is a loop's, typed_loop_rounds runs them on these, one a step: what each
    // step's last run took from its operands' types stays for the next run.
    TypedQuickStep *quick;
};

DfnTypedLoop *dfn_typed_loop_new(const uint8_t *bytes, Word from, Word last, Word names) {
    DfnTypedLoop *l = static_cast<DfnTypedLoop *>(calloc(1, sizeof(DfnTypedLoop)));
    TypedBuild *b = static_cast<TypedBuild *>(calloc(1, sizeof(TypedBuild)));
    bool ok = false;
    if (l && b && pi_is_block(names)) {
        TypedPlan *p = &l->plan;
        p->slots = 2;
        b->p = p;
        b->names = names;
        b->nested = true;  // every name is a slot: none is a global
        if (typed_decode(b, bytes, from, last, -1)) {
            // Every name the loop reads or writes is a slot; a name read before a round wrote
            // it holds its value from the start.
            for (int i = 0; i < b->ntok; i++)
                if (b->tok[i].kind == K_NAME) typed_local(b, b->tok[i].a, true);
            b->assigned = ~0u;
            ok = !b->fail && typed_loop_body(b) && p->consts <= TYPED_MAX_CONSTS;
            if (ok) {
                typed_place(p, &b->body_at);
                for (int k = 0; k < p->slots; k++) l->name_of[k] = k >= 2 ? b->local_name[k] : -1;
                l->body_at = b->body_at;
                if (typed_loop_steps_only(p)) l->quick = typed_quick_new(p->steps);
            }
        }
    }
    free(b);
    if (!ok) {
        free(l);
        return nullptr;
    }
    return l;
}

void dfn_typed_loop_free(DfnTypedLoop *l) {
    if (l) free(l->quick);
    free(l);
}

// Whether plan p was made from the same tokens as dfn d runs, wherever they lie.
static bool typed_plan_same_tokens(const TypedPlan *p, const Word *d) {
    if (p->body != d[DFN_BODY_START] || !p->bytes) return false;
    if (ws_block_words(ws_ptr(d[DFN_LINE])) * 8 <= p->to) return false;
    const uint8_t *bytes = reinterpret_cast<const uint8_t *>(ws_ptr(d[DFN_LINE]));
    return memcmp(bytes + p->from, p->bytes, p->to - p->from + 1) == 0;
}

const int TYPED_CACHE_SIZE = 64;
static TypedPlan *typed_cache[TYPED_CACHE_SIZE];

// The first of the two cache entries dfn d's plan may take (its token block and body start
// mixed before the top bits are taken: dfns of one line differ only in their body start); the
// second is its partner, index ^ 1.
static inline TypedPlan **typed_cache_slot(const Word *d) {
    uint64_t key = ((uint64_t)d[DFN_LINE] ^ (uint64_t)d[DFN_BODY_START] << 32) * 0x9E3779B97F4A7C15ull;
    return &typed_cache[key >> 58];
}
static_assert(TYPED_CACHE_SIZE == 64, "the slot is the key's top 6 bits");

// The plan of dfn d (null when there is no memory). A token block that moved finds its plan
// again by its bytes, with what the plan knows of abandoned runs. A new plan takes an empty
// entry of the pair, else the one looked up less lately, so that two dfns used together (as
// f⍣g's operands) keep both whichever halves of the pair they fall on.
static uint64_t typed_lookups;
static TypedPlan *typed_plan_of(const Word *d) {
    TypedPlan **first = typed_cache_slot(d);
    TypedPlan **pair[2] = {first, &typed_cache[(first - typed_cache) ^ 1]};
    for (TypedPlan **at : pair) {
        TypedPlan *slot = *at;
        // A body that does not qualify is known by its place, and by its bytes where it kept
        // them: another dfn made later in the same place is not taken for it.
        if (slot && !slot->ok && slot->line == d[DFN_LINE] && slot->body == d[DFN_BODY_START] &&
            (!slot->bytes || typed_plan_same_tokens(slot, d))) {
            slot->used = ++typed_lookups;
            return slot;
        }
        if (slot && typed_plan_same_tokens(slot, d)) {
            slot->line = d[DFN_LINE];
            slot->used = ++typed_lookups;
            return slot;
        }
    }
    for (TypedPlan *&other : typed_cache)
        if (other && other != *pair[0] && other != *pair[1] && typed_plan_same_tokens(other, d)) {
            std::swap(other, *first);
            (*first)->line = d[DFN_LINE];
            (*first)->used = ++typed_lookups;
            return *first;
        }
    TypedPlan **room = !*pair[0]                              ? pair[0]
                       : !*pair[1]                            ? pair[1]
                       : (*pair[0])->used <= (*pair[1])->used ? pair[0]
                                                              : pair[1];
    if (TypedPlan *gone = *room) {
        typed_power_plan_free(gone->power);
        free(gone->bytes);
        free(gone);
    }
    *room = typed_plan_new(d);
    if (*room) (*room)->used = ++typed_lookups;
    return *room;
}

// ---- Running ----

// What a run reads once: the shared Booleans and the scalar tables' floating kind.
struct TypedEnv {
    Word shared[2], bool_tw[2];
    bool fr_decimal;   // ⎕FR 1287: a double result is the engine's decimal one
    bool decimal_set;  // the decimal set of scalar tables (the monadic handlers ask it)
};

// The ids of a run's own boxes: odd, apart from every block (a run's ids meet only its own).
struct TypedIds {
    Word next = 1;
    Word own() { return next += 2; }
};

static inline bool typed_fits(int t, int64_t v) {
    return t == ET_INT8 ? v == (int8_t)v : t == ET_INT16 ? v == (int16_t)v : v == (int32_t)v;
}
static inline double typed_double(const TypedValue &v) {
    if (typed_type(v) != ET_DOUBLE) return (double)(int64_t)v.bits;
    double d;
    memcpy(&d, &v.bits, sizeof d);
    return d;
}
static inline Word typed_double_bits(double d) {
    Word b;
    memcpy(&b, &d, sizeof b);
    return b;
}
static inline bool typed_number(int t) { return (unsigned)(t - ET_INT8) <= ET_DOUBLE - ET_INT8; }
static inline bool typed_small_int(int t) { return (unsigned)(t - ET_BOOL) <= ET_INT32 - ET_BOOL; }

// l + − × r of element types lt and rt in the wider type: the scalar handlers' rule for two
// numbers (ss_arith: the wider type, one type wider when the result does not fit, double past
// int32), or with KERNELS the engine's kernels' for a pair with a Boolean in it (the vector fast
// path takes no Booleans: Boolean and int8 items into int16, int16 into int32, int32 into int32
// or on overflow double, and two Booleans under × the shared Boolean).
template <int op, bool KERNELS = false>
[[gnu::always_inline]] static inline bool typed_widening(const TypedValue &l, const TypedValue &r, int lt, int rt,
                                                         const TypedEnv &env, TypedIds &ids, TypedValue *o) {
    if (KERNELS && op == TO_MUL && lt == ET_BOOL && rt == ET_BOOL) {
        int v = (int)(l.bits & r.bits);
        *o = TypedValue{env.bool_tw[v], (Word)v, env.shared[v]};
        return true;
    }
    int wide = lt > rt ? lt : rt;
    if (wide != ET_DOUBLE) {
        int64_t a = (int64_t)l.bits, b = (int64_t)r.bits;
        int64_t v = op == TO_ADD ? a + b : op == TO_SUB ? a - b : a * b;
        int t = KERNELS ? wide <= ET_INT8 ? ET_INT16 : wide == ET_INT16 || v == (int32_t)v ? ET_INT32 : ET_DOUBLE
              : typed_fits(wide, v) ? wide : wide == ET_INT8 ? ET_INT16 : wide == ET_INT16 ? ET_INT32 : ET_DOUBLE;
        if (t != ET_DOUBLE) {
            *o = TypedValue{TypeWordTable[t][0], (Word)v, ids.own()};
            return true;
        }
    }
    if (env.fr_decimal) return false;
    double a = typed_double(l), b = typed_double(r);
    double x = op == TO_ADD ? a + b : op == TO_SUB ? a - b : a * b;
    if (!std::isfinite(x)) return false;  // DOMAIN ERROR
    *o = TypedValue{TypeWordTable[ET_DOUBLE][0], typed_double_bits(x), ids.own()};
    return true;
}

// l + − × r as the scalar handlers give it (ss_arith, sf_step_by_shared_one, the engine's kernels
// for a Boolean); false where they would raise an error.
template <int op>
[[gnu::always_inline]] static inline bool typed_arith(const TypedValue &l, const TypedValue &r, const TypedEnv &env,
                                                      TypedIds &ids, TypedValue *o) {
    int lt = typed_type(l), rt = typed_type(r);
    if (typed_number(lt) && typed_number(rt)) {
        if (op == TO_SUB && l.id == r.id) {  // x−x on one block: the shared zero
            *o = TypedValue{env.bool_tw[0], 0, env.shared[0]};
            return true;
        }
        return typed_widening<op>(l, r, lt, rt, env, ids, o);
    }
    if (!typed_small_int(lt) && lt != ET_DOUBLE) return false;
    if (!typed_small_int(rt) && rt != ET_DOUBLE) return false;
    // X±1 with the shared 1 (either side of +): X's own type where it does not wrap; the
    // engine's kernels otherwise. x−x on one Boolean block is the shared zero, unless it is the
    // shared 1 (whose step the pre-check tries first).
    if (op == TO_MUL) return typed_widening<op, true>(l, r, lt, rt, env, ids, o);
    if (op == TO_SUB && l.id == r.id && r.id != env.shared[1]) {
        *o = TypedValue{env.bool_tw[0], 0, env.shared[0]};
        return true;
    }
    const TypedValue *x = typed_number(lt) && r.id == env.shared[1] ? &l
                        : op == TO_ADD && l.id == env.shared[1] && typed_number(rt) ? &r : nullptr;
    if (!x) return typed_widening<op, true>(l, r, lt, rt, env, ids, o);
    int t = typed_type(*x);
    Word tw = TypeWordTable[t][0] & ~TF_SQUEEZED;
    if ((x->tw & ~TF_SQUEEZED) != tw) return false;
    int d = op == TO_ADD ? 1 : -1;
    if (t == ET_DOUBLE) {
        if (env.fr_decimal) return false;
        *o = TypedValue{tw, typed_double_bits(typed_double(*x) + d), ids.own()};
        return true;
    }
    int64_t v = (int64_t)x->bits + d;
    if (!typed_fits(t, v)) return typed_widening<op, true>(l, r, lt, rt, env, ids, o);  // a wrap: the kernels
    *o = TypedValue{tw, (Word)v, ids.own()};
    return true;
}

// l | r and l ÷ r of two Boolean or small integer scalars (dfn_typed_residue,
// dfn_typed_quotient); false for other pairs, a zero divisor and a double result under ⎕FR 1287.
template <int op>
[[gnu::always_inline]] static inline bool typed_int_pair(const TypedValue &l, const TypedValue &r, const TypedEnv &env,
                                                         TypedIds &ids, TypedValue *o) {
    int lt = typed_type(l), rt = typed_type(r);
    if (!typed_small_int(lt) || !typed_small_int(rt)) return false;
    int64_t a = (int64_t)l.bits, b = (int64_t)r.bits, v;
    if constexpr (op == TO_RESIDUE) {
        int t = dfn_typed_residue(lt, a, rt, b, &v);
        *o = t < 0 ? TypedValue{env.bool_tw[v], (Word)v, env.shared[v]} : TypedValue{TypeWordTable[t][0], (Word)v, ids.own()};
        return true;
    } else {
        int t = dfn_typed_quotient(a, b, &v);
        if (t == ET_INT32) {
            *o = TypedValue{TypeWordTable[ET_INT32][0], (Word)v, ids.own()};
            return true;
        }
        if (!t || env.fr_decimal) return false;
        *o = TypedValue{TypeWordTable[ET_DOUBLE][0], typed_double_bits((double)a / (double)b), ids.own()};
        return true;
    }
}

// Whether comparison `code` (< ≤ = ≥ > ≠) holds for the integers a and b: bit 0, 1 or 2 of each
// comparison's mask, whether it holds for a < = > b, looked up without a branch on the comparison.
[[gnu::always_inline]] static inline int typed_holds_int(int code, int64_t a, int64_t b) {
    static const uint8_t HOLDS[TK_NOT_EQUAL - TK_LESS + 1] = {1, 3, 2, 6, 4, 5};
    return HOLDS[code - TK_LESS] >> ((a > b) - (a < b) + 1) & 1;
}

// Whether a comparison of two Boolean or small integer scalars holds (*v); false for other
// pairs, and for two Booleans under < and ≠ (the engine answers an argument's block).
static_assert(ET_INT32 - ET_BOOL == 3, "the small integer types make a two-bit range");
[[gnu::always_inline]] static inline bool typed_holds(int code, const TypedValue &l, const TypedValue &r, int *v) {
    unsigned lt = (unsigned)(typed_type(l) - ET_BOOL), rt = (unsigned)(typed_type(r) - ET_BOOL);
    if ((lt | rt) > 3) return false;
    if ((lt | rt) == 0 && (code == TK_LESS || code == TK_NOT_EQUAL)) return false;
    *v = typed_holds_int(code, (int64_t)l.bits, (int64_t)r.bits);
    return true;
}

// The comparison as a shared Boolean (ss_compare), where typed_holds serves it.
[[gnu::always_inline]] static inline bool typed_compare(int code, const TypedValue &l, const TypedValue &r, const TypedEnv &env,
                                 TypedValue *o) {
    int v;
    if (!typed_holds(code, l, r, &v)) return false;
    *o = TypedValue{env.bool_tw[v], (Word)v, env.shared[v]};
    return true;
}

// −R or |R| (ss_int_sign, ss_f64_sign; |B| is B itself).
static inline bool typed_sign(bool mag, const TypedValue &x, const TypedEnv &env, TypedIds &ids,
                              TypedValue *o) {
    int t = typed_type(x);
    if (t == ET_DOUBLE) {
        if (env.decimal_set) return false;
        Word b = mag ? x.bits & ~(Word(1) << 63) : x.bits ^ (Word(1) << 63);
        *o = TypedValue{TypeWordTable[ET_DOUBLE][0], b, ids.own()};
        return true;
    }
    if (t == ET_BOOL && mag) {
        *o = x;
        return true;
    }
    if (t < ET_BOOL || t > ET_INT32) return false;
    int64_t v = (int64_t)x.bits, z = mag && v >= 0 ? v : -v;
    int type = t == ET_BOOL ? ET_INT8 : t;
    if (v == (type == ET_INT8 ? INT8_MIN : type == ET_INT16 ? INT16_MIN : INT32_MIN)) {
        // The smallest value of a type moves one type up; int32's next kernel is the floating one.
        if (type == ET_INT32) {
            if (env.decimal_set) return false;
            *o = TypedValue{TypeWordTable[ET_DOUBLE][0], typed_double_bits((double)z), ids.own()};
            return true;
        }
        type++;
    }
    *o = TypedValue{TypeWordTable[type][0], (Word)z, ids.own()};
    return true;
}

// A guard's condition: 1, 0, or -1 where ctrl_test raises DOMAIN ERROR (or ⍺ is not given).
static inline int typed_truth(const TypedValue &v) {
    int t = typed_type(v);
    if (t < ET_BOOL) return -1;
    if (t == ET_DOUBLE) {
        double d = typed_double(v);
        return d == 0 ? 0 : d == 1 ? 1 : -1;
    }
    return v.bits == 0 ? 0 : v.bits == 1 ? 1 : -1;
}

const uint32_t TYPED_DEPTH_MAX = 100000;  // calls deep; deeper runs are the interpreter's
const uint32_t TYPED_CHECK_CALLS = 4096;  // calls between two looks at interrupts
// An abandoned run of n calls has the next n / TYPED_SKIP_RATIO calls of its dfn take the
// interpreter's path: its own recursion into the same dfn does not try again at every level,
// and at most about a sixteenth of the calls the interpreter makes meanwhile is spent again.
const uint64_t TYPED_SKIP_RATIO = 16;

struct TypedFrame {
    const TypedStep *ret;
    TypedValue *base;
};
static TypedValue *typed_stack;
static size_t typed_stack_size;
static TypedFrame *typed_frames;
static size_t typed_frames_size;

// Room for n values on the stack, the frames' bases moved with it; false when there is no
// memory for them.
static __attribute__((noinline)) bool typed_stack_room(size_t n, size_t depth) {
    if (n <= typed_stack_size) return true;
    size_t size = typed_stack_size ? typed_stack_size : 4096;
    while (size < n) size *= 2;
    TypedValue *old = typed_stack;
    TypedValue *s = static_cast<TypedValue *>(malloc(size * sizeof(TypedValue)));
    if (!s) return false;
    if (old) memcpy(s, old, typed_stack_size * sizeof(TypedValue));
    for (size_t i = 0; i < depth; i++) typed_frames[i].base = s + (typed_frames[i].base - old);
    free(old);
    typed_stack = s;
    typed_stack_size = size;
    return true;
}

// Room for more frames, up to TYPED_DEPTH_MAX; false past it or when there is no memory.
static __attribute__((noinline)) bool typed_frames_room() {
    if (typed_frames_size >= TYPED_DEPTH_MAX) return false;
    size_t size = typed_frames_size ? typed_frames_size * 2 : 1024;
    if (size > TYPED_DEPTH_MAX) size = TYPED_DEPTH_MAX;
    TypedFrame *f = static_cast<TypedFrame *>(realloc(typed_frames, size * sizeof(TypedFrame)));
    if (!f) return false;
    typed_frames = f;
    typed_frames_size = size;
    return true;
}

// After a deep run the stacks go back to nothing, so that one deep recursion does not keep its
// memory for the rest of the session; the usual shallow runs keep theirs.
const size_t TYPED_KEEP_VALUES = 1 << 16;
static void typed_stacks_trim() {
    if (typed_stack_size <= TYPED_KEEP_VALUES && typed_frames_size <= TYPED_KEEP_VALUES / 8) return;
    free(typed_stack);
    free(typed_frames);
    typed_stack = nullptr;
    typed_frames = nullptr;
    typed_stack_size = typed_frames_size = 0;
}

// Whether an interrupt would stop the call (a run pumps no messages, as a long primitive
// pumps none: the interrupt flags are set from outside the interpreter's thread).
static bool typed_due() { return intr_check && (intr_weak || intr_pending); }

// Runs plan p on ⍵ and ⍺ (tw 0: not given) into *out; false when the run is abandoned. *calls:
// the calls it made. ids_next: where the numbering of its own boxes starts, and goes on after
// a finished run (values of one run passed to the next keep ids apart from the new ones).
// A loop's run (typed_run with one): its slots' values as a run starts, then as the last round
// it finished left them, and the rounds finished. The values are kept after each of the first
// TYPED_KEEP_FIRST rounds, then after every TYPED_KEEP_EVERY-th and when the run ends: a run
// given up part-way leaves the rounds since the last kept to the interpreter (at most
// TYPED_KEEP_EVERY - 1 of them), which runs them as it would have. A round writes nothing but
// its slots, and the test no slot, so the values at the exit are those of the last round.
struct TypedLoopRounds {
    TypedValue kept[TYPED_MAX_SLOTS];
    int64_t rounds;
    bool exited;  // the test said stop
    bool paused;  // the run stopped at a round's end for the line step's due work or an interrupt
};

const int64_t TYPED_KEEP_FIRST = 16, TYPED_KEEP_EVERY = 16;
static_assert(!(TYPED_KEEP_EVERY & (TYPED_KEEP_EVERY - 1)) && !(256 % TYPED_KEEP_EVERY),
              "the rounds kept are those whose low bits are clear, every 256th among them");

// The values of a loop's slots 2.. (of `slots`) kept as of `done` rounds.
static inline void typed_keep(TypedLoopRounds *loop, const TypedValue *base, int slots, int64_t done) {
    for (int k = 2; k < slots; k++) loop->kept[k] = base[k];
    loop->rounds = done;
}

// A loop's round has ended, `done` rounds so far: the values kept when due; true when the run
// stops there for the line step's due work (looked for every 256 rounds, as the typed loops look
// for it) or an interrupt (looked for at the rounds kept: a round is short).
static inline bool typed_round_end(TypedLoopRounds *loop, const TypedValue *base, int slots, int64_t done) {
    if (__builtin_expect(done & (TYPED_KEEP_EVERY - 1) && done > TYPED_KEEP_FIRST, 1)) return false;
    typed_keep(loop, base, slots, done);
    loop->paused = (!(done & 255) && ctrl_typed_run_due()) || typed_due();
    return loop->paused;
}

static __attribute__((noinline)) bool typed_run(const TypedPlan *p, TypedValue *consts, TypedValue omega, TypedValue alpha,
                      const TypedEnv &env, TypedValue *out, uint64_t *calls, TypedLoopRounds *loop = nullptr,
                      int start = 0, Word *ids_next = nullptr) {
    const size_t frame_values = (size_t)p->slots + p->temps;
    if (frame_values > typed_stack_size && !typed_stack_room(frame_values, 0)) return false;
    TypedValue *base = typed_stack;
    base[0] = omega;
    base[1] = alpha;
    for (int k = 2; k < p->slots; k++) base[k] = loop ? loop->kept[k] : TypedValue{0, 0, 0};
    const TypedStep *const first = p->step;
    const TypedStep *pc = first + start;
    int64_t done = loop ? loop->rounds : 0;  // a loop's rounds finished, kept or not
    size_t depth = 0;
    uint32_t tick = TYPED_CHECK_CALLS;
    *calls = 0;
    TypedIds ids;
    if (ids_next) ids.next = *ids_next;  // runs whose values meet go on numbering their boxes
#define TYPED_AT(i) ((i) & PLACE_CONST ? consts + ((i) & ~PLACE_CONST) : base + (i))
    // Each step goes straight on to the next one's code (one indirect jump a step, each
    // predicted apart).
    static const void *const TYPED_OPS[] = {
        &&TO_STORE_AT,   &&TO_ADD_AT,       &&TO_SUB_AT,          &&TO_MUL_AT,    &&TO_RESIDUE_AT,
        &&TO_DIVIDE_AT,  &&TO_COMPARE_AT,   &&TO_COMPARE_JUMP_AT, &&TO_NEGATE_AT, &&TO_MAGNITUDE_AT,
        &&TO_CALL1_AT,   &&TO_CALL2_AT,     &&TO_GUARD_AT,        &&TO_RETURN_AT, &&TO_ALPHA_GIVEN_AT,
        &&TO_UPDATE_GLOBAL_AT, &&TO_JUMP_AT, &&TO_ROUND_AT,       &&TO_EXIT_AT,   &&TO_TEST_AT,
    };
    static_assert(sizeof TYPED_OPS / sizeof TYPED_OPS[0] == TO_TEST + 1, "a code for every step");
    const TypedStep *sp;
#define TYPED_NEXT() \
    do { \
        sp = pc++; \
        goto *TYPED_OPS[sp->op]; \
    } while (0)
    TYPED_NEXT();
    {
        TO_STORE_AT: {
            const TypedValue *v = TYPED_AT(sp->ri);
            if (!v->tw) goto abandon;  // ⍺ not given: VALUE ERROR
            base[sp->a] = *v;
            TYPED_NEXT();
        }
        TO_UPDATE_GLOBAL_AT: {
            TypedValue *g = consts + sp->a, o;
            const TypedValue &r = *TYPED_AT(sp->ri);
            bool ok = sp->code == TO_ADD      ? typed_arith<TO_ADD>(*g, r, env, ids, &o)
                    : sp->code == TO_SUB      ? typed_arith<TO_SUB>(*g, r, env, ids, &o)
                    : sp->code == TO_MUL      ? typed_arith<TO_MUL>(*g, r, env, ids, &o)
                    : sp->code == TO_RESIDUE  ? typed_int_pair<TO_RESIDUE>(*g, r, env, ids, &o)
                                            : typed_int_pair<TO_DIVIDE>(*g, r, env, ids, &o);
            if (!ok) goto abandon;
            *g = o;
            TYPED_NEXT();
        }
#define TYPED_DYADIC(OP, FN) \
    OP##_AT: \
        if (!FN<OP>(*TYPED_AT(sp->li), *TYPED_AT(sp->ri), env, ids, base + sp->dst)) goto abandon; \
        TYPED_NEXT();
        TYPED_DYADIC(TO_ADD, typed_arith)
        TYPED_DYADIC(TO_SUB, typed_arith)
        TYPED_DYADIC(TO_MUL, typed_arith)
        TYPED_DYADIC(TO_RESIDUE, typed_int_pair)
        TYPED_DYADIC(TO_DIVIDE, typed_int_pair)
#undef TYPED_DYADIC
        TO_COMPARE_AT:
            if (!typed_compare(sp->code, *TYPED_AT(sp->li), *TYPED_AT(sp->ri), env, base + sp->dst)) goto abandon;
            TYPED_NEXT();
        TO_COMPARE_JUMP_AT: {
            int t;
            if (!typed_holds(sp->code, *TYPED_AT(sp->li), *TYPED_AT(sp->ri), &t)) goto abandon;
            if (!t) pc = first + sp->a;
            TYPED_NEXT();
        }
        TO_NEGATE_AT: TO_MAGNITUDE_AT:
            if (!typed_sign(sp->op == TO_MAGNITUDE, *TYPED_AT(sp->ri), env, ids, base + sp->dst)) goto abandon;
            TYPED_NEXT();
        TO_CALL1_AT: TO_CALL2_AT: {
            if (--tick == 0) {
                *calls += TYPED_CHECK_CALLS;
                if (typed_due()) goto abandon;
                tick = TYPED_CHECK_CALLS;
            }
            TypedValue w = *TYPED_AT(sp->ri), a{0, 0, 0};
            if (sp->op == TO_CALL2) a = *TYPED_AT(sp->li);
            if (!w.tw || (sp->op == TO_CALL2 && !a.tw)) goto abandon;  // ⍺ not given
            if (sp->code) {  // a tail call: this frame becomes the callee's
                base[0] = w;
                base[1] = a;
                for (int k = 2; k < p->slots; k++) base[k].tw = 0;
                pc = first;
                TYPED_NEXT();
            }
            if (depth == typed_frames_size && !typed_frames_room()) goto abandon;  // too deep
            if (base + sp->dst + frame_values > typed_stack + typed_stack_size) {
                size_t b = (size_t)(base - typed_stack);
                if (!typed_stack_room(b + sp->dst + frame_values, depth)) goto abandon;
                base = typed_stack + b;
            }
            typed_frames[depth++] = TypedFrame{pc, base};
            base += sp->dst;
            base[0] = w;
            base[1] = a;
            for (int k = 2; k < p->slots; k++) base[k].tw = 0;
            pc = first;
            TYPED_NEXT();
        }
        TO_RETURN_AT: {
            TypedValue r = *TYPED_AT(sp->ri);
            if (!r.tw) goto abandon;
            if (!depth) {
                *out = r;
                *calls += TYPED_CHECK_CALLS - tick;
                if (ids_next) *ids_next = ids.next;
                return true;
            }
            const TypedFrame &f = typed_frames[--depth];
            base[0] = r;  // the call's result place in its caller's frame
            base = f.base;
            pc = f.ret;
            TYPED_NEXT();
        }
        TO_GUARD_AT: {
            int t = typed_truth(*TYPED_AT(sp->ri));
            if (t < 0) goto abandon;  // DOMAIN ERROR
            if (!t) pc = first + sp->a;
            TYPED_NEXT();
        }
        TO_ALPHA_GIVEN_AT:
            if (base[1].tw) pc = first + sp->a;
            TYPED_NEXT();
        TO_JUMP_AT:
            pc = first + sp->a;
            TYPED_NEXT();
        TO_ROUND_AT:
            if (typed_round_end(loop, base, p->slots, ++done)) return true;
            pc = first + sp->a;
            TYPED_NEXT();
        TO_EXIT_AT:
            typed_keep(loop, base, p->slots, done);
            loop->exited = true;
            return true;
        TO_TEST_AT:
            goto abandon;  // only f⍣g's rounds (typed_loop_rounds) have it
    }
#undef TYPED_NEXT
#undef TYPED_AT
abandon:
    *calls += TYPED_CHECK_CALLS - tick;
    return false;
}

// Whether the call may run typed at all (before its dfn's plan is looked for).
static bool typed_call_allowed(const Word *d) {
    if ((d[DFN_FLAGS] & DFNF_KIND) != DFN_KIND_FN ||
        (d[DFN_FLAGS] & (DFNF_STOPS | DFNF_STEP)))
        return false;
    if ((uint64_t)reg_ctx.regs[SF_REG_AXIS].value >= SMALL_CODE_LIMIT) return false;
    if (prof_active || parse_monitor_on || interp_flags[IFB_TRACE] || thread_count() > 1) return false;
    if (typed_due()) return false;
    if (root_slot(RT_PENDING_TRIGGERS) || root_slot(RT_DESTRUCTOR_QUEUE)) return false;
    if (sv_counters.pending_retractions || gui_deferred_pending()) return false;
    for (int v = 0; v < 2; v++)
        if (!pi_is_block(reg_ctx.shared_scalars[v])) return false;
    const Word *top = pi_top_frame();
    if (top && frame_class(top) == FC_SERVICE) {
        if (pi_is_dfn_frame(top)) {
            if (top[DFN_FLAGS] & DFNF_STOPS) return false;  // a dfn written inside one with stops
        } else if (op_per_item_operand(top)) {
            return false;  // applied per item: the frame goes on from item to item
        }
    }
    return true;
}

// A simple numeric scalar of a served type (typed_scalar's test alone).
static inline bool typed_scalar_kind(Word v) {
    if (!pi_is_block(v)) return false;
    const Word *p = ws_ptr(v);
    return ws_kind(p) == BK_SIMPLE && ws_rank(p) == 0 && (unsigned)(ws_elem_type(p) - ET_BOOL) <= ET_DOUBLE - ET_BOOL;
}

static __attribute__((noinline)) bool typed_call(Word *d);

// The symbol of the dfn's name-list entry i when it is a variable typed runs may read and write:
// never localised (a local of a calling dfn shadows the name in its symbol, but the dfn's own
// reading of the name passes over it).
static const Word *typed_global_symbol(const Word *d, int i) {
    const Word *nl = ws_ptr(d[DFN_NAMES]);
    if (i >= (int)((nl[2] >> 4) & 0xFFF) || !pi_is_block(nl[3 + i])) return nullptr;
    Word *sym = ws_ptr(nl[3 + i]);
    return bc_typed_variable(sym) && !(sym[2] & SYMF_SHADOWED) ? sym : nullptr;
}

// The values boxed as the handlers would have made them, into n linked roots: a block the run
// names counted once more, a box of the run's own made once for every place that holds it (the
// result and a global are one block after {g+←1 ⋄ g}). The blocks the run names (the
// arguments', the name list's, the shared scalars, the names' own) are held first, so that the
// new boxes' allocations cannot leave them behind.
static void typed_box(const TypedValue *const *v, int n, LocalRoot *held) {
    for (int k = 0; k < n; k++) roots_link(&held[k], v[k]->id & 1 ? 0 : ws_counted(v[k]->id));
    for (int k = 0; k < n; k++) {
        if (!(v[k]->id & 1)) continue;
        int same = -1;
        for (int j = 0; j < k && same < 0; j++)
            if (v[j]->id == v[k]->id) same = j;
        if (same >= 0) {
            held[k].value = ws_counted(held[same].value);
            continue;
        }
        Word bits = v[k]->bits;
        Word *b = acc_make_scalar(typed_type(*v[k]), &bits);
        b[2] = v[k]->tw;
        held[k].value = ws_word(b);
    }
}

static inline bool typed_same(const TypedValue &a, const TypedValue &b) {
    return a.id == b.id && a.tw == b.tw && a.bits == b.bits;
}

// The symbol's value becomes the held value (its count moved there).
static void typed_store_symbol(Word *sym, LocalRoot &held) {
    Word old = sym[SYM_VALUE];
    sym[SYM_VALUE] = held.value;
    held.value = 0;
    slot_release(&old);
}

// After finished runs: the n globals (their symbols sym) whose values changed take them, and
// *out the result's block (counted) when r is given. The symbols are held while the boxes are
// made, which may move them.
static void typed_commit(int n, const Word *sym, const TypedValue *now, const TypedValue *before, const TypedValue *r,
                         Word *out) {
    const TypedValue *v[TYPED_POWER_GLOBALS + 1];
    LocalRoot names[TYPED_POWER_GLOBALS + 1];
    int k = 0;
    for (int g = 0; g < n; g++)
        if (!typed_same(now[g], before[g])) {
            roots_link(&names[k], ws_counted(sym[g]));
            v[k++] = &now[g];
        }
    int changed = k;
    if (r) v[k++] = r;
    LocalRoot held[TYPED_POWER_GLOBALS + 1];
    typed_box(v, k, held);
    for (int i = 0; i < changed; i++) typed_store_symbol(ws_ptr(names[i].value), held[i]);
    if (r) {
        *out = held[changed].value;
        held[changed].value = 0;
    }
    while (k) roots_unlink(&held[--k]);
    while (changed) {
        slot_release(&names[--changed].value);
        roots_unlink(&names[changed]);
    }
}

// The symbol of dfn d's global g of plan p.
static Word typed_global_word(const TypedPlan *p, const Word *d, int g) {
    return ws_ptr(d[DFN_NAMES])[3 + p->global_index[g]];
}

// After a finished run: the globals it changed take their values and Rslt the result.
static void typed_finish(const TypedPlan *p, const Word *d, const TypedValue *globals, const TypedValue *before,
                         const TypedValue &r) {
    Word sym[TYPED_MAX_GLOBALS], out = 0;
    for (int g = 0; g < p->globals; g++) sym[g] = typed_global_word(p, d, g);
    typed_commit(p->globals, sym, globals, before, &r, &out);
    pi_reg_set(REG_RSLT, out);
}

// The environment a run reads once.
static TypedEnv typed_env() {
    TypedEnv env;
    for (int v = 0; v < 2; v++) {
        env.shared[v] = reg_ctx.shared_scalars[v];
        env.bool_tw[v] = ws_ptr(env.shared[v])[2];
    }
    env.fr_decimal = quad_fr() == 1287;
    env.decimal_set = sf_tables.dyadic_kernels == SfTableSets[1].dyadic_kernels;
    return env;
}

// ---- A loop's rounds with each step's types guarded ----
//
// A loop's steps (no call, return, ⍺ or global among them) run here rather than in typed_run:
// the same steps with the same outcome, each step's work cut down. A loop calls nothing, so
// its frame never moves: each step's operands and result are resolved into pointers once a
// run. An arithmetic step or a comparison keeps the type words its operands had when it last
// ran the general way (typed_arith, typed_int_pair, typed_holds): while its operands have
// them again (the squeezed flag aside, which changes none of these) and, for X±1 with the
// shared 1, that side is the shared 1, it works the number out at once, its result's type
// word and range known; a result out of that range, other type words, x−x on one block go the
// general way, which takes the new pair.

enum TypedQuickKind : uint8_t {
    TQ_NONE,
    TQ_INT,       // + − × of two integers (not Boolean) into the wider type
    TQ_ONE,       // X±1 with the shared 1 into X's own type
    TQ_RESIDUE,   // | of two Boolean or small integers
    TQ_QUOTIENT,  // ÷ of two Boolean or small integers, when exact
    TQ_COMPARE,   // a comparison of two Boolean or small integers
};

// Each quick step runs the code of its op (which tries the quick form it learned, then the
// general way) or, once it has learned one, a code of that form alone: the op, the side of the
// shared 1 and the comparison fixed in it, so that the usual step tests only its guard and range.
enum TypedQuickCode : uint8_t {
    TQC_OP,  // the op's own code
    TQC_ADD, TQC_SUB, TQC_MUL,           // TQ_INT
    TQC_ONE_ADD, TQC_ONE_LEFT_ADD, TQC_ONE_SUB,  // TQ_ONE: X+1, 1+X, X−1
    TQC_PARITY,                          // TQ_RESIDUE of an int8 2 and a small integer
    TQC_PARITY_JUMP,                     // and the next step's jump on it (typed_quick_fused)
    TQC_RESIDUE, TQC_QUOTIENT,
    TQC_JUMP_LESS,                       // TQ_COMPARE jumps, one a comparison (< ≤ = ≥ > ≠)
    TQC_JUMP_NOT_EQUAL = TQC_JUMP_LESS + TK_NOT_EQUAL - TK_LESS,
    TQC_COMPARE,                         // TQ_COMPARE giving its Boolean
    TQC_COUNT
};
// The part of a learned form's guard a run checks: both operands' type words, or only the left's
// or the right's (the other a constant of the run found to have the learned type word).
enum TypedQuickGuard { TQG_BOTH, TQG_LEFT, TQG_RIGHT, TQG_COUNT };

struct TypedQuickStep {
    uint8_t op, code, kind;
    bool one_left;  // TQ_ONE: the shared 1 is the left operand
    bool l_const, r_const;  // the operand is one of the run's constants
    int8_t lt, rt;  // TQ_RESIDUE: the element types
    const TypedValue *l, *r;
    TypedValue *dst;
    const TypedQuickStep *to;  // a jump's target
    const void *go;            // the code that runs the step (set by each run)
    const TypedQuickStep *after[2];  // TQC_PARITY_JUMP: where the next step goes for 0 and 1
    Word ltw, rtw;             // the guard
    Word tw;                   // the result's type word (TQ_INT, TQ_ONE, TQ_QUOTIENT)
    int64_t lo, hi;            // and its range (TQ_INT, TQ_ONE)
};

// The quick steps of a loop of n steps, none taken yet (null when there is no memory: the loop
// then runs on typed_run).
static TypedQuickStep *typed_quick_new(int n) {
    return static_cast<TypedQuickStep *>(calloc((size_t)(n ? n : 1), sizeof(TypedQuickStep)));
}

static inline void typed_range(int t, int64_t *lo, int64_t *hi) {
    *lo = t == ET_INT8 ? INT8_MIN : t == ET_INT16 ? INT16_MIN : INT32_MIN;
    *hi = t == ET_INT8 ? INT8_MAX : t == ET_INT16 ? INT16_MAX : INT32_MAX;
}

static inline bool typed_int_number(int t) { return (unsigned)(t - ET_INT8) <= ET_INT32 - ET_INT8; }

// Step q ran the general way on operands of type words ltw and rtw and ids lid and rid: what its
// quick form takes from now on.
static void typed_quick_learn(TypedQuickStep &q, Word ltw, Word rtw, Word lid, Word rid, const TypedEnv &env) {
    int lt = (int)(ltw >> 8 & 15), rt = (int)(rtw >> 8 & 15), op = q.op;
    q.kind = TQ_NONE;
    q.ltw = ltw;
    q.rtw = rtw;
    if (op == TO_ADD || op == TO_SUB || op == TO_MUL) {
        if (typed_int_number(lt) && typed_int_number(rt)) {
            int wide = lt > rt ? lt : rt;
            q.kind = TQ_INT;
            q.tw = TypeWordTable[wide][0];
            typed_range(wide, &q.lo, &q.hi);
            return;
        }
        if (op == TO_MUL) return;
        // X±1 with the shared 1 on the right, or on the left of + (typed_arith's order).
        bool right = rid == env.shared[1] && typed_int_number(lt);
        bool left = !right && op == TO_ADD && lid == env.shared[1] && typed_int_number(rt);
        if (!right && !left) return;
        int t = right ? lt : rt;
        Word tw = TypeWordTable[t][0] & ~TF_SQUEEZED;
        if (((right ? ltw : rtw) & ~TF_SQUEEZED) != tw) return;
        q.kind = TQ_ONE;
        q.one_left = left;
        q.tw = tw;
        typed_range(t, &q.lo, &q.hi);
        return;
    }
    if (!typed_small_int(lt) || !typed_small_int(rt)) return;
    if (op == TO_RESIDUE) {
        q.kind = TQ_RESIDUE;
        q.lt = (int8_t)lt;
        q.rt = (int8_t)rt;
    } else if (op == TO_DIVIDE) {
        q.kind = TQ_QUOTIENT;
        q.tw = TypeWordTable[ET_INT32][0];
    } else {
        q.kind = TQ_COMPARE;  // typed_holds served the pair: two Booleans come here only where it serves them
    }
}

// The code that runs step q from now on (what it learned, its op and comparison).
[[gnu::always_inline]] static inline uint8_t typed_quick_code(const TypedQuickStep &q) {
    switch (q.kind) {
    case TQ_INT: return q.op == TO_ADD ? TQC_ADD : q.op == TO_SUB ? TQC_SUB : TQC_MUL;
    case TQ_ONE: return q.op == TO_SUB ? TQC_ONE_SUB : q.one_left ? TQC_ONE_LEFT_ADD : TQC_ONE_ADD;
    case TQ_RESIDUE: return q.lt == ET_INT8 && q.rt != ET_BOOL ? TQC_PARITY : TQC_RESIDUE;
    case TQ_QUOTIENT: return TQC_QUOTIENT;
    case TQ_COMPARE: return q.op == TO_COMPARE_JUMP ? (uint8_t)(TQC_JUMP_LESS + q.code - TK_LESS) : (uint8_t)TQC_COMPARE;
    default: return TQC_OP;
    }
}

// Whether type words a and b are the same but for the squeezed flag, which changes nothing the
// quick forms do (X±1 compares type words without it).
static inline bool typed_same_type(Word a, Word b) { return !((a ^ b) & ~(Word)TF_SQUEEZED); }

// Whether step q (a parity of a stack place) and the next step, a jump that compares that place
// with a constant of the run, run as one: the next step learned a comparison whose guard the
// shared Booleans pass and whose constant has the learned type word, so for each Boolean its
// outcome is known when the run starts (q->after). The place is read by the jump alone.
static bool typed_quick_fused(TypedQuickStep &q, const TypedValue *stack, const TypedEnv &env) {
    const TypedQuickStep &j = (&q)[1];
    if (q.dst < stack || j.op != TO_COMPARE_JUMP || j.kind != TQ_COMPARE) return false;
    bool left = j.l == q.dst;
    if ((!left && j.r != q.dst) || !(left ? j.r_const : j.l_const)) return false;
    const TypedValue *c = left ? j.r : j.l;
    Word ptw = left ? j.ltw : j.rtw, ctw = left ? j.rtw : j.ltw;
    if (!typed_same_type(c->tw, ctw) || !typed_same_type(env.bool_tw[0], ptw) || !typed_same_type(env.bool_tw[1], ptw))
        return false;
    for (int64_t v = 0; v < 2; v++) {
        int64_t a = left ? v : (int64_t)c->bits, b = left ? (int64_t)c->bits : v;
        q.after[v] = typed_holds_int(j.code, a, b) ? &j + 1 : j.to;
    }
    return true;
}

static inline bool typed_quick_guard(const TypedQuickStep *q) {
    return !(((q->l->tw ^ q->ltw) | (q->r->tw ^ q->rtw)) & ~(Word)TF_SQUEEZED);
}

// The rounds of loop plan p from step `start`, as typed_run runs them with `loop`. Built
// without cross-jumping: the compiler would merge the identical "go to the next step's code"
// tails of the steps into a few shared indirect jumps, each then following several kinds of
// step, and mispredicted about three times as often (a Collatz round) as one jump a step.
static __attribute__((noinline, optimize("no-crossjumping"))) void typed_loop_rounds(const TypedPlan *p, TypedQuickStep *qs, TypedValue *consts,
                                                        const TypedEnv &env, TypedLoopRounds *loop, int start) {
    const size_t frame_values = (size_t)p->slots + p->temps;
    if (frame_values > typed_stack_size && !typed_stack_room(frame_values, 0)) return;
    TypedValue *base = typed_stack;
    base[0] = base[1] = TypedValue{0, 0, 0};
    for (int k = 2; k < p->slots; k++) base[k] = loop->kept[k];
    // A learned form's codes, one for each part of its guard a run checks (TypedQuickGuard),
    // then each op's own. A run's constants do not change while it runs: an operand that is one,
    // its type word the learned one when the run starts, needs no look at each step.
#define FORM_CODES(G) \
    &&other, &&add##G, &&sub##G, &&mul##G, &&one_add##G, &&one_left_add##G, &&one_sub##G, &&parity##G, &&parity_jump##G, &&residue, \
        &&quotient##G, &&jump_less##G, &&jump_less_equal##G, &&jump_equal##G, &&jump_greater_equal##G, \
        &&jump_greater##G, &&jump_not_equal##G, &&compare_quick
    static const void *const CODES[] = {
        FORM_CODES(_both), FORM_CODES(_left), FORM_CODES(_right),
        &&store, &&arith, &&arith, &&arith, &&int_pair, &&int_pair, &&compare, &&compare, &&sign, &&sign,
        &&other, &&other, &&guard, &&other, &&other, &&other, &&jump, &&round, &&exit, &&test,
    };
#undef FORM_CODES
    static_assert(sizeof CODES / sizeof CODES[0] == (int)TQG_COUNT * (int)TQC_COUNT + (int)TO_TEST + 1,
                  "a code for every form, guard and step");
    static_assert(TK_LESS_EQ == TK_LESS + 1 && TK_EQUAL == TK_LESS + 2 && TK_GREATER_EQ == TK_LESS + 3 &&
                      TK_GREATER == TK_LESS + 4 && TK_NOT_EQUAL == TK_LESS + 5,
                  "the comparisons' jumps in token order");
    auto code_of = [&](TypedQuickStep &q) {
        int c = typed_quick_code(q);
        if (c == TQC_OP) return CODES[(int)TQG_COUNT * (int)TQC_COUNT + q.op];
        if (c == TQC_PARITY && &q + 1 < qs + p->steps && typed_quick_fused(q, base + p->slots, env)) c = TQC_PARITY_JUMP;
        int g = q.r_const && typed_same_type(q.r->tw, q.rtw)   ? TQG_LEFT
                : q.l_const && typed_same_type(q.l->tw, q.ltw) ? TQG_RIGHT
                                                     : TQG_BOTH;
        return CODES[g * TQC_COUNT + c];
    };
    // The operands' places as this run has them (the constants lie in the caller's frame).
    auto at = [&](uint16_t i) { return i & PLACE_CONST ? consts + (i & ~PLACE_CONST) : base + i; };
    for (int i = 0; i < p->steps; i++) {
        const TypedStep &s = p->step[i];
        TypedQuickStep &q = qs[i];
        q.op = s.op;
        q.code = s.code;
        q.l = typed_has_left(s.op) ? at(s.li) : nullptr;
        q.r = s.op < TO_JUMP || s.op == TO_TEST ? at(s.ri) : nullptr;
        q.l_const = typed_has_left(s.op) && (s.li & PLACE_CONST);
        q.r_const = s.op < TO_JUMP && (s.ri & PLACE_CONST);
        q.dst = s.op == TO_STORE ? base + s.a : base + s.dst;
        q.to = typed_jumps(s.op) ? qs + s.a : nullptr;
    }
    for (int i = 0; i < p->steps; i++) qs[i].go = code_of(qs[i]);
    // A step that learns anew gives a parity before it (which may run with it) its code again.
    auto learned = [&](const TypedQuickStep *s) {
        TypedQuickStep *q = const_cast<TypedQuickStep *>(s);
        q->go = code_of(*q);
        if (q > qs && q[-1].kind == TQ_RESIDUE) q[-1].go = code_of(q[-1]);
    };
    int64_t done = loop->rounds;
    TypedIds ids;
    const Word one = env.shared[1];
    const TypedQuickStep *q = qs + start, *sp;
#define QUICK_NEXT() \
    do { \
        sp = q++; \
        goto *sp->go; \
    } while (0)
    // A learned form's code: its guard and range, else the op's own code (which learns again).
#define QUICK_INT(label, guard, also, expr) \
    label: { \
        const TypedValue &l = *sp->l, &r = *sp->r; \
        if (guard && (also)) { \
            [[maybe_unused]] int64_t a = (int64_t)l.bits, b = (int64_t)r.bits; \
            int64_t v = (expr); \
            if (v >= sp->lo && v <= sp->hi) { \
                *sp->dst = TypedValue{sp->tw, (Word)v, ids.own()}; \
                QUICK_NEXT(); \
            } \
        } \
        goto arith; \
    }
#define QUICK_JUMP(label, guard, holds) \
    label: \
        if (!(guard)) goto compare; \
        if (!((int64_t)sp->l->bits holds (int64_t)sp->r->bits)) q = sp->to; \
        QUICK_NEXT();
    // 2|R (an int8 2): R's low bit, a shared Boolean.
#define QUICK_PARITY(label, guard) \
    label: { \
        if (!(guard) || sp->l->bits != 2) goto int_pair; \
        Word v = sp->r->bits & 1; \
        *sp->dst = TypedValue{env.bool_tw[v], v, env.shared[v]}; \
        QUICK_NEXT(); \
    }
    // 2|R and the next step's jump on it: where the jump goes for R's low bit.
#define QUICK_PARITY_JUMP(label, guard) \
    label: \
        if (!(guard) || sp->l->bits != 2) goto int_pair; \
        q = sp->after[sp->r->bits & 1]; \
        QUICK_NEXT();
    // An even number halved needs no division (the quotient is exact, as ÷ gives it).
#define QUICK_QUOTIENT(label, guard) \
    label: { \
        if (!(guard)) goto int_pair; \
        int64_t a = (int64_t)sp->l->bits, b = (int64_t)sp->r->bits, v; \
        if (b == 2 ? !(a & 1) && (v = a >> 1, true) : dfn_typed_quotient(a, b, &v) == ET_INT32) { \
            *sp->dst = TypedValue{sp->tw, (Word)v, ids.own()}; \
            QUICK_NEXT(); \
        } \
        goto int_pair; \
    }
#define QUICK_FORMS(G, guard) \
    QUICK_INT(add##G, guard, true, a + b) \
    QUICK_INT(mul##G, guard, true, a * b) \
    QUICK_INT(sub##G, guard, l.id != r.id, a - b) \
    QUICK_INT(one_add##G, guard, r.id == one, a + 1) \
    QUICK_INT(one_left_add##G, guard, l.id == one, b + 1) \
    QUICK_INT(one_sub##G, guard, r.id == one, a - 1) \
    QUICK_JUMP(jump_less##G, guard, <) \
    QUICK_JUMP(jump_less_equal##G, guard, <=) \
    QUICK_JUMP(jump_equal##G, guard, ==) \
    QUICK_JUMP(jump_greater_equal##G, guard, >=) \
    QUICK_JUMP(jump_greater##G, guard, >) \
    QUICK_JUMP(jump_not_equal##G, guard, !=) \
    QUICK_PARITY(parity##G, guard) \
    QUICK_PARITY_JUMP(parity_jump##G, guard) \
    QUICK_QUOTIENT(quotient##G, guard)
    QUICK_NEXT();
    {
    QUICK_FORMS(_both, typed_quick_guard(sp))
    QUICK_FORMS(_left, typed_same_type(sp->l->tw, sp->ltw))
    QUICK_FORMS(_right, typed_same_type(sp->r->tw, sp->rtw))
    residue: {
        if (!typed_quick_guard(sp)) goto int_pair;
        int64_t v;
        int t = dfn_typed_residue(sp->lt, (int64_t)sp->l->bits, sp->rt, (int64_t)sp->r->bits, &v);
        *sp->dst = t < 0 ? TypedValue{env.bool_tw[v], (Word)v, env.shared[v]}
                         : TypedValue{TypeWordTable[t][0], (Word)v, ids.own()};
        QUICK_NEXT();
    }
    compare_quick: {
        if (!typed_quick_guard(sp)) goto compare;
        int v = typed_holds_int(sp->code, (int64_t)sp->l->bits, (int64_t)sp->r->bits);
        *sp->dst = TypedValue{env.bool_tw[v], (Word)v, env.shared[v]};
        QUICK_NEXT();
    }
    store:
        if (!sp->r->tw) return;  // no value: VALUE ERROR
        *sp->dst = *sp->r;
        QUICK_NEXT();
    // The general way: the step's work as typed_run does it, then what its quick form is now.
    arith: {
        const TypedValue &l = *sp->l, &r = *sp->r;
        Word ltw = l.tw, rtw = r.tw, lid = l.id, rid = r.id;
        bool ok = sp->op == TO_ADD   ? typed_arith<TO_ADD>(l, r, env, ids, sp->dst)
                  : sp->op == TO_SUB ? typed_arith<TO_SUB>(l, r, env, ids, sp->dst)
                                     : typed_arith<TO_MUL>(l, r, env, ids, sp->dst);
        if (!ok) return;
        typed_quick_learn(*const_cast<TypedQuickStep *>(sp), ltw, rtw, lid, rid, env);
        learned(sp);
        QUICK_NEXT();
    }
    int_pair: {
        const TypedValue &l = *sp->l, &r = *sp->r;
        Word ltw = l.tw, rtw = r.tw;
        bool ok = sp->op == TO_RESIDUE ? typed_int_pair<TO_RESIDUE>(l, r, env, ids, sp->dst)
                                       : typed_int_pair<TO_DIVIDE>(l, r, env, ids, sp->dst);
        if (!ok) return;
        typed_quick_learn(*const_cast<TypedQuickStep *>(sp), ltw, rtw, 0, 0, env);
        learned(sp);
        QUICK_NEXT();
    }
    compare: {
        const TypedValue &l = *sp->l, &r = *sp->r;
        Word ltw = l.tw, rtw = r.tw;
        int v;
        if (!typed_holds(sp->code, l, r, &v)) return;
        typed_quick_learn(*const_cast<TypedQuickStep *>(sp), ltw, rtw, 0, 0, env);
        learned(sp);
        if (sp->op == TO_COMPARE) *sp->dst = TypedValue{env.bool_tw[v], (Word)v, env.shared[v]};
        else if (!v) q = sp->to;
        QUICK_NEXT();
    }
    sign:
        if (!typed_sign(sp->op == TO_MAGNITUDE, *sp->r, env, ids, sp->dst)) return;
        QUICK_NEXT();
    guard: {
        int t = typed_truth(*sp->r);
        if (t < 0) return;  // DOMAIN ERROR
        if (!t) q = sp->to;
        QUICK_NEXT();
    }
    jump:
        q = sp->to;
        QUICK_NEXT();
    round:
        if (typed_round_end(loop, base, p->slots, ++done)) return;
        q = sp->to;
        QUICK_NEXT();
    exit:
        typed_keep(loop, base, p->slots, done);
        loop->exited = true;
        return;
    test:
        if (typed_type(*sp->r) != ET_BOOL) return;  // the operator's: only a Boolean answer is served
        if (!sp->r->bits) q = sp->to;
        QUICK_NEXT();
    other:
        return;  // not a loop's step (typed_loop_steps_only)
    }
#undef QUICK_FORMS
#undef QUICK_QUOTIENT
#undef QUICK_PARITY_JUMP
#undef QUICK_PARITY
#undef QUICK_JUMP
#undef QUICK_INT
#undef QUICK_NEXT
}

int64_t dfn_typed_loop_run(const DfnTypedLoop *l, bool from_body, bool *exited) {
    const TypedPlan *p = &l->plan;
    for (int v = 0; v < 2; v++)
        if (!pi_is_block(reg_ctx.shared_scalars[v])) return 0;
    TypedValue consts[TYPED_MAX_CONSTS];
    for (int k = 0; k < p->consts; k++)
        if (!typed_const_value(reg_ctx.local_names, p->const_index[k], &consts[k])) return 0;
    TypedLoopRounds rounds;
    TypedValue before[TYPED_MAX_SLOTS];
    rounds.rounds = 0;
    rounds.exited = rounds.paused = false;
    *exited = false;
    for (int k = 2; k < p->slots; k++) {
        rounds.kept[k] = TypedValue{0, 0, 0};
        if (l->name_of[k] >= 0) {
            Word *sym = ws_ptr(pi_name_entry(l->name_of[k]));
            if (!bc_typed_variable(sym)) return 0;
            typed_scalar(sym[SYM_VALUE], &rounds.kept[k]);  // anything else: read, it stops the run
        }
        before[k] = rounds.kept[k];
    }
    TypedValue out;
    uint64_t calls;
    if (l->quick)
        typed_loop_rounds(p, l->quick, consts, typed_env(), &rounds, from_body ? l->body_at : 0);
    else
        typed_run(p, consts, TypedValue{0, 0, 0}, TypedValue{0, 0, 0}, typed_env(), &out, &calls, &rounds,
                  from_body ? l->body_at : 0);
    typed_stacks_trim();
    *exited = rounds.exited;  // also with no round: the test said stop at once
    if (!rounds.rounds) return 0;
    // The names the rounds changed take the values of the last round finished.
    const TypedValue *v[TYPED_MAX_SLOTS];
    int name[TYPED_MAX_SLOTS], n = 0;
    for (int k = 2; k < p->slots; k++)
        if (l->name_of[k] >= 0 && !typed_same(rounds.kept[k], before[k])) {
            name[n] = l->name_of[k];
            v[n++] = &rounds.kept[k];
        }
    LocalRoot held[TYPED_MAX_SLOTS];
    typed_box(v, n, held);
    for (int k = 0; k < n; k++) typed_store_symbol(ws_ptr(pi_name_entry(name[k])), held[k]);
    while (n) roots_unlink(&held[--n]);
    return rounds.rounds;
}

bool dfn_typed_call() {
    // The usual call that is not typed costs only these tests: the arguments, then a body known
    // not to qualify by its place.
    Word l = Larg();
    if (!typed_scalar_kind(Rarg()) || (l && !typed_scalar_kind(l))) return false;
    Word *d = ws_ptr(PFUNCTION());
    if (frame_subtype(d) != DFN_FRAME_SUBTYPE) return false;
    const TypedPlan *slot = *typed_cache_slot(d);
    if (slot && !slot->ok && slot->line == d[DFN_LINE] && slot->body == d[DFN_BODY_START] &&
        (!slot->bytes || typed_plan_same_tokens(slot, d)))
        return false;
    return typed_call(d);
}

// Dfn d made ready for a run: its plan, the constants' values, then the globals' after them in
// consts (also in before). Null when d may not run typed now.
static TypedPlan *typed_ready(const Word *d, TypedValue *consts, TypedValue *before) {
    TypedPlan *p = typed_plan_of(d);
    if (!p || !p->ok || !typed_call_allowed(d)) return nullptr;
    if (p->skip) {  // abandoned lately: the interpreter's path recurses into the same dfn
        p->skip--;
        return nullptr;
    }
    for (int k = 0; k < p->consts; k++)
        if (!typed_const_value(d[DFN_NAMES], p->const_index[k], &consts[k])) return nullptr;
    // Compiled code binds the names it does not assign when it is compiled (hooks, name
    // classes checked at run time): a compiled dfn reads no globals here.
    if (p->globals && bc_code_of(ws_word(d))) return nullptr;
    for (int g = 0; g < p->globals; g++) {
        // As the interpreter reads the name: its symbol's value, a plain variable of the space.
        const Word *sym = typed_global_symbol(d, p->global_index[g]);
        if (!sym || interp_flags[IFB_CLASS_MEMBER] || !typed_scalar(sym[SYM_VALUE], &consts[p->consts + g]))
            return nullptr;
        before[g] = consts[p->consts + g];
    }
    return p;
}

// An abandoned run of n calls: the next calls of its dfn pass over, and it is counted.
static void typed_abandoned(TypedPlan *p, uint64_t calls) {
    p->skip = (uint32_t)std::min<uint64_t>(calls / TYPED_SKIP_RATIO, UINT32_MAX);
    dfn_typed_abandoned++;
}

static bool typed_call(Word *d) {
    TypedValue omega, alpha{0, 0, 0};
    typed_scalar(Rarg(), &omega);
    if (Larg()) typed_scalar(Larg(), &alpha);
    TypedValue consts[TYPED_MAX_CONSTS + TYPED_MAX_GLOBALS], globals_before[TYPED_MAX_GLOBALS];
    TypedPlan *p = typed_ready(d, consts, globals_before);
    if (!p) return false;
    TypedValue r;
    uint64_t calls = 0;
    bool done = typed_run(p, consts, omega, alpha, typed_env(), &r, &calls);
    typed_stacks_trim();
    if (!done) {
        typed_abandoned(p, calls);
        return false;
    }
    dfn_typed_runs++;
    typed_finish(p, d, consts + p->consts, globals_before, r);
    for (int reg : {REG_LARG, REG_RARG}) {
        Word v = reg_take(reg);
        slot_release(&v);
    }
    slot_release(&PFUNCTION());
    return true;
}

// ---- The power operator's rounds ----

// The globals of f⍣g's two operands, one place a symbol: as the rounds done left them, and as
// the run found them.
struct TypedPowerGlobals {
    int n;
    Word sym[TYPED_POWER_GLOBALS];
    TypedValue now[TYPED_POWER_GLOBALS], before[TYPED_POWER_GLOBALS];
};

// An operand of f⍣g as its runs need it.
struct TypedPowerOperand {
    TypedPlan *p;
    TypedValue consts[TYPED_MAX_CONSTS + TYPED_MAX_GLOBALS];
    int global_at[TYPED_MAX_GLOBALS];  // its globals' places among TypedPowerGlobals'
};

// Operand fn ready for its runs when it is a dfn that may run typed now, its globals given their
// places in g.
static bool typed_power_operand(Word fn, TypedPowerOperand *o, TypedPowerGlobals *g) {
    if (!pi_is_block(fn)) return false;
    const Word *d = ws_ptr(fn);
    if (ws_kind(d) != BK_RECORD || frame_subtype(d) != DFN_FRAME_SUBTYPE) return false;
    TypedValue before[TYPED_MAX_GLOBALS];
    o->p = typed_ready(d, o->consts, before);
    if (!o->p) return false;
    for (int k = 0; k < o->p->globals; k++) {
        Word sym = typed_global_word(o->p, d, k);
        int at = 0;
        while (at < g->n && g->sym[at] != sym) at++;
        if (at == g->n) {
            g->sym[at] = sym;
            g->now[at] = g->before[at] = before[k];
            g->n++;
        }
        o->global_at[k] = at;
    }
    return true;
}

// Whether plan p is still dfn d's in the cache (looking up another plan may have put it out).
static bool typed_still_cached(const TypedPlan *p, const Word *d) {
    for (const TypedPlan *q : typed_cache)
        if (q == p) return p->line == d[DFN_LINE] && p->body == d[DFN_BODY_START];
    return false;
}

// One application in a round: o's run on ⍵ and ⍺ (its globals in and out of its constants).
[[gnu::always_inline]] static inline bool typed_power_apply(TypedPowerOperand *o, TypedValue omega, TypedValue alpha,
                                                            const TypedEnv &env, Word *ids, TypedValue *r) {
    uint64_t calls = 0;
    if (!typed_run(o->p, o->consts, omega, alpha, env, r, &calls, nullptr, 0, ids)) {
        typed_abandoned(o->p, calls);
        return false;
    }
    dfn_typed_runs++;
    return true;
}

// The step of a test that is one comparison of its arguments and constants ({⍺=1}, {⍺≤⍵}),
// or null: its rounds do that step themselves instead of a run (which would give the same:
// a comparison makes no box of its own, so the numbering of boxes goes on untouched).
static const TypedStep *typed_one_comparison(const TypedPlan *p) {
    if (p->steps != 2 || p->slots != 2 || p->globals) return nullptr;
    const TypedStep &c = p->step[0], &r = p->step[1];
    auto operand = [](uint16_t i) { return (i & PLACE_CONST) || i < 2; };
    return c.op == TO_COMPARE && r.op == TO_RETURN && r.ri == c.dst && operand(c.li) && operand(c.ri) ? &c : nullptr;
}

// ---- ⍣'s rounds as one loop ----
//
// When no operand calls itself or defaults ⍺, the rounds of f⍣g and f⍣n run as a :While loop's
// do (typed_loop_rounds, each step's types guarded) on one plan made of the operands' steps:
// f's on x (its ⍺ the left argument, held as a constant), each of its results stored into y;
// then g's on y and x, each of its results tested (1: the exit, y the operator's result; 0:
// x←y and the next round), or for a count x←y and one application fewer, the count tested
// at a round's start as a :While test is. The globals are slots of that loop, so the rounds
// kept keep them too; a run that stops part-way leaves the rounds since the last kept to the
// interpreter, which makes them as it would have (a round changes nothing but those slots).
// The plan is made once for an f and a g (or the count) and kept with f's plan.
const uint16_t POWER_X = 2, POWER_Y = 3, POWER_GLOBALS = 4;  // the slots: x, y, the globals (and the count)
const uint64_t POWER_COUNTED = 0;                             // the test's serial of f⍣n

struct TypedPowerPlan {
    uint64_t test;  // g's plan's serial, or POWER_COUNTED
    int globals;    // the operands' together, and where each operand's lie among them
    int f_at[TYPED_MAX_GLOBALS], t_at[TYPED_MAX_GLOBALS];
    bool ok;        // the operands make a loop
    TypedQuickStep *quick;
    TypedPlan plan;
};

static void typed_power_plan_free(TypedPowerPlan *pp) {
    if (pp) free(pp->quick);
    free(pp);
}

// The rounds' plan c of f⍣g (t: g) or f⍣n (t null) from the operands' placed steps, their
// globals `globals` places; false when they do not make a loop. The constants: f's, g's, the
// left argument, then for a count the shared 1 and 0.
static bool typed_power_join(TypedPlan *c, const TypedPowerOperand &f, const TypedPowerOperand *t, int globals) {
    const TypedPlan *fp = f.p, *tp = t ? t->p : nullptr;
    // The frame: the slots, then f's locals, g's locals, and the values both hold besides
    // (f's done before g's begin).
    const uint16_t counter = (uint16_t)(POWER_GLOBALS + globals);
    const int f_locals = counter + !t, t_locals = f_locals + fp->slots - 2;
    const int temps_at = t_locals + (tp ? tp->slots - 2 : 0), left = fp->consts + (tp ? tp->consts : 0);
    c->slots = (uint16_t)f_locals;
    c->temps = (uint16_t)(temps_at - f_locals + std::max<int>(fp->temps, tp ? tp->temps : 0));
    c->consts = (uint16_t)(left + (t ? 1 : 3));
    // What a jump's target names until every step is made: a step of its own operand's, g's
    // first step (a count's: the round's end), the round's end (x←y, then back to the start),
    // or the plan's first step.
    enum Aim : uint8_t { AIM_F, AIM_T, AIM_TEST, AIM_NEXT, AIM_START };
    uint8_t aim[TYPED_MAX_STEPS];
    uint16_t moved[2][TYPED_MAX_STEPS + 1], test_at = 0;
    int n = 0;
    if (!t) {  // the count done: the exit (x the result), else f's first step
        aim[n] = AIM_F;
        c->step[n++] = TypedStep{TO_COMPARE_JUMP, TK_EQUAL, 0, 0, counter, (uint16_t)(PLACE_CONST | (left + 2)), 0, 0};
        c->step[n++] = TypedStep{TO_EXIT, 0, 0, 0, 0, 0, 0, 0};
    }
    for (int part = 0; part < (t ? 2 : 1); part++) {
        const TypedPowerOperand &o = part ? *t : f;
        const TypedPlan *p = o.p;
        auto place = [&](uint16_t i) -> uint16_t {
            if (i & PLACE_CONST) {
                int k = i & ~PLACE_CONST;
                if (k < p->consts) return (uint16_t)(PLACE_CONST | (k + (part ? fp->consts : 0)));
                return (uint16_t)(POWER_GLOBALS + o.global_at[k - p->consts]);
            }
            if (i < 2) return i == 0 ? POWER_X : part ? POWER_Y : (uint16_t)(PLACE_CONST | left);
            if (i < p->slots) return (uint16_t)((part ? t_locals : f_locals) + i - 2);
            return (uint16_t)(temps_at + i - p->slots);
        };
        if (part) test_at = (uint16_t)n;
        for (int i = 0; i < p->steps; i++) {
            moved[part][i] = (uint16_t)n;
            const TypedStep &s = p->step[i];
            const int op = s.op;
            if (op == TO_CALL1 || op == TO_CALL2 || op == TO_ALPHA_GIVEN || op >= TO_JUMP || n + 6 > TYPED_MAX_STEPS)
                return false;
            TypedStep e = s;
            if (typed_has_left(op)) e.li = place(s.li);
            e.ri = place(s.ri);
            if (typed_pushes(op)) e.dst = place(s.dst);
            aim[n] = part ? AIM_T : AIM_F;
            if (op == TO_STORE) {
                e.a = place(s.a);
            } else if (op == TO_UPDATE_GLOBAL) {  // the global is a slot: an arithmetic step into it
                e.op = s.code;
                e.code = 0;
                e.dst = e.li;
            } else if (op == TO_RETURN) {
                // The value a step just made is made into y, or tested where it is made.
                TypedStep *made = i && typed_pushes(p->step[i - 1].op) && p->step[i - 1].dst == s.ri &&
                                          !(s.ri & PLACE_CONST) && s.ri >= p->slots
                                      ? &c->step[n - 1]
                                      : nullptr;
                if (!part) {
                    if (made) made->dst = POWER_Y;
                    else c->step[n++] = TypedStep{TO_STORE, 0, 0, 0, 0, e.ri, POWER_Y, 0};
                    if (i + 1 < p->steps) {
                        aim[n] = AIM_TEST;
                        c->step[n++] = TypedStep{TO_JUMP, 0, 0, 0, 0, 0, 0, 0};
                    }
                    continue;
                }
                if (made && made->op == TO_COMPARE) {  // a comparison's answer is a Boolean
                    made->op = TO_COMPARE_JUMP;
                    aim[n - 1] = AIM_NEXT;
                } else {
                    aim[n] = AIM_NEXT;
                    c->step[n++] = TypedStep{TO_TEST, 0, 0, 0, 0, e.ri, 0, 0};
                }
                aim[n] = AIM_F;
                c->step[n++] = TypedStep{TO_EXIT, 0, 0, 0, 0, 0, 0, 0};
                continue;
            }
            c->step[n++] = e;
        }
        moved[part][p->steps] = (uint16_t)n;
    }
    const uint16_t next = (uint16_t)n;
    if (!t) test_at = next;
    c->step[n++] = TypedStep{TO_STORE, 0, 0, 0, 0, POWER_Y, POWER_X, 0};
    if (!t)  // one application fewer
        c->step[n++] = TypedStep{TO_SUB, 0, 0, 0, counter, (uint16_t)(PLACE_CONST | (left + 1)), 0, counter};
    aim[n] = AIM_START;
    c->step[n++] = TypedStep{TO_ROUND, 0, 0, 0, 0, 0, 0, 0};
    c->steps = (uint16_t)n;
    for (int k = 0; k < n; k++) {
        TypedStep &s = c->step[k];
        if (!typed_jumps(s.op)) continue;
        s.a = aim[k] == AIM_F      ? moved[0][s.a]
              : aim[k] == AIM_T    ? moved[1][s.a]
              : aim[k] == AIM_TEST ? test_at
              : aim[k] == AIM_NEXT ? next
                                   : 0;
    }
    return true;
}

// ⍣'s rounds on one loop, f and g (null: the count form, *count applications left) ready, their
// globals g, from x (⍺: left); -1 when the operands do not make a loop (the rounds then run each
// operand's plan), else as dfn_typed_power.
static int typed_power_loop(const TypedPowerOperand &f, const TypedPowerOperand *t, TypedPowerGlobals *g,
                            const TypedValue &x, const TypedValue &left, const TypedEnv &env, int64_t *count,
                            Word *out) {
    if (!t && *count > INT32_MAX) return -1;  // the count is an int32 slot
    TypedPowerPlan *pp = f.p->power;
    const uint64_t test = t ? t->p->serial : POWER_COUNTED;
    bool same = pp && pp->test == test && pp->globals == g->n;
    for (int k = 0; same && k < f.p->globals; k++) same = pp->f_at[k] == f.global_at[k];
    for (int k = 0; same && t && k < t->p->globals; k++) same = pp->t_at[k] == t->global_at[k];
    if (!same) {
        typed_power_plan_free(pp);
        f.p->power = pp = static_cast<TypedPowerPlan *>(calloc(1, sizeof(TypedPowerPlan)));
        if (!pp) return -1;
        pp->test = test;
        pp->globals = g->n;
        memcpy(pp->f_at, f.global_at, sizeof pp->f_at);
        if (t) memcpy(pp->t_at, t->global_at, sizeof pp->t_at);
        pp->ok = typed_power_join(&pp->plan, f, t, g->n) && (pp->quick = typed_quick_new(pp->plan.steps));
    }
    if (!pp->ok) return -1;
    const int fc = f.p->consts, tc = t ? t->p->consts : 0;
    TypedValue consts[2 * TYPED_MAX_CONSTS + 3];
    memcpy(consts, f.consts, (size_t)fc * sizeof(TypedValue));
    if (t) memcpy(consts + fc, t->consts, (size_t)tc * sizeof(TypedValue));
    consts[fc + tc] = left;
    TypedLoopRounds rounds;
    rounds.rounds = 0;
    rounds.exited = rounds.paused = false;
    rounds.kept[POWER_X] = x;
    rounds.kept[POWER_Y] = TypedValue{0, 0, 0};
    for (int k = 0; k < g->n; k++) rounds.kept[POWER_GLOBALS + k] = g->now[k];
    if (!t) {
        for (int v = 0; v < 2; v++) consts[fc + tc + 2 - v] = TypedValue{env.bool_tw[v], (Word)v, env.shared[v]};
        rounds.kept[POWER_GLOBALS + g->n] = TypedValue{TypeWordTable[ET_INT32][0], (Word)*count, 1};
    }
    typed_loop_rounds(&pp->plan, pp->quick, consts, env, &rounds, 0);
    typed_stacks_trim();
    if (!rounds.exited && !rounds.paused) dfn_typed_abandoned++;  // a step it does not serve
    // g's exit comes in a round that ran whole; a count's at the start of one.
    const int64_t n = rounds.rounds + (t && rounds.exited);
    if (!n) return TYPED_POWER_NONE;
    dfn_typed_power_rounds += (uint64_t)n;
    dfn_typed_runs += (t ? 2 : 1) * (uint64_t)n;
    if (!t) *count -= n;
    for (int k = 0; k < g->n; k++) g->now[k] = rounds.kept[POWER_GLOBALS + k];
    typed_commit(g->n, g->sym, g->now, g->before, &rounds.kept[t && rounds.exited ? POWER_Y : POWER_X], out);
    return rounds.exited ? TYPED_POWER_DONE : TYPED_POWER_MORE;
}

int dfn_typed_power(Word node, Word left, Word x, int64_t *count, Word *out) {
    if (!typed_scalar_kind(x) || (left && !typed_scalar_kind(left))) return TYPED_POWER_NONE;
    const bool fixpoint = *count < 0;
    const Word *nd = ws_ptr(node);
    TypedPowerGlobals g;
    g.n = 0;
    TypedPowerOperand f, t;
    if (!typed_power_operand(nd[FNN_LEFT], &f, &g)) return TYPED_POWER_NONE;
    if (fixpoint && (!typed_power_operand(nd[FNN_RIGHT], &t, &g) || !typed_still_cached(f.p, ws_ptr(nd[FNN_LEFT]))))
        return TYPED_POWER_NONE;
    TypedValue xv, alpha{0, 0, 0};
    typed_scalar(x, &xv);
    if (left) typed_scalar(left, &alpha);
    const TypedEnv env = typed_env();
    int joined = typed_power_loop(f, fixpoint ? &t : nullptr, &g, xv, alpha, env, count, out);
    if (joined >= 0) return joined;
    // Each operand's globals stay in its constants from round to round; a global g also updates
    // is f's again at the start of a round and g's after f's run.
    const int fc = f.p->consts, fn = f.p->globals, tc = fixpoint ? t.p->consts : 0, tn = fixpoint ? t.p->globals : 0;
    int from_f[TYPED_MAX_GLOBALS];
    bool reload_f = false;
    for (int k = 0; k < tn; k++) {
        from_f[k] = -1;
        for (int j = 0; j < fn; j++)
            if (f.global_at[j] == t.global_at[k]) from_f[k] = j;
        reload_f |= from_f[k] >= 0;
    }
    Word ids = 1;
    int64_t rounds = 0;
    bool done = false;
    const TypedStep *one = fixpoint ? typed_one_comparison(t.p) : nullptr;
    // A round is kept whole or not at all: g.now, the value and the ids are those of the rounds
    // done, and a round not finished ends the run.
    for (;;) {
        if (!fixpoint && *count == 0) {
            done = true;
            break;
        }
        if (reload_f)
            for (int j = 0; j < fn; j++) f.consts[fc + j] = g.now[f.global_at[j]];
        Word round_ids = ids;
        TypedValue y, test;
        if (!typed_power_apply(&f, xv, alpha, env, &round_ids, &y)) break;
        if (fixpoint) {
            for (int k = 0; k < tn; k++)
                if (from_f[k] >= 0) t.consts[tc + k] = f.consts[fc + from_f[k]];
            // y g x, read as the operator reads it: only a Boolean answer is served.
            if (one) {
                const TypedValue args[2] = {xv, y};
                const TypedValue &l = one->li & PLACE_CONST ? t.consts[one->li & ~PLACE_CONST] : args[one->li];
                const TypedValue &r = one->ri & PLACE_CONST ? t.consts[one->ri & ~PLACE_CONST] : args[one->ri];
                if (!typed_compare(one->code, l, r, env, &test)) {
                    typed_abandoned(t.p, 0);
                    break;
                }
                dfn_typed_runs++;
            } else if (!typed_power_apply(&t, xv, y, env, &round_ids, &test)) {
                break;
            }
            if (typed_type(test) != ET_BOOL) break;
        }
        for (int j = 0; j < fn; j++) g.now[f.global_at[j]] = f.consts[fc + j];
        for (int k = 0; k < tn; k++) g.now[t.global_at[k]] = t.consts[tc + k];
        ids = round_ids;
        xv = y;
        rounds++;
        if (!fixpoint) --*count;
        else if (test.bits) {
            done = true;
            break;
        }
        // The line step's due work, as the typed loops look for it.
        if (typed_due() || (!(rounds & 255) && ctrl_typed_run_due())) break;
    }
    typed_stacks_trim();
    if (!rounds) return TYPED_POWER_NONE;
    dfn_typed_power_rounds += (uint64_t)rounds;
    typed_commit(g.n, g.sym, g.now, g.before, &xv, out);
    return done ? TYPED_POWER_DONE : TYPED_POWER_MORE;
}
