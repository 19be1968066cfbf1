// Error trapping: the checks of ⎕TRAP's setter (error, source and line), and the search of the
// trap tables for interrupts, which APL code cannot raise: the search is called directly on a
// state indicator left by an untrapped error.
#include <gtest/gtest.h>

#include <string>

#include "census.h"
#include "census_test.h"
#include "core/trap.h"
#include "harness.h"
#include "memory/walks/wscheck.h"

namespace {

struct Trap : CensusLines {};

TEST_F(Trap, SetterChecks) {
    struct Case {
        const char16_t *line;
        uint32_t number;
        const char *source;
        int32_t at;
    };
    const Case cases[] = {
        {u"⎕TRAP←⊂(32768 'N')", EN_DOMAIN, nullptr, 0},  // the conversion's
        {u"⎕TRAP←⊂(2.5 'N')", EN_DOMAIN, nullptr, 0},
        {u"⎕TRAP←⊂(¯1 'N')", EN_DOMAIN, "trap", TL_NEGATIVE},
        {u"⎕TRAP←5", EN_DOMAIN, "trap", TL_NOT_TABLE},
        {u"⎕TRAP←2 2⍴⊂(11 'N')", EN_RANK, "trap", TL_RANK},
        {u"⎕TRAP←⊂(11 'N' 'x')", EN_LENGTH, "trap", TL_ACTION_LENGTH},
        {u"⎕TRAP←⊂(11 'E')", EN_LENGTH, "trap", TL_ACTION_LENGTH},
        {u"⎕TRAP←⊂(11 'N' 'x' 'y')", EN_LENGTH, "trap", TL_ENTRY_LENGTH},
        {u"⎕TRAP←⊂⊂(11 'N')", EN_LENGTH, "trap", TL_ENTRY_LENGTH},
        {u"⎕TRAP←⊂('ab' 'N')", EN_DOMAIN, "trap", TL_NUMBERS},
        {u"⎕TRAP←⊂((2 2⍴1) 'N')", EN_RANK, "trap", TL_NUMBERS_RANK},
        {u"⎕TRAP←⊂(11 'NN')", EN_RANK, "trap", TL_ACTION_RANK},
        {u"⎕TRAP←⊂(11 'Q')", EN_DOMAIN, "trap", TL_ACTION},
        {u"⎕TRAP←⊂(11 1 'x')", EN_DOMAIN, "trap", TL_ACTION},
        {u"⎕TRAP←⊂(11 'E' 5)", EN_DOMAIN, "trap", TL_EXPRESSION},
        {u"⎕TRAP←⊂(11 'E' (2 2⍴'a'))", EN_RANK, "trap", TL_EXPRESSION_RANK},
        {u"⎕TRAP←⊂(11 ':' (2⍴1))", EN_DOMAIN, "ctrl", TL_INTERNAL},
    };
    harness_run({u"⎕TRAP←⊂(7 'S')"});
    for (const Case &c : cases) {
        HarnessError e = harness_error(c.line);
        EXPECT_EQ(e.number, c.number) << std::string(c.line, c.line + 1);
        if (c.source) {
            EXPECT_EQ(e.source, c.source);
            EXPECT_EQ(e.line, c.at);
        }
    }
    // Every failure leaves the old table.
    EXPECT_EQ(harness_run({u"⎕TRAP"}).output, "  7 S \n");
    harness_run({u"⎕TRAP←⍬"});
}

// The search on the state indicator the lines leave (their last error untrapped): the action
// chosen for each error number, 0 for none.
static int search(uint32_t en) {
    TrapHit hit{};
    roots_link(&hit.expression);
    int action = trap_match_frames(en, &hit) ? hit.action : 0;
    slot_release(&hit.expression.value);
    roots_unlink(&hit.expression);
    return action;
}

TEST_F(Trap, ZeroCatchesBelowAThousand) {
    harness_run({u"⎕TRAP←⊂(0 'E' '1')"});
    for (uint32_t en : {1u, 11u, 999u}) EXPECT_EQ(search(en), 'E') << en;
    for (uint32_t en : {1002u, 1003u}) EXPECT_EQ(search(en), 0) << en;
    harness_run({u"⎕TRAP←⍬"});
}

TEST_F(Trap, NextGoesOutwardsAndStopEndsTheSearch) {
    // h's table under f's under g's; g's error is left untrapped, so g stays suspended.
    struct Case {
        const char16_t *f_action;
        uint32_t en;
        int action;
    };
    const Case cases[] = {
        {u"S", 1003, 0},    // g's 1000 N goes on to f's 1003 S, which stops
        {u"N", 1003, 'E'},  // both go on, to h's 1003 E
        {u"S", 1006, 0},    // g's N, f's 1003 does not list it, h neither
        {u"S", 11, 0},      // no table lists it
    };
    for (const Case &c : cases) {
        std::u16string f = u"⎕FX 'f;⎕TRAP' '⎕TRAP←⊂(1003 ''" + std::u16string(c.f_action) + u"'')' 'g'";
        harness_run({u"⎕FX 'h;⎕TRAP' '⎕TRAP←⊂(1003 ''E'' ''1'')' 'f'", f,
                     u"⎕FX 'g;⎕TRAP' '⎕TRAP←⊂(1000 ''N'')' '÷0'", u"h"});
        EXPECT_EQ(search(c.en), c.action) << c.en;
        harness_run({u"→", u"→", u"→"});
    }
}

TEST_F(Trap, TrapLevelsGoWithTheirStructure) {
    // The error inside the handler, after :Leave and after :EndTrap is not caught by the level.
    HarnessRun r = harness_run({
        u"⎕FX 'r←f x' ':Trap 11' 'r←÷x' ':Else' 'r←÷0' ':EndTrap'",
        u"f 0",
        u"→",
        u"⎕FX 'r←g' ':For i :In ⍳2' ':Trap 11' ':Leave' ':EndTrap' ':EndFor' 'r←÷0'",
        u"g",
        u"→",
        u"⍴⎕TRAP",
    });
    ASSERT_EQ(r.errors.size(), 2u);
    EXPECT_EQ(r.errors[0].input, 1u);
    EXPECT_EQ(r.errors[1].input, 4u);
    EXPECT_EQ(r.output, "f\ng\n0\n");
}

// A :Trap's error numbers are read through an accessor on the right-argument register, which
// still holds them while the level's table is allocated: the reader is closed first, so that the
// heap shifted at every allocation moves no cursor of a reader that has returned (the shift
// wrote into the machine stack: a stack underflow under the sanitizer, a crash at random
// otherwise).
TEST_F(Trap, LevelsOpenAcrossAMovingHeap) {
    harness_run({u"⎕FX 'r←t n' 'r←0' ':For i :In ⍳n' ':Trap 11 5' 'r+←÷i-i' ':Else' 'r+←i' ':EndTrap' ':EndFor'"});
    uint64_t moves;
    HarnessRun r = harness_run_shifted({u"t 20", u"{11 5::⍵ ⋄ ÷0}3"}, &moves);
    EXPECT_TRUE(r.errors.empty());
    EXPECT_EQ(r.output, "210\n3\n");
    EXPECT_GT(moves, 20u) << "the heap moved while the levels opened";
    EXPECT_EQ(ws_check_guarded(), 0);
}

}  // namespace
