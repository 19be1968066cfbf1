// The named members of the character-string family, its dispatch tables and the array-level
// entries. The loops live in char_macros.h; each member here is one instance, in the order of
// the declarations there.
//
// Holds the str and chars members, the ten width-code dispatch tables (StrCmpTable…), the pk_chars_
// routines and the _copy_any entries; every subsystem uses them.
#include "char_macros.h"

#include <type_traits>

typedef uint8_t C8;  // the names below keep each member on one line
typedef char16_t C16;
typedef char32_t C32;

int str8_cmp(const C8 *a, const C8 *b) { return cm_str_cmp<false>(a, b); }
int str8_16_cmp(const C8 *a, const C16 *b) { return cm_str_cmp<false>(a, b); }
int str8_32_cmp(const C8 *a, const C32 *b) { return cm_str_cmp<false>(a, b); }
int str16_8_cmp(const C16 *a, const C8 *b) { return cm_str_cmp<false>(a, b); }
int str16_cmp(const C16 *a, const C16 *b) { return cm_str_cmp<false>(a, b); }
int str16_32_cmp(const C16 *a, const C32 *b) { return cm_str_cmp<false>(a, b); }
int str32_8_cmp(const C32 *a, const C8 *b) { return cm_str_cmp<false>(a, b); }
int str32_16_cmp(const C32 *a, const C16 *b) { return cm_str_cmp<false>(a, b); }
int str32_cmp(const C32 *a, const C32 *b) { return cm_str_cmp<false>(a, b); }

int str8_casecmp(const C8 *a, const C8 *b) { return cm_str_cmp<true>(a, b); }
int str8_16_casecmp(const C8 *a, const C16 *b) { return cm_str_cmp<true>(a, b); }
int str8_32_casecmp(const C8 *a, const C32 *b) { return cm_str_cmp<true>(a, b); }
int str16_8_casecmp(const C16 *a, const C8 *b) { return cm_str_cmp<true>(a, b); }
int str16_casecmp(const C16 *a, const C16 *b) { return cm_str_cmp<true>(a, b); }
int str16_32_casecmp(const C16 *a, const C32 *b) { return cm_str_cmp<true>(a, b); }
int str32_8_casecmp(const C32 *a, const C8 *b) { return cm_str_cmp<true>(a, b); }
int str32_16_casecmp(const C32 *a, const C16 *b) { return cm_str_cmp<true>(a, b); }
int str32_casecmp(const C32 *a, const C32 *b) { return cm_str_cmp<true>(a, b); }

int chars8_cmp(const C8 *a, const C8 *b, size_t n) { return cm_chars_cmp<false>(a, b, n); }
int chars8_16_cmp(const C8 *a, const C16 *b, size_t n) { return cm_chars_cmp<false>(a, b, n); }
int chars8_32_cmp(const C8 *a, const C32 *b, size_t n) { return cm_chars_cmp<false>(a, b, n); }
int chars16_8_cmp(const C16 *a, const C8 *b, size_t n) { return cm_chars_cmp<false>(a, b, n); }
int chars16_cmp(const C16 *a, const C16 *b, size_t n) { return cm_chars_cmp<false>(a, b, n); }
int chars16_32_cmp(const C16 *a, const C32 *b, size_t n) { return cm_chars_cmp<false>(a, b, n); }
int chars32_8_cmp(const C32 *a, const C8 *b, size_t n) { return cm_chars_cmp<false>(a, b, n); }
int chars32_16_cmp(const C32 *a, const C16 *b, size_t n) { return cm_chars_cmp<false>(a, b, n); }
int chars32_cmp(const C32 *a, const C32 *b, size_t n) { return cm_chars_cmp<false>(a, b, n); }

int chars8_casecmp(const C8 *a, const C8 *b, size_t n) { return cm_chars_cmp<true>(a, b, n); }
int chars8_16_casecmp(const C8 *a, const C16 *b, size_t n) { return cm_chars_cmp<true>(a, b, n); }
int chars8_32_casecmp(const C8 *a, const C32 *b, size_t n) { return cm_chars_cmp<true>(a, b, n); }
int chars16_8_casecmp(const C16 *a, const C8 *b, size_t n) { return cm_chars_cmp<true>(a, b, n); }
int chars16_casecmp(const C16 *a, const C16 *b, size_t n) { return cm_chars_cmp<true>(a, b, n); }
int chars16_32_casecmp(const C16 *a, const C32 *b, size_t n) { return cm_chars_cmp<true>(a, b, n); }
int chars32_8_casecmp(const C32 *a, const C8 *b, size_t n) { return cm_chars_cmp<true>(a, b, n); }
int chars32_16_casecmp(const C32 *a, const C16 *b, size_t n) { return cm_chars_cmp<true>(a, b, n); }
int chars32_casecmp(const C32 *a, const C32 *b, size_t n) { return cm_chars_cmp<true>(a, b, n); }

