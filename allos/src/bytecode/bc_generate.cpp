// The code generator: every unit's nodes become BcWords, with values kept in the interpreter
// registers or in value slots of the frame. A last use moves a value, an earlier use copies it;
// a load into a register that the very next word moves on is retargeted instead.
//
// Routines: bc_peephole (register shuffles taken out of each body: a load moved on into another
// register, a store moved straight out of its slot); bc_fuse_groups and bc_fused_kind (fused groups
// marked at their first load: a scalar comparison tested by a jump, a scalar + − × stored into a
// slot); bc_mark_typed_loops (typed loops marked at their backward jump: only fused groups and :For
// rounds over slots and constants).
#include <cstring>

#include "bytecode/bc.h"
#include "bytecode/bc_internal.h"
#include "core/defn.h"
#include "core/dfn/dfn.h"
#include "core/parse.h"
#include "core/tokens/tokens.h"
#include "err.h"
#include "memory/regs.h"
#include "names/ns.h"

struct Gen {
    uint32_t *code;
    int n, room;
    BcRef regs[8];
    int slots, uslots;
    int *name_slot;
    int body;            // item index of the body's first word
    BcNode **branches;
    int nbranches;
};
static Gen g;

static void emit(uint32_t w) {
    if (g.n == g.room) {
        int room = g.room * 2 + 64;
        uint32_t *c = static_cast<uint32_t *>(bc_arena_alloc(sizeof(uint32_t) * (size_t)room));
        if (g.n) memcpy(c, g.code, sizeof(uint32_t) * (size_t)g.n);
        g.code = c;
        g.room = room;
    }
    g.code[g.n++] = w;
}

struct Operand {
    uint32_t kind, index, copy;
};

static Operand operand_of(BcRef r) {
    if (!bc_is_node(r)) {
        int c = (int)r;
        if (c >= 112 && c < BC_SMALL_IDIOM) return {BCK_LST, (uint32_t)(c - 112), 1};
        switch (c) {
        case BC_CODE_PARENT: return {BCK_PARENT, 0, 1};
        case BC_CODE_ROOT: return {BCK_ROOT, 0, 1};
        case BC_CODE_AA: return {BCK_OPERAND, 1, 1};
        case BC_CODE_WW: return {BCK_OPERAND, 2, 1};
        case BC_CODE_SELF: return {BCK_OPERAND, 0, 1};
        case BC_CODE_ZILDE: return {BCK_NAMEDCONST, 2, 1};
        default: return {BCK_CODE, bc_function_code(c), 1};
        }
    }
    BcNode *n = bc_as_node(r);
    if ((n->kind == BN_CONST || n->kind == BN_DERIVED) && n->pool)
        return {bc_pool_raw(n->pool) ? BCK_RAWLST : BCK_LST, (uint32_t)bc_pool_entry(n->pool), 1};
    if (n->kind == BN_CONST) return {BCK_LST, (uint32_t)n->index, 1};
    if (n->kind == BN_NAMEREF && n->flag && !n->byref)
        return {(uint32_t)n->name_kind, (uint32_t)n->index | (n->flag == 2 ? BC_SYM_LOCAL : 0), 1};
    if (n->reg) return {BCK_REG, (uint32_t)n->reg, n->uses > 0};
    return {BCK_SLOT, (uint32_t)(n->slot < 0 ? 0 : n->slot), n->uses > 0};
}

static void release_reg(int r) { emit(bc_word_operand(BC_LOAD, BC_NOREG, 0, BCK_REG, (uint32_t)r)); }

static void clear_reg(int r) {
    if (bc_is_node(g.regs[r])) bc_as_node(g.regs[r])->reg = 0;
    g.regs[r] = BC_NONE;
}

// A value in r that is still needed and has no slot gets one: the store moves it there, or
// copies it (copy) when the register keeps it. Answers whether it stored.
static bool spill(int r, uint32_t copy) {
    BcRef v = g.regs[r];
    BcNode *n = bc_is_node(v) ? bc_as_node(v) : nullptr;
    if (!n || n->uses <= 0 || n->slot >= 0) return false;
    n->slot = g.slots++;
    emit(bc_word_operand(BC_STORE, (uint32_t)r, copy, BCK_SLOT, (uint32_t)n->slot));
    return true;
}

// Free r: spill a value still needed, else release it.
static void reg_free(int r) {
    if (!g.regs[r]) return;
    if (!spill(r, 0)) release_reg(r);
    clear_reg(r);
}

// Forget r: its value is about to be consumed; a copy is kept when still needed.
static void reg_forget(int r) {
    if (!g.regs[r]) return;
    spill(r, 1);
    clear_reg(r);
}

static void reg_drop(int r) {
    BcRef v = g.regs[r];
    if (bc_is_node(v) && bc_as_node(v)->uses != 0) return;
    if (v) release_reg(r);
    clear_reg(r);
}

// A value whose last use was taken from a register lets go of its spilled copy: a slot holds
// its value until released, and a loop spills into the same slot again in its next round.
static void settle(BcNode *n) {
    if (!n || n->uses != 0 || n->slot < 0) return;
    emit(bc_word_operand(BC_LOAD, BC_NOREG, 0, BCK_SLOT, (uint32_t)n->slot));
    n->slot = -1;
}

