// Defined functions through the main loop: the errors of calls, localisation, control
// structures and ⎕FX with their sources and lines, localisation restored after the return, and
// the stop and monitor settings of lines.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "census.h"
#include "census_test.h"
#include "core/defn.h"
#include "core/parseint.h"
#include "harness.h"
#include "memory/walks/wscheck.h"
#include "names/functions/locals.h"
#include "names/ns.h"
#include "names/symtab.h"
#include "sysfns/lineflags.h"

namespace {

struct Defn : CensusLines {};

const std::vector<std::u16string> Functions = {
    u"⎕FX 'r←a plus b' 'r←a+b'",
    u"⎕FX 'r←neg x' 'r←-x'",
    u"⎕FX 'r←s(a b c)' 'r←c'",
    u"⎕FX 'r←nores x' 'x'",
    u"⎕FX 'r←cond x' ':If x' 'r←1' ':EndIf'",
    u"⎕FX 'gt' ':GoTo ⍬'",
    u"⎕FX 'rt' ':Return 1'",
    u"⎕FX 'ie' ':For a b :InEach (1 2)(1 2 3)' ':EndFor'",
    u"⎕FX 'ie1' ':For a :InEach 1 2⍴⊂1 2' ':EndFor'",
    u"⎕FX 'nf' ':For a :In 1 2' ':EndFor'",
    u"⎕FX 'ho' ':Hold 5' ':EndHold'",
};

struct DefnErrorCase {
    const char16_t *line;
    uint32_t number;
    int32_t detail;
    const char *source;
    int32_t at;
};

TEST_F(Defn, ErrorsOfCallsAndStructures) {
    const DefnErrorCase cases[] = {
        {u"plus 3", 2, 23, "stack", 969},
        {u"1 neg 2", 2, 24, "stack", 974},
        {u"s 5", 4, 0, "shadow", 107},
        {u"s 1 2 3 4", 5, 0, "shadow", 113},
        {u"z←nores 1", 6, 22, "parse", 3952},
        {u"cond 2", 11, 101, "ctrl", 2016},
        {u"cond 1 1", 5, 101, "ctrl", 2012},
        {u"gt", 2, 0, "ctrl", 655},
        {u"rt", 2, 0, "parse", 1967},  // the scanner refuses an argument of :Return
        {u"ie", 5, 0, "ctrl", 766},
        {u"ie1", 4, 0, "ctrl", 737},
        {u":If 1", 2, 0, "ctrl", 608},
        {u"1 ⋄ :EndFor", 2, 0, "ctrl", 608},
        {u"ho", 11, 0, "ctrl", 1601},
        {u"⎕FX 3", 4, 0, "iofun", 530},
        {u"⎕FX 2 2 2⍴'a'", 4, 0, "iofun", 530},
        {u"⎕FX 2 2⍴1", 11, 0, "iofun", 533},
    };
    harness_run(Functions);
    for (const DefnErrorCase &c : cases) {
        HarnessError e = harness_error(c.line);
        EXPECT_EQ(e.number, c.number) << std::string(c.line, c.line + 3);
        EXPECT_EQ(e.detail, c.detail) << e.line;
        EXPECT_EQ(e.source, c.source);
        EXPECT_EQ(e.line, c.at) << e.source;
        harness_run({u"→"});
    }
}

TEST_F(Defn, LocalisedTwiceEndsWithTheOldestValue) {
    HarnessRun r = harness_run({u"⎕FX 'r←twice r;r' 'r←5'", u"r←'outer'", u"twice 1", u"r"});
    EXPECT_EQ(r.output, "twice\n5\nouter\n");
    EXPECT_TRUE(r.errors.empty());
}

TEST_F(Defn, ARefixedRunningFunctionFinishesWithItsOldBody) {
    HarnessRun r = harness_run({u"⎕FX 'r←f' 'r←1' '⎕FX ''r←f'' ''r←2''' 'r←r,3'", u"f", u"f"});
    EXPECT_EQ(r.output, "f\nf\n1 3\n2\n");  // the inner ⎕FX shows its name
}

TEST_F(Defn, StopBitRaisesTheStopSignalWhenItsLineStarts) {
    harness_run({u"⎕FX 'r←g' 'r←1' 'r←2' 'r←3'"});
    Word *b = harness_fn_body(u"g");
    fn_set_line_entry(b, 2, fn_line_entry(b, 2) | LINE_STOP);
    HarnessRun r = harness_run({u"g"});
    ASSERT_EQ(r.errors.size(), 1u);
    EXPECT_EQ(r.errors[0].number, EN_STOP);
    EXPECT_EQ(r.errors[0].source, "stack");
    EXPECT_EQ(r.errors[0].line, 653);
    // Resumed by a branch to its line, the stop is not honoured again.
    r = harness_run({u"→2", u"→"});
    EXPECT_EQ(r.output, "3\n");
    EXPECT_TRUE(r.errors.empty());
}

// ⎕STOP, ⎕TRACE, ⎕MONITOR and ⎕LOCK copy a shared function and its token block before they set
// a flag: each copy may move the heap, the symbol and the function with it, so everything is
// reached again from roots (a pointer read before a copy wrote through a moved block).
TEST_F(Defn, LineFlagsSetAcrossAMovingHeap) {
    harness_run({u"⎕FX 'r←f x' 'r←x' 'r←r+1' 'r←r×2'", u"g←f", u"d←{⍵+1}", u"e←d"});
    uint64_t moves;
    HarnessRun r = harness_run_shifted({u"1 3 ⎕STOP 'f'", u"2 ⎕STOP 'g'", u"⎕STOP 'f'", u"⎕STOP 'g'", u"1 ⎕STOP 'e'",
                                        u"⎕STOP 'e'", u"⎕STOP 'd'", u"2 ⎕TRACE 'g'", u"3 ⎕MONITOR 'g'",
                                        u"⍴⎕MONITOR 'g'", u"h←g", u"3 ⎕LOCK 'h'", u"⎕STOP 'g'", u"⎕NR 'h'"},
                                       &moves);
    EXPECT_TRUE(r.errors.empty());
    // The dfn made by assignment has no token block: no stops, the empty result.
    EXPECT_EQ(r.output, "1 3\n2\n\n\n\n1 5\n2\n\n");
    EXPECT_GT(moves, 20u) << "the heap moved while the flags were set";
    EXPECT_EQ(ws_check_guarded(), 0);
}

// The editor's marks copy a shared function and its token block before they set a line: the
// symbol is held in a root, so that a copy that moves the heap leaves nothing written through a
// moved block.
TEST_F(Defn, LineMarksSetAcrossAMovingHeap) {
    harness_run({u"⎕FX 'r←f x' 'r←x' 'r←r+1' 'r←r×2'", u"g←f", u"⎕FX 'r←k x' 'r←x' 'r←r+1'", u"j←k"});
    Word start = ws_debug_countdown_start;
    uint64_t compactions = ws_compactions;
    ws_debug_flags |= 0x20;
    ws_debug_countdown = ws_debug_countdown_start = 1;
    fn_set_line_mark(harness_symbol(u"f"), 2, LINE_MARK_STOP);
    const int32_t marks[] = {0, LINE_MARK_TRACE, LINE_MARK_STOP};
    fn_set_line_marks(harness_symbol(u"k"), marks, 3);
    ws_debug_flags &= ~0x20u;
    ws_debug_countdown_start = start;
    EXPECT_GT(ws_compactions, compactions + 3) << "the heap moved while the marks were set";
    HarnessRun r = harness_run({u"⎕STOP 'f'", u"⎕STOP 'g'", u"⎕STOP 'k'", u"⎕TRACE 'k'", u"⎕STOP 'j'"});
    EXPECT_TRUE(r.errors.empty());
    EXPECT_EQ(r.output, "2\n\n2\n1\n\n");
    EXPECT_EQ(ws_check_guarded(), 0);
}

// A function alone as a statement is shown: the node made to hold it takes the function from
// its root after the allocation (a copy read before it held a block the allocation moved, and
// the display met no function).
TEST_F(Defn, FunctionShownAcrossAMovingHeap) {
    const std::vector<std::u16string> lines = {u"f", u"h", u"+", u"+/"};
    harness_run({u"f←{⍵+1}", u"⎕FX 'r←h x' 'r←x'"});
    census_expect_same_when_shifted(lines, 5);
    EXPECT_NE(harness_run({u"f"}).output.find("f←{⍵+1}"), std::string::npos);
}

// ⎕AT sizes a name's value with a walk that allocates: the entry is read again after it, not at
// its old place (a derived function's valences and execution properties came out zero).
TEST_F(Defn, AttributesAcrossAMovingHeap) {
    census_expect_same_when_shifted({u"g←+/", u"3 ⎕AT 'g'", u"1 ⎕AT 'g'", u"⎕AT 'g'", u"1 ⎕AT 2 1⍴'g'"}, 5);
}

// A dyadic operator's node takes the operator from its root after the node's allocation: a dfn
// operator read before it was a moved block (a model of a primitive, compiled as ⊢{…}⊢, was no
// dfn then: system error 11).
TEST_F(Defn, DyadicOperatorAcrossAMovingHeap) {
    const std::vector<std::u16string> lines = {u"op←{⍺⍺ ⍵⍵ ⍵}", u"(-op|)¯3", u"x←⍸2 ⋄ x", u"f←{⍺×⍵}",
                                               u"(2 3⍴⍳6)+.f 3 2⍴⍳6", u"(+⍤1)2 2⍴⍳4"};
    census_expect_same_when_shifted(lines);
    EXPECT_EQ(harness_run({u"(2 3⍴⍳6)+.f 3 2⍴⍳6"}).output, "22 28\n49 64\n");
}

// A dfn operator named by assignment keeps its code word (naming copies it, which can move it)
// under a heap shifted at every allocation: its operand is then found.
TEST_F(Defn, NamedMonadicOperatorAcrossAMovingHeap) {
    census_expect_same_when_shifted({u"mo←{⍺⍺ ⍵}", u"(⌽mo)1 2", u"({-⍵}mo)1 2", u"ns←⎕NS'' ⋄ ns.mo←{-⍺⍺ ⍵}",
                                     u"(⌽ns.mo)1 2", u"op←ns.mo ⋄ (⌽op)1 2"});
    EXPECT_EQ(harness_run({u"mo←{⍺⍺ ⍵}", u"(⌽mo)1 2"}).output, "2 1\n");
}

// Operators given to an array of operators, each item's chain made private, under a heap
// shifted at every allocation: the same results as without it.
TEST_F(Defn, OperandsGraftedAcrossAMovingHeap) {
    census_expect_same_when_shifted({u"ns←⎕NS'' ⋄ ms←⎕NS'' ⋄ ns.k←10 ⋄ ms.k←20 ⋄ ns.mo←{⍺⍺ ⍵} ⋄ ms.mo←{-⍺⍺ ⍵}",
                                     u"_←ns.⎕FX 'r←(f dd g) w' 'r←k+(f w) g w' ⋄ _←ms.⎕FX 'r←(f dd g) w' 'r←k+(f w) g w'",
                                     u"(⌽(ns ms).mo)1 2", u"(+(ns ms).dd×)3", u"g←+(ns ms).dd× ⋄ g 3 4"});
}

// ⎕FX widens its lines before any is scanned; a compaction in between may narrow the earlier
// ones again, and a narrowed line read as wide saw an unclosed quote (⎕FX answered 2).
TEST_F(Defn, FixedLinesNarrowedByACompaction) {
    census_expect_same_when_shifted({u"⎕FX 'r←qa y' 'r←''x'''", u"qa 0", u"⎕FX 'r←qb y' 'r←''x'' ''yz''' 'r←1↓r'",
                                     u"qb 0", u"⎕FX 3 6⍴'r←qc y','r←''q'' ','r←r,1'", u"qc 0",
                                     u"⎕FX '∇r←qd x',(⎕UCS 13),'[1] r←''d''',(⎕UCS 13),'∇'", u"qd 0"});
}

// ⎕FX scans each line from a register: the list of lines is held by no register, so a
// compaction at the scan of one line could narrow the next to 16-bit characters, then read as
// 32-bit ones (the fix failed at that line).
TEST_F(Defn, FixLinesAcrossAMovingHeap) {
    const std::vector<std::u16string> lines = {
        u"⎕FX 'r←f x' 'r←1' 'r←''a'''",
        u"⎕FX 'r←sg x' ':If x>0' 'r←''pos''' ':ElseIf x<0' 'r←''neg''' ':Else' 'r←''zero''' ':EndIf'",
        u"(f 0)(sg ¯2)(sg 0)", u"⎕FX 'r←q' 'r←''a'"};
    census_expect_same_when_shifted(lines);
    EXPECT_EQ(harness_run({u"(f 0)(sg 0)"}).output, "a zero \n");
}

// :Hold copies each token after its allocation, from the argument found again, and keeps the
// tokens in a root while its frame is made; a request with a repeated token keeps each token
// once, none released with the vector it leaves.
TEST_F(Defn, HoldTokensAcrossAMovingHeap) {
    const std::vector<std::u16string> lines = {u"⎕FX 'r←ho x' ':Hold x' 'r←⍴x' ':EndHold'",
                                               u"ho 'tok'",
                                               u"ho 'ab  ' 'cd' 'ab'",
                                               u"ho 'ab' 'ab'",
                                               u"ho 3 2⍴'ababcd'",
                                               u"ho 'a'"};
    census_expect_same_when_shifted(lines);
    EXPECT_EQ(harness_run({u"(ho 'ab' 'ab')(ho 3 2⍴'ababcd')"}).output, " 2  3 2 \n");
    EXPECT_EQ(census_faults(), 0);
}

// ⎕FX widens each line again before it looks for an open quote: a compaction while an earlier
// line was scanned squeezes the lines not yet read (a quote in the squeezed bytes read as wide
// characters was never closed, and the fix failed at that line).
TEST_F(Defn, FixedLinesReadAcrossAMovingHeap) {
    const std::vector<std::u16string> lines = {
        u"⎕FX 'r←f1' 'r←''h'''", u"⎕FX 'r←f2 w' 'r←0' ':Hold ''h''' 'r←w' ':EndHold'",
        u"⎕FX ↑'r←f3' 'r←''ab''' 'r,←''c'''",
        u"⎕FX '∇r←f4',(⎕UCS 13),'[1]r←''q''',(⎕UCS 13),'[2]r,←''z''',(⎕UCS 13),'∇'",
        u"f1 f3 f4 (⎕NC'f2')"};
    census_expect_same_when_shifted(lines);
    EXPECT_EQ(harness_run({u"f1 f3 f4 (⎕NC'f2')"}).output, "h abc  qz  3 \n");
}

// The lines ⎕FX reads are char32 vectors that keep their type until the function is made: a
// compaction in between (here at every allocation) narrowed them, and they were then read as
// char32 (the fix failed at the first line with a quote, in each of the argument's forms).
TEST(DefnFix, LinesKeepTheirTypeAcrossCompactions) {
    harness_begin(2 << 20);
    census_expect_same_when_shifted({u"⎕FX 'r←tg w' 'r←''h'''", u"⎕NR 'tg'", u"⎕FX 'r←th w' ':Hold ''h''' ':EndHold'",
                                     u"⎕FX ↑'r←ti' 'r←''k'''", u"⎕NR 'ti'",
                                     u"⎕FX '∇r←tj',(⎕UCS 13),'[1]r←''q''',(⎕UCS 13),'∇'", u"tj"},
                                    5);
    harness_end();
}

// A dfn operator named by its assignment goes back into the slot of its node it came from, told
// before the copies that may move it (by its address after them, it went to the other slot, and
// the name held the unnamed dfn beside the named one).
TEST_F(Defn, DfnOperatorNamedAcrossAMovingHeap) {
    census_expect_same_when_shifted({u"mo←{⍺←⊢ ⋄ ⍺ ⍺⍺ ⍵}", u"-mo 3", u"2 +mo 3", u"mo", u"f←+mo", u"f 4",
                                     u"dd←{⍺⍺ ⍵⍵ ⍵}", u"(-dd|) ¯3"});
}

TEST_F(Defn, MonitorBitCountsTheRunsOfItsLine) {
    harness_run({u"⎕FX 'k' ':For i :In ⍳4' ':EndFor'"});
    Word *b = harness_fn_body(u"k");
    fn_set_line_entry(b, 2, fn_line_entry(b, 2) | LINE_MONITOR);
    HarnessRun r = harness_run({u"k", u"k"});
    EXPECT_TRUE(r.errors.empty());
    Word *f = ws_ptr(harness_symbol(u"k")[SYM_VALUE]);
    ASSERT_EQ(ws_kind(ws_ptr(f[FNH_CACHE])), BK_RAW);
    const uint32_t *counters = reinterpret_cast<const uint32_t *>(ws_ptr(f[FNH_CACHE]) + 3);
    EXPECT_EQ(counters[0], 8u);  // :EndFor runs four times a call
}

TEST_F(Defn, StepSkipLinesPassesEmptyAndCommentLines) {
    harness_run({u"⎕FX 'r←w' 'r←1' '' '⍝ note' 'r←2' 'r←3'"});
    Word *f = ws_ptr(harness_symbol(u"w")[SYM_VALUE]);
    // A frame as a suspended call leaves it, to apply the rule to.
    Word *frame = si_push_fn_frame(FNF_SUSPENDED);
    frame[FNW_FUNCTION] = ws_word(f);
    ws_add_ref(ws_word(f));
    struct Case {
        int mode;
        Word from, to;
    };
    const Case cases[] = {{0, 2, 2}, {1, 2, 3}, {2, 2, 2}, {2, 3, 4}, {3, 2, 4}, {3, 1, 1}, {3, 5, 5}};
    for (const Case &c : cases) {
        step_skip_mode = c.mode;
        frame = pi_top_frame();
        frame[FNW_LINE_NO] = c.from;
        EXPECT_EQ(step_skip_lines(), c.to != c.from) << c.mode << " " << c.from;
        EXPECT_EQ(pi_top_frame()[FNW_LINE_NO], c.to) << c.mode << " " << c.from;
    }
    step_skip_mode = 0;
    si_pop_fn_frame();
}

TEST_F(Defn, TraceStopLinesSkipBlankLinesButNotTheLast) {
    harness_run({u"⎕FX 'r←w' 'r←1' '' '⍝ note' 'r←2' ''"});
    Rarg() = harness_symbol(u"w")[SYM_VALUE];
    ws_add_ref(Rarg());
    trace_stop_lines();
    Word *v = ws_ptr(Rslt());
    ASSERT_EQ(ws_elem_type(v), ET_INT16);
    std::vector<int> got;
    for (Word i = 0; i < ws_array_count(v); i++)
        got.push_back(reinterpret_cast<const int16_t *>(ws_array_data(v))[i]);
    EXPECT_EQ(got, (std::vector<int>{0, 1, 4, 5}));
    slot_release(&Rslt());
    slot_release(&Rarg());
}

// A defined operator's operands are localised from the derived function the dispatcher
// applies. The node is built here as the parser binds a dyadic operator (the operator in the
// code word, the operands beside it) and given to a name, so that a line applies it.
Word *bind_derived(const std::u16string &name, const std::u16string &op, Word left, Word right) {
    harness_run({name + u"←+"});
    Word *node = make_fn_node(harness_symbol(op)[SYM_VALUE]);
    ws_add_ref(node[FNN_CODE]);
    node[FNN_LEFT] = left;
    node[FNN_RIGHT] = right;
    Word *s = harness_symbol(name);
    slot_release(&s[SYM_VALUE]);
    s[SYM_VALUE] = ws_word(node);
    return s;
}

TEST_F(Defn, DefinedOperatorsTakeTheirOperandsFromTheDerivedFunction) {
    harness_run({u"⎕FX 'r←a (f on g) b' 'r←(g a) f g b'", u"⎕FX 'r←(f on1 g) b' 'r←f g b'",
                 u"f←'outer'"});
    Word *pm = bind_derived(u"nr", u"on1", TK_MINUS, TK_IOTA);
    EXPECT_EQ(fn_class_word(pm[SYM_VALUE]), 0x425u);  // the operator's word less its operands
    pm = bind_derived(u"pm", u"on", TK_PLUS, TK_STILE);
    EXPECT_EQ(fn_class_word(pm[SYM_VALUE]), 0x42Du);
    HarnessRun r = harness_run({u"3 pm ¯4", u"nr 3", u"f", u"pm/1 ¯2 3"});
    EXPECT_TRUE(r.errors.empty());
    EXPECT_EQ(r.output, "7\n¯1 ¯2 ¯3\nouter\n6\n");
    // A node without its right operand: the localisation refuses it before the body runs.
    bind_derived(u"half", u"on", TK_PLUS, 0);
    HarnessError e = harness_error(u"1 half 2");
    EXPECT_EQ(e.number, (uint32_t)EN_SYNTAX);
    EXPECT_EQ(e.source, "shadow");
    EXPECT_EQ(e.line, 121);
    r = harness_run({u"→", u"f"});
    EXPECT_EQ(r.output, "outer\n");
}

// ⎕FX of a listing: a text vector with line ends, each body line numbered [k].
TEST_F(Defn, ListingFormFixesLineByLine) {
    struct Case {
        const char16_t *text;  // ⍝ stands for a carriage return, ⍞ for a next-line character
        const char16_t *call;  // run after a fix that succeeds
        const char *shown;
    } cases[] = {
        {u"∇r←sa x⍝[1] r←x×x⍝∇", u"sa 4", "sa\n16\n"},
        {u"  ∇r←sb x⍞[1]     r←x×x⍝[2]r←r+1⍞  ∇", u"sb 4", "sb\n17\n"},
        {u"∇r←sc x⍝[01] r←x×x⍝∇", nullptr, "2\n"},  // [1] written with a leading zero
        {u"∇r←sc x⍝[1] r←x⍝[ 2] r←1⍝∇", nullptr, "3\n"},
        {u"∇r←sc x⍝[1] r←x⍝[3] r←1⍝∇", nullptr, "3\n"},
        {u"∇r←sc x⍝[1] r←x×x⍝", nullptr, "1\n"},  // no closing ∇
        {u"∇r←sc x⍝[1] r←x×x∇", nullptr, "1\n"},  // the closing ∇ not after a line end
        {u"∇r←sc x⍝[1] r←x×x⍝∇ ", nullptr, "1\n"},  // a blank after the closing ∇
        {u"r←sc x⍝[1] r←x×x⍝∇", nullptr, "1\n"},  // no opening ∇
        {u"∇1+⍝[1] r←1⍝∇", nullptr, "1\n"},       // the definer refuses the header
    };
    for (const Case &c : cases) {
        std::u16string line = u"⎕FX '";
        for (const char16_t *p = c.text; *p; p++)
            line += *p == u'⍝' ? u"',(⎕UCS 13),'" : *p == u'⍞' ? u"',(⎕UCS 133),'" : std::u16string(1, *p);
        line += u"'";
        std::vector<std::u16string> lines = {line};
        if (c.call) lines.push_back(c.call);
        HarnessRun r = harness_run(lines);
        EXPECT_TRUE(r.errors.empty());
        EXPECT_EQ(r.output, c.shown) << std::string(line.begin(), line.end());
    }
}

}  // namespace

