// Doubles to digits: fp_dtoa's shortest and rounded digits, the fast path's range, and the fast
// path against double-conversion's shortest digits over a million doubles of its range.
#include <gtest/gtest.h>

#include <cfloat>
#include <cmath>
#include <cstring>
#include <random>
#include <string>
#include <string_view>
#include <vector>
#include <cstdio>

#include <double-conversion/double-to-string.h>

#include "decimal/dtoa.h"

namespace {

struct Digits {
    std::string text;
    int decpt;
    int negative;
};

Digits dtoa(double x, int fixed, int ndigits) {
    Digits d;
    char *end = nullptr;
    char *s = fp_dtoa(x, fixed, ndigits, &d.decpt, &d.negative, &end);
    EXPECT_EQ(s, DtoaBuffer);
    EXPECT_EQ(*end, 0);
    d.text.assign(s, end);
    return d;
}

// double-conversion's shortest digits of v > 0.
Digits reference(double v) {
    using double_conversion::DoubleToStringConverter;
    char buf[DoubleToStringConverter::kBase10MaximalLength + 1];
    bool sign;
    int length;
    Digits d;
    DoubleToStringConverter::DoubleToAscii(v, DoubleToStringConverter::SHORTEST, 0, buf,
                                           sizeof buf, &sign, &length, &d.decpt);
    d.text.assign(buf, length);
    d.negative = sign;
    return d;
}

double from_bits(uint64_t bits) {
    double d;
    std::memcpy(&d, &bits, 8);
    return d;
}

TEST(Dtoa, Cases) {
    const double third = 1.0 / 3.0;
    struct { double x; int fixed, ndigits; const char *text; int decpt, negative; } cases[] = {
        {0.0, 0, 0, "0", 1, 0},
        {-0.0, 0, 0, "0", 1, 1},
        {-0.0, DTOA_DIGITS, 3, "0", 1, 1},
        {1.0, 0, 0, "1", 1, 0},
        {100.0, 0, 0, "1", 3, 0},  // trailing zeros of the integer branch removed
        {0.1, 0, 0, "1", 0, 0},
        {0.015625, 0, 0, "15625", -1, 0},
        {0.0078125, 0, 0, "78125", -2, 0},
        {third, 0, 0, "3333333333333333", 0, 0},
        {-2.5, 0, 0, "25", 1, 1},
        {9007199254740991.0, 0, 0, "9007199254740991", 16, 0},
        {9007199254740992.0, 0, 0, "9007199254740992", 16, 0},
        {1e23, 0, 0, "1", 24, 0},
        {5e-324, 0, 0, "5", -323, 0},
        {1.7976931348623157e308, 0, 0, "17976931348623157", 309, 0},
        {0.30000000000000004, 0, 0, "30000000000000004", 0, 0},
        {2.675, DTOA_DIGITS, 3, "267", 1, 0},  // a final 5: the exact value lies below the half
        {0.125, DTOA_DIGITS, 2, "13", 0, 0},   // an exact half rounds up
        {2.6751, DTOA_DIGITS, 3, "268", 1, 0},  // a 5 with more digits after it rounds up
        {0.996, DTOA_DIGITS, 2, "1", 1, 0},    // the carry runs through the 9s
        {9.96, DTOA_DIGITS, 2, "1", 2, 0},
        {1.2349, DTOA_DIGITS, 3, "123", 1, 0},
        {1.2049, DTOA_DIGITS, 2, "12", 1, 0},
        {1.2001, DTOA_DIGITS, 3, "12", 1, 0},  // trailing zeros of the rounded digits go
        {1.96, DTOA_DIGITS, 2, "2", 1, 0},
        {0.5, DTOA_DIGITS, 0, "", 0, 0},
        {0.51, DTOA_DIGITS, 0, "1", 1, 0},
        {0.49, DTOA_DIGITS, 0, "", 0, 0},
        {third, DTOA_DIGITS, 10, "3333333333", 0, 0},
        {-third, DTOA_DIGITS, 5, "33333", 0, 1},
        {1.23456789e10, DTOA_DIGITS, 10, "123456789", 11, 0},
        {123456789012.0, DTOA_DIGITS, 10, "123456789", 12, 0},
        {1e-7, DTOA_DIGITS, 10, "1", -6, 0},
    };
    for (auto &c : cases) {
        Digits d = dtoa(c.x, c.fixed, c.ndigits);
        EXPECT_EQ(d.text, c.text) << c.x << " fixed " << c.fixed << " " << c.ndigits;
        EXPECT_EQ(d.decpt, c.decpt) << c.x << " fixed " << c.fixed << " " << c.ndigits;
        EXPECT_EQ(d.negative, c.negative) << c.x;
    }
}

// With 17 or more digits asked for, the shortest digits come back unchanged.
TEST(Dtoa, ManyDigitsKeepTheShortest) {
    std::mt19937_64 rng(11);
    for (int i = 0; i < 20000; i++) {
        double x = from_bits(rng());
        if (!std::isfinite(x)) continue;
        Digits shortest = dtoa(x, 0, 0);
        for (int n : {17, 20, 34}) {
            Digits d = dtoa(x, DTOA_DIGITS, n);
            ASSERT_EQ(d.text, shortest.text) << x << " " << n;
            ASSERT_EQ(d.decpt, shortest.decpt) << x << " " << n;
        }
    }
}

// Rounded digits lie within half a unit of their last place of the shortest digits (the
// decimal the double stands for), and never keep more digits than asked.
TEST(Dtoa, RoundedDigitsAreNearest) {
    std::mt19937_64 rng(12);
    auto value = [](const Digits &d) {
        return std::strtold(("0." + d.text + "e" + std::to_string(d.decpt)).c_str(), nullptr);
    };
    for (int i = 0; i < 20000; i++) {
        double x = std::ldexp((double)(rng() >> 11), (int)(rng() % 120) - 90);
        if (x == 0) continue;
        int n = 1 + (int)(rng() % 16);
        long double shortest = value(dtoa(x, 0, 0));
        Digits d = dtoa(x, DTOA_DIGITS, n);
        ASSERT_LE((int)d.text.size(), n) << x;
        ASSERT_FALSE(!d.text.empty() && d.text.back() == '0') << x;
        long double unit = std::pow(10.0L, d.decpt - n);
        long double slack = std::fabs(shortest) * 4 * LDBL_EPSILON;  // strtold's own error
        EXPECT_LE(std::fabs(value(d) - shortest), unit / 2 + slack)
            << x << " " << n << " " << d.text << "e" << d.decpt;
    }
}

TEST(DtoaFast, Range) {
    struct { double v; bool inside; } cases[] = {
        {0.015625, true},
        {std::nextafter(0.015625, 0.0), false},
        {0.0078125, false},
        {9007199254740991.0, true},
        {9007199254740992.0, false},
        {1.0, true},
        {5e-324, false},
        {INFINITY, false},
        {NAN, false},
    };
    for (auto &c : cases) {
        int count = -1, decpt = -1;
        EXPECT_EQ(fp_dtoa_fast(c.v, &count, &decpt), c.inside) << c.v;
    }
}

// Every double of the fast path's range gets double-conversion's shortest digits: half the
// doubles have random bits, half are short decimals (whose intervals sit close to a short
// number, where a boundary slip would show).
TEST(DtoaFast, EqualsDoubleConversionShortest) {
    std::mt19937_64 rng(20240601);
    const int N = 1000000;
    int checked = 0;
    for (int i = 0; i < N; i++) {
        double v;
        if (i & 1) {
            uint64_t exponent = 1023 - 6 + rng() % 59;  // unbiased -6..52
            v = from_bits(exponent << 52 | (rng() & ((1ull << 52) - 1)));
        } else {
            int digits = 1 + (int)(rng() % 17);
            uint64_t m = rng() % 100000000000000000ull;
            for (int k = digits; k < 17; k++) m /= 10;
            v = (double)(m ? m : 1) * std::pow(10.0, (int)(rng() % 20) - 18);
            if (v < 0.015625 || v >= 9007199254740992.0) continue;
        }
        int count, decpt;
        ASSERT_TRUE(fp_dtoa_fast(v, &count, &decpt)) << v;
        // A view, not a string: the string's null test on a thread-local address misfires
        // under the sanitizers (the linker turns the address's add into a flagless lea).
        std::string_view fast(DtoaBuffer, count);
        Digits want = reference(v);
        ASSERT_EQ(fast, want.text) << std::hexfloat << v;
        ASSERT_EQ(decpt, want.decpt) << std::hexfloat << v;
        ASSERT_EQ(DtoaBuffer[count], 0);
        checked++;
    }
    EXPECT_GT(checked, N * 3 / 4);
}

// fp_format_g16 against printf's "%.16g" over every form of double: edges of the integer path,
// the exponent's switch points, ties of the sixteenth digit (printf keeps the even digit) and
// half a million doubles of random bits, random exponents and few digits. Where it declines,
// printf answers; a decline must stay the exception.
TEST(FormatG16, AsPrintfWritesIt) {
    std::vector<double> xs = {0.0, -0.0, 1, -1, 0.1, 0.25, 1.25, 0.3, 0.1 + 0.2, 1e15, 1e16, 1e17,
                              9999999999999998.0, 9999999999999999.0, 9007199254740993.0, 1e-4, 1e-5,
                              0.0001234, 99999.99999999999, 1e100, 1e-100, 4.9e-324, 2.2250738585072014e-308,
                              1.7976931348623157e308, 3562484125738724.5, 520807427199469.25,
                              0.99999999999999994, 123456789012345678.0, -2.5e-7};
    std::mt19937_64 rng(20261231);
    for (int i = 0; i < 500000; i++) {
        uint64_t b = rng();
        double v;
        switch (i % 4) {
        case 0: v = from_bits(b); break;
        case 1: v = from_bits((b & 0x800FFFFFFFFFFFFFull) | (uint64_t)(1023 - 60 + rng() % 120) << 52); break;
        case 2: v = (double)(int64_t)(rng() % 20000000000000000ull) - 1e16; break;
        default: v = (double)(rng() % 100000) / std::pow(10.0, (double)(rng() % 8)); break;
        }
        if (std::isfinite(v)) xs.push_back(v);
    }
    // Decimals that doubles hold exactly (whole numbers over powers of two), of 1 to 17 digits,
    // either sign, also below 2^-6 and past 10^16 / 2^53.
    for (int i = 0; i < 100000; i++) {
        double v = std::ldexp((double)(rng() >> (rng() % 64)), -(int)(rng() % 60));
        xs.push_back(i % 2 ? -v : v);
    }
    int declined = 0;
    for (double v : xs) {
        char want[40], got[40];
        snprintf(want, sizeof want, "%.16g", v);
        int n = fp_format_g16(v, got);
        if (!n) {
            declined++;
            continue;
        }
        ASSERT_STREQ(got, want) << std::hexfloat << v;
        ASSERT_EQ(n, (int)strlen(want));
    }
    EXPECT_LT(declined, (int)xs.size() / 8);  // about a tenth of the doubles of 17 digits
    char buf[40];
    EXPECT_EQ(fp_format_g16(3562484125738724.5, buf), 0) << "a tie goes to printf";
    EXPECT_EQ(fp_format_g16(INFINITY, buf), 0);
}

}  // namespace
