// The evaluator through the main loop: session transcripts run by the in-process harness
// (what the session shows for each line) and the errors the harness sees reported.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "casetable.h"
#include "census.h"
#include "census_test.h"
#include "core/tokens/tokens.h"
#include "harness.h"
#include "memory/walks/wscheck.h"
#include "names/external/host.h"

namespace {

struct Loop : CensusLines {};

TEST_F(Loop, Transcripts) {
    const Transcript cases[] = {
        {{u"1+2"}, "3\n"},
        {{u"2⊣3"}, "2\n"},
        {{u"2⊢3"}, "3\n"},
        {{u"⊢'abc'"}, "abc\n"},
        {{u"⍬"}, "\n"},
        {{u"1 ⋄ 2"}, "1\n2\n"},
        {{u"A←B←3", u"A+B"}, "6\n"},
        {{u"(A B)←1 2", u"B-A"}, "1\n"},
        {{u"(A B)←5", u"A×B"}, "25\n"},
        {{u"x←⎕←1 2", u"x"}, "1 2\n1 2\n"},
        {{u"f←+", u"3 f 4"}, "7\n"},
        {{u"⎕IO←0", u"⎕IO"}, "0\n"},
        {{u"⍎''"}, ""},
        {{u"⍎'2×3'"}, "6\n"},
        {{u"⍎'⍎''4-1'''"}, "3\n"},
    };
    for (const Transcript &c : cases) {
        HarnessRun r = harness_run(c.lines);
        EXPECT_EQ(r.output, c.shown) << std::string(c.lines[0].begin(), c.lines[0].end());
        EXPECT_TRUE(r.errors.empty()) << r.errors[0].number << " " << r.errors[0].source << " "
                                      << r.errors[0].line;
    }
}

}  // namespace