int chars8_str8_cmp(const C8 *a, const C8 *b, size_t n) {
    return cm_chars_str_cmp<false>(a, b, n);
}
int chars8_str16_cmp(const C8 *a, const C16 *b, size_t n) {
    return cm_chars_str_cmp<false>(a, b, n);
}
int chars8_str32_cmp(const C8 *a, const C32 *b, size_t n) {
    return cm_chars_str_cmp<false>(a, b, n);
}
int chars16_str8_cmp(const C16 *a, const C8 *b, size_t n) {
    return cm_chars_str_cmp<false>(a, b, n);
}
int chars16_str16_cmp(const C16 *a, const C16 *b, size_t n) {
    return cm_chars_str_cmp<false>(a, b, n);
}
int chars16_str32_cmp(const C16 *a, const C32 *b, size_t n) {
    return cm_chars_str_cmp<false>(a, b, n);
}
int chars32_str8_cmp(const C32 *a, const C8 *b, size_t n) {
    return cm_chars_str_cmp<false>(a, b, n);
}
int chars32_str16_cmp(const C32 *a, const C16 *b, size_t n) {
    return cm_chars_str_cmp<false>(a, b, n);
}
int chars32_str32_cmp(const C32 *a, const C32 *b, size_t n) {
    return cm_chars_str_cmp<false>(a, b, n);
}

int chars8_str8_casecmp(const C8 *a, const C8 *b, size_t n) {
    return cm_chars_str_cmp<true>(a, b, n);
}
int chars8_str16_casecmp(const C8 *a, const C16 *b, size_t n) {
    return cm_chars_str_cmp<true>(a, b, n);
}
int chars8_str32_casecmp(const C8 *a, const C32 *b, size_t n) {
    return cm_chars_str_cmp<true>(a, b, n);
}
int chars16_str8_casecmp(const C16 *a, const C8 *b, size_t n) {
    return cm_chars_str_cmp<true>(a, b, n);
}
int chars16_str16_casecmp(const C16 *a, const C16 *b, size_t n) {
    return cm_chars_str_cmp<true>(a, b, n);
}
int chars16_str32_casecmp(const C16 *a, const C32 *b, size_t n) {
    return cm_chars_str_cmp<true>(a, b, n);
}
int chars32_str8_casecmp(const C32 *a, const C8 *b, size_t n) {
    return cm_chars_str_cmp<true>(a, b, n);
}
int chars32_str16_casecmp(const C32 *a, const C16 *b, size_t n) {
    return cm_chars_str_cmp<true>(a, b, n);
}
int chars32_str32_casecmp(const C32 *a, const C32 *b, size_t n) {
    return cm_chars_str_cmp<true>(a, b, n);
}

size_t chars8_copy(C8 *dst, const C8 *src, size_t n) { return cm_chars_copy(dst, src, n); }
size_t chars16_to_8(C8 *dst, const C16 *src, size_t n) { return cm_chars_copy(dst, src, n); }
size_t chars32_to_8(C8 *dst, const C32 *src, size_t n) { return cm_chars_copy(dst, src, n); }
size_t chars8_to_16(C16 *dst, const C8 *src, size_t n) { return cm_chars_copy(dst, src, n); }
size_t chars16_copy(C16 *dst, const C16 *src, size_t n) { return cm_chars_copy(dst, src, n); }
size_t chars32_to_16(C16 *dst, const C32 *src, size_t n) { return cm_chars_copy(dst, src, n); }
size_t chars8_to_32(C32 *dst, const C8 *src, size_t n) { return cm_chars_copy(dst, src, n); }
size_t chars16_to_32(C32 *dst, const C16 *src, size_t n) { return cm_chars_copy(dst, src, n); }
size_t chars32_copy(C32 *dst, const C32 *src, size_t n) { return cm_chars_copy(dst, src, n); }

