// Reading numbers from text.
//
// num_parse_text checks the syntax of one number itself, with the caller's character sets, and
// writes its digits in the C library's form ('-', '.', 'E') into a buffer; only then do the two
// conversions run, so the C library never sees anything but digits (no "inf", "nan" or hex
// forms slip through). The conversions always read in the C locale, whatever LC_NUMERIC holds.
#include "decimal/numtext.h"

#include <cerrno>
#include <cfenv>
#include <cfloat>
#include <cmath>
#include <cstdlib>
#include <locale.h>

#include "char_macros.h"
#include "decimal/decimal.h"

const NumCharSets NumCharsApl = {u"\u00AF", u".", u"Ee", u"Jj", nullptr};

// Texts up to this length convert without a heap buffer.
static const size_t NUM_SHORT_TEXT = 128;

// True when c is one of the characters of set (a null set has none).
static bool num_in_set(const char16_t *set, char16_t c) {
    return set && c && cm_str_chr(set, c);
}

static bool num_is_digit(char16_t c) { return c >= u'0' && c <= u'9'; }

// The C locale, made once; null when it cannot be made (then the program's own, which stays "C").
static locale_t num_c_locale() {
    static const locale_t c_locale = newlocale(LC_ALL_MASK, "C", (locale_t)0);
    return c_locale;
}

// Converts normalised digits to a finite double; errno ERANGE on overflow only.
double num_text_to_double(const char16_t *text) {
    char small[NUM_SHORT_TEXT];
    size_t n = cm_str_len(text);
    char *b = n < NUM_SHORT_TEXT ? small : static_cast<char *>(std::malloc(n + 1));
    if (!b) {
        errno = ENOMEM;
        return 0.0;
    }
    // Characters beyond ASCII cannot belong to a number: DEL stops the conversion there.
    for (size_t i = 0; i <= n; i++) b[i] = (char)(text[i] > 0x7F ? 0x7F : text[i]);
    errno = 0;
    locale_t loc = num_c_locale();
    double d = loc ? strtod_l(b, nullptr, loc) : std::strtod(b, nullptr);
    int e = errno;
    if (b != small) std::free(b);
    errno = e;
    if (!std::isfinite(d)) {
        std::feclearexcept(FE_ALL_EXCEPT);
        return std::signbit(d) ? -DBL_MAX : DBL_MAX;
    }
    // Underflow to a tiny number or to zero is no error.
    if (d > -1.0 && d < 1.0) errno = 0;
    return d;
}

// Converts normalised digits into out; errno ERANGE on overflow only.
decQuad *num_text_to_dec128(decQuad *out, const char16_t *text) {
    errno = 0;
    dec_from_wstring(out, text);
    decContext *ctx = dec_context();
    if (decQuadIsInfinite(out)) {
        std::feclearexcept(FE_ALL_EXCEPT);
        dec_take_status();
        const char *max = decQuadIsSigned(out) ? "-9999999999999999999999999999999999E6111"
                                               : "9999999999999999999999999999999999E6111";
        decQuadFromString(out, max, ctx);
        errno = ERANGE;
        return out;
    }
    if (decQuadIsNaN(out)) return out;
    decQuad mag, cmp;
    const decQuad one = decq_make(false, 0, 1);
    decQuadAbs(&mag, out, ctx);
    decQuadCompare(&cmp, &mag, &one, ctx);
    if (decQuadIsNegative(&cmp)) errno = 0;
    return out;
}

// Reads one real number at chars[i..n) and writes its digits, normalised and NUL-terminated, at
// *out (advanced past the NUL). Returns the index after the number, or 0 when there is none.
static size_t num_scan_real(const NumCharSets *s, const char16_t *chars, size_t i, size_t n,
                            char16_t **out) {
    char16_t *o = *out;
    if (i < n && num_in_set(s->minus, chars[i])) *o++ = u'-', i++;
    size_t digits = 0;
    while (i < n) {
        if (num_is_digit(chars[i])) {
            *o++ = chars[i++];
            digits++;
        } else if (digits && num_in_set(s->separators, chars[i]) && i + 1 < n &&
                   num_is_digit(chars[i + 1])) {
            i++;  // a separator counts only between two digits, else it ends the number
        } else {
            break;
        }
    }
    if (i < n && num_in_set(s->point, chars[i])) {
        *o++ = u'.', i++;
        while (i < n && num_is_digit(chars[i])) *o++ = chars[i++], digits++;
    }
    if (!digits) return 0;
    if (i < n && num_in_set(s->exponent, chars[i])) {
        *o++ = u'E', i++;
        if (i < n && num_in_set(s->minus, chars[i])) *o++ = u'-', i++;
        size_t exp_digits = 0;
        while (i < n && num_is_digit(chars[i])) *o++ = chars[i++], exp_digits++;
        if (!exp_digits) return 0;  // an exponent marker without digits is no number
    }
    *o++ = 0;
    *out = o;
    return i;
}

// Reads one number; see numtext.h.
int num_parse_text(NumValue *result, const NumCharSets *sets, const char16_t *chars, size_t count,
                   size_t *used, int mode) {
    *used = 0;
    if (mode != NUM_MODE_DOUBLE && mode != NUM_MODE_DECIMAL) return errno = EINVAL;
    // Every character gives at most one normalised one, and each part adds its NUL.
    char16_t small[NUM_SHORT_TEXT];
    char16_t *buf = count + 2 <= NUM_SHORT_TEXT
                        ? small
                        : static_cast<char16_t *>(std::malloc((count + 2) * sizeof(char16_t)));
    if (!buf) return errno = ENOMEM;
    char16_t *o = buf;
    size_t end = num_scan_real(sets, chars, 0, count, &o);
    char16_t *imag = o;
    bool complex = end && end < count && num_in_set(sets->complex, chars[end]);
    if (complex) end = num_scan_real(sets, chars, end + 1, count, &o);
    int e = 0;
    if (!end) {
        e = EINVAL;
    } else if (complex) {
        result->kind = NUM_COMPLEX;
        result->re = num_text_to_double(buf);
        e = errno;
        result->im = num_text_to_double(imag);
        if (errno) e = errno;
    } else if (mode == NUM_MODE_DECIMAL) {
        result->kind = NUM_DECIMAL;
        num_text_to_dec128(&result->dec, buf);
        e = errno;
    } else {
        result->kind = NUM_DOUBLE;
        result->re = num_text_to_double(buf);
        e = errno;
    }
    if (buf != small) std::free(buf);
    if (end) *used = end;
    return errno = e;
}

const NumCharSets *NumFieldSets = &NumCharsApl;

int num_parse_field(NumValue *result, const void *, const char16_t *chars, size_t count,
                    size_t *used, int mode) {
    return num_parse_text(result, NumFieldSets, chars, count, used, mode);
}
