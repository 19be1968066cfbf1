// printf-style formatting over 16-bit text.
//
// The C library formats only 32-bit wchar_t here, so this is our own formatter. It takes its
// inserts as an array of typed WfmtArg values with their count instead of a va_list: a
// directive with no insert left formats as nothing, so no format can make it read what the
// caller did not pass, and an insert of the wrong kind (a text for %d, a number for %ls) is
// treated as missing.
//
// Directives: %[flags][width][.precision][length]conversion.
//  - flags "-" (left-justify), "0" (pad with zeros), "+", " " (sign), "#" (0x/0X/0 prefix);
//    width and precision as digits or "*" (taken from the next insert, an integer).
//  - length hh and h cut the number to 8 and 16 bits; l, ll, j, z and t leave it as it is.
//    With no length an integer is formatted at its own type's width (an int -1 under %u is
//    4294967295, an int64_t under %d keeps all its digits): never narrower than what was passed.
//  - d i signed; u x X o unsigned; c one character (a code point, U+FFFD above U+10FFFF);
//    s and ls a text, 16-bit as it is or 8-bit read as UTF-8, the precision counting 16-bit
//    units; p a pointer as 0x and lower-case hex, "(nil)" for null; %% a percent sign.
//  - Anything else after "%" is copied as it stands.
//
// Routines: wfmt_vsnprintf, wfmt_snprintf (every subsystem uses them).
#pragma once

#include <cstddef>
#include <cstdint>
#include <type_traits>

enum WfmtKind : uint8_t { WFMT_NONE, WFMT_INT, WFMT_UINT, WFMT_STR16, WFMT_STR8, WFMT_PTR };

// One insert: its kind, its value and, for integers, the byte size of the type it came from.
struct WfmtArg {
    WfmtKind kind = WFMT_NONE;
    uint8_t size = 0;
    union {
        int64_t i;
        uint64_t u;
        const char16_t *s16;
        const char *s8;
        const void *p;
    };
    WfmtArg() : u(0) {}
    template <class T>
        requires std::is_integral_v<T>
    WfmtArg(T v) : kind(std::is_signed_v<T> ? WFMT_INT : WFMT_UINT), size(sizeof(T)), u(0) {
        if constexpr (std::is_signed_v<T>) i = v;
        else u = v;
    }
    template <class T>
        requires std::is_enum_v<T>
    WfmtArg(T v) : WfmtArg(static_cast<std::underlying_type_t<T>>(v)) {}
    WfmtArg(const char16_t *s) : kind(WFMT_STR16), s16(s) {}
    WfmtArg(const char *s) : kind(WFMT_STR8), s8(s) {}
    WfmtArg(const void *q) : kind(WFMT_PTR), p(q) {}
    WfmtArg(std::nullptr_t) : kind(WFMT_PTR), p(nullptr) {}
};

// Formats fmt with count inserts into buffer, at most capacity - 1 units and a NUL. Answers the
// units written, or -1 with errno ERANGE when the text did not fit; the buffer then holds as
// much as fitted (never half a surrogate pair), NUL-terminated when capacity is not 0.
int wfmt_vsnprintf(char16_t *buffer, size_t capacity, const char16_t *fmt, const WfmtArg *inserts,
                   size_t count);

// The same with the inserts given directly.
template <class... A>
int wfmt_snprintf(char16_t *buffer, size_t capacity, const char16_t *fmt, const A &...inserts) {
    const WfmtArg list[sizeof...(A) + 1] = {WfmtArg(inserts)...};
    return wfmt_vsnprintf(buffer, capacity, fmt, list, sizeof...(A));
}
