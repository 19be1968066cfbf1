// Entry handlers of the core (prim_): conjugate, left, right and execute (the branch is in
// branch.cpp with the defined functions it serves).
//
// The other entries of this family (roll and deal, reverse, rotate, take and drop, pick, the
// replicate and first/mix variants by ⎕ML) hand over to the structural primitives, which have
// not arrived: their table slots hold the not-implemented stub until then.
#include "core/prims.h"

#include "core/exec.h"
#include "core/parseint.h"
#include "scalar/sf.h"

void prim_conjugate() {
    Word r = Rarg();
    if (pi_kind(r) == BK_SIMPLE && ws_elem_type(ws_ptr(r)) != ET_COMPLEX) {
        pi_reg_move(REG_RARG, REG_RSLT);  // the same block, not a copy
        return;
    }
    sf_monadic();
}

void prim_left() { pi_reg_move(Larg() ? REG_LARG : REG_RARG, REG_RSLT); }

void prim_right() { pi_reg_move(REG_RARG, REG_RSLT); }

void prim_execute() {
    slot_release(&PFUNCTION());
    exec_text(EXEC_RUN);
}
