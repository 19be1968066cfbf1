// The product operator and the APL models through session lines: the outer product's general
// loop and its frame, errors inside operands, the same-argument loop, exactness of items, and
// the compile-once cache of model texts.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "census.h"
#include "census_test.h"
#include "core/si.h"
#include "core/tokens/tokens.h"
#include "harness.h"
#include "memory/regs.h"
#include "names/functions/rundfn.h"
#include "names/symtab.h"
#include "operators/op.h"
#include "testheap.h"
#include "testtext.h"

namespace {

struct Products : CensusLines {};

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
    // An entry left empty (as a failed compilation leaves it) is compiled again on its next
    // use, in its own place.
    Word *c = ws_ptr(root_slot(RT_DFN_MODELS));
    slot_release(&c[5 + after - 1]);
    EXPECT_EQ(shown({u"-\\1 2 3 4"}), "1 ¯1 2 ¯2\n");
    EXPECT_EQ(run_dfn_cache_size(), after + 2);
    EXPECT_NE(ws_ptr(root_slot(RT_DFN_MODELS))[5 + after - 1], 0);
}

}  // namespace

namespace {

// The element type of a variable's value.
int type_of_name(const char16_t *name) { return ws_elem_type(ws_ptr(harness_symbol(name)[SYM_VALUE])); }

TEST_F(Products, InnerKernelResultTypes) {
    EXPECT_EQ(op_inner_result_type(ET_INT8, ET_INT8, 131071), ET_INT32);
    EXPECT_EQ(op_inner_result_type(ET_INT8, ET_INT8, 131072), ET_DOUBLE);
    EXPECT_EQ(op_inner_result_type(ET_INT8, ET_INT16, 511), ET_INT32);
    EXPECT_EQ(op_inner_result_type(ET_INT16, ET_INT8, 512), ET_DOUBLE);
    EXPECT_EQ(op_inner_result_type(ET_INT16, ET_INT16, 2), ET_DOUBLE);
    EXPECT_EQ(op_inner_result_type(ET_DOUBLE, ET_COMPLEX, 2), ET_COMPLEX);
    // The widest int8 products over n = 131071 still fit int32; one more item takes doubles.
    EXPECT_EQ(shown({u"x←1 131071⍴¯128", u"y←131071 2⍴¯128 127", u"x+.×y"}),
                    "2147467264 ¯2130690176\n");
    EXPECT_EQ(shown({u"x←1 131072⍴¯128", u"y←131072 2⍴¯128 1", u"r←x+.×y", u"r"}), "2147483648 ¯16777216\n");
    EXPECT_EQ(shown({u"r←(2 131072⍴1 ¯1)+.×131072 2⍴2 ¯2", u"r"}), "0 0\n0 0\n");
    EXPECT_EQ(type_of_name(u"r"), ET_BOOL);  // doubles squeezed back
}

TEST_F(Products, InnerKernelsAgainstTheGeneralPath) {
    // Integer values (halves for doubles) make every order of summation exact.
    const char16_t *pairs[][2] = {
        {u"x←3 4⍴¯3 1 4 0 5 ¯9 2 6", u"y←4 5⍴2 7 ¯1 8 0 3"},              // int8 × int8
        {u"x←3 4⍴¯3 1 4 0 5 ¯9 2 6", u"y←4 5⍴2000 7 ¯1 8 0 3"},           // int8 × int16
        {u"x←3 4⍴300000 1 4 0", u"y←4 5⍴2.5 7 ¯1 8 0 3"},                 // int32 × double
        {u"x←3 4⍴1.5 0 ¯2.5 4", u"y←4 5⍴2 7 ¯1 8 0 3"},                   // double × int8
        {u"x←3 4⍴1J2 0 ¯2 4J¯1", u"y←4 5⍴2 7J1 ¯1 8 0 3"},               // complex × complex
        {u"x←3 4⍴1 0 ¯2 4", u"y←4 5⍴2J1 7 ¯1J3 8 0 3"},                   // int8 × complex
        {u"x←3 4⍴1J2 0 ¯2 4J¯1", u"y←4 5⍴2.5 7 ¯1 8 0 3"},               // complex × double
        {u"x←2 2⍴0 0 1 1", u"y←2 2⍴1E308 1E308 1 1"},                    // a zero row skipped
    };
    for (auto &p : pairs) {
        EXPECT_EQ(shown({p[0], p[1], u"(x+.×y)≡x+.{⍺×⍵}y"}), "1\n")
            << std::string(p[0], p[0] + std::char_traits<char16_t>::length(p[0]));
        EXPECT_EQ(census_faults(), 0);
    }
    EXPECT_EQ(shown({u"x←2 2⍴0 0 1 1", u"y←2 2⍴1E308 1E308 1 1", u"x+.×y"}), "0E0   0E0  \n1E308 1E308\n");
    // Decimals: the kernel under ⎕FR 1287 against the general path.
    EXPECT_EQ(shown({u"⎕FR←1287", u"x←3 2⍴0.1 0.2 0.3 0 1 2", u"y←2 2⍴3 0.5 0.25 4",
                     u"(x+.×y)≡x+.{⍺×⍵}y", u"x+.×y", u"⎕FR←645"}),
              "1\n0.35 0.85\n0.9  0.15\n3.5  8.5 \n");
    HarnessRun r = harness_run({u"1E300 1E300+.×1E300 1"});
    ASSERT_EQ(r.errors.size(), 1u);
    EXPECT_EQ(r.errors[0].number, EN_DOMAIN);
    ws_check(2);
}

// Double +.× in tiles of four rows (AVX2) against the row by row rule: each item adds its
// products in increasing k from +0, zero left items skipped; bit for bit, at every remainder
// of rows by 4 and of columns by 8 and 4, with zeros and negative items.
TEST_F(Products, InnerDoubleTilesKeepTheRowOrderBits) {
    const int shapes[][3] = {{4, 3, 8}, {5, 7, 13}, {7, 1, 3}, {9, 300, 17}, {1, 5, 9}, {8, 2, 12}, {12, 40, 2}};
    for (auto &sh : shapes) {
        std::u16string line = u"⎕RL←5 ⋄ x←(0.5<?" + ascii_u16(std::to_string(sh[0]) + " " + std::to_string(sh[1])) +
                              u"⍴0)×¯0.5+?" + ascii_u16(std::to_string(sh[0]) + " " + std::to_string(sh[1])) +
                              u"⍴0 ⋄ y←¯0.5+?" + ascii_u16(std::to_string(sh[1]) + " " + std::to_string(sh[2])) +
                              u"⍴0 ⋄ z←x+.×y";
        HarnessRun r = harness_run({line});
        ASSERT_TRUE(r.errors.empty());
        const double *x = reinterpret_cast<const double *>(ws_array_data(ws_ptr(harness_symbol(u"x")[SYM_VALUE])));
        const double *y = reinterpret_cast<const double *>(ws_array_data(ws_ptr(harness_symbol(u"y")[SYM_VALUE])));
        Word *zb = ws_ptr(harness_symbol(u"z")[SYM_VALUE]);
        ASSERT_EQ(ws_elem_type(zb), ET_DOUBLE);
        const double *z = reinterpret_cast<const double *>(ws_array_data(zb));
        int bad = 0;
        for (int i = 0; i < sh[0]; i++)
            for (int j = 0; j < sh[2]; j++) {
                double s = 0;
                for (int k = 0; k < sh[1]; k++)
                    if (x[i * sh[1] + k] != 0) s += x[i * sh[1] + k] * y[k * sh[2] + j];
                bad += memcmp(&s, &z[i * sh[2] + j], sizeof s) != 0;
            }
        EXPECT_EQ(bad, 0) << sh[0] << " " << sh[1] << " " << sh[2];
    }
}

TEST_F(Products, InnerBooleanCounting) {
    // Twelve items decline (not a multiple of 8); sparse and dense vectors, few and many rows.
    const char16_t *cases[][2] = {
        {u"b←1=?5 12⍴2", u"v←1=?12⍴2"},
        {u"b←1=?7 640⍴2", u"v←640⍴1,63⍴0"},
        {u"b←1=?7 640⍴2", u"v←640⍴0,63⍴1"},
        {u"b←1=?2 640⍴2", u"v←640⍴1,63⍴0"},
        {u"b←1=?7 648⍴2", u"v←1=?648⍴2"},
        {u"b←1=?3 4 64⍴2", u"v←1=?64⍴2"},
    };
    for (auto &c : cases)
        for (const char16_t *g : {u"∧", u"∨", u"⍱", u"⍲", u"<", u"≤", u"=", u"≥", u">", u"≠"}) {
            std::u16string line = std::u16string(u"(b+.") + g + u"v)≡b+.{⍺" + g + u"⍵}v";
            EXPECT_EQ(shown({c[0], c[1], line}), "1\n") << std::string(line.begin(), line.end());
        }
    harness_run({u"r←(1=3 64⍴1)+.∧1=64⍴1", u"s←(1=3 128⍴1)+.∧1=128⍴1"});
    EXPECT_EQ(type_of_name(u"r"), ET_INT8);
    EXPECT_EQ(type_of_name(u"s"), ET_INT16);
}

TEST_F(Products, RowComparisonThresholds) {
    // The general path's own models are compiled first; then only the idiom's model can be new.
    // int32 items: v = 40, threshold 70.
    EXPECT_EQ(shown({u"x←60 10⍴100000+⍳600", u"r←x∧.{⍺=⍵}⍉x"}), "");
    Word s = run_dfn_cache_size();
    EXPECT_EQ(shown({u"r≡x∧.=⍉x"}), "1\n");
    EXPECT_EQ(run_dfn_cache_size(), s);  // compared directly
    EXPECT_EQ(shown({u"x←100 10⍴100000+⍳1000", u"(x∧.=⍉x)≡x∧.{⍺=⍵}⍉x"}), "1\n");
    EXPECT_EQ(run_dfn_cache_size(), s + 1);  // the index-of model
    // Boolean rows (v = 0): the threshold is 46, met by 46 rows and columns exactly.
    EXPECT_EQ(shown({u"x←1=?45 46⍴2", u"r←x∨.{⍺≠⍵}⍉x"}), "");
    s = run_dfn_cache_size();
    EXPECT_EQ(shown({u"r≡x∨.≠⍉x"}), "1\n");
    EXPECT_EQ(run_dfn_cache_size(), s);
    EXPECT_EQ(shown({u"x←1=?46 46⍴2", u"(x∨.≠⍉x)≡x∨.{⍺≠⍵}⍉x"}), "1\n");
    EXPECT_EQ(run_dfn_cache_size(), s + 1);
    EXPECT_EQ(shown({u"1∧.=64⍴1", u"1∧.=(63⍴1),0", u"0∨.≠0 0 0"}), "1\n0\n0\n");
}

}  // namespace
