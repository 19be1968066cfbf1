// The power operator and function inverses through session lines: the results of primitive,
// derived and defined operands (every application through the main loop where the operand is
// not a primitive), the errors with their sources and lines, and the workspace left as it was
// after each (the census finds any reference the frames kept or lost).
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "census.h"
#include "census_test.h"
#include "harness.h"
#include "operators/inverse.h"
#include "operators/op.h"
#include "testheap.h"

namespace {

using PowerLines = CensusLines;

TEST_F(PowerLines, Results) {
    struct {
        std::vector<std::u16string> lines;
        const char *shown;
    } cases[] = {
        {{u"(+∘1⍣0)5"}, "5\n"},
        {{u"({⍵+1}⍣3)5"}, "8\n"},
        {{u"2({⍺×⍵}⍣3)1"}, "8\n"},
        {{u"{⌊⍵÷2}⍣{⍺=⍵}⊢100"}, "0\n"},
        {{u"f←{⍵×2}⍣{⍺>100}", u"f 1", u"f 200"}, "128\n400\n"},
        {{u"({⍵+1}⍣¯2)5"}, ""},  // no rule for a dfn: the error below
        // Inverses applied through the main loop: a derived operand, a verification, Newton.
        {{u"({⍵}∘(+∘1))⍣¯1⊢5"}, ""},
        {{u"((+∘1)¨)⍣¯1⊢2 3"}, "1 2\n"},
        {{u"(×⍨)⍣¯1⊢16"}, "4\n"},
        {{u"(*⍨)⍣¯1⊢27"}, "3\n"},
        {{u"(+∘1⍣¯3)10"}, "7\n"},
        {{u"(|⍣¯1)3"}, "3\n"},
        {{u"(⍋⍣¯1)3 1 2"}, "2 3 1\n"},
        {{u"1 2 3(,⍣¯1)1 2 3 4 5"}, "4 5\n"},
        {{u"(,∘4 5)⍣¯1⊢1 2 3 4 5"}, "1 2 3\n"},
        {{u"(⊢-1+⊢)⍣¯1⊢3"}, ""},  // no root: DOMAIN ERROR of the arithmetic
        {{u"(+\\)⍣¯1⊢2 3⍴1 3 6 2 5 9"}, "1 2 3\n2 3 4\n"},
    };
    for (auto &c : cases) {
        HarnessRun r = harness_run(c.lines);
        std::string text(c.lines.back().begin(), c.lines.back().end());
        if (*c.shown) {
            EXPECT_EQ(r.output, c.shown) << text;
            for (const HarnessError &e : r.errors)
                ADD_FAILURE() << text << ": error " << e.number << " " << e.source << " " << e.line;
        }
        EXPECT_EQ(census_faults(), 0) << text;
        ws_check(2);
    }
}

TEST_F(PowerLines, Errors) {
    struct {
        std::u16string line;
        uint32_t number;
        const char *source;
        int32_t line_no;
    } cases[] = {
        {u"(+∘1⍣(,3))5", EN_RANK, "op", 3515},
        {u"({⍵+1}⍣(1 1⍴3))5", EN_RANK, "op", 3515},
        {u"({}⍣2)5", EN_VALUE, "", 0},
        {u"({⍵}⍣{1 1})5", EN_LENGTH, "op", 3602},
        {u"({⍵}⍣{0 1})5", EN_LENGTH, "op", 3602},
        {u"({⍵}⍣{2})5", EN_DOMAIN, "", 0},
        {u"({÷⍵}⍣3)0", EN_DOMAIN, "", 0},
        {u"(=⍣¯1)2", EN_DOMAIN, INV_SOURCE, IVL_NO_RULE},
        {u"({⍵+1}⍣¯1)5", EN_DOMAIN, INV_SOURCE, IVL_NO_RULE},
        {u"⍳⍣¯1⊢2 1", EN_DOMAIN, INV_SOURCE, IVL_VERIFY},
        {u"(↓⍣¯1)2 3⍴⍳6", EN_DOMAIN, INV_SOURCE, IVL_VERIFY},
        {u"5(,⍣¯1)7", EN_RANK, INV_SOURCE, IVL_RANK},
        {u"1(,[3]⍣¯1)1 2", EN_RANK, INV_SOURCE, IVL_RANK},
        {u"(,[1]⍣¯1)1 2", EN_SYNTAX, INV_SOURCE, IVL_SYNTAX},
        {u"1(+\\)⍣¯1⊢2", EN_SYNTAX, INV_SOURCE, IVL_SYNTAX},
        {u"(+.×)⍣¯1⊢3", EN_SYNTAX, INV_SOURCE, IVL_SYNTAX},
        {u"(⍉∘(2 3⍴⍳6))⍣¯1⊢3 2⍴⍳6", EN_NONCE, INV_SOURCE, IVL_NONCE},
        {u"2 3(-.×⍣¯1)8", EN_NONCE, INV_SOURCE, IVL_NONCE},
        {u"1 2(∘.+⍣¯1)3", EN_RANK, INV_SOURCE, IVL_RANK},
        {u"1(⌽[1.5]⍣¯1)2 2⍴⍳4", EN_DOMAIN, INV_SOURCE, IVL_AXIS},
        {u"1(⌽[3]⍣¯1)2 2⍴⍳4", EN_RANK, INV_SOURCE, IVL_AXIS},
        {u"1(⌽[1 2]⍣¯1)2 2⍴⍳4", EN_LENGTH, INV_SOURCE, IVL_AXIS},
        {u"(=\\)⍣¯1⊢1 2", EN_DOMAIN, "", 0},
        {u"{⍵+⍵}⍨⍣¯1⊢4", EN_DOMAIN, INV_SOURCE, IVL_NO_RULE},
        {u"(+∘1⍣{⍺>5})⍣¯1⊢3", EN_DOMAIN, INV_SOURCE, IVL_VERIFY},
        {u"(⊢-1+⊢)⍣¯1⊢3", EN_DOMAIN, "", 0},
    };
    for (auto &c : cases) {
        HarnessRun r = harness_run({c.line});
        std::string text(c.line.begin(), c.line.end());
        ASSERT_EQ(r.errors.size(), 1u) << text;
        EXPECT_EQ(r.errors[0].number, c.number) << text;
        if (c.line_no) {
            EXPECT_EQ(r.errors[0].source, c.source) << text;
            EXPECT_EQ(r.errors[0].line, c.line_no) << text;
        }
        EXPECT_EQ(census_faults(), 0) << text;
        ws_check(2);
    }
}

// One case for each row of the monadic, right and left inverse tables: the result shown, or
// the error (with its line in "inverse" where the engine raises it; 0: raised by a function
// the inverse is built from). The left inverses are reached through g∘B, or through g⍨.
TEST_F(PowerLines, EveryTableRow) {
    struct {
        const char16_t *line;
        const char *shown;  // null: the error below
        uint32_t number = 0;
        int32_t line_no = 0;
    } cases[] = {
        // Monadic.
        {u"(+⍣¯1)3", "3\n"},
        {u"(-⍣¯1)3", "¯3\n"},
        {u"(÷⍣¯1)4", "0.25\n"},
        {u"(~⍣¯1)1 0", "0 1\n"},
        {u"(⍉⍣¯1)2 3⍴⍳6", "1 4\n2 5\n3 6\n"},
        {u"(⌽⍣¯1)1 2 3", "3 2 1\n"},
        {u"(⊖⍣¯1)2 2⍴⍳4", "3 4\n1 2\n"},
        {u"(⊢⍣¯1)5", "5\n"},
        {u"(×⍣¯1)1", "1\n"},
        {u"(×⍣¯1)2", nullptr, EN_DOMAIN, IVL_VERIFY},
        {u"(|⍣¯1)¯3", nullptr, EN_DOMAIN, IVL_VERIFY},
        {u"(⍋⍣¯1)3 1 2", "2 3 1\n"},
        {u"(*⍣¯1)1", "0\n"},
        {u"(⍟⍣¯1)0", "1\n"},
        {u"(!⍣¯1)120", "5\n"},
        {u"(○⍣¯1)○2", "2\n"},
        {u"(○⍣¯1)0", "0\n"},
        {u"(⍳⍣¯1)⍳4", "4\n"},
        {u"(⍒⍣¯1)3 1 2", "2 1 3\n"},
        {u"(⍎⍣¯1)12", "12\n"},
        {u"(⍕⍣¯1)'12'", "12\n"},
        {u"(⊆⍣¯1)⊂1 2", "1 2\n"},
        {u"(⊣⍣¯1)5", "5\n"},
        {u"(=⍣¯1)2", nullptr, EN_DOMAIN, IVL_NO_RULE},
        // Right inverses.
        {u"3(+⍣¯1)10", "7\n"},
        {u"3(-⍣¯1)10", "¯7\n"},
        {u"3(|⍣¯1)10", "1\n"},
        {u"3(⊢⍣¯1)10", "10\n"},
        {u"3(×⍣¯1)12", "4\n"},
        {u"3(÷⍣¯1)12", "0.25\n"},
        {u"1 2 3(~⍣¯1)2 3", "1\n"},
        {u"2(*⍣¯1)8", "3\n"},
        {u"2(⍟⍣¯1)3", "8\n"},
        {u"1(○⍣¯1)1", "1.570796327\n"},
        {u"1(⌽⍣¯1)1 2 3", "3 1 2\n"},
        {u"1(⊖⍣¯1)3 1⍴1 2 3", "3\n1\n2\n"},
        {u"1 0(=⍣¯1)1 1", "1 0\n"},
        {u"1 0(≠⍣¯1)1 1", "0 1\n"},
        {u"1 2(=⍣¯1)1 1", nullptr, EN_DOMAIN, 0},
        {u"3(≡⍣¯1)1", "3\n"},
        {u"3(≡⍣¯1)0", nullptr, EN_DOMAIN, IVL_VERIFY},
        {u"3(≢⍣¯1)0", "3\n"},
        {u"1 2(,⍣¯1)1 2 3 4", "3 4\n"},
        {u"1 2(⍪⍣¯1)3 2⍴⍳6", "3 4\n5 6\n"},
        {u"2(↑⍣¯1)'ab'", "ab\n"},
        {u"2(↑⍣¯1)'abc'", nullptr, EN_DOMAIN, IVL_VERIFY},
        {u"2(↓⍣¯1)'cde'", "  cde\n"},
        {u"2 1(⍉⍣¯1)2 3⍴⍳6", "1 4\n2 5\n3 6\n"},
        {u"2(⊥⍣¯1)5", "1 0 1\n"},
        {u"2 2 2 2(⊥⍣¯1)5", "0 1 0 1\n"},
        {u"(2 2⍴2)(⊥⍣¯1)5", nullptr, EN_NONCE, IVL_NONCE},
        {u"2(⊤⍣¯1)1 0 1", "5\n"},
        {u"1 0 1(/⍣¯1)1 2", "1 0 2\n"},
        {u"1 0 1(⌿⍣¯1)1 2", "1 0 2\n"},
        {u"1 0 1(\\⍣¯1)1 0 2", "1 2\n"},
        {u"1 0 1(⍀⍣¯1)1 0 2", "1 2\n"},
        {u"1 0 1(\\⍣¯1)1 5 2", nullptr, EN_DOMAIN, IVL_VERIFY},
        {u"2(⌈⍣¯1)3", nullptr, EN_DOMAIN, IVL_NO_RULE},
        // Left inverses: (g∘y)⍣¯1 z finds x with x g y ≡ z.
        {u"(+∘3)⍣¯1⊢10", "7\n"},
        {u"(-∘3)⍣¯1⊢10", "13\n"},
        {u"(×∘4)⍣¯1⊢12", "3\n"},
        {u"(÷∘4)⍣¯1⊢2", "8\n"},
        {u"(÷∘0)⍣¯1⊢2", nullptr, EN_DOMAIN, IVL_VERIFY},
        {u"(*∘2)⍣¯1⊢9", "3\n"},
        {u"(⍟∘8)⍣¯1⊢3", "2\n"},
        {u"(=∘1 0)⍣¯1⊢1 1", "1 0\n"},
        {u"(≠∘1 0)⍣¯1⊢1 1", "0 1\n"},
        {u"(≡∘3)⍣¯1⊢1", "3\n"},
        {u"(≢∘3)⍣¯1⊢0", "3\n"},
        {u"(,∘4 5)⍣¯1⊢1 2 3 4 5", "1 2 3\n"},
        {u"(⍪∘(1 2⍴5 6))⍣¯1⊢3 2⍴1 2 3 4 5 6", "1 2\n3 4\n"},
        {u"(↑∘1 2 3 4)⍣¯1⊢3 4", "¯2\n"},
        {u"(↓∘1 2 3 4)⍣¯1⊢1 2", "¯2\n"},
        {u"(↑∘1 2 3)⍣¯1⊢5 6", nullptr, EN_DOMAIN, IVL_VERIFY},
        {u"(⌽∘1 2 3)⍣¯1⊢2 3 1", "1\n"},
        {u"(⌽∘1 2 3)⍣¯1⊢3 3 1", nullptr, EN_DOMAIN, IVL_VERIFY},
        {u"(⊖∘(3 2⍴⍳6))⍣¯1⊢3 2⍴3 4 5 6 1 2", "1 1\n"},
        {u"(⊃∘'abc')⍣¯1⊢'c'", "3\n"},
        {u"(⊣∘5)⍣¯1⊢3", "3\n"},
        {u"(⍉∘(2 3⍴⍳6))⍣¯1⊢3 2⍴⍳6", nullptr, EN_NONCE, IVL_NONCE},
        {u"1 2(/⍨⍣¯1)1 2", nullptr, EN_NONCE, IVL_NONCE},  // ⍨ asks for the left inverse
        {u"1 2(⌿⍨⍣¯1)1 2", nullptr, EN_NONCE, IVL_NONCE},
        {u"1 2(\\⍨⍣¯1)1 2", nullptr, EN_NONCE, IVL_NONCE},
        {u"1 2(⍀⍨⍣¯1)1 2", nullptr, EN_NONCE, IVL_NONCE},
        {u"(⌈∘3)⍣¯1⊢5", nullptr, EN_DOMAIN, IVL_NO_RULE},
        // Newton's method without a root gives up.
        {u"(⊢×⊢)⍣¯1⊢¯1", nullptr, EN_DOMAIN, IVL_NEWTON},
    };
    for (auto &c : cases) {
        std::u16string line(c.line);
        HarnessRun r = harness_run({line});
        std::string text(line.begin(), line.end());
        if (c.shown) {
            EXPECT_EQ(r.output, c.shown) << text;
            for (const HarnessError &e : r.errors)
                ADD_FAILURE() << text << ": error " << e.number << " " << e.source << " " << e.line;
        } else {
            ASSERT_EQ(r.errors.size(), 1u) << text;
            EXPECT_EQ(r.errors[0].number, c.number) << text;
            if (c.line_no) {
                EXPECT_EQ(r.errors[0].source, INV_SOURCE) << text;
                EXPECT_EQ(r.errors[0].line, c.line_no) << text;
            }
        }
        EXPECT_EQ(census_faults(), 0) << text;
    }
}

// ⎕ML decides the inverses of ↑ ↓ ⊂ ⊃.
TEST_F(PowerLines, MigrationLevel) {
    struct {
        const char16_t *ml;
        const char16_t *line;
        const char *shown;
    } cases[] = {
        {u"⎕ML←0", u"(↑⍣¯1)2 2⍴⍳4", " 1 2  3 4 \n"},
        {u"⎕ML←3", u"(↑⍣¯1)1 2", " 1 2 \n"},
        {u"⎕ML←0", u"(↓⍣¯1)(1 2)(3 4)", "1 2\n3 4\n"},
        {u"⎕ML←3", u"(↓⍣¯1)(1 2)(3 4)", "1 2\n3 4\n"},
        {u"⎕ML←0", u"(⊂⍣¯1)⊂1 2", "1 2\n"},
        {u"⎕ML←3", u"(⊂⍣¯1)⊂1 2", "1 2\n"},
        {u"⎕ML←0", u"(⊃⍣¯1)1 2", " 1 2 \n"},
        {u"⎕ML←3", u"(⊃⍣¯1)2 2⍴⍳4", " 1 2  3 4 \n"},
    };
    for (auto &c : cases) {
        HarnessRun r = harness_run({c.ml, c.line});
        std::u16string line(c.line);
        std::string text(line.begin(), line.end());
        EXPECT_EQ(r.output, c.shown) << text;
        EXPECT_TRUE(r.errors.empty()) << text;
    }
}

// Newton's method gives up after its steps on a function without a root.
TEST_F(PowerLines, NewtonLimit) {
    HarnessRun r = harness_run({u"(⊢×⊢)⍣¯1⊢¯1"});
    ASSERT_EQ(r.errors.size(), 1u);
    EXPECT_EQ(r.errors[0].number, EN_DOMAIN);
}

// The nodes of an inverse hold their operands in counted roots while they are made: uncounted,
// the roots were holders without references (system error 4 under a heap checked at every
// allocation).
TEST_F(PowerLines, InversesAcrossAMovingHeap) {
    census_expect_same_when_shifted({u"1 2(,⍣¯1)1 2 3 4", u"((+∘1)⍣3)⍣¯1⊢10", u"(+∘1⍣¯2)5", u"(2∘×⍣¯1)8"});
}

}  // namespace