static void load_register(int r, BcRef v, bool keep) {
    BcNode *n = bc_is_node(v) ? bc_as_node(v) : nullptr;
    if (n) n->uses--;
    if (v && g.regs[r] == v) {
        settle(n);
        return;
    }
    reg_free(r);
    if (!v) return;
    Operand o = operand_of(v);
    if (o.kind != BCK_REG || o.copy) {
        emit(bc_word_operand(BC_LOAD, (uint32_t)r, o.copy, o.kind, o.index));
        if (n && !o.copy && o.kind == BCK_SLOT) n->slot = -1;
    } else {
        int s = (int)o.index;
        uint32_t last = g.n ? g.code[g.n - 1] : 0;
        if (g.n > g.body + 3 && bc_op(last) == BC_LOAD && bc_reg(last) == (uint32_t)s)
            g.code[g.n - 1] = (last & ~(7u << 5)) | (uint32_t)r << 5;
        else
            emit(bc_word_operand(BC_LOAD, (uint32_t)r, 0, BCK_REG, (uint32_t)s));
        clear_reg(s);
    }
    settle(n);
    // A small code (a constant of the name list) is recorded too, so that it is released.
    if (keep) {
        g.regs[r] = v;
        if (n) n->reg = r;
    }
}

// A value just left in register r by the node n.
static void result_in(int r, BcNode *n) {
    if (n->uses > 0) {
        g.regs[r] = bc_ref(n);
        n->reg = r;
    } else {
        release_reg(r);
    }
}

static void free_all() {
    for (int r = 1; r < 8; r++) reg_free(r);
}

static void jump_to(uint32_t op, BcNode *label) {
    if (label->code_at >= 0) {
        emit(bc_word(op, (uint32_t)label->code_at));
        return;
    }
    if (label->nwaiting == label->room) {
        int room = label->room * 2 + 4;
        int *w = static_cast<int *>(bc_arena_alloc(sizeof(int) * (size_t)room));
        if (label->nwaiting) memcpy(w, label->waiting, sizeof(int) * (size_t)label->nwaiting);
        label->waiting = w;
        label->room = room;
    }
    label->waiting[label->nwaiting++] = g.n;
    emit(bc_word(op, 0));
}

static int name_slot(int i) {
    if (g.name_slot[i] < 0) g.name_slot[i] = g.slots++;
    return g.name_slot[i];
}

// Loads both argument registers for an application.
static void load_args(BcRef left, BcRef right) {
    // One node for both (f⍨ x): computed once, copied. A small code (a constant of the name
    // list, ⍬) is loaded into each register like any two arguments.
    if (left && left == right && bc_is_node(right)) {
        BcNode *n = bc_as_node(right);
        if (g.regs[BC_LARG] == right) {
            n->uses--;
            reg_free(BC_RARG);
            emit(bc_word_operand(BC_LOAD, BC_RARG, 1, BCK_REG, BC_LARG));
            settle(n);
            return;
        }
        n->uses--;  // the second use is the copy below
        load_register(BC_RARG, right, true);
        reg_free(BC_LARG);
        emit(bc_word_operand(BC_LOAD, BC_LARG, 1, BCK_REG, BC_RARG));
        return;
    }
    // A left argument waiting in Rarg moves over first.
    if (left && g.regs[BC_RARG] == left) {
        load_register(BC_LARG, left, true);
        left = BC_NONE;
        if (right) load_register(BC_RARG, right, true);
        return;
    }
    if (right) load_register(BC_RARG, right, true);
    else reg_free(BC_RARG);
    if (left) load_register(BC_LARG, left, true);
    else reg_free(BC_LARG);
}

// Bit 5 of a bracketindex whose array is a name read by reference: the bracket selects the
// positions a selective assignment updates.
static uint32_t leftval(BcRef indexed) {
    return bc_is_node(indexed) && bc_as_node(indexed)->byref ? 1u << 5 : 0;
}

static BcNode *gen_apply(BcUnit *u, BcNode *n) {
    load_args(n->left, n->right);
    BcNode *next = n->next;
    // (A call without a left argument of a body that reads it goes through the call, which
    // runs it interpreted.)
    bool required = n->flag & BC_APPLY_RESULT_REQUIRED;
    if (n->fn == BC_CODE_SELF && !required && next && next->kind == BN_RETURN &&
        next->right == bc_ref(n) && !next->flag && (n->left || !u->left_read)) {
        reg_free(BC_PFUNCTION);
        reg_free(BC_RSLT);
        reg_forget(BC_LARG);
        reg_forget(BC_RARG);
        emit(bc_word(BC_TAILRECURSE, (uint32_t)(g.body + 3)));
        for (int r = 1; r < 8; r++) clear_reg(r);
        return next;
    }
    uint32_t code = bc_is_node(n->fn) ? 0 : bc_function_code((int)n->fn);
    if (!code) {
        load_register(BC_PFUNCTION, n->fn, true);
        reg_forget(BC_PFUNCTION);
    } else {
        if (bc_is_node(n->fn)) bc_as_node(n->fn)->uses--;
        reg_free(BC_PFUNCTION);
    }
    reg_free(BC_RSLT);
    reg_forget(BC_LARG);
    reg_forget(BC_RARG);
    if (code == BC_CODE_INDEX) {
        emit(BC_BRACKETINDEX | leftval(n->right));
    } else {
        uint32_t w = bc_word(BC_EVAL, code);
        if ((n->uses > 0 || required) && !(n->flag & BC_APPLY_RESULT_OPTIONAL))
            w |= 1u << 5;
        if (!n->right) w |= 1u << 6;
        // A primitive's result is never shy: only other calls (system functions among them)
        // take the caller's want, in the statement that gives the dfn's value. A call whose
        // value is first tested (a statement before the last, which goes on when it gives none)
        // keeps bits 5 and 7 clear: it is asked for no value, so a shy result is none and ends
        // no dfn. A value a local takes is wanted whatever the caller wants.
        if ((u->class_word & FCW_DFN) && !required && bc_calls_non_primitive(n) && next &&
            next->kind == BN_RETURN && next->right == bc_ref(n) && n->uses == 1)
            w |= 1u << 7;
        emit(w);
    }
    emit(bc_word(BC_TOKOFF, (uint32_t)n->pos));
    result_in(BC_RSLT, n);
    return n;
}

