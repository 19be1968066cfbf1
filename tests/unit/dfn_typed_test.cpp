// Typed calls of pure scalar dfns against the interpreter's own path: each dfn runs typed and,
// as a copy with a dead statement the translation refuses (⋄⍬ after the result), on the
// general path; value (bit for bit), ⎕DR and error number must agree for arguments of every
// served type and around the overflow edges, interpreted and compiled.
#include <gtest/gtest.h>

#include <functional>
#include <random>
#include <string>
#include <vector>

#include "census.h"
#include "census_test.h"
#include "core/dfn/dfn_typed.h"
#include "harness.h"

namespace {

struct DfnTyped : CensusLines {};

std::u16string u16(const std::string &s) {
    std::u16string out;
    for (size_t i = 0; i < s.size();) {
        unsigned char c = (unsigned char)s[i];
        char32_t cp;
        int n = c < 0x80 ? 1 : c < 0xE0 ? 2 : c < 0xF0 ? 3 : 4;
        cp = n == 1 ? c : n == 2 ? c & 0x1F : n == 3 ? c & 0x0F : c & 0x07;
        for (int k = 1; k < n; k++) cp = cp << 6 | ((unsigned char)s[i + k] & 0x3F);
        i += (size_t)n;
        if (cp >= 0x10000) {
            cp -= 0x10000;
            out += (char16_t)(0xD800 + (cp >> 10));
            out += (char16_t)(0xDC00 + (cp & 0x3FF));
        } else {
            out += (char16_t)cp;
        }
    }
    return out;
}

// The same dfn made to take the general path: a statement after its result, which never runs.
std::string general_form(const std::string &dfn) { return dfn.substr(0, dfn.size() - 1) + "⋄⍬}"; }

// Arguments: Booleans (shared and not), int8, int16 and int32 at and around their edges, small
// values held in wider types, doubles (whole ones among them) and huge ones.
const char *const ARGS =
    "X←(1=1)(0=1)(⊃1 0)(1∧1) 0 1 2 5 ¯1 127 ¯128 ¯127 126 200 ¯129 128 32767 ¯32768 ¯32767 "
    "40000 2147483647 ¯2147483648 ¯2147483647 2147483646 (200-195)(200-73)(40000-39995)"
    "(40000-39999)(40000-40000)(1.5-0.5)(2.5-2.5)(0.5-1.5) 0.5 ¯2.5 1E300 ¯1E300 1E¯300 (2*31)";
// Fewer for dyadic calls (each pair).
const char *const PAIR_ARGS =
    "Y←(1=1)(⊃1 0) 0 1 ¯1 127 ¯128 200 32767 40000 2147483647 ¯2147483648 (40000-39999)(1.5-0.5) 0.5 1E300";
// Small arguments for recursions.
const char *const SMALL_ARGS = "S←0 1 2 3 5 8 12 (200-195)(40000-39991)(1.5-0.5)(6.5-0.5) ¯1";

// The drivers: a call's element type before any squeeze (181⌶: ⎕DR squeezes its argument), its
// bits, or its error number.
const char *const DRIVERS[] = {
    "⎕FX 'z←M1 x;v;t' ':Trap 0' 'v←f x' 't←181⌶v' 'z←t(11⎕DR v)' ':Else' 'z←⎕EN' ':EndTrap'",
    "⎕FX 'z←N1 x;v;t' ':Trap 0' 'v←g x' 't←181⌶v' 'z←t(11⎕DR v)' ':Else' 'z←⎕EN' ':EndTrap'",
    "⎕FX 'z←y M2 x;v;t' ':Trap 0' 'v←y f x' 't←181⌶v' 'z←t(11⎕DR v)' ':Else' 'z←⎕EN' ':EndTrap'",
    "⎕FX 'z←y N2 x;v;t' ':Trap 0' 'v←y g x' 't←181⌶v' 'z←t(11⎕DR v)' ':Else' 'z←⎕EN' ':EndTrap'",
};

struct Outcome {
    std::string shown;
    uint64_t runs;
};

// Dfn `dfn` as f and its general form (or, without `general`, itself) as g, compared over the argument vector named `args`
// (monadic) and its outer product with itself (dyadic, when `dyadic`); shows 1 when all agree.
Outcome compare(const std::string &dfn, const char *args, bool dyadic, bool compiled, bool general = true) {
    std::vector<std::u16string> lines;
    lines.push_back(u"_←400⌶" + std::u16string(compiled ? u"7" : u"0"));
    for (const char *d : DRIVERS) lines.push_back(u16(d));
    lines.push_back(u16(ARGS));
    lines.push_back(u16(PAIR_ARGS));
    lines.push_back(u16(SMALL_ARGS));
    lines.push_back(u16("f←" + dfn));
    lines.push_back(u16("g←" + (general ? general_form(dfn) : dfn)));
    std::string a = args;
    std::string test = dyadic ? "∧/,(" + a + "∘.M2 " + a + ")≡¨" + a + "∘.N2 " + a : "∧/(M1¨" + a + ")≡¨N1¨" + a;
    uint64_t before = dfn_typed_runs;
    HarnessRun r = harness_run(lines);
    HarnessRun t = harness_run({u16(test)});
    EXPECT_TRUE(r.errors.empty() && t.errors.empty()) << dfn;
    return Outcome{t.output, dfn_typed_runs - before};
}

struct Case {
    const char *dfn;
    bool dyadic, small;
};

// Bodies that qualify: every primitive served, each rule of the handlers (wider type, one type
// up on overflow, double past int32, x−x on one block, X±1 with the shared 1 in X's type, the
// shared Booleans), locals, guards, the default ⍺, ⍺ missing, recursions.
const Case QUALIFYING[] = {
    {"{⍵+1}", false, false}, {"{⍵-1}", false, false}, {"{1+⍵}", false, false}, {"{3-⍵}", false, false},
    {"{⍵×⍵}", false, false}, {"{⍵-⍵}", false, false}, {"{⍵+⍵}", false, false}, {"{⍵-2}", false, false},
    {"{2-⍵}", false, false}, {"{⍵×¯1}", false, false}, {"{⍵+127}", false, false}, {"{-⍵}", false, false},
    {"{|⍵}", false, false}, {"{-|⍵}", false, false}, {"{a←⍵ ⋄ a-a}", false, false},
    {"{a←⍵ ⋄ a-⍵}", false, false}, {"{a←⍵+2 ⋄ b←a ⋄ a-b}", false, false},
    {"{a←⍵ ⋄ (a←a+1)+a}", false, false}, {"{x←⍵×2 ⋄ y←x+1 ⋄ x-y}", false, false},
    {"{a←⍵ ⋄ b←⍵+1 ⋄ ((b←a←2)+b)+a}", false, false},  // two names read before the left side sets them
    {"{⍵:10 ⋄ 20}", false, false}, {"{⍵>0:⍵ ⋄ -⍵}", false, false}, {"{⍵=⍵}", false, false},
    {"{(⍵<1)=⍵>1}", false, false}, {"{⍺+⍵}", true, false}, {"{⍺-⍵}", true, false},
    {"{⍺×⍵}", true, false}, {"{⍺<⍵}", true, false}, {"{⍺≤⍵}", true, false}, {"{⍺=⍵}", true, false},
    {"{⍺≥⍵}", true, false}, {"{⍺>⍵}", true, false}, {"{⍺≠⍵}", true, false}, {"{⍺-⍺}", true, false},
    {"{⍺←3 ⋄ ⍺×⍵}", false, false}, {"{⍺←3 ⋄ ⍺×⍵}", true, false},
    {"{⍵<2:⍵ ⋄ (∇⍵-1)+∇⍵-2}", false, true}, {"{⍵≤1:1 ⋄ ⍵×∇⍵-1}", false, true},
    {"{⍵≤0:0 ⋄ ⍵+∇⍵-1}", false, true}, {"{⍺←1 ⋄ ⍵≤0:⍺ ⋄ (⍺+⍺)∇⍵-1}", false, true},
    // Booleans in + − × (the engine's kernels: int16 from Booleans and int8, the shared Boolean
    // of B×B, x−x on one block but the shared 1), ÷ (exact int32, else double; a zero divisor
    // abandons) and | (the shared Booleans of B|B and 2|R, else the wider type).
    {"{1-⍵}", false, false}, {"{⍵+0}", false, false}, {"{⍵×1}", false, false}, {"{⍵×⍵=⍵}", false, false},
    {"{(⍵=⍵)+⍵=⍵}", false, false}, {"{(⍵=⍵)-⍵=⍵}", false, false}, {"{a←⍵>0 ⋄ a-a}", false, false},
    {"{⍵÷2}", false, false}, {"{2÷⍵}", false, false}, {"{⍵÷⍵}", false, false}, {"{⍵÷¯1}", false, false},
    {"{2|⍵}", false, false}, {"{3|⍵}", false, false}, {"{¯3|⍵}", false, false}, {"{⍵|7}", false, false},
    {"{(⍵=⍵)|⍵>0}", false, false}, {"{0=2|⍵}", false, false}, {"{⍺÷⍵}", true, false}, {"{⍺|⍵}", true, false},
    {"{⍺←0 ⋄ ⍵≤1:⍺ ⋄ 0=2|⍵:(⍺+1)∇⍵÷2 ⋄ (⍺+1)∇1+3×⍵}", false, true},
    // Values stored as they are made (into the slot itself): a stored value read again in its
    // statement, stored comparisons and negations before a guard, a slot rewritten from itself
    // and then taken from itself (x−x on one block).
    {"{b←1+a←⍵×2 ⋄ a-b}", false, false}, {"{a←⍵÷2 ⋄ b←a<3 ⋄ c←-a ⋄ b:c-c ⋄ a+c}", false, false},
    {"{a←⍵ ⋄ a←a-1 ⋄ a←a×a ⋄ a-a}", false, false}, {"{a←2|⍵ ⋄ a:a+⍵ ⋄ a←a+⍵ ⋄ a×a}", false, false},
};

TEST_F(DfnTyped, AgreesWithTheInterpreter) {
    for (bool compiled : {false, true})
        for (const Case &c : QUALIFYING) {
            std::string dfn = c.dfn;
            Outcome o = compare(dfn, c.small ? "S" : c.dyadic ? "Y" : "X", c.dyadic, compiled);
            EXPECT_EQ(o.shown, "1\n") << dfn << (compiled ? " compiled" : "");
            EXPECT_GT(o.runs, 0u) << dfn << " never ran typed";
        }
    Outcome o = compare("{⍺=0:⍵+1 ⋄ ⍵=0:(⍺-1)∇1 ⋄ (⍺-1)∇⍺∇⍵-1}", "(0 1 2 (200-198)(1.5-0.5))", true, false);
    EXPECT_EQ(o.shown, "1\n");
    EXPECT_GT(o.runs, 0u);
}

// Bodies the translation refuses: they take the general path and give what it gives.
TEST_F(DfnTyped, OthersTakeTheGeneralPath) {
    const char *const others[] = {
        "{⍵⌊2}",          // a primitive not served
        "{⍵,1}",          // not scalar
        "{1 2+⍵}",        // a vector constant
        "{x+⍵}",          // a name it does not assign
        "{a←⍵}",          // a shy result
        "{⍵>0:a←1 ⋄ 0}",  // a guarded shy result
        "{⍵>0:1}",        // no result on every path
        "{⎕IO+⍵}",        // a system name
        "{{⍵⌊1}⍵}",       // a dfn inside
        "{0::0 ⋄ ⍵}",     // an error guard
        "{+/⍵}",          // an operator
        "{(a←⍵+1)-a}",    // a local read before its assignment
        "{⍵ ⍵}",          // a strand
        "{⍺+1}",          // qualifies, but ⍺ is never given: every run is abandoned
        "{⍵÷0}",          // a zero divisor: the ⎕DIV rules are the engine's, every run abandoned
    };
    for (const char *d : others) {
        Outcome o = compare(d, "X", false, false, false);
        EXPECT_EQ(o.shown, "1\n") << d;
        EXPECT_EQ(o.runs, 0u) << d;
    }
}

// A seeded random table of bodies over ⍵ ⍺ constants, locals, the served primitives and guards.
TEST_F(DfnTyped, RandomBodiesAgree) {
    std::mt19937 rng(20261218);
    const char *consts[] = {"0", "1", "2", "¯1", "127", "¯128", "200", "40000", "0.5", "¯2.5", "1E300", "2147483647"};
    const char *dyadic[] = {"+", "-", "×", "<", "≤", "=", "≥", ">", "≠", "÷", "|"};
    const char *monadic[] = {"-", "|"};
    auto pick = [&](int n) { return (int)(rng() % (unsigned)n); };
    std::function<std::string(int, int)> expr = [&](int depth, int locals) -> std::string {
        auto atom = [&]() -> std::string {
            int k = pick(locals ? 4 : 3);
            if (k == 0) return "⍵";
            if (k == 1) return "⍺";
            if (k == 2) return consts[pick(12)];
            return std::string("a") + std::to_string(pick(locals));
        };
        if (depth <= 0 || pick(3) == 0) return atom();
        switch (pick(3)) {
        case 0: return atom() + dyadic[pick(11)] + expr(depth - 1, locals);
        case 1: return std::string(monadic[pick(2)]) + expr(depth - 1, locals);
        default: return "(" + expr(depth - 1, locals) + ")" + dyadic[pick(11)] + expr(depth - 1, locals);
        }
    };
    int typed = 0;
    for (int i = 0; i < 40; i++) {
        std::string body = pick(2) ? "⍺←" + std::string(consts[pick(12)]) + " ⋄ " : "";
        int locals = pick(3);
        for (int k = 0; k < locals; k++) body += "a" + std::to_string(k) + "←" + expr(2, k) + " ⋄ ";
        if (pick(2)) body += expr(2, locals) + ":" + expr(2, locals) + " ⋄ ";
        body += expr(3, locals);
        std::string dfn = "{" + body + "}";
        Outcome o = compare(dfn, i % 2 ? "Y" : "X", i % 2 == 1, i % 4 >= 2);
        EXPECT_EQ(o.shown, "1\n") << dfn;
        typed += o.runs > 0;
    }
    EXPECT_GT(typed, 10);
}

// Tail calls run in their caller's frame: a loop far deeper than the typed stack runs typed
// and answers what the interpreter answers (the chain of 77671 peaks at 1570824736, in int32).
TEST_F(DfnTyped, TailCallsRunInTheirFrame) {
    uint64_t runs = dfn_typed_runs, abandoned = dfn_typed_abandoned;
    HarnessRun r = harness_run({u"f←{⍵=0:⍺ ⋄ (⍺+1)∇⍵-1}", u"z←0 f 1000000", u"z (181⌶z)",
                                u"g←{⍵≤1:⍺ ⋄ 0=2|⍵:(⍺+1)∇⍵÷2 ⋄ (⍺+1)∇1+3×⍵}", u"0 g 27", u"0 g 77671"});
    EXPECT_EQ(r.output, "1000000 323\n111\n231\n");
    EXPECT_TRUE(r.errors.empty());
    EXPECT_EQ(dfn_typed_runs, runs + 3);
    EXPECT_EQ(dfn_typed_abandoned, abandoned);
}

// Names of the space a body updates by name f←R (globals): the typed run and the general path
// leave the same values in them (type and bits) and give the same results, whatever the
// global's type, across the overflow edges; the result and a global are one block after
// {q+←1 ⋄ q} (x−x of them is the shared zero).
TEST_F(DfnTyped, GlobalsAgreeWithTheInterpreter) {
    const char *const bodies[] = {
        "{q+←1 ⋄ ⍵<2:⍵ ⋄ (∇⍵-1)+∇⍵-2}", "{q+←⍵ ⋄ q}", "{q×←2 ⋄ q-⍵}", "{q-←1 ⋄ ⍵≤0:q ⋄ ∇⍵-1}",
        "{q+←1 ⋄ r+←q ⋄ r-⍵}", "{q+←1 ⋄ (q+←1)+q}", "{q÷←2 ⋄ q|⍵}", "{a←q ⋄ q+←1 ⋄ a-q}", "{q+←1 ⋄ q-q}",
        "{q+←q ⋄ q}", "{a←⍵ ⋄ a+←1 ⋄ (a+←a)+a}", "{(q+←⍵+1)+q}", "{q|←⍵ ⋄ q}", "{q÷←⍵ ⋄ q}", "{q-←q ⋄ q}",
        "{q×←⍵ ⋄ r-←⍵ ⋄ q+r}", "{x←q+←⍵ ⋄ x+q}",
    };
    const char *const starts[] = {"0", "1", "5", "127", "32767", "2147483647", "0.5", "(1=1)", "(200-195)"};
    harness_run({u"⎕FX 'z←k T x;v;w' 'q←r←⍎k' ':Trap 0' 'v←f x' 'w←(181⌶v)(11⎕DR v)(181⌶q)(11⎕DR q)(181⌶r)(11⎕DR r)(v-q)' ':Else' 'w←⎕EN' ':EndTrap' 'z←w'",
                 u"⎕FX 'z←k U x;v;w' 'q←r←⍎k' ':Trap 0' 'v←g x' 'w←(181⌶v)(11⎕DR v)(181⌶q)(11⎕DR q)(181⌶r)(11⎕DR r)(v-q)' ':Else' 'w←⎕EN' ':EndTrap' 'z←w'"});
    uint64_t runs = dfn_typed_runs;
    for (const char *b : bodies)
        for (const char *k : starts) {
            std::string dfn = b;
            HarnessRun r = harness_run({u16("f←" + dfn), u16("g←" + general_form(dfn)),
                                        u16(std::string("(('") + k + "' T 5)≡'" + k + "' U 5),('" + k + "' T 0)≡'" + k + "' U 0")});
            EXPECT_TRUE(r.errors.empty()) << dfn << " " << k;
            EXPECT_EQ(r.output, "1 1\n") << dfn << " from " << k;
        }
    EXPECT_GT(dfn_typed_runs, runs + 40);
    // The name of a calling dfn's local is not the space's name.
    HarnessRun r = harness_run({u"c←100", u"G←{c+←1 ⋄ ⍵+c}", u"H←{c←1000 ⋄ G ⍵}", u"H 5", u"c"});
    EXPECT_EQ(r.output, "106\n101\n");
}

// A recursion deeper than the typed stack, an interrupt: abandoned, the interpreter's answer.
TEST_F(DfnTyped, DeepRecursionFallsBack) {
    uint64_t abandoned = dfn_typed_abandoned;
    HarnessRun r = harness_run({u"f←{⍵≤0:0 ⋄ 1+∇⍵-1}", u"f 50000", u"f 120000"});
    EXPECT_EQ(r.output, "50000\n120000\n");
    EXPECT_TRUE(r.errors.empty());
    EXPECT_GT(dfn_typed_abandoned, abandoned);
}

// The power operator's rounds with dfn operands run typed, a round kept whole or not at all:
// result (type and bits), the globals the operands update and errors agree with the general
// path (the same operands each with a dead statement), through type changes, identity (⍵−⍵ of
// one block), answers of g that are not Boolean (an int8 1 stops, a 2 is a DOMAIN ERROR after
// f's round), an error in f midway, a left argument, the count form, globals shared by f and g,
// and more rounds than a look at due work takes (256).
TEST_F(DfnTyped, PowerRoundsAgreeWithTheInterpreter) {
    struct PowerCase {
        const char *f, *g, *arg;  // g null: the count form, arg "n x"
        bool typed = true;        // rounds run typed (else each ends at once, as noted)
    };
    const PowerCase cases[] = {
        {"{q+←1 ⋄ 0=2|⍵:⍵÷2 ⋄ 1+3×⍵}", "{⍺=1}", "27"},
        {"{q+←1 ⋄ 0=2|⍵:⍵÷2 ⋄ 1+3×⍵}", "{⍺=1}", "77671"},
        {"{⍵÷2}", "{⍺<1}", "1000"},
        {"{q+←1 ⋄ ⍵×2}", "{q+←10 ⋄ ⍺>1E10}", "1", false},  // g's run abandoned after f's: f's update kept once
        {"{q+←1 ⋄ ⍵+1}", "{q+←10 ⋄ ⍺=300}", "0"},
        {"{⍵+1}", "{⍺=1000}", "(1=1)"},
        {"{⍵}", "{0=⍺-⍵}", "5"},
        {"{⍵-⍵}", "{⍺=⍵}", "7"},
        {"{⍵+2}", "{⍺>50:1 ⋄ (⍺-⍵)≠2}", "0"},  // values of earlier rounds are not the new ones
        {"{q+←1 ⋄ ⍵+1}", "{⍺-⍵}", "1", false},  // g answers an int8 1
        {"{q+←1 ⋄ ⍵+1}", "{⍺×2}", "1", false},  // g answers 4: DOMAIN ERROR
        {"{q+←1 ⋄ ⍵>5:⍵÷0 ⋄ ⍵+1}", "{⍺>100}", "1"},  // f fails in its sixth round
        {"{q+←⍵ ⋄ ⍵+1}", "{⍺>100}", "0.5", false},  // a double compared: the interpreter's
        {"{⍵+q+1}", "{⍺≥40000}", "127"},
        {"{⍵≤0:1 ⋄ 1+∇⍵-1}", "{⍺>100}", "3"},
        {"{q+←1 ⋄ ⍵+1}", "{⍺=3000}", "0"},
        {"{⍵+1}", "{10<⍺}", "0"},                   // a test of one comparison, a constant left
        {"{⍵=0}", "{⍺≠⍵}", "(1=1)", false},         // two Booleans under ≠: the interpreter's
        // Rounds of both operands' steps on one loop: kept every 16th round past the first 16,
        // so a stop part-way leaves up to 15 rounds to the interpreter.
        {"{q+←1 ⋄ ⍵>100:⍵÷0 ⋄ ⍵+1}", "{⍺>1000}", "1"},  // f fails in round 101
        {"{q+←1 ⋄ ⍵+1}", "{⍺=50:2 ⋄ 0}", "0"},           // g answers 2 in round 50
        {"{q+←1 ⋄ ⍵+1}", "{⍺=40:⍺-39 ⋄ 0}", "0"},        // g answers an int8 1 in round 40
        {"{q+←1 ⋄ ⍵+1}", "{⍺≥100:⍺ ⋄ 1=0}", "0"},        // g answers its ⍺, an int8 100
        {"{q+←1 ⋄ ⍵+1}", "{q+←q ⋄ ⍺>40}", "0"},          // g doubles f's count: into double midway
        {"{q+←1 ⋄ ⍵+1}", "{q+←1 ⋄ 100<q}", "0"},
        {"{q+←1 ⋄ ⍵+1}", "{d←⍺-⍵ ⋄ q≥30}", "0"},         // g's local; g reads f's global
        {"{q+←⍵ ⋄ ⍵+1}", "{⍺=40000}", "0"},              // int8 to int32, the global into double
        {"{⍵+1}", "{⍺>30:⍺>⍵ ⋄ ⍺=⍵}", "0"},              // g's answer from either of two statements
        {"{⍵>50:⍵ ⋄ 0=2|⍵:⍵+3 ⋄ ⍵+1}", "{⍺=⍵}", "0"},    // f's from three, one ⍵ itself
        {"{a←⍵×2 ⋄ b←a+1 ⋄ b}", "{⍺>1000}", "1"},        // f's locals
        {"{⍺+⍵}", "{⍺>100}", "1", false},                // no ⍺: VALUE ERROR
        {"{q+←1 ⋄ ⍵×3}", nullptr, "25 1"},
        {"{q+←1 ⋄ ⍵>100:⍵÷0 ⋄ ⍵+1}", nullptr, "200 1"},  // f fails in application 101
        {"{q+←1 ⋄ ⍵+1}", nullptr, "100000 0"},
        {"{a←⍵+1 ⋄ q+←a ⋄ a}", nullptr, "300 0"},
        {"{⍵+1}", nullptr, "2 0"},
        {"{⍵+1}", nullptr, "1000 2147483000"},
        {"{⍵<2:⍵ ⋄ (∇⍵-1)+∇⍵-2}", nullptr, "2 6"},
    };
    // z: the result's type before a squeeze and bits, q's, (z−x of the same block); or ⎕EN and q.
    harness_run({u"⎕FX 'z←k P e;v;w' 'q←⍎k' ':Trap 0' 'v←⍎e' 'w←(181⌶v)(11⎕DR v)(181⌶q)(11⎕DR q)' ':Else' 'w←⎕EN q' ':EndTrap' 'z←w'"});
    for (const PowerCase &c : cases) {
        std::string f = c.f, g = c.g ? c.g : "", arg = c.arg;
        std::string typed, general;
        if (c.g) {
            typed = "f⍣g " + arg;
            general = "F⍣G " + arg;
        } else {
            std::string n = arg.substr(0, arg.find(' ')), x = arg.substr(arg.find(' ') + 1);
            typed = "f⍣" + n + "⊢" + x;
            general = "F⍣" + n + "⊢" + x;
        }
        uint64_t rounds = dfn_typed_power_rounds;
        for (const char *k : {"0", "2147483647", "0.5"}) {
            std::vector<std::u16string> lines = {u16("f←" + f), u16("F←" + general_form(f))};
            if (c.g) {
                lines.push_back(u16("g←" + g));
                lines.push_back(u16("G←" + general_form(g)));
            }
            lines.push_back(u16(std::string("('") + k + "' P '" + typed + "')≡'" + k + "' P '" + general + "'"));
            HarnessRun r = harness_run(lines);
            EXPECT_TRUE(r.errors.empty()) << typed << " " << f << " " << g;
            EXPECT_EQ(r.output, "1\n") << f << " ⍣ " << (c.g ? g : arg) << " from q " << k;
        }
        if (c.typed) {
            EXPECT_GT(dfn_typed_power_rounds, rounds) << f << " ⍣ " << g << " never ran typed";
        }
    }
    // All the rounds of a chain run typed, none abandoned; f⍣g applied per item is the
    // interpreter's (each item's call runs typed on its own).
    HarnessRun r = harness_run({u"c←0", u"S←{c+←1 ⋄ 0=2|⍵:⍵÷2 ⋄ 1+3×⍵}", u"T←{⍺=1}"});
    uint64_t rounds = dfn_typed_power_rounds, abandoned = dfn_typed_abandoned;
    r = harness_run({u"r←S⍣T 27", u"r c"});
    EXPECT_EQ(r.output, "1 111\n");
    EXPECT_EQ(dfn_typed_power_rounds, rounds + 111);
    EXPECT_EQ(dfn_typed_abandoned, abandoned);
}

TEST_F(DfnTyped, SameWhenShifted) {
    census_expect_same_when_shifted({u"f←{⍵<2:⍵ ⋄ (∇⍵-1)+∇⍵-2}", u"(f 15),(⎕DR f 15),f 1",
                                     u"g←{⍺←200 ⋄ a←⍺-⍵ ⋄ a-1}", u"(g 5),(⎕DR g 5),(1.5 g 0.5)"});
}

}  // namespace
