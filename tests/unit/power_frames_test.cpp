// The frames of the power operator, of function inverses and of n-wise reduction: the frame
// each pushes while the main loop applies a derived operand (its tag, size, counted slots and
// state words), frames built here resumed through the dispatcher, the older n-wise layout of
// seven counted slots converted, and an error inside the operand leaving nothing behind. A
// resumed operator that has finished jumps back to the main loop with LA_APPLIED.
#include <gtest/gtest.h>

#include <string>

#include "census.h"
#include "core/aplmain.h"
#include "core/parse.h"
#include "core/parseint.h"
#include "core/tokens/tokens.h"
#include "harness.h"
#include "memory/pockutil.h"
#include "memory/walks/wscheck.h"
#include "operators/inverse.h"
#include "op_resume.h"
#include "operators/op.h"
#include "testheap.h"

namespace {

struct OperatorFrames : ::testing::Test {
    Word base = 0;  // the frame list at the start
    void SetUp() override {
        harness_begin();
        base = reg_ctx.frame_list;
        interp_flags[IFB_RESULT_WANTED] = 1;
    }
    void TearDown() override {
        EXPECT_EQ(reg_ctx.frame_list, base);
        EXPECT_EQ(harness_drop_direct_calls(), 0);
        harness_end();
    }
    static Word num(int64_t v) { return ws_word(pk_int_scalar(v)); }
    static Word ints(std::vector<int64_t> v, std::vector<Word> shape = {}) {
        return ws_word(testheap_int_array(ET_INT32, v, shape));
    }
    static std::vector<int64_t> items(Word v) {
        std::vector<int64_t> r;
        Word *p = ws_ptr(v);
        for (Word i = 0; i < ws_array_count(p); i++) r.push_back((int64_t)pk_item_as_double(p, (int64_t)i, 0));
        return r;
    }
    // A derived function that the dispatcher leaves to the main loop: -∘-.
    static Word derived() {
        Word *n = make_fn_node(TK_JOT);
        n[FNN_LEFT] = TK_MINUS;
        n[FNN_RIGHT] = TK_MINUS;
        return ws_word(n);
    }
    // A node of the code with its left operand (handed over) and right operand.
    static Word node(Word code, Word left, Word right = 0) {
        LocalRoot l, r;
        roots_link(&l, left);
        roots_link(&r, right);
        Word *n = make_fn_node(code);
        n[FNN_LEFT] = l.value;
        n[FNN_RIGHT] = r.value;
        roots_unlink(&r);
        roots_unlink(&l);
        return ws_word(n);
    }
    // The main loop's side of a derived function's application: its arguments and function
    // released, its result in Rslt.
    static void applied(Word result) {
        sf_reg_drop(REG_LARG);
        sf_reg_drop(REG_RARG);
        slot_release(&PFUNCTION());
        sf_reg_drop(REG_RSLT);
        Rslt() = result;
    }
    static Word *top() { return pi_top_frame(); }
    void expect_frame(Word tag, Word words, Word slots) {
        ASSERT_NE(reg_ctx.frame_list, base);
        EXPECT_EQ(pi_tag(top()), tag);
        EXPECT_EQ(ws_block_words(top()), words);
        EXPECT_EQ(top()[4], slots);
    }
    void drop_result() { sf_reg_drop(REG_RSLT); }
};

// (f⍣3) 5 with a derived f: a 12-word frame of four counted slots (the node, two values, the
// left argument) and the state, the applications to come and the caller's flag byte 0.
TEST_F(OperatorFrames, PowerCountingFrame) {
    PFUNCTION() = node(TK_POWER, derived(), num(3));
    Word pow = PFUNCTION();
    Rarg() = num(5);
    HarnessApply o = harness_op_apply(0, TK_POWER);
    ASSERT_FALSE(o.err.raised);
    EXPECT_EQ(o.action, LA_DERIVED);
    expect_frame(0x5485, 12, 4);
    EXPECT_EQ(top()[5], pow);
    EXPECT_EQ(top()[6], 0u);
    EXPECT_EQ(top()[7], 0u);
    EXPECT_EQ(top()[8], 0u);  // no left argument
    EXPECT_EQ(top()[9], 1u);  // counting
    EXPECT_EQ(top()[10], 2u);
    EXPECT_EQ(top()[11], 1u);
    EXPECT_EQ(items(Rarg()), std::vector<int64_t>{5});
    for (int64_t v : {6, 7}) {
        applied(num(v));
        o = harness_op_apply(1, TK_POWER);
        EXPECT_EQ(o.action, LA_DERIVED);
        EXPECT_EQ(items(Rarg()), std::vector<int64_t>{v});
    }
    EXPECT_EQ(top()[10], 0u);
    applied(num(8));
    o = harness_op_apply(1, TK_POWER);
    EXPECT_EQ(o.action, LA_APPLIED);
    EXPECT_EQ(items(Rslt()), std::vector<int64_t>{8});
    drop_result();
}

// A counting frame built here: 2 (×⍣3) 1 after its first application, the left argument in
// word 8 passed to the two that remain.
TEST_F(OperatorFrames, PowerCountingFrameBuiltHere) {
    Word *f = frame_push(TK_POWER, op_frame_body(12), 4);
    top()[5] = node(TK_POWER, TK_TIMES, num(3));
    top()[8] = num(2);
    f = top();
    f[9] = 1;
    f[10] = 2;
    f[11] = 1;
    Rslt() = num(2);
    HarnessApply o = harness_op_apply(1, TK_POWER);
    ASSERT_FALSE(o.err.raised);
    EXPECT_EQ(o.action, LA_APPLIED);
    EXPECT_EQ(items(Rslt()), std::vector<int64_t>{8});
    drop_result();
}

// f⍣= with a derived f: an 11-word frame holding x, then y after f; = decides in place.
TEST_F(OperatorFrames, PowerFixpointFrame) {
    PFUNCTION() = node(TK_POWER, derived(), TK_EQUAL);
    Rarg() = num(100);
    HarnessApply o = harness_op_apply(0, TK_POWER);
    ASSERT_FALSE(o.err.raised);
    EXPECT_EQ(o.action, LA_DERIVED);
    expect_frame(0x5485, 11, 4);
    EXPECT_EQ(items(top()[7]), std::vector<int64_t>{100});  // x
    EXPECT_EQ(top()[6], 0u);                                // y: none yet
    EXPECT_EQ(top()[9], 2u);                                // after f
    EXPECT_EQ(top()[10], 1u);
    applied(num(50));  // 50 = 100 is 0: f again, on 50
    o = harness_op_apply(1, TK_POWER);
    EXPECT_EQ(o.action, LA_DERIVED);
    EXPECT_EQ(items(top()[7]), std::vector<int64_t>{50});
    EXPECT_EQ(items(Rarg()), std::vector<int64_t>{50});
    applied(num(50));  // 50 = 50: done
    o = harness_op_apply(1, TK_POWER);
    EXPECT_EQ(o.action, LA_APPLIED);
    EXPECT_EQ(items(Rslt()), std::vector<int64_t>{50});
    drop_result();
}

// (g¨)⍣¯1 with a derived g: the 10-word InverseFrame holds the node, the right and the left
// argument; the rule's application returns through the dispatcher and the frame is popped.
TEST_F(OperatorFrames, InverseFrame) {
    Word inv = node(TK_POWER, node(TK_EACH, derived()));
    inv_set_kind(ws_ptr(inv), INV_MONADIC);
    PFUNCTION() = inv;
    Rarg() = ints({2, 3});
    HarnessApply o = harness_op_apply(0, TK_POWER);
    ASSERT_FALSE(o.err.raised);
    EXPECT_EQ(o.action, LA_DERIVED);
    expect_frame(0x5485, 10, 4);
    EXPECT_EQ(top()[5], inv);
    EXPECT_EQ(top()[6], 0u);
    EXPECT_EQ(items(top()[7]), (std::vector<int64_t>{2, 3}));
    EXPECT_EQ(top()[8], 0u);
    EXPECT_EQ(top()[9], 0u);  // not verified
    applied(ints({1, 2}));
    o = harness_op_apply(1, TK_POWER);
    EXPECT_EQ(o.action, LA_APPLIED);
    EXPECT_EQ(items(Rslt()), (std::vector<int64_t>{1, 2}));
    drop_result();
}

// InverseFrames built here in their later states: the verification's second half (kind 4)
// passes or fails, and Newton's method stops after its thousandth step.
TEST_F(OperatorFrames, InverseFrameVerificationAndNewton) {
    struct {
        int64_t forward;  // what the forward function gave for the candidate 4
        bool passes;
    } cases[] = {{16, true}, {15, false}};
    for (auto &c : cases) {
        Word *f = frame_push(TK_POWER, op_frame_body(INV_FRAME_WORDS), INV_FRAME_SLOTS);
        Word n = node(TK_POWER, TK_TIMES);
        inv_set_kind(ws_ptr(n), INV_VERIFY);
        top()[IVW_NODE] = n;
        top()[IVW_CAND] = num(4);
        top()[IVW_RIGHT] = num(16);
        f = top();
        f[IVW_FLAG] = INV_MONADIC;
        Rslt() = num(c.forward);
        HarnessApply o = harness_op_apply(1, TK_POWER);
        if (c.passes) {
            ASSERT_FALSE(o.err.raised);
            EXPECT_EQ(items(Rslt()), std::vector<int64_t>{4});
            drop_result();
        } else {
            EXPECT_EQ(o.err.number, EN_DOMAIN);
            EXPECT_EQ(o.err.source, INV_SOURCE);
            EXPECT_EQ(o.err.line, IVL_VERIFY);
            frame_pop();  // as cutting back the state indicator does
            drop_result();
        }
        EXPECT_EQ(reg_ctx.frame_list, base);
    }
    // Newton on * towards 10 from 2: g¨ gave (*2) (*2.0000001), 999 steps done.
    for (int steps : {5, 999}) {
        Word *f = frame_push(TK_POWER, op_frame_body(INV_FRAME_WORDS), INV_FRAME_SLOTS);
        Word n = node(TK_POWER, TK_STAR, num(10));
        inv_set_kind(ws_ptr(n), INV_NEWTON);
        top()[IVW_NODE] = n;
        top()[IVW_CAND] = num(steps == 5 ? 7 : 10);  // the target: matched at 5 steps
        top()[IVW_RIGHT] = num(2);
        f = top();
        f[IVW_FLAG] = (Word)steps;
        Rslt() = ints({7, 8});
        HarnessApply o = harness_op_apply(1, TK_POWER);
        if (steps == 5) {
            ASSERT_FALSE(o.err.raised);
            EXPECT_EQ(items(Rslt()), std::vector<int64_t>{2});
            drop_result();
        } else {
            EXPECT_EQ(o.err.number, EN_DOMAIN);
            EXPECT_EQ(o.err.line, IVL_NEWTON);
            frame_pop();
        }
        EXPECT_EQ(reg_ctx.frame_list, base);
    }
}

// 3 f/ 1 2 3 4 5 with a derived f: the 15-word n-wise frame of five counted slots; each step
// applies f¨ between the next slice and the accumulator.
TEST_F(OperatorFrames, NwiseFrame) {
    Larg() = num(3);
    Rarg() = ints({1, 2, 3, 4, 5});
    PFUNCTION() = node(TK_SLASH, derived());
    Word red = PFUNCTION();
    HarnessApply o = harness_op_apply(0, TK_SLASH);
    ASSERT_FALSE(o.err.raised);
    EXPECT_EQ(o.action, LA_DERIVED);
    expect_frame(0x5005 | TK_SLASH << 4, 15, 5);
    EXPECT_EQ(top()[5], red);
    EXPECT_EQ(top()[6], 0u);
    EXPECT_EQ(items(top()[7]), (std::vector<int64_t>{1, 2, 3, 4}));
    EXPECT_EQ(top()[8], 0u);
    ASSERT_TRUE(pi_is_node(top()[9]));
    EXPECT_EQ(ws_ptr(top()[9])[FNN_CODE], (Word)TK_EACH);
    EXPECT_EQ(top()[10], 0u);
    EXPECT_EQ(top()[11], (Word)-1);
    EXPECT_EQ(top()[12], 3u);
    EXPECT_EQ(top()[13], 2u);
    EXPECT_EQ(top()[14], 1u);
    EXPECT_EQ(items(Larg()), (std::vector<int64_t>{2, 3, 4}));
    EXPECT_EQ(items(Rarg()), (std::vector<int64_t>{3, 4, 5}));
    applied(ints({5, 7, 9}));
    o = harness_op_apply(1, TK_SLASH);
    EXPECT_EQ(o.action, LA_DERIVED);
    EXPECT_EQ(items(Larg()), (std::vector<int64_t>{1, 2, 3}));
    applied(ints({6, 9, 12}));
    o = harness_op_apply(1, TK_SLASH);
    EXPECT_EQ(o.action, LA_APPLIED);
    EXPECT_EQ(items(Rslt()), (std::vector<int64_t>{6, 9, 12}));
    drop_result();
}

// An n-wise frame built here with a scalar primitive runs its remaining steps in place.
TEST_F(OperatorFrames, NwiseFrameBuiltHere) {
    Word *f = frame_push(TK_SLASH, op_frame_body(15), 5);
    top()[5] = node(TK_SLASH, TK_PLUS);
    top()[7] = ints({1, 2, 3, 4, 5});
    f = top();
    f[10] = 0;
    f[11] = (Word)-1;
    f[12] = 3;
    f[13] = 3;
    f[14] = 1;
    Rslt() = ints({3, 4, 5});
    HarnessApply o = harness_op_apply(1, TK_SLASH);
    ASSERT_FALSE(o.err.raised);
    EXPECT_EQ(o.action, LA_APPLIED);
    EXPECT_EQ(items(Rslt()), (std::vector<int64_t>{6, 9, 12}));
    drop_result();
}

// A frame of reduce's code with seven counted slots (the windows and the axes as vectors by
// axis, the step function in word 11, the steps to come in word 12) is converted to the n-wise
// layout and goes on: 2 +⌿ 3 2⍴⍳6 in place, and ¯2 -/[2] with a derived step through the
// main loop, whose converted frame is looked at.
TEST_F(OperatorFrames, OlderNwiseFrameIsConverted) {
    Word *f = frame_push(TK_SLASH_BAR, op_frame_body(13), 7);
    top()[5] = node(TK_SLASH_BAR, TK_PLUS);
    top()[7] = ints({1, 2, 3, 4, 5, 6}, {3, 2});
    top()[9] = ints({2, 0});
    top()[10] = ints({-1, 0});
    f = top();
    f[12] = 2;
    Rslt() = ints({3, 4, 5, 6}, {2, 2});
    HarnessApply o = harness_op_apply(1, TK_SLASH_BAR);
    ASSERT_FALSE(o.err.raised);
    EXPECT_EQ(o.action, LA_APPLIED);
    EXPECT_EQ(items(Rslt()), (std::vector<int64_t>{4, 6, 8, 10}));
    EXPECT_EQ(ws_ptr(Rslt())[3], 2u);
    drop_result();

    // ¯2 -/[2] 2 3⍴1 4 9 16 25 36: windows from the front along the second axis.
    f = frame_push(TK_SLASH, op_frame_body(13), 7);
    top()[5] = node(TK_SLASH, TK_MINUS);
    top()[7] = ints({1, 4, 9, 16, 25, 36}, {2, 3});
    top()[9] = ints({0, -2});
    top()[10] = ints({0, 1});
    top()[11] = node(TK_EACH, derived());
    Word step = top()[11];
    f = top();
    f[12] = 2;
    Rslt() = ints({1, 4, 16, 25}, {2, 2});
    o = harness_op_apply(1, TK_SLASH);
    ASSERT_FALSE(o.err.raised);
    EXPECT_EQ(o.action, LA_DERIVED);
    expect_frame(0x5005 | TK_SLASH << 4, 15, 5);
    EXPECT_EQ(top()[9], step);
    EXPECT_EQ(top()[10], 1u);
    EXPECT_EQ(top()[11], 0u);
    EXPECT_EQ(top()[12], 2u);
    EXPECT_EQ(top()[13], 1u);
    EXPECT_EQ(top()[14], 1u);
    EXPECT_EQ(items(Larg()), (std::vector<int64_t>{4, 9, 25, 36}));
    EXPECT_EQ(items(Rarg()), (std::vector<int64_t>{1, 4, 16, 25}));
    applied(ints({3, 5, 9, 11}, {2, 2}));
    o = harness_op_apply(1, TK_SLASH);
    EXPECT_EQ(o.action, LA_APPLIED);
    EXPECT_EQ(items(Rslt()), (std::vector<int64_t>{3, 5, 9, 11}));
    drop_result();
    ws_check(2);
}

// An error in the operand while each frame is live unwinds it with the state indicator, and
// nothing is left counted.
TEST_F(OperatorFrames, ErrorInTheOperandUnwinds) {
    struct {
        std::u16string line;
        uint32_t number;
    } cases[] = {
        {u"({⍵=3:÷0 ⋄ ⍵+1}⍣5)1", EN_DOMAIN},
        {u"2({⍵=8:⍺÷0 ⋄ ⍺×⍵}⍣5)1", EN_DOMAIN},
        {u"{⍵=3:÷0 ⋄ ⍵+1}⍣{⍺=⍵}⊢1", EN_DOMAIN},
        {u"{⌊⍵÷2}⍣{⍺=1:⍺÷0 ⋄ ⍺=⍵}⊢100", EN_DOMAIN},
        {u"((+∘1)¨⍣¯1)1 2 'a'", EN_DOMAIN},
        {u"({⍵÷0}∘(×∘2))⍣¯1⊢4", EN_DOMAIN},
        {u"(⊢-1+⊢)⍣¯1⊢3", EN_DOMAIN},
        {u"3{⍵=9:⍺÷0 ⋄ ⍺+⍵}/1 2 3 4 5", EN_DOMAIN},
        {u"¯3{⍺,⍵+'a'}/1 2 3 4", EN_DOMAIN},
    };
    for (auto &c : cases) {
        HarnessRun r = harness_run({c.line});
        std::string text(c.line.begin(), c.line.end());
        ASSERT_EQ(r.errors.size(), 1u) << text;
        EXPECT_EQ(r.errors[0].number, c.number) << text;
        EXPECT_EQ(census_faults(), 0) << text;
        EXPECT_EQ(reg_ctx.frame_list, base) << text;
        ws_check(2);
    }
}

}  // namespace
