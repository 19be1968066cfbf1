// Entry handlers of the core (prim_): conjugate, left, right, execute and the branch.
//
// The other entries of this family (roll and deal, reverse, rotate, take and drop, pick, the
// replicate and first/mix variants by ⎕ML) hand over to the structural primitives, which have
// not arrived: their table slots hold the not-implemented stub until then.
#include "prims.h"

#include "exec.h"
#include "parseint.h"
#include "sf.h"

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

const int STACK_LINE_PENDING = 1241, STACK_LINE_RANK = 1264, STACK_LINE_FRAME = 1374;

void prim_branch() {
    interp_flags[IFB_LINE_STARTED] = 0;
    if (pi_pending()) err_raise(EN_SYNTAX, 0, 0, "stack", STACK_LINE_PENDING);
    Word r = Rarg();
    if (r == reg_ctx.shared_scalars[2]) return;  // → ⍬: no branch
    if (!pi_is_array(r) || ws_rank(ws_ptr(r)) > 1)
        err_raise(EN_RANK, 0, 0, "stack", STACK_LINE_RANK);
    if (ws_array_count(ws_ptr(r)) == 0) return;
    slot_release(&PFUNCTION());
    for (Word *f = pi_top_frame();; f = pi_top_frame()) {
        int cls = frame_class(f), sub = frame_subtype(f);
        if (cls == FC_STATEMENTS) {
            frame_pop();
        } else if (cls == FC_BASE || (cls == FC_FN && sub == FNF_INPUT)) {
            // The statement in progress is abandoned: back to the ready loop.
            slot_release(&Rarg());
            err_resume_main((uint32_t)-1);
        } else if (cls == FC_FN && (sub == FNF_RUNNING || sub == FNF_SUSPENDED)) {
            defn_step(2);
        } else if (cls == FC_FN) {
            si_pop_fn_frame();
        } else if (cls == FC_SERVICE && pi_tag(f) == SPACE_FRAME_TYPE) {
            ns_pop_frame();
        } else {
            err_raise(EN_SYNTAX, 0, 0, "stack", STACK_LINE_FRAME);
        }
    }
}
