// Formatting by specification and by width and precision: the digits of a number, the phrase
// parser's faults, the O table, the automatic widths of dyadic ⍕, and ⎕VFI's separators and
// value types.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "census.h"
#include "census_test.h"
#include "decimal/decimal.h"
#include "decimal/numtext.h"
#include "display/fmt.h"
#include "harness.h"
#include "names/symtab.h"
#include "sysfns/quadvfi.h"
#include "testheap.h"

namespace {

struct Fmt : CensusLines {};

std::string ascii_narrow(const std::u16string &s) {
    std::string out;
    for (char16_t c : s) out += c < 0x80 ? (char)c : '?';
    return out;
}

FmtNum dbl(double d) { return FmtNum{FMTN_DOUBLE, 0, d, {}}; }
FmtNum integer(int64_t i) { return FmtNum{FMTN_INT, i, 0, {}}; }
FmtNum dec(const char *text) {
    FmtNum v{FMTN_DEC, 0, 0, {}};
    decQuadFromString(&v.q, text, dec_context());
    return v;
}

TEST_F(Fmt, DigitsRoundHalfUpAndCarry) {
    struct Case {
        const char *name;
        FmtNum v;
        int n, a;
        const char *digits;
        int e;
    };
    const Case cases[] = {
        {"0.005 at 2 decimals: 1 with the point moved", dbl(0.005), 4, 2, "1000", -1},
        {"0.004 at 2 decimals: nothing kept", dbl(0.004), 4, 2, "0000", -2},
        {"0.996 carries into a new digit", dbl(0.996), 4, 2, "1000", 1},
        {"9.995 carries past the first digit", dbl(9.995), 5, 2, "10000", 2},
        {"precision cuts before the decimals", dbl(123456.789), 4, 2, "1235", 6},
        {"0.0004 keeps no digit", dbl(0.0004), 3, 2, "000", -3},
        {"short digits padded with 0", dbl(2.5), 6, 10, "250000", 1},
        {"integers", integer(-1234), 6, 0, "123400", 4},
        {"integer rounded at the precision", integer(987654321), 3, 0, "988", 9},
        {"decimal rounds itself", dec("0.125"), 4, 2, "1300", 0},
        {"decimal of 34 digits", dec("1.234567890123456789012345678901234"), 34, 10000,
         "1234567890123456789012345678901234", 1},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        char buf[48];
        int e, neg;
        FmtNum v = c.v;
        fmt_digits(&v, c.n, c.a, buf, &e, &neg);
        EXPECT_STREQ(buf, c.digits);
        if (buf[0] != '0') {
            EXPECT_EQ(e, c.e);
        }
    }
}

TEST_F(Fmt, PhraseFaultsAreFormatErrors) {
    const char16_t *faults[] = {
        u"'16380I5'",          // repeat count above 16379
        u"'I5.2'",             // "." where not allowed
        u"'F.2'",              // "." before a width
        u"'II5'",              // two letters
        u"'AI5'",
        u"'LZI5'",             // L with Z
        u"'LG⊂99⊃'",           // G with L
        u"(,'G')",             // G without pattern
        u"'S⊂.⊃F5.1'",         // S pairs: odd length
        u"'S⊂.,⊃I5'",          // "." outside F
        u"'S⊂9#⊃I5'",          // "9" outside G
        u"'S⊂,#⊃G⊂99⊃'",       // "," with G
        u"'S⊂*#*$⊃I5'",        // a symbol replaced twice
        u"'S⊂9#Z#⊃G⊂99⊃'",     // equal replacements of 9 and Z
        u"'S⊂9Z⊃G⊂99⊃'",       // 9 replaced by Z itself
        u"'0I5'",              // repeat count 0
        u"'3(0I5)'",
        u"'0(I5)'",
        u"'<a>'",              // no data phrase
        u"''",
        u"'I5)'",              // closing without a group
        u"'(I5'",              // a group left open
        u"'(((((((((((((((((I5)))))))))))))))'",  // a sixteenth level
        u"'I5,<abc'",          // no closing delimiter
        u"'2<a>,I5'",          // a text phrase with a repeat count
        u"'B<a>,I5'",          // with a qualifier
        u"'<a>I5'",            // more after a text
        u"'E5.0'",
        u"'E5.4'",
        u"'E8'",               // E without decimals
        u"'F8.'",              // a point without decimals
        u"'I,I5'",             // no width
        u"'X¯3,I5'",           // column below 0
        u"'I¯5'",              // a minus outside X and K
        u"'K¯I5'",             // a minus without a K number
        u"'KI5'",
        u"'OX⊂a⊃I5'",          // an O value that is not a number
        u"'O1⊂a⊃'",            // no data phrase after O
        u"'BBI5'",             // a qualifier twice
        u"'M<a>M<b>I5'",       // a decoration twice
        u"'I5M<a>'",           // a decoration after the letter
        u"'Y5'",               // an unknown character
    };
    for (const char16_t *f : faults) {
        std::u16string line = std::u16string(f) + u"⎕FMT 1";
        HarnessError e = harness_error(line);
        EXPECT_EQ(e.number, EN_FORMAT) << ascii_narrow(line);
        EXPECT_EQ(e.source, "fmt") << ascii_narrow(line);
        EXPECT_EQ(e.line, 130) << ascii_narrow(line);
    }
    // Nothing of a failed phrase survives into the next use.
    HarnessRun r = harness_run({u"'S⊂*#⊃I1,O1⊂x⊃'⎕FMT 12", u"'I1'⎕FMT 12", u"'I3'⎕FMT 1"});
    EXPECT_EQ(r.output, "*\n  1\n");
    ASSERT_EQ(r.errors.size(), 1u);
    EXPECT_EQ(FmtOCount, 0);
    EXPECT_EQ(FmtSymbols[FS_OVERFLOW], U'*');
}

TEST_F(Fmt, OTableGrowsAndReplaces) {
    std::u16string spec = u"'";
    for (int i = 1; i <= 25; i++) spec += u"O" + std::u16string(1, u'0' + i / 10) +
                                          std::u16string(1, u'0' + i % 10) + u"⊂v" +
                                          std::u16string(1, u'a' + i - 1) + u"⊃";
    spec += u"O3⊂new⊃O3.0⊂newer⊃I5'";
    HarnessRun r = harness_run({u"x←" + spec + u"⎕FMT 1 3 12 25 26", u"x"});
    EXPECT_TRUE(r.errors.empty());
    EXPECT_EQ(r.output, "   va\nnewer\n   vl\n   vy\n   26\n");
}

TEST_F(Fmt, AutomaticWidths) {
    struct Case {
        const char *name;
        std::vector<FmtNum> items;
        int p;
        int64_t width;
    };
    const Case cases[] = {
        {"positive integers", {integer(1), integer(100)}, 0, 4},
        {"negatives count their minus", {integer(-12)}, 0, 4},
        {"negative fractions round up the magnitude", {dbl(-9.996)}, 2, 7},
        {"magnitudes below 1 keep one integer digit", {dbl(0.25), dbl(-0.5)}, 2, 6},
        {"zeros alone", {integer(0)}, 3, 6},
        {"one-digit exponents", {dbl(1234.5)}, -3, 7},
        {"negative exponent of one digit and its sign", {dbl(0.000012345)}, -3, 8},
        {"two-digit exponents", {dbl(1e50)}, -2, 7},
        {"negative two-digit exponent", {dbl(1e-50), dbl(-3)}, -2, 9},
        {"three-digit exponents", {dbl(1e200)}, -2, 8},
        {"four-digit exponents", {dec("1E2000")}, -2, 9},
        {"negative four-digit exponent", {dec("1E-2000")}, -4, 12},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        FmtGroupRange g;
        fmt_range_start(&g);
        for (const FmtNum &v : c.items) fmt_range_add(&g, &v);
        EXPECT_EQ(fmt_auto_width(&g, c.p), c.width);
    }
}

TEST_F(Fmt, DoubleWidthsAgreeWithDecimalWidths) {
    const double values[] = {0, 1, 9, 9.5, 9.95, 9.995, 9.9949999, 99.995, 999.5, 0.5, 0.05,
                             -1, -9.995, -0.5, -0.004, 1e10, 9.99999999e9, 1e-9, 1.0000001e-9,
                             1e-99, 1e100, 123456.789, -987654.321, 3e200, 2.5e-200, 1e15,
                             999999999999.5, 0.1, 0.3333333333333333};
    int checked = 0;
    for (double x : values)
        for (double y : values)
            for (int p : {0, 1, 2, 3, 7, -1, -2, -4}) {
                FmtDoubleRange dr;
                fmt_drange_start(&dr);
                fmt_drange_add(&dr, x);
                fmt_drange_add(&dr, y);
                int64_t w;
                if (!fmt_auto_width_double(&dr, p, &w)) continue;
                FmtGroupRange g;
                fmt_range_start(&g);
                FmtNum a = dbl(x), b = dbl(y);
                fmt_range_add(&g, &a);
                fmt_range_add(&g, &b);
                EXPECT_EQ(w, fmt_auto_width(&g, p)) << x << " " << y << " " << p;
                checked++;
            }
    EXPECT_GT(checked, 4000);
}

TEST_F(Fmt, VfiSeparators) {
    vfi_set_separators(U";,", 2);
    for (uint32_t c = 0; c < 0x3000; c++) EXPECT_EQ(vfi_is_separator(c), c == 59 || c == 44) << c;
    vfi_set_separators(nullptr, 0);
    EXPECT_FALSE(vfi_is_separator(' '));
}

TEST_F(Fmt, VfiValueTypes) {
    struct Case {
        const char16_t *text;
        int type;
    };
    const Case cases[] = {
        {u"'1.1 x 2'", ET_DEC128},
        {u"'1.1 2J1'", ET_COMPLEX},
        {u"''", ET_DEC128},
    };
    for (const Case &c : cases) {
        HarnessRun r = harness_run({u"⎕FR←1287", u"v←2⊃⎕VFI " + std::u16string(c.text)});
        EXPECT_TRUE(r.errors.empty()) << ascii_narrow(c.text);
        Word *sym = harness_symbol(u"v");
        ASSERT_NE(sym, nullptr);
        Word *v = ws_ptr(sym[SYM_VALUE]);
        EXPECT_EQ(ws_elem_type(v), c.type) << ascii_narrow(c.text);
    }
    HarnessRun r = harness_run({u"⎕FR←1287", u"(2⊃⎕VFI '0.1 x 1E400')=0.1 0 1E400"});
    EXPECT_EQ(r.output, "1 1 1\n") << "decimals read exactly, and beyond the double range";
    // A complex field reads every field again as doubles: 1E400 is then out of range.
    r = harness_run({u"⎕FR←1287", u"⎕VFI '0.1 1E400 2J1'", u"⎕FR←645", u"⎕VFI '1E400 2J1'"});
    EXPECT_EQ(r.output, " 1 0 1  0.1 0 2J1 \n 0 1  0 2J1 \n");
}

// Which values the values vector holds, and the change of type the others ask for: a second
// change (a decimal among complex numbers) is refused.
TEST_F(Fmt, VfiTypeChanges) {
    struct Case {
        int type;
        uint32_t kind;
        int want;
    } cases[] = {
        {ET_DOUBLE, NUM_DOUBLE, ET_DOUBLE},   {ET_DOUBLE, NUM_COMPLEX, ET_COMPLEX},
        {ET_DOUBLE, NUM_DECIMAL, ET_DEC128},  {ET_DEC128, NUM_DECIMAL, ET_DEC128},
        {ET_DEC128, NUM_DOUBLE, ET_DEC128},   {ET_DEC128, NUM_COMPLEX, ET_COMPLEX},
        {ET_COMPLEX, NUM_DOUBLE, ET_COMPLEX}, {ET_COMPLEX, NUM_COMPLEX, ET_COMPLEX},
        {ET_COMPLEX, NUM_DECIMAL, -1},
    };
    for (const Case &c : cases) EXPECT_EQ(vfi_value_type(c.type, c.kind), c.want) << c.type << " " << c.kind;
    NumValue d = {NUM_DOUBLE, 0.1, 0, {}};
    decQuad q[2];
    vfi_store_value(q, 0, ET_DEC128, &d);
    vfi_store_value(q, 1, ET_DEC128, nullptr);
    char text[64];
    decQuadToString(&q[0], text);
    EXPECT_STREQ(text, "0.1") << "a double goes in by its shortest digits";
    EXPECT_TRUE(decQuadIsZero(&q[1]));
    NumValue z = {NUM_COMPLEX, 1, -2, {}};
    double c[4];
    vfi_store_value(c, 0, ET_COMPLEX, &z);
    vfi_store_value(c, 1, ET_COMPLEX, &d);
    EXPECT_EQ(std::vector<double>(c, c + 4), (std::vector<double>{1, -2, 0.1, 0}));
}

}  // namespace

