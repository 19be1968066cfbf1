// Character strings at three widths: compare, copy, convert, search, trim and measure.
//
// Characters are stored as uint8_t (ET_CHARAV, ET_CHAR8 and byte strings), char16_t (ET_CHAR16
// and wide strings) and char32_t (ET_CHAR32). Every operation is one template below, over the
// character types of its operands; strings.cpp gives each instance its name and fills the
// dispatch tables that callers index by width code.
//
// How the family works:
//  - Characters compare as unsigned code points at their own width, widened to uint32_t, so a
//    32-bit U+1F600 never meets a 16-bit U+F600. Results are -1, 0 or 1.
//  - Case-insensitive members fold a-z to A-Z only (the C locale's mapping whatever the user's
//    locale) and only when the two characters differ; the order is that of the folded codes.
//  - Same-width counted copies are memcpy. Every other member is a plain loop over its widths.
//  - Stores that narrow (32 into 16 bits, 16 or 32 into 8) check every character; one that does
//    not fit is DOMAIN ERROR from "char_macros", line 214 for counted runs, 268 for
//    NUL-terminated strings, 300 for bounded copies. Counted conversions fold the check into
//    an OR over the run so that the loop vectorizes; they raise after the loop, leaving the
//    destination written with cut characters. Appending 32 to 16 bits stores the low 16 bits
//    unchecked.
//  - Nothing here allocates.
//
// Names: str routines work on NUL-terminated strings, chars routines on counted runs. The digits
// give the widths, the first operand's first; a single digit means both operands have that width.
// Conversions read source_to_destination (str16_to_8_copy fills an 8-bit buffer) but take the
// destination first. The templates carry the prefix cm_.
//
// Width codes index the 5 x 5 tables, [first operand][second operand], the destination first for
// copies: 0 ET_CHARAV and 1 ET_CHAR8 (8-bit), 2 ET_CHAR16 (16-bit), 3 ET_CHAR32 (32-bit),
// 4 a wide C string (16-bit), whose callers pass the pseudo-type STR_WIDE_TYPE.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <limits>

#include "err.h"
#include "memory/ws.h"

// The pseudo element type of a NUL-terminated 16-bit C string.
const int STR_WIDE_TYPE = 10;

// Lines reported with the DOMAIN ERROR of a character that does not fit its destination.
const int32_t CM_LINE_COUNTED = 214, CM_LINE_TERMINATED = 268, CM_LINE_BOUNDED = 300;

// Width code of element type t (ET_CHARAV, ET_CHAR8/16/32 or STR_WIDE_TYPE).
inline int str_width_code(int t) { return t == 0 ? 0 : t - 6; }

// The C locale's upper case: a-z to A-Z, every other code point unchanged.
inline uint32_t cm_fold(uint32_t c) { return c - 'a' < 26u ? c - 32 : c; }

// -1, 0 or 1 as x lies below, at or above y.
inline int cm_order(uint32_t x, uint32_t y) { return x < y ? -1 : x > y; }

// Whether x and y differ, folded when FOLD; leaves in x and y the codes that order them.
template <bool FOLD> inline bool cm_differ(uint32_t &x, uint32_t &y) {
    if (x == y) return false;
    if constexpr (FOLD) {
        x = cm_fold(x);
        y = cm_fold(y);
        return x != y;
    } else {
        return true;
    }
}

// Stores c at the destination's width; raises DOMAIN ERROR when a narrowing store would cut it.
template <class D, class S> inline D cm_narrow(S c, int32_t line) {
    if constexpr (sizeof(D) < sizeof(S)) {
        if ((uint32_t)c > (uint32_t)std::numeric_limits<D>::max())
            err_raise(EN_DOMAIN, 0, 0, "char_macros", line);
    }
    return (D)c;
}

// Compares two NUL-terminated strings; stops at b's NUL.
template <bool FOLD, class A, class B> int cm_str_cmp(const A *a, const B *b) {
    for (;; a++, b++) {
        uint32_t x = *a, y = *b;
        if (cm_differ<FOLD>(x, y)) return cm_order(x, y);
        if (y == 0) return 0;
    }
}

