// Monadic ⍕ without the layout engine: simple Boolean arrays, simple int8 arrays of more
// than DISP_INT8_FAST_MIN items, and int8, int16 and int32 scalars. All give exactly what the default display gives in its
// result-array mode (disp_format_matrix(DM_RESULT)): the argument's rank, the last axis
// replaced by the width, numbers right-aligned in columns one blank apart (a vector's numbers
// one blank apart), as char8 characters (an integer scalar's text as char32, the default
// display's own type for it).
//
// Routines: disp_bool_fast, disp_int8_fast, disp_int_scalar_fast, disp_int_scalar_text,
// disp_int_text_length, disp_int_text.
#pragma once

#include <cstdint>

#include "memory/ws.h"

const int64_t DISP_INT8_FAST_MIN = 400;

// The simple Boolean array in Rarg formatted into Rslt. LIMIT ERROR when the width overflows.
void disp_bool_fast();
// The simple int8 array of count items in Rarg formatted into Rslt.
void disp_int8_fast(int64_t count);
// The simple int8, int16 or int32 scalar in Rarg formatted into Rslt: a vector of its text in
// 32-bit characters, as the default display leaves it.
void disp_int_scalar_fast();
// The same text as a new array (count 1) from the scalar r, read before the allocation.
Word *disp_int_scalar_text(const Word *r);
// The length of an int32 value's text (its digits and the sign ¯ of a negative one), and the
// text written into out, k (that length) characters: the integer scalar's ⍕.
int disp_int_text_length(int64_t v);
void disp_int_text(int64_t v, int k, char32_t *out);

constexpr char FORMAT_FAST_SOURCE[] = "format_fast";
enum FormatFastLine { FORMAT_FAST_LINE_WIDTH = 1 };
