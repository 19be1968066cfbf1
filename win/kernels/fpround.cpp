// fp_round.
//
// Plan: nearbyint rounds in the current rounding mode, which the interpreter leaves at
// round-to-nearest-even, and it raises no inexact flag; every x86-64 processor has the
// instruction (SSE4.1 roundsd, or the library's exact fallback), so the floor(x + 0.5)
// path of processors without one is not built.
#include "kernels/fpround.h"

#include <cmath>

double fp_round(double x) { return std::nearbyint(x); }
