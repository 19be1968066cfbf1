// The real circular and hyperbolic functions of decimal128 numbers, to 34 digits in the calling
// thread's context.
//
// None raises an APL error. Outside its real domain a function sets errno (ERANGE from the
// function itself, EDOM from a square root of a negative number) and answers DEC_NAN_PATTERN;
// the circle kernel then moves the application to the complex kernel. Results beyond the decimal
// range are infinities with the overflow flag, which the kernel's status check reports. They keep
// no state: any number of threads may call them at once.
//
// Routines: dec_sin … dec_atanh (twelve) with their series dec_sin_series, dec_cos_series,
// dec_asin_series and TanhSeriesTable; errno and the NaN pattern outside their domains.
#pragma once

#include "decimal/decquad.h"

decQuad *dec_sin(decQuad *r, const decQuad *x);
decQuad *dec_cos(decQuad *r, const decQuad *x);
decQuad *dec_tan(decQuad *r, const decQuad *x);
decQuad *dec_asin(decQuad *r, const decQuad *x);   // |x| > 1: ERANGE
decQuad *dec_acos(decQuad *r, const decQuad *x);   // |x| > 1: ERANGE
decQuad *dec_atan(decQuad *r, const decQuad *x);
decQuad *dec_sinh(decQuad *r, const decQuad *x);
decQuad *dec_cosh(decQuad *r, const decQuad *x);
decQuad *dec_tanh(decQuad *r, const decQuad *x);
decQuad *dec_asinh(decQuad *r, const decQuad *x);
decQuad *dec_acosh(decQuad *r, const decQuad *x);  // x < 1: EDOM
decQuad *dec_atanh(decQuad *r, const decQuad *x);  // |x| ≥ 1: ERANGE

// The series behind them, for reduced arguments: sin x and cos x for |x| ≤ π/4, asin x for
// |x| ≤ 1÷√2 (beyond 1 in magnitude: ERANGE).
decQuad *dec_sin_series(decQuad *r, const decQuad *x);
decQuad *dec_cos_series(decQuad *r, const decQuad *x);
decQuad *dec_asin_series(decQuad *r, const decQuad *x);

// The magnitudes of tanh's Taylor coefficients of x^3, x^5 … x^15, as reduced fractions.
struct TanhCoefficient {
    int32_t numerator, denominator;
};
extern const TanhCoefficient TanhSeriesTable[7];