// Compares two counted runs of n items; NUL is an ordinary character here.
template <bool FOLD, class A, class B> int cm_chars_cmp(const A *a, const B *b, size_t n) {
    for (size_t i = 0; i < n; i++) {
        uint32_t x = a[i], y = b[i];
        if (cm_differ<FOLD>(x, y)) return cm_order(x, y);
    }
    return 0;
}

// Compares a counted run of n items with a NUL-terminated string: the run's end reads as NUL.
template <bool FOLD, class A, class B> int cm_chars_str_cmp(const A *a, const B *b, size_t n) {
    for (; n > 0 && *b; a++, b++, n--) {
        uint32_t x = *a, y = *b;
        if (cm_differ<FOLD>(x, y)) return cm_order(x, y);
    }
    uint32_t x = n > 0 ? (uint32_t)*a : 0, y = *b;
    return cm_differ<FOLD>(x, y) ? cm_order(x, y) : 0;
}

// Copies n items from src to dst, converting the width; answers n.
template <class D, class S> size_t cm_chars_copy(D *dst, const S *src, size_t n) {
    if constexpr (sizeof(D) == sizeof(S)) {
        if (n) memcpy(dst, src, n * sizeof(D));
    } else if constexpr (sizeof(D) > sizeof(S)) {
        for (size_t i = 0; i < n; i++) dst[i] = (D)src[i];
    } else {
        uint32_t seen = 0;  // every bit any character set: too high a bit means one did not fit
        for (size_t i = 0; i < n; i++) {
            seen |= (uint32_t)src[i];
            dst[i] = (D)src[i];
        }
        if (seen > (uint32_t)std::numeric_limits<D>::max())
            err_raise(EN_DOMAIN, 0, 0, "char_macros", CM_LINE_COUNTED);
    }
    return n;
}

// Copies a NUL-terminated string with its NUL; answers the characters copied.
template <class D, class S> size_t cm_str_copy(D *dst, const S *src) {
    size_t i = 0;
    for (; src[i]; i++) dst[i] = cm_narrow<D>(src[i], CM_LINE_TERMINATED);
    dst[i] = 0;
    return i;
}

// Copies at most n characters; writes the NUL only when the source ended before n.
template <class D, class S> size_t cm_str_ncopy(D *dst, const S *src, size_t n) {
    size_t i = 0;
    for (; i < n && src[i]; i++) dst[i] = cm_narrow<D>(src[i], CM_LINE_BOUNDED);
    if (i < n) dst[i] = 0;
    return i;
}

// Characters before the NUL.
template <class C> size_t cm_str_len(const C *s) {
    size_t n = 0;
    while (s[n]) n++;
    return n;
}

// Appends src to dst, storing the destination's low bits; answers dst's new length.
template <class D, class S> size_t cm_str_cat(D *dst, const S *src) {
    size_t n = cm_str_len(dst);
    for (; *src; src++) dst[n++] = (D)*src;
    dst[n] = 0;
    return n;
}

// First c in a NUL-terminated string, whose NUL counts as its last character; or null.
template <class C> const C *cm_str_chr(const C *s, char32_t c) {
    for (;; s++) {
        if ((uint32_t)*s == (uint32_t)c) return s;
        if (!*s) return nullptr;
    }
}

// Last c in a NUL-terminated string, whose NUL counts as its last character; or null.
template <class C> const C *cm_str_rchr(const C *s, char32_t c) {
    const C *last = nullptr;
    for (;; s++) {
        if ((uint32_t)*s == (uint32_t)c) last = s;
        if (!*s) return last;
    }
}

// First c among n items, or null.
template <class C> const C *cm_chars_chr(const C *s, char32_t c, size_t n) {
    for (size_t i = 0; i < n; i++)
        if ((uint32_t)s[i] == (uint32_t)c) return s + i;
    return nullptr;
}

