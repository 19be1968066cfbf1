// The single traced step. The mark sits in the stepping frame, not in a global: a level the
// step calls runs unmarked (it runs through unless stepped into), and an error that suspends
// anything leaves the marks to the ready loop, which clears them with the trace flag.
#include "editor/tracestep.h"

#include "core/aplmain.h"
#include "core/dfn/dfn.h"
#include "core/parse.h"
#include "core/si.h"
#include "editor/trace.h"
#include "err.h"
#include "memory/regs.h"
#include "threads/thread_table.h"

int32_t trace_step_request;

static const char TRACE_STEP_SOURCE[] = "stack";
static const int TRACE_STEP_LINE = 576, TRACE_STEP_CALL_LINE = 732;

static Word *tracestep_older(const Word *f) { return ws_is_block(f[3]) ? ws_ptr(f[3]) : nullptr; }

static bool tracestep_is_fn(const Word *f) {
    return ws_kind(f) == BK_RECORD && frame_class(f) == FC_FN && ws_block_words(f) == FN_FRAME_WORDS &&
           (frame_subtype(f) == FNF_SUSPENDED || frame_subtype(f) == FNF_RUNNING);
}

int trace_step_ask(Word *frame, int kind) {
    if (!frame || frame != trace_top_level() || !frame_is_suspended(frame)) return 0;
    trace_step_request = kind;
    return 1;
}

int trace_step_prepare() {
    int kind = trace_step_request;
    trace_step_request = TRACE_STEP_NONE;
    Word *top = trace_top_level();
    if (kind == TRACE_STEP_NONE || !top || top != pi_top_frame() || !tracestep_is_fn(top) ||
        frame_subtype(top) != FNF_SUSPENDED)
        return 0;
    trace_step_reset();
    top[FNW_SPARE] = TRACE_STEP_MARK;
    interp_flags[IFB_TRACE] = kind == TRACE_STEP_INTO;
    return WC_DEFINED;
}

void trace_step_start() {
    int action = trace_step_prepare();
    if (action) ctx_longjmp(&interp_control_point, action);
}

// The frame becomes the suspended level again at its line, its tracer showing it; the error
// path cuts back quietly to it.
[[noreturn]] static void tracestep_suspend(Word *frame, int line_no) {
    frame[FNW_SPARE] = 0;
    frame[2] = (frame[2] & ~(Word)0xFF0) | (Word)FNF_SUSPENDED << 4;
    interp_flags[IFB_TRACE] = 0;
    trace_sync_frame(frame, (int)(int32_t)frame[FNW_LINE_NO]);
    err_raise(EN_CUTBACK, 0, 0, TRACE_STEP_SOURCE, line_no);
}

void trace_step_stop(Word *frame) { tracestep_suspend(frame, TRACE_STEP_LINE); }

void trace_step_enter(Word *frame) {
    // The caller's copy of the flag goes too: the calls its line makes after this one returns
    // run through.
    reinterpret_cast<uint8_t *>(frame + FNW_FLAGS)[IFB_TRACE] = 0;
    tracestep_suspend(frame, TRACE_STEP_CALL_LINE);
}

void trace_step_leave(Word *frame) {
    frame[FNW_SPARE] = 0;
    for (Word *f = tracestep_older(frame); f; f = tracestep_older(f)) {
        if (pi_is_dfn_frame(f) || (ws_kind(f) == BK_RECORD && frame_class(f) == FC_BASE)) return;
        if (!tracestep_is_fn(f)) continue;
        if (frame_subtype(f) == FNF_RUNNING) f[FNW_SPARE] = TRACE_STEP_MARK;
        return;
    }
}

void trace_step_reset() {
    interp_flags[IFB_TRACE] = 0;
    for (Word *f = pi_top_frame(); f; f = tracestep_older(f))
        if (tracestep_is_fn(f) && f[FNW_SPARE] == TRACE_STEP_MARK) f[FNW_SPARE] = 0;
}