namespace {

// A definition made in the root and fixed again while another space is current names that
// space's entries: the copy there reads the space's y, the root's own stays as it was.
TEST_F(Defn, AFixInAnotherSpaceRebindsTheNames) {
    harness_run({u"'ns' ⎕NS ''", u"ns.y←10", u"y←1", u"⎕FX 'r←f x' 'r←x+y'"});
    Word fn = harness_symbol(u"f")[SYM_VALUE];
    ws_add_ref(fn);
    harness_run({u"⎕CS 'ns'"});
    LocalRoot held;
    roots_link(&held, fn);
    fn_rebind_names(&held.value);
    EXPECT_NE(held.value, fn);  // the root still holds the original: the copy is private
    Word *names = ws_ptr(ws_ptr(held.value)[FNH_NAMES]);
    for (int i = 0; i < locals_count(names); i++) {
        Word e = names[3 + i];
        if (pi_kind(e) == BK_SYMBOL && ws_block_words(ws_ptr(e)) > 6) {
            EXPECT_EQ(sym_owner_space(ws_ptr(e)), ns_current()) << i;
        }
    }
    // Bound through the fix service, the copy is ns's own f.
    pi_reg_set(REG_RARG, held.value);
    roots_unlink(&held);
    static const uint8_t options[8] = {0, 0, 0, 0, 0, 1, 0, 0};
    aplfun_fix(nullptr, options);
    slot_release(&Rslt());
    slot_release(&Rarg());
    HarnessRun r = harness_run({u"f 1", u"⎕CS '#'", u"f 1", u"ns.f 2"});
    EXPECT_TRUE(r.errors.empty());
    EXPECT_EQ(r.output, "11\n2\n12\n");
}

// fn_rebind_refs leaves the function word of every defined-function frame: the fix frame
// keeps the old definition to release, running calls keep their body.
TEST_F(Defn, RebindingRedirectsNamesAndNodesButNotRunningCalls) {
    HarnessRun r = harness_run({u"⎕FX 'r←f x' 'r←x+1'", u"g←f", u"h←f¨", u"ns←⎕NS ''",
                                u"ns.k←f",
                                u"⎕FX 'r←run x' 'r←f x' '⎕FX ''r←f x'' ''r←x+2''' 'r←r,f x'",
                                u"run 1", u"g 1", u"h 1 2", u"ns.k 1", u"f 1"});
    EXPECT_TRUE(r.errors.empty());
    EXPECT_EQ(r.output, "f\nrun\nf\n2 3\n3\n3 4\n3\n3\n");
}

struct ResultCase {
    const char16_t *line;
    const char *shown;  // or, with number set, the error
    uint32_t number;
    int32_t at;
};

// A single result name holding a function hands the function to the caller's statement.
TEST_F(Defn, FunctionResults) {
    harness_run({u"⎕FX 'r←sum' 'r←+/'", u"⎕FX 'r←pick x' ':If x' 'r←-' ':Else' 'r←×' ':EndIf'",
                 u"⎕FX 'r←twice' 'r←sum'", u"⎕FX '(r s)←both' 'r←+' 's←1'"});
    const ResultCase cases[] = {
        {u"sum 1 2 3", "6\n", 0, 0},
        {u"-sum 1 2", "¯3\n", 0, 0},
        {u"s←sum ⋄ s 4 5", "9\n", 0, 0},
        {u"(pick 1) 5", "¯5\n", 0, 0},
        {u"k←pick 0 ⋄ 3 k 4", "12\n", 0, 0},
        {u"2 (pick 1) 5", "¯3\n", 0, 0},
        {u"twice 4 5", "9\n", 0, 0},
        {u"- pick 1", nullptr, EN_SYNTAX, DL_FN_RESULT_ASSIGN},
        {u"both", nullptr, EN_NONCE, DL_FN_RESULT_FRAME},
    };
    for (const ResultCase &c : cases) {
        if (c.shown) {
            HarnessRun r = harness_run({c.line});
            EXPECT_TRUE(r.errors.empty()) << std::string(c.line, c.line + 5);
            EXPECT_EQ(r.output, c.shown);
            continue;
        }
        HarnessError e = harness_error(c.line);
        EXPECT_EQ(e.number, c.number);
        EXPECT_EQ(e.source, "stack");
        EXPECT_EQ(e.line, c.at);
        harness_run({u"→"});
    }
}

}  // namespace
