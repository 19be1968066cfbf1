// Typed runs of interpreted loops against the interpreter's own rounds: each case runs with
// typed runs off, then on; the results (values and ⎕DR, a trapped error's number and ⎕DM, the
// names a failed loop left) are the same, and the loops that qualify did run typed rounds.
// (tests/apl/typed_runs.aplt runs such loops with the heap shifted at every allocation.)
#include <gtest/gtest.h>

#include "core/typed_runs.h"
#include "harness.h"

namespace {

const char16_t *const FIXES[] = {
    u"⎕FX 'r←try e' ':Trap 0' 'r←(⍎e)(⎕DR ⍎e)' ':Else' 'r←⎕EN (↑⎕DM)' ':EndTrap'",
    u"⎕FX 'r←cnt n;i' 'i←0' ':While i<n' 'i←i+1' ':EndWhile' 'r←i'",
    u"⎕FX 'r←up ab;i;b' 'i←⊃ab ⋄ b←1⊃⌽ab' ':While i<b' 'i←i+1' ':EndWhile' 'r←i'",
    u"⎕FX 'r←down n;i;k' 'i←n ⋄ k←0' ':While i>0' 'i←i-1' 'k←k+2' ':EndWhile' 'r←k'",
    u"⎕FX 'r←tri p;k' 'k←0' ':While p<1E12' 'p←p×3' 'k←k+1' ':EndWhile' 'r←p k'",
    u"⎕FX 'r←sumv v;i;s' 's←0' ':For i :In v' 's←s+i' ':EndFor' 'r←s i'",
    u"⎕FX 'r←prodv v;i;s' 's←1' ':For i :In v' 's←i×s' ':EndFor' 'r←s'",
    u"⎕FX 'r←carry n;i;s;t' 's←t←i←0' ':While i<n' 'i←i+1' 's←s+i' 't←t-s' ':EndWhile' 'r←i s t'",
    u"⎕FX 'r←dbl n;i;s' 's←0.5 ⋄ i←0' ':While i<n' 'i←i+1' 's←s+1' ':EndWhile' 'r←s'",
    u"⎕FX 'r←until n;i' 'i←0' ':Repeat' 'i←i+1' ':Until i≥n' 'r←i'",
    u"⎕FX 'r←nest n;i;j;s' 's←0' ':For j :In ⍳n' ':For i :In ⍳n' 's←s+i' ':EndFor' ':EndFor' 'r←s'",
    u"⎕FX 'r←grow n;x;k' 'x←1 ⋄ k←0' ':While k<n' 'x←x×2' 'k←k+1' ':EndWhile' 'r←x'",
    u"⎕FX 'r←fgrow n;x;i' 'x←1' ':For i :In ⍳n' 'x←x×i' ':EndFor' 'r←x'",
    u"⎕FX 'glob n' ':While gi<n' 'gi←gi+1 ⋄ gs←gs+gi' ':EndWhile'",
    u"⎕FX 'r←two n;i;j' 'i←5 ⋄ j←i' ':While i<n' 'i←i+1' ':EndWhile' 'r←i j'",
    u"⎕FX 'r←mod n;i;s;t' 't←i←0 ⋄ s←0.5' ':While i<n' 'i+←1' 's+←i ⋄ t-←2' ':EndWhile' 'r←i s t'",
    u"⎕FX 'r←fmod v;i;s' 's←0' ':For i :In v' 's-←i' ':EndFor' 'r←s'",
    u"⎕FX 'r←lv n;i' 'i←0' ':While 1' 'i←i+1' ':If i≥n' ':Leave' ':EndIf' ':EndWhile' 'r←i'",
    u"⎕FX 'r←self n;i;d' 'i←n ⋄ d←0' ':While d<3' 'd←d+1' 'i←i-i' ':EndWhile' 'r←i'",
    // :If blocks, expressions of several functions, ÷ and |: the typed calls' steps.
    u"⎕FX 'r←coll n;s' 's←0' ':While n≠1' ':If 0=2|n' 'n←n÷2' ':Else' 'n←1+3×n' ':EndIf' 's←s+1' ':EndWhile' 'r←s n'",
    u"⎕FX 'r←ifs n;i;a;b' 'i←a←b←0' ':While i<n' 'i+←1' ':If 0=3|i' 'a+←i' ':If 0=5|i' 'b←b+2×i' ':EndIf' ':EndIf' ':EndWhile' 'r←i a b'",
    u"⎕FX 'r←halve n;k' 'k←0' ':While n>1' 'n←n÷2 ⋄ k←k+1' ':EndWhile' 'r←n k'",
    u"⎕FX 'r←zdiv n;i;x' 'i←0 ⋄ x←1' ':While i<n' 'i←i+1' ':If i=n' 'x←x÷0' ':Else' 'x←x+i' ':EndIf' ':EndWhile' 'r←x'",
    u"⎕FX 'r←shown n;i' 'i←0' ':While i<n' 'i←i+1' ':If i=3' 'i' ':EndIf' ':EndWhile' 'r←i'",
    // Loops on the typed calls' steps whose values change type, share a block or leave what a
    // step takes at once (each step's types guarded).
    u"⎕FX 'r←wide n;i;s' 'i←s←0' ':While i<n' 'i←i+1' ':If 0=2|i' 's←s+i' ':EndIf' ':EndWhile' 'r←i s (181⌶¨i s)'",
    u"⎕FX 'r←ovf n;x;k' 'x←1 ⋄ k←0' ':While k<n' 'k←k+1' ':If 0<k' 'x←x×3' ':EndIf' ':EndWhile' 'r←x k'",
    u"⎕FX 'r←same n;a;b;d;i' 'i←0 ⋄ d←5' ':While i<n' 'i←i+1' 'a←i×2' 'b←a' ':If 0=2|i' 'd←a-b' ':Else' 'd←d+a-i' ':EndIf' ':EndWhile' 'r←d (⎕DR d) (181⌶d) a b'",
    u"⎕FX 'r←quot n;x;i' 'x←1024×n ⋄ i←0' ':While i<12' 'i←i+1' ':If 0<x' 'x←x÷2' ':EndIf' ':EndWhile' 'r←x i (181⌶x)'",
    u"⎕FX 'r←negres n;i;s' 'i←-n ⋄ s←0' ':While i<n' 'i←i+1' ':If 1=3|i' 's←s+¯3|i' ':Else' 's←s-i|7' ':EndIf' ':EndWhile' 'r←s i'",
    u"⎕FX 'r←cmpb n;i;b;c' 'i←c←0' ':While i<n' 'i←i+1' 'b←2|i' ':If b<1' 'c←c+1' ':EndIf' ':EndWhile' 'r←c i'",
    u"⎕FX 'r←down1 n;i;s' 'i←n ⋄ s←0.5' ':While i>¯200' 'i←i-1' ':If 0=5|i' 's←s+i' ':EndIf' ':EndWhile' 'r←i s (181⌶¨i s)'",
    // Each comparison as a jump, a constant on either side or none; counts that widen on the way.
    u"⎕FX 'r←cmps n;i;a;b;c;d;e;f' 'i←a←b←c←d←e←f←0' ':While i<n' 'i←i+1' ':If 5<i' 'a←a+1' ':EndIf' ':If i≤7' 'b←b+1' ':EndIf' ':If 9=i' 'c←c+1' ':EndIf' ':If i≥130' 'd←d+1' ':EndIf' ':If 13>i' 'e←e+1' ':EndIf' ':If i≠a' 'f←f+1' ':EndIf' ':EndWhile' 'r←a b c d e f i (⎕DR¨a f)'",
    // X−1, 1+X and X+1 with the shared 1, and with a 1 of a name's own (no shared 1).
    u"⎕FX 'r←ones n;i;x;y;z;o;w' 'i←0 ⋄ x←y←z←w←0 ⋄ o←1' ':While i<n' 'i←i+1' 'x←x-1' 'y←1+y' ':If 0=3|i' 'z←z+o' ':EndIf' 'w←o+w' ':EndWhile' 'r←x y z w (⎕DR¨x y z w)'",
    // k+y learned with k the shared 1, then run with k the shared 0 (a Boolean too).
    u"⎕FX 'r←onek k;i;y' 'i←0 ⋄ y←5' ':While i<5' 'i←i+1' ':If 0=2|i' 'y←k+y' ':EndIf' ':EndWhile' 'r←y (⎕DR y)'",
    // x<i learned on two integers, then x a double: the run stops there.
    u"⎕FX 'r←cmpd n;i;x;c' 'i←c←0 ⋄ x←3' ':While i<n' 'i←i+1' ':If x<i' 'c←c+1' ':EndIf' ':If i=5' 'x←x+0.5' ':EndIf' ':EndWhile' 'r←c x'",
    // 2|i compared with a constant for a jump, each way round; 2|i kept in a name and compared.
    u"⎕FX 'r←pj n;i;a;b;c' 'i←a←b←c←0' ':While i<n' 'i←i+1' ':If 0=2|i' 'a←a+1' ':EndIf' ':If 1=2|i' 'b←b+1' ':EndIf' ':If 0≥2|i' 'c←c+1' ':EndIf' ':EndWhile' 'r←a b c'",
    u"⎕FX 'r←pk n;i;d;e;f;g' 'i←d←e←f←0' ':While i<n' 'i←i+1' ':If 2>2|i' 'd←d+1' ':EndIf' ':If 1≤2|i' 'e←e+1' ':EndIf' 'g←2|i' ':If g=0' 'f←f+1' ':EndIf' ':EndWhile' 'r←d e f g'",
    // m|i with m an int8 2 that becomes 3, and 2|i of a Boolean i.
    u"⎕FX 'r←par n;i;m;c;b' 'i←c←b←0 ⋄ m←2' ':While i<n' ':If 0=2|i' 'b←b+1' ':EndIf' 'i←i+1' ':If 0=m|i' 'c←c+1' ':EndIf' ':If i=50' 'm←3' ':EndIf' ':EndWhile' 'r←c b m'",
};

struct TypedRunCase {
    const char16_t *line;
    int typed;  // 1 typed rounds run, 0 none, -1 either
};

const TypedRunCase CASES[] = {
    {u"try 'cnt 3000'", 1},
    {u"try 'cnt 1'", 0},
    {u"try 'up 120 128'", 1},
    {u"try 'up 32760 32768'", 1},
    {u"try 'up 2147483640 2147483648'", 0},  // a double in the test: no round is typed
    {u"try 'down 3000'", 1},
    {u"try 'tri 1'", 0},
    {u"try 'sumv ⍳3000'", 1},
    {u"try 'sumv 5 ¯3 200 300'", 1},
    {u"try 'sumv 100000 2000000000 147483648'", 1},
    {u"try 'sumv 1 0 1 1 0 1'", 0},
    {u"try 'sumv 1 2 3,⊂1 2'", 0},
    {u"try 'sumv ''abc'''", 0},
    {u"try 'prodv 65536 32768 2 3'", -1},
    {u"try 'prodv 100⍴3 2'", 1},
    {u"try 'carry 3000'", 1},
    {u"try 'dbl 1000'", 1},
    {u"try 'until 300'", 1},
    {u"try 'nest 30'", 1},
    {u"try 'grow 2000'", 1},
    {u"try 'fgrow 500'", 1},
    {u"gi←gs←0 ⋄ glob 1000 ⋄ gi gs (⎕DR gs)", 1},
    {u"gi←0 ⋄ gs←2147483000 ⋄ glob 5 ⋄ gi gs (⎕DR gs)", 1},
    {u"try 'two 1000'", 1},
    {u"try 'mod 1000'", 1},
    {u"try 'fmod ⍳3000'", 1},
    {u"try 'fmod 2147483647 ¯1 5 ¯2147483647 7'", 1},
    {u"try 'lv 100'", 0},
    {u"try 'self 5'", 1},  // x−x of one name: the typed calls' steps serve it
    {u"try 'coll 27'", 1},
    {u"try 'coll 77671'", 1},
    {u"try 'ifs 3000'", 1},
    {u"try 'ifs 2'", 1},       // typed from the first round's body on
    {u"try 'ifs 0'", 0},
    {u"try 'wide 300'", 1},
    {u"try 'wide 70000'", 1},
    {u"try 'ovf 25'", 1},
    {u"try 'same 9'", 1},
    {u"try 'same 10'", 1},
    {u"try 'quot 3'", 1},
    {u"try 'quot 4'", 1},
    {u"try 'negres 50'", 1},
    {u"try 'cmpb 20'", -1},
    {u"try 'down1 50'", 1},
    {u"try 'down1 130'", 1},
    {u"try 'cmps 20'", 1},
    {u"try 'cmps 300'", 1},
    {u"try 'ones 300'", 1},
    {u"try 'ones 40000'", 1},
    {u"try 'par 120'", 1},
    {u"try 'pj 301'", 1},
    {u"try 'pk 300'", 1},
    {u"try '(onek 0),onek 1'", 1},
    {u"try 'cmpd 20'", 1},
    {u"try 'halve 1024'", 1},
    {u"try 'halve 1000'", 1},  // the quotients go double
    {u"try 'zdiv 50'", 1},     // a DOMAIN ERROR in the last round: the interpreter raises it
    {u"try 'shown 5'", 0},     // a statement whose value is shown
    {u"zdiv 50", 1},           // suspended with its names as the interpreter left them
    {u"i x (⎕DR x) ⎕LC", 0},
    {u"→", 0},
    // A failed loop suspends with its names as the interpreter left them.
    {u"grow 2000", 1},
    {u"k x (⎕DR x) ⎕LC", 0},
};

}  // namespace

