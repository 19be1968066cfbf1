// Monadic ⍕'s Boolean, int8 and integer-scalar kernels against the default display of the same
// arrays, and
// dyadic ⍕ of Boolean and int8 arrays against the same items held as int16.
#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "census.h"
#include "census_test.h"
#include "display/display.h"
#include "display/format_fast.h"
#include "disptest.h"
#include "harness.h"
#include "testheap.h"

namespace {

struct FormatFast : CensusLines {};

// The rows and shape of a kernel's result and of the display's, for the same array.
struct Both {
    std::vector<std::string> fast, display;
    std::vector<Word> fast_shape, display_shape;
};

Both run_both(int type, const std::vector<int64_t> &items, std::vector<Word> shape) {
    Both b;
    Word *a = testheap_int_array(type, items, shape);
    Rarg() = ws_word(a);
    if (type == ET_BOOL) disp_bool_fast();
    else disp_int8_fast(ws_array_count(a));
    Word *r = ws_ptr(Rslt());
    b.fast = disptest_rows(r);
    b.fast_shape.assign(r + 3, r + 3 + ws_rank(r));
    slot_release(&Rslt());
    slot_release(&Rarg());
    b.display = disptest_format(testheap_int_array(type, items, shape), DM_RESULT, &b.display_shape);
    return b;
}

std::vector<int64_t> random_items(size_t n, int lo, int hi, unsigned seed) {
    std::mt19937 gen(seed);
    std::uniform_int_distribution<int> dist(lo, hi);
    std::vector<int64_t> v(n);
    for (auto &x : v) x = dist(gen);
    return v;
}

TEST_F(FormatFast, BooleanMatchesTheDisplay) {
    for (const char16_t *io : {u"⎕IO←0", u"⎕IO←1"}) {
        harness_run({io});
        for (int rank = 0; rank <= 3; rank++)
            for (Word last : {0, 1, 2, 63, 64, 65}) {
                if (rank == 0 && last != 1) continue;
                std::vector<Word> shape;
                if (rank == 0) shape = {-1};
                for (int i = 0; i + 1 < rank; i++) shape.push_back(i + 2);
                if (rank > 0) shape.push_back(last);
                Word n = 1;
                for (Word s : shape) n *= s < 0 ? 1 : s;
                Both b = run_both(ET_BOOL, random_items((size_t)n, 0, 1, (unsigned)(rank * 100 + last)), shape);
                SCOPED_TRACE("rank " + std::to_string(rank) + " last axis " + std::to_string(last));
                EXPECT_EQ(b.fast, b.display);
                EXPECT_EQ(b.fast_shape, b.display_shape);
            }
    }
}

TEST_F(FormatFast, Int8MatchesTheDisplay) {
    struct Range {
        const char *name;
        int lo, hi;
    };
    const Range ranges[] = {{"digits", 0, 9}, {"¯9 to 99", -9, 99}, {"¯99 to 127", -99, 127},
                            {"all", -128, 127}};
    for (const char16_t *io : {u"⎕IO←0", u"⎕IO←1"}) {
        harness_run({io});
        for (const Range &rg : ranges)
            for (Word n : {399, 400, 401, 100000}) {
                std::vector<int64_t> items = random_items((size_t)n, rg.lo, rg.hi, (unsigned)n);
                items[0] = rg.lo;
                items[n - 1] = rg.hi;
                std::vector<std::vector<Word>> shapes = {{n}};
                if (n % 25 == 0) shapes.push_back({n / 25, 25});
                if (n % 100 == 0) shapes.push_back({n / 100, 4, 25});
                if (n == 401) shapes.push_back({401, 1});
                for (const auto &shape : shapes) {
                    SCOPED_TRACE(std::string(rg.name) + " " + std::to_string(n) + " rank " +
                                 std::to_string(shape.size()));
                    Both b = run_both(ET_INT8, items, shape);
                    EXPECT_EQ(b.fast, b.display);
                    EXPECT_EQ(b.fast_shape, b.display_shape);
                }
            }
    }
}

// Integer scalars of each type at and around their edges: the kernel's text and shape are the
// display's; from APL, ⍕ of the scalar and of the same number as a 1×1 matrix (the layout
// engine) agree in text, ⎕DR and the type before any squeeze, whatever ⎕PP.
TEST_F(FormatFast, IntScalarMatchesTheDisplay) {
    const std::vector<int64_t> values[] = {
        {2, 9, 10, -1, -9, -10, 99, 100, 127, -127, -128},
        {2, -1, 127, 128, -128, -129, 9999, 10000, 32767, -32767, -32768},
        {2, -1, 32767, 32768, -32768, -32769, 999999999, 1000000000, 2147483647, -2147483647, -2147483648LL},
    };
    for (int type = ET_INT8; type <= ET_INT32; type++)
        for (int64_t v : values[type - ET_INT8]) {
            Rarg() = ws_word(testheap_int_array(type, {v}, TESTHEAP_SCALAR));
            disp_int_scalar_fast();
            Word *r = ws_ptr(Rslt());
            std::vector<std::string> fast = disptest_rows(r);
            std::vector<Word> fast_shape(r + 3, r + 3 + ws_rank(r)), display_shape;
            slot_release(&Rslt());
            slot_release(&Rarg());
            SCOPED_TRACE(std::to_string(v) + " of type " + std::to_string(type));
            EXPECT_EQ(fast, disptest_format(testheap_int_array(type, {v}, TESTHEAP_SCALAR), DM_RESULT, &display_shape));
            EXPECT_EQ(fast_shape, display_shape);
        }
    HarnessRun r = harness_run({u"x←2 ¯1 127 ¯128 128 ¯129 32767 ¯32768 32768 ¯32769 2147483647 ¯2147483648 (40000-39995)",
                                u"t←{(⍕⍵)(⍴⍕⍵)(⎕DR ⍕⍵)(181⌶⍕⍵)(⍕⍵),'x'} ⋄ g←{(,⍕⍪⍵)(,≢,⍕⍪⍵)(⎕DR ⍕⍪⍵)(181⌶⍕⍪⍵)(,⍕⍪⍵),'x'}",
                                u"(t¨x)≡g¨x", u"⎕PP←1 ⋄ (t¨x)≡g¨x"});
    EXPECT_EQ(r.output, "1\n1\n");
    EXPECT_TRUE(r.errors.empty());
}

TEST_F(FormatFast, DyadicFormatOfSmallTypesEqualsInt16) {
    const char16_t *lefts[] = {u"2", u"0", u"6 1", u"0 2", u"¯3", u"8 ¯2"};
    for (const char16_t *l : lefts) {
        HarnessRun r = harness_run({u"b←1000⍴1 0 0 1 1", u"i←¯128+256|37×⍳500", u"w←0+⍳2",
                                    std::u16string(u"(") + l + u"⍕b)≡" + l + u"⍕b+w[1]-w[1]",
                                    std::u16string(u"(") + l + u"⍕20 25⍴i)≡" + l + u"⍕20 25⍴i+w[1]-w[1]"});
        EXPECT_EQ(r.output, "1\n1\n") << std::string(l, l + 1);
    }
}

}  // namespace
