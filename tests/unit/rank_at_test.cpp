// The rank and at operators through session lines: operands that run through the main loop
// resume their frames once per cell or step, and every error leaves nothing behind.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "census.h"
#include "census_test.h"
#include "harness.h"
#include "operators/op.h"
#include "testheap.h"

namespace {

struct RankAt : CensusLines {};

TEST_F(RankAt, OperandsThroughTheMainLoop) {
    struct {
        std::vector<std::u16string> lines;
        const char *shown;
    } cases[] = {
        // One application of the dfn per cell, in ravel order of the frame.
        {{u"n←⍬", u"r←({n,←⊂⍵ ⋄ +/⍵}⍤1)2 2 3⍴⍳12", u"r", u"≢n", u"⊃⌽n"},
         " 6 15\n24 33\n4\n10 11 12\n"},
        {{u"n←0", u"r←({n+←1 ⋄ ⍵}⍤1)0 3⍴0", u"n", u"⍴r"}, "1\n0 3\n"},
        {{u"f←{⍺+⍵}", u"10 20(f⍤0 1)2 3⍴⍳6"}, "11 12 13\n24 25 26\n"},
        {{u"(({⍵×2}⍤0)⍤1)2 2⍴⍳4"}, "2 4\n6 8\n"},
        // At: g and f as dfns, each applied once.
        {{u"n←0", u"({n+←1 ⋄ -⍵}@{n+←1 ⋄ ⍵>2})⍳5", u"n"}, "1 2 ¯3 ¯4 ¯5\n2\n"},
        {{u"2({⍺×⍵}@{⍵∊2 4})⍳5"}, "1 4 3 8 5\n"},
        {{u"Y←⍳5", u"Z←(0@{⍵>3})Y", u"Y", u"Z"}, "1 2 3 4 5\n1 2 3 0 0\n"},
        // Repeated indices: the last one wins; widening to the common type.
        {{u"(10 20 30@2 2 2)⍳3"}, "1 30 3\n"},
        {{u"(0.5@1)1 2 3"}, "0.5 2 3\n"},
        {{u"('x'@(1 2)(2 1))2 2⍴⍳4"}, "1 x\nx 4\n"},
    };
    for (auto &c : cases) {
        HarnessRun r = harness_run(c.lines);
        std::string text(c.lines[1 % c.lines.size()].begin(), c.lines[1 % c.lines.size()].end());
        EXPECT_EQ(r.output, c.shown) << text;
        for (const HarnessError &e : r.errors)
            ADD_FAILURE() << text << ": error " << e.number << " " << e.source << " " << e.line;
        EXPECT_EQ(census_faults(), 0) << text;
    }
}

TEST_F(RankAt, ErrorsLeaveNothingBehind) {
    struct {
        std::u16string line;
        uint32_t number;
        int32_t detail;
        const char *source;
        int32_t line_no;
    } cases[] = {
        {u"1 2 3(+⍤0 1)2 3⍴⍳6", EN_LENGTH, 52, RANK_SOURCE, RANK_LINE_FRAMES},
        {u"(2 2⍴1)(+⍤1)2 3 4⍴1", EN_RANK, 52, RANK_SOURCE, RANK_LINE_FRAMES},
        {u"(+⍤1 2 3 4)⍳3", EN_LENGTH, 0, RANK_SOURCE, RANK_LINE_OPERAND},
        {u"(+⍤1.5)⍳3", EN_DOMAIN, 0, "", 0},  // the reader's own error
        {u"(+⍤(2 2⍴1))⍳3", EN_RANK, 0, RANK_SOURCE, RANK_LINE_OPERAND},
        {u"({÷⍵}⍤0)1 0", EN_DOMAIN, 1, "", 0},
        {u"({⍵÷0}⍤1)2 3⍴⍳6", EN_DOMAIN, 1, "", 0},
        {u"(0@6)⍳5", EN_INDEX, 0, AT_SOURCE, AT_LINE_INDEX},
        {u"(1 2@2 4 5)⍳5", EN_LENGTH, 0, AT_SOURCE, AT_LINE_REPLACE},
        {u"(0@{⍵})⍳3", EN_DOMAIN, 72, AT_SOURCE, AT_LINE_MASK},
        {u"(0@{})⍳3", EN_VALUE, 71, AT_SOURCE, AT_LINE_MASK},
        {u"(0@{2 2⍴1})⍳4", EN_RANK, 73, AT_SOURCE, AT_LINE_MASK},
        {u"(0@{1 1 0})⍳4", EN_LENGTH, 74, AT_SOURCE, AT_LINE_MASK},
        {u"1(0@2)⍳3", EN_SYNTAX, 75, AT_SOURCE, AT_LINE_LEFT},
        {u"(0@(2 2⍴1))⍳4", EN_RANK, 77, AT_SOURCE, AT_LINE_INDEX},
        {u"(0@1)5", EN_RANK, 0, AT_SOURCE, AT_LINE_INDEX},
        {u"({÷⍵}@1 2)0 1", EN_DOMAIN, 1, "", 0},
        {u"(0@{÷⍵})0 1", EN_DOMAIN, 1, "", 0},
    };
    for (auto &c : cases) {
        HarnessRun r = harness_run({c.line});
        std::string text(c.line.begin(), c.line.end());
        ASSERT_EQ(r.errors.size(), 1u) << text;
        EXPECT_EQ(r.errors[0].number, c.number) << text;
        EXPECT_EQ(r.errors[0].detail, c.detail) << text;
        if (c.line_no) {
            EXPECT_EQ(r.errors[0].source, c.source) << text;
            EXPECT_EQ(r.errors[0].line, c.line_no) << text;
        }
        EXPECT_EQ(census_faults(), 0) << text;
        ws_check(2);
    }
}

// The fast line against the cell-by-cell one: 1 when both give the same value, 0 when both
// raise the same error (a failure is recorded otherwise).
static int same_result(const std::u16string &fast, const std::u16string &cells) {
    std::u16string line = u"(" + fast + u")≡" + cells;
    HarnessRun a = harness_run({fast}), b = harness_run({cells});
    std::string text(line.begin(), line.end());
    if (!a.errors.empty() || !b.errors.empty()) {
        EXPECT_EQ(a.errors.size(), 1u) << text;
        EXPECT_EQ(b.errors.size(), 1u) << text;
        if (a.errors.size() == 1 && b.errors.size() == 1) {
            EXPECT_EQ(a.errors[0].number, b.errors[0].number) << text;
        }
        return 0;
    }
    HarnessRun r = harness_run({line});
    EXPECT_EQ(r.output, "1\n") << text;
    EXPECT_TRUE(r.errors.empty()) << text;
    return 1;
}

// Every fast path against the same function applied cell by cell (a dfn takes the general
// loop): on every argument, left argument and cell rank of the table, both give the same
// value, or both the same error.
TEST_F(RankAt, FastPathsGiveTheCellResults) {
    const char16_t *monadic[][2] = {
        {u"+/", u"{+/⍵}"}, {u"-⌿", u"{-⌿⍵}"}, {u"×\\", u"{×\\⍵}"}, {u"⌈⍀", u"{⌈⍀⍵}"},
        {u"=/", u"{=/⍵}"}, {u"÷/", u"{÷/⍵}"}, {u"⌽", u"{⌽⍵}"},     {u"⊖", u"{⊖⍵}"},
        {u"⍉", u"{⍉⍵}"},
    };
    const char16_t *dyadic[][2] = {{u"↑", u"{⍺↑⍵}"}, {u"↓", u"{⍺↓⍵}"}, {u"/", u"{⍺/⍵}"},
                                   {u"⌿", u"{⍺⌿⍵}"}, {u"⍉", u"{⍺⍉⍵}"}};
    const char16_t *args[] = {
        u"(2 3⍴⍳6)",    u"(2 3 4⍴⍳24)", u"(2 3 4⍴0.5×⍳24)", u"(0 3⍴0)", u"(3 0⍴0)",
        u"(2 0 3⍴0)",   u"(1 0 1 1)",   u"(2 3⍴'abcdef')",   u"(2 2⍴1 0 0 1)",
        u"(3 2⍴127 1 ¯128 2 100 3)",
    };
    const char16_t *ranks[] = {u"1", u"2", u"3", u"5", u"¯1", u"¯2", u"0"};
    const char16_t *lefts[] = {u"2",     u"¯2",    u"5",    u"0",     u"(,1)",  u"2 1",
                               u"¯1 ¯5", u"1.5",   u"1 2",  u"1 1",   u"2 1 3", u"3 1 1",
                               u"1 0 1", u"0 2 1", u"(,'a')"};
    int compared = 0;
    auto same = [&](const std::u16string &fast, const std::u16string &cells) {
        compared += same_result(fast, cells) == 1;
    };
    for (const char16_t *y : args)
        for (const char16_t *k : ranks) {
            for (auto &f : monadic)
                same(u"(" + std::u16string(f[0]) + u"⍤" + k + u")" + y,
                     u"(" + std::u16string(f[1]) + u"⍤" + k + u")" + y);
            for (const char16_t *x : lefts)
                for (auto &f : dyadic)
                    same(std::u16string(x) + u"(" + f[0] + u"⍤" + k + u")" + y,
                         std::u16string(x) + u"(" + f[1] + u"⍤" + k + u")" + y);
        }
    EXPECT_GT(compared, 2400);
    EXPECT_EQ(census_faults(), 0);
    ws_check(2);
}

// Dyadic scalar functions on cells, taken whole (the argument of lower rank extended) or, where
// the cells' shapes call for it, cell by cell: both roads give the same value or error, for
// every pair of arguments and cell ranks of the table.
TEST_F(RankAt, ScalarFunctionsOnCells) {
    const char16_t *args[] = {
        u"(2 3⍴⍳6)", u"10 20",   u"5",          u"(2 3 4⍴⍳24)", u"(3⍴1)", u"(,7)",
        u"(0 3⍴0)",  u"(2 3⍴0.5)", u"(2 3⍴'abcdef')", u"(3 4⍴⍳12)", u"(2 1⍴1 2)",
    };
    const char16_t *ranks[] = {u"0", u"1", u"2", u"0 1", u"1 0", u"2 1", u"1 2", u"¯1", u"¯1 0",
                               u"0 ¯1", u"3 0", u"0 2"};
    const char16_t *fns[] = {u"+", u"×", u"⌈", u"=", u"÷"};
    int compared = 0, failed = 0;
    for (const char16_t *x : args)
        for (const char16_t *y : args)
            for (const char16_t *k : ranks)
                for (const char16_t *f : fns) {
                    std::u16string fast = std::u16string(x) + u"(" + f + u"⍤" + k + u")" + y,
                                   cells = std::u16string(x) + u"({⍺" + f + u"⍵}⍤" + k + u")" + y;
                    if (same_result(fast, cells)) compared++;
                    else failed++;
                }
    EXPECT_GT(compared, 3000);
    EXPECT_GT(failed, 3500);
    EXPECT_EQ(census_faults(), 0);
    ws_check(2);
}

// The at operator under a heap shifted at every allocation gives what it gives without it.
TEST_F(RankAt, AtAcrossAMovingHeap) {
    const std::vector<std::u16string> lines = {u"(0@2 4)⍳5", u"(10 20@2 4)⍳5", u"(-@(2∘|))⍳5", u"('x'@1)'ab'",
                                               u"(0@(⊂1 2))2 3⍴⍳6", u"({⍵×10}@2)2 3⍴⍳6",
                                               u"A←(1 2 3)(4 5 6)", u"0@(⊂1 2)⊢A", u"{⍵×10}@((1 2)(2 3))⊢A",
                                               u"'ab'@((1 2)(2 3))⊢A", u"9@(⊂1 2 1)⊢(1 (2 3))(4 5)"};
    census_expect_same_when_shifted(lines);
}

// A reach index replaces an item deep down: the value and each level's item are held in roots
// of their own on the way down (a level's item was in two roots with one count, the value in
// none: system error 4).
TEST_F(RankAt, ReachAtAcrossAMovingHeap) {
    census_expect_same_when_shifted({u"9@(⊂1 2 1)⊢(1 (2 3))(4 5)", u"A←(1 2 3)(4 5 6) ⋄ 0@(⊂1 2)⊢A",
                                     u"'x'@(⊂2 1)⊢'ab' 'cd'", u"(⊂7 8)@(⊂1 2 1)⊢(1 (2 3))(4 5)"});
}

}  // namespace