namespace {

struct ErrorCase {
    std::vector<std::u16string> lines;  // the last one raises
    uint32_t number;
    int32_t detail;
    const char *source;
    int32_t line;
};

TEST_F(Loop, Errors) {
    const ErrorCase cases[] = {
        {{u"()"}, 2, 0, "parse", 1967},  // the scanner makes its ( a bad token
        {{u"1;2"}, 2, 0, "parse", 2158},
        {{u"undefined"}, 6, 0, "parse", 2830},
        {{u"⎕", u"undefined"}, 6, 0, "parse", 2830},  // the evaluated-input line's own error
        {{u"<3"}, 2, 23, "parse", 4075},
        {{u"1 ⎕EX 'a'"}, 2, 24, "parse", 4080},
        {{u"1+"}, 2, 44, "parse", 6744},
        {{u"×#"}, 11, 0, "parse", 5676},
        {{u"3←4"}, 2, 0, "iass", 446},
        {{u"(A B)←1 2 3"}, 5, 0, "", 0},
        // f←3 with f a function: the name's class cannot change (not a modified assignment).
        {{u"f←+/", u"f←3"}, 2, 6, "iass", 617},
        {{u"a←1", u"a←+"}, 2, 6, "iass", 529},
        {{u"⎕IO←2"}, 11, 0, "", 0},
    };
    for (const ErrorCase &c : cases) {
        HarnessRun r = harness_run(c.lines);
        std::string text(c.lines.back().begin(), c.lines.back().end());
        ASSERT_EQ(r.errors.size(), 1u) << text;
        const HarnessError &e = r.errors[0];
        EXPECT_EQ(e.input, c.lines.size() - 1) << text;
        EXPECT_EQ(e.number, c.number) << text;
        if (c.line) {
            EXPECT_EQ(e.detail, c.detail) << text;
            EXPECT_EQ(e.source, c.source) << text;
            EXPECT_EQ(e.line, c.line) << text;
        }
    }
}

// A bad token is a SYNTAX ERROR only when it runs.
TEST_F(Loop, BadTokenRaisesWhenRun) {
    HarnessError e = harness_error(u"1 2 $ 3");
    EXPECT_EQ(e.number, 2u);
    EXPECT_EQ(e.line, 1967);
}

// Token sequences the scanner does not write: each raises its error when run.
TEST_F(Loop, RawTokens) {
    struct Case {
        std::vector<uint8_t> tokens;
        uint32_t number;
        int32_t line;
    } cases[] = {
        {{TK_LPAREN, TK_RPAREN}, 2, 2104},  // ()
        {{TK_RPAREN}, 2, 7226},             // ) without (: a context frame at the line's end
        {{TK_LPAREN}, 2, 2063},             // ( without )
        {{105}, 2, 2197},
        {{TK_LBRACE}, 2, 2212},
        {{TK_SEMICOLON}, 2, 2158},
    };
    for (const Case &c : cases) {
        HarnessRun r = harness_run_tokens(c.tokens);
        if (!c.line) continue;
        EXPECT_EQ(census_faults(), 0);
        ASSERT_EQ(r.errors.size(), 1u) << (int)c.tokens[0];
        EXPECT_EQ(r.errors[0].number, c.number);
        EXPECT_EQ(r.errors[0].line, c.line);
    }
}

// A failed ⎕IO assignment leaves the old value; the session goes on after every error.
TEST_F(Loop, LinesAfterAnErrorRun) {
    HarnessRun r = harness_run({u"⎕IO←2", u"⎕IO", u"undefined", u"1+1"});
    EXPECT_EQ(r.output, "1\n2\n");
    ASSERT_EQ(r.errors.size(), 2u);
    EXPECT_EQ(r.errors[0].input, 0u);
    EXPECT_EQ(r.errors[1].input, 2u);
}

// A bare → empties the state indicator without an error.
TEST_F(Loop, EscapeEmptiesTheStateIndicator) {
    HarnessRun r = harness_run({u"→", u"1"});
    EXPECT_TRUE(r.errors.empty());
    EXPECT_EQ(r.output, "1\n");
}

// A function left pending at the end of a statement is wrapped in a node made after it: the
// wrapping must take the function as it stands after that allocation, which can move it.
TEST_F(Loop, APendingFunctionIsWrappedAcrossAMovingHeap) {
    const std::vector<std::u16string> lines = {u"{1}", u"⍎'{1}'", u"y←⍎'{⍵}'", u"y 5",
                                               u"x←3 ⋄ x+←⍎'{1}'", u"x"};
    HarnessRun plain = harness_run(lines);
    uint64_t moves;
    HarnessRun shifted = harness_run_shifted(lines, &moves);
    EXPECT_EQ(shifted.output, plain.output);
    ASSERT_EQ(shifted.errors.size(), plain.errors.size());
    for (size_t i = 0; i < plain.errors.size(); i++)
        EXPECT_EQ(shifted.errors[i].number, plain.errors[i].number) << i;
    EXPECT_GT(moves, 10u);
    EXPECT_EQ(ws_check_guarded(), 0);
}

// A shared node of the chain waiting for its operand is copied in a root and put back through
// the chain walked again: copied in its slot inside the node above, the copy went to the
// slot's old place (a crash).
TEST_F(Loop, SharedOperatorNodesCopiedAcrossAMovingHeap) {
    census_expect_same_when_shifted({u"dop←{⍺⍺ ⍵}", u"-dop dop 5", u"(-dop)dop 6", u"3(+dop dop)4",
                                     u"⎕FX 'r←(f op) y' 'r←f y'", u"-op op 7", u"g←-op op ⋄ g 8"});
}

// Binding an operand makes the chain's shared nodes private through a root, the chain walked
// again after each copy: the slot unshared was a word of the node above, which the copy moved
// (a crash under a moving heap).
TEST_F(Loop, OperandBoundAcrossAMovingHeap) {
    const std::vector<std::u16string> lines = {u"mo←{⍺←⊢ ⋄ ⍺ ⍺⍺ ⍵}", u"(mo)←⍴ 'ab'", u"mo (mo)←⍴ 'ab'", u"+mo 2"};
    HarnessRun plain = harness_run(lines);
    uint64_t moves;
    HarnessRun shifted = harness_run_shifted(lines, &moves);
    EXPECT_EQ(shifted.output, plain.output);
    ASSERT_EQ(shifted.errors.size(), plain.errors.size());
    for (size_t i = 0; i < plain.errors.size(); i++) {
        EXPECT_EQ(shifted.errors[i].number, plain.errors[i].number) << i;
        EXPECT_EQ(shifted.errors[i].line, plain.errors[i].line) << i;
    }
    EXPECT_GT(moves, 10u);
    EXPECT_EQ(ws_check_guarded(), 0);
}

// A space shown by its name is read again after the bridge's look-up, which allocates: the space
// read before it stood for a moved block, whose flags then said the null object. The fault shows
// only where the heap's layout puts another block at the old place: these lines (a transcript's)
// lead there.
TEST_F(Loop, SpaceShownAcrossAMovingHeap) {
    const std::vector<std::u16string> lines = {
        u"⎕FX 'r←f x' 'r←x+1'",
        u"g←f",
        u"h←f¨",
        u"ns←⎕NS ''",
        u"ns.k←f",
        u"⎕FX 'r←f x' 'r←x+2'",
        u"h 1 2",
        u"ns.k 1",
        u"⎕FX 'r←run x' 'r←f x' '⎕FX ''r←f x'' ''r←x+3''' 'r←r,f x'",
        u"run 1",
        u"g 1",
        u"⎕FX 'r←sum' 'r←+/'",
        u"sum 1 2 3",
        u"-sum 1 2",
        u"s 4 5",
        u"⎕FX 'r←pick x' ':If x' 'r←-' ':Else' 'r←×' ':EndIf'",
        u"(pick 1) 5",
        u"2 (pick 0) 5",
        u"k←pick 1",
        u"k 3",
        u"- pick 1",
        u"⎕FX '(r s)←both' 'r←+' 's←1'",
        u"both",
        u"→",
        u"⎕FX 'r←f' 'L:r←1' 'L:r←2'",
        u"⎕FX 'r←f' (1 2)",
        u"⎕FX 2 3⍴'r←gabc'",
        u"⎕FX 'r←+' 'r←1'",
        u"⎕FX 'r←h1' ':Hold ''a'' ''b''' 'r←1' ':Else' 'r←2' ':EndHold'",
        u"h1",
        u"⎕FX 'r←h2' ':Hold 2 2⍴''ab''' 'r←1' ':EndHold'",
        u"h2",
        u"⎕FX 'r←h4' ':Hold 1 2' 'r←1' ':EndHold'",
        u"h4",
        u"→",
        u"ns.a←5",
        u"b←'outer'",
        u"⎕FX 'r←w1' ':With ns' 'b←a+2' ':EndWith' 'r←b'",
        u"w1",
        u"ns.b",
        u"⎕FX 'r←w3' ':With 5' 'r←1' ':EndWith'",
        u"→",
        u"⎕FX 'r←w4' ':With ns' 'r←1' ':EndWith 2'",
        u"w4",
        u"→",
        u"⎕FX 'r←w5' ':With ns' 'r←a' ':EndWith' 'r←r,b'",
        u"w5",
        u"⎕FX 'r←w6;a' 'a←10' ':With ns' 'r←a' 'a←11' ':EndWith' 'r←r,a'",
        u"w6",
        u"ns.a",
        u"'ns.in'⎕NS '' ⋄ ns.in.c←3",
        u"⎕FX 'r←w7' ':With ''ns''' ':With ''in''' 'r←⍕⎕THIS' 'r←r c' ':EndWith' 'r←r,⊂⍕⎕THIS' ':EndWith' 'r←r,⊂⍕⎕THIS'",
        u"w7"};
    HarnessRun plain = harness_run(lines);
    uint64_t moves;
    HarnessRun shifted = harness_run_shifted(lines, &moves);
    EXPECT_EQ(shifted.output, plain.output);
    ASSERT_EQ(shifted.errors.size(), plain.errors.size());
    for (size_t i = 0; i < plain.errors.size(); i++) EXPECT_EQ(shifted.errors[i].number, plain.errors[i].number) << i;
    EXPECT_NE(plain.output.find(" #.[Namespace].in  3  #.[Namespace]  # "), std::string::npos);
    EXPECT_GT(moves, 100u);
    EXPECT_EQ(ws_check_guarded(), 0);
}

}  // namespace
