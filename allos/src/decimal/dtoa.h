// Doubles to decimal digits: the shortest digits that read back as the same double, optionally
// cut to a number of significant digits with correct rounding.
//
// Plan: fp_dtoa_fast serves the common doubles from 2^-6 up to (not including) 2^53 with 64-bit
// integer arithmetic on the rounding interval; everything else, and every regeneration that the
// rounding needs, goes to double-conversion (DoubleToAscii: its fast generator first, the exact
// one when that declines). Rounding to fewer digits works on the shortest digits and goes back
// to the exact binary value only when they end in the very digit '5' that decides.
//
// Digits are ASCII '0'-'9', NUL-terminated, with no sign and no point; decpt is the position of
// the point relative to the first digit (decpt 3: d1d2d3.d4...; 0: 0.d1...; -1: 0.0d1...). They
// live in the calling thread's DtoaBuffer (decimal.h), shared with dec_from_double: a caller
// that keeps them across another conversion copies them. One buffer per thread, so conversions
// on the scalar engine's workers never meet.
#pragma once

#include "decimal/decimal.h"

// fixed argument of fp_dtoa: the shortest digits, or at most ndigits significant ones.
const int DTOA_SHORTEST = 0;
const int DTOA_DIGITS = 4;

// Finite x to digits in DtoaBuffer: *negative 1 when the sign bit is set (-0.0 too); with
// fixed != 0 at most ndigits significant digits, trailing zeros removed (possibly none left).
// *end points at the NUL. 0 gives "0" with decpt 1. Answers DtoaBuffer.
char *fp_dtoa(double x, int fixed, int ndigits, int *decpt, int *negative, char **end);

// v > 0 with 2^-6 <= v < 2^53: true with the shortest digits in DtoaBuffer, their count and
// decpt; false (buffer untouched) for any other v.
bool fp_dtoa_fast(double v, int *count, int *decpt);

// x as printf's "%.16g" writes it in the C locale, NUL-terminated into out (32 bytes or more);
// answers its length, or 0 where it declines (an infinity, a NaN, or a value whose sixteenth
// digit needs more than seventeen digits to settle): the caller then asks printf.
int fp_format_g16(double x, char *out);
