// Cut-back for the frames that exist so far: the base, ContextFrames, execute and other
// FnFrames, localisation frames, statement lists, index lists, SpaceFrames and dotted-name
// frames. Service frames of subsystems that have not arrived (event dequeue, threads, copies,
// bytecode, class fixing, the operators' jump frames) are unlinked and released until their
// owners give them their own pops.
#include "cutback.h"

#include "dfn.h"
#include "locals.h"
#include "parseint.h"

const int SUB_DOTTED = 0x46, SUB_THREAD = 0x49, SUB_BYTECODE = 0xCB;
const Word FRAME_BIT17 = (Word)1 << 17;

// Unlinks the top frame and releases it.
static void unlink_release() {
    Word *f = pi_top_frame();
    Word holder = reg_ctx.frame_list;
    reg_ctx.frame_list = f[3];
    f[3] = 0;
    slot_release(&holder);
}

void si_pop_service_frame() {
    Word *f = pi_top_frame();
    switch (frame_subtype(f)) {
    case SPACE_FRAME_SUBTYPE:
        ns_pop_frame();
        return;
    case SUB_DOTTED: {
        Word *below = ws_ptr(f[3]);
        if (below && pi_tag(below) == SPACE_FRAME_TYPE) ns_set_current(below[SPACE_FRAME_SPACE]);
        unlink_release();
        return;
    }
    case DFN_FRAME_SUBTYPE:
        // The dfn's own names go with it and the names its call hid come back.
        dfn_cut_frame();
        slot_release(&pi_pending());
        return;
    case SUB_THREAD: case SUB_BYTECODE:
        unlink_release();
        slot_release(&pi_pending());
        return;
    default:
        unlink_release();
    }
}

Word *si_cut_back_to(Word *target) {
    LocalRoot hold;
    ws_add_ref(ws_word(target));
    roots_link(&hold, ws_word(target));
    bool passed = false;
    for (Word *f; (f = pi_top_frame()) && f != ws_ptr(hold.value);) {
        int cls = frame_class(f), sub = frame_subtype(f);
        if (cls == FC_BASE) break;
        if (cls == FC_FN) {
            // Lifted frames are put back with lifting.
            if (passed && sub == FNF_SUSPENDED) break;
            si_pop_fn_frame();
            slot_release(&pi_pending());
            passed = true;
        } else if (cls == FC_LOCALS) {
            si_pop_locals();
        } else if (cls == FC_SERVICE) {
            si_pop_service_frame();
        } else {
            unlink_release();
        }
        if (hold.value) passed = false;
    }
    Word *answer = ws_ptr(hold.value);
    slot_release(&hold.value);
    roots_unlink(&hold);
    return answer;
}

void si_unwind_to_suspend(int bit) {
    for (Word *f; (f = pi_top_frame());) {
        int cls = frame_class(f), sub = frame_subtype(f);
        if (cls == FC_BASE) return;
        if (cls == FC_FN) {
            if (sub == FNF_INPUT || sub == FNF_SUSPENDED) return;
            if (sub == FNF_RUNNING) {
                f[2] = (f[2] & ~(Word)0xFF0 & ~FRAME_BIT17) | (Word)FNF_SUSPENDED << 4 |
                       (bit ? FRAME_BIT17 : 0);
                slot_release(&reg_ctx.regs[REG_LINE].value);
                locals_pop_shadows();
                return;
            }
            si_pop_fn_frame();
            slot_release(&pi_pending());
        } else if (cls == FC_LOCALS) {
            si_pop_locals();
        } else if (cls == FC_SERVICE) {
            if (sub == 19 || sub == 142 || sub == 143) return;
            // A dfn spanning several lines is suspended here once dfns exist.
            si_pop_service_frame();
        } else {
            unlink_release();
        }
    }
}

void si_unwind_to_suspend0() { si_unwind_to_suspend(0); }

void si_cut_back_error() { si_cut_back_to(si_cutback_target()); }

void si_drop_transient() {
    Word *f = pi_top_frame();
    for (; f; f = ws_ptr(f[3])) {
        int cls = frame_class(f), sub = frame_subtype(f);
        if (cls == FC_BASE || cls == FC_FN || cls == FC_STATEMENTS) break;
        if (cls == FC_SERVICE && (sub == 19 || sub == 20 || sub == 142 || sub == 143)) break;
    }
    si_cut_back_to(f);
}
