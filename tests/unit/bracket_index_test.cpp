// Structural primitives, second file: bracket indexing of any rank with elided axes, enclose
// and first, take and drop without an axis, through the evaluator.
#include <gtest/gtest.h>

#include <vector>

#include "casetable.h"
#include "core/parse.h"
#include "core/si.h"
#include "harness.h"
#include "memory/regs.h"
#include "names/ns.h"
#include "structural/struct.h"
#include "testheap.h"

namespace {

// Every test runs in a clear workspace of its own.
struct Struct2Test : ::testing::Test {
    void SetUp() override { harness_begin(); }
    void TearDown() override { harness_end(); }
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
        // indices read as stored (int8, int16, int32) against every item width, and the
        // accessor's (Boolean, double) beside them
        {u"(⍳1000)[1000 1 500]", "1000 1 500\n"},
        {u"(⍳70000)[70000 1]", "70000 1\n"},
        {u"(1 0 1 1 0 0 0 0 1 1)[1000 999-990]", "1 1\n"},
        {u"'abcdefghij'[1000 991-990]", "ja\n"},
        {u"(1J2 3J4 5J6)[1003 1001-1000]", "5J6 1J2\n"},
        {u"((1 2)'ab' 3)[1003 1001-1000]", "3  1 2 \n"},
        {u"(10 20 30)[1 1 1]", "10 10 10\n"},
        {u"(10 20 30)[÷1 0.5]", "10 20\n"},
        {u"(10 20 30)[2 2⍴300 299-297]", "30 20\n30 20\n"},
        {u"M←3 1000⍴⍳3000 ⋄ M[3 1;1000 2]", "3000 2002\n1000    2\n"},
        {u"M←1000 2⍴⍳2000 ⋄ M[1000 1;]", "1999 2000\n   1    2\n"},
        {u"M←1000 2⍴⍳2000 ⋄ M[;2 1][1000;]", "2000 1999\n"},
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
    expect_shown(cases);
}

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
        {u"(⍳5)[(1 2)(3 4)]", EN_RANK, INDEX_LINE_RANK},  // a reach into a simple item
        {u"(⍳5)[2 9 1]", EN_INDEX, INDEX_LINE_RANGE},
        {u"(⍳5)[2 300]", EN_INDEX, INDEX_LINE_RANGE},         // int16 index
        {u"(⍳5)[¯300 2]", EN_INDEX, INDEX_LINE_RANGE},
        {u"(⍳5)[70000]", EN_INDEX, INDEX_LINE_RANGE},         // int32 index
        {u"(⍳5)[¯70000]", EN_INDEX, INDEX_LINE_RANGE},
        {u"M←2 1000⍴0 ⋄ M[1;1001]", EN_INDEX, INDEX_LINE_RANGE},
        {u"M←1000 2⍴0 ⋄ M[1001;1]", EN_INDEX, INDEX_LINE_RANGE},
        {u"A←2 3⍴0 ⋄ A[(8⍴1)⍴1;(8⍴1)⍴1]", EN_LIMIT, INDEX_LINE_LIMIT},
        {u"2 3↑1 2", EN_RANK, TD_LINE_RANK},
        {u"(2 2⍴1)↑1 2", EN_RANK, TD_LINE_LEFT_RANK},
        {u"1.5↑1 2", EN_DOMAIN, 0},
        {u"'a'↓1 2", EN_DOMAIN, 0},
        {u"(16⍴2)↑7", EN_LIMIT, TD_LINE_LIMIT},
        {u"1E18 1E18↑7", EN_LIMIT, TD_LINE_LIMIT},
    };
    expect_errors(cases);
}

// ⎕IO 0 indexes from 0 on every axis.
TEST_F(Struct2Test, IndexOrigin) {
    HarnessRun r = harness_run({u"⎕IO←0", u"M←2 3⍴⍳6", u"M[1;0 2]", u"(⍳5)[4 0]",
                                u"(⍳1000)[999 0]", u"(⍳1000)[1000]"});
    EXPECT_EQ(r.output, "3 5\n4 0\n999 0\n");
    ASSERT_EQ(r.errors.size(), 1u);
    EXPECT_EQ(r.errors[0].number, EN_INDEX);
}

