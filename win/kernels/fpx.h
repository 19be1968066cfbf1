// Floating-point status and rounding kernels: the exception flags the scalar kernels judge,
// floor and ceiling of doubles, and the x87 state saved around calls into foreign code.
//
// Routines: fp_clear_exceptions (the invalid, divide-by-zero and overflow flags as 0x01, 0x04,
// 0x08), fp_floor, fp_ceil, x87_save_state and x87_restore_state.
#pragma once

#include <cstdint>

// The invalid (0x01), divide-by-zero (0x04) and overflow (0x08) flags of the calling thread's
// floating-point status as a mask (0 when none is set); when any is set those three are
// cleared. Inexact, underflow and denormal flags are neither reported nor touched.
int32_t fp_clear_exceptions();

// The floor and the ceiling of x as doubles (x itself when integral, infinite or NaN).
double fp_floor(double x);
double fp_ceil(double x);

// The x87 control and status state of the calling thread, saved into one static buffer and
// put back; the pair brackets calls into code that may change it (printer drivers, fonts).
void x87_save_state();
void x87_restore_state();
