// Reading numbers from text: the two conversions at their range limits and the parser's syntax,
// character sets, kinds and errno.
#include <gtest/gtest.h>

#include <cerrno>
#include <cfloat>
#include <clocale>
#include <cmath>
#include <string>

#include "decimal/decimal.h"
#include "decimal/numtext.h"

namespace {

std::string dec_text(const decQuad *q) {
    char s[64];
    return decQuadToString(q, s);
}

// ---- num_text_to_double ----

struct DoubleCase {
    const char16_t *text;
    double value;
    int err;
};

TEST(NumTextToDouble, RangeLimitsAndExactValues) {
    const DoubleCase cases[] = {
        {u"1E400", DBL_MAX, ERANGE},
        {u"-1E400", -DBL_MAX, ERANGE},
        {u"1E-400", 0.0, 0},  // underflow to zero is no error
        {u"-1E-400", -0.0, 0},
        {u"4E-320", 4e-320, 0},  // a subnormal result keeps its value, errno cleared
        {u"0.5", 0.5, 0},
        {u"1", 1.0, 0},
        {u"-2.5E3", -2500.0, 0},
        {u"1.7976931348623157E308", DBL_MAX, 0},
        {u"0", 0.0, 0},
    };
    for (const DoubleCase &c : cases) {
        errno = 12345;
        double d = num_text_to_double(c.text);
        EXPECT_EQ(errno, c.err);
        EXPECT_EQ(d, c.value);
        EXPECT_EQ(std::signbit(d), std::signbit(c.value));
        EXPECT_TRUE(std::isfinite(d));
    }
}

TEST(NumTextToDouble, LongTextAndForeignCharacters) {
    // Longer than the stack buffer: a 300-digit integer.
    std::u16string t = u"1" + std::u16string(299, u'0');
    double d = num_text_to_double(t.c_str());
    EXPECT_EQ(errno, 0);
    EXPECT_EQ(d, 1e299);
    // A character beyond ASCII ends the digits (U+0135's low byte would be '5').
    EXPECT_EQ(num_text_to_double(u"2\u01355"), 2.0);
}

TEST(NumTextToDouble, ReadsPointWhateverTheLocale) {
    // The program keeps "C"; still the conversion must not depend on it.
    const char *old = std::setlocale(LC_NUMERIC, nullptr);
    std::string saved = old ? old : "C";
    if (std::setlocale(LC_NUMERIC, "de_DE.UTF-8")) {
        EXPECT_EQ(num_text_to_double(u"1.5"), 1.5);
        std::setlocale(LC_NUMERIC, saved.c_str());
    }
    EXPECT_EQ(num_text_to_double(u"1.5"), 1.5);
}

// ---- num_text_to_dec128 ----

struct DecCase {
    const char16_t *text;
    const char *value;
    int err;
};

TEST(NumTextToDec128, RangeLimitsAndExactValues) {
    const DecCase cases[] = {
        {u"1E7000", "9.999999999999999999999999999999999E+6144", ERANGE},
        {u"-1E7000", "-9.999999999999999999999999999999999E+6144", ERANGE},
        {u"1E-7000", "0E-6176", 0},
        {u"0.5", "0.5", 0},
        {u"1", "1", 0},
        {u"-1", "-1", 0},
        {u"0", "0", 0},
        {u"-2.5E3", "-2.5E+3", 0},
        {u"0.1", "0.1", 0},  // exact in decimal
    };
    for (const DecCase &c : cases) {
        errno = 12345;
        decQuad q;
        EXPECT_EQ(num_text_to_dec128(&q, c.text), &q);
        EXPECT_EQ(errno, c.err) << c.value;
        EXPECT_EQ(dec_text(&q), c.value);
    }
}

TEST(NumTextToDec128, OverflowLeavesNoErrorFlags) {
    dec_status_clear();
    decQuad q;
    num_text_to_dec128(&q, u"1E7000");
    EXPECT_EQ(dec_take_status(), 0);
}

// ---- num_parse_text ----

struct ParseCase {
    const char16_t *text;
    int mode;
    int err;
    size_t used;
    uint32_t kind;
    double re, im;      // double and complex results
    const char *dec;    // decimal results
};

const int D = NUM_MODE_DOUBLE, Q = NUM_MODE_DECIMAL;

TEST(NumParseText, AplSyntax) {
    const ParseCase cases[] = {
        {u"42", D, 0, 2, NUM_DOUBLE, 42, 0, nullptr},
        {u"\u00AF42", D, 0, 3, NUM_DOUBLE, -42, 0, nullptr},
        {u"1.5 2", D, 0, 3, NUM_DOUBLE, 1.5, 0, nullptr},  // stops at the blank
        {u".5", D, 0, 2, NUM_DOUBLE, 0.5, 0, nullptr},
        {u"5.", D, 0, 2, NUM_DOUBLE, 5, 0, nullptr},
        {u"1E3", D, 0, 3, NUM_DOUBLE, 1000, 0, nullptr},
        {u"1e\u00AF2", D, 0, 4, NUM_DOUBLE, 0.01, 0, nullptr},
        {u"\u00AF1.5E\u00AF1", D, 0, 7, NUM_DOUBLE, -0.15, 0, nullptr},
        {u"1J2", D, 0, 3, NUM_COMPLEX, 1, 2, nullptr},
        {u"\u00AF1.5j\u00AF2E1", D, 0, 9, NUM_COMPLEX, -1.5, -20, nullptr},
        {u"1J2", Q, 0, 3, NUM_COMPLEX, 1, 2, nullptr},  // complex stays double
        {u"0.1", Q, 0, 3, NUM_DECIMAL, 0, 0, "0.1"},
        {u"\u00AF12.50E2", Q, 0, 8, NUM_DECIMAL, 0, 0, "-1250"},
        {u"1.2.3", D, 0, 3, NUM_DOUBLE, 1.2, 0, nullptr},  // a second point ends the number
        {u"12abc", D, 0, 2, NUM_DOUBLE, 12, 0, nullptr},
        {u"7", D, 0, 1, NUM_DOUBLE, 7, 0, nullptr},
        {u"0x10", D, 0, 1, NUM_DOUBLE, 0, 0, nullptr},  // no hexadecimal form: x ends the number
    };
    for (const ParseCase &c : cases) {
        std::u16string t = c.text;
        NumValue v{};
        size_t used = 99;
        errno = 12345;
        int r = num_parse_text(&v, &NumCharsApl, t.data(), t.size(), &used, c.mode);
        SCOPED_TRACE(std::string(t.begin(), t.end()));
        EXPECT_EQ(r, c.err);
        EXPECT_EQ(errno, c.err);
        EXPECT_EQ(used, c.used);
        EXPECT_EQ(v.kind, c.kind);
        if (c.kind == NUM_DECIMAL) {
            EXPECT_EQ(dec_text(&v.dec), c.dec);
        } else {
            EXPECT_DOUBLE_EQ(v.re, c.re);
            if (c.kind == NUM_COMPLEX) {
                EXPECT_DOUBLE_EQ(v.im, c.im);
            }
        }
    }
}

TEST(NumParseText, NotANumber) {
    // No digits, a dangling exponent or imaginary part, C-library-only forms, ASCII minus.
    const char16_t *texts[] = {u"",    u"\u00AF", u".",    u"\u00AF.", u"E5",  u"1E",  u"1E\u00AF",
                               u"1J",  u"1J.",    u"inf",  u"nan",     u"x1",  u"-1",
                               u" 1",  u"J2"};
    for (const char16_t *t : texts) {
        std::u16string s = t;
        NumValue v{};
        size_t used = 99;
        for (int mode : {D, Q}) {
            EXPECT_EQ(num_parse_text(&v, &NumCharsApl, s.data(), s.size(), &used, mode), EINVAL)
                << std::string(s.begin(), s.end());
            EXPECT_EQ(errno, EINVAL);
            EXPECT_EQ(used, 0u);
        }
    }
}

TEST(NumParseText, OutOfRangeKeepsClampedValue) {
    std::u16string t = u"\u00AF1E400";
    NumValue v{};
    size_t used = 0;
    EXPECT_EQ(num_parse_text(&v, &NumCharsApl, t.data(), t.size(), &used, D), ERANGE);
    EXPECT_EQ(used, t.size());
    EXPECT_EQ(v.re, -DBL_MAX);

    t = u"1E7000";
    EXPECT_EQ(num_parse_text(&v, &NumCharsApl, t.data(), t.size(), &used, Q), ERANGE);
    EXPECT_EQ(dec_text(&v.dec), "9.999999999999999999999999999999999E+6144");

    t = u"1J1E400";  // either part out of range
    EXPECT_EQ(num_parse_text(&v, &NumCharsApl, t.data(), t.size(), &used, D), ERANGE);
    EXPECT_EQ(v.kind, (uint32_t)NUM_COMPLEX);
    EXPECT_EQ(v.re, 1.0);
    EXPECT_EQ(v.im, DBL_MAX);

    t = u"1E\u00AF400";  // underflow is no error
    EXPECT_EQ(num_parse_text(&v, &NumCharsApl, t.data(), t.size(), &used, D), 0);
    EXPECT_EQ(v.re, 0.0);
}

TEST(NumParseText, CallersCharacterSets) {
    // A European form: minus '-', point ',', exponent 'D', no complex, '.' and ' ' grouping.
    const NumCharSets eu = {u"-", u",", u"D", nullptr, u". "};
    struct {
        const char16_t *text;
        int err;
        size_t used;
        double value;
    } cases[] = {
        {u"1.234.567,5", 0, 11, 1234567.5},
        {u"-1 000D-3", 0, 9, -1.0},
        {u"12.", 0, 2, 12},      // a separator not followed by a digit ends the number
        {u"12..3", 0, 2, 12},
        {u".5", EINVAL, 0, 0},   // a separator needs a digit before it
        {u"1,5.3", 0, 3, 1.5},   // no separators after the point
        {u"1J2", 0, 1, 1},       // no complex characters: J ends the number
        {u"\u00AF1", EINVAL, 0, 0},
        {u"1E2", 0, 1, 1},       // E is not this caller's exponent
    };
    for (const auto &c : cases) {
        std::u16string s = c.text;
        NumValue v{};
        size_t used = 99;
        SCOPED_TRACE(std::string(s.begin(), s.end()));
        EXPECT_EQ(num_parse_text(&v, &eu, s.data(), s.size(), &used, D), c.err);
        EXPECT_EQ(used, c.used);
        if (!c.err) {
            EXPECT_DOUBLE_EQ(v.re, c.value);
        }
    }
}

TEST(NumParseText, CountBoundsTheText) {
    // Only the first count characters belong to the number, even where more digits follow.
    std::u16string s = u"123E45J6";
    NumValue v{};
    size_t used = 0;
    const struct {
        size_t count;
        int err;
        size_t used;
    } cases[] = {{2, 0, 2}, {3, 0, 3}, {4, EINVAL, 0}, {5, 0, 5}, {7, EINVAL, 0}, {8, 0, 8}, {0, EINVAL, 0}};
    for (const auto &c : cases) {
        EXPECT_EQ(num_parse_text(&v, &NumCharsApl, s.data(), c.count, &used, D), c.err) << c.count;
        EXPECT_EQ(used, c.used) << c.count;
    }
    EXPECT_EQ(num_parse_text(&v, &NumCharsApl, s.data(), 2, &used, D), 0);
    EXPECT_EQ(v.re, 12.0);
}

TEST(NumParseText, LongNumbersUseTheHeap) {
    // 400 characters: beyond the stack buffer in both modes.
    std::u16string s = u"2." + std::u16string(397, u'0') + u"5";
    NumValue v{};
    size_t used = 0;
    EXPECT_EQ(num_parse_text(&v, &NumCharsApl, s.data(), s.size(), &used, D), 0);
    EXPECT_EQ(used, s.size());
    EXPECT_EQ(v.re, 2.0);
    s = u"1" + std::u16string(400, u'0');
    EXPECT_EQ(num_parse_text(&v, &NumCharsApl, s.data(), s.size(), &used, Q), 0);
    EXPECT_EQ(dec_text(&v.dec), "1.000000000000000000000000000000000E+400");
}

TEST(NumParseText, BadModeIsRefused) {
    std::u16string s = u"1";
    NumValue v{};
    size_t used = 99;
    EXPECT_EQ(num_parse_text(&v, &NumCharsApl, s.data(), s.size(), &used, 0), EINVAL);
    EXPECT_EQ(used, 0u);
}

}  // namespace
