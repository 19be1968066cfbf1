// Named dfns: a dfn assigned inside a running defined function gets its own token block and
// keeps working when the function changes; the abandon of a transfer read.
#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>
#include <string>
#include <vector>

#include "census.h"
#include "census_test.h"
#include "core/defn.h"
#include "core/dfn/dfn.h"
#include "core/parseint.h"
#include "harness.h"
#include "memory/pockutil.h"
#include "memory/walks/wscheck.h"
#include "names/objmap.h"
#include "names/symtab.h"
#include "testheap.h"

namespace {

struct DfnDetach : CensusLines {};

// The dfn a name holds (an operator's through its node).
Word *dfn_of(const char16_t *name) {
    Word v = harness_symbol(name)[SYM_VALUE];
    return pi_is_node(v) ? ws_ptr(ws_ptr(v)[FNN_CODE]) : ws_ptr(v);
}

// Detaches the value of g from the error hook, while mk still runs.
void detach_g(uint32_t) {
    Word saved = Rarg();
    Word g = harness_symbol(u"g")[SYM_VALUE];
    ws_add_ref(g);
    Rarg() = g;
    dfn_detach();
    slot_release(&Rarg());
    Rarg() = saved;
}

// The lines of mk, each case a function that names a dfn and stops on an error.
struct DetachCase {
    const char16_t *fix;
    std::vector<std::u16string> after;  // lines run once mk has been fixed again
    const char *output;
};

TEST_F(DfnDetach, DfnNamedInARunningFunctionOutlivesItsCode) {
    const DetachCase cases[] = {
        {u"⎕FX 'r←mk' 'r←0' 'g←{⍵×2} ⋄ ÷0'", {u"g 4", u"3 g 5"}, "8\n10\n"},
        {u"⎕FX 'r←mk' 'r←0' 'x←1' 'g←{⍺←1 ⋄ ⍺+⍵} ⋄ ÷0'", {u"g 4", u"3 g 5"}, "5\n8\n"},
        {u"⎕FX 'r←mk' 'r←0' 'g←{⍺⍺ ⍵} ⋄ ÷0'", {u"- g 4"}, "¯4\n"},
    };
    for (const DetachCase &c : cases) {
        SCOPED_TRACE(std::string(c.fix, c.fix + 2));
        harness_run({c.fix});
        Word body = ws_word(harness_fn_body(u"mk"));
        err_hook = detach_g;
        harness_error(u"mk");
        harness_run({u"→"});  // the suspended mk goes
        Word *g = dfn_of(u"g");
        ASSERT_EQ(g[2] & 0xFFFF, DFN_TYPE);
        ASSERT_NE(g[DFN_LINE], body) << "the dfn has code of its own";
        Word *code = ws_ptr(g[DFN_LINE]);
        EXPECT_EQ(ws_kind(code), BK_RAW);
        EXPECT_EQ(fn_line_count(code), 1);
        uint8_t *bytes = fn_body_bytes(code);
        Word first = FN_BODY_TABLE_BYTE + 4 * fn_line_count(code);
        EXPECT_EQ(bytes[first], TK_LINE_START);
        EXPECT_EQ((int)((fn_line_entry(code, 0) >> 4) & 0xFFF) - TOKEN_FIRST_NAME,
                  [&] {  // g's entry in mk's name list
                      Word *names = ws_ptr(g[DFN_NAMES]);
                      for (int i = 0; i < (int)((names[2] >> 4) & 0xFFF); i++)
                          if (ws_ptr(names[3 + i]) == harness_symbol(u"g")) return i;
                      return -1;
                  }());
        Word end = fn_line_end(code, 0);  // the closing brace record's last byte
        EXPECT_EQ(bytes[end], TK_CONTROL);
        EXPECT_GE(bytes[end - 1], CTL_RBRACE_DFN);
        EXPECT_LE(bytes[end - 1], CTL_RBRACE_DYADIC_OP);
        EXPECT_GT(g[DFN_FIX_TIME], 0);
        ASSERT_TRUE(pi_is_array(g[DFN_AUTHOR]));
        EXPECT_GT(ws_array_count(ws_ptr(g[DFN_AUTHOR])), 0);
        // The function changes; the dfn still runs from its own code.
        harness_run({u"⎕FX 'r←mk' 'r←1 2 3 4 5 6 7 8 9'"});
        HarnessRun r = harness_run(c.after);
        EXPECT_EQ(r.output, c.output);
        EXPECT_TRUE(r.errors.empty());
        harness_run({u"⎕EX 'g'"});
    }
}

TEST_F(DfnDetach, OutsideARunningFunctionNothingChanges) {
    harness_run({u"⎕FX 'r←mk' 'r←0' 'g←{⍵×2}'", u"mk"});
    Word before = dfn_of(u"g")[DFN_LINE];
    detach_g(0);
    EXPECT_EQ(dfn_of(u"g")[DFN_LINE], before);
    // A dfn of a session line has a TokenLine, not a function body: left as it is.
    harness_run({u"g←{⍵+1}"});
    before = dfn_of(u"g")[DFN_LINE];
    Held slot(dfn_of(u"g"));
    ws_add_ref(*slot.slot());
    dfn_detach_code(slot.slot());
    EXPECT_EQ(dfn_of(u"g")[DFN_LINE], before);
}

// A dfn whose offset list is shared gets a list of its own, its marked entries moved with the
// tokens, the other holder's left as it was, with the heap moving at every allocation (the copy
// went into the dfn block's old place: the shared list was moved in place for its other holder).
// h is named inside a dfn, so its code is still mk's; it is detached from the error hook.
int32_t shared_offset_moved = -1, shared_offset_kept = -1;
Word shared_offset_count = 0, shared_offset_moves = 0;
void detach_h_with_shared_offsets(uint32_t) {
    const int32_t marked = 0x11 | 5 << 8;
    Word *d = ws_ptr(harness_symbol(u"h")[SYM_VALUE]);
    if (ws_ptr(d[DFN_LINE]) != harness_fn_body(u"mk")) return;
    ws_add_ref(ws_word(d));
    Held dfn(d);
    Held shared(ws_alloc_array(ET_INT32, 1, 1));
    reinterpret_cast<int32_t *>(ws_array_data(shared.array()))[0] = marked;
    ws_add_ref(*shared.slot());
    d = ws_ptr(*dfn.slot());
    if (d[DFN_OFFSETS]) return;
    d[DFN_OFFSETS] = *shared.slot();
    Word start = ws_debug_countdown_start;
    uint64_t compactions = ws_compactions;
    ws_debug_flags |= 0x20;
    ws_debug_countdown = ws_debug_countdown_start = 1;
    dfn_detach_code(dfn.slot());
    ws_debug_flags &= ~0x20u;
    ws_debug_countdown_start = start;
    shared_offset_moves = ws_compactions - compactions;
    shared_offset_kept = pk_item_as_int(shared.array(), 0, 0);
    shared_offset_count = shared.array()[1];
    d = ws_ptr(*dfn.slot());
    if (d[DFN_OFFSETS] != *shared.slot()) shared_offset_moved = pk_item_as_int(ws_ptr(d[DFN_OFFSETS]), 0, 0);
}

TEST_F(DfnDetach, SharedOffsetListAcrossAMovingHeap) {
    harness_run({u"⎕FX 'r←mk' 'r←0' 'x←1' '{h←{⍵×2} ⋄ ÷0}0'"});
    err_hook = detach_h_with_shared_offsets;
    harness_error(u"mk");
    harness_run({u"→"});
    EXPECT_GT(shared_offset_moves, 0u) << "the heap moved";
    EXPECT_EQ(shared_offset_kept, 0x11 | 5 << 8) << "the other holder's list is as it was";
    EXPECT_EQ(shared_offset_count, 1) << "the other holder's count";
    EXPECT_NE(shared_offset_moved, 0x11 | 5 << 8) << "the dfn's own list moved with the tokens";
    EXPECT_EQ(shared_offset_moved & 0x1F, 0x11) << "still marked";
    EXPECT_EQ(ws_check_guarded(), 0);
}

// A dfn operator named by ← goes back into its node's code word: the word was told from the
// left operand's by the dfn's address before naming copied it, which moves blocks (the node
// then held the named copy as its own operand: VALUE ERROR when called).
TEST_F(DfnDetach, NamedOperatorAcrossAMovingHeap) {
    census_expect_same_when_shifted({u"dop←{⍺⍺ ⍵}", u"- dop 3", u"⎕CR 'dop'", u"(÷dop)¨1 2 4", u"dop",
                                     u"dop←{⍺⍺¨⍵}", u"- dop 3 4"});
}

TEST_F(DfnDetach, AbandoningATransferFreesItsBlocksAndRaisesItsError) {
    Word *a = ws_alloc_words(6);
    a[3] = 0;
    root_slot(RT_DEFERRED_RELEASE) = ws_word(a);
    Word held = ws_word(ws_alloc_array(ET_POINTER, 1, 0));
    objmap_register(nullptr, &held);
    slot_release(&held);
    AplErr e = apl_catch([] { xfer_abandon(); });
    EXPECT_TRUE(e.raised);
    EXPECT_EQ(e.number, (uint32_t)EN_DOMAIN);
    EXPECT_EQ(e.source, "xfer");
    EXPECT_EQ(e.line, 429);
    EXPECT_EQ(e.os, (uint64_t)EINVAL << 32 | 1);
    EXPECT_EQ(errno, EINVAL);
    EXPECT_EQ(root_slot(RT_DEFERRED_RELEASE), 0);
    EXPECT_EQ(root_slot(27), 0);
    EXPECT_GT(a[0], 0) << "the deferred block is free";
}

}  // namespace
