// The main action loop's state shared with the rest of the interpreter.
//
// Holds the interpreter flag bytes (IFB_), the ready-loop flags, the main loop's control recovery
// point interp_control_point with its LoopAction values, and RunLineRequest.
#pragma once

#include <cstdint>

#include "core/ctxjmp.h"

// The interpreter flag bytes: per-context state saved and restored with every context and
// function frame (0 result wanted, 4 assignment-target mode, 11 selective assignment, ...).
const int INTERP_FLAG_BYTES = 24;
extern uint8_t interp_flags[INTERP_FLAG_BYTES];

// Flag bytes named where frames treat them specially.
enum InterpFlagByte {
    IFB_RESULT_WANTED = 0,  // a value is required from what is being evaluated
    IFB_EVAL_INPUT = 1,     // the line is evaluated input
    IFB_SELECTIVE = 11,     // selective assignment in progress
    IFB_LINE_STARTED = 13,  // a line has been started and the ready loop has not prompted
    IFB_DEFERRED = 14,      // nested arrays may hold indirect values
    IFB_CLASS_MEMBER = 16,  // member lookup in a class context
    IFB_PROPERTY = 18,      // nested arrays may hold property references
    // A value is welcome but not required (each's applications): a function ending on an
    // assignment keeps its shy value. Cleared on every function entry.
    IFB_VALUE_WELCOME = 20,
};

// The ready-loop flags handed from the error trap to the ready loop (1: open or mark the trace
// windows of the suspended functions).
extern int interp_ready_flags;

// Values of a jump to the control recovery point (the main loop adds the rest of the table).
enum LoopAction {
    LA_STATEMENT = 1,  // begin a statement at the token cursor
    LA_APPLIED = 8,    // an application finished (its result, if any, in Rslt)
    LA_BYTECODE = 71,  // run the compiled function in PFUNCTION
};

// The main loop's control recovery point: every control transfer arrives here through
// ctx_longjmp with a LoopAction. A nested entry of the loop saves it, arms its own and puts
// the saved one back when it ends.
extern CtxJmpBuf interp_control_point;

// What interp_run_line asks the loop to run (action 53): all three zero is the error path.
struct RunLineRequest {
    int32_t resume;  // resume flag
    int64_t offset;  // line offset of the cursor
    int32_t action;  // a nonzero action is dispatched instead of a statement
};
extern RunLineRequest run_line_request;