size_t str8_copy(C8 *dst, const C8 *src) { return cm_str_copy(dst, src); }
size_t str16_to_8_copy(C8 *dst, const C16 *src) { return cm_str_copy(dst, src); }
size_t str32_to_8_copy(C8 *dst, const C32 *src) { return cm_str_copy(dst, src); }
size_t str8_to_16_copy(C16 *dst, const C8 *src) { return cm_str_copy(dst, src); }
size_t str16_copy(C16 *dst, const C16 *src) { return cm_str_copy(dst, src); }
size_t str32_to_16_copy(C16 *dst, const C32 *src) { return cm_str_copy(dst, src); }
size_t str8_to_32_copy(C32 *dst, const C8 *src) { return cm_str_copy(dst, src); }
size_t str16_to_32_copy(C32 *dst, const C16 *src) { return cm_str_copy(dst, src); }
size_t str32_copy(C32 *dst, const C32 *src) { return cm_str_copy(dst, src); }

size_t str8_ncopy(C8 *dst, const C8 *src, size_t n) { return cm_str_ncopy(dst, src, n); }
size_t str16_to_8_ncopy(C8 *dst, const C16 *src, size_t n) { return cm_str_ncopy(dst, src, n); }
size_t str32_to_8_ncopy(C8 *dst, const C32 *src, size_t n) { return cm_str_ncopy(dst, src, n); }
size_t str8_to_16_ncopy(C16 *dst, const C8 *src, size_t n) { return cm_str_ncopy(dst, src, n); }
size_t str16_ncopy(C16 *dst, const C16 *src, size_t n) { return cm_str_ncopy(dst, src, n); }
size_t str32_to_16_ncopy(C16 *dst, const C32 *src, size_t n) { return cm_str_ncopy(dst, src, n); }
size_t str8_to_32_ncopy(C32 *dst, const C8 *src, size_t n) { return cm_str_ncopy(dst, src, n); }
size_t str16_to_32_ncopy(C32 *dst, const C16 *src, size_t n) { return cm_str_ncopy(dst, src, n); }
size_t str32_ncopy(C32 *dst, const C32 *src, size_t n) { return cm_str_ncopy(dst, src, n); }

const C16 *str16_chr(const C16 *s, char32_t c) { return cm_str_chr(s, c); }
const C32 *str32_chr(const C32 *s, char32_t c) { return cm_str_chr(s, c); }
const C16 *str16_rchr(const C16 *s, char32_t c) { return cm_str_rchr(s, c); }
const C32 *str32_rchr(const C32 *s, char32_t c) { return cm_str_rchr(s, c); }
const C8 *chars8_chr(const C8 *s, char32_t c, size_t n) { return cm_chars_chr(s, c, n); }
const C16 *chars16_chr(const C16 *s, char32_t c, size_t n) { return cm_chars_chr(s, c, n); }
const C32 *chars32_chr(const C32 *s, char32_t c, size_t n) { return cm_chars_chr(s, c, n); }
const C8 *chars8_rchr(const C8 *s, char32_t c, size_t n) { return cm_chars_rchr(s, c, n); }
const C16 *chars16_rchr(const C16 *s, char32_t c, size_t n) { return cm_chars_rchr(s, c, n); }
const C32 *chars32_rchr(const C32 *s, char32_t c, size_t n) { return cm_chars_rchr(s, c, n); }
const C16 *str16_str(const C16 *haystack, const C16 *needle) {
    return cm_str_str(haystack, needle);
}
const C32 *str32_16_str(const C32 *haystack, const C16 *needle) {
    return cm_str_str(haystack, needle);
}

const C8 *str8_trim_blanks(const C8 **p, size_t *n) { return cm_trim_blanks(p, n); }
const C16 *str16_trim_blanks(const C16 **p, size_t *n) { return cm_trim_blanks(p, n); }
const C32 *str32_trim_blanks(const C32 **p, size_t *n) { return cm_trim_blanks(p, n); }

size_t str16_cat(C16 *dst, const C16 *src) { return cm_str_cat(dst, src); }
size_t str16_cat32(C16 *dst, const C32 *src) { return cm_str_cat(dst, src); }
size_t str32_cat16(C32 *dst, const C16 *src) { return cm_str_cat(dst, src); }
size_t str8_len(const C8 *s) { return cm_str_len(s); }
size_t str16_len(const C16 *s) { return cm_str_len(s); }
size_t str32_len(const C32 *s) { return cm_str_len(s); }

