// The per-thread decimal context and status, and conversions between decimal128 and integers,
// doubles and digit strings.
//
// Every thread has its own decContext (34 digits, rounding half-even, traps 0, clamp 1), made on
// the thread's first dec_context() call and never re-initialised; its status accumulates the
// decQuad flags (DECQ_*) until a caller takes them. Callers decide what the flags mean: the usual
// check takes the DECQ_ERRORS bits and signals DOMAIN ERROR when any was set. All conversions
// compute in the calling thread's context.
#pragma once

#include <cstdint>

#include "decquad.h"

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
