// Floating-point status and rounding kernels.
//
// Plan:
//  - The flags are read and cleared through <cfenv>, which covers the SSE status register the
//    kernels raise flags in; the three flags the engine judges are mapped explicitly to the
//    bits 1, 4 and 8 of the interpreter's flag word, whatever values the library gives them.
//  - fp_floor and fp_ceil take the SSE4.1 rounding instruction when the processor feature
//    words report SSE4.1, else the library's floor and ceil; both give the same double for
//    every input, so tests compare the two paths bit for bit.
//  - The x87 state is the library's floating-point environment (fegetenv/fesetenv).
#include "kernels/fpx.h"

#include <cfenv>
#include <cmath>
#include <immintrin.h>

#include "kernels/cpuid.h"

// The three flags as 1, 4, 8, cleared when any is set.
int32_t fp_clear_exceptions() {
    int raised = fetestexcept(FE_INVALID | FE_DIVBYZERO | FE_OVERFLOW);
    if (!raised) return 0;
    feclearexcept(raised);
    return (raised & FE_INVALID ? 0x01 : 0) | (raised & FE_DIVBYZERO ? 0x04 : 0) |
           (raised & FE_OVERFLOW ? 0x08 : 0);
}

// ROUNDSD with a fixed rounding direction; the precision exception is suppressed.
__attribute__((target("sse4.1"))) static double round_floor_sse41(double x) {
    __m128d v = _mm_set_sd(x);
    return _mm_cvtsd_f64(_mm_round_sd(v, v, _MM_FROUND_TO_NEG_INF | _MM_FROUND_NO_EXC));
}

__attribute__((target("sse4.1"))) static double round_ceil_sse41(double x) {
    __m128d v = _mm_set_sd(x);
    return _mm_cvtsd_f64(_mm_round_sd(v, v, _MM_FROUND_TO_POS_INF | _MM_FROUND_NO_EXC));
}

static bool has_sse41() { return cpu_features().leaf1_ecx & CPU1C_SSE41; }

double fp_floor(double x) { return has_sse41() ? round_floor_sse41(x) : std::floor(x); }

double fp_ceil(double x) { return has_sse41() ? round_ceil_sse41(x) : std::ceil(x); }

static fenv_t x87_saved;

void x87_save_state() { fegetenv(&x87_saved); }

void x87_restore_state() { fesetenv(&x87_saved); }