// The bounds of indices read as stored, int64 included (which APL makes only from very large
// numbers), and the types read through the accessor instead.
TEST_F(Struct2Test, IndexBounds) {
    struct {
        int type;
        std::vector<int64_t> items;
        bool typed;
        int64_t lo, hi;
    } rows[] = {
        {ET_INT8, {5, -3, 7}, true, -3, 7},
        {ET_INT16, {1000}, true, 1000, 1000},
        {ET_INT32, {-70000, 70000, 0}, true, -70000, 70000},
        {ET_INT64, {INT64_MIN, 5, INT64_MAX}, true, INT64_MIN, INT64_MAX},
        {ET_BOOL, {1, 0}, false, 0, 0},
        {ET_DOUBLE, {1, 2}, false, 0, 0},
        {ET_INT32, {}, false, 0, 0},
    };
    for (auto &r : rows) {
        Held a(testheap_int_array(r.type, r.items));
        int64_t lo = 0, hi = 0;
        bool typed = index_bounds(r.type, ws_array_data(a.array()), (Word)r.items.size(), &lo, &hi);
        EXPECT_EQ(typed, r.typed) << &r - rows;
        EXPECT_EQ(lo, r.lo) << &r - rows;
        EXPECT_EQ(hi, r.hi) << &r - rows;
    }
}

// A failed index changes no variable.
TEST_F(Struct2Test, FailedIndexKeepsVariable) {
    HarnessRun r = harness_run({u"V←1 2 3", u"V[4]", u"V"});
    ASSERT_EQ(r.errors.size(), 1u);
    EXPECT_EQ(r.output, "1 2 3\n");
}

}  // namespace

// ---- Whether an indexed property is the target of a modified assignment ----

namespace {

// The frames the test builds: newest last in the list given to push.
enum BracketModFrame { BMF_CONTEXT, BMF_INDEX, BMF_DOT_FITTING, BMF_DOT_OTHER };

struct BracketModCase {
    Word function;  // the context frame's saved function: a small code, or -k for a node of code k
    std::vector<BracketModFrame> frames;
    bool want;
};

class BracketModAssign : public ::testing::Test {
  protected:
    void SetUp() override { harness_begin(); }
    void TearDown() override { harness_end(); }
};

TEST_F(BracketModAssign, ReadsTheNearestIndexContext) {
    const BracketModCase cases[] = {
        {-58, {BMF_CONTEXT}, true},                      // f← derived from the assignment arrow
        {298, {BMF_CONTEXT}, true},                      // the ",←" idiom
        {58, {BMF_CONTEXT}, false},                      // the arrow's own small code
        {303, {BMF_CONTEXT}, false},                     // "⍪←"
        {316, {BMF_CONTEXT}, false},                     // "↓⍨←"
        {-43, {BMF_CONTEXT}, false},                     // a node of another operator
        {-58, {BMF_CONTEXT, BMF_INDEX, BMF_INDEX}, true},  // index lists above it are passed
        {-58, {BMF_CONTEXT, BMF_DOT_FITTING}, true},
        {-58, {BMF_CONTEXT, BMF_DOT_OTHER}, false},      // a dotted frame of another length ends it
        {-58, {BMF_INDEX}, false},                       // the list ends without a context frame
        {-58, {}, false},
    };
    for (const BracketModCase &c : cases) {
        int pushed = 0;
        for (BracketModFrame k : c.frames) {
            switch (k) {
            case BMF_CONTEXT:
                if (c.function < 0) PFUNCTION() = ws_word(make_fn_node(-c.function));
                else PFUNCTION() = c.function;
                si_push_context(2);
                break;
            case BMF_INDEX: frame_push_class(6, FC_INDEX, 0); break;
            case BMF_DOT_FITTING: frame_push_class(12, 5, 0x46)[4] = 3; break;
            case BMF_DOT_OTHER: frame_push_class(12, 5, 0x46)[4] = 5; break;
            }
            pushed++;
        }
        EXPECT_EQ(index_under_modified_assign(), c.want) << c.function << " " << c.frames.size();
        for (int i = 0; i < pushed; i++) {
            if (frame_class(ws_ptr(reg_ctx.frame_list)) == FC_CONTEXT) {
                si_pop_context();
                slot_release(&PFUNCTION());
            } else {
                frame_pop();
            }
        }
    }
}

}  // namespace
