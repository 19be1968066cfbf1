// Doubles to decimal digits: fp_dtoa and its integer fast path fp_dtoa_fast.
#include "decimal/dtoa.h"

#include <bit>
#include <charconv>
#include <cmath>
#include <cstring>

#include <double-conversion/double-to-string.h>

// Bytes of DtoaBuffer the generators may write: 17 digits and the NUL.
const int DTOA_GENERATOR_BYTES = 18;

// 60-bit fixed-point fractions: the digit after the point sits in bits 60-63 once multiplied by 10.
const uint64_t FRAC_MASK = (1ull << 60) - 1;
const uint64_t FRAC_HALF = 1ull << 59;
const uint64_t FRAC_TENTH = 0x19999999999999A;  // 2^60 ÷ 10 rounded up: below it the digit is 0

// double-conversion's generators (fast, then exact) in mode with requested digits; the digits go
// to DtoaBuffer, NUL-terminated; answers their count and the point position.
static int dtoa_generate(double v, double_conversion::DoubleToStringConverter::DtoaMode mode,
                         int requested, int *decpt) {
    bool sign;
    int length;
    double_conversion::DoubleToStringConverter::DoubleToAscii(
        v, mode, requested, DtoaBuffer, DTOA_GENERATOR_BYTES, &sign, &length, decpt);
    return length;
}

// Shortest digits of v by the rounding interval [L, U] around V = 4m (units of 2^(b-54)).
bool fp_dtoa_fast(double v, int *count, int *decpt) {
    uint64_t bits;
    std::memcpy(&bits, &v, 8);
    int b = (int)((bits >> 52) & 0x7FF) - 1023;
    if (b < -6 || b > 52) return false;  // also subnormals, infinities and NaNs
    uint64_t fraction = bits & ((1ull << 52) - 1);
    uint64_t m = fraction | (1ull << 52);
    uint64_t upper = 4 * m + 2;
    uint64_t lower = fraction ? 4 * m - 2 : 4 * m - 1;  // the gap below a power of two is half
    uint64_t value = 4 * m;
    char *p = DtoaBuffer;
    int dp = 0;
    if (b >= 0) {
        // The integer part of the upper boundary; when the lower one's differs, that integer
        // lies strictly inside the interval and is the answer.
        int shift = 54 - b;
        uint64_t whole = upper >> shift;
        p = std::to_chars(p, DtoaBuffer + sizeof DtoaBuffer, whole).ptr;
        dp = (int)(p - DtoaBuffer);
        if ((lower >> shift) != whole) {
            while (p[-1] == '0') p--;
            *p = 0;
            *count = (int)(p - DtoaBuffer);
            *decpt = dp;
            return true;
        }
    }
    // The fractional parts as 60-bit fixed point: the integer part falls off the top.
    int up = b + 10;
    uint64_t u = (upper << up) >> 4, l = (lower << up) >> 4, w = (value << up) >> 4;
    if (b < 0) {
        while (u < FRAC_TENTH) {  // leading zeros after the point
            u *= 10;
            l *= 10;
            w *= 10;
            dp--;
        }
    }
    // Equal digits of both boundaries belong to every number of the interval.
    for (;;) {
        u *= 10;
        l *= 10;
        uint64_t du = u >> 60;
        if (du != l >> 60) break;
        *p++ = (char)('0' + du);
        u &= FRAC_MASK;
        l &= FRAC_MASK;
        w = (w * 10) & FRAC_MASK;
    }
    // Where they part, the value's own digit, rounded half to even, lies inside.
    w *= 10;
    uint64_t d = w >> 60, r = w & FRAC_MASK;
    if (r > FRAC_HALF || (r == FRAC_HALF && (d & 1))) d++;
    *p++ = (char)('0' + d);
    *p = 0;
    *count = (int)(p - DtoaBuffer);
    *decpt = dp;
    return true;
}

// Digits of finite x: shortest, or rounded to at most ndigits significant digits.
char *fp_dtoa(double x, int fixed, int ndigits, int *decpt, int *negative, char **end) {
    using Dtsc = double_conversion::DoubleToStringConverter;
    char *buf = DtoaBuffer;
    double v = std::fabs(x);
    int count, dp;
    if (v == 0) {
        buf[0] = '0';
        buf[1] = 0;
        count = 1;
        dp = 1;
    } else if (!fp_dtoa_fast(v, &count, &dp)) {
        count = dtoa_generate(v, Dtsc::SHORTEST, 0, &dp);
    }
    if (fixed && ndigits < count) {
        int n = ndigits < 0 ? 0 : ndigits;
        char c = buf[n];  // the first digit dropped
        if (c == '5' && n + 1 == count) {
            // A final 5 cannot tell whether the exact value lies above or below the half: ask
            // the exact value, rounded to nearest with halves up.
            count = n == 0 ? 0 : dtoa_generate(v, Dtsc::PRECISION, n, &dp);
        } else if (c >= '5') {
            int i = n - 1;
            while (i >= 0 && buf[i] == '9') i--;
            if (i < 0) {  // all nines (or nothing kept): the next power of ten
                buf[0] = '1';
                count = 1;
                dp++;
            } else {
                buf[i]++;
                count = i + 1;
            }
        } else {
            count = n;
        }
        while (count > 0 && buf[count - 1] == '0') count--;
        buf[count] = 0;
    }
    *decpt = dp;
    *negative = std::signbit(x) ? 1 : 0;
    *end = buf + count;
    return buf;
}