// Last c among n items, or null.
template <class C> const C *cm_chars_rchr(const C *s, char32_t c, size_t n) {
    for (size_t i = n; i > 0; i--)
        if ((uint32_t)s[i - 1] == (uint32_t)c) return s + i - 1;
    return nullptr;
}

// Moves *p past leading blanks and sets *n to the length without leading and trailing blanks;
// answers the end of what is left.
template <class C> const C *cm_trim_blanks(const C **p, size_t *n) {
    const C *s = *p, *e = s + *n;
    while (s < e && *s == ' ') s++;
    while (e > s && e[-1] == ' ') e--;
    *p = s;
    *n = (size_t)(e - s);
    return e;
}

// First place where needle starts in haystack, or null. Matches start only at a character, so
// an empty haystack holds nothing; an empty needle matches at the first character.
template <class H, class N> const H *cm_str_str(const H *h, const N *needle) {
    for (; *h; h++) {
        size_t i = 0;
        while (needle[i] && (uint32_t)h[i] == (uint32_t)needle[i]) i++;
        if (!needle[i]) return h;
    }
    return nullptr;
}

// ---- The named members (strings.cpp) ----

// Compare NUL-terminated strings.
int str8_cmp(const uint8_t *a, const uint8_t *b);
int str8_16_cmp(const uint8_t *a, const char16_t *b);
int str8_32_cmp(const uint8_t *a, const char32_t *b);
int str16_8_cmp(const char16_t *a, const uint8_t *b);
int str16_cmp(const char16_t *a, const char16_t *b);
int str16_32_cmp(const char16_t *a, const char32_t *b);
int str32_8_cmp(const char32_t *a, const uint8_t *b);
int str32_16_cmp(const char32_t *a, const char16_t *b);
int str32_cmp(const char32_t *a, const char32_t *b);

// Compare NUL-terminated strings ignoring case.
int str8_casecmp(const uint8_t *a, const uint8_t *b);
int str8_16_casecmp(const uint8_t *a, const char16_t *b);
int str8_32_casecmp(const uint8_t *a, const char32_t *b);
int str16_8_casecmp(const char16_t *a, const uint8_t *b);
int str16_casecmp(const char16_t *a, const char16_t *b);
int str16_32_casecmp(const char16_t *a, const char32_t *b);
int str32_8_casecmp(const char32_t *a, const uint8_t *b);
int str32_16_casecmp(const char32_t *a, const char16_t *b);
int str32_casecmp(const char32_t *a, const char32_t *b);

// Compare counted runs.
int chars8_cmp(const uint8_t *a, const uint8_t *b, size_t n);
int chars8_16_cmp(const uint8_t *a, const char16_t *b, size_t n);
int chars8_32_cmp(const uint8_t *a, const char32_t *b, size_t n);
int chars16_8_cmp(const char16_t *a, const uint8_t *b, size_t n);
int chars16_cmp(const char16_t *a, const char16_t *b, size_t n);
int chars16_32_cmp(const char16_t *a, const char32_t *b, size_t n);
int chars32_8_cmp(const char32_t *a, const uint8_t *b, size_t n);
int chars32_16_cmp(const char32_t *a, const char16_t *b, size_t n);
int chars32_cmp(const char32_t *a, const char32_t *b, size_t n);

// Compare counted runs ignoring case.
int chars8_casecmp(const uint8_t *a, const uint8_t *b, size_t n);
int chars8_16_casecmp(const uint8_t *a, const char16_t *b, size_t n);
int chars8_32_casecmp(const uint8_t *a, const char32_t *b, size_t n);
int chars16_8_casecmp(const char16_t *a, const uint8_t *b, size_t n);
int chars16_casecmp(const char16_t *a, const char16_t *b, size_t n);
int chars16_32_casecmp(const char16_t *a, const char32_t *b, size_t n);
int chars32_8_casecmp(const char32_t *a, const uint8_t *b, size_t n);
int chars32_16_casecmp(const char32_t *a, const char16_t *b, size_t n);
int chars32_casecmp(const char32_t *a, const char32_t *b, size_t n);