namespace {

// An item of R that is an indirect value is read as what it stands for, and R keeps it.
TEST_F(Fmt, IndirectItemsAreResolved) {
    harness_run({u"v←(1 2)(3 4)", u"w←10 20"});
    Word *v = ws_ptr(harness_symbol(u"v")[SYM_VALUE]);
    Word *w = ws_ptr(harness_symbol(u"w")[SYM_VALUE]);
    Word *ind = ws_alloc_words(7);
    ind[1] = 1;
    ind[2] = BK_INDIRECT | (Word)1 << 4;  // a forward: word 3 is the value
    for (int k = 3; k < 7; k++) ind[k] = 0;
    ws_add_ref(ws_word(w));
    ind[3] = ws_word(w);
    v = ws_ptr(harness_symbol(u"v")[SYM_VALUE]);
    Word old = ws_array_data(v)[0];
    ws_array_data(v)[0] = ws_word(ind);
    slot_release(&old);
    HarnessRun r = harness_run({u"'I5'⎕FMT v", u"'I5'⎕FMT 1↑v"});
    EXPECT_TRUE(r.errors.empty());
    EXPECT_EQ(r.output, "   10    3\n   20    4\n   10\n   20\n");
    v = ws_ptr(harness_symbol(u"v")[SYM_VALUE]);
    EXPECT_EQ(ws_array_data(v)[0], ws_word(ind)) << "the variable's own array is left as it was";
    HarnessError e = harness_error(u"'I5'⎕FMT v,⊂'a'");
    EXPECT_EQ(e.number, (uint32_t)EN_DOMAIN);
}

}  // namespace
