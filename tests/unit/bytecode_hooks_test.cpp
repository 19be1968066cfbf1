// Hooks of a namespace that misbehave: an error in a hook, an answer of another form, a hook
// that erases or redefines the function being compiled or the hooks' own space, a hook that
// asks for a compilation. Each compilation ends (with the name undefined where the hooks told
// nothing), no compilation is left busy, and the workspace holds nothing it should not.
#include <gtest/gtest.h>

#include <string>

#include "bytecode_fixture.h"
#include "harness.h"

namespace {

struct BytecodeHooks : BytecodeFixture {};

TEST_F(BytecodeHooks, MisbehavingHooksLeaveNothingBehind) {
    const struct {
        const char16_t *hook;
        const char *compiled;  // 1(400⌶)'f' afterwards
        const char *result;    // f 1 afterwards
    } cases[] = {
        {u"h.quadNC←{÷0}", "0\n", "2\n"},
        {u"z←⎕FX 'r←h.quadNC x' 'r←÷0'", "0\n", "2\n"},
        {u"h.quadNC←{'abc'}", "0\n", "2\n"},
        {u"h.quadNC←{⍬}", "0\n", "2\n"},
        {u"h.quadNC←{#.⎕NC ⍵} ⋄ h.getValue←{÷0}", "1\n", "2\n"},
        {u"h.quadNC←{#.⎕NC ⍵} ⋄ h.getValue←{⊂⊂⍳3}", "1\n", "2\n"},
        {u"h.quadNC←{#.⎕NC ⍵} ⋄ h.getValue←{10}", "1\n", "11\n"},
        {u"h.quadNC←{#.z←⎕EX 'h' ⋄ #.⎕NC ⍵}", "1\n", "2\n"},
        {u"h.quadNC←{#.f←{⍵×3} ⋄ #.⎕NC ⍵}", "0\n", "3\n"},
        {u"h.quadNC←{#.c←2(400⌶)'f' ⋄ #.⎕NC ⍵}", "1\n", "2\n"},
    };
    for (size_t k = 0; k < sizeof cases / sizeof cases[0]; k++) {
        SCOPED_TRACE(k);
        HarnessRun r = harness_run({u"z←⎕EX 'f' 'h'", u"h←⎕NS ''", u"k←1", u"f←{k+⍵}", cases[k].hook,
                                    u"z←h(400⌶)'f'"});
        EXPECT_TRUE(r.errors.empty() || r.errors[0].number == 11u);
        EXPECT_FALSE(bc_busy);
        EXPECT_EQ(bc_arena_blocks(), 0);
        r = harness_run({u"1(400⌶)'f'", u"f 1"});
        EXPECT_TRUE(r.errors.empty());
        EXPECT_EQ(r.output, std::string(cases[k].compiled) + cases[k].result);
    }
}

// An error in a hook leaves the statement that asked for the compilation as it was: its
// function applies to the diagnostics, its assignment takes them.
TEST_F(BytecodeHooks, AnErrorInAHookLeavesTheAskingStatementWhole) {
    HarnessRun r = harness_run({u"h←⎕NS ''", u"h.quadNC←{÷0}", u"k←1", u"f←{k+⍵}", u"g←{k+⍵}",
                                u"⍴h(400⌶)'f'", u"z←h(400⌶)'g'", u"⍴z"});
    ASSERT_EQ(r.errors.size(), 2u);
    EXPECT_EQ(r.errors[0].number, 11u);
    EXPECT_EQ(r.output, "1 4\n1 4\n");
}

}  // namespace