static void argument_words(const BcRef *items, const uint8_t *one, int count, int step);

// A name read by reference: its symbol (a global, or a tradfn's name in the symbol table) or
// its slot's value into Rarg; wrap makes the reference record in Larg and leaves the symbol in
// Rarg, where a local's unwrap finds it. The value moves out of the slot and the record is
// held once, so that the assignment may update an array the local alone holds in place; the
// local takes its new value back before anything reads it (an error ends the frame).
static void gen_wrap(BcNode *n) {
    reg_free(BC_RARG);
    if (n->flag)
        emit(bc_word_operand(BC_LOAD, BC_RARG, 1, BCK_RAWSYM,
                             (uint32_t)n->index | (n->flag == 2 ? BC_SYM_LOCAL : 0)));
    else
        emit(bc_word_operand(BC_LOAD, BC_RARG, 0, BCK_SLOT, (uint32_t)name_slot(n->index)));
    reg_free(BC_LARG);
    emit(BC_WRAP);
    result_in(BC_LARG, n);
    if (n->named) result_in(BC_RARG, n->named);
    else release_reg(BC_RARG);
}

// ← or f← with the target expression (a reference's selection) in Larg and the value in Rarg;
// a local's new value then comes out of the reference.
static void gen_selective(BcNode *n) {
    load_args(n->left, n->right);
    uint32_t code = bc_is_node(n->fn) ? 0 : bc_function_code((int)n->fn);
    if (!code) {
        load_register(BC_PFUNCTION, n->fn, true);
        reg_forget(BC_PFUNCTION);
    } else {
        reg_free(BC_PFUNCTION);
    }
    reg_free(BC_RSLT);
    reg_forget(BC_LARG);
    reg_forget(BC_RARG);
    emit(bc_word(BC_EVAL, code));
    emit(bc_word(BC_TOKOFF, (uint32_t)n->pos));
    release_reg(BC_RSLT);
    BcNode *symbol = n->named;
    if (!symbol) return;
    if (n->uses <= 0) {
        symbol->uses--;
        settle(symbol);
        return;
    }
    load_register(BC_RARG, bc_ref(symbol), true);
    reg_forget(BC_RARG);
    emit(BC_UNWRAP);
    result_in(BC_RSLT, n);
}

static void gen_strand(BcNode *n) {
    reg_free(BC_RSLT);
    // Items still in registers are named there; spilled ones from their slots.
    emit(BC_STRAND);
    argument_words(n->items, n->one, n->count, 1);
    // Spilled copies go after the last argument word (another word would end the list).
    for (int k = 0; k < n->count; k++)
        if (bc_is_node(n->items[k])) settle(bc_as_node(n->items[k]));
    result_in(BC_RSLT, n);
}

// Argument words naming the values of the refs, in order; a missing value (an elided index)
// is the bare word. A value named from a register or slot for its last use leaves it.
static void argument_words(const BcRef *items, const uint8_t *one, int count, int step) {
    for (int j = 0; j < count; j++) {
        int k = step > 0 ? j : count - 1 - j;
        BcRef v = items[k];
        if (!v) {
            emit(BC_ARGUMENT);
            continue;
        }
        BcNode *item = bc_is_node(v) ? bc_as_node(v) : nullptr;
        if (item) item->uses--;
        Operand o = operand_of(v);
        emit(bc_word_operand(BC_ARGUMENT, 0, o.copy, o.kind, o.index) |
             (uint32_t)(one ? one[k] : 1) << 5);
        if (item && !o.copy) {
            if (o.kind == BCK_REG) clear_reg((int)o.index);
            if (o.kind == BCK_SLOT) item->slot = -1;
        }
    }
}

// x[i;j;...]: the first item in Larg and the array in Rarg as for one item, the others named
// by argument words from the last to the second.
static void gen_index(BcNode *n) {
    load_args(n->items[0], n->right);
    reg_free(BC_PFUNCTION);
    reg_free(BC_RSLT);
    reg_forget(BC_LARG);
    reg_forget(BC_RARG);
    emit(BC_BRACKETINDEX | leftval(n->right));
    argument_words(n->items + 1, nullptr, n->count - 1, -1);
    emit(bc_word(BC_TOKOFF, (uint32_t)n->pos));
    for (int k = 1; k < n->count; k++)
        if (bc_is_node(n->items[k])) settle(bc_as_node(n->items[k]));
    result_in(BC_RSLT, n);
}

// The tested value of a conditional jump or branch into Rarg, every other register free.
static void condition_in_rarg(BcNode *n) {
    load_register(BC_RARG, n->right, true);
    reg_forget(BC_RARG);
    for (int r = 1; r < 8; r++)
        if (r != BC_RARG) reg_free(r);
}

// ---- Derived functions made at compile time ----
//
// An operator with operands whose values are known now (function codes, ⍬, literals,
// constants, derived functions made this way) makes the very function node that its derv word
// would make at run time: it is made once, appended to the name list (an equal node there is
// reused) and named from there.

