// Unicode conversions and the private-use command map.
//
// Characters live in arrays of three widths (ET_CHAR8, ET_CHAR16, ET_CHAR32) and in the classic
// 256-position set (ET_CHARAV, one byte an item, read as 8-bit characters like the string
// routines read it). This module converts them to and from the encodings of the outside world:
//  - UTF-8 by the sequence table Utf8Table (sequences of one to six bytes, code points up to
//    0x7FFFFFFF, surrogates not special): chars_to_utf8, utf8_to_units, utf8_count. These
//    answer -1 for what they cannot convert and raise nothing. utf8_to_chars makes the
//    program's own texts char32 vectors (only WS FULL).
//  - UTF-16: utf16_from_chars and utf16_from_array build units; utf16z_to_utf32,
//    utf16_to_chars32 and utf16_text_to_array read them. A high surrogate joins the unit after
//    it only when that unit is a low surrogate; an unpaired surrogate stands for itself, so
//    nothing is lost and no reader looks past its text.
//  - The host's text form (file names, the environment, settings files): utf8_from_utf16 and
//    utf16_from_utf8, real UTF-8 up to U+10FFFF where a malformed byte reads as U+FFFD.
//  - The classic set: AvuTable maps positions to code points; avu_position_of goes back.
//  - Private-use characters that carry editing commands: ucs_private_to_code.
//  - Width changes of an array in its slot: chars_convert_type, chars_convert_deep.
// Errors: DOMAIN, LENGTH, RANK and NONCE ERROR from "unicode"; DOMAIN ERROR from "utf" for
// characters that have no UTF-16 form. Routines that allocate may raise WS FULL.
//
// Ownership: slot routines consume the slot's old value and leave the new one there;
// utf16_to_chars32 hands its caller a new vector with count 1 that the caller stores at once.
//
// Also utf16_put_pair (one code point as UTF-16 units), and the string forms utf16_string_of
// and utf32_string_of (the same pairing rule). Every subsystem uses these.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "memory/ws.h"

// Positions of the classic character set to code points; replaced whole by avu_replace.
extern uint16_t AvuTable[256];

// One editing command carried by a private-use character (ch 0: never matched).
struct PrivateUseCommand {
    int32_t code;
    uint16_t ch;
};
const int PRIVATE_USE_COMMANDS = 156;
// Sorted by character on the first ucs_private_to_code.
extern PrivateUseCommand PrivateUseCommandTable[PRIVATE_USE_COMMANDS];

// One row of Utf8Table: a sequence of row index + 1 bytes. The lead byte b belongs to the row
// when (b & lead_mask) == lead_value; it carries the code point's bits from shift up.
struct Utf8Row {
    uint8_t lead_mask, lead_value, shift;
    uint32_t highest, lowest;
};
extern const Utf8Row Utf8Table[7];  // six rows and a zero row

// Work register 4 empty (or an empty array): it receives AvuTable as 256 ET_INT32 items.
// Otherwise its vector of 256 distinct integers 0-65534 becomes AvuTable and the register
// receives the old table. RANK, LENGTH or DOMAIN ERROR leave the table as it was.
void avu_replace();
// The position of code point c in AvuTable; 0 when absent.
int avu_position_of(uint32_t c);
// The command carried by private-use character c; 0 when none. System error 789 at the first
// call when the table holds a character twice.
int32_t ucs_private_to_code(char16_t c);
// Writes the surrogate pair of c (U+10000 to U+10FFFF) at o.
inline void utf16_put_pair(uint32_t c, char16_t *o) {
    o[0] = (char16_t)(0xD800 | (((c - 0x10000) >> 10) & 0x3FF));
    o[1] = (char16_t)(0xDC00 | (c & 0x3FF));
}

// count characters of width 1, 2 or 4 bytes as UTF-8 into out (size bytes; null: only
// measured, up to 0x10000000 bytes); answers the bytes, or -1 for a code point beyond
// 0x7FFFFFFF or an output that does not fit (the bytes before it stay written). No NUL.
Word chars_to_utf8(const void *chars, int width, Word count, char *out, Word size);
// len bytes of UTF-8 as units of width 1, 2 or 4 bytes (code points cut to the width) into
// out, at most capacity units (null out: only counted); answers the units, or -1 for an
// invalid sequence or a full output.
Word utf8_to_units(const char *in, Word len, void *out, int width, Word capacity);
// Code points of a NUL-terminated UTF-8 text before its NUL or its first invalid sequence.
Word utf8_count(const char *text);
// The program's own NUL-terminated UTF-8 text as a new simple char32 vector (count 1, the
// caller's), one item per code point over exactly the span utf8_count measures; surrogates and
// values above U+10FFFF are kept as they are. May raise WS FULL.
Word *utf8_to_chars(const char *text);

