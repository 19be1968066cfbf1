// Distribution (code 81) with a test continuation, and arrays of functions (codes 82-84) on
// nodes built here.
#include <gtest/gtest.h>

#include <vector>

#include "census.h"
#include "census_test.h"
#include "core/aplmain.h"
#include "core/parseint.h"
#include "harness.h"
#include "memory/pockutil.h"
#include "memory/walks/wscheck.h"
#include "operators/op.h"
#include "testheap.h"

namespace {

// What the test continuation answers for each call, in order (a result code; functions are
// wrapper nodes of TK_PLUS left in slot 0, values the item times 10 as a two-item vector).
std::vector<int> script;
size_t callback_calls;
Word statement_seen;  // the type word of the frame the continuation found on top

int test_continuation(int state) {
    EXPECT_EQ(state, 2);
    Word *top = pi_top_frame();
    statement_seen = top[2] & 0xFFFF;
    EXPECT_EQ(top[5], 0u);  // the copy's first slot is cleared
    frame_pop();            // the continuation consumes the statement's copy
    int code = script[callback_calls++ % script.size()];
    if (code == 1) {
        int64_t v = pk_item_as_int(ws_ptr(Rslt()), 0, 0) * 10;
        sf_reg_drop(REG_RSLT);
        Rslt() = ws_word(testheap_int_array(ET_INT32, {v, v + 1}));
    } else {
        sf_reg_drop(REG_RSLT);
        if (code >= 2) {
            Word *n = make_fn_node(0);
            n[FNN_LEFT] = TK_PLUS;
            pi_pending() = ws_word(n);
        }
    }
    return code;
}

struct Distribute : ::testing::Test {
    Word base = 0;
    int (*saved)(int) = nullptr;
    void SetUp() override {
        harness_begin();
        base = reg_ctx.frame_list;
        saved = parse_continue_statement;
        parse_continue_statement = test_continuation;
        callback_calls = 0;
    }
    void TearDown() override {
        parse_continue_statement = saved;
        slot_release(&pi_pending());
        slot_release(&PFUNCTION());
        EXPECT_EQ(harness_drop_direct_calls(), 0);
        EXPECT_EQ(reg_ctx.frame_list, base);
        harness_end();
    }
    // The statement's frame (a dotted name's), the code-81 node with right operand right, and
    // the array in Rslt.
    static void start(Word array, Word right = 0) {
        Word *st = frame_push(70, 11, 4);
        st[5] = ws_word(pk_int_scalar(1));
        Word *n = make_fn_node(81);
        n[FNN_RIGHT] = right;
        PFUNCTION() = ws_word(n);
        Rslt() = array;
    }
    static Word ints(std::vector<int64_t> v) { return ws_word(testheap_int_array(ET_INT32, v)); }
    static void end_statement() {
        ASSERT_EQ(pi_tag(pi_top_frame()), 0x5465u);
        frame_pop();
    }
};

TEST_F(Distribute, ValuesGiveANestedArray) {
    script = {1};
    start(ints({1, 2, 3}));
    int action = -1;
    AplErr e = apl_catch([&] { action = op_distribute(0); });
    ASSERT_FALSE(e.raised);
    EXPECT_EQ(action, OP_ACTION_DIST);
    EXPECT_EQ(callback_calls, 3u);
    EXPECT_EQ(statement_seen, 0x5465u);
    Word *r = ws_ptr(Rslt());
    ASSERT_EQ(ws_kind(r), BK_NESTED);
    ASSERT_EQ(ws_array_count(r), 3u);
    EXPECT_EQ(pk_item_as_int(ws_ptr(ws_array_data(r)[2]), 1, 0), 31);
    end_statement();
    ws_check(2);
}

TEST_F(Distribute, NoValuesAndEmptyArrays) {
    script = {0};
    start(ints({1, 2, 3}));
    AplErr e = apl_catch([] { op_distribute(0); });
    ASSERT_FALSE(e.raised);
    EXPECT_EQ(callback_calls, 3u);
    EXPECT_EQ(Rslt(), 0);
    end_statement();
    // An empty array runs the continuation once.
    callback_calls = 0;
    start(ints({}));
    e = apl_catch([] { op_distribute(0); });
    ASSERT_FALSE(e.raised);
    EXPECT_EQ(callback_calls, 1u);
    end_statement();
    ws_check(2);
}

TEST_F(Distribute, MixedOutcomesAreSyntaxError) {
    script = {1, 4};
    start(ints({1, 2}));
    AplErr e = apl_catch([] { op_distribute(0); });
    EXPECT_EQ(e.number, EN_SYNTAX);
    EXPECT_EQ(e.source, "op");
    EXPECT_EQ(e.line, OPL_DIST_MIXED);
    reg_release_all();
    frame_pop();  // the distribution frame
    end_statement();
}

// Functions: kind 4 a code-82 node with the complete bit, 8 code 83 without, 16 code 84
// grafted into the chain of the node's right operand.
TEST_F(Distribute, FunctionsGiveArraysOfFunctions) {
    struct {
        int result;
        Word code, bit;
    } cases[] = {{2, 82, FN_COMPLETE}, {4, 83, 0}, {5, 84, 0}};
    for (auto &c : cases) {
        script = {c.result};
        callback_calls = 0;
        Word *each = make_fn_node(TK_EACH);  // an incomplete node: the graft goes to its left
        start(ints({1, 2, 3}), ws_word(each));
        AplErr e = apl_catch([] { op_distribute(0); });
        ASSERT_FALSE(e.raised) << c.code;
        Word node = c.code == 84 ? ws_ptr(PFUNCTION())[FNN_LEFT] : pi_pending();
        ASSERT_TRUE(pi_is_node(node)) << c.code;
        EXPECT_EQ(ws_ptr(node)[FNN_CODE], c.code);
        EXPECT_EQ(ws_ptr(node)[2] & FN_COMPLETE, c.bit) << c.code;
        EXPECT_EQ(ws_array_count(ws_ptr(ws_ptr(node)[FNN_RIGHT])), 3u);
        if (c.code == 84) {
            EXPECT_EQ(pi_pending(), 0);
        }
        slot_release(&pi_pending());
        slot_release(&PFUNCTION());
        end_statement();
        ws_check(2);
    }
}

TEST_F(Distribute, ThirdKindFromAnExternalObjectIsNonce) {
    script = {5};
    Word *ref = ws_alloc_words(6);
    ref[1] = 1;
    ref[2] = BK_INDIRECT | OP_SUBTYPE_EXTERNAL_REF << 4;
    ref[3] = ref[4] = ref[5] = 0;
    // No external object exists yet to release such a block: the test keeps one reference and
    // turns the block into a plain record before dropping it.
    LocalRoot held;
    roots_link(&held, ws_word(ref));
    Word *s = ws_alloc_array(ET_POINTER, 0, 1);
    ws_add_ref(held.value);
    ws_array_data(s)[0] = held.value;
    start(ws_word(s));
    AplErr e = apl_catch([] { op_distribute(0); });
    EXPECT_EQ(e.number, EN_NONCE);
    EXPECT_EQ(e.line, OPL_DIST_EXTERNAL);
    reg_release_all();
    slot_release(&PFUNCTION());
    frame_pop();
    end_statement();
    EXPECT_EQ(ws_ptr(held.value)[1], 1u);
    ws_ptr(held.value)[2] = BK_PLAIN;
    slot_release(&held.value);
    roots_unlink(&held);
}

// ---- Arrays of functions ----

struct FnArray : Distribute {
    // A node of the code whose right operand is a vector of the functions (primitives: a
    // function array as distribution collects it may hold them) and whose left operand is
    // operand.
    static void set_array(Word code, std::vector<Word> fns, Word operand = 0) {
        Word *a = ws_alloc_array(ET_POINTER, 1, fns.size());
        a[3] = fns.size();
        for (size_t i = 0; i < fns.size(); i++) ws_array_data(a)[i] = fns[i];
        Word *node = make_fn_node(code);
        node[FNN_RIGHT] = ws_word(a);
        node[FNN_LEFT] = operand;
        slot_release(&PFUNCTION());
        PFUNCTION() = ws_word(node);
    }
};

TEST_F(FnArray, EachFunctionToTheScalar) {
    set_array(83, {TK_MINUS, TK_TIMES, TK_PLUS});
    Rarg() = ws_word(pk_int_scalar(5));
    AplErr e = apl_catch([] { op_apply(0, 83); });
    ASSERT_FALSE(e.raised);
    Word *r = ws_ptr(Rslt());
    ASSERT_EQ(ws_array_count(r), 3u);
    EXPECT_EQ(pk_item_as_int(r, 0, 0), -5);
    EXPECT_EQ(pk_item_as_int(r, 1, 0), 1);
    EXPECT_EQ(pk_item_as_int(r, 2, 0), 5);
    EXPECT_EQ(PFUNCTION(), 0);
    EXPECT_EQ(reg_ctx.frame_list, base);
    reg_release_all();
    // Dyadic, the left argument extended.
    set_array(82, {TK_MINUS, TK_TIMES, TK_PLUS});
    Larg() = ws_word(pk_int_scalar(10));
    Rarg() = ints({1, 2, 3});
    e = apl_catch([] { op_apply(0, 82); });
    ASSERT_FALSE(e.raised);
    r = ws_ptr(Rslt());
    EXPECT_EQ(pk_item_as_int(r, 0, 0), 9);
    EXPECT_EQ(pk_item_as_int(r, 1, 0), 20);
    EXPECT_EQ(pk_item_as_int(r, 2, 0), 13);
    reg_release_all();
    ws_check(2);
}

TEST_F(FnArray, ConformityErrors) {
    struct {
        std::vector<int64_t> left, right;
        std::vector<Word> right_shape;
        uint32_t number;
    } cases[] = {
        {{}, {1, 2, 3, 4}, {}, EN_LENGTH},   // three functions, four items
        {{1, 2}, {1, 2, 3}, {}, EN_LENGTH},  // the arguments disagree
        {{}, {1, 2, 3}, {3, 1}, EN_RANK},    // a matrix against the vector of functions
    };
    for (auto &c : cases) {
        set_array(83, {TK_MINUS, TK_TIMES, TK_PLUS});
        if (!c.left.empty()) Larg() = ints(c.left);
        Rarg() = ws_word(testheap_int_array(ET_INT32, c.right, c.right_shape));
        AplErr e = apl_catch([] { op_apply(0, 83); });
        EXPECT_EQ(e.number, c.number);
        EXPECT_EQ(reg_ctx.frame_list, base);
        reg_release_all();
        slot_release(&PFUNCTION());
    }
    ws_check(2);
}

// The frame's operand goes into the innermost empty left slot below the node, the chain made
// private: the array's own function is unchanged.
TEST_F(FnArray, OperandGrafted) {
    Word *inner = make_fn_node(TK_SLASH);
    Word *outer = make_fn_node(TK_EACH);
    outer[FNN_LEFT] = ws_word(inner);
    LocalRoot kept, fn;
    roots_link(&kept, ws_word(outer));
    roots_link(&fn, ws_word(outer));
    ws_add_ref(kept.value);
    Word *f = frame_push(83, OP_FNARRAY_WORDS - 5, OP_FNARRAY_SLOTS);
    f[FAW_OPERAND] = TK_PLUS;
    op_graft_operand(&fn.value);
    Word in = ws_ptr(fn.value)[FNN_LEFT];
    EXPECT_EQ(ws_ptr(in)[FNN_CODE], (Word)TK_SLASH);
    EXPECT_EQ(ws_ptr(in)[FNN_LEFT], (Word)TK_PLUS);
    EXPECT_NE(fn.value, kept.value);
    EXPECT_EQ(ws_ptr(ws_ptr(kept.value)[FNN_LEFT])[FNN_LEFT], 0u);
    // No operand: nothing changes.
    pi_top_frame()[FAW_OPERAND] = 0;
    Word before = kept.value;
    op_graft_operand(&kept.value);
    EXPECT_EQ(kept.value, before);
    frame_pop();
    slot_release(&fn.value);
    slot_release(&kept.value);
    roots_unlink(&fn);
    roots_unlink(&kept);
    ws_check(2);
}

// An item's error leaves the 13-word frame on top with its five counted slots.
TEST_F(FnArray, FrameWhileAnItemFails) {
    set_array(84, {TK_MINUS, TK_DIVIDE});
    Rarg() = ws_word(pk_int_scalar(0));
    AplErr e = apl_catch([] { op_apply(0, 84); });
    ASSERT_EQ(e.number, EN_DOMAIN);
    Word *f = pi_top_frame();
    EXPECT_EQ(ws_block_words(f), (Word)OP_FNARRAY_WORDS);
    EXPECT_EQ(f[2] & 0xFFFF, 0x5005u | 84 << 4);
    EXPECT_EQ(f[4], (Word)OP_FNARRAY_SLOTS);
    EXPECT_EQ(f[FAW_INDEX], 1u);
    EXPECT_EQ(f[FAW_COUNT], 2u);
    frame_pop();
    reg_release_all();
    ws_check(2);
}

struct DistributeLines : CensusLines {};

// An operand grafted into an array of operators makes the chain below private node by node,
// each copy made in a root and stored back through the chain walked again (made in its slot
// inside the node above, the copy went where that node lay before: a crash).
TEST_F(DistributeLines, OperandGraftedAcrossAMovingHeap) {
    census_expect_same_when_shifted({u"_←'ns'⎕NS'' ⋄ _←'ms'⎕NS''",
                                     u"_←ns.⎕FX 'r←(f mk) y' 'r←f y' ⋄ _←ms.⎕FX 'r←(f mk) y' 'r←f f y'",
                                     u"z←-(ns ms).mk ⋄ z 3", u"(-(ns ms).mk)1 2", u"(⌽(ns ms).mk)1 2"});
}

}  // namespace
