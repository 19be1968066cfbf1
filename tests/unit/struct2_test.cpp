// Structural primitives, second file: bracket indexing of any rank with elided axes, enclose
// and first, take and drop without an axis, through the evaluator.
#include <gtest/gtest.h>

#include "harness.h"
#include "regs.h"
#include "struct.h"
#include "testheap.h"

namespace {

// Every test runs in a clear workspace of its own.
struct Struct2Test : ::testing::Test {
    void SetUp() override { harness_begin(); }
    void TearDown() override { harness_end(); }
};

// A line and what the session shows for it.
struct Shown {
    const char16_t *line;
    const char *output;
};

// Results as the session shows them.
TEST_F(Struct2Test, Results) {
    const Shown cases[] = {
        // vectors: every item width, Booleans across byte edges, repeated and shaped indices
        {u"(⍳5)[2]", "2\n"},
        {u"(⍳5)[5 1 1]", "5 1 1\n"},
        {u"'abc'[2 2⍴1 2]", "ab\nab\n"},
        {u"(1 0 1 1 0 0 0 0 1 1)[10 9 1 2 3]", "1 1 1 0 1\n"},
        {u"(1.5 2.5 3.5)[3 1]", "3.5 1.5\n"},
        {u"(1000 2000 3000)[2]", "2000\n"},
        {u"(100000 200000)[2 2]", "200000 200000\n"},
        {u"(1J2 3J4)[2]", "3J4\n"},
        {u"(1 2)[1.0]", "1\n"},
        // matrices and rank 3: elided axes, scalar and vector indices
        {u"M←2 3⍴⍳6 ⋄ M[2;]", "4 5 6\n"},
        {u"M←2 3⍴⍳6 ⋄ M[;1]", "1 4\n"},
        {u"M←2 3⍴⍳6 ⋄ M[;]", "1 2 3\n4 5 6\n"},
        {u"M←2 3⍴⍳6 ⋄ M[2;3]", "6\n"},
        {u"M←2 3⍴⍳6 ⋄ M[2 1;3 1]", "6 4\n3 1\n"},
        {u"A←2 3 4⍴⍳24 ⋄ A[2;3;4]", "24\n"},
        {u"A←2 3 4⍴⍳24 ⋄ A[;2;]", " 5  6  7  8\n17 18 19 20\n"},
        {u"A←2 3 4⍴⍳24 ⋄ ⍴A[;;]", "2 3 4\n"},
        {u"A←2 3 4⍴⍳24 ⋄ ⍴A[1;2 2⍴1;1 2]", "2 2 2\n"},
        {u"(2 2⍴1 0 0 1)[2;]", "0 1\n"},
        // the result goes on as a value: functions and strands around it
        {u"1+(⍳5)[2]", "3\n"},
        {u"(⍳5)[2]×10", "20\n"},
        {u"V←10 20 30 ⋄ V[V[1]÷10]", "10\n"},
        {u"⍴(⍳5)[2] 7", "2\n"},
        // empty indices and empty results keep the prototype
        {u"⍴(⍳5)[⍬]", "0\n"},
        {u"M←2 3⍴⍳6 ⋄ ⍴M[⍬;]", "0 3\n"},
        {u"⍴'abc'[⍬]", "0\n"},
        {u"N←(1 2)(3 4 5) ⋄ ⍴⊃N[⍬]", "2\n"},
        // nested arrays keep their items counted
        {u"N←(1 2)(3 4 5)'ab' ⋄ N[3 1]", " ab  1 2 \n"},
        {u"N←(1 2)(3 4 5) ⋄ X←N[2 2 2] ⋄ ⍴X", "3\n"},
        {u"N←(1 2)(3 4 5) ⋄ X←N[2] ⋄ N←0 ⋄ X", " 3 4 5 \n"},
        // enclose and first
        {u"⍴⍴⊂1 2 3", "0\n"},
        {u"⊂5", "5\n"},
        {u"⊃⊂1 2 3", "1 2 3\n"},
        {u"⊃(1 2)(3 4 5)", "1 2\n"},
        {u"⊃⍬", "0\n"},
        {u"⊃''", " \n"},
        {u"⊃'abc'", "a\n"},
        {u"⊃2 2⍴7 8 9 10", "7\n"},
        {u"⍴⊃0⍴⊂1 2 3", "3\n"},
        {u"⊃5", "5\n"},
        {u"↑(1 2)(3 4)", "1 2\n3 4\n"},
        {u"⎕ML←2 ⋄ ↑3 4 5", "3\n"},
        // take and drop: negative amounts, overtake with fill items, scalars, Booleans
        {u"¯5↑'ab'", "   ab\n"},
        {u"¯3 ¯2↑7", "0 0\n0 0\n0 7\n"},
        {u"⍴0↓5", "1\n"},
        {u"⍬↑5", "5\n"},
        {u"3↑(1 2)(3 4 5)", " 1 2  3 4 5  0 0 \n"},
        {u"3↑0⍴⊂1 2", " 0 0  0 0  0 0 \n"},
        {u"⍴2↑#", "2\n"},
        {u"2 3↑2 2⍴1 0 1 1", "1 0 0\n1 1 0\n"},
        {u"2 ¯3↑2 2⍴1 0 1 1", "0 1 0\n0 1 1\n"},
        {u"5↑1 0 1", "1 0 1 0 0\n"},
        {u"10↑1.5 2", "1.5 2 0 0 0 0 0 0 0 0\n"},
        {u"¯2 ¯2↑3 3⍴⍳9", "5 6\n8 9\n"},
        {u"3↑⍬", "0 0 0\n"},
        {u"¯2↓⍳5", "1 2 3\n"},
        {u"2↓⍳5", "3 4 5\n"},
        {u"0 ¯1↓2 3⍴⍳6", "1 2\n4 5\n"},
        {u"⍴7↓⍳3", "0\n"},
        {u"⍴1↓2 0⍴0", "1 0\n"},
        {u"N←(1 2)(3 4 5) ⋄ X←1↓N ⋄ N←0 ⋄ X", " 3 4 5 \n"},
    };
    for (const Shown &c : cases) {
        HarnessRun r = harness_run({c.line});
        EXPECT_TRUE(r.errors.empty()) << "case " << &c - cases;
        EXPECT_EQ(r.output, c.output) << "case " << &c - cases;
        ws_check(2);
    }
}

struct ErrCase {
    const char16_t *line;
    uint32_t number;
    int32_t line_no;  // 0: any
};

// Errors leave nothing behind: the workspace check passes after each.
TEST_F(Struct2Test, Errors) {
    const ErrCase cases[] = {
        {u"M←2 3⍴⍳6 ⋄ M[1]", EN_RANK, INDEX_LINE_RANK},
        {u"M←2 3⍴⍳6 ⋄ M[1;2;3]", EN_RANK, INDEX_LINE_RANK},
        {u"3[1]", EN_RANK, INDEX_LINE_RANK},
        {u"(⍳5)[6]", EN_INDEX, INDEX_LINE_RANGE},
        {u"(⍳5)[0]", EN_INDEX, INDEX_LINE_RANGE},
        {u"(⍳5)[¯1]", EN_INDEX, INDEX_LINE_RANGE},
        {u"M←2 3⍴⍳6 ⋄ M[;4]", EN_INDEX, INDEX_LINE_RANGE},
        {u"M←2 3⍴⍳6 ⋄ M[3;]", EN_INDEX, INDEX_LINE_RANGE},
        {u"⎕IO←0 ⋄ (⍳5)[5]", EN_INDEX, INDEX_LINE_RANGE},
        {u"⎕IO←0 ⋄ (⍳5)[¯1]", EN_INDEX, INDEX_LINE_RANGE},
        {u"(⍳5)[1.5]", EN_DOMAIN, 0},
        {u"(⍳5)['a']", EN_DOMAIN, 0},
        {u"(⍳5)[(1 2)(3 4)]", EN_DOMAIN, INDEX_LINE_KIND},
        {u"(⍳5)[2 9 1]", EN_INDEX, INDEX_LINE_RANGE},
        {u"A←2 3⍴0 ⋄ A[(8⍴1)⍴1;(8⍴1)⍴1]", EN_LIMIT, INDEX_LINE_LIMIT},
        {u"2 3↑1 2", EN_RANK, TD_LINE_RANK},
        {u"(2 2⍴1)↑1 2", EN_RANK, TD_LINE_LEFT_RANK},
        {u"1.5↑1 2", EN_DOMAIN, 0},
        {u"'a'↓1 2", EN_DOMAIN, 0},
        {u"(16⍴2)↑7", EN_LIMIT, TD_LINE_LIMIT},
        {u"1E18 1E18↑7", EN_LIMIT, TD_LINE_LIMIT},
    };
    for (const ErrCase &c : cases) {
        HarnessError e = harness_error(c.line);
        EXPECT_EQ(e.number, c.number) << "case " << &c - cases;
        if (c.line_no) {
            EXPECT_EQ(e.line, c.line_no) << "case " << &c - cases;
        }
        ws_check(2);
    }
}

// ⎕IO 0 indexes from 0 on every axis.
TEST_F(Struct2Test, IndexOrigin) {
    HarnessRun r = harness_run({u"⎕IO←0", u"M←2 3⍴⍳6", u"M[1;0 2]", u"(⍳5)[4 0]"});
    EXPECT_TRUE(r.errors.empty());
    EXPECT_EQ(r.output, "3 5\n4 0\n");
}

// A failed index changes no variable.
TEST_F(Struct2Test, FailedIndexKeepsVariable) {
    HarnessRun r = harness_run({u"V←1 2 3", u"V[4]", u"V"});
    ASSERT_EQ(r.errors.size(), 1u);
    EXPECT_EQ(r.output, "1 2 3\n");
}

}  // namespace
