// Cut-back for every frame class. Service frames are popped through ServicePopTable by
// subtype. The subsystems that own some of them have not arrived (event dequeue and engine,
// workspace and object copies, APL and operating-system threads, class fixing, the
// operators' run-now frame): until they bring their own end routines, their frames are
// unlinked and released (with the pending-function slot where the frame's owner releases it),
// which is all a frame that holds nothing but counted slots needs. The class-fixing frame (0xAA)
// also jumps to its pusher's recovery point, and an error in the code it runs is cut back to
// the run that the fixer made, never suspended. The run-now frame (0xBF) stops the error
// unwinding, as a callback frame does: its run's host hook sends the error back to the caller;
// a plain cut-back does not pass it (the branch refuses while such a call is on the stack).
// Neither passes an APL thread's marker: the frames below it are its parent's, lent to it, and
// a thread left with nothing above its marker ends at the ready loop.
//
// The tracer's window refresh, ⎕PROFILE's dfn records and the thread records' recheck are
// left to those services: with no tracer, no profiler and one APL thread they have nothing
// to do here.
#include "core/cutback.h"

#include "bytecode/bc.h"
#include "core/defn.h"
#include "core/dfn/dfn.h"
#include "core/ctxjmp.h"
#include "core/parseint.h"
#include "core/nested/trav.h"
#include "editor/trace.h"
#include "gui/events/dq.h"
#include "names/functions/locals.h"
#include "names/functions/rundfn.h"
#include "sysfns/profile.h"
#include "threads/thread_life.h"
#include "threads/thread_table.h"
#include "threads/xthread.h"

const int SUB_QDQ = 6, SUB_EVENT = 9, SUB_WSCOPY = 23, SUB_DOTTED = 0x46, SUB_THREAD = 0x49,
          SUB_SYNC_A = 0x8E, SUB_SYNC_B = 0x8F, SUB_CLASS_FIX = 0xAA, SUB_COPY = 0xB5,
          SUB_RUNNOW = 0xBF, SUB_BYTECODE = 0xCB;
const Word FRAME_BIT17 = (Word)1 << 17;
// A locked function whose header also has bit 25 suspends as an unlocked one.
const Word FNT_LOCK_SUSPENDS = (Word)1 << 25;

// Unlinks the top frame and releases it.
static void unlink_release() {
    Word *f = pi_top_frame();
    Word holder = reg_ctx.frame_list;
    reg_ctx.frame_list = f[3];
    f[3] = 0;
    slot_release(&holder);
}

// A dequeue or ⎕NQ frame: the event its callback left unfinished is tidied first.
static void pop_event_frame() {
    qdq_frame_cut(pi_top_frame());
    unlink_release();
}

// A thread's marker ends its own frames: the thread ends there and its parent goes on.
static void pop_thread() {
    if (thread_is_marker(pi_top_frame())) return thread_pop_marker();
    unlink_release();
    slot_release(&pi_pending());
}

// The class-fixing frame: word 5 the fixer's return point, word 6 the local-root head at its
// push. The roots go back to that head and the fixer resumes with -1. A frame without a
// return point is only unlinked.
static void pop_class_fix() {
    Word *f = pi_top_frame();
    CtxJmpBuf *back = reinterpret_cast<CtxJmpBuf *>(f[5]);
    LocalRoot *base = reinterpret_cast<LocalRoot *>(f[6]);
    unlink_release();
    if (!back) return;
    roots_pop_until(base);
    ctx_longjmp(back, -1);
}

// Frames whose owner releases the pending-function slot with them (bytecode).
// A compiled function's frame: its caller's view and localised system variables come back;
// the pending function goes as with a function frame.
static void pop_bytecode() {
    bc_frame_pop();
    slot_release(&pi_pending());
}

// A dotted-name frame over a SpaceFrame gives back the space that frame saved.
static void pop_dotted() {
    Word *below = ws_ptr(pi_top_frame()[3]);
    if (below && pi_tag(below) == SPACE_FRAME_TYPE) ns_set_current(below[SPACE_FRAME_SPACE]);
    unlink_release();
}

// The dfn's own names go with it and the names its call hid come back.
static void pop_dfn() {
    int window = frame_window(pi_top_frame());
    dfn_frame_finish(prof_active);
    // The tracer that showed the level closes (or follows the level below it).
    if (window) trace_level_popped(window);
}