TEST(TypedRuns, LeaveWhatTheInterpretersRoundsLeave) {
    harness_begin();
    for (const char16_t *f : FIXES) harness_run({f});
    for (const TypedRunCase &c : CASES) {
        int64_t before = ctrl_typed_rounds_done;
        ctrl_typed_runs_enable(false);
        HarnessRun off = harness_run({c.line});
        EXPECT_EQ(ctrl_typed_rounds_done, before);
        ctrl_typed_runs_enable(true);
        HarnessRun on = harness_run({c.line});
        size_t k = &c - CASES;
        EXPECT_EQ(on.output, off.output) << "case " << k;
        ASSERT_EQ(on.errors.size(), off.errors.size()) << "case " << k;
        for (size_t e = 0; e < on.errors.size(); e++) EXPECT_EQ(on.errors[e].number, off.errors[e].number);
        if (c.typed >= 0) {
            EXPECT_EQ(ctrl_typed_rounds_done > before, c.typed == 1) << "case " << k;
        }
    }
    // Fixed again with the same tokens but another constant in its name list, or another
    // statement of the same length: the loop runs what the function now says.
    for (const char16_t *step : {u"i←i+3", u"i←3+i", u"i←i×2", u"i←i+1"}) {
        harness_run({u"⎕FX 'r←cnt n;i' 'i←1' ':While i<n' '" + std::u16string(step) + u"' ':EndWhile' 'r←i'"});
        ctrl_typed_runs_enable(false);
        std::string off = harness_run({u"cnt 1000"}).output;
        ctrl_typed_runs_enable(true);
        harness_run({u"cnt 1000"});
        harness_run({u"⎕FX 'r←cnt n;i' 'i←1' ':While i<n' 'i←i+1' ':EndWhile' 'r←i'"});
        harness_run({u"cnt 1000"});
        harness_run({u"⎕FX 'r←cnt n;i' 'i←1' ':While i<n' '" + std::u16string(step) + u"' ':EndWhile' 'r←i'"});
        EXPECT_EQ(harness_run({u"cnt 1000"}).output, off);
    }
    harness_end();
}

