// The item conversion rules behind the accessor tables: tolerant conversions of floating and
// decimal values to integers and Booleans (fixed tolerance 1e-14, not the user's ⎕CT), checked
// and unchecked decimal-to-double, and the tolerant comparisons that the scalar kernels share.
//
// Routines that take an accessor raise through acc_error, so its detail travels with the
// error. Decimal arithmetic runs in the calling thread's context (dec_context); decimal
// exceptions only set its status bits.
//
// Holds the letter matrices and ReaderTable, WriterTable, BulkCopyTable and BulkFillTable built
// from them; the tolerant conversions (to_int32_tolerant, dec_to_int64_tolerant…), decimal to
// double, dec_tolerant_eq and dec_tolerant_le, and dbl_tolerant_eq, the one tolerant equality of
// doubles that every subsystem uses.
#pragma once

#include <cmath>
#include <cstdint>

#include "decimal/decimal.h"
#include "memory/acc.h"

const double CONV_TOLERANCE = 1e-14;

// x as int32 when an integer lies within a relative 1e-14 of it; else DOMAIN ERROR.
int32_t to_int32_tolerant(double x, Accessor *acc);
// x rounded (ties to even) when it lies within 1e-14 (absolute or relative) of the result and
// the result fits int64; else DOMAIN ERROR.
int64_t to_int64_tolerant(double x, Accessor *acc);
// x rounded into *out; answers 0, or 11 (EN_DOMAIN) when x is not near an integer, or 3
// (EN_INDEX) when the integer is negative or at least 2^64. Raises nothing.
int to_uint64_tolerant(double x, uint64_t *out);

// DOMAIN ERROR beyond the double range; otherwise the nearest double (a NaN comes back as a
// NaN with the overflow flag raised).
double dec_to_double_checked(const decQuad *x, Accessor *acc);
// Rule u: the nearest double, infinity beyond the range; a result that is not finite raises
// the processor's overflow flag for the caller's floating-point check.
double dec_to_double_unchecked(const decQuad *x);
// Rule q: the shortest decimal that reads back as d (dec_from_double); an infinity or NaN
// becomes the decimal one, with the context's overflow or invalid flag.
decQuad *dec_from_double_any(decQuad *r, double d);

// x as int64 when tolerantly integral and in range; else DOMAIN ERROR.
int64_t dec_to_int64_tolerant(const decQuad *x, Accessor *acc);
// x as uint64 when tolerantly integral, not negative and below 2^64; else error en.
uint64_t dec_to_uint64_tolerant(const decQuad *x, uint32_t en, Accessor *acc);

// Whether x is tolerantly equal to its rounded value r (|x| < ct strictly when r is zero).
bool dec_near(const decQuad *x, const decQuad *r, const decQuad *ct);
// Tolerant x = y and x ≤ y; a NaN anywhere gives false, tolerance 0 exact comparison.
bool dec_tolerant_eq(const decQuad *x, const decQuad *y, const decQuad *ct);
bool dec_tolerant_le(const decQuad *x, const decQuad *y, const decQuad *ct);
// Tolerant a = b for doubles, the one rule of every comparison: nothing but 0 equals 0;
// otherwise |a − b| ≤ ct × max(|a|, |b|). Past the exact test an infinite or undefined
// difference never matches (ct times an infinite magnitude would match anything).
inline bool dbl_tolerant_eq(double a, double b, double ct) {
    if (a == b) return true;
    double d = std::fabs(a - b);
    return d <= ct * std::fmax(std::fabs(a), std::fabs(b)) && std::isfinite(d);
}
