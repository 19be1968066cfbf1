// Indexed and selective assignment: the store keeps an unshared block, a failed store leaves
// every item as it was, index and value conform by the unit-axis rule, and the transcripts of
// the store's edges through the evaluator.
#include <gtest/gtest.h>

#include <initializer_list>
#include <string>
#include <vector>

#include "census.h"
#include "census_test.h"
#include "core/parseint.h"
#include "harness.h"
#include "memory/pockutil.h"
#include "memory/walks/wscheck.h"
#include "names/iass.h"
#include "names/symtab.h"
#include "testheap.h"

namespace {

struct Iass2 : CensusLines {};

// After the setup, each store leaves A in the block it had, unshared; A then shows shown.
static void expect_stores_in_place(std::initializer_list<const char16_t *> setup,
                                   std::initializer_list<const char16_t *> stores, const char *shown) {
    HarnessRun r = harness_run(std::vector<std::u16string>(setup.begin(), setup.end()));
    ASSERT_TRUE(r.errors.empty());
    Word *a = harness_symbol(u"A");
    Word before = a[SYM_VALUE];
    for (const char16_t *line : stores) {
        r = harness_run({line});
        ASSERT_TRUE(r.errors.empty());
        EXPECT_EQ(a[SYM_VALUE], before) << std::u16string(line).size();
    }
    EXPECT_EQ(ws_ptr(before)[1], 1);
    r = harness_run({u"A"});
    EXPECT_EQ(r.output, shown);
}

// A shared value is copied by the store: the other name B keeps its items (shown: B, then A).
static void expect_shared_copied(const char16_t *store, const char16_t *show, const char *shown) {
    HarnessRun r = harness_run({u"B←A", store, show});
    EXPECT_EQ(r.output, shown);
    EXPECT_NE(harness_symbol(u"A")[SYM_VALUE], harness_symbol(u"B")[SYM_VALUE]);
}

// An unshared int32 vector stored into by A[5]←0 stays the same block.
TEST_F(Iass2, StoreKeepsItsBlock) {
    HarnessRun r = harness_run({u"A←⍳10", u"A[2]←2+A[2]", u"A[3]←100000"});
    ASSERT_TRUE(r.errors.empty());
    ASSERT_EQ(ws_elem_type(ws_ptr(harness_symbol(u"A")[SYM_VALUE])), ET_INT32);
    expect_stores_in_place({}, {u"A[5]←0", u"A[7 8]←70 80"}, "1 4 100000 4 0 6 70 80 9 10\n");
    expect_shared_copied(u"A[1]←100", u"B[1] ⋄ A[1]", "1\n100\n");
}

// A pick or a one-path reach into a nested variable that alone holds its array changes that
// array in place (a loop of (i⊃V)←X took time growing with the square of V's length); a shared
// one is copied, and a path that fails changes nothing.
TEST_F(Iass2, PickStoreKeepsItsBlock) {
    expect_stores_in_place({u"A←(1 2)(3 4)(5 6)"},
                           {u"(2⊃A)←'xy'", u"((3 1)⊃A)←9", u"A[⊂1 2]←7", u"i←3 ⋄ (i⊃A),←8"},
                           " 1 7  xy  9 6 8 \n");
    expect_shared_copied(u"(1⊃A)←0", u"B ⋄ A", " 1 7  xy  9 6 8 \n0  xy  9 6 8 \n");
    HarnessRun r = harness_run({u"C←(1 2)(3 4)", u"(2 9⊃C)←0", u"C"});
    ASSERT_EQ(r.errors.size(), 1u);
    EXPECT_EQ(r.errors[0].number, EN_INDEX);
    EXPECT_EQ(r.output, " 1 2  3 4 \n");
}

// A store that fails at any position leaves every item as it was, in place or copied.
TEST_F(Iass2, FailedStoreChangesNothing) {
    struct {
        std::u16string setup, store;
        uint32_t number;
        const char *after;
    } cases[] = {
        {u"A←⍳5", u"A[1 2 99]←0", EN_INDEX, "1 2 3 4 5\n"},
        {u"A←⍳5", u"A[1 2 99]←0.5", EN_INDEX, "1 2 3 4 5\n"},   // a widening copy
        {u"A←⍳5", u"A[1 2 99]←'x'", EN_INDEX, "1 2 3 4 5\n"},   // a nested copy
        {u"A←⍳5", u"A[1 2]←1 2 3", EN_LENGTH, "1 2 3 4 5\n"},
        {u"A←2 2⍴⍳4", u"A[1 2;1]←9 8 7", EN_LENGTH, "1 2\n3 4\n"},
        {u"A←(1 2)(3 4)", u"(2 9⊃A)←0", EN_INDEX, " 1 2  3 4 \n"},
        {u"A←(1 2)(3 4)", u"(3⊃A)←0", EN_INDEX, " 1 2  3 4 \n"},
        {u"A←⍳5", u"(9↑A)←⍳8", EN_LENGTH, "1 2 3 4 5\n"},
    };
    for (auto &c : cases) {
        HarnessRun r = harness_run({c.setup, c.store, u"A"});
        ASSERT_EQ(r.errors.size(), 1u) << std::string(c.store.begin(), c.store.end());
        EXPECT_EQ(r.errors[0].number, c.number);
        EXPECT_EQ(r.output, c.after) << std::string(c.store.begin(), c.store.end());
    }
}

// assign_conform: shapes equal once unit axes are dropped from both.
TEST_F(Iass2, Conform) {
    struct {
        std::vector<Word> index, value;
        int32_t line;  // 0: conforms
    } cases[] = {
        {{1, 3}, {3, 1}, 0},
        {{1, 3}, {3}, 0},
        {{3}, {1, 1, 3}, 0},
        {{2, 3}, {2, 3}, 0},
        {{2, 3}, {3, 2}, IASS_LINE_CONFORM},
        {{2, 3}, {3}, IASS_LINE_CONFORM_REST},
        {{3}, {2, 3}, IASS_LINE_CONFORM_REST},
        {{0}, {0}, 0},
        {{1}, {0}, IASS_LINE_CONFORM_REST},
    };
    for (auto &c : cases) {
        Word ni = 1, nv = 1;
        for (Word l : c.index) ni *= l;
        for (Word l : c.value) nv *= l;
        Held ix(ws_alloc_array(ET_INT64, (int)c.index.size(), ni));
        Held v(ws_alloc_array(ET_INT64, (int)c.value.size(), nv));
        for (size_t k = 0; k < c.index.size(); k++) ix.array()[3 + k] = c.index[k];
        for (size_t k = 0; k < c.value.size(); k++) v.array()[3 + k] = c.value[k];
        AplErr e = apl_catch([&] { assign_conform(ix.array(), v.array()); });
        EXPECT_EQ(e.raised, c.line != 0);
        if (e.raised) {
            EXPECT_EQ(e.number, EN_LENGTH);
            EXPECT_EQ(e.line, c.line);
        }
    }
}

// Stores by position type and item width: typed stores (V of the result type or widened to
// it first) and the accessor's stores beside them give the same items and types.
TEST_F(Iass2, StoresByType) {
    struct {
        std::u16string setup, store;
        const char *after;
        int type;
    } cases[] = {
        {u"A←⍳1000", u"A[1000 1]←7 8", "8 2 3 999 7\n", ET_INT16},       // int16 positions
        {u"A←⍳1000", u"A[999 999 1]←5 6 9", "9 2 3 6 1000\n", ET_INT16},  // the last wins
        {u"A←⍳1000", u"A[2 3 4]←0", "1 0 0 999 1000\n", ET_INT16},              // one item for all
        {u"A←⍳1000", u"A[1]←100000", "100000 2 3 999 1000\n", ET_INT32},       // widened copy
        {u"A←⍳70000", u"A[70000 2]←1 1000", "1 1000 3 69999 1\n", ET_INT32},
        {u"A←⍳1000", u"A[3 1]←2.5 ¯1", "¯1 2 2.5 999 1000\n", ET_DOUBLE},
        {u"A←1000⍴0.5", u"A[1 1000]←3 1000", "3 0.5 0.5 0.5 1000\n", ET_DOUBLE},  // int V widened
        {u"A←1000⍴1J2", u"A[2]←3J4", "1J2 3J4 1J2 1J2 1J2\n", ET_COMPLEX},
        {u"A←1000⍴'ab'", u"A[1000 1]←'ΔΩ'", "ΩbaaΔ\n", ET_CHAR16},         // chars widened
        {u"A←1000⍴0=1", u"A[1000 2]←1 1=1 1", "0 1 0 0 1\n", ET_BOOL},     // Boolean: bit stores
        {u"A←1000⍴1 0", u"A[1000]←7", "1 0 1 1 7\n", ET_INT8},
        {u"A←⍳1000", u"A[1 1000]←'x' 1", "x 2 3 999 1\n", ET_POINTER},      // nested: item stores
        {u"A←⍳5", u"(7↑A)←⍳7", "1 2 3 4 5\n", ET_INT8},                   // fill positions 0
    };
    for (auto &c : cases) {
        HarnessRun r = harness_run({c.setup, c.store, u"(3↑A),¯2↑A"});
        std::string text(c.store.begin(), c.store.end());
        ASSERT_TRUE(r.errors.empty()) << text;
        EXPECT_EQ(r.output, c.after) << text;
        EXPECT_EQ(ws_elem_type(ws_ptr(harness_symbol(u"A")[SYM_VALUE])), c.type) << text;
    }
}

// The result types of a store, read from the merge table and seen through the evaluator.
TEST_F(Iass2, MergeTypes) {
    EXPECT_EQ(AssignMergeTable[ET_CHARAV][ET_CHARAV], ET_CHAR32);
    EXPECT_EQ(AssignMergeTable[ET_INT64][ET_DOUBLE], ET_DOUBLE);
    EXPECT_EQ(AssignMergeTable[ET_DOUBLE][ET_INT64], ET_DOUBLE);
    EXPECT_EQ(AssignMergeTable[ET_CHAR8][ET_INT8], ET_POINTER);
    for (int t = 0; t < ET_COUNT; t++) EXPECT_EQ(AssignMergeTable[ET_POINTER][t], ET_POINTER);
    struct {
        std::u16string store;
        int type;
    } cases[] = {
        {u"A[2]←7", ET_INT8},          // fits: the block's own type
        {u"A[2]←1000", ET_INT16},
        {u"A[2]←0.5", ET_DOUBLE},
        {u"A[2]←'x'", ET_POINTER},
        {u"A[2]←⊂1 2", ET_POINTER},
    };
    for (auto &c : cases) {
        HarnessRun r = harness_run({u"A←1 2 3", c.store});
        ASSERT_TRUE(r.errors.empty());
        EXPECT_EQ(ws_elem_type(ws_ptr(harness_symbol(u"A")[SYM_VALUE])), c.type)
            << std::string(c.store.begin(), c.store.end());
    }
}

// Selective assignment through take and drop under a heap shifted at every allocation: the
// target's symbol is held while its record is allocated, and every root that holds the record
// counts for it (the check counts roots as slots).
// Each item of a selection through ¨ gets a record of its own made from the record the each
// frame holds: read through a root, since the frame moves with the allocation (a crash).
TEST_F(Iass2, EachSelectionsAcrossAMovingHeap) {
    census_expect_same_when_shifted({u"v←(1 2)(3 4) ⋄ (⊃¨v)←8 9 ⋄ v", u"w←'ab' 'cd' 'ef' ⋄ (⊃¨w)←'XYZ' ⋄ w",
                                     u"⎕FX 'r←es x;v' 'v←(1 2)(3 4)' '(⊃¨v)←x' 'r←v'", u"es 8 9", u"es 7"});
}

// A selection through ¨ that gives several positions per item stores nested groups of paths:
// the store reads each group's kind after making V's item, which may move the group (a stale
// read took a group of paths for one path: DOMAIN ERROR).
TEST_F(Iass2, EachSelectionGroupsAcrossAMovingHeap) {
    census_expect_same_when_shifted({u"W←'abc' 'def' ⋄ (1↑¨W)←'XY' ⋄ W", u"(1 2↑¨W)←'KL' ⋄ W",
                                     u"(1↓¨W)←'PQ' ⋄ W", u"(¯2↑¨W)←'uv' 'wz' ⋄ W"});
    EXPECT_EQ(harness_run({u"W"}).output, " Kuv  Lwz \n");
}

TEST_F(Iass2, SelectionsAcrossAMovingHeap) {
    uint64_t moves;
    HarnessRun r = harness_run_shifted({u"V←'abcde' ⋄ (¯2↑V)←'XY' ⋄ V", u"(2↑V)←'pq' ⋄ V", u"(1↓V)←'1234' ⋄ V",
                                        u"M←2 3⍴⍳6 ⋄ (¯1 ¯2↑M)←0 ⋄ M"},
                                       &moves);
    EXPECT_TRUE(r.errors.empty()) << r.errors.size();
    EXPECT_EQ(r.output, "abcXY\npqcXY\np1234\n1 2 3\n4 0 0\n");
    EXPECT_GT(moves, 20u) << "the heap moved while the targets were stored";
    EXPECT_EQ(ws_check_guarded(), 0);
}

// Pick paths under a heap shifted at every allocation: each level on the way is made private
// in a root of its own and the path's slots are found again from the top after it (a slot
// inside a level moved with it).
TEST_F(Iass2, PickPathsAcrossAMovingHeap) {
    const std::vector<std::u16string> lines = {
        u"A←(1 2)(3 4) ⋄ B←A ⋄ (2 1⊃A)←'x' ⋄ A B", u"C←(1 (2 3))(4 5) ⋄ D←C ⋄ (1 2 2⊃C)←9 ⋄ C",
        u"(1 2 1⊃C)←0.5 ⋄ C", u"(2⊃C)←⊂'ab' ⋄ C", u"E←((1 2)(3 4))5 ⋄ (1 2 1⊃E)←'z' ⋄ E D"};
    census_expect_same_when_shifted(lines);
    EXPECT_NE(harness_run({u"A"}).output.find(" x 4 "), std::string::npos);
}

}  // namespace
