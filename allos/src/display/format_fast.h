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
#include <cstring>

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
// text written into out, k (that length) characters: the integer scalar's ⍕. (Inline: compiled
// code formats an item this way in its loop.)
inline int disp_int_text_length(int64_t v) {
    uint64_t m = v < 0 ? 0 - (uint64_t)v : (uint64_t)v;
    // Halves first: most values a loop formats have few digits.
    int digits = m < 100000 ? (m < 100 ? (m < 10 ? 1 : 2) : m < 1000 ? 3 : m < 10000 ? 4 : 5)
                            : m < 10000000 ? (m < 1000000 ? 6 : 7)
                            : m < 100000000 ? 8 : m < 1000000000 ? 9 : 10;
    return digits + (v < 0);
}

// "00" to "99", the two digits of each as two 32-bit characters, the first in the low half
// (stored together, as the text lies in memory).
struct DispDigitPairs {
    uint64_t pair[100];
};
inline constexpr DispDigitPairs DISP_DIGIT_PAIRS = [] {
    DispDigitPairs t{};
    for (int i = 0; i < 100; i++) t.pair[i] = (uint64_t)('0' + i / 10) | (uint64_t)('0' + i % 10) << 32;
    return t;
}();

inline void disp_int_text(int64_t v, int k, char32_t *out) {
    // (In 32 bits, the value's own width: dividing by 100 is then a shorter multiply.)
    uint32_t m = v < 0 ? 0u - (uint32_t)v : (uint32_t)v;
    if (v < 0) out[0] = 0xAF;  // ¯
    // The digits written from the last, two at a time.
    int i = k - 1;
    for (; m >= 10; m /= 100, i -= 2) memcpy(out + i - 1, &DISP_DIGIT_PAIRS.pair[m % 100], sizeof(uint64_t));
    if (i >= (v < 0)) out[i] = (char32_t)('0' + m);
}

constexpr char FORMAT_FAST_SOURCE[] = "format_fast";
enum FormatFastLine { FORMAT_FAST_LINE_WIDTH = 1 };
