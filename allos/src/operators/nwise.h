// N-wise reduction (nwise.cpp) and its kernels (nwise_kernels.cpp): what reduce calls and the
// lines of their errors (source "op" unless noted).
//
// The entry is op_nwise_reduce, reached from reduce with a left argument.
#pragma once

#include <cstdint>

#include "operators/op.h"

enum NwiseLine {
    NWL_LEFT_LENGTH = 6506,   // LENGTH ERROR: the window is not one item
    NWL_MODEL_RANK = 6514,    // RANK ERROR: the axis is not below X's rank (models and kernels)
    NWL_MODEL_LENGTH = 6517,  // LENGTH ERROR: |N| > L + 1 (models and kernels)
    NWL_NAMESPACE = 6555,     // RANK ERROR: X a namespace reference
    NWL_RANK = 6562,          // RANK ERROR: X a scalar, or the axis not below its rank
    NWL_ZERO_LIMIT = 6572,    // LIMIT ERROR: N = 0 and the lengthened axis overflows
    NWL_COUNT_LIMIT = 380,    // LIMIT ERROR ("pockutil"): N = 0 and the item count overflows
    NWL_LENGTH = 6595,        // LENGTH ERROR: |N| > L + 1 (the general loop)
    NWL_WINDOW_TYPE = 6433,   // DOMAIN ERROR: the window kernel's element type
    NWL_WINDOW_LIMIT = 330,   // LIMIT ERROR ("pockutil"): the window result's item count
    NWL_PAIR_EMPTY = 6293,    // LENGTH ERROR: the pairwise kernels on an empty vector
    NWL_PAIR_PLUS = 6326,     // DOMAIN ERROR: a pairwise double sum overflowed
    NWL_PAIR_MINUS = 6331,    // … difference
    NWL_PAIR_TIMES = 6336,    // … product
};

// N f/[axis] X (code 64 or 65) on Larg N, Rarg X and PFUNCTION the reduce node (resume 0), or
// the n-wise frame on top continued (resume 1; axis unused). Leaves Rslt; consumes the rest.
void op_nwise_reduce(int resume, int code, unsigned axis);
// w ⌈/[axis] X (code 6) or ⌊ (7) on the simple X in Rarg along its last axis (RANK ERROR for
// another), w ≥ 1 and at most L + 1: one pass per vector. Rslt the result; the caller
// releases Larg, PFUNCTION and Rarg.
void op_window_minmax(uint64_t w, int code, unsigned axis);
// 2 f/ of the simple vector in Rarg by a kernel for (f, element type): 1 with Rslt the result
// and Larg, Rarg and PFUNCTION released, 0 with nothing changed when there is no kernel.
int op_pairwise_reduce(uint64_t code);
