// Futures: waiting in place, the live list's pruning, the wait of one thread for another's
// result through the evaluator, failures carried to the user, and I-beam 702. A future is made
// by applying a function node of token code 1: the tests wrap a dfn in one and name it.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "census.h"
#include "census_test.h"
#include "core/defn.h"
#include "core/parseint.h"
#include "futurefn.h"
#include "harness.h"
#include "memory/pockutil.h"
#include "memory/regs.h"
#include "memory/util.h"
#include "names/symtab.h"
#include "testheap.h"
#include "threads/futures.h"
#include "threads/thread_table.h"

namespace {

struct Futures : CensusLines {};

Word list_length() {
    Word n = 0;
    for (Word f = root_slot(RT_FUTURES); pi_is_block(f); f = ws_ptr(f)[FU_NEXT]) n++;
    return n;
}

TEST_F(Futures, AResolvedFutureInARegisterIsReplacedByItsValue) {
    Word *f = future_new();
    Word *seven = ws_alloc_array(ET_INT32, 1, 3);
    f[FU_VALUE] = ws_word(seven);
    f[FU_STATE] = FS_RESOLVED;
    Rarg() = ws_word(f);
    reg_ctx.regs[REG_RARG].pos = 99;
    future_wait(&Rarg(), LA_APPLY_ANY, 0);
    EXPECT_EQ(Rarg(), ws_word(seven));
    EXPECT_EQ(reg_ctx.regs[REG_RARG].acc, nullptr);
    EXPECT_EQ(reg_ctx.regs[REG_RARG].pos, 0);
    EXPECT_EQ(seven[1], 2);  // the register's and the future's
    futures_prune();
    EXPECT_EQ(root_slot(RT_FUTURES), 0);
    EXPECT_EQ(harness_drop_direct_calls(), 0);
}

TEST_F(Futures, PruneDropsResolvedAndListOnlyFutures) {
    // Made oldest first: a pending one held elsewhere, one only the list holds, a resolved one
    // held elsewhere, a pending one held elsewhere.
    LocalRoot held[3];
    Word *a = future_new();
    roots_link(&held[0], ws_word(a));
    Word *b = future_new();
    b[1]--;  // only the list
    Word *c = future_new();
    roots_link(&held[1], ws_word(c));
    c[FU_STATE] = FS_RESOLVED;
    Word *d = future_new();
    roots_link(&held[2], ws_word(d));
    EXPECT_EQ(list_length(), 4);
    Word head = futures_prune();
    EXPECT_EQ(head, ws_word(d));
    EXPECT_EQ(list_length(), 2);
    EXPECT_EQ(d[FU_NEXT], ws_word(a));
    EXPECT_EQ(a[1], 2);
    EXPECT_EQ(c[1], 1);  // still alive for its holder, off the list
    EXPECT_EQ(c[FU_NEXT], 0);
    for (int i = 2; i >= 0; i--) {
        roots_unlink(&held[i]);
        slot_release(&held[i].value);
    }
    futures_prune();
    EXPECT_EQ(root_slot(RT_FUTURES), 0);
}

TEST_F(Futures, TheErrorTextJoinsTwoItemsOrIsEmpty) {
    LocalRoot a, b;
    roots_link(&a, ws_word(pk_vector_from_wstr(u"DOMAIN ERROR")));
    roots_link(&b, ws_word(pk_vector_from_wstr(u"f[1] ÷0")));
    char16_t buf[32];
    EXPECT_EQ(future_error_text(buf, 32, ws_ptr(a.value), ws_ptr(b.value)), 21u);
    EXPECT_EQ(std::u16string(buf), u"DOMAIN ERROR: f[1] ÷0");
    EXPECT_EQ(future_error_text(buf, 21, ws_ptr(a.value), ws_ptr(b.value)), 0u);
    EXPECT_EQ(buf[0], 0);
    roots_unlink(&b);
    roots_unlink(&a);
    slot_release(&b.value);
    slot_release(&a.value);
}

TEST_F(Futures, AFutureIsWaitedForWhereItsValueIsUsed) {
    HarnessRun r = harness_run({u"F←{_←⎕DL 0.01 ⋄ 40+⍵}", u"G←{⍵}"});
    make_future_fn(u"F");
    make_future_fn(u"G");
    r = harness_run({u"x←F 2", u"y←⊂x", u"x+1", u"x+1", u"⍴G ⍳4", u"(G 1)+G 2"});
    EXPECT_EQ(r.output, "43\n43\n4\n3\n");
    EXPECT_TRUE(r.errors.empty());
    r = harness_run({u"⎕TNUMS"});
    EXPECT_EQ(r.output, "0\n");
}

TEST_F(Futures, TwoThreadsWaitForTheirOwnFutures) {
    harness_run({u"F←{_←⎕DL ⍵ ⋄ ⍵×100}", u"H←{⍵+F ⍺}"});
    make_future_fn(u"F");
    HarnessRun r = harness_run({u"⎕TSYNC (0.02 H&1),(0.01 H&2)"});
    EXPECT_EQ(r.output, "3 3\n");  // 0.02×100+1 and 0.01×100+2
    EXPECT_TRUE(r.errors.empty());
}

TEST_F(Futures, FailuresReachTheUser) {
    harness_run({u"F←{÷⍵}", u"K←{_←⎕DL 10 ⋄ ⍵}"});
    make_future_fn(u"F");
    make_future_fn(u"K");
    HarnessError e = harness_error(u"1+F 0");
    EXPECT_EQ(e.number, EN_FUTURE);
    // An assignment passes the future on; its use raises.
    HarnessRun r = harness_run({u"x←F 0", u"1+x", u"⎕EN", u"⎕DMX.Message"});
    ASSERT_EQ(r.errors.size(), 1u);
    EXPECT_EQ(r.errors[0].input, 1u);
    EXPECT_EQ(r.output.rfind("86\nDOMAIN ERROR: ", 0), 0u) << r.output;
    // A killed thread's future has no value.
    r = harness_run({u"k←{_←⎕DL 0.02 ⋄ ⎕TKILL ⎕TNUMS~0,⎕TID}&0 ⋄ 1+K 1", u"⎕EN", u"⎕DMX.Message"});
    EXPECT_EQ(r.output, "86\nFuture has no value\n");
}

// A variable holding futures, as an assignment keeps a future that is passed on: I-beam 702
// reads it without waiting.
void set_variable(const std::u16string &name, Word value) {
    Word *s = harness_symbol(name);
    slot_release(&s[SYM_VALUE]);
    harness_symbol(name)[SYM_VALUE] = value;
}

TEST_F(Futures, TheInspectionIBeamDoesNotWait) {
    harness_run({u"x←0 5", u"p←0"});
    Word *pending = future_new();  // no thread: it stays pending
    Word *done = future_new();
    done[FU_VALUE] = ws_word(pk_int_scalar(42));
    done[FU_STATE] = FS_RESOLVED;
    Word *v = ws_alloc_array(ET_POINTER, 1, 3);
    ws_array_data(v)[0] = ws_word(done);
    ws_array_data(v)[1] = ws_word(pending);
    ws_add_ref(ws_word(pending));
    ws_array_data(v)[2] = ws_word(pk_int_scalar(5));
    set_variable(u"x", ws_word(v));
    set_variable(u"p", ws_word(pending));
    HarnessRun r = harness_run({
        u"s←702⌶'x' ⋄ 2⊃s ⋄ ⊃1⊃s ⋄ ⎕NULL≡2⊃1⊃s ⋄ 3⊃1⊃s",
        u"⎕NULL≡⊃3⊃s",
        u"(2⊃1⊃¯1(702⌶)'x'),1⊃¯1(702⌶)'p'",
        u"⍴¨702⌶'p'",
    });
    EXPECT_EQ(r.output, "5 0 5\n42\n1\n5\n1\n¯1 ¯1\n 1  1  1 \n") << r.output;
    EXPECT_TRUE(r.errors.empty());
    HarnessError e = harness_error(u"702⌶'F'");
    EXPECT_EQ(e.number, EN_DOMAIN);
    set_variable(u"x", 0);
    set_variable(u"p", 0);
    futures_prune();
}

// The idle wait as an interrupt ends it: the operator's weak interrupt arrives while the
// only thread waits.
int32_t interrupt_the_wait() {
    intr_weak = 1;
    return -1;
}

bool wait_frame_on_list() {
    for (Word f = reg_ctx.frame_list; pi_is_block(f); f = ws_ptr(f)[3])
        if (frame_class(ws_ptr(f)) == 5 && frame_subtype(ws_ptr(f)) == FUTURE_SUBTYPE) return true;
    return false;
}

// An interrupt while waiting for a future is error 1002; the wait frame it leaves is cut back
// by the error trap with the registers and the future it held (the harness counts the heap).
TEST_F(Futures, AnInterruptedWaitIsCutBack) {
    harness_run({u"p←0", u"y←⍳3"});
    Word *pending = future_new();  // no thread: it stays pending
    set_variable(u"p", ws_word(pending));
    Word depth = frame_list_depth();
    thread_idle_hook = interrupt_the_wait;
    HarnessRun r = harness_run({u"y,1+p"});
    thread_idle_hook = nullptr;
    intr_weak = 0;
    ASSERT_EQ(r.errors.size(), 1u);
    EXPECT_EQ(r.errors[0].number, EN_WEAK_INTERRUPT);
    EXPECT_EQ(frame_list_depth(), depth);
    EXPECT_FALSE(wait_frame_on_list());
    // The list's reference and the variable's: the frame gave its own back.
    EXPECT_EQ(ws_ptr(harness_symbol(u"p")[SYM_VALUE])[1], 2);
    r = harness_run({u"⍴y"});
    EXPECT_EQ(r.output, "3\n");
    set_variable(u"p", 0);
    futures_prune();
}

// An isolate proxy's members read and called: iSyntax's answer becomes a member node and a value
// object, iEvaluate's call a node and an argument, each made while the heap may move.
TEST_F(Futures, IsolateMembersUnderAShiftedHeap) {
    census_expect_same_when_shifted({u"p←⎕NS ''", u"p.iSyntax←{⍵≡,'f':3 4 ⋄ 2 36}",
                                     u"p.iEvaluate←{4=≢⍵:100+4⊃⍵ ⋄ 42}", u"_←1(700⌶)p", u"x←p.w",
                                     u"x+1", u"p.f 5", u"702⌶'x'", u"⎕EX 'p' 'x'"});
}

}  // namespace
