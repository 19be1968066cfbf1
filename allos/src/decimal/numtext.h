// Reading numbers from text: one number with the caller's minus, decimal-point, exponent and
// complex characters (num_parse_text), and the two conversions of its normalised digits to a
// double or a decimal128 (num_text_to_double, num_text_to_dec128).
//
// Text is 16-bit (char16_t), as all of the interpreter's wide text: every character the number
// syntax uses (digits, '¯' U+00AF, '.', 'E', 'J') lies in the basic plane.
//
// None of these routines signals an APL error: they report through errno (0, EINVAL 22 for text
// that is not a number, ERANGE 34 for a value out of range, ENOMEM 12 when a long number cannot
// get a buffer) and the caller decides what it means.
//
// Routines: num_parse_text with NumCharSets, NumCharsApl and NumValue; num_text_to_double,
// num_text_to_dec128; num_parse_field (one field with the caller's installed sets, NumFieldSets).
#pragma once

#include <cstddef>
#include <cstdint>

#include "decimal/decquad.h"

// Float representations the parser reads into: ⎕FR 645 (double) or 1287 (decimal128).
const int NUM_MODE_DOUBLE = 645;
const int NUM_MODE_DECIMAL = 1287;

// What a parsed number holds.
enum NumKind : uint32_t { NUM_DOUBLE = 0, NUM_COMPLEX = 1, NUM_DECIMAL = 2 };

// One parsed number: re for a double, re and im for a complex, dec for a decimal.
struct NumValue {
    uint32_t kind;  // NumKind
    double re;
    double im;
    decQuad dec;
};

// The characters a caller accepts, each set a NUL-terminated list; null or empty sets take no
// character (no complex numbers, no thousands separators).
struct NumCharSets {
    const char16_t *minus;       // the sign of a mantissa or an exponent
    const char16_t *point;       // the decimal point
    const char16_t *exponent;    // the exponent marker
    const char16_t *complex;     // between the real and the imaginary part
    const char16_t *separators;  // thousands separators, between digits before the point
};

// APL's own number syntax: ¯ . E e J j, no separators.
extern const NumCharSets NumCharsApl;

// Converts normalised digits ('-', '.', 'E') to a finite double; errno ERANGE only on overflow,
// where the result is the largest finite double with the text's sign.
double num_text_to_double(const char16_t *text);
// Converts normalised digits into the decimal128 at out and returns out; errno ERANGE only on
// overflow, where out is the largest finite decimal128 with the text's sign.
decQuad *num_text_to_dec128(decQuad *out, const char16_t *text);

// Reads one number from the first count characters at chars, as a double or complex (mode 645)
// or a decimal128 or complex (mode 1287), into result. *used gets the characters read (0 when
// no number was read). Returns errno: 0, EINVAL (no number, or a malformed one), ERANGE (result
// holds the clamped value), ENOMEM.
int num_parse_text(NumValue *result, const NumCharSets *sets, const char16_t *chars, size_t count,
                   size_t *used, int mode);

// The character sets num_parse_field reads with; its caller installs them (⎕VFI: minus "¯",
// point ".", exponent "E" "e" and, unless complex numbers are switched off, "J" "j").
extern const NumCharSets *NumFieldSets;

// One field through num_parse_text with NumFieldSets; the second argument is not used.
// Returns and sets errno: 0, EINVAL (not a number), ERANGE (out of range), ENOMEM.
int num_parse_field(NumValue *result, const void *unused, const char16_t *chars, size_t count,
                    size_t *used, int mode);