// The parameter types of a member, so that its table entry can cast untyped pointers to them.
template <class F> struct MemberArgs;
template <class R, class A, class B> struct MemberArgs<R (*)(A, B)> {
    typedef A First;
    typedef B Second;
};
template <class R, class A, class B, class N> struct MemberArgs<R (*)(A, B, N)> {
    typedef A First;
    typedef B Second;
};

// Table entries: each forwards untyped pointers to the member F at its own widths.
template <auto F> static int untyped_cmp(const void *a, const void *b) {
    typedef MemberArgs<decltype(F)> T;
    return F(static_cast<typename T::First>(a), static_cast<typename T::Second>(b));
}
template <auto F> static int untyped_ncmp(const void *a, const void *b, size_t n) {
    typedef MemberArgs<decltype(F)> T;
    return F(static_cast<typename T::First>(a), static_cast<typename T::Second>(b), n);
}
template <auto F> static size_t untyped_copy(void *dst, const void *src) {
    typedef MemberArgs<decltype(F)> T;
    return F(static_cast<typename T::First>(dst), static_cast<typename T::Second>(src));
}
template <auto F> static size_t untyped_ncopy(void *dst, const void *src, size_t n) {
    typedef MemberArgs<decltype(F)> T;
    return F(static_cast<typename T::First>(dst), static_cast<typename T::Second>(src), n);
}
template <auto F> static const void *untyped_chr(const void *s, char32_t c, size_t n) {
    return F(static_cast<typename MemberArgs<decltype(F)>::First>(s), c, n);
}
template <auto F> static const void *untyped_trim(const void **p, size_t *n) {
    typedef std::remove_pointer_t<typename MemberArgs<decltype(F)>::First> Run;  // const C *
    Run s = static_cast<Run>(*p);
    const void *end = F(&s, n);
    *p = s;
    return end;
}

// A row lists the members for second widths 8, 16, 32; a table the rows for first widths 8,
// 16, 32. Codes 0 and 1 are 8-bit, 2 and 4 16-bit, 3 32-bit.
#define CM_ROW(e, m8, m16, m32) {e<m8>, e<m8>, e<m16>, e<m32>, e<m16>}
#define CM_ROW1(e, m) {e<m>, e<m>, e<m>, e<m>, e<m>}
#define CM_TABLE(r8, r16, r32) {r8, r8, r16, r32, r16}
const StrCmpFn StrCmpTable[5][5] = CM_TABLE(
    CM_ROW(untyped_cmp, str8_cmp, str8_16_cmp, str8_32_cmp),
    CM_ROW(untyped_cmp, str16_8_cmp, str16_cmp, str16_32_cmp),
    CM_ROW(untyped_cmp, str32_8_cmp, str32_16_cmp, str32_cmp));
const StrCmpFn StrCaseCmpTable[5][5] = CM_TABLE(
    CM_ROW(untyped_cmp, str8_casecmp, str8_16_casecmp, str8_32_casecmp),
    CM_ROW(untyped_cmp, str16_8_casecmp, str16_casecmp, str16_32_casecmp),
    CM_ROW(untyped_cmp, str32_8_casecmp, str32_16_casecmp, str32_casecmp));
const CharsCmpFn CharsCmpTable[5][5] = CM_TABLE(
    CM_ROW(untyped_ncmp, chars8_cmp, chars8_16_cmp, chars8_32_cmp),
    CM_ROW(untyped_ncmp, chars16_8_cmp, chars16_cmp, chars16_32_cmp),
    CM_ROW(untyped_ncmp, chars32_8_cmp, chars32_16_cmp, chars32_cmp));
const CharsCmpFn CharsCaseCmpTable[5][5] = CM_TABLE(
    CM_ROW(untyped_ncmp, chars8_casecmp, chars8_16_casecmp, chars8_32_casecmp),
    CM_ROW(untyped_ncmp, chars16_8_casecmp, chars16_casecmp, chars16_32_casecmp),
    CM_ROW(untyped_ncmp, chars32_8_casecmp, chars32_16_casecmp, chars32_casecmp));
const CharsCmpFn CharsStrCmpTable[5][5] = CM_TABLE(
    CM_ROW(untyped_ncmp, chars8_str8_cmp, chars8_str16_cmp, chars8_str32_cmp),
    CM_ROW(untyped_ncmp, chars16_str8_cmp, chars16_str16_cmp, chars16_str32_cmp),
    CM_ROW(untyped_ncmp, chars32_str8_cmp, chars32_str16_cmp, chars32_str32_cmp));
