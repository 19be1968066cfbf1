// The main action loop's state shared with the rest of the interpreter.
#pragma once

#include <cstdint>

// The interpreter flag bytes: per-context state saved and restored with every context and
// function frame (0 result wanted, 4 assignment-target mode, 11 selective assignment, ...).
const int INTERP_FLAG_BYTES = 24;
extern uint8_t interp_flags[INTERP_FLAG_BYTES];

// The ready-loop flags handed from the error trap to the ready loop (1: open or mark the trace
// windows of the suspended functions).
extern int interp_ready_flags;