// A compiled function's :While loop that divides runs every round typed, its first too: from
// the loop's first arrival, not only from its backward jump. A first arrival the steps give up
// on (two Booleans under <) sets nothing aside for the calls after it. A run given up part-way
// leaves the rounds since its values were last kept (after each of the first 16 rounds, then
// every 16th) to the code, which raises the error itself.
TEST(TypedRuns, CompiledLoopRunsFromItsFirstArrival) {
    harness_begin();
    harness_run({u"⎕FX 'r←coll n;s' 's←0' ':While n≠1' ':If 0=2|n' 'n←n÷2' ':Else' 'n←1+3×n' ':EndIf' 's←s+1' ':EndWhile' 'r←s n'",
                 u"⎕FX 'r←fours n;i;x' 'i←0 ⋄ x←1' ':While i<n' 'i←i+1' 'x←x+i÷4' ':EndWhile' 'r←x'",
                 u"⎕FX 'r←late n;i;x' 'i←0 ⋄ x←1' ':While i<n' 'i←i+1' ':If i=n' 'x←x÷0' ':Else' 'x←x+i÷4' ':EndIf' ':EndWhile' 'r←x'",
                 u"⎕FX 'r←try e' ':Trap 0' 'r←⍎e' ':Else' 'r←⎕EN' ':EndTrap'"});
    ASSERT_EQ(harness_run({u"z←2(400⌶)¨'coll' 'fours' 'late'", u"1(400⌶)¨'coll' 'fours' 'late'"}).output, "1 1 1\n");
    struct {
        const char16_t *line;
        const char *output;
        int64_t rounds;
    } const cases[] = {
        {u"coll 2", "1 1\n", 1}, {u"coll 27", "111 1\n", 111}, {u"coll 1", "0 1\n", 0}, {u"fours 0", "1\n", 0},
        {u"fours 8", "10\n", 8}, {u"fours 1", "1.25\n", 0},    {u"fours 8", "10\n", 8},
        {u"try 'late 10'", "11\n", 9},  {u"try 'late 50'", "11\n", 48},
    };
    for (const auto &c : cases) {
        int64_t before = ctrl_typed_rounds_done;
        EXPECT_EQ(harness_run({c.line}).output, c.output) << &c - cases;
        EXPECT_EQ(ctrl_typed_rounds_done - before, c.rounds) << &c - cases;
    }
    harness_end();
}

