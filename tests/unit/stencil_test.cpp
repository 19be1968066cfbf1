// The stencil operator: operand recognition on the dfn's tokens, the kernels against the
// general model (the same operand spelt so that it is not recognised), result types, the
// enclose gather across compactions, and the threshold rule of the weighted comparisons.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/tokens/tokens.h"
#include "census_test.h"
#include "harness.h"
#include "memory/walks/wscheck.h"
#include "names/functions/rundfn.h"
#include "names/symtab.h"
#include "operators/stencil.h"

namespace {

struct Stencil : CensusLines {
    static std::string shown(const std::vector<std::u16string> &lines) {
        HarnessRun r = harness_run(lines);
        for (const HarnessError &e : r.errors)
            ADD_FAILURE() << "error " << e.number << " " << e.source << " " << e.line;
        return r.output;
    }
    static StencilOperand recognised(const std::u16string &line) {
        HarnessRun r = harness_run({line});
        EXPECT_TRUE(r.errors.empty());
        Word *s = harness_symbol(u"f");
        EXPECT_NE(s, nullptr);
        return stencil_recognise(s[SYM_VALUE]);
    }
};

// A line for a failure message (the APL characters as their code points).
std::string shown_text(const std::u16string &s) {
    std::string out;
    for (char16_t c : s) out += c < 0x80 ? std::string(1, (char)c) : "<" + std::to_string((int)c) + ">";
    return out;
}

TEST_F(Stencil, RecognisesFormsTokenForToken) {
    harness_run({u"w←3 3⍴1", u"n←3", u"g←{⍵}", u"w3←2 3 3⍴1"});
    struct {
        std::u16string line;
        int route, detail;  // detail: the gather form or the weighted form
    } cases[] = {
        {u"f←{,⍵}", STR_GATHER, TK_COMMA},
        {u"f←{⊂⍵}", STR_GATHER, TK_ENCLOSE},
        {u"f←{⊢⍵}", STR_GATHER, TK_RIGHT},
        {u"f←{ ⊂ ⍵ }", STR_GATHER, TK_ENCLOSE},
        {u"f←{+/,⍵}", STR_BOX_SUM, 0},
        {u"f←{∨/,⍵}", STR_BOOL_OR, 0},
        {u"f←{∧/,⍵}", STR_BOOL_AND, 0},
        {u"f←{=/,⍵}", STR_BOOL_EQUAL, 0},
        {u"f←{≠/,⍵}", STR_BOOL_NOT_EQUAL, 0},
        {u"f←{+/,w×⍵}", STR_WEIGHTED, 1},
        {u"f←{+/ , w × ⍵}", STR_WEIGHTED, 1},
        {u"f←{n<+/,w×⍵}", STR_WEIGHTED, 2},
        {u"f←{3=+/,w×⍵}", STR_WEIGHTED, 3},
        {u"f←{+/⍪w3×⍤2⊢⍵}", STR_WEIGHTED, 4},
        {u"f←{n≥+/⍪w3×⍤2⊢⍵}", STR_WEIGHTED, 5},
        {u"f←{0≠+/⍪w3×⍤2⊢⍵}", STR_WEIGHTED, 6},
        // Not recognised: parentheses, a second statement, other ranks, names that are no
        // variables holding arrays, a comparison with no threshold or a function in front.
        {u"f←{+/,(w×⍵)}", STR_GENERAL, 0},
        {u"f←{(+/,w×⍵)}", STR_GENERAL, 0},
        {u"f←{(+/,⍵)}", STR_GENERAL, 0},
        {u"f←{a←1 ⋄ +/,w×⍵}", STR_GENERAL, 0},
        {u"f←{+/⍪w×⍤1⊢⍵}", STR_GENERAL, 0},
        {u"f←{+/,undefined×⍵}", STR_GENERAL, 0},
        {u"f←{+/,g×⍵}", STR_GENERAL, 0},
        {u"f←{-/,⍵}", STR_GENERAL, 0},
        {u"f←{+/,⍺}", STR_GENERAL, 0},
        {u"f←{1+3=+/,w×⍵}", STR_GENERAL, 0},
        {u"f←{=+/,w×⍵}", STR_GENERAL, 0},
        {u"f←{⍵:⊂⍵ ⋄ 0}", STR_GENERAL, 0},
        {u"f←{⍵}", STR_GENERAL, 0},
        {u"f←{⊂⍵}{⍺⍺ ⍵}", STR_GENERAL, 0},
    };
    for (auto &c : cases) {
        StencilOperand op = recognised(c.line);
        EXPECT_EQ(op.route, c.route) << shown_text(c.line);
        if (c.route == STR_GATHER) {
            EXPECT_EQ(op.gather, c.detail) << shown_text(c.line);
        }
        if (c.route == STR_WEIGHTED) {
            EXPECT_EQ(op.form, c.detail) << shown_text(c.line);
        }
    }
    // The idiom {⍵} takes the plain gather; primitives take the general path.
    EXPECT_EQ(stencil_recognise(STENCIL_IDIOM_OMEGA).route, (int)STR_GATHER);
    EXPECT_EQ(stencil_recognise(STENCIL_IDIOM_OMEGA).gather, (int)TK_RIGHT);
    EXPECT_EQ(stencil_recognise(TK_ENCLOSE).route, (int)STR_GENERAL);
}

// Each kernel against the general model on the same operand spelt unrecognised, over element
// types, window sizes and shapes (Boolean column counts that are and are not multiples of 8).
TEST_F(Stencil, KernelsEqualTheModel) {
    const char16_t *const data[] = {
        u"x←1=?R C⍴2",              // Boolean
        u"x←¯50+?R C⍴100",           // int8
        u"x←¯3000+?R C⍴6000",        // int16
        u"x←¯300000000+?R C⍴600000000",  // int32
        u"x←0.5×¯50+?R C⍴100",       // double, integral sums only where exact halves add
    };
    const char16_t *const shapes[] = {u"R C←1 1", u"R C←3 3", u"R C←5 3", u"R C←7 7", u"R C←9 17", u"R C←8 16", u"R C←6 9"};
    struct Pair {
        const char16_t *fast, *slow;
    } forms[] = {
        {u"{,⍵}", u"{(,⍵)}"},
        {u"{⊢⍵}", u"{(⊢⍵)}"},
        {u"{⊂⍵}", u"{(⊂⍵)}"},
        {u"{+/,⍵}", u"{(+/,⍵)}"},
        {u"{∨/,⍵}", u"{(∨/,⍵)}"},
        {u"{∧/,⍵}", u"{(∧/,⍵)}"},
        {u"{=/,⍵}", u"{(=/,⍵)}"},
        {u"{≠/,⍵}", u"{(≠/,⍵)}"},
        {u"{+/,w×⍵}", u"{+/,(w×⍵)}"},
        {u"{2<+/,w×⍵}", u"{2<+/,(w×⍵)}"},
        {u"{t≥+/,w×⍵}", u"{t≥+/,(w×⍵)}"},
        {u"{0=+/,w×⍵}", u"{0=+/,(w×⍵)}"},
        {u"{+/⍪w3×⍤2⊢⍵}", u"{+/⍪(w3×⍤2⊢⍵)}"},
        {u"{1≠+/⍪w3×⍤2⊢⍵}", u"{1≠+/⍪(w3×⍤2⊢⍵)}"},
    };
    const char16_t *const sizes[] = {u"s←1 1", u"s←3 3", u"s←5 3", u"s←7 7", u"s←R C"};
    int compared = 0;
    for (const char16_t *shape : shapes) {
        for (const char16_t *d : data) {
            for (const char16_t *size : sizes) {
                std::string setup = shown_text(shape) + " " + shown_text(d) + " " + shown_text(size);
                harness_run({shape, d, size, u"w←¯2+?s⍴5", u"w3←¯2+?(3,s)⍴5", u"t←1"});
                std::string ok = shown({u"(s≤R C)∧.∧2|s"});
                if (ok != "1\n") continue;
                for (const Pair &f : forms) {
                    // ∧/ of large integers overflows its least common multiple, in both.
                    if (d != data[0] && f.fast[1] == u'∧') continue;
                    std::u16string line = u"(" + std::u16string(f.fast) + u"⌺s⊢x)≡" + f.slow + u"⌺s⊢x";
                    EXPECT_EQ(shown({line}), "1\n") << setup << " " << shown_text(line);
                    compared++;
                }
            }
        }
    }
    EXPECT_GT(compared, 500);
}

TEST_F(Stencil, ResultTypes) {
    struct {
        std::u16string line;
        std::string dr;
    } cases[] = {
        {u"x←4 4⍴1 2 ⋄ ⎕DR {+/,⍵}⌺3 3⊢x", "83\n"},
        {u"x←4 4⍴1 ⋄ ⎕DR {+/,⍵}⌺3 3⊢x", "83\n"},
        {u"x←4 4⍴100 ⋄ ⎕DR {+/,⍵}⌺3 3⊢x", "163\n"},
        {u"x←4 4⍴300000000 ⋄ ⎕DR {+/,⍵}⌺3 3⊢x", "645\n"},
        {u"w←3 3⍴0.5 ⋄ ⎕DR {+/,w×⍵}⌺3 3⊢4 4⍴2", "83\n"},
        {u"w←3 3⍴0.5 ⋄ ⎕DR {+/,w×⍵}⌺3 3⊢4 4⍴1", "645\n"},
    };
    for (auto &c : cases) EXPECT_EQ(shown({c.line}), c.dr) << shown_text(c.line);
    // ⎕DR squeezes its argument: the type of a Boolean matrix's sums over windows of 1 1 is
    // read from the variable.
    shown({u"r←{+/,⍵}⌺1 1⊢4 8⍴1 0"});
    EXPECT_EQ(ws_elem_type(ws_ptr(harness_symbol(u"r")[SYM_VALUE])), (int)ET_INT8);
}

// The enclose gather allocates one matrix per window: under the allocator's debug countdown
// the heap shifts between them, and the windows still come out right (the result and the
// argument are read again from their registers after every allocation).
TEST_F(Stencil, EncloseGatherAcrossCompactions) {
    harness_run({u"x←5 7⍴⍳35", u"e←{(⊂⍵)}⌺3 3⊢x"});
    Word start = ws_debug_countdown_start;
    uint64_t compactions = ws_compactions;
    ws_debug_flags |= 0x20;
    ws_debug_countdown = ws_debug_countdown_start = 7;
    HarnessRun r = harness_run({u"g←{⊂⍵}⌺3 3⊢x", u"g≡e", u"⍴g"});
    ws_debug_flags &= ~0x20u;
    ws_debug_countdown_start = start;
    EXPECT_TRUE(r.errors.empty());
    EXPECT_EQ(r.output, "1\n5 7\n");
    EXPECT_GT(ws_compactions, compactions + 10) << "the countdown shifted";
    EXPECT_EQ(ws_check_guarded(), 0);
}

// WS FULL part way through the enclose gather: the partly built result is released by the
// error trap, nothing is left behind (the fixture's census) and the heap checks.
TEST_F(Stencil, EncloseGatherWsFullLeavesNothing) {
    harness_run({u"x←1000 1000⍴100000+⍳9"});
    HarnessError e = harness_error(u"g←{⊂⍵}⌺3 3⊢x");
    EXPECT_EQ(e.number, 1u);
    EXPECT_EQ(ws_check_guarded(), 0);
    EXPECT_EQ(shown({u"+/,{+/,⍵}⌺3 3⊢3 3⍴⍳9"}), "245\n");
}

// A Boolean 5 × 5 matrix goes through the model that pads the columns to 8 and cuts the
// result back; an 8 × 16 one is summed directly. Both agree with the general model.
TEST_F(Stencil, BooleanColumnsPaddedByModel) {
    harness_run({u"a←5 5⍴1 0 0", u"b←8 16⍴1 0 0"});
    EXPECT_EQ(shown({u"⍴{+/,⍵}⌺3 3⊢a", u"⍴{+/,⍵}⌺3 3⊢b"}), "5 5\n8 16\n");
    EXPECT_EQ(shown({u"(({+/,⍵}⌺3 3⊢a)≡{(+/,⍵)}⌺3 3⊢a)∧({+/,⍵}⌺3 3⊢b)≡{(+/,⍵)}⌺3 3⊢b"}), "1\n");
    EXPECT_EQ(shown({u",{+/,⍵}⌺3 3⊢a"}), "2 2 2 2 2 2 3 3 3 2 2 3 3 3 2 2 3 3 3 2 2 2 2 2 2\n");
}

// The threshold rule under ⎕CT 1E¯14: exact integer sums take the kernel with an integral
// threshold; a double argument with a fractional threshold declines, threshold 0 does not;
// a threshold within ⎕CT of a whole sum compares equal, as the model says.
TEST_F(Stencil, ThresholdToleranceRule) {
    harness_run({u"w←3 3⍴1", u"x←4 4⍴1", u"y←4 4⍴0.25"});
    struct {
        std::u16string line;
        std::string expected;
    } cases[] = {
        {u"⎕CT←1E¯14 ⋄ ,{4=+/,w×⍵}⌺3 3⊢x", "1 0 0 1 0 0 0 0 0 0 0 0 1 0 0 1\n"},
        {u"⎕CT←1E¯14 ⋄ ,{1<+/,w×⍵}⌺3 3⊢y", "0 1 1 0 1 1 1 1 1 1 1 1 0 1 1 0\n"},
        {u"⎕CT←1E¯14 ⋄ ,{0.5<+/,w×⍵}⌺3 3⊢y", "1 1 1 1 1 1 1 1 1 1 1 1 1 1 1 1\n"},
        {u"⎕CT←1E¯14 ⋄ ,{0<+/,w×⍵}⌺3 3⊢y", "1 1 1 1 1 1 1 1 1 1 1 1 1 1 1 1\n"},
        {u"⎕CT←1E¯14 ⋄ ,{4.00000000000001=+/,w×⍵}⌺3 3⊢x", "1 0 0 1 0 0 0 0 0 0 0 0 1 0 0 1\n"},
        {u"⎕CT←0 ⋄ ,{4.00000000000001=+/,w×⍵}⌺3 3⊢x", "0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0\n"},
    };
    for (auto &c : cases) EXPECT_EQ(shown({c.line}), c.expected) << shown_text(c.line);
}

// Which path ran: the general model is compiled on its first run only, so a fresh workspace
// has it in its cache exactly when the line took the general path. The threshold rule under
// ⎕CT 1E¯14: an integral threshold over integer sums takes the kernel, a fractional one
// declines unless ⎕CT is 0, and a threshold 0 over double sums takes it.
TEST_F(Stencil, PathTaken) {
    const std::vector<std::u16string> setup = {u"⎕CT←1E¯14", u"w←3 3⍴1", u"x←4 4⍴1", u"y←4 4⍴0.25",
                                               u"i←¯5+?6 8⍴10", u"r3←3 4 5⍴1 2", u"b←1=?8 8⍴2"};
    struct {
        std::u16string line;
        bool model;
    } cases[] = {
        {u"z←{4=+/,w×⍵}⌺3 3⊢x", false},
        {u"z←{0<+/,w×⍵}⌺3 3⊢y", false},
        {u"⎕CT←0 ⋄ z←{0.5<+/,w×⍵}⌺3 3⊢y ⋄ ⎕CT←1E¯14", false},
        {u"z←{4.5=+/,w×⍵}⌺3 3⊢x", true},
        {u"z←{0.5<+/,w×⍵}⌺3 3⊢y", true},
        {u"z←{+/,⍵}⌺3 3⊢i", false},
        {u"z←{+/,⍵}⌺3 4⊢i", true},
        {u"z←{+/,⍵}⌺(2 2⍴3 3 1 1)⊢i", true},
        {u"z←{+/,⍵}⌺3 3⊢r3", true},
        {u"z←{⊂⍵}⌺3⊢i", true},
        {u"z←{∨/,⍵}⌺3 3⊢i", true},
        {u"z←{∨/,⍵}⌺3 3⊢b", false},
        {u"z←{∧/,⍵}⌺3 3⊢b", false},
        {u"z←{,⍵}⌺3 3⊢b", false},
        {u"z←{,⍵}⌺3 3⊢3 3⍴'abcdefghi'", true},
        {u"z←{+/,w×⍵}⌺3 3⊢x", false},
        {u"z←{+/,w×⍵}⌺3 3⊢4 4⍴0J1", true},
    };
    for (auto &c : cases) {
        harness_end();
        harness_begin();
        harness_run(setup);
        EXPECT_EQ(shown({c.line}), "");
        EXPECT_EQ(run_dfn_cached(STENCIL_MODEL) != 0, c.model) << shown_text(c.line);
    }
}

}  // namespace
