// The product operator and the APL models through session lines: the outer product's general
// loop and its frame, errors inside operands, the same-argument loop, exactness of items, and
// the compile-once cache of model texts.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "census.h"
#include "core/si.h"
#include "core/tokens.h"
#include "harness.h"
#include "memory/regs.h"
#include "names/rundfn.h"
#include "names/symtab.h"
#include "operators/op.h"
#include "testheap.h"

namespace {

struct Products : ::testing::Test {
    void SetUp() override { harness_begin(); }
    void TearDown() override {
        EXPECT_EQ(census_faults(), 0);
        harness_end();
    }
};

std::string shown(const std::vector<std::u16string> &lines) {
    HarnessRun r = harness_run(lines);
    for (const HarnessError &e : r.errors)
        ADD_FAILURE() << "error " << e.number << " " << e.source << " " << e.line;
    return r.output;
}

TEST_F(Products, OuterGeneralLoopAppliesEveryPairLeftItemOuter) {
    EXPECT_EQ(shown({u"n←⍬", u"r←1 2∘.{n,←⊂⍺ ⍵ ⋄ ⍺+⍵}10 20 30", u"r", u"n"}),
              "11 21 31\n12 22 32\n 1 10  1 20  1 30  2 10  2 20  2 30 \n");
    // An empty result applies f once, to the prototypes, and takes its prototype from it.
    EXPECT_EQ(shown({u"n←0", u"r←⍬∘.{n+←1 ⋄ ⍺ ⍵}⍳3", u"n", u"⍴r", u"≡r"}), "1\n0 3\n2\n");
    // Results missing for some pairs only: VALUE ERROR; for every pair: no result.
    HarnessRun r = harness_run({u"x←1 2∘.{⍺=1:⍬⍴⍵ ⋄ ⍬⍴⍴⍵}3 4"});
    EXPECT_TRUE(r.errors.empty());
    r = harness_run({u"x←1 2∘.{⍺=1:⍵ ⋄ {}⍵}3 4"});
    ASSERT_EQ(r.errors.size(), 1u);
    EXPECT_EQ(r.errors[0].number, EN_VALUE);
    EXPECT_EQ(census_faults(), 0);
    ws_check(2);
}

TEST_F(Products, OuterErrorsLeaveNothing) {
    HarnessRun r;
    struct {
        std::u16string line;
        uint32_t number;
        int32_t detail;
        int32_t line_no;
    } cases[] = {
        {u"(∘.×)3", EN_SYNTAX, OP_DETAIL_NEEDS_LEFT, OPL_OUTER_NO_LEFT},
        {u"((8⍴1)⍴1)∘.+(8⍴1)⍴1", EN_LIMIT, OP_DETAIL_RANK_LIMIT, OPL_OUTER_RANK},
        {u"1 2∘.{⍺=2:⍺÷0 ⋄ ⍺}3 4", EN_DOMAIN, 0, 0},
        {u"'ab'∘.⍳1 2", EN_RANK, 0, 0},
        {u"1 2∘.+'a'", EN_DOMAIN, 0, 0},
    };
    for (auto &c : cases) {
        r = harness_run({c.line, u"→"});
        std::string text(c.line.begin(), c.line.end());
        ASSERT_GE(r.errors.size(), 1u) << text;
        EXPECT_EQ(r.errors[0].number, c.number) << text;
        if (c.line_no) {
            EXPECT_EQ(r.errors[0].detail, c.detail) << text;
            EXPECT_EQ(r.errors[0].source, OP_SOURCE) << text;
            EXPECT_EQ(r.errors[0].line, c.line_no) << text;
        }
        EXPECT_EQ(census_faults(), 0) << text;
        ws_check(2);
    }
}

TEST_F(Products, SameArgumentLoopMatchesTheGeneralLoop) {
    for (const char16_t *f : {u"⍳", u"∊", u"∪", u"∩", u"~"}) {
        std::u16string fs(f);
        std::u16string line = u"(x∘." + fs + u"y)≡x∘.{⍺" + fs + u"⍵}y";
        EXPECT_EQ(shown({u"x←'abc' 'bd' (,'c') ''", u"y←'cab' 'd' 'xa'", line}), "1\n")
            << std::string(fs.begin(), fs.end());
        EXPECT_EQ(shown({u"x←(1 2)(2 3 4)", u"y←3 (2 3 5)", line}), "1\n")
            << std::string(fs.begin(), fs.end());
        EXPECT_EQ(census_faults(), 0);
    }
}

TEST_F(Products, ExactItemsChooseTheMatchModel) {
    struct {
        std::u16string setup;
        int exact;
    } cases[] = {
        {u"⎕CT←0 ⋄ x←1.5 2 ⋄ y←x", 1},
        {u"⎕CT←1E¯14 ⋄ x←(1 2)(3 4) ⋄ y←'ab' 'c'", 1},
        {u"⎕CT←1E¯14 ⋄ x←(1 2)(3.5 4) ⋄ y←'ab' 'c'", 0},
        {u"⎕CT←1E¯14 ⋄ x←(1 2)(3 4) ⋄ y←'ab' (⊂'cd')", 0},
        {u"⎕CT←1E¯14 ⋄ x←(1 2)(3 4) ⋄ y←'ab' 1J2", 0},
        {u"⎕CT←1E¯14 ⋄ x←1 2 ⋄ y←1.5", 0},
    };
    for (auto &c : cases) {
        harness_run({c.setup});
        Larg() = harness_symbol(u"x")[SYM_VALUE];
        Rarg() = harness_symbol(u"y")[SYM_VALUE];
        EXPECT_EQ(op_exact_items(), c.exact) << std::string(c.setup.begin(), c.setup.end());
        Larg() = Rarg() = 0;
    }
    // Eleven items each with ⎕CT 0 take the model, ten the general loop: the same answers.
    EXPECT_EQ(shown({u"⎕CT←0", u"a←(⍳11),¨1 ⋄ b←(⌽⍳11),¨1", u"(a∘.≡b)≡a∘.{⍺≡⍵}b",
                     u"((10↑a)∘.≢10↑b)≡(10↑a)∘.{⍺≢⍵}10↑b", u"(a∘.≢a)≡a∘.{⍺≢⍵}a"}),
              "1\n1\n1\n");
}

TEST_F(Products, ModelTextsAreCompiledOncePerText) {
    Word before = run_dfn_cache_size();
    EXPECT_EQ(shown({u"-\\1 2 3 4"}), "1 ¯1 2 ¯2\n");
    Word after = run_dfn_cache_size();
    EXPECT_EQ(after, before + 1);
    Word *cache = ws_ptr(root_slot(RT_DFN_MODELS));
    Word model = cache[5 + after - 1];
    ASSERT_NE(model, 0);
    EXPECT_EQ(shown({u"-\\5 6 7", u"-\\¨(1 2)(3 4 5)"}), "5 ¯1 6\n 1 ¯1  3 ¯1 4 \n");
    EXPECT_EQ(run_dfn_cache_size(), after);
    EXPECT_EQ(ws_ptr(root_slot(RT_DFN_MODELS))[5 + after - 1], model);  // not compiled again
    // Another text is another entry; the minus-scan along an axis applies the model to ⍺ ⍵.
    EXPECT_EQ(shown({u"-⍀2 3⍴⍳6"}), " 1  2  3\n¯3 ¯3 ¯3\n");
    EXPECT_EQ(run_dfn_cache_size(), after + 1);
    // The divide-scan model only under the switch; the general path gives the same.
    op_alt_model_switch = 1;
    EXPECT_EQ(shown({u"÷\\1 2 4", u"÷\\0 2 4"}), "1 0.5 2\n0 0 0\n");
    op_alt_model_switch = 0;
    EXPECT_EQ(run_dfn_cache_size(), after + 2);
    EXPECT_EQ(shown({u"÷\\1 2 4"}), "1 0.5 2\n");
    EXPECT_EQ(run_dfn_cache_size(), after + 2);
}

}  // namespace