// The value an operand's load would give at run time, when it is known now (uncounted; no
// allocation); false otherwise. An absent operand is 0.
static bool known_operand(BcRef r, Word *v) {
    *v = 0;
    if (!r) return true;
    if (bc_is_node(r)) {
        BcNode *n = bc_as_node(r);
        if (n->kind == BN_DERIVED && n->pool) *v = bc_pool_value(n->pool);
        else *v = bc_static_value(r);
        return *v != 0;
    }
    if (*v = bc_static_value(r); *v) return true;
    int c = (int)r;
    if (c >= 112 && c < BC_SMALL_IDIOM) return false;  // a name
    *v = (Word)bc_function_code(c);
    return *v != 0 && c != BC_CODE_INDEX;
}

static bool pool_derived(BcNode *n) {
    Word left, right;
    if (bc_is_node(n->fn) || n->fn == BC_CODE_INDEX || !bc_function_code((int)n->fn)) return false;
    if (!known_operand(n->left, &left) || !left || !known_operand(n->right, &right)) return false;
    Word code = (Word)bc_function_code((int)n->fn);
    // Equal nodes are one: operands that are nodes are shared already, so equal ones are the
    // same block.
    n->pool = bc_pool_find_node(code, left, right);
    if (!n->pool) {
        Word *node = make_fn_node(code);
        known_operand(n->left, &left);
        known_operand(n->right, &right);
        ws_add_ref(left);
        ws_add_ref(right);
        node[FNN_LEFT] = left;
        node[FNN_RIGHT] = right;
        n->pool = bc_pool_add(ws_word(node));
    }
    for (BcRef r : {n->left, n->right})
        if (bc_is_node(r)) bc_as_node(r)->uses--;
    return true;
}

// The body's register shuffles go (bc_peephole); every code index the generator holds for
// the body (labels, branch words, the optos words of its inline dfns) follows its word.
static void shuffles_out(BcUnit *u) {
    int from = g.body + 3, end = g.n;
    bool *target = static_cast<bool *>(bc_arena_alloc((size_t)end + 1));
    memset(target, 0, (size_t)end + 1);
    target[from] = true;
    for (BcNode *n = u->head; n; n = n->next)
        if (n->kind == BN_LABEL && n->code_at >= 0) target[n->code_at] = true;
    for (int i = from; i < end; i++) {
        uint32_t op = bc_op(g.code[i]);
        if (op == BC_JUMP || op == BC_JUMPFALSE || op == BC_JUMPTRUE || op == BC_TAILRECURSE)
            target[bc_field(g.code[i])] = true;
    }
    int *moved = static_cast<int *>(bc_arena_alloc(sizeof(int) * ((size_t)end + 1)));
    g.n = bc_peephole(g.code, from, end, target, moved);
    if (g.n == end) return;
    for (BcNode *n = u->head; n; n = n->next) {
        if (n->kind == BN_LABEL && n->code_at >= 0) n->code_at = moved[n->code_at];
        if (n->kind == BN_DFN && n->dfn->optos_at) n->dfn->optos_at = moved[n->dfn->optos_at];
    }
    for (int k = 0; k < g.nbranches; k++) g.branches[k]->code_at = moved[g.branches[k]->code_at];
}

