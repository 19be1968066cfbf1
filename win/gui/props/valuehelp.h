// Value helpers shared by the GUI, COM, file and thread code: one item of a simple array as an
// integer, numbers as the texts edit fields and conversions show, and the frames that mark
// calls to and from external code.
//
// Routines: pk_item_read; numbers as field texts (NumRecord, num_scalar_of_record,
// num_format_fixed, num_format_text, num_value_text with the locale's decimal separator);
// external-call frames (frame_external_subtype, frame_find_external, frame_external_flags,
// external_call_flags).
#pragma once

#include <cstddef>
#include <cstdint>

#include "decimal/decimal.h"
#include "memory/pockutil.h"
#include "memory/ws.h"

// Item i of a simple numeric array as a 32-bit integer (a one-item array answers its item for
// every i; 0 for anything else).
inline int32_t pk_item_read(const Word *array, int64_t i) { return pk_item_as_int(array, i, 0); }

// A number: its element type, then the value (the real part in value[0] for types 1 to 5,
// both parts for ET_COMPLEX, dec for ET_DEC128).
struct NumRecord {
    int32_t type;
    double value[2];
    decQuad dec;
};

// The record as an APL scalar (count 1): types 1 to 5 as a decimal scalar of the double's
// shortest digits, complex and decimal as they are; 0 for any other type.
Word num_scalar_of_record(const NumRecord *r);
// Formats the number as dyadic ⍕ does with the left argument 64 d (d = b, or a when b is -1):
// leading blanks and trailing "_" dropped, trailing zeros and a bare point dropped when b is
// -1 or trim is set, "¯" written as "-". At most size-1 characters and a 0 are written; answers
// the count.
size_t num_format_fixed(const NumRecord *r, char16_t *buf, size_t size, int a, int b, int trim);
// As num_format_fixed; a complex number is its real part, "J" and its imaginary part (the empty
// text when fewer than 2 characters of room follow the real part).
size_t num_format_text(const NumRecord *r, char16_t *buf, size_t size, int a, int b, int trim);
// The text an edit field shows for a number: types 1-5 (the first item), complex and decimal
// through num_format_text with a decimals at most and trimmed; other numeric arrays the first
// item as a 32-bit integer; 0 for anything else. The point is the locale's decimal separator.
size_t num_value_text(Word array, char16_t *buf, size_t size, int a);

// Frames (class 5) that mark a call to or from external code, and their flag bits.
const uint32_t XF_NATIVE_IN = 4, XF_NATIVE_OUT = 8, XF_NET_IN = 1, XF_NET_OUT = 2, XF_CALLBACK = 0x20;
// The subtype of a frame of subtype 0x8E, 0x8F or 0xBF, else 0.
int frame_external_subtype(const Word *frame);
// The first such frame from this one along the chain, or null.
Word *frame_find_external(Word *frame);
// The flags of every external-call frame from this one along the chain.
uint32_t frame_external_flags(const Word *frame);
// The flags over every APL thread's frames and the attached external threads (0x10, bit 31).
uint32_t external_call_flags();

// A short description of an object for diagnostic displays: its caption when its class has
// one, a Font object's face and " %i" of its character height, else nothing. Writes at most
// capacity - 1 units and a 0; answers the length.
size_t gui_font_desc(Word index, char16_t *buffer, size_t capacity);