struct ServicePopRow {
    int subtype;
    void (*pop)();
};
// Subtypes whose frames need more than unlinking; an owner still to come is named beside its
// row (its end routine replaces the plain pop).
static const ServicePopRow ServicePopTable[] = {
    {SUB_QDQ, pop_event_frame},             // qdq_frame_end (0, 0): the event queue
    {TRAV_FRAME_SUBTYPE, unlink_release},   // a walk's frame gives back the block it held
    {SUB_EVENT, pop_event_frame},           // event_frame_end: the event engine
    {DFN_FRAME_SUBTYPE, pop_dfn},
    {SUB_WSCOPY, unlink_release},           // wscopy_frame_end: )COPY
    {SUB_DOTTED, pop_dotted},
    {SUB_THREAD, pop_thread},
    {SPACE_FRAME_SUBTYPE, ns_pop_frame},
    {SUB_SYNC_A, [] { xcall_frame(2); }},  // an external thread's call: root slot 0 and flags back
    {SUB_SYNC_B, unlink_release},
    {SUB_CLASS_FIX, pop_class_fix},
    {SUB_COPY, unlink_release},             // copy_frame_end: object copies
    {SUB_RUNNOW, unlink_release},           // op_abandon (1): the run-now frame's recovery point
    {SUB_BYTECODE, pop_bytecode},
    {XO_GET, xthread_offload_cut},          // offloaded calls: the record goes or is orphaned
    {XO_CALL, xthread_offload_cut},
    {XO_EVENT, xthread_offload_cut},
    {XO_BASE, xthread_offload_cut},
    {XO_VALUE, xthread_offload_cut},
    {XO_AWAIT, xthread_offload_cut},
};

void si_pop_service_frame() {
    int sub = frame_subtype(pi_top_frame());
    for (const ServicePopRow &row : ServicePopTable) {
        if (row.subtype == sub) return row.pop();
    }
    unlink_release();
}