static void gen_body(BcUnit *u) {
    memset(g.regs, 0, sizeof g.regs);
    g.body = g.n;
    if (u->optos_at) g.code[u->optos_at] = bc_word(BC_OPTOS, (uint32_t)g.n);
    int sysvars = __builtin_popcount(u->sysvar_mask);
    g.slots = sysvars;
    g.uslots = 0;
    g.nbranches = 0;
    g.branches = static_cast<BcNode **>(bc_arena_alloc(sizeof(BcNode *) * (size_t)(u->branches + 1)));
    for (int i = 0; i < u->names + BC_HIDDEN_LOCALS; i++) g.name_slot[i] = -1;
    emit(u->sysvar_mask << 5);
    emit(BC_SLOTS);
    emit(BC_USLOTS);
    if (u->alpha && u->alpha->uses > 0) g.regs[BC_LARG] = bc_ref(u->alpha), u->alpha->reg = BC_LARG;
    else release_reg(BC_LARG);
    if (u->omega && u->omega->uses > 0) g.regs[BC_RARG] = bc_ref(u->omega), u->omega->reg = BC_RARG;
    else release_reg(BC_RARG);
    for (BcNode *n = u->head; n; n = n->next) {
        switch (n->kind) {
        case BN_LABEL:
            free_all();
            n->code_at = g.n;
            for (int k = 0; k < n->nwaiting; k++)
                g.code[n->waiting[k]] = bc_word(bc_op(g.code[n->waiting[k]]), (uint32_t)g.n);
            break;
        case BN_RETURN: {
            // The result's own read may find no value (a function may end without one); the
            // read of another local that the result took its value from may not: it goes
            // through Rarg, where an empty read is a VALUE ERROR.
            BcNode *v = bc_is_node(n->right) ? bc_as_node(n->right) : nullptr;
            if (v && v->kind == BN_NAMEREF && n->index >= 0 && v->index != n->index) {
                load_register(BC_RARG, n->right, false);
                reg_free(BC_RSLT);
                emit(bc_word_operand(BC_LOAD, BC_RSLT, 0, BCK_REG, BC_RARG));
            } else if (n->right) {
                load_register(BC_RSLT, n->right, false);
            } else {
                reg_free(BC_RSLT);
            }
            emit(BC_RET | (uint32_t)n->flag << 5);
            for (int r = 1; r < 8; r++) clear_reg(r);
            break;
        }
        case BN_LASSIGN: {
            if (n->flag) {
                // A name in the symbol table: assigned there, as ← assigns it.
                BcRef v = n->right;
                BcNode *vn = bc_is_node(v) ? bc_as_node(v) : nullptr;
                int r = vn && vn->reg ? vn->reg : (int)BC_RSLT;
                load_register(r, v, true);
                bool still = vn && vn->uses > 0;
                emit(bc_word_operand(BC_STORE, (uint32_t)r, still, BCK_SYM_ARRAY,
                                     (uint32_t)n->index | BC_SYM_LOCAL));
                if (!still) clear_reg(r);
                break;
            }
            int k = name_slot(n->index);
            emit(bc_word_operand(BC_LOAD, BC_NOREG, 0, BCK_SLOT, (uint32_t)k));
            BcRef v = n->right;
            BcNode *vn = bc_is_node(v) ? bc_as_node(v) : nullptr;
            int r = vn && vn->reg ? vn->reg : (int)BC_RSLT;
            load_register(r, v, true);
            bool still = vn && vn->uses > 0;
            emit(bc_word_operand(BC_STORE, (uint32_t)r, still, BCK_SLOT, (uint32_t)k));
            if (!still) clear_reg(r);
            break;
        }
        case BN_SVASSIGN:
            load_register(BC_RARG, n->right, true);
            emit(bc_word(BC_SETQUADVAR, (uint32_t)n->index) | (uint32_t)n->flag << 5);
            reg_drop(BC_RARG);
            break;
        case BN_JUMP:
            free_all();
            jump_to(BC_JUMP, n->target);
            break;
        case BN_CJUMP:
            condition_in_rarg(n);
            jump_to(n->flag ? (uint32_t)BC_JUMPTRUE : (uint32_t)BC_JUMPFALSE, n->target);
            break;
        case BN_BRANCH:
            condition_in_rarg(n);
            g.branches[g.nbranches++] = n;
            n->code_at = g.n;
            emit(bc_word(BC_BRANCH, 0));
            break;
        case BN_NAMEREF:
            if (n->byref) {
                gen_wrap(n);
                break;
            }
            if (n->flag) break;  // a global is named where it is used
            reg_free(BC_RSLT);
            emit(bc_word_operand(BC_LOAD, BC_RSLT, 1, BCK_SLOT, (uint32_t)name_slot(n->index)));
            result_in(BC_RSLT, n);
            break;
        case BN_APPLY: n = gen_apply(u, n); break;
        case BN_STRAND: gen_strand(n); break;
        case BN_INDEX: gen_index(n); break;
        case BN_SELASSIGN: gen_selective(n); break;
        case BN_DFN:
            // The closure of an inline dfn; its body comes later and patches the word. The
            // tokoff names the dfn's closing brace, from which the closure finds its text.
            reg_free(BC_PFUNCTION);
            n->dfn->optos_at = g.n;
            emit(BC_OPTOS);
            emit(bc_word(BC_TOKOFF, (uint32_t)n->pos));
            result_in(BC_PFUNCTION, n);
            break;
        case BN_PICK:
            if (n->index > 4095 || n->count > 4095)
                bc_diag_fatal(EN_LIMIT, n->pos, u"Too many items in strand");
            load_register(BC_RARG, n->right, true);
            reg_free(BC_RSLT);
            emit(bc_word_velt((uint32_t)n->index, (uint32_t)n->count));
            reg_drop(BC_RARG);
            result_in(BC_RSLT, n);
            break;
        case BN_NILADIC:
            reg_free(BC_RSLT);
            emit(bc_word(BC_QUADCONS, (uint32_t)n->index));
            result_in(BC_RSLT, n);
            break;
        case BN_SYSVAR:
            reg_free(BC_RSLT);
            emit(bc_word(BC_QUADVAR, (uint32_t)n->index));
            result_in(BC_RSLT, n);
            break;
        case BN_DEFINED:
            reg_free(BC_RARG);
            load_register(BC_LARG, n->left, true);
            emit(BC_DEFINED | (uint32_t)n->flag << 5);
            reg_drop(BC_LARG);
            result_in(BC_RARG, n);
            break;
        case BN_FORSTART:
            n->index = g.uslots;
            g.uslots += 2;
            load_register(BC_RARG, n->right, true);
            reg_forget(BC_RARG);
            emit(bc_word_operand(BC_FORIN, 0, 0, 0, (uint32_t)n->index) | (uint32_t)n->flag << 5);
            break;
        case BN_FORCOND:
            reg_free(BC_RSLT);
            emit(bc_word_operand(BC_FORCOND, 0, 0, 0, (uint32_t)n->target->index));
            result_in(BC_RSLT, n);
            break;
        case BN_FORITEM:
            load_register(BC_RARG, n->right, true);
            reg_forget(BC_RARG);
            reg_free(BC_RSLT);
            emit(bc_word_operand(BC_FORVELT, 0, 0, 0, (uint32_t)n->target->index) |
                 (uint32_t)n->flag << 5);
            result_in(BC_RSLT, n);
            break;
        case BN_DERIVED: {
            if (pool_derived(n)) break;  // named where it is used
            // An operator without a code (the running operator, ∇∇, or an operator's name)
            // waits in PFUNCTION.
            uint32_t code = bc_is_node(n->fn) ? 0 : bc_function_code((int)n->fn);
            if (code) reg_free(BC_PFUNCTION);
            else load_register(BC_PFUNCTION, n->fn, false);
            g.regs[BC_PFUNCTION] = BC_NONE;
            emit(bc_word(BC_DERV, code));
            load_register(BC_LPFUN, n->left, false);
            if (n->right) load_register(BC_RPFUN, n->right, false);
            g.regs[BC_LPFUN] = g.regs[BC_RPFUN] = BC_NONE;
            result_in(BC_PFUNCTION, n);
            break;
        }
        default: break;  // ⍺ ⍵ and constants are named where used
        }
    }
    shuffles_out(u);
    bc_fuse_groups(g.code, g.body + 3, g.n);
    bc_mark_typed_loops(g.code, g.body + 3, g.n);
    if (g.nbranches) {
        for (int k = 0; k < g.nbranches; k++)
            g.code[g.branches[k]->code_at] = bc_word(BC_BRANCH, (uint32_t)g.n);
        for (int l = 0; l < u->lines; l++)
            emit(bc_word(BC_TARGET, (uint32_t)(u->line_labels[l]->code_at < 0 ? 0 : u->line_labels[l]->code_at)));
    }
    g.code[g.body + 1] = bc_word(BC_SLOTS, (uint32_t)g.slots) | (u->named ? BC_SLOTS_NAMED : 0) |
                         (u->left_read ? BC_SLOTS_LEFT_READ : 0) | (u->typed_loops ? BC_SLOTS_LOOPS : 0);
    g.code[g.body + 2] = bc_word(BC_USLOTS, (uint32_t)g.uslots);
}

