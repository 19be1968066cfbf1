// Kept strategy tables: a set primitive bound to an array by ∘ (A∘⍳, ∊∘A …) or applied to a
// hashed array keeps the table that a strategy built for that array, so that later calls only
// probe.
//
// Plan: the table travels in a function node of a set code (287 index-of, 288 membership, 289
// union, 290 intersection, 291 without, 281 index-of on major cells): word 3 the table argument,
// word 5 the table, byte 17 the strategy that built it, type-word bits 24–27 the value 5. At the
// start of every engine call the call is classified: K, the node in PFUNCTION has a table; N, a
// node without one, which keeps the table this call builds; B, the first call of a derived
// function A∘f whose compose frame is on top (the engine turns that node into a set node, in
// place, so every holder of the derived function sees the change). After a table-building
// strategy the engine hands its table to set_keep_table, which keeps it or releases it.
// Tables that come from outside (workspace images, transfer data) are dropped unread by
// set_drop_kept_table: the strategies index by their slot values without checking them.
//
// Routines: set_classify_call (the call's classification: K, N, B), set_keep_table (a ∘-bound
// compose node turned into a set node in place), set_drop_kept_table (for the image, copy and
// transfer readers).
#include "err.h"
#include "core/aplmain.h"
#include "core/parseint.h"
#include "core/tokens/tokens.h"
#include "memory/regs.h"
#include "operators/op.h"
#include "search/hashedarray.h"
#include "sets/sets.h"

// The primitive's token code of each operation (op 6 runs under index-of's).
static const Word OpTokenCodes[SETOP_COUNT] = {TK_EPSILON, TK_IOTA, TK_UNION, TK_INTERSECTION,
                                               TK_TILDE,   TK_UNION, TK_IOTA};

bool set_is_fn_code(Word code) {
    return code == SETFN_CELL_INDEX_OF || (code >= SETFN_INDEX_OF && code <= SETFN_WITHOUT);
}

// The set code of a bound primitive, 0 for any other operand.
static Word fn_code_of(Word token) {
    switch (token) {
    case TK_EPSILON: return SETFN_MEMBER;
    case TK_IOTA: return SETFN_INDEX_OF;
    case TK_TILDE: return SETFN_WITHOUT;
    case TK_UNION: return SETFN_UNION;
    case TK_INTERSECTION: return SETFN_INTERSECTION;
    case SETFN_CELL_INDEX_OF: return SETFN_CELL_INDEX_OF;
    default: return 0;
    }
}

// The compose node on top whose function operand is this call's primitive and whose other
// operand is an array, or null.
// The search on major cells counts only while the left argument has rank 1 or 2: the engine
// sees a matrix copy of a higher-rank one, which the node could not hold in its place.
static Word *bound_compose_node(int op, int64_t bound_right) {
    Word *f = pi_top_frame();
    if (op == SETOP_UNIQUE || !f || pi_tag(f) != OP_TAG_COMPOSE || PFUNCTION() != OpTokenCodes[op]) return nullptr;
    if (op == SETOP_CELL_INDEX_OF && interp_flags[IFB_MODEL_RANK] > 2) return nullptr;
    Word *node = ws_ptr(f[OPF_NODE]);
    Word fn = node[bound_right ? FNN_LEFT : FNN_RIGHT], array = node[bound_right ? FNN_RIGHT : FNN_LEFT];
    return fn == OpTokenCodes[op] && pi_is_array(array) ? node : nullptr;
}

SetKeepFlags set_classify_call(int op, int64_t bound_right, int *strategy) {
    SetKeepFlags k{0, 0, 0};
    *strategy = SET_STRAT_NONE;
    Word f = PFUNCTION();
    if (pi_is_block(f) && ws_kind(ws_ptr(f)) == BK_FNNODE && set_is_fn_code(ws_ptr(f)[FNN_CODE])) {
        if (set_table_translated) return k;
        Word *node = ws_ptr(f);
        int s = (int)((node[2] >> 8) & 0xFF);
        if (s >= 4) err_raise(EN_NONCE, 0, 0, SET_SOURCE, SET_LINE_KEPT_STRATEGY);
        if (s == SET_STRAT_FLOAT) set_need_tolerance = 1;
        if (((node[2] >> 24) & 15) == 5 && node[FNN_RIGHT]) {
            k.kept = 1;
            *strategy = s;
        } else {
            k.node_no_table = 1;
        }
        return k;
    }
    k.bound_first = bound_compose_node(op, bound_right) != nullptr;
    return k;
}

void set_keep_table(int strategy, int bound_right, SetKeepFlags k) {
    RegSlot &t = reg_ctx.regs[SET_TABLE_REG];
    t.acc = nullptr;
    if (!k.bound_first && !k.node_no_table) {
        slot_release(&t.value);
        return;
    }
    Word *node;
    if (k.node_no_table) {
        node = ws_ptr(PFUNCTION());
    } else {
        node = ws_ptr(pi_top_frame()[OPF_NODE]);
        node[FNN_CODE] = fn_code_of(node[bound_right ? FNN_LEFT : FNN_RIGHT]);
        // Word 3 takes the table argument itself (squeezed, translated), with its own reference.
        Word old = node[FNN_LEFT];
        node[FNN_LEFT] = Larg();
        ws_add_ref(Larg());
        slot_release(&old);
    }
    Word old = node[FNN_RIGHT];
    node[FNN_RIGHT] = t.value;  // the register's reference moves
    t.value = 0;
    slot_release(&old);
    node[2] = (node[2] & ~(Word)0xFF00 & ~(Word)0x0A000000) | (Word)strategy << 8 | (Word)0x05000000;
}

Word set_drop_kept_table(Word block) {
    if (!pi_is_block(block)) return block;
    Word *p = ws_ptr(block);
    if (ws_kind(p) == BK_FNNODE && set_is_fn_code(p[FNN_CODE])) {
        slot_release(&p[FNN_RIGHT]);
    } else if (hashedarray_is(block)) {
        slot_release(&p[HA_TABLE]);
        p[HA_TABLE_KIND] = 0;
    }
    return block;
}
