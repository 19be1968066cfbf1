// The per-thread decimal context and status, and conversions between decimal128 and integers,
// doubles and digit strings.
//
// Every thread has its own decContext (34 digits, rounding half-even, traps 0, clamp 1), made on
// the thread's first dec_context() call and never re-initialised; its status accumulates the
// decQuad flags (DECQ_*) until a caller takes them. Callers decide what the flags mean: the usual
// check takes the DECQ_ERRORS bits and signals DOMAIN ERROR when any was set. All conversions
// compute in the calling thread's context.
//
// Routines: dec_context, dec_take_status, dec_status_clear; the conversions dec_…; the elementary
// functions dec_sqrt, dec_exp, dec_ln, dec_pow_via_logs, dec_pi.
#pragma once

#include <cstdint>

#include "decimal/decquad.h"

// The calling thread's context, made on first use.
decContext *dec_context();
// The calling thread's status bits 0x1A (division by zero, overflow, invalid), cleared there.
int32_t dec_take_status();
// Clears the calling thread's whole status word.
void dec_status_clear();

// Digits of the last double conversion on this thread (fp_dtoa shares it): ASCII, NUL-terminated.
extern thread_local char DtoaBuffer[24];

// Conversions. Out-of-range and non-finite arguments give meaningless values with invalid (0x10)
// in the status; callers round and test ranges first.
int64_t dec_to_int64(const decQuad *x);    // truncated toward zero
uint64_t dec_to_uint64(const decQuad *x);  // truncated toward zero
uint64_t dec_split_u64(const decQuad *x);  // x >= 0, through the quotient and remainder by 2^32
decQuad *dec_from_int64(decQuad *r, int64_t v);    // exact
decQuad *dec_from_uint64(decQuad *r, uint64_t v);  // exact
bool dec_get_int32(const decQuad *x, int32_t *out);  // false unless an integer within int32
char *dec_to_digits(const decQuad *x, int ndig, int nfrac, int *decpt, int *negative, char *buf);
decQuad *dec_from_double(decQuad *r, double d);  // d finite: exactly its shortest digits
decQuad *dec_from_wstring(decQuad *r, const char16_t *s);

// Elementary functions in the calling thread's context, to the full 34 digits; the library
// computes them, these routines give the edges their meaning. dec_sqrt of a negative x sets
// errno EDOM, dec_ln of x ≤ 0 or a NaN errno ERANGE; both then answer DEC_NAN_PATTERN and
// raise no status. dec_exp: beyond 15000 an infinity with division by zero, at most ¯15000 0
// (a NaN or −∞ as it is), an overflow an infinity with overflow. dec_pow_via_logs(x ≥ 0, y):
// y = 0 gives 1, x = 0 gives 0 or, for y with its sign bit set, an infinity with division by zero.
// π to 34 digits, the calling thread's copy.
const decQuad &dec_pi();
constexpr decQuad DEC_NAN_PATTERN = {0, 0x7E00000000000000};
decQuad *dec_sqrt(decQuad *r, const decQuad *x);
decQuad *dec_exp(decQuad *r, const decQuad *x);
decQuad *dec_ln(decQuad *r, const decQuad *x);
decQuad *dec_pow_via_logs(decQuad *r, const decQuad *x, const decQuad *y);