Word *si_cut_back_to(Word *target) {
    LocalRoot hold;
    ws_add_ref(ws_word(target));
    roots_link(&hold, ws_word(target));
    // Set once a function level has gone: a cut-back towards the base then stops at the next
    // suspended level, so that one escape clears one suspension.
    bool passed = false;
    for (Word *f; (f = pi_top_frame()) && f != ws_ptr(hold.value);) {
        int cls = frame_class(f), sub = frame_subtype(f);
        // A thread's marker ends its own frames: what lies below is its parent's, lent.
        if (cls == FC_BASE || thread_is_marker(f)) break;
        if (cls == FC_FN) {
            // An execute frame's lifted frames go back as si_pop_fn_frame pops it.
            if (passed && sub == FNF_SUSPENDED) break;
            mon_line_end();
            si_pop_fn_frame();
            slot_release(&pi_pending());
            passed = true;
        } else if (cls == FC_LOCALS) {
            si_pop_locals();
        } else if (pi_is_dfn_frame(f)) {
            Word flags = f[DFN_FLAGS];
            if (passed && (flags & DFNF_SUSPENDED)) break;
            // A frame dropped for a tail call stands for no level of its own.
            passed = !(flags & DFNF_DROP);
            si_pop_service_frame();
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
        // A thread with nothing left that can suspend ends at the ready loop, its marker on top.
        if (cls == FC_BASE || thread_is_marker(f)) return;
        if (cls == FC_FN) {
            if (sub == FNF_INPUT || sub == FNF_SUSPENDED) return;
            if (sub == FNF_RUNNING) {
                // The line that ran and the shadows of its name list go; a resumption loads
                // them again.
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
            // A run for a native caller stops the unwinding: the caller's hook takes it on.
            if (sub == 0x13 || sub == SUB_RUNNOW || sub == SUB_SYNC_A || sub == SUB_SYNC_B) return;
            // A dfn spanning several lines stops here, as a defined function would; a one-line
            // dfn, or one a tail call dropped, goes and its caller stops instead.
            if (pi_is_dfn_frame(f) && !(f[DFN_FLAGS] & DFNF_DROP) && dfn_line_breaks(f) > 0) {
                f[DFN_FLAGS] |= DFNF_SUSPENDED;
                f[2] = (f[2] & ~FRAME_BIT17) | (bit ? FRAME_BIT17 : 0);
                slot_release(&reg_ctx.regs[REG_LINE].value);
                locals_pop_shadows();
                return;
            }
            si_pop_service_frame();
        } else {
            unlink_release();
        }
    }
}

void si_unwind_to_suspend0() { si_unwind_to_suspend(0); }

// The running defined function of a frame when it is locked so that its errors stop above it.
static bool locked_running(Word *f) {
    if (frame_class(f) != FC_FN || frame_subtype(f) != FNF_RUNNING) return false;
    Word *fn = ws_ptr(f[FNW_FUNCTION]);
    return fn && ws_kind(fn) == BK_FNBODY && (fn[2] & FNT_LOCKED) && !(fn[2] & FNT_LOCK_SUSPENDS);
}

// A frame of a primitive's APL model: its dfn frame, a dfn of the model's own text (one of the
// lines in models[0 … n−1]), or the frame its run starts with.
static bool model_frame(const Word *f, const Word *models, int n) {
    if (pi_is_dfn_frame(f)) {
        if (f[DFN_FLAGS] & DFNF_MODEL) return true;
        for (int i = 0; i < n; i++)
            if (f[DFN_LINE] == models[i]) return true;
        return false;
    }
    return frame_class(f) == FC_SERVICE && frame_subtype(f) == DFN_MODEL_SUBTYPE;
}

// The lines of the models running under the frame top, up to the first suspension; answers
// how many (at most max).
static int model_lines(Word *top, Word *models, int max) {
    int n = 0;
    for (Word *f = top; f && n < max; f = ws_ptr(f[3])) {
        int cls = frame_class(f), sub = frame_subtype(f);
        if ((cls == FC_BASE || cls == FC_FN) && (sub == 0 || sub == FNF_SUSPENDED)) break;
        if (pi_is_dfn_frame(f) && (f[DFN_FLAGS] & DFNF_MODEL)) models[n++] = f[DFN_LINE];
    }
    return n;
}

Word *si_cutback_target() {
    Word *top = pi_top_frame(), *outermost = nullptr;
    bool interpreted = false;  // an interpreted function runs above f
    Word models[8];
    int n_models = model_lines(top, models, 8);
    for (Word *f = top; f; f = ws_ptr(f[3])) {
        int cls = frame_class(f), sub = frame_subtype(f);
        if ((cls == FC_BASE || cls == FC_FN) && (sub == 0 || sub == FNF_SUSPENDED)) break;
        // A run of a script's code goes back whole to its fixer: nothing of it suspends.
        Word *below = ws_ptr(f[3]);
        if (cls == FC_SERVICE && sub == SUB_RUNNOW && below && ws_kind(below) == BK_RECORD &&
            frame_class(below) == FC_SERVICE && frame_subtype(below) == SUB_CLASS_FIX)
            return f;
        if (pi_is_dfn_frame(f) && (f[DFN_FLAGS] & DFNF_SUSPENDED)) break;
        // Compiled code that stopped is left as a whole, as a locked function is: its
        // error is reported at its call. An interpreted function it called suspends. A
        // primitive's model that failed goes too, with any compiled code it called: the
        // call the user sees is the primitive's.
        if (locked_running(f) || (bc_frame_is(f) && !interpreted)) outermost = f;
        else if (!interpreted && model_frame(f, models, n_models)) outermost = f;
        if ((cls == FC_FN || pi_is_dfn_frame(f)) && !model_frame(f, models, n_models)) interpreted = true;
    }
    if (!outermost) return top;
    Word *below = ws_ptr(outermost[3]);
    while (below && frame_class(below) == FC_LOCALS) below = ws_ptr(below[3]);
    return below;
}

void si_cut_back_error() { si_cut_back_to(si_cutback_target()); }

void si_cut_back_all() {
    // Each pass clears at least one suspension; a pass that moves nothing ends it.
    for (Word *f; (f = pi_top_frame()) && frame_class(f) != FC_BASE;) {
        si_cut_back_to(nullptr);
        if (pi_top_frame() == f) break;
    }
}

void si_drop_transient() {
    Word *f = pi_top_frame();
    for (; f; f = ws_ptr(f[3])) {
        int cls = frame_class(f), sub = frame_subtype(f);
        if (cls == FC_BASE || cls == FC_FN || cls == FC_STATEMENTS) break;
        if (cls == FC_SERVICE &&
            (sub == 0x13 || sub == SUB_RUNNOW || sub == DFN_FRAME_SUBTYPE || sub == SUB_SYNC_A ||
             sub == SUB_SYNC_B))
            break;
    }
    si_cut_back_to(f);
}