const CharsCmpFn CharsStrCaseCmpTable[5][5] = CM_TABLE(
    CM_ROW(untyped_ncmp, chars8_str8_casecmp, chars8_str16_casecmp, chars8_str32_casecmp),
    CM_ROW(untyped_ncmp, chars16_str8_casecmp, chars16_str16_casecmp, chars16_str32_casecmp),
    CM_ROW(untyped_ncmp, chars32_str8_casecmp, chars32_str16_casecmp, chars32_str32_casecmp));
const CharsCopyFn CharsCopyTable[5][5] = CM_TABLE(
    CM_ROW(untyped_ncopy, chars8_copy, chars16_to_8, chars32_to_8),
    CM_ROW(untyped_ncopy, chars8_to_16, chars16_copy, chars32_to_16),
    CM_ROW(untyped_ncopy, chars8_to_32, chars16_to_32, chars32_copy));
const StrCopyFn StrCopyTable[5][5] = CM_TABLE(
    CM_ROW(untyped_copy, str8_copy, str16_to_8_copy, str32_to_8_copy),
    CM_ROW(untyped_copy, str8_to_16_copy, str16_copy, str32_to_16_copy),
    CM_ROW(untyped_copy, str8_to_32_copy, str16_to_32_copy, str32_copy));
const CharsChrFn CharsChrTable[5][5] = CM_TABLE(
    CM_ROW1(untyped_chr, chars8_chr), CM_ROW1(untyped_chr, chars16_chr),
    CM_ROW1(untyped_chr, chars32_chr));
const TrimBlanksFn TrimBlanksTable[5][5] = CM_TABLE(
    CM_ROW1(untyped_trim, str8_trim_blanks), CM_ROW1(untyped_trim, str16_trim_blanks),
    CM_ROW1(untyped_trim, str32_trim_blanks));
#undef CM_ROW
#undef CM_ROW1
#undef CM_TABLE

// Width code of a simple character array, or -1 for any other value (small codes included).
static int array_width_code(const Word *a) {
    if (ws_word(a) < SMALL_CODE_LIMIT || ws_kind(a) != BK_SIMPLE) return -1;
    int t = ws_elem_type(a);
    return ElementTypeInfoTable[t].flags & ETF_CHAR ? str_width_code(t) : -1;
}

static const void *array_chars(const Word *a) { return a + 3 + ws_rank(a); }

// An array's items against a string through table t; -1 for a value that is not characters.
static int array_str_cmp(const CharsCmpFn t[5][5], const Word *a, const void *s, int width) {
    int code = array_width_code(a);
    if (code < 0) return -1;
    return t[code][str_width_code(width)](array_chars(a), s, (size_t)ws_array_count(a));
}

// The array's items as a counted run against a NUL-terminated string.
int pk_chars_cmp_str(const Word *a, const void *s, int width) {
    return array_str_cmp(CharsStrCmpTable, a, s, width);
}

// The same ignoring case.
int pk_chars_casecmp_str(const Word *a, const void *s, int width) {
    return array_str_cmp(CharsStrCaseCmpTable, a, s, width);
}

// Both sides are counted runs: s must hold at least min(count, 3) characters or differ first.
int pk_chars_prefix3_casecmp(const Word *a, const char16_t *s) {
    int code = array_width_code(a);
    if (code < 0) return -1;
    Word count = ws_array_count(a);
    size_t n = count < 3 ? (size_t)count : 3;
    // A shorter s is compared up to and including its NUL, never past it.
    size_t len = str16_len(s);
    if (len < n) n = len + 1;
    return CharsCaseCmpTable[code][str_width_code(ET_CHAR16)](array_chars(a), s, n);
}

// A NUL-terminated copy chosen by the two element types.
size_t str_copy_any(void *dst, int dst_type, const void *src, int src_type) {
    return StrCopyTable[str_width_code(dst_type)][str_width_code(src_type)](dst, src);
}

// A counted copy chosen by the two element types.
size_t chars_copy_any(void *dst, int dst_type, const void *src, int src_type, size_t n) {
    return CharsCopyTable[str_width_code(dst_type)][str_width_code(src_type)](dst, src, n);
}