// UTF-16 units the characters of array a can need: its item count, twice that for
// ET_CHAR32; 0 for an array of another type.
Word utf16_bound(const Word *a);
// count characters of element type type as UTF-16 into out, at most capacity units; answers
// the units written. Types 0 and 8 are 16-bit units, copied; 7 bytes; 9 code points, where
// one above U+FFFF becomes a surrogate pair only when the low byte of flags is not 0 and both
// units fit. DOMAIN ERROR ("utf") for a pair not allowed, a code point above U+10FFFF or
// another type.
Word utf16_from_chars(char16_t *out, Word capacity, const void *chars, Word count, int type,
                      int flags);
// The same for the characters of array a (ET_CHARAV items are bytes, as ET_CHAR8's).
Word utf16_from_array(char16_t *out, Word capacity, const Word *a, int flags);
// A NUL-terminated UTF-16 text as code points into out, at most capacity of them, and a
// terminating 0 when there is room; answers the code points written before it.
Word utf16z_to_utf32(char32_t *out, Word capacity, const char16_t *text);
// A text between the widths: pairs made and joined, an unpaired surrogate kept as it is.
std::u16string utf16_string_of(const std::u32string &s);
std::u32string utf32_string_of(const std::u16string &s);
// count units from index start of a UTF-16 text as a new ET_CHAR32 vector with count 1. The
// text is the slot's array (16-bit items) when the slot holds one, else at text. TF_KEEP_TYPE
// stays set on the vector when bit 1 of flags is. DOMAIN ERROR for a negative range, a slot
// array without 16-bit items or a range outside it.
Word *utf16_to_chars32(Word *slot, const char16_t *text, Word start, Word count, int flags);
// count units of UTF-16 text into *slot, replacing its value. A null text means the slot's own
// array. Shape 1: one ET_CHAR32 vector; 3: the same, a scalar for one code point; 0: a nested
// vector of the lines cut at each CR LF; 2: those lines mixed into a matrix (prim_mix, blank
// padded). flags go to utf16_to_chars32.
void utf16_text_to_array(const char16_t *text, Word *slot, Word count, int shape, int flags);

// Converts the simple character array in *slot to element type type (ET_CHAR8, ET_CHAR16 or
// ET_CHAR32); TF_KEEP_TYPE is set on a new array when bit 0 of mark is. Of the same type and
// with a mark, the array is made private to the slot and marked. Other values are left alone.
// DOMAIN ERROR ("char_macros") when a code point does not fit the type, the slot then keeping
// its value; DOMAIN ERROR ("unicode") for a type that is not one of the three.
void chars_convert_type(Word *slot, int type, int mark);
// The same; a nested array is rebuilt with each simple character item converted (and marked
// when the low byte of mark is not 0). Deeper items are not visited.
void chars_convert_deep(Word *slot, int type, int mark);
// The code point at ravel index i of array a; 0 when i is out of range or a holds no
// characters.
uint32_t char_at(const Word *a, Word i);

// The host's text form: n 16-bit characters as UTF-8 into dst (a surrogate pair joined, a lone
// surrogate in its three-byte form), and n bytes of UTF-8 as 16-bit characters (a malformed
// byte, or a code point above U+10FFFF, reads as U+FFFD and only that byte is used). Both
// write what fits within capacity with a NUL after it, never half a character, and answer the
// units written before the NUL, or -1 when something did not fit.
Word utf8_from_utf16(char *dst, size_t capacity, const char16_t *src, size_t n);
Word utf16_from_utf8(char16_t *dst, size_t capacity, const char *src, size_t n);
// n bytes of UTF-8 (NULs included) as code points into dst, at most capacity; a malformed byte
// or a code point above U+10FFFF reads as U+FFFD (that byte used), an encoded surrogate as one
// U+FFFD. Answers the code points, or -1 when they did not fit.
Word utf32_from_utf8(char32_t *dst, size_t capacity, const char *src, size_t n);
