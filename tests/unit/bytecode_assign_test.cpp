// Selective and indexed assignment and functions with an axis in compiled code: the values
// they give, the errors they raise, and a sound workspace after each (the reference records,
// and the symbols a local's reference is made of, all go again).
#include <gtest/gtest.h>

#include <string>

#include "bytecode/bc.h"
#include "casetable.h"
#include "census.h"
#include "core/defn.h"
#include "core/dfn/dfn.h"
#include "core/parseint.h"
#include "err.h"
#include "harness.h"
#include "names/symtab.h"

namespace {

struct BytecodeAssign : ::testing::Test {
    void SetUp() override {
        harness_begin();
        HarnessRun r = harness_run({
            u"⎕FX 'r←twice x' 'r←2×x'",
            u"⎕FX 'r←ix x;v' 'v←⍳5' 'v[x]←0' 'r←v'",
            u"⎕FX 'r←ixm x;m' 'm←3 3⍴⍳9' 'm[x;2]+←10' 'r←m'",
            u"⎕FX 'r←calls x;v' 'v←⍳5' 'v[x]←twice x' 'r←v'",
            u"⎕FX 'r←glob x' 'G[x]←0' 'r←G'",
            u"take←{v←⍳5 ⋄ (2↑v)←⍵ ⋄ v}",
            u"pick←{v←(1 2)(3 4) ⋄ (⊃¨v)←⍵ ⋄ v}",
            u"mod←{v←⍳3 ⋄ v[⍵]{⍺,⍵}←⊂'ab' ⋄ v}",
            u"red←{+/[⍺]⍵}",
            u"cat←{⍵,[⍺]⍵}",
            u"G←⍳4",
        });
        EXPECT_TRUE(r.errors.empty());
        for (const char16_t *name : {u"ix", u"ixm", u"calls", u"glob", u"take", u"pick", u"mod",
                                     u"red", u"cat"}) {
            harness_run({u"z←2(400⌶)'" + std::u16string(name) + u"'"});
            Word *s = harness_symbol(name);
            EXPECT_NE(s ? bc_code_of(s[SYM_VALUE]) : 0, 0);
        }
    }
    void TearDown() override {
        EXPECT_FALSE(bc_busy);
        EXPECT_EQ(bc_arena_blocks(), 0);
        EXPECT_EQ(census_faults(), 0);
        harness_end();
    }
};

TEST_F(BytecodeAssign, CompiledSelectionsGiveTheirValues) {
    const Shown cases[] = {
        {u"ix 2", "1 0 3 4 5\n"},
        {u"ix 2 2⍴1", "0 2 3 4 5\n"},
        {u"ixm 1 1", "1 22 3\n4  5 6\n7  8 9\n"},
        {u"calls 3", "1 2 6 4 5\n"},
        {u"glob 2", "1 0 3 4\n"},
        {u"G", "1 0 3 4\n"},
        {u"take 8 9", "8 9 3 4 5\n"},
        {u"pick 8 9", " 8 2  9 4 \n"},
        {u"mod 2", "1  2 ab  3\n"},
        {u"1 red 2 3⍴⍳6", "5 7 9\n"},
        {u"0.5 cat 1 2", "1 2\n1 2\n"},
    };
    expect_shown(cases);
}

// An error inside the assignment leaves a global as it was; nothing of the reference stays.
TEST_F(BytecodeAssign, CompiledSelectionsFailAsInterpreted) {
    const ErrCase cases[] = {
        {u"ix 9", EN_INDEX, 0},
        {u"ix 'a'", EN_DOMAIN, 0},
        {u"ixm 4", EN_INDEX, 0},
        {u"glob 0", EN_INDEX, 0},
        {u"take 1 2 3", EN_LENGTH, 0},
        {u"pick 1 2 3", EN_LENGTH, 0},
        {u"mod 4", EN_INDEX, 0},
        {u"3 red 2 3⍴⍳6", EN_INDEX, 0},
        {u"3 cat 1 2", EN_INDEX, 0},
    };
    expect_errors(cases);
    HarnessRun r = harness_run({u"G"});
    EXPECT_EQ(r.output, "1 2 3 4\n");
}

}  // namespace