void bc_generate() {
    memset(&g, 0, sizeof g);
    int most = 0;
    for (BcUnit *u = bc.units; u; u = u->next)
        if (u->names + BC_HIDDEN_LOCALS > most) most = u->names + BC_HIDDEN_LOCALS;
    g.name_slot = static_cast<int *>(bc_arena_alloc(sizeof(int) * (size_t)most));
    emit((uint32_t)BC_VERSION);
    for (BcUnit *u = bc.units; u; u = u->next) gen_body(u);
    if (bc.diags) bc_abandon(bc.last_error);
    bc_pool_install();
    Word *code = ws_alloc_array(ET_INT32, 1, g.n);
    code[3] = g.n;
    code[2] |= TF_SQUEEZED;
    memcpy(ws_array_data(code), g.code, sizeof(uint32_t) * (size_t)g.n);
    Word *fn = ws_ptr(bc.fn.value);
    if (ws_kind(fn) == BK_FNBODY) {
        fn[FNH_COMPILED] = ws_word(code);
    } else {
        BcUnit *u = bc.units;
        fn[DFN_CODE] = ws_word(code);
        fn[DFN_CODE_BODY] = 1;
        fn[DFN_FLAGS] &= ~(DFNF_CODE_LEFT_FN | DFNF_CODE_RIGHT_FN);
        if (u->left_kind == 3) fn[DFN_FLAGS] |= DFNF_CODE_LEFT_FN;
        if (u->right_kind == 3) fn[DFN_FLAGS] |= DFNF_CODE_RIGHT_FN;
    }
}

// ---- Register shuffles ----
//
// A pass over a body's finished words that takes out register shuffles: a value loaded into
// one register only to be moved on into another is loaded there at once, and a value stored
// into a slot only to be moved out of it again stays in its register.
//
// It looks at runs of plain moves and copies (loads and stores between the argument
// registers, value slots and constants) that no jump lands inside. Within a run:
//   load r ← X … move s ← r   becomes   load s ← X …      (nothing between names r or s)
//   store t ← r … move s ← t  becomes   … move s ← r      (nothing between names r, s or t)
// Every value is read from the same place at the same step as before and is in the same
// registers and slots once the run ends; only the registers between differ. A load of an empty
// slot is a VALUE ERROR unless the next word returns or tests for a value: a word is never
// taken out when the next word is one of those, so that every load keeps its next word's kind.

// The registers (bits 1-4) and the slot (-1 none) a plain word names; false for any other word.
static bool peep_plain(uint32_t w, unsigned *regs, int *slot) {
    uint32_t op = bc_op(w), reg = bc_reg(w), kind = bc_kind(w), index = bc_index(w);
    if ((op != BC_LOAD && op != BC_STORE) || reg > BC_SCRATCH) return false;
    if (op == BC_STORE && (reg == BC_NOREG || kind != BCK_SLOT)) return false;
    *regs = reg ? 1u << reg : 0;
    *slot = -1;
    if (kind == BCK_SLOT) {
        *slot = (int)index;
    } else if (kind == BCK_REG) {
        if (index < BC_LARG || index > BC_SCRATCH) return false;
        *regs |= 1u << index;
    } else if (kind != BCK_LST || op != BC_LOAD || reg == BC_NOREG) {
        return false;
    }
    return true;
}

static bool peep_needs_next_kind(uint32_t w) { return bc_op(w) == BC_RET || bc_op(w) == BC_DEFINED; }

struct PeepRun {
    uint32_t *code;
    uint8_t *alive;
    int from;      // the run's first word
    int end;       // the body's end
};

// The next live word after i (the body's end when none).
static int peep_next_alive(const PeepRun &r, int i) {
    for (i++; i < r.end && !r.alive[i]; i++) {}
    return i;
}

static bool peep_next_is_safe(const PeepRun &r, int i) {
    int k = peep_next_alive(r, i);
    return k >= r.end || !peep_needs_next_kind(r.code[k]);
}

static bool peep_move_from_reg(uint32_t w, uint32_t *to, uint32_t *from) {
    if (bc_op(w) != BC_LOAD || bc_copy(w) || bc_kind(w) != BCK_REG) return false;
    *to = bc_reg(w);
    *from = bc_index(w);
    return *to >= BC_LARG && *to <= BC_SCRATCH;
}

