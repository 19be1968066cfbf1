// The single traced step. The mark sits in the stepping frame, not in a global: a level the
// step calls runs unmarked (it runs through unless stepped into), and an error that suspends
// anything leaves the marks to the ready loop, which clears them with the trace flag.
#include "editor/tracestep.h"

#include "core/aplmain.h"
#include "core/dfn/dfn.h"
#include "core/parse.h"
#include "core/si.h"
#include "core/defn.h"
#include "core/tokens/tokens.h"
#include "editor/trace.h"
#include "err.h"
#include "memory/regs.h"
#include "threads/thread_table.h"
#include "core/parseint.h"

int32_t trace_step_request;

static const char TRACE_STEP_SOURCE[] = "stack";
static const int TRACE_STEP_LINE = 576, TRACE_STEP_CALL_LINE = 732;

static Word *tracestep_older(const Word *f) { return ws_is_block(f[3]) ? ws_ptr(f[3]) : nullptr; }

static bool tracestep_is_fn(const Word *f) {
    return ws_kind(f) == BK_RECORD && frame_class(f) == FC_FN && ws_block_words(f) == FN_FRAME_WORDS &&
           (frame_subtype(f) == FNF_SUSPENDED || frame_subtype(f) == FNF_RUNNING);
}

// A dfn frame's mark carries the line its step began on in bits 32-47 of its flags word.
static const Word TRACE_STEP_DFN_BITS = DFNF_STEP | (Word)0xFFFF << 32;
static Word tracestep_dfn_line(const Word *f) { return f[DFN_FLAGS] >> 32 & 0xFFFF; }

static void tracestep_mark(Word *f) {
    if (pi_is_dfn_frame(f)) {
        Word line = si_frame_line(f);
        f[DFN_FLAGS] = (f[DFN_FLAGS] & ~TRACE_STEP_DFN_BITS) | DFNF_STEP | (line & 0xFFFF) << 32;
    } else {
        f[FNW_SPARE] = TRACE_STEP_MARK;
    }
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
    if (kind == TRACE_STEP_NONE || !top || top != pi_top_frame() || !frame_is_suspended(top)) return 0;
    bool dfn = pi_is_dfn_frame(top);
    if (!dfn && (!tracestep_is_fn(top) || frame_subtype(top) != FNF_SUSPENDED)) return 0;
    trace_step_reset();
    tracestep_mark(top);
    interp_flags[IFB_TRACE] = kind == TRACE_STEP_INTO;
    return dfn ? WC_DFN : WC_DEFINED;
}

void trace_step_start() {
    int action = trace_step_prepare();
    if (!action) return;
    // The main loop takes over as after an error: no local root of the reader stays linked.
    roots_pop_to(nullptr);
    ctx_longjmp(&interp_control_point, action);
}

// The frame becomes the suspended level again at its line, its tracer showing it; the error
// path cuts back quietly to it.
[[noreturn]] static void tracestep_suspend(Word *frame, int line_no) {
    frame[FNW_SPARE] = 0;
    frame[2] = (frame[2] & ~(Word)0xFF0) | (Word)FNF_SUSPENDED << 4;
    interp_flags[IFB_TRACE] = 0;
    trace_sync_frame(frame, trace_level_line(frame));
    err_raise(EN_CUTBACK, 0, 0, TRACE_STEP_SOURCE, line_no);
}

void trace_step_end(Word *frame) { tracestep_suspend(frame, TRACE_STEP_CALL_LINE); }

void trace_step_stop(Word *frame) { tracestep_suspend(frame, TRACE_STEP_LINE); }

void trace_step_enter(Word *frame) {
    // The caller's copy of the flag goes too: the calls its line makes after this one returns
    // run through.
    reinterpret_cast<uint8_t *>(frame + FNW_FLAGS)[IFB_TRACE] = 0;
    tracestep_suspend(frame, TRACE_STEP_CALL_LINE);
}

void trace_step_statement(Word *frame, Word off) {
    // A dfn of one line (typed, or inside a line) has no line of its own to stop at.
    if (pi_kind(frame[DFN_LINE]) != BK_RAW) return;
    // The statement ending at the record off lies on the record's line; the step stops before
    // the first statement past the line it began on (a dfn only goes forwards through its
    // lines), to run it when resumed.
    Word line = fn_line_of_offset(ws_ptr(frame[DFN_LINE]), off);
    if (line <= tracestep_dfn_line(frame)) return;
    frame[DFN_RECORD] = off;
    frame[DFN_FLAGS] = (frame[DFN_FLAGS] & ~TRACE_STEP_DFN_BITS) | DFNF_SUSPENDED;
    interp_flags[IFB_TRACE] = 0;
    trace_sync_frame(frame, (int)line);
    err_raise(EN_CUTBACK, 0, 0, TRACE_STEP_SOURCE, TRACE_STEP_LINE);
}

void trace_step_enter_dfn(Word *frame) {
    if (pi_kind(frame[DFN_LINE]) != BK_RAW) return;
    // The body starts on the opening brace's line: marked as begun there, the dfn stops before
    // the first statement of a line after it.
    reinterpret_cast<uint8_t *>(frame + DFN_SAVED_FLAGS)[IFB_TRACE] = 0;
    interp_flags[IFB_TRACE] = 0;
    Word line = fn_line_of_offset(ws_ptr(frame[DFN_LINE]), frame[DFN_BODY_START]);
    frame[DFN_FLAGS] = (frame[DFN_FLAGS] & ~TRACE_STEP_DFN_BITS) | DFNF_STEP | (line & 0xFFFF) << 32;
}

void trace_step_leave(Word *frame) {
    if (pi_is_dfn_frame(frame)) frame[DFN_FLAGS] &= ~TRACE_STEP_DFN_BITS;
    else frame[FNW_SPARE] = 0;
    for (Word *f = tracestep_older(frame); f; f = tracestep_older(f)) {
        if (ws_kind(f) == BK_RECORD && frame_class(f) == FC_BASE) return;
        if (pi_is_dfn_frame(f)) {
            if (!(f[DFN_FLAGS] & (DFNF_SUSPENDED | DFNF_DROP))) tracestep_mark(f);
            if (!(f[DFN_FLAGS] & DFNF_DROP)) return;
            continue;
        }
        if (!tracestep_is_fn(f)) continue;
        if (frame_subtype(f) == FNF_RUNNING) tracestep_mark(f);
        return;
    }
}

void trace_step_reset() {
    interp_flags[IFB_TRACE] = 0;
    for (Word *f = pi_top_frame(); f; f = tracestep_older(f)) {
        if (tracestep_is_fn(f) && f[FNW_SPARE] == TRACE_STEP_MARK) f[FNW_SPARE] = 0;
        if (pi_is_dfn_frame(f)) f[DFN_FLAGS] &= ~TRACE_STEP_DFN_BITS;
    }
}