// Compare a counted run of n items with a NUL-terminated string.
int chars8_str8_cmp(const uint8_t *a, const uint8_t *b, size_t n);
int chars8_str16_cmp(const uint8_t *a, const char16_t *b, size_t n);
int chars8_str32_cmp(const uint8_t *a, const char32_t *b, size_t n);
int chars16_str8_cmp(const char16_t *a, const uint8_t *b, size_t n);
int chars16_str16_cmp(const char16_t *a, const char16_t *b, size_t n);
int chars16_str32_cmp(const char16_t *a, const char32_t *b, size_t n);
int chars32_str8_cmp(const char32_t *a, const uint8_t *b, size_t n);
int chars32_str16_cmp(const char32_t *a, const char16_t *b, size_t n);
int chars32_str32_cmp(const char32_t *a, const char32_t *b, size_t n);

// The same ignoring case.
int chars8_str8_casecmp(const uint8_t *a, const uint8_t *b, size_t n);
int chars8_str16_casecmp(const uint8_t *a, const char16_t *b, size_t n);
int chars8_str32_casecmp(const uint8_t *a, const char32_t *b, size_t n);
int chars16_str8_casecmp(const char16_t *a, const uint8_t *b, size_t n);
int chars16_str16_casecmp(const char16_t *a, const char16_t *b, size_t n);
int chars16_str32_casecmp(const char16_t *a, const char32_t *b, size_t n);
int chars32_str8_casecmp(const char32_t *a, const uint8_t *b, size_t n);
int chars32_str16_casecmp(const char32_t *a, const char16_t *b, size_t n);
int chars32_str32_casecmp(const char32_t *a, const char32_t *b, size_t n);

// Copy or convert a counted run (dst, src, n); answer n.
size_t chars8_copy(uint8_t *dst, const uint8_t *src, size_t n);
size_t chars16_to_8(uint8_t *dst, const char16_t *src, size_t n);
size_t chars32_to_8(uint8_t *dst, const char32_t *src, size_t n);
size_t chars8_to_16(char16_t *dst, const uint8_t *src, size_t n);
size_t chars16_copy(char16_t *dst, const char16_t *src, size_t n);
size_t chars32_to_16(char16_t *dst, const char32_t *src, size_t n);
size_t chars8_to_32(char32_t *dst, const uint8_t *src, size_t n);
size_t chars16_to_32(char32_t *dst, const char16_t *src, size_t n);
size_t chars32_copy(char32_t *dst, const char32_t *src, size_t n);

// Copy or convert a NUL-terminated string (dst, src); answer the characters copied.
size_t str8_copy(uint8_t *dst, const uint8_t *src);
size_t str16_to_8_copy(uint8_t *dst, const char16_t *src);
size_t str32_to_8_copy(uint8_t *dst, const char32_t *src);
size_t str8_to_16_copy(char16_t *dst, const uint8_t *src);
size_t str16_copy(char16_t *dst, const char16_t *src);
size_t str32_to_16_copy(char16_t *dst, const char32_t *src);
size_t str8_to_32_copy(char32_t *dst, const uint8_t *src);
size_t str16_to_32_copy(char32_t *dst, const char16_t *src);
size_t str32_copy(char32_t *dst, const char32_t *src);

// Copy at most n characters (dst, src, n); the NUL only when fewer than n were copied.
size_t str8_ncopy(uint8_t *dst, const uint8_t *src, size_t n);
size_t str16_to_8_ncopy(uint8_t *dst, const char16_t *src, size_t n);
size_t str32_to_8_ncopy(uint8_t *dst, const char32_t *src, size_t n);
size_t str8_to_16_ncopy(char16_t *dst, const uint8_t *src, size_t n);
size_t str16_ncopy(char16_t *dst, const char16_t *src, size_t n);
size_t str32_to_16_ncopy(char16_t *dst, const char32_t *src, size_t n);
size_t str8_to_32_ncopy(char32_t *dst, const uint8_t *src, size_t n);
size_t str16_to_32_ncopy(char32_t *dst, const char16_t *src, size_t n);
size_t str32_ncopy(char32_t *dst, const char32_t *src, size_t n);

