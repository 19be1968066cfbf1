// Operator handlers called from a test as the main loop calls them.
#pragma once

#include <cstdint>

#include "testheap.h"

// op_apply (resume, code) with its jump back to the main loop caught: the error it raised, and
// the action it jumped with (-1 when it returned).
struct HarnessApply {
    AplErr err;
    int action = -1;
};
HarnessApply harness_op_apply(int resume, uint64_t code);
