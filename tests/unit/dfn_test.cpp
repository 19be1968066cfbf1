// Dfns: the block layout, calls and tail calls through the main loop (frame depth seen from
// an error raised at the deepest point), local names, and the frame helpers.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "casetable.h"
#include "census.h"
#include "census_test.h"
#include "core/dfn/dfn.h"
#include "core/parseint.h"
#include "harness.h"
#include "names/symtab.h"
#include "testheap.h"

namespace {

struct Dfn : CensusLines {};

// Dfn frames and all frames on the FrameList when the last error was raised.
int seen_dfn_frames, seen_frames, seen_class, seen_symbol;
void count_frames(uint32_t) {
    seen_dfn_frames = seen_frames = 0;
    for (Word *f = pi_top_frame(); f; f = ws_ptr(f[3])) {
        seen_frames++;
        if (pi_is_dfn_frame(f)) seen_dfn_frames++;
    }
    seen_class = dfn_symbol_class(2);
    seen_symbol = dfn_symbol_value(1) != 0;
}

TEST_F(Dfn, Transcripts) {
    const Transcript cases[] = {
        {{u"{⍵+1}3"}, "4\n"},
        {{u"2{⍺×⍵}5"}, "10\n"},
        {{u"{⍺←10 ⋄ ⍺+⍵}1"}, "11\n"},
        {{u"1 {⍺←0 ⋄ ⍺+⍵} 5"}, "6\n"},
        {{u"{⍵=0:1 ⋄ ⍵×∇ ⍵-1}5"}, "120\n"},
        {{u"f←{⍵×2}", u"f 4"}, "8\n"},
        {{u"x←1", u"{x←5 ⋄ x}0", u"x"}, "5\n1\n"},
        {{u"{(a b)←⍵ ⋄ a-b} 7 4"}, "3\n"},
        {{u"{a b←⍵ ⋄ a×b} 3 4"}, "12\n"},
        {{u"{⍵>0:1 ⋄ 0} 0", u"{⍵>0:1 ⋄ 0} 5"}, "0\n1\n"},
        {{u"{⍵>0:1} 0"}, ""},
        {{u"{x←⍵ ⋄ x←x+1 ⋄ x} 1"}, "2\n"},
        {{u"{⍵=0:0 ⋄ 1+∇ ⍵-1} 100"}, "100\n"},
        {{u"- {⍺⍺ ⍵⍵ ⍵} {⍵×2} 3"}, "¯6\n"},
        {{u"{⍵×2} {⍺⍺ ⍺⍺ ⍵} 3"}, "12\n"},
    };
    for (const Transcript &c : cases) {
        HarnessRun r = harness_run(c.lines);
        EXPECT_EQ(r.output, c.shown) << std::string(c.lines[0].begin(), c.lines[0].end());
        EXPECT_TRUE(r.errors.empty()) << r.errors[0].number << " " << r.errors[0].source << " "
                                      << r.errors[0].line;
    }
}

TEST_F(Dfn, Errors) {
    struct Case {
        const char16_t *line;
        uint32_t number;
        int32_t at;
    } cases[] = {
        {u"{⍺+⍵} 3", EN_VALUE, DPL_ALPHA},
        {u"x←{⍵>0:1} 0", EN_VALUE, PL_NO_RESULT},
        {u"{⍎'⍺⍺ ⍵'} 1", EN_VALUE, DPL_OPERAND},
        {u"{⍵:1} 2", EN_DOMAIN, 2016},
    };
    for (const Case &c : cases) {
        HarnessError e = harness_error(c.line);
        EXPECT_EQ(e.number, c.number) << std::string(c.line, c.line + 5);
        EXPECT_EQ(e.line, c.at);
    }
    // The frames and local names of a failed dfn are gone after its error.
    HarnessRun r = harness_run({u"y←7", u"{y←⍵ ⋄ ÷0} 1", u"y"});
    EXPECT_EQ(r.output, "7\n");
}

// Capture frames (localisation frames of subtype 1) and hidden localisation frames on the
// FrameList when the last error was raised.
int seen_capture_frames, seen_hidden_frames;
void count_scope_frames(uint32_t) {
    seen_capture_frames = seen_hidden_frames = 0;
    for (Word *f = pi_top_frame(); f; f = ws_ptr(f[3])) {
        if (frame_class(f) != FC_LOCALS) continue;
        if (frame_subtype(f) == DFN_CAPTURE_SUBTYPE) seen_capture_frames++;
        if (f[2] & LOCF_HIDDEN) seen_hidden_frames++;
    }
}

TEST_F(Dfn, LexicalScopeAndClosures) {
    const Transcript cases[] = {
        // A dfn written elsewhere does not see its caller's locals; a nested one does.
        {{u"y←1", u"show←{y}", u"{y←⍵ ⋄ show 0} 2", u"{y←⍵ ⋄ {y} 0} 2", u"y"}, "1\n2\n1\n"},
        // A nested dfn passed as an operand carries its parents' values.
        {{u"y←100", u"dop←{⍺⍺ ⍵}", u"{y←⍵ ⋄ {y+⍵} dop 10} 5", u"y"}, "15\n100\n"},
        {{u"y←1", u"dop2←{y←⍵ ⋄ ⍺⍺ ⍵}", u"{y←⍵ ⋄ {y+⍵} dop2 10} 5", u"y"}, "15\n1\n"},
        // Two levels of parents, the inner one shadowing the outer.
        {{u"{y←⍵ ⋄ z←2 ⋄ {y←z×⍵ ⋄ {y+⍵} dop 1} ⍵} 5"}, "11\n"},
        // A self tail call of a closure keeps its captured names.
        {{u"y←0", u"{y←⍵ ⋄ {⍵=0:y ⋄ ∇ ⍵-1} dop 50} 7"}, "7\n"},
        // A named dyadic dfn operator binds both operands.
        {{u"comp←{⍺⍺ ⍵⍵ ⍵}", u"- comp {⍵×2} 3", u"{⍵+1} comp {⍵×2} 5"}, "¯6\n11\n"},
    };
    for (const Transcript &c : cases) {
        HarnessRun r = harness_run(c.lines);
        EXPECT_EQ(r.output, c.shown) << std::string(c.lines[0].begin(), c.lines[0].end());
        EXPECT_TRUE(r.errors.empty()) << r.errors[0].number << " " << r.errors[0].source << " "
                                      << r.errors[0].line << " " << r.errors[0].input;
    }
    Word v = harness_symbol(u"comp")[SYM_VALUE];
    ASSERT_TRUE(pi_is_block(v));
    EXPECT_EQ(ws_ptr(v)[2] & 0xFFFF, DFN_TYPE);
    EXPECT_EQ(sym_class(harness_symbol(u"comp")), NC_OPERATOR);
}

// A closure finds its parents' frames by the dfn's line block, read again after the capture
// list's allocation moves it (read before, no frame matched: the list was left empty and the
// call crashed on it).
TEST_F(Dfn, ClosuresAcrossAMovingHeap) {
    census_expect_same_when_shifted({u"y←100", u"dop←{⍺⍺ ⍵}", u"{y←⍵ ⋄ {y+⍵} dop 10} 5", u"fx←{x←⍵ ⋄ {⍵+x} dop 1}",
                                     u"fx 10", u"{y←⍵ ⋄ z←2 ⋄ {y←z×⍵ ⋄ {y+⍵} dop 1} ⍵} 5", u"y"});
}

TEST_F(Dfn, CapturedNamesSwappedOnlyWhenTheyDiffer) {
    harness_run({u"y←5", u"dop←{⍺⍺ ⍵}"});
    // The parent's y equals the global one the call sees: nothing to swap in. (Not in tail
    // position: a tail call would drop the parent and its names with it.)
    err_hook = count_scope_frames;
    harness_error(u"{y←⍵ ⋄ 0+{÷0×y} dop 1} 5");
    EXPECT_EQ(seen_capture_frames, 0);
    EXPECT_EQ(seen_hidden_frames, 1);
    err_hook = count_scope_frames;
    harness_error(u"{y←⍵ ⋄ 0+{÷0×y} dop 1} 6");
    EXPECT_EQ(seen_capture_frames, 1);
    EXPECT_EQ(seen_hidden_frames, 1);
    // The error undid every swap and hide.
    HarnessRun r = harness_run({u"y"});
    EXPECT_EQ(r.output, "5\n");
    EXPECT_EQ(sym_class(harness_symbol(u"y")), NC_VARIABLE);
    for (Word *f = pi_top_frame(); f; f = ws_ptr(f[3])) EXPECT_NE(frame_class(f), FC_LOCALS);
}

TEST_F(Dfn, ErrorsUndoHiding) {
    // Names hidden by a call, localised again by the callee, then an error: the global value
    // comes back whatever the order of the frames popped.
    HarnessRun r = harness_run({u"y←100", u"b←{y←7 ⋄ ÷0}", u"{y←⍵ ⋄ b 0} 5", u"y",
                                u"c←{y}", u"{y←⍵ ⋄ c 0} 3"});
    EXPECT_EQ(r.output, "100\n100\n");
    HarnessError e = harness_error(u"{→⍬} 1");
    EXPECT_EQ(e.number, EN_SYNTAX);
}

TEST_F(Dfn, TailCallsRunInConstantDepth) {
    err_hook = count_frames;
    HarnessError e = harness_error(u"{⍵=0:÷0 ⋄ ∇ ⍵-1} 100000");
    EXPECT_EQ(e.number, EN_DOMAIN);
    EXPECT_EQ(seen_dfn_frames, 1);
    EXPECT_EQ(seen_class, 32);
    EXPECT_TRUE(seen_symbol);
    int shallow = seen_frames;
    err_hook = count_frames;
    harness_error(u"{⍵=0:÷0 ⋄ ∇ ⍵-1} 3");
    EXPECT_EQ(seen_frames, shallow);
    err_hook = count_frames;
    harness_error(u"{⍵=0:÷0 ⋄ 1+∇ ⍵-1} 100");
    EXPECT_EQ(seen_dfn_frames, 101);
}

TEST_F(Dfn, BlockLayout) {
    // The closing record's code gives the kind; the count word is 15; the body start is the
    // link of the opening record.
    const struct {
        const char16_t *line, *name;
        int kind;
    } cases[] = {{u"f←{⍵}", u"f", DFN_KIND_FN}, {u"g←{⍺⍺ ⍵}", u"g", DFN_KIND_MONADIC_OP},
                 {u"h←{⍺⍺ ⍵⍵ ⍵}", u"h", DFN_KIND_DYADIC_OP}};
    for (const auto &c : cases) {
        HarnessRun r = harness_run({c.line});
        EXPECT_TRUE(r.errors.empty());
        Word v = harness_symbol(c.name)[SYM_VALUE];
        if (pi_is_node(v)) v = ws_ptr(v)[FNN_CODE];
        ASSERT_TRUE(pi_is_block(v));
        Word *b = ws_ptr(v);
        EXPECT_EQ(ws_block_words(b), DFN_WORDS);
        EXPECT_EQ(b[2] & 0xFFFF, DFN_TYPE);
        EXPECT_EQ(b[DFN_COUNT], DFN_COUNT_WORD);
        EXPECT_EQ((int)(b[DFN_FLAGS] & DFNF_KIND), c.kind);
        EXPECT_TRUE(b[DFN_FLAGS] & DFNF_MADE);
        EXPECT_EQ(b[DFN_NEXT], 0);
        EXPECT_EQ(b[DFN_DEPTH], 0);
        const uint8_t *start = tok_at_offset(ws_ptr(b[DFN_LINE]), b[DFN_BODY_START]);
        EXPECT_EQ(start[1], TK_CONTROL);
        EXPECT_EQ(b[DFN_ALPHA] | b[DFN_OMEGA] | b[DFN_CALLER_LINE], 0);
    }
}

// ⎕EXPORT's two bits have the flags word's bits 18-19 to themselves: marking a dfn changes
// no other flag, and the made and step bits are never read as marks.
TEST_F(Dfn, ExportBitsLeaveTheOtherFlags) {
    HarnessRun r = harness_run({u"add←{⍺+⍵}"});
    ASSERT_TRUE(r.errors.empty());
    Word *b = ws_ptr(harness_symbol(u"add")[SYM_VALUE]);
    Word made = b[DFN_FLAGS];
    EXPECT_EQ(made & (DFNF_MADE | DFNF_EXPORT), DFNF_MADE | DFNF_EXPORTED);
    b[DFN_FLAGS] |= DFNF_STEP;
    r = harness_run({u"⎕EXPORT 'add'", u"0 ⎕EXPORT 'add'", u"⎕EXPORT 'add'"});
    EXPECT_EQ(r.output, "1\n0\n");
    b = ws_ptr(harness_symbol(u"add")[SYM_VALUE]);
    EXPECT_EQ(b[DFN_FLAGS], (made | DFNF_STEP) & ~DFNF_EXPORT);
    harness_run({u"1 ⎕EXPORT 'add'"});
    b = ws_ptr(harness_symbol(u"add")[SYM_VALUE]);
    EXPECT_EQ(b[DFN_FLAGS], made | DFNF_STEP);
    b[DFN_FLAGS] &= ~DFNF_STEP;
}

// A dfn of an image written before the export bits moved: bit 18 was both the made bit and the
// export bit, bit 19 the step mark. The bit 18 stays the export bit (as that writer read it),
// the made and step bits are taken from the old places; every other flag stays.
TEST_F(Dfn, OlderFlagsWordsAreConverted) {
    HarnessRun r = harness_run({u"fa←{⍵-1}", u"fb←{⍵+1}"});
    ASSERT_TRUE(r.errors.empty());
    Word *a = ws_ptr(harness_symbol(u"fa")[SYM_VALUE]), *b = ws_ptr(harness_symbol(u"fb")[SYM_VALUE]);
    ASSERT_EQ(a[2] & 0xFFFF, DFN_TYPE);
    const Word keep = DFNF_NAMED | DFNF_STOPS | DFN_KIND_FN;
    a[DFN_FLAGS] = keep | DFNF_OLD_MADE | DFNF_OLD_STEP;  // made by the loop, in a step
    b[DFN_FLAGS] = keep;                                   // marked 0 (or fixed, never marked)
    dfn_flags_upgrade();
    EXPECT_EQ(a[DFN_FLAGS], keep | DFNF_EXPORTED | DFNF_MADE | DFNF_STEP);
    EXPECT_EQ(b[DFN_FLAGS], keep);
    a[DFN_FLAGS] &= ~DFNF_STEP;
    EXPECT_EQ(harness_run({u"⎕EXPORT 'fa' 'fb'"}).output, "1 0\n");
}

TEST_F(Dfn, FrameHelpersWithoutDfnFrames) {
    EXPECT_EQ(dfn_symbol_class(0), -10);
    EXPECT_EQ(dfn_symbol_value(1), 0);
    EXPECT_EQ(dfn_nearest_frame(), nullptr);
    // No level shows window 99: the index of the last level.
    EXPECT_GE(frame_index_of_window(99), 0);
    // A value that is no dfn frame: the empty numeric vector.
    Word e = dfn_clause_lines();
    EXPECT_EQ(e, reg_ctx.shared_scalars[2]);
    slot_release(&e);
}

TEST_F(Dfn, TailCallsIntoOtherDfnsRunInConstantDepth) {
    harness_run({u"f←{⍵=0:÷0 ⋄ g ⍵-1}", u"g←{f ⍵}", u"h←{x←⍵ ⋄ {⍵=0:÷0 ⋄ ∇ ⍵-1} ⍵}"});
    // Mutual recursion: each tail call drops the caller's frame.
    err_hook = count_frames;
    HarnessError e = harness_error(u"f 100000");
    EXPECT_EQ(e.number, EN_DOMAIN);
    EXPECT_EQ(seen_dfn_frames, 1);
    // A nested dfn called in tail position from a frame with locals: that frame stays.
    err_hook = count_frames;
    harness_error(u"h 5");
    EXPECT_EQ(seen_dfn_frames, 2);
    // A dropped frame's hidden names stay hidden for the frame that replaced it.
    HarnessRun r = harness_run({u"y←1", u"d←{{y} ⍵}", u"{y←2 ⋄ d 0} 0", u"y"});
    EXPECT_EQ(r.output, "1\n1\n");
    EXPECT_TRUE(r.errors.empty());
    for (Word *fr = pi_top_frame(); fr; fr = ws_ptr(fr[3])) EXPECT_NE(frame_class(fr), FC_LOCALS);
}

// The flags word of the dfn frame on top when the last error was raised.
Word seen_flags;
void top_dfn_flags(uint32_t) {
    Word *d = dfn_nearest_frame();
    seen_flags = d ? d[DFN_FLAGS] : -1;
}

TEST_F(Dfn, EachRunsItsDfnItemAfterItem) {
    err_hook = top_dfn_flags;
    HarnessError e = harness_error(u"{⍵=3:÷0 ⋄ ⍵}¨1 2 3");
    EXPECT_EQ(e.number, EN_DOMAIN);
    EXPECT_TRUE(seen_flags & DFNF_PER_ITEM);
    // Locals come back between items; the results are in order.
    HarnessRun r = harness_run({u"x←0", u"{x←⍵ ⋄ x×10}¨1 2 3", u"x", u"2 3 {⍺-⍵}¨1"});
    EXPECT_EQ(r.output, "10 20 30\n0\n1 2\n");
    EXPECT_TRUE(r.errors.empty());
}

TEST_F(Dfn, SystemVariablesAssignedInADfnAreLocal) {
    HarnessRun r = harness_run({u"{⎕IO←0 ⋄ ⍳3} 0", u"⎕IO", u"io←{⎕IO}", u"{⎕IO←0 ⋄ io 0} 0",
                                u"{⎕IO←0 ⋄ {⎕IO} 0} 0"});
    EXPECT_EQ(r.output, "0 1 2\n1\n1\n0\n");
    EXPECT_TRUE(r.errors.empty());
}

// The origin of the dfn frame on top when the last error was raised.
Word *seen_origin, *seen_origin_dfn;
Word seen_line;
void origin_of_top(uint32_t) {
    Word *d = dfn_nearest_frame();
    seen_origin = d ? si_frame_origin(d, 1) : nullptr;
    seen_origin_dfn = d ? si_frame_origin(d, 0) : nullptr;
    seen_line = d ? si_frame_line(d) : -1;
}

TEST_F(Dfn, FrameOriginAndLine) {
    harness_run({u"⎕FX 'r←t' '⍝ first' 'r←{÷⍵}0'"});
    err_hook = origin_of_top;
    harness_error(u"t");
    ASSERT_NE(seen_origin, nullptr);
    EXPECT_EQ(frame_class(seen_origin), FC_FN);
    EXPECT_TRUE(frame_subtype(seen_origin) == FNF_RUNNING || frame_subtype(seen_origin) == FNF_SUSPENDED);
    EXPECT_TRUE(pi_is_dfn_frame(seen_origin_dfn));
    EXPECT_EQ(seen_line, 2);
    // A dfn typed in the session runs its own tokens: it is its own origin, and has no line.
    err_hook = origin_of_top;
    harness_error(u"{÷⍵}0");
    EXPECT_TRUE(pi_is_dfn_frame(seen_origin));
    EXPECT_EQ(seen_line, 0);
}

TEST_F(Dfn, TraceStopLeavesQuietly) {
    AplErr e = apl_catch([] { dfn_trace_stop(0); });
    EXPECT_EQ(e.number, EN_CUTBACK);
    EXPECT_EQ(e.source, "dfns");
    EXPECT_EQ(e.line, DFNS_TRACE_STOP);
}

}  // namespace