// The digits of v > 0 into DtoaBuffer where v is exactly a decimal of at most sixteen digits
// below 2^53 with a fraction (1.25, 0.015625). v is k×2^-m with k odd, so v×10^s is whole first
// at s = m, where it is k×5^m: exact when below 2^53. Answers the count of digits and sets the
// point position, or answers 0. Such a value is printed as it is; its seventeen-digit rounding
// would take the generators' exact (and slow) path, since every digit after its own is a tie.
static int exact_digits(double v, int *decpt) {
    static const double POWERS[] = {1e1,  1e2,  1e3,  1e4,  1e5,  1e6,  1e7,  1e8,  1e9,  1e10, 1e11,
                                    1e12, 1e13, 1e14, 1e15, 1e16, 1e17, 1e18, 1e19, 1e20, 1e21, 1e22};
    const double LIMIT = 9007199254740992.0;  // 2^53
    uint64_t bits;
    memcpy(&bits, &v, sizeof bits);
    int e = (int)(bits >> 52) & 0x7FF;
    if (e == 0) return 0;  // subnormal: far more fraction digits than 22
    uint64_t mantissa = (bits & ((uint64_t(1) << 52) - 1)) | (uint64_t(1) << 52);
    int m = 1075 - e - std::countr_zero(mantissa);
    if (m < 1 || m > 22) return 0;
    double p = v * POWERS[m - 1];
    if (p >= LIMIT) return 0;
    char *end = std::to_chars(DtoaBuffer, DtoaBuffer + DTOA_GENERATOR_BYTES, (uint64_t)p).ptr;
    int n = (int)(end - DtoaBuffer);
    *end = 0;
    *decpt = n - m;
    return n;
}

// Seventeen correctly rounded digits settle the sixteenth unless the seventeenth is 5: the exact
// value then may lie on either side of the half, or on it (printf rounds a tie to even).
int fp_format_g16(double x, char *out) {
    char *o = out;
    if (!std::isfinite(x)) return 0;
    if (std::signbit(x)) *o++ = '-';
    double v = std::fabs(x);
    if (v < 1e16 && v == std::floor(v)) {  // an integer: all its digits, no exponent
        o = std::to_chars(o, o + 17, (int64_t)v).ptr;
        *o = 0;
        return (int)(o - out);
    }
    int dp;
    char *d = DtoaBuffer;
    int n = exact_digits(v, &dp);
    if (!n) {
        n = dtoa_generate(v, double_conversion::DoubleToStringConverter::PRECISION, 17, &dp);
        for (int i = n; i < 17; i++) d[i] = '0';
        if (d[16] == '5') return 0;
        n = 16;
        if (d[16] > '5') {
            int i = 15;
            while (i >= 0 && d[i] == '9') d[i--] = '0';
            if (i < 0) {
                d[0] = '1';
                dp++;
            } else {
                d[i]++;
            }
        }
    }
    while (n > 1 && d[n - 1] == '0') n--;
    int e = dp - 1;
    if (e < -4 || e >= 16) {
        *o++ = d[0];
        if (n > 1) {
            *o++ = '.';
            memcpy(o, d + 1, (size_t)n - 1);
            o += n - 1;
        }
        *o++ = 'e';
        *o++ = e < 0 ? '-' : '+';
        int a = e < 0 ? -e : e;
        if (a >= 100) *o++ = (char)('0' + a / 100);
        *o++ = (char)('0' + a / 10 % 10);
        *o++ = (char)('0' + a % 10);
    } else if (dp <= 0) {
        *o++ = '0';
        *o++ = '.';
        for (int i = 0; i < -dp; i++) *o++ = '0';
        memcpy(o, d, (size_t)n);
        o += n;
    } else if (n <= dp) {
        memcpy(o, d, (size_t)n);
        o += n;
        for (int i = n; i < dp; i++) *o++ = '0';
    } else {
        memcpy(o, d, (size_t)dp);
        o += dp;
        *o++ = '.';
        memcpy(o, d + dp, (size_t)(n - dp));
        o += n - dp;
    }
    *o = 0;
    return (int)(o - out);
}