// The last live word of the run before b that names a register of regs or the slot; -1 none.
static int peep_last_naming(const PeepRun &r, int b, unsigned regs, int slot) {
    for (int a = b - 1; a >= r.from; a--) {
        if (!r.alive[a]) continue;
        unsigned ra;
        int sa;
        peep_plain(r.code[a], &ra, &sa);
        if ((ra & regs) || (slot >= 0 && sa == slot)) return a;
    }
    return -1;
}

// One change within the run at b (a word moving a value on); answers whether it made one.
static bool peep_rewrite_at(PeepRun &r, int b) {
    uint32_t wb = r.code[b], s, from;
    if (peep_move_from_reg(wb, &s, &from)) {
        // The load that filled register `from` last, loading s instead.
        int a = peep_last_naming(r, b, 1u << from | 1u << s, -1);
        if (a < 0) return false;
        uint32_t wa = r.code[a];
        if (bc_op(wa) != BC_LOAD || bc_reg(wa) != from) return false;
        if (bc_kind(wa) == BCK_REG && bc_index(wa) == s) return false;
        if (!peep_next_is_safe(r, b)) return false;
        r.code[a] = (wa & ~(7u << 5)) | s << 5;
        r.alive[b] = 0;
        return true;
    }
    if (bc_op(wb) != BC_LOAD || bc_copy(wb) || bc_kind(wb) != BCK_SLOT) return false;
    s = bc_reg(wb);
    if (s < BC_LARG || s > BC_SCRATCH) return false;
    int t = (int)bc_index(wb);
    // The store that filled slot t last, its value left in its register.
    int a = peep_last_naming(r, b, 0, t);
    if (a < 0) return false;
    uint32_t wa = r.code[a];
    if (bc_op(wa) != BC_STORE || bc_copy(wa)) return false;
    uint32_t reg = bc_reg(wa);
    // (The store itself names them: nothing after it may.)
    if (peep_last_naming(r, b, 1u << reg | 1u << s, t) > a) return false;
    if (reg == s) {
        if (!peep_next_is_safe(r, b)) return false;
        r.alive[b] = 0;
    } else {
        r.code[b] = bc_word_operand(BC_LOAD, s, 0, BCK_REG, reg);
    }
    r.alive[a] = 0;
    return true;
}

int bc_peephole(uint32_t *code, int from, int end, const bool *target, int *moved) {
    PeepRun r;
    r.code = code;
    r.end = end;
    r.alive = static_cast<uint8_t *>(bc_arena_alloc((size_t)end));
    for (int i = 0; i < end; i++) r.alive[i] = 1;
    bool any = false;
    for (int i = from; i < end;) {
        unsigned regs;
        int slot;
        if (!peep_plain(code[i], &regs, &slot)) {
            i++;
            continue;
        }
        int j = i + 1;
        while (j < end && !target[j] && peep_plain(code[j], &regs, &slot)) j++;
        r.from = i;
        for (bool changed = true; changed;) {
            changed = false;
            for (int b = i + 1; b < j; b++)
                if (r.alive[b] && peep_rewrite_at(r, b)) changed = any = true;
        }
        i = j;
    }
    for (int i = 0; i <= end; i++) moved[i] = i;
    if (!any) return end;
    int n = from;
    for (int i = from; i < end; i++) {
        moved[i] = n;
        if (r.alive[i]) code[n++] = code[i];
    }
    moved[end] = n;
    // Jumps land where their word went (a word taken out at a run's start: the next one).
    for (int i = from; i < n; i++) {
        uint32_t op = bc_op(code[i]);
        if (op == BC_JUMP || op == BC_JUMPFALSE || op == BC_JUMPTRUE || op == BC_TAILRECURSE)
            code[i] = bc_word(op, (uint32_t)moved[bc_field(code[i])]);
    }
    return n;
}

// ---- Fused groups ----
//
// The usual scalar statements of a loop compile to a group of six words: two loads into Larg
// and Rarg, the eval of a scalar primitive and its tokoff, then either the test of a
// comparison (`i<n` of a :While: move Rarg ← Rslt and a conditional jump) or the store of a
// sum, difference or product into a slot (`i←i+1`: release slot k, move slot k ← Rslt, or copy
// it there when the statement's value is used on). The
// group's first word takes opcode BC_FUSED_TEST or BC_FUSED_STEP in place of the load's, its
// other bits as they were: the executor then does the whole group at once when its operands
// allow, and otherwise runs the words one by one from the load, as before. The other words
// stay as they are, so a jump into the group and the group's tokoff (errors, ⎕SI) see the
// words they always saw.

// Whether w loads Larg or Rarg from a slot or a constant (`rslt`: or from Rslt).
static bool fuse_operand(uint32_t w, bool rslt) {
    if (bc_op(w) != BC_LOAD || (bc_reg(w) != BC_LARG && bc_reg(w) != BC_RARG)) return false;
    uint32_t kind = bc_kind(w);
    return kind == BCK_SLOT || kind == BCK_LST || (rslt && kind == BCK_REG && bc_index(w) == BC_RSLT);
}

uint32_t bc_fused_kind(const uint32_t *w) {
    if (!fuse_operand(w[0], false) || !fuse_operand(w[1], true) || bc_reg(w[0]) == bc_reg(w[1])) return 0;
    uint32_t e = w[2], code = bc_field(e);
    if (bc_op(e) != BC_EVAL || bc_flag6(e) || bc_flag7(e) || bc_op(w[3]) != BC_TOKOFF) return 0;
    if (code >= TK_LESS && code <= TK_NOT_EQUAL) {
        bool tested = w[4] == bc_word_operand(BC_LOAD, BC_RARG, 0, BCK_REG, BC_RSLT) &&
                      (bc_op(w[5]) == BC_JUMPFALSE || bc_op(w[5]) == BC_JUMPTRUE);
        return tested ? (uint32_t)BC_FUSED_TEST : 0u;
    }
    if (code < TK_PLUS || code > TK_TIMES) return 0;
    uint32_t k = bc_index(w[4]);
    bool to_slot = bc_op(w[4]) == BC_LOAD && bc_reg(w[4]) == BC_NOREG && bc_kind(w[4]) == BCK_SLOT &&
                   (w[5] | 1u << 8) == bc_word_operand(BC_STORE, BC_RSLT, 1, BCK_SLOT, k);
    return to_slot ? (uint32_t)BC_FUSED_STEP : 0u;
}

