// Cut-back and unwinding: null and explicit targets over suspended levels, the locked-function
// rule, the suspension mark and its bit 17, the service-frame pops by subtype, dfns on the
// way, and the load-time fix-ups of the diagnostic record and ⎕DMX spaces.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "census.h"
#include "core/cutback.h"
#include "core/defn.h"
#include "core/dfn/dfn.h"
#include "core/parseint.h"
#include "core/si.h"
#include "display/dmx.h"
#include "harness.h"
#include "names/ns.h"
#include "names/symtab.h"
#include "testheap.h"

namespace {

Word *top() { return pi_top_frame(); }
int depth() {
    int n = 0;
    for (Word *f = top(); f && frame_class(f) != FC_BASE; f = testheap_frame_below(f)) n++;
    return n;
}

// A frame list built by hand in a clear workspace; afterwards every count must match its
// holders (nothing leaked by the pops).
struct CutBack : ::testing::Test {
    Word *base = nullptr;
    void SetUp() override {
        harness_begin();
        base = top();
        ASSERT_EQ(frame_class(base), FC_BASE);
    }
    void TearDown() override {
        si_cut_back_to(base);
        slot_release(&root_slot(RT_PENDING_FN));
        EXPECT_EQ(census_faults(), 0);
        harness_end();
    }
    // A defined-function frame of the subtype running a header block with the type bits.
    Word *fn_frame(int subtype, Word type_bits = 0) {
        Word *fn = ws_alloc_words(FN_HEADER_WORDS);
        fn[1] = 1;
        fn[2] = BK_FNBODY | type_bits;
        memset(fn + 3, 0, (FN_HEADER_WORDS - 3) * sizeof(Word));
        LocalRoot hold;
        roots_link(&hold, ws_word(fn));
        Word *f = si_push_fn_frame(subtype);
        f[FNW_FUNCTION] = hold.value;
        roots_unlink(&hold);
        return f;
    }
    Word *locals_frame() {
        Word *f = frame_push_class(LOCALS_FIRST_TRIPLE, FC_LOCALS, 0);
        f[4] = 0;
        return f;
    }
};

TEST_F(CutBack, NullTargetStopsAtTheNextSuspensionAnExplicitOneDoesNot) {
    // [base, suspended f, running g, execute]
    Word *f = fn_frame(FNF_SUSPENDED);
    Word *g = fn_frame(FNF_RUNNING);
    fn_frame(FNF_EXECUTE);
    EXPECT_EQ(si_cut_back_to(nullptr), nullptr);
    EXPECT_EQ(top(), f);
    // A suspended level on top goes itself: the escape clears the newest suspension.
    g = fn_frame(FNF_SUSPENDED);
    locals_frame();
    fn_frame(FNF_RUNNING);
    fn_frame(FNF_SUSPENDED);
    si_cut_back_to(nullptr);
    EXPECT_EQ(top(), g);
    si_cut_back_to(nullptr);
    EXPECT_EQ(top(), f);
    // An explicit target pops through suspensions.
    fn_frame(FNF_RUNNING);
    fn_frame(FNF_SUSPENDED);
    fn_frame(FNF_EXECUTE);
    EXPECT_EQ(si_cut_back_to(f), f);
    EXPECT_EQ(top(), f);
    EXPECT_EQ(si_cut_back_to(base), base);
    EXPECT_EQ(depth(), 0);
}

TEST_F(CutBack, UnwindMarksTheRunningFunctionWithItsBit) {
    Word *f = fn_frame(FNF_RUNNING);
    locals_frame();
    fn_frame(FNF_EXECUTE);
    si_unwind_to_suspend(1);
    ASSERT_EQ(top(), f);
    EXPECT_EQ(frame_subtype(f), FNF_SUSPENDED);
    EXPECT_TRUE(f[2] & ((Word)1 << 17));
    EXPECT_TRUE(f[2] & FN_FRAME_BIT);
    EXPECT_EQ(reg_ctx.regs[REG_LINE].value, 0);
    // A suspended or evaluated-input level stops the walk as it is.
    si_unwind_to_suspend0();
    EXPECT_TRUE(f[2] & ((Word)1 << 17));
    Word *in = fn_frame(FNF_INPUT);
    locals_frame();
    si_unwind_to_suspend0();
    EXPECT_EQ(top(), in);
    si_cut_back_to(f);
    // A new suspension sets the bit afresh.
    f[2] = (f[2] & ~(Word)0xFF0) | (Word)FNF_RUNNING << 4;
    si_unwind_to_suspend0();
    EXPECT_EQ(frame_subtype(f), FNF_SUSPENDED);
    EXPECT_FALSE(f[2] & ((Word)1 << 17));
}

TEST_F(CutBack, LockedFunctionsSuspendTheirCaller) {
    const Word LOCKED = FNT_LOCKED, LOCKED_SUSPENDS = FNT_LOCKED | (Word)1 << 25;
    struct Case {
        const char *what;
        Word outer, inner;  // type bits of outer, called from g, and of inner, called by it
        int caller;         // the level suspended: 0 inner, 1 outer, 2 g
    };
    const Case cases[] = {
        {"unlocked", 0, 0, 0},
        {"inner locked", 0, LOCKED, 1},
        {"both locked", LOCKED, LOCKED, 2},
        {"locked calls unlocked", LOCKED, 0, 2},
        {"bit 25 suspends", 0, LOCKED_SUSPENDS, 0},
    };
    for (const Case &c : cases) {
        Word *g = fn_frame(FNF_RUNNING);
        locals_frame();
        Word *outer = fn_frame(FNF_RUNNING, c.outer);
        locals_frame();
        Word *inner = fn_frame(FNF_RUNNING, c.inner);
        fn_frame(FNF_EXECUTE);
        Word *levels[] = {inner, outer, g}, *stops = levels[c.caller];
        EXPECT_EQ(si_cutback_target(), c.caller ? stops : top()) << c.what;
        si_cut_back_error();
        si_unwind_to_suspend0();
        EXPECT_EQ(top(), stops) << c.what;
        EXPECT_EQ(frame_subtype(stops), FNF_SUSPENDED) << c.what;
        si_cut_back_to(base);
    }
    // A locked function under a suspension is no part of this error.
    fn_frame(FNF_RUNNING, LOCKED);
    Word *s = fn_frame(FNF_SUSPENDED);
    fn_frame(FNF_RUNNING);
    EXPECT_EQ(si_cutback_target(), top());
    si_cut_back_error();
    si_unwind_to_suspend0();
    EXPECT_EQ(testheap_frame_below(top()), s);
}

TEST_F(CutBack, ServiceFramesGoByTheirSubtype) {
    struct Case {
        int subtype;
        bool pending;  // the pending-function slot goes with the frame
    };
    const Case cases[] = {{6, false},    {9, false},    {23, false},   {0x49, true},
                          {0x8E, false}, {0x8F, false}, {0xB5, false},
                          {0xBF, false}, {0x77, false}};
    // The class-fixing frame (0xAA) jumps to its fixer: ooscript_test cuts one back.
    // A bytecode frame (0xCB) is popped by the executor's own routine, which reads its
    // layout: the compiled-code transcript cuts real ones back.
    for (const Case &c : cases) {
        Word *f = frame_push(c.subtype, 1, 1);
        f[5] = ws_word(testheap_int_array(ET_INT32, {1, 2, 3}));
        root_slot(RT_PENDING_FN) = ws_word(testheap_int_array(ET_INT32, {4}));
        si_pop_service_frame();
        EXPECT_EQ(top(), base) << c.subtype;
        EXPECT_EQ(root_slot(RT_PENDING_FN) == 0, c.pending) << c.subtype;
        slot_release(&root_slot(RT_PENDING_FN));
    }
    // A dotted-name frame over a space frame gives back the space that frame saved.
    Word saved = root_slot(RT_CURRENT_SPACE);
    ns_push_frame();
    Word *child = ns_create(nullptr);
    ns_set_current(ws_word(child));
    frame_push(0x46, 0, 0);
    si_pop_service_frame();
    EXPECT_EQ(root_slot(RT_CURRENT_SPACE), saved);
    EXPECT_EQ(pi_tag(top()), SPACE_FRAME_TYPE);
    Word c = ws_word(child);
    slot_release(&c);
    si_pop_service_frame();
    EXPECT_EQ(top(), base);
}

TEST_F(CutBack, TransientFramesGoDownToTheLevelUnderThem) {
    Word *g = fn_frame(FNF_RUNNING);
    ns_push_frame();
    frame_push(0x46, 0, 0);
    si_drop_transient();
    EXPECT_EQ(top(), g);
    Word *wait = frame_push(0x13, 0, 0);
    frame_push(FRAME_MARK, 0, 0);
    si_drop_transient();
    EXPECT_EQ(top(), wait);
}

// ---- Through the session ----

struct CutBackSession : ::testing::Test {
    void SetUp() override { harness_begin(); }
    void TearDown() override {
        harness_run({u"→", u"→", u"→"});
        EXPECT_EQ(census_faults(), 0);
        harness_end();
    }
    std::string si() { return harness_run({u"⎕SI"}).output; }
};

// Two suspensions; a cut-back towards the base (what a bare → asks) takes the newest only.
TEST_F(CutBackSession, OneEscapeClearsOneSuspension) {
    harness_run({u"⎕FX 'r←f x' 'r←÷x'", u"⎕FX 'r←g x' 'r←1 2+x'", u"⎕FX 'r←h x' 'r←g x'",
                 u"f 0", u"h 1 2 3"});
    EXPECT_EQ(si(), " g  h  f \n");
    si_cut_back_to(nullptr);
    EXPECT_EQ(si(), " f \n");
    si_cut_back_to(nullptr);
    EXPECT_EQ(si(), "\n");
}

// A one-line dfn goes and the defined function that called it stops; a dfn of several lines
// stops itself, at its own line, above the function it runs in.
TEST_F(CutBackSession, OneLineDfnsGoDfnsOfSeveralLinesStop) {
    harness_run({u"d←{÷⍵}", u"⎕FX 'r←k x' 'r←d x'", u"⎕FX 'r←m x' 'r←{' 'a←⍵' '÷a' '}x'",
                 u"k 0", u"m 0"});
    Word *t = top();
    ASSERT_TRUE(pi_is_dfn_frame(t));
    EXPECT_TRUE(t[DFN_FLAGS] & DFNF_SUSPENDED);
    EXPECT_EQ(si_frame_line(t), 3);
    int dfns = 0;
    for (Word *f = t; f; f = testheap_frame_below(f)) dfns += pi_is_dfn_frame(f);
    EXPECT_EQ(dfns, 1);
    EXPECT_EQ(si(), " m  m  k \n");
    // The escape takes the dfn and the function under it; k stays.
    harness_run({u"→"});
    EXPECT_EQ(si(), " k \n");
    EXPECT_EQ(frame_subtype(top()), FNF_SUSPENDED);
}

// An error three dfns deep under the outermost dfn's error guard cuts back to that dfn: the
// guard's expression sees its names (not the inner dfns' locals of the same name) with one
// level on the state indicator, and nothing of the inner dfns is left afterwards.
TEST_F(CutBackSession, ErrorGuardCutsBackToItsDfn) {
    std::string out = harness_run({u"x←'global'",
                                   u"{x←'outer' ⋄ 0::x,⍕⍴⎕LC ⋄ {x←'mid' ⋄ {x←'inner' ⋄ ÷0}⍵}⍵}1",
                                   u"x", u"⍴⎕LC"}).output;
    EXPECT_EQ(out, "outer1\nglobal\n0\n");
    EXPECT_EQ(depth(), 0);
    EXPECT_EQ(si(), "\n");
}

// ---- Load-time fix-ups of the diagnostic record ----

TEST_F(CutBackSession, OldThreadRecordsAreReplaced) {
    Word *old = frame_new(0xD0, DMX_OLD_RECORD_WORDS - 5, 7);
    ASSERT_EQ(ws_block_words(old), DMX_OLD_RECORD_WORDS);
    old[5] = ws_word(testheap_int_array(ET_INT32, {7}));  // its references go with it
    Held slot(old);
    dmx_upgrade_record(slot.slot());
    Word *r = slot.array();
    ASSERT_NE(r, old);
    EXPECT_EQ(ws_block_words(r), DMX_RECORD_WORDS);
    EXPECT_EQ(r[2] & 0xFFFF, DMX_RECORD_TYPE);
    EXPECT_EQ(r[DMX_EN], 0);
    EXPECT_EQ(ws_array_count(ws_ptr(r[DMX_MESSAGE])), DMX_MESSAGE_ITEMS);
    // A record of today's layout, an array and an empty slot stay.
    const Word kept = slot.root.value;
    dmx_upgrade_record(slot.slot());
    EXPECT_EQ(slot.root.value, kept);
    Held array(testheap_int_array(ET_INT32, {1}));
    dmx_upgrade_record(array.slot());
    EXPECT_EQ(ws_array_count(array.array()), 1);
    Word none = 0;
    dmx_upgrade_record(&none);
    EXPECT_EQ(none, 0);
}

TEST_F(CutBackSession, DmxSpacesOfOldImagesGetAnEmptyTable) {
    harness_run({u"x←⎕DMX", u"y←⎕NS ''", u"y.a←1"});
    Word *x = ns_space_of(harness_symbol(u"x")[SYM_VALUE]);
    Word *y = ns_space_of(harness_symbol(u"y")[SYM_VALUE]);
    ASSERT_TRUE(x && y);
    Word old_x = x[NS_TABLE], old_y = y[NS_TABLE];
    dmx_ns_clear(x);
    dmx_ns_clear(y);
    dmx_ns_clear(ws_ptr(harness_symbol(u"y")[SYM_VALUE]));  // an NsRef: not a space record
    EXPECT_EQ(y[NS_TABLE], old_y);
    Word *t = ws_ptr(x[NS_TABLE]);
    ASSERT_NE(x[NS_TABLE], old_x);
    EXPECT_EQ(t[SYM_LEFT], 0);
    EXPECT_EQ(t[SYM_OWNER], x[NS_OWN_REF]);
    EXPECT_EQ(t[1], 1);
    EXPECT_EQ(harness_run({u"x.⎕NL 2 9"}).output, "");
}

}  // namespace
