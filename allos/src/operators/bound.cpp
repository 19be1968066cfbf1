// Bound-argument functions (codes 281 and 287-291): a dyadic primitive whose argument on one
// side is fixed in the node's left slot, applied monadically to the other argument.
//
// The node is made elsewhere (the outer product's same-argument loop, the idiom recogniser,
// the bytecode compiler); applying it only moves the registers into place and calls the
// primitive's handler, which recognises the code in PFUNCTION (a set primitive may keep its
// lookup of the fixed argument in the node's right slot).
//
// Routines: op_bound_apply, op_bound_row (the outer product's same-argument loop takes its handlers
// from the same rows).
#include "operators/op.h"

#include "core/parseint.h"
#include "bytecode/idiom_eval.h"
#include "sets/sets.h"

// The rows by code from 281: 281 the row-index idiom, 282-286 none, 287-291 the set primitives.
static const BoundRow BoundRows[] = {
    {idiom_bound_apply, BOUND_LEFT},
    {nullptr, BOUND_LEFT}, {nullptr, BOUND_LEFT}, {nullptr, BOUND_LEFT},
    {nullptr, BOUND_LEFT}, {nullptr, BOUND_LEFT},
    {prim_index_of, BOUND_LEFT},       // A⍳X
    {prim_member, BOUND_RIGHT},        // X∊A
    {prim_union, BOUND_LEFT},          // A∪X
    {prim_intersection, BOUND_RIGHT},  // X∩A
    {prim_without, BOUND_RIGHT},       // X~A
};
const Word BOUND_FIRST_CODE = 281;

const BoundRow *op_bound_row(Word code) {
    const Word rows = (Word)(sizeof BoundRows / sizeof BoundRows[0]);
    Word i = code - BOUND_FIRST_CODE;
    if (i < 0 || i >= rows) return nullptr;
    return BoundRows[i].handler ? &BoundRows[i] : nullptr;
}

void op_bound_apply(void (*handler)(), int side) {
    if (Larg()) err_raise(EN_SYNTAX, OP_DETAIL_NO_LEFT, 0, OP_SOURCE, OPL_BOUND_LEFT);
    if (side == BOUND_RIGHT) pi_reg_move(REG_RARG, REG_LARG);
    Word a = ws_ptr(PFUNCTION())[FNN_LEFT];
    ws_add_ref(a);
    pi_reg_set(side == BOUND_RIGHT ? REG_RARG : REG_LARG, a);
    handler();
    slot_release(&PFUNCTION());
    sf_reg_drop(REG_LARG);
    sf_reg_drop(REG_RARG);
}