// Search.
const char16_t *str16_chr(const char16_t *s, char32_t c);
const char32_t *str32_chr(const char32_t *s, char32_t c);
const char16_t *str16_rchr(const char16_t *s, char32_t c);
const char32_t *str32_rchr(const char32_t *s, char32_t c);
const uint8_t *chars8_chr(const uint8_t *s, char32_t c, size_t n);
const char16_t *chars16_chr(const char16_t *s, char32_t c, size_t n);
const char32_t *chars32_chr(const char32_t *s, char32_t c, size_t n);
const uint8_t *chars8_rchr(const uint8_t *s, char32_t c, size_t n);
const char16_t *chars16_rchr(const char16_t *s, char32_t c, size_t n);
const char32_t *chars32_rchr(const char32_t *s, char32_t c, size_t n);
const char16_t *str16_str(const char16_t *haystack, const char16_t *needle);
const char32_t *str32_16_str(const char32_t *haystack, const char16_t *needle);

// Trim blanks of a counted run.
const uint8_t *str8_trim_blanks(const uint8_t **p, size_t *n);
const char16_t *str16_trim_blanks(const char16_t **p, size_t *n);
const char32_t *str32_trim_blanks(const char32_t **p, size_t *n);

// Append and measure NUL-terminated strings.
size_t str16_cat(char16_t *dst, const char16_t *src);
size_t str16_cat32(char16_t *dst, const char32_t *src);
size_t str32_cat16(char32_t *dst, const char16_t *src);
size_t str8_len(const uint8_t *s);
size_t str16_len(const char16_t *s);
size_t str32_len(const char32_t *s);

// ---- Dispatch by width code: Table[first width code][second width code] ----
typedef int (*StrCmpFn)(const void *a, const void *b);
typedef int (*CharsCmpFn)(const void *a, const void *b, size_t n);
typedef size_t (*CharsCopyFn)(void *dst, const void *src, size_t n);
typedef size_t (*StrCopyFn)(void *dst, const void *src);
typedef const void *(*CharsChrFn)(const void *s, char32_t c, size_t n);
typedef const void *(*TrimBlanksFn)(const void **p, size_t *n);

extern const StrCmpFn StrCmpTable[5][5];
extern const StrCmpFn StrCaseCmpTable[5][5];
extern const CharsCmpFn CharsCmpTable[5][5];
extern const CharsCmpFn CharsCaseCmpTable[5][5];
extern const CharsCmpFn CharsStrCmpTable[5][5];      // counted run, NUL-terminated string
extern const CharsCmpFn CharsStrCaseCmpTable[5][5];
extern const CharsCopyFn CharsCopyTable[5][5];       // [destination][source]
extern const StrCopyFn StrCopyTable[5][5];           // [destination][source]
extern const CharsChrFn CharsChrTable[5][5];         // by the first width; columns alike
extern const TrimBlanksFn TrimBlanksTable[5][5];     // by the first width; columns alike

// ---- Array-level entries ----

// Compares the items of a simple character array with the NUL-terminated string s of element
// type width (ET_CHAR8/16/32 or STR_WIDE_TYPE); -1 when a is not a simple character array.
int pk_chars_cmp_str(const Word *a, const void *s, int width);
int pk_chars_casecmp_str(const Word *a, const void *s, int width);
// Compares the first min(count, 3) items of a with as many characters of s, ignoring case.
int pk_chars_prefix3_casecmp(const Word *a, const char16_t *s);
// Copy between buffers given by element types; answer the characters copied.
size_t str_copy_any(void *dst, int dst_type, const void *src, int src_type);
size_t chars_copy_any(void *dst, int dst_type, const void *src, int src_type, size_t n);
