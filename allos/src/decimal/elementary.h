// The decimal elementary routines beyond the library's square root, exponential and logarithm
// (decimal.h): hypotenuse, the scaled exponential of the large hyperbolic arguments and the
// ln(1+t) series; the summing of every decimal series; and constants of up to 34 digits made at
// compile time. All compute in the calling thread's context.
//
// Routines: dec_hypot, dec_scaled_exp (y·e^x for large x), dec_ln1p_series; the summing of every
// decimal series, smallest terms first (DecSeries, dec_series_start, dec_series_add,
// dec_series_finish); decq_make_digits, 34-digit constants at compile time.
#pragma once

#include "decimal/decquad.h"

// √(a² + b²) for a, b ≥ 0, without an intermediate overflow or underflow.
decQuad *dec_hypot(decQuad *r, const decQuad *a, const decQuad *b);
// y × e^x, finite wherever the product is (dec_exp alone overflows beyond about 14149).
decQuad *dec_scaled_exp(decQuad *r, const decQuad *x, const decQuad *y);
// ln(1 + t) by its series, for |t| up to about 0.2.
decQuad *dec_ln1p_series(decQuad *r, const decQuad *t);

// The terms of a series after its first, kept so that they can be summed smallest first: the
// partial sums then round below the last digit of the result. A running sum decides the end: a
// series has ended when a term leaves it unchanged (the same bits, or both zeros, whose
// exponents would drift with every term) or it is no longer finite, so that a NaN ends it too.
const int DEC_SERIES_MAX = 192;  // the arcsine series at 1÷√2 takes about 110
struct DecSeries {
    decQuad sum;
    int n;
    decQuad terms[DEC_SERIES_MAX];
};
void dec_series_start(DecSeries *s);
// Adds the term t; answers true when the series has ended (t is then left out).
bool dec_series_add(DecSeries *s, const decQuad *t, decContext *set);
// first + the terms, the smallest first; a sum that went beyond the range as it is.
decQuad *dec_series_finish(DecSeries *s, decQuad *r, const decQuad *first, decContext *set);

// A finite decQuad from the digits of its coefficient (at most 34, as text) and its exponent,
// exactly; for constants of more digits than decq_make's uint64 holds.
constexpr decQuad decq_make_digits(bool negative, int32_t exponent, const char *digits) {
    uint8_t d[DECQUAD_Pmax] = {};
    int n = 0;
    while (digits[n]) n++;
    for (int i = 0; i < n; i++) d[DECQUAD_Pmax - n + i] = (uint8_t)(digits[i] - '0');
    uint64_t lo = 0, hi = 0;
    for (int k = 0; k < 11; k++) {  // declet k holds digits 31 − 3k … 33 − 3k
        int p = DECQUAD_Pmax - 1 - 3 * k;
        uint64_t v = DpdEncodeTable[d[p - 2] * 100u + d[p - 1] * 10u + d[p]];
        int bit = 10 * k;
        if (bit >= 64) hi |= v << (bit - 64);
        else lo |= v << bit, hi |= bit > 54 ? v >> (64 - bit) : 0;
    }
    uint64_t biased = (uint64_t)(exponent + DECQ_BIAS), lead = d[0];
    uint64_t combination =
        lead < 8 ? (biased >> 12) << 3 | lead : 0x18 | (biased >> 12) << 1 | (lead & 1);
    hi |= (uint64_t)negative << 63 | combination << 58 | (biased & 0xFFF) << 46;
    return decQuad{lo, hi};
}