void bc_fuse_groups(uint32_t *code, int from, int end) {
    for (int i = from; i + 6 <= end;) {
        uint32_t op = bc_fused_kind(code + i);
        if (!op) {
            i++;
            continue;
        }
        code[i] = (code[i] & ~31u) | op;
        i += 6;
    }
}

// ---- Typed loops ----
//
// A loop whose words, from the head its backward jump goes to up to that jump, are only fused
// groups over slots and constants and the round of a :For over a slot's values (the count
// test, the exit and the item, which the group after it takes from Rslt; a step that copies
// its value into its slot leaves it in Rslt the same way) keeps every slot it
// names a scalar number from round to round: nothing else reads or writes them, nothing calls
// out, nothing allocates but the boxes of the groups' results. Its jump gets BC_JUMP_TYPED;
// the executor then runs the loop's rounds on the numbers themselves, after checking at the
// jump that the slots and constants hold simple numeric scalars, and goes back to the words
// wherever a round would leave what it serves (an overflow, a double under ⎕FR 1287, a Boolean
// argument). Each test's exit leaves the loop; the values' slot is never written in it.

// Whether w (a fused group's operand word) reads a slot by a copy, a constant, or (`item`)
// moves the :For item out of Rslt.
static bool typed_operand(uint32_t w, bool item) {
    uint32_t kind = bc_kind(w);
    if (kind == BCK_SLOT) return bc_copy(w);
    if (kind == BCK_LST) return true;
    return item && kind == BCK_REG && bc_index(w) == BC_RSLT && !bc_copy(w);
}

const int BC_TYPED_SLOTS = 8;

// Whether the words from head to jump (the backward jump) make a typed loop.
static bool typed_region(const uint32_t *code, int head, int jump) {
    constexpr uint32_t MOVE_RARG_RSLT = bc_word_operand(BC_LOAD, BC_RARG, 0, BCK_REG, BC_RSLT);
    auto outside = [&](uint32_t to) { return (int)to < head || (int)to > jump; };
    bool item = false;  // the :For item or a step's value waits in Rslt
    int values = -1, written[32], nwritten = 0, slots[BC_TYPED_SLOTS], nslots = 0;
    auto named = [&](uint32_t w) {
        if (bc_kind(w) != BCK_SLOT) return true;
        for (int k = 0; k < nslots; k++)
            if (slots[k] == (int)bc_index(w)) return true;
        if (nslots == BC_TYPED_SLOTS) return false;
        slots[nslots++] = (int)bc_index(w);
        return true;
    };
    for (int p = head; p < jump;) {
        uint32_t w = code[p], op = bc_op(w);
        if (op == BC_FUSED_TEST || op == BC_FUSED_STEP) {
            if (p + 6 > jump) return false;
            uint32_t w0 = bc_unfused(w), w1 = code[p + 1];
            if (!typed_operand(w0, false) || !typed_operand(w1, item)) return false;
            bool takes_item = bc_kind(w1) == BCK_REG;
            if (item != takes_item || !named(w0) || !named(w1)) return false;
            item = false;
            if (op == BC_FUSED_TEST) {
                if (!outside(bc_field(code[p + 5]))) return false;
            } else {
                uint32_t store = code[p + 5];
                if (nwritten == 32) return false;
                // A copy leaves the value in Rslt too, for the next group to take.
                item = bc_copy(store);
                if (bc_field(code[p + 2]) == TK_MINUS && bc_kind(w0) == BCK_SLOT && bc_kind(w1) == BCK_SLOT &&
                    bc_index(w0) == bc_index(w1))
                    return false;  // x−x on one block: the handlers' Boolean zeros
                written[nwritten++] = (int)bc_index(store);
                if (!named(store)) return false;
            }
            p += 6;
        } else if (op == BC_FORCOND) {
            if (item || p + 5 > jump) return false;
            uint32_t load = code[p + 3];
            if (code[p + 1] != MOVE_RARG_RSLT || bc_op(code[p + 2]) != BC_JUMPFALSE ||
                !outside(bc_field(code[p + 2])) || bc_op(load) != BC_LOAD || bc_reg(load) != BC_RARG ||
                bc_kind(load) != BCK_SLOT || !bc_copy(load) ||
                code[p + 4] != ((w & ~31u) | BC_FORVELT))
                return false;
            if (values >= 0 && values != (int)bc_index(load)) return false;
            values = (int)bc_index(load);
            item = true;
            p += 5;
        } else {
            return false;
        }
    }
    for (int k = 0; k < nwritten; k++)
        if (written[k] == values) return false;
    return !item;
}

void bc_mark_typed_loops(uint32_t *code, int from, int end) {
    for (int i = from; i < end; i++) {
        uint32_t w = code[i];
        if (bc_op(w) == BC_JUMP && (int)bc_field(w) < i && (int)bc_field(w) >= from &&
            typed_region(code, (int)bc_field(w), i))
            code[i] = w | BC_JUMP_TYPED;
    }
}
