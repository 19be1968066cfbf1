// Control structures: the action table's pairs and openers, the condition test, and
// structures run through the main loop (nesting, jumps out of loops, statement lists).
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "casetable.h"
#include "census.h"
#include "census_test.h"
#include "core/defn.h"
#include "core/parseint.h"
#include "harness.h"
#include "memory/pockutil.h"
#include "testheap.h"

namespace {

struct Ctrl : CensusLines {};

TEST(CtrlTable, PairsAndOpeners) {
    struct Pair {
        int code, linked, action;
    };
    const Pair pairs[] = {
        {0, 5, 4},   {0, 17, 6},  {0, 1, 5},   {0, 2, 3},   {17, 3, 13}, {6, 7, 4},
        {7, 6, 10},  {9, 8, 4},   {9, 6, 7},   {22, 22, 9}, {9, 22, 9},  {21, 21, 2},
        {9, 21, 2},  {11, 13, 14}, {12, 11, 15}, {42, 11, 16}, {13, 12, 17}, {19, 42, 17},
        {14, 17, 20}, {15, 17, 21}, {16, 18, 22}, {17, 15, 29}, {23, 23, 24}, {24, 24, 23},
        {26, 12, 26}, {25, 6, 25}, {40, 41, 32}, {41, 40, 33}, {66, 67, 34}, {67, 66, 35},
        {0, 7, 0},   {5, 6, 0},   {26, 0, 0},
    };
    for (const Pair &p : pairs)
        EXPECT_EQ(CtrlActionTable[p.code][p.linked], p.action) << p.code << "→" << p.linked;
    int openers = 0;
    for (int c = 0; c < 68; c++) openers += CtrlActionTable[68][c];
    EXPECT_EQ(openers, 10);
    for (int c : {0, 6, 8, 12, 14, 36, 38, 40, 42, 66}) EXPECT_TRUE(ctrl_is_opener(c)) << c;
}

TEST_F(Ctrl, ConditionTest) {
    struct Case {
        std::vector<int64_t> items;
        std::vector<Word> shape;  // {-1}: a scalar
        int type;
        int value;          // 0 or 1
        uint32_t error;     // or the error
    };
    const Case cases[] = {
        {{1}, {-1}, ET_INT32, 1, 0},
        {{0}, {1}, ET_INT8, 0, 0},
        {{1}, {1, 1}, ET_BOOL, 1, 0},
        {{2}, {-1}, ET_INT32, 0, EN_DOMAIN},
        {{1, 1}, {}, ET_BOOL, 0, EN_LENGTH},
        {{}, {}, ET_BOOL, 0, EN_LENGTH},
        {{'a'}, {-1}, ET_CHAR8, 0, EN_DOMAIN},
    };
    for (const Case &c : cases) {
        Rarg() = ws_word(testheap_int_array(c.type, c.items, c.shape));
        int v = -1;
        AplErr e = apl_catch([&] { v = ctrl_test(); });
        EXPECT_EQ(e.number, c.error);
        if (!c.error) {
            EXPECT_EQ(v, c.value);
            EXPECT_EQ(Rarg(), 0);
        } else {
            EXPECT_EQ(e.detail, 101);
            EXPECT_EQ(e.source, "ctrl");
        }
        slot_release(&Rarg());
    }
    AplErr e = apl_catch([] { ctrl_test(); });
    EXPECT_EQ(e.number, EN_SYNTAX);
    EXPECT_EQ(e.line, 1995);
}

TEST_F(Ctrl, StructuresThroughTheLoop) {
    const Transcript cases[] = {
        // A branch out of a loop leaves its frame; the next loop at that level replaces it.
        {{u"⎕FX 'r←f' 'r←⍬' ':For i :In 1 2 3' '→(i=2)⍴X' 'r←r,i' ':EndFor' 'X:' ':For j :In 7 8' 'r←r,j' ':EndFor'",
          u"f"},
         "f\n1 7 8\n"},
        // Statements of one line: a jump into the middle of a line runs from that statement.
        {{u"⎕FX 'r←g x' 'r←0' ':If x ⋄ r←1 ⋄ :Else ⋄ r←2 ⋄ :EndIf ⋄ r←r,9'", u"(g 1)(g 0)"},
         "g\n 1 9  2 9 \n"},
        // :Continue in :Repeat re-tests the :Until.
        {{u"⎕FX 'r←h' 'r←0' ':Repeat' 'r←r+1' ':If r<3' ':Continue' ':EndIf' 'r←r+10' ':Until r>5'",
          u"h"},
         "h\n13\n"},
        // A :Leave inside a :Select inside a :While.
        {{u"⎕FX 'r←k' 'r←0' ':While 1' 'r←r+1' ':Select r' ':Case 3' ':Leave' ':EndSelect' ':EndWhile'",
          u"k"},
         "k\n3\n"},
        // :Case compares whole values; characters exactly.
        {{u"⎕FX 'r←c x' ':Select x' ':Case ''ab''' 'r←1' ':Case ,''a''' 'r←2' ':Else' 'r←3' ':End'",
          u"(c 'ab')(c ,'a')(c 'a')"},
         "c\n1 2 3\n"},
    };
    for (const Transcript &t : cases) {
        HarnessRun r = harness_run(t.lines);
        EXPECT_EQ(r.output, t.shown);
        EXPECT_TRUE(r.errors.empty()) << r.errors[0].number << " " << r.errors[0].source << " "
                                      << r.errors[0].line;
    }
}

// :CaseList encloses the selected value and saves the registers before asking whether it is a
// member of the list: both held in roots, which the allocations move (read before, the
// registers took moved blocks: system error 212 when they were released).
TEST_F(Ctrl, CaseListInALoopAcrossAMovingHeap) {
    census_expect_same_when_shifted(
        {u"⎕FX 'r←cw x;i' 'r←0 ⋄ i←0' ':While 1' 'i←i+1' ':Select i' ':Case x' ':Leave' ':CaseList 2 4' 'r←r+10' ':Else' 'r←r+1' ':EndSelect' ':EndWhile'",
         u"cw 5", u"⎕FX 'r←cl x' ':Select x' ':CaseList 2 3' 'r←1' ':CaseList ''ab'' (1 2)' 'r←2' ':Else' 'r←3' ':EndSelect'",
         u"cl¨2 'ab' (1 2) 7 'a'"});
}

// :CaseList holds the selected value and the list in roots while the membership test saves the
// registers and encloses the value: words read before those allocations pointed at moved blocks
// (a wrong case taken, then system error 212).
TEST_F(Ctrl, CaseListAcrossAMovingHeap) {
    const std::vector<std::u16string> lines = {
        u"⎕FX 'r←se x' ':Select x' ':Case 1 2' 'r←''pair''' ':Case 1' 'r←''one''' ':CaseList 3 4' "
        u"'r←''list''' ':Else' 'r←''other''' ':EndSelect'",
        u"(se 1 2)(se 1)(se 4)(se 9)",
        u"⎕FX 'r←sn x' ':Select x' ':CaseList (1 2)(3 4)' 'r←1' ':CaseList ''ab'' 5' 'r←2' ':Else' 'r←3' ':EndSelect'",
        u"(sn 3 4)(sn 'ab')(sn 5)(sn 1)"};
    census_expect_same_when_shifted(lines);
    EXPECT_EQ(harness_run({u"(se 4)(sn 3 4)(sn 'ab')"}).output, " list  1 2\n");
}

// A :Hold's tokens are held in a root while its frame is made: the frame's allocation found
// them counted but held by nothing (system error 4), and could move them.
TEST_F(Ctrl, HoldAcrossAMovingHeap) {
    census_expect_same_when_shifted({u"⎕FX 'r←f w' 'r←0' ':Hold ''h''' ':Hold 2 3⍴''uvwxyz''' 'r←w' ':EndHold' ':EndHold'",
                                     u"f 5", u"f 6"});
}

// :Continue out of a :With inside a loop leaves the space before it reads which loop it
// continues: that allocation moved the function's body, and the loop's code read from its old
// place gave NONCE ERROR.
TEST_F(Ctrl, ContinueOutOfWithAcrossAMovingHeap) {
    const std::vector<std::u16string> lines = {
        u"a←⎕NS'' ⋄ a.v←1",
        u"⎕FX 'r←f x;i' 'r←⍬' ':For i :In ⍳3' ':With a' ':If i=2' ':Continue' ':EndIf' 'r,←v×i' "
        u"':EndWith' ':EndFor' 'r,←⊂⍕⎕THIS'",
        u"f 0",
        u"⎕FX 'r←g x;i' 'r←⍬ ⋄ i←0' ':While i<3' 'i+←1' ':With a' ':If i=2' ':Continue' ':EndIf' "
        u"'r,←v×i' ':EndWith' ':EndWhile' 'r,←⊂⍕⎕THIS'",
        u"g 0"};
    census_expect_same_when_shifted(lines);
    uint64_t moves = 0;
    HarnessRun run = harness_run_shifted(lines, &moves);
    EXPECT_TRUE(run.errors.empty());
    EXPECT_EQ(run.output, "f\n1 3  # \ng\n1 3  # \n");
}

}  // namespace
