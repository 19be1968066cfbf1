// ⎕DR: the data-representation codes of arrays; reinterpretation of an array's bits as another
// element type (one code) and the checked conversion of its values (two codes, From To); the
// code table and the classic-character conversions that the native files share; I-beam 181.
//
// Routines: quad_dr, DrCodeTable, dr_code_to_type; codes after demotion in place, reinterpretation
// in place of a private block, the checked conversion by item values (reader and writer tables per
// type, dr_convert_items), dr_check_items; the classic-character conversions dr_classic_to_chars
// and dr_chars_to_classic; dr_code_unsqueezed (I-beam 181).
#pragma once

#include <array>
#include <cstdint>

#include "memory/ws.h"

// The ⎕DR code of each element type; the rational type, which APL never sees, has -1.
extern const std::array<int16_t, ET_COUNT> DrCodeTable;
// The code of a non-simple array (nested arrays, references, anything that is no simple array).
const int DR_CODE_NESTED = 326;

// [L] ⎕DR R on the registers. Monadic: a simple Rarg is demoted in place to its most compact
// type (pk_squeeze), then its code goes to Rslt as an integer scalar. Dyadic: Rarg demoted,
// then reinterpreted (one code) or converted (two codes); Larg is released. DOMAIN ERROR
// "Invalid conversion code", LENGTH ERROR for a row whose bits make no whole items, DOMAIN
// ERROR for a floating result holding an invalid item; a failure leaves Rarg as it was.
void quad_dr();
// I-beam 181: Rslt := the code of Rarg's element type as stored (no demotion).
void dr_code_unsqueezed();

// The element type of a code: 11 80 83 160 163 320 323 645 1287 1289; any other code (82, 326,
// 643 among them) is DOMAIN ERROR "Invalid conversion code".
int dr_code_to_type(int64_t code);
// DOMAIN ERROR when a double, complex or decimal item of the simple array is not finite, or a
// decimal is not in its canonical encoding.
void dr_check_items(Word *array);
// The classic-character array in the slot (⎕AV positions) replaced by 32-bit characters of
// the same shape through the current ⎕AVU.
void dr_classic_to_chars(Word *slot);
// The 8-, 16- or 32-bit character array in the slot replaced by its ⎕AV positions (a classic
// array of the same shape): TRANSLATION ERROR for a character ⎕AVU does not hold, DOMAIN ERROR
// "Left argument should be a character array" for anything else.
void dr_chars_to_classic(Word *slot);
// Converts every item of the simple array src into dst (same count, zeroed here first) by
// value; answers false at the first item dst's type cannot hold exactly.
bool dr_convert_items(Word *src, Word *dst);
