// Modified assignment: the frame and its removal, the distinct-positions test, int64 positions,
// the in-place writes into a variable's own block (and copies when shared), overflow that
// leaves the target untouched, index paths, and strands that fail part way.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "census.h"
#include "census_test.h"
#include "core/parseint.h"
#include "harness.h"
#include "memory/pockutil.h"
#include "names/ns.h"
#include "names/symtab.h"
#include "oo/classes.h"
#include "operators/modassign.h"
#include "testheap.h"

namespace {

struct ModAssign : CensusLines {};

// Frames of the modified assignment left on the FrameList.
int modassign_frames() {
    int n = 0;
    for (Word *f = pi_top_frame(); f; f = ws_ptr(f[3])) n += pi_tag(f) == OP_TAG_MODASSIGN;
    return n;
}

TEST_F(ModAssign, DistinctPositions) {
    struct Case {
        std::vector<int64_t> positions;
        Word items;
        int answer;
    } cases[] = {
        {{1, 2, 5}, 5, 1},     // strictly increasing
        {{1, 0, 3}, 5, 2},     // a made-up item
        {{3, 1, 3}, 5, 0},     // a repeat
        {{3, 1, 2}, 5, 1},     // distinct, unsorted
        {{2, 1, 0}, 5, 2},     // a 0 after a decrease
        {{1, 6}, 5, 2},        // past the target
        {{70, 1, 130}, 200, 1},  // bits in several words
        {{130, 1, 130}, 200, 0},
    };
    for (const Case &c : cases) {
        Held p(testheap_int_array(ET_INT64, c.positions));
        Word free_before = testheap_free_words();
        EXPECT_EQ(op_selmod_distinct(p.slot(), c.items), c.answer) << c.positions[0];
        EXPECT_EQ(testheap_free_words(), free_before) << "the bit table is freed";
    }
}

TEST_F(ModAssign, PositionsInt64) {
    pi_reg_set(REG_RSLT, ws_word(testheap_int_array(ET_INT32, {3, 1, 2})));
    op_positions_int64();
    Word *p = ws_ptr(Rslt());
    EXPECT_EQ(ws_elem_type(p), ET_INT64);
    EXPECT_TRUE(p[2] & 0x2000);
    EXPECT_EQ(ws_array_data(p)[0], 3);
    EXPECT_EQ(ws_array_data(p)[2], 2);
    // Characters are left alone.
    pi_reg_set(REG_RSLT, ws_word(testheap_int_array(ET_CHAR8, {'a'})));
    op_positions_int64();
    EXPECT_EQ(ws_elem_type(ws_ptr(Rslt())), ET_CHAR8);
    slot_release(&Rslt());
}

// (2↑A)+←1 on an unshared int32 A writes into A's block; with B←A it copies.
TEST_F(ModAssign, PlusInPlace) {
    HarnessRun r = harness_run({u"A←1000000000+⍳5"});
    ASSERT_TRUE(r.errors.empty());
    Word *a = harness_symbol(u"A");
    Word before = a[SYM_VALUE];
    ASSERT_EQ(ws_elem_type(ws_ptr(before)), ET_INT32);
    Word free_before = testheap_free_words();
    r = harness_run({u"(2↑A)+←1", u"A[5 4]+←10 20"});
    ASSERT_TRUE(r.errors.empty());
    EXPECT_EQ(a[SYM_VALUE], before);
    EXPECT_EQ(ws_ptr(before)[1], 1);
    EXPECT_GE(testheap_free_words(), free_before - 16);  // no copy of A was kept
    r = harness_run({u"A-1000000000"});
    EXPECT_EQ(r.output, "2 3 3 24 15\n");
    r = harness_run({u"B←A", u"(2↑A)+←1", u"B-1000000000", u"A-1000000000"});
    EXPECT_EQ(r.output, "2 3 3 24 15\n3 4 3 24 15\n");
    EXPECT_NE(harness_symbol(u"A")[SYM_VALUE], harness_symbol(u"B")[SYM_VALUE]);
}

// Overflow: the kernels give up with every item as it was; the engine then widens or refuses.
TEST_F(ModAssign, OverflowLeavesTheTarget) {
    struct Case {
        std::vector<std::u16string> lines;
        const char *shown;
    } cases[] = {
        {{u"A←2147483640+⍳3", u"B←A", u"(2↑A)+←10", u"B", u"A"},
         "2147483641 2147483642 2147483643\n2147483651 2147483652 2147483643\n"},
        {{u"A←2147483640+⍳3", u"(3↑A)+←5", u"A"}, "2147483646 2147483647 2147483648\n"},
        {{u"A←2147483640+⍳3", u"A[3 3]+←5", u"A"}, "2147483641 2147483642 2147483653\n"},
        {{u"A←1E308 1 2", u"(2↑A)+←1E308", u"A"}, "1E308 1 2\n"},
        {{u"A←'abc'", u"(1↑A)+←1", u"A"}, "abc\n"},
    };
    for (const Case &c : cases) {
        HarnessRun r = harness_run(c.lines);
        EXPECT_EQ(r.output, c.shown) << std::string(c.lines[1].begin(), c.lines[1].end());
        EXPECT_EQ(modassign_frames(), 0);
    }
}

TEST_F(ModAssign, IndexPaths) {
    HarnessRun r = harness_run({u"A←(1 2)(3 (4 5))", u"(2 2 1⊃A)+←100", u"A≡(1 2)(3 (104 5))",
                                u"(2 1⊃A){⍺×⍵}←2", u"A≡(1 2)(6 (104 5))"});
    EXPECT_EQ(r.output, "1\n1\n");
    EXPECT_TRUE(r.errors.empty());
    // An error in f leaves the target as it was and no frame behind.
    r = harness_run({u"(2 1⊃A){⍵÷0}←2", u"A≡(1 2)(6 (104 5))"});
    ASSERT_EQ(r.errors.size(), 1u);
    EXPECT_EQ(r.output, "1\n");
    EXPECT_EQ(modassign_frames(), 0);
}

// Names assigned before a failing one keep their new values.
TEST_F(ModAssign, StrandFailingOnTheSecondName) {
    HarnessRun r = harness_run({u"A←1", u"B←'x'", u"(A B){⍺+⍵}←1", u"A", u"B"});
    ASSERT_EQ(r.errors.size(), 1u);
    EXPECT_EQ(r.errors[0].number, (uint32_t)EN_DOMAIN);
    EXPECT_EQ(r.output, "2\nx\n");
    EXPECT_EQ(modassign_frames(), 0);
}

// Strands of strands: each inner strand takes its item of the value, a single item serving
// every name; a value of the wrong length changes nothing and leaves no frame.
TEST_F(ModAssign, NestedStrands) {
    const struct {
        std::vector<std::u16string> lines;
        const char *shown;
        uint32_t error;
    } cases[] = {
        {{u"A←B←C←0", u"((A B) C)+←1 2", u"A,B,C"}, "1 1 2\n", 0},
        {{u"A←B←C←0", u"((A B) C)+←(10 20) 30", u"A,B,C"}, "10 20 30\n", 0},
        {{u"A←B←C←D←0", u"((A B)(C D))×←0", u"A←1", u"((A B)(C D))+←2 3", u"A,B,C,D"},
         "3 2 3 3\n", 0},
        {{u"A←B←C←0", u"((A B) C)+←1 2 3", u"A,B,C"}, "0 0 0\n", EN_LENGTH},
        {{u"A←B←C←0", u"((A B) C)+←(1 2 3) 4", u"C"}, "0\n", EN_LENGTH},
    };
    for (const auto &c : cases) {
        HarnessRun r = harness_run(c.lines);
        std::string text(c.lines[1].begin(), c.lines[1].end());
        EXPECT_EQ(r.output, c.shown) << text;
        ASSERT_EQ(r.errors.size(), c.error ? 1u : 0u) << text;
        if (c.error) {
            EXPECT_EQ(r.errors[0].number, c.error) << text;
        }
        EXPECT_EQ(modassign_frames(), 0) << text;
    }
}

TEST_F(ModAssign, Errors) {
    struct Case {
        std::vector<std::u16string> lines;
        uint32_t number;
        int32_t detail;
        int32_t line;
    } cases[] = {
        {{u"+←1"}, EN_SYNTAX, MAD_NO_TARGET, MAL_NO_TARGET},
        {{u"A←1", u"A+←+"}, EN_SYNTAX, 0, 0},
        {{u"B+←1"}, EN_VALUE, 0, MAL_NO_VALUE},
        {{u"A←B←0", u"(A B)+←1 2 3"}, EN_LENGTH, 0, MAL_STRAND_LENGTH},
        {{u"A←B←0", u"(A B)+←2 2⍴1"}, EN_RANK, 0, MAL_STRAND_RANK},
        {{u"f←+/", u"f←3"}, EN_SYNTAX, 0, 0},  // the name's class, not a missing target
        {{u"A←'abc'", u"(1↑A)+←1"}, EN_DOMAIN, 0, 0},
        {{u"(⊃⎕PW)+←40000"}, EN_DOMAIN, 0, 0},
    };
    std::string pw = harness_run({u"⎕PW"}).output;
    for (const Case &c : cases) {
        HarnessRun r = harness_run(c.lines);
        std::string text(c.lines.back().begin(), c.lines.back().end());
        ASSERT_EQ(r.errors.size(), 1u) << text;
        EXPECT_EQ(r.errors[0].number, c.number) << text;
        if (c.line) {
            EXPECT_EQ(r.errors[0].source, "op") << text;
            EXPECT_EQ(r.errors[0].line, c.line) << text;
            EXPECT_EQ(r.errors[0].detail, c.detail) << text;
        }
        EXPECT_EQ(modassign_frames(), 0) << text;
    }
    HarnessRun r = harness_run({u"⎕PW"});
    EXPECT_EQ(r.output, pw) << "a refused value leaves ⎕PW as it was";
}

// The frame: subtype 58, 20 words, 7 counted slots, a space frame below; states that only
// finish remove both.
TEST_F(ModAssign, FinishingStates) {
    for (Word state : {7, 25, 29, 35, 39, 45, 49, 53, 100}) {
        Word base = reg_ctx.frame_list;
        ns_push_frame();
        Word *f = frame_push(OP_MODASSIGN_CODE, OP_MODASSIGN_WORDS - 5, OP_MODASSIGN_SLOTS);
        EXPECT_EQ(f[2] & 0xFFFF, OP_TAG_MODASSIGN);
        EXPECT_EQ(ws_block_words(f), OP_MODASSIGN_WORDS);
        Word v = ws_word(testheap_int_array(ET_INT32, {5}, {-1}));
        f = pi_top_frame();
        f[MAW_VALUE] = v;
        f[MAW_STATE] = state;
        f[MAW_FLAG] = 1;
        op_modified_assign(1);
        EXPECT_EQ(reg_ctx.frame_list, base) << state;
        EXPECT_EQ(Rslt(), v) << state;
        slot_release(&Rslt());
    }
}

// A property as a name's value is read through its get accessor: one without accessors is
// SYNTAX ERROR, and the modified assignment's frames go with the error.
TEST_F(ModAssign, PropertyWithoutAccessorIsRefused) {
    HarnessRun r = harness_run({u"P←1"});
    Word *p = harness_symbol(u"P");
    Word old = p[SYM_VALUE];
    p[SYM_VALUE] = ws_word(oo_property_new(0));
    r = harness_run({u"P+←1"});
    ASSERT_EQ(r.errors.size(), 1u);
    EXPECT_EQ(r.errors[0].number, (uint32_t)EN_SYNTAX);
    EXPECT_EQ(modassign_frames(), 0);
    p = harness_symbol(u"P");
    Word made = p[SYM_VALUE];
    p[SYM_VALUE] = old;
    slot_release(&made);
}

}  // namespace