// A :For loop its typed runs turn down is asked again at every 64th round, and runs typed from
// there: its frame counts the rounds it does not ask. A loop the table still turns down at a
// call's first round (its last call had nested values, never typed) runs typed from the 65th;
// one the table took last time from its first.
TEST(TypedRuns, ALoopTurnedDownIsAskedAgainAtEvery64thRound) {
    harness_begin();
    harness_run({u"⎕FX 'r←late v;i;s;x' 's←0' ':For i :In v' 'x←i+1' 's←s+1' ':EndFor' 'r←s x'"});
    struct {
        const char16_t *line;
        const char *output;
        int64_t rounds;
    } const cases[] = {
        {u"late (5⍴⊂1 2),⍳200", "205 201\n", 0},
        {u"late ⍳60", "60 61\n", 0},
        {u"late ⍳200", "200 201\n", 134},  // 65 to 126, where x leaves int8, then 127 to 200
        {u"late ⍳200", "200 201\n", 198},
    };
    for (const auto &c : cases) {
        int64_t before = ctrl_typed_rounds_done;
        EXPECT_EQ(harness_run({c.line}).output, c.output) << &c - cases;
        EXPECT_EQ(ctrl_typed_rounds_done - before, c.rounds) << &c - cases;
    }
    harness_end();
}
