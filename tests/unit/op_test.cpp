// The operator dispatcher, operator frames, kernel choice, tolerant comparison, compose,
// commute, functions with an axis and each: direct calls on the registers where a frame or a
// block must be looked at, session lines through the harness otherwise.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <string>
#include <vector>

#include "census.h"
#include "census_test.h"
#include "core/aplmain.h"
#include "core/parse.h"
#include "core/parseint.h"
#include "core/si.h"
#include "core/tokens/tokens.h"
#include "harness.h"
#include "memory/convert.h"
#include "memory/pockutil.h"
#include "names/ns.h"
#include "names/runnow.h"
#include "operators/op.h"
#include "testheap.h"

namespace {

// ---- Tolerant comparison ----

TEST(OpTolerance, EqualAndLessEqual) {
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double inf = std::numeric_limits<double>::infinity();
    struct {
        double a, b, ct;
        int eq, le;
    } cases[] = {
        {1, 1 + 1e-15, 1e-14, 1, 1},
        {1 + 1e-15, 1, 1e-14, 1, 1},  // within the tolerance of the larger
        {0, 1e-300, 1e-14, 0, 1},     // no absolute tolerance at zero
        {1e-300, 0, 1e-14, 0, 0},
        {1, 1 + 1e-15, 0, 0, 1},      // tolerance 0: exact
        {-2, -2 - 1e-15, 1e-14, 1, 1},
        {2, 1, 1e-14, 0, 0},
        {inf, inf, 1e-14, 1, 1},      // the exact test first
        {inf, 1, 1e-14, 0, 0},        // an infinity matches only itself
        {1, inf, 1e-14, 0, 1},
        {-inf, 1e308, 1e-14, 0, 1},
        {nan, nan, 1e-14, 0, 0},
        {nan, 1, 1e-14, 0, 0},
        {1, nan, 1e-14, 0, 0},
    };
    for (auto &c : cases) {
        EXPECT_EQ(dbl_tolerant_eq(c.a, c.b, c.ct), (bool)c.eq) << c.a << " " << c.b << " " << c.ct;
        EXPECT_EQ(tol_less_equal(c.a, c.b, c.ct), c.le) << c.a << " " << c.b << " " << c.ct;
    }
}

// ---- Direct calls on a clear workspace ----

struct Op : ::testing::Test {
    void SetUp() override { harness_begin(); }
    void TearDown() override {
        EXPECT_EQ(harness_drop_direct_calls(), 0);
        harness_end();
    }
    // PFUNCTION ← a new node of the code with its operands (small codes or counted blocks).
    static void set_node(Word code, Word left, Word right = 0) {
        Word *n = make_fn_node(code);
        n[FNN_LEFT] = left;
        n[FNN_RIGHT] = right;
        slot_release(&PFUNCTION());
        PFUNCTION() = ws_word(n);
    }
    static Word vec(std::vector<int64_t> items, std::vector<Word> shape = {}) {
        return ws_word(testheap_int_array(ET_INT32, items, shape));
    }
};

TEST_F(Op, UnregisteredCodesAreNonce) {
    for (uint64_t code : {57u, 90u, 300u, 307u, 511u}) {
        set_node(code, TK_PLUS);
        Rarg() = vec({1});
        AplErr e = apl_catch([&] { op_apply(0, code); });
        EXPECT_TRUE(e.raised) << code;
        EXPECT_EQ(e.number, EN_NONCE) << code;
        EXPECT_EQ(e.source, "op") << code;
        EXPECT_EQ(e.line, OPL_NONCE) << code;
        reg_release_all();
        slot_release(&PFUNCTION());
    }
}

TEST_F(Op, SystemOperatorGapsAreSystemErrors) {
    EXPECT_EXIT(op_apply(0, 245), ::testing::ExitedWithCode(3), "");
}

// A train node goes to row 210 whatever code it stores: (-,) 3 is an atop, not a comma row.
TEST_F(Op, TrainBitDispatchesAsTrain) {
    set_node(TK_COMMA, TK_MINUS);
    ws_ptr(PFUNCTION())[2] |= FN_TRAIN;
    Rarg() = vec({3});
    AplErr e = apl_catch([] { op_apply(0, TK_COMMA); });
    ASSERT_FALSE(e.raised);
    ASSERT_EQ(ws_rank(ws_ptr(Rslt())), 1);
    EXPECT_EQ(pk_item_as_int(ws_ptr(Rslt()), 0, 0), -3);
    reg_release_all();
    set_node(TK_JOT, 0);  // the same without the bit: a missing operand
    Rarg() = vec({1});
    e = apl_catch([] { op_apply(0, TK_JOT); });
    EXPECT_EQ(e.number, EN_SYNTAX);
    EXPECT_EQ(e.line, OPL_NO_OPERAND);
}

// The frames as their operators push them, seen while an operand's error holds them.
TEST_F(Op, FrameSizesAndTypeWords) {
    // (÷∘0) 1: a primitive bound to an array runs without a frame.
    Word frames = reg_ctx.frame_list;
    set_node(TK_JOT, TK_DIVIDE, ws_word(pk_int_scalar(0)));
    Rarg() = vec({1});
    AplErr e = apl_catch([] { op_apply(0, TK_JOT); });
    ASSERT_EQ(e.number, EN_DOMAIN);
    EXPECT_EQ(reg_ctx.frame_list, frames);
    reg_release_all();
    // (÷∘-) 0: compose applies − and then ÷ with its frame on top.
    set_node(TK_JOT, TK_DIVIDE, TK_MINUS);
    Rarg() = vec({0});
    e = apl_catch([] { op_apply(0, TK_JOT); });
    ASSERT_EQ(e.number, EN_DOMAIN);
    Word *f = ws_ptr(reg_ctx.frame_list);
    EXPECT_EQ(ws_block_words(f), OP_COMPOSE_WORDS);
    EXPECT_EQ(f[2] & 0xFFFF, OP_TAG_COMPOSE);
    EXPECT_EQ(f[OPF_COUNT], OP_COMPOSE_SLOTS);
    frame_pop();
    reg_release_all();
    // (2 (2 2⍴0))⍴¨'ab': ⍴ is no scalar function, so each loops in its frame; the second
    // item's left argument is a matrix, a RANK ERROR with the frame on top.
    set_node(TK_EACH, TK_RHO);
    Larg() = ws_word(ws_alloc_array(ET_POINTER, 1, 2));
    ws_ptr(Larg())[3] = 2;
    Word two = ws_word(pk_int_scalar(2));
    ws_array_data(ws_ptr(Larg()))[0] = two;
    Word matrix = vec({0, 0, 0, 0}, {2, 2});
    ws_array_data(ws_ptr(Larg()))[1] = matrix;
    Rarg() = ws_word(pk_vector_from_str8("ab"));
    e = apl_catch([] { op_apply(0, TK_EACH); });
    ASSERT_TRUE(e.raised);
    f = ws_ptr(reg_ctx.frame_list);
    EXPECT_EQ(ws_block_words(f), OP_EACH_WORDS);
    EXPECT_EQ(f[2] & 0xFFFF, OP_TAG_EACH);
    EXPECT_EQ(f[OPF_COUNT], OP_EACH_SLOTS);
    EXPECT_EQ(f[9], 1);   // the second item failed
    EXPECT_EQ(f[10], 2);  // of two
    frame_pop();
    reg_release_all();
    // The same arguments to ∘.⍴: the general loop's frame, the third pair (left item outer)
    // failing; two results stored.
    set_node(TK_DOT, TK_JOT, TK_RHO);
    Larg() = ws_word(ws_alloc_array(ET_POINTER, 1, 2));
    ws_ptr(Larg())[3] = 2;
    ws_array_data(ws_ptr(Larg()))[0] = ws_word(pk_int_scalar(2));
    ws_array_data(ws_ptr(Larg()))[1] = vec({0, 0, 0, 0}, {2, 2});
    Rarg() = ws_word(pk_vector_from_str8("ab"));
    e = apl_catch([] { op_apply(0, TK_DOT); });
    ASSERT_EQ(e.number, EN_RANK);
    f = ws_ptr(reg_ctx.frame_list);
    EXPECT_EQ(ws_block_words(f), OP_PRODUCT_WORDS);
    EXPECT_EQ(f[2] & 0xFFFF, 0x5005 | TK_DOT << 4);
    EXPECT_EQ(f[OPF_COUNT], OP_PRODUCT_SLOTS);
    EXPECT_EQ(ws_ptr(f[OPF_NODE])[FNN_RIGHT], TK_RHO);
    EXPECT_EQ(ws_rank(ws_ptr(f[OPF_RESULT])), 2);
    EXPECT_EQ(f[9], 1);   // left index: the second left item
    EXPECT_EQ(f[10], 1);  // right index: past the first right item
    EXPECT_EQ(f[11], 2);  // results stored
    EXPECT_EQ(f[12], 2);  // nL
    EXPECT_EQ(f[13], 2);  // nR
    frame_pop();
    reg_release_all();
    ws_check(2);
}

// Shortcuts answer Rarg's own block without any application; +¨ is + itself, no frame.
TEST_F(Op, EachShortcuts) {
    struct {
        Word f;
        bool chars;
    } cases[] = {{TK_ENCLOSE, false}, {TK_DISCLOSE, false}, {TK_RIGHT, false},
                 {TK_LEFT, false}, {TK_FORMAT, true}};
    for (auto &c : cases) {
        set_node(TK_EACH, c.f);
        Rarg() = c.chars ? ws_word(pk_vector_from_str8("abc")) : vec({1, 2, 3});
        Word before = Rarg();
        AplErr e = apl_catch([] { op_apply(0, TK_EACH); });
        ASSERT_FALSE(e.raised) << c.f;
        EXPECT_EQ(Rslt(), before) << c.f;
        EXPECT_EQ(PFUNCTION(), 0) << c.f;
        EXPECT_EQ(Rarg(), 0) << c.f;
        reg_release_all();
    }
    Word frames = reg_ctx.frame_list;
    set_node(TK_EACH, TK_PLUS);
    Larg() = vec({1, 2});
    Rarg() = vec({3, 4});
    AplErr e = apl_catch([] { op_apply(0, TK_EACH); });
    ASSERT_FALSE(e.raised);
    EXPECT_EQ(reg_ctx.frame_list, frames);
    Word *r = ws_ptr(Rslt());
    ASSERT_EQ(ws_kind(r), BK_SIMPLE);
    EXPECT_EQ(pk_item_as_int(r, 0, -1), 4);
    EXPECT_EQ(pk_item_as_int(r, 1, -1), 6);
}

// After one overflow retry the next kernel that keeps its type; reductions of narrow
// integers take the row's marked kernel.
TEST_F(Op, KernelSelect) {
    const ScalarKernel *k = sf_tables.dyadic_kernels;
    const ScalarFnRow &plus = sf_tables.dyadic_rows[TK_PLUS];
    op_retry_count = 0;
    EXPECT_EQ(op_kernel_select(TK_PLUS, ET_INT32, ET_INT32, 1), 1);
    const ScalarKernel *first = op_kernel_ptr;
    EXPECT_EQ(first, &k[plus.kernel_by_type[ET_INT32]]);
    EXPECT_EQ(op_kernel.result_type, ET_INT32);
    op_retry_count = 1;
    op_kernel_select(TK_PLUS, ET_INT32, ET_INT32, 1);
    EXPECT_GT(op_kernel_ptr, first);
    EXPECT_EQ(op_kernel.operand_type, op_kernel.result_type);
    EXPECT_EQ(op_kernel.result_type, ET_DOUBLE);
    op_retry_count = 0;
    // int8 items, a long axis: the int32 accumulator; a short one: the int8 kernel.
    op_kernel_select(TK_PLUS, ET_INT8, ET_INT8, 0);
    EXPECT_EQ(op_kernel.operand_type, ET_INT32);
    op_kernel_select(TK_PLUS, ET_INT8, ET_INT8, 1);
    EXPECT_EQ(op_kernel.operand_type, ET_INT8);
    // Nested arguments and codes beyond the scalar functions have no kernel.
    EXPECT_EQ(op_kernel_select(TK_PLUS, ET_POINTER, ET_INT32, 0), 0);
    EXPECT_EQ(op_kernel_select(TK_RHO, ET_INT32, ET_INT32, 0), 0);
    EXPECT_EQ(op_kernel.item_loop, nullptr);
}

// f∘g applied per item by ¨ / \ keeps its frame and its dfn operands' frames from item to item
// (they run through the main loop, so only session lines reach them): whatever way the loop
// ends, they go with the compose frame.
TEST_F(Op, ComposePerItemFrames) {
    EXPECT_EQ(harness_run({u"+/{⍵+1}∘{t←⍵×2 ⋄ t}¨⍳1000", u"{⍺-⍵}∘{⍵}/⍳10"}).output, "1002000\n¯5\n");
    // A tail call in f leaves another dfn's frame to return: it is not kept.
    EXPECT_EQ(harness_run({u"h←{⍵+1}", u"+/{h ⍵}∘{⍵}¨⍳100", u"+/{h⍨⍵}∘{h ⍵}¨⍳100"}).output, "5150\n5250\n");
    EXPECT_EQ(harness_run({u"{⍵>2:÷0 ⋄ ⍵}∘{⍵}¨⍳5"}).errors.size(), 1u);
    EXPECT_EQ(harness_run({u"{⍵}∘{⍵>2:÷0 ⋄ ⍵}¨⍳5"}).errors.size(), 1u);
    EXPECT_EQ(census_faults(), 0);
    ws_check(2);
}

// Bound-argument nodes, as the bytecode compiler makes them: the fixed array in the left slot
// goes on the side of its code; with a left argument they are SYNTAX ERROR.
TEST_F(Op, BoundArgumentFunctions) {
    struct {
        Word code;
        const char *fixed, *arg;
        std::vector<int64_t> ints;  // the expected index result, else the text
        const char *text;
    } cases[] = {
        {287, "abc", "cab", {3, 1, 2}, nullptr},    // 'abc'⍳'cab'
        {288, "ab", "cabd", {0, 1, 1, 0}, nullptr}, // 'cabd'∊'ab'
        {289, "ab", "cabd", {}, "abcd"},            // 'ab'∪'cabd'
        {290, "ab", "cabd", {}, "ab"},              // 'cabd'∩'ab'
        {291, " ", "a b c", {}, "abc"},             // 'a b c'~' '
    };
    for (auto &c : cases) {
        set_node(c.code, ws_word(pk_vector_from_str8(c.fixed)));
        Rarg() = ws_word(pk_vector_from_str8(c.arg));
        AplErr e = apl_catch([&] { op_apply(0, c.code); });
        ASSERT_FALSE(e.raised) << c.code;
        EXPECT_EQ(PFUNCTION(), 0) << c.code;
        EXPECT_EQ(Larg(), 0) << c.code;
        EXPECT_EQ(Rarg(), 0) << c.code;
        Word *r = ws_ptr(Rslt());
        if (c.text) {
            char32_t buf[17];
            int64_t n = pk_chars_to_str32(r, buf, 16);
            EXPECT_EQ(std::u32string(buf, (size_t)n), std::u32string(c.text, c.text + strlen(c.text))) << c.code;
        } else {
            ASSERT_EQ(ws_array_count(r), c.ints.size()) << c.code;
            for (size_t i = 0; i < c.ints.size(); i++) EXPECT_EQ(pk_item_as_int(r, (int64_t)i, -1), c.ints[i]) << c.code;
        }
        reg_release_all();
    }
    for (Word code : {287u, 291u}) {
        set_node(code, ws_word(pk_vector_from_str8("abc")));
        Larg() = ws_word(pk_vector_from_str8("x"));
        Rarg() = ws_word(pk_vector_from_str8("cab"));
        AplErr e = apl_catch([&] { op_apply(0, code); });
        EXPECT_EQ(e.number, EN_SYNTAX) << code;
        EXPECT_EQ(e.detail, OP_DETAIL_NO_LEFT) << code;
        EXPECT_EQ(e.line, OPL_BOUND_LEFT) << code;
        reg_release_all();
        slot_release(&PFUNCTION());
    }
    // The row-index idiom with its rows bound: the row 3 4 is the second, 9 9 none of them.
    set_node(281, vec({1, 2, 3, 4}, {2, 2}));
    Rarg() = vec({3, 4, 9, 9}, {2, 2});
    EXPECT_EQ(apl_catch([] { op_apply(0, 281); }).number, 0u);
    ASSERT_NE(Rslt(), 0u);
    EXPECT_EQ(pk_item_as_int(ws_ptr(Rslt()), 0, -1), 2);
    EXPECT_EQ(pk_item_as_int(ws_ptr(Rslt()), 1, -1), 3);
    reg_release_all();
    slot_release(&PFUNCTION());
}

TEST_F(Op, OperandTests) {
    EXPECT_EQ(operand_is_array(TK_PLUS, 1), 0);
    Word a = vec({1});
    EXPECT_EQ(operand_is_array(a, 1), 1);
    set_node(TK_JOT, TK_PLUS, TK_TIMES);
    EXPECT_EQ(operand_is_array(PFUNCTION(), 1), 0);
    EXPECT_EQ(operand_is_defined_fn(PFUNCTION(), 0), 0);
    EXPECT_EQ(operand_is_defined_fn(a, 0), 0);
    EXPECT_EQ(operand_is_defined_fn(TK_PLUS, 0), 0);
    for (auto test : {+[] { operand_is_array(0, 0); }, +[] { operand_is_defined_fn(0, 0); }}) {
        AplErr e = apl_catch(test);
        EXPECT_EQ(e.number, EN_SYNTAX);
        EXPECT_EQ(e.line, OPL_NO_OPERAND);
    }
    slot_release(&a);
}

// A namespace reference becomes one item; anything else is left alone.
TEST_F(Op, WrapRef) {
    Word a = vec({1, 2});
    Word held = a;
    op_wrap_ref(&a);
    EXPECT_EQ(a, held);
    slot_release(&a);
    Word ns = root_slot(RT_CURRENT_SPACE);
    ASSERT_TRUE(is_ns_ref(ns));
    ws_add_ref(ns);
    op_wrap_ref(&ns);
    Word *s = ws_ptr(ns);
    EXPECT_EQ(ws_kind(s), BK_NESTED);
    EXPECT_EQ(ws_rank(s), 0);
    EXPECT_EQ(ws_array_data(s)[0], root_slot(RT_CURRENT_SPACE));
    slot_release(&ns);
}

// The run-now frame applies PFUNCTION at once, then goes back to its caller's buffer.
TEST_F(Op, RunNowFrame) {
    static CtxJmpBuf back;
    Word *f = frame_push(191, 2, 1);
    f[6] = reinterpret_cast<Word>(&back);
    PFUNCTION() = TK_MINUS;
    Rarg() = vec({1, -2});
    volatile int landed = 0;
    if (ctx_setjmp(&back) == 0) op_apply(0, 191);
    else landed = 1;
    EXPECT_EQ(landed, 1);
    ASSERT_TRUE(pi_is_block(Rslt()));
    EXPECT_EQ(pk_item_as_int(ws_ptr(Rslt()), 1, 0), 2);
    frame_pop();
}

// The wait frame's resumption: the node released, then by caller number a jump back to the
// service's buffer with −1 (the bridge's run too), nothing for any other caller.
TEST_F(Op, WaitFrameResumesByCaller) {
    const struct {
        int caller;
        int want;  // 1 jumped back, 2 NONCE ERROR, 0 returned
    } cases[] = {{19, 1}, {24, 1}, {65, 1}, {57, 1}, {7, 0}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.caller);
        Word *f = frame_push(19, 2, 1);
        f[OPF_NODE] = vec({1});
        f[6] = c.caller;
        CtxJmpBuf *back = run_now_return_point((uint32_t)c.caller);  // the kind's own
        volatile int got = 0;
        if (c.want == 2) {  // an error unwinds; no jump may cross the recovery point
            AplErr e = apl_catch([] { op_resume_jump(1, (int)pi_top_frame()[6]); });
            EXPECT_EQ(e.number, (uint32_t)EN_NONCE);
            got = e.raised ? 2 : 0;
        } else if (!back || ctx_setjmp(back) == 0) {
            op_resume_jump(1, c.caller);
        } else {
            got = 1;
        }
        EXPECT_EQ(got, c.want);
        EXPECT_EQ(pi_top_frame()[OPF_NODE], 0) << "the node is released first";
        frame_pop();
    }
}

// A code that is neither a defined function nor a dop is SYNTAX ERROR.
TEST_F(Op, DefinedOperatorOfAnotherKind) {
    set_node(vec({1}), TK_PLUS);
    Rarg() = vec({1});
    AplErr e = apl_catch([] { op_apply_defined_op(); });
    EXPECT_EQ(e.number, EN_SYNTAX);
    EXPECT_EQ(e.line, OPL_DEFOP_KIND);
}

// ---- Session lines ----

using Lines = CensusLines;

TEST_F(Lines, Results) {
    struct {
        std::vector<std::u16string> lines;
        const char *shown;
    } cases[] = {
        {{u"(2∘*)3"}, "8\n"},
        {{u"(*∘2)3"}, "9\n"},
        {{u"(-∘|)¯3"}, "¯3\n"},
        {{u"2(-∘|)¯3"}, "¯1\n"},
        {{u"(+∘1)(2∘×)5"}, "11\n"},
        {{u"f←-∘|", u"f 2 ¯3"}, "¯2 ¯3\n"},
        {{u"2-⍨5"}, "3\n"},
        {{u"+⍨4"}, "8\n"},
        {{u"×⍨1 2 3"}, "1 4 9\n"},
        {{u"(+∘1)¨1 2 3"}, "2 3 4\n"},
        {{u"1 2+¨3 4"}, "4 6\n"},
        {{u"≢¨(1 2)(3 4 5)"}, "2 3\n"},
        {{u"(2 3⍴0)⊢¨5"}, "5 5 5\n5 5 5\n"},
        {{u"1 2⊣¨3 4"}, "1 2\n"},
        {{u"⍴(+∘1)¨⍬"}, "0\n"},
        {{u"⍴⍴¨⍬"}, "0\n"},
        {{u"⍴(⍳0)+¨⍬"}, "0\n"},
        {{u"⊂¨1 2"}, "1 2\n"},
        {{u"⍕¨'abc'"}, "abc\n"},
        {{u"⊃(1 2)(3 4),¨5"}, "1 2 5\n"},
        {{u"1 2,[1]3 4"}, "1 2 3 4\n"},
        {{u"⊃(⊂1 2),¨⊂3"}, "1 2 3\n"},
        // Dfn operands and defined operators run through the main loop.
        {{u"{⍵+1}¨1 2 3"}, "2 3 4\n"},
        {{u"⍴⊃{'abc'}¨⍬"}, "3\n"},
        {{u"({⍵×2}∘{⍵+1})¨1 2"}, "4 6\n"},
        {{u"2{⍺×⍵}⍨5"}, "10\n"},
        {{u"r←{⍵}¨1 2", u"r"}, "1 2\n"},
        {{u"{}¨1 2"}, ""},  // no item has a result: nor has the derived function
        {{u"{⍵=1:⍵}¨1 2"}, ""},  // mixed, and no result wanted
        {{u"op←{⍺⍺ ⍵}", u"- op 3", u"(-op)¨1 2", u"(2∘×)op 5"}, "¯3\n¯1 ¯2\n10\n"},
        // Selective assignment through each: every item's selection stored along its path.
        {{u"W←'abc' 'def'", u"(1↑¨W)←'XY'", u"W"}, " Xbc  Yef \n"},
        {{u"W←'abc' 'def'", u"(1 2↑¨W)←'KL'", u"W"}, " Kbc  LLf \n"},
        {{u"W←'abc' 'def'", u"(⊃¨W)←'12' '34'", u"W≡('12' 'b' 'c')('34' 'e' 'f')"}, "1\n"},
        {{u"W←'abc' 'def' 'ghi'", u"(2↑¨1↓W)←'Z'", u"W"}, " abc  ZZf  ZZi \n"},
        {{u"A←1 2 3", u"(1↑¨A)←7 8 9", u"A"}, "7 8 9\n"},
        {{u"W←(1 2 3)(4 5 6)", u"(¯1↑¨W)←0", u"W"}, " 1 2 0  4 5 0 \n"},
        {{u"W←'abc' 'def'", u"(0↑¨W)←'Q'", u"W"}, " abc  def \n"},
        {{u"W←'ab' 'cd'", u"(5↑¨W)←'x'", u"W"}, " xx  xx \n"},  // made-up items take nothing
        {{u"W←(⊂'ab'),⊂(1 2)(3 4)", u"(⊃¨¨1↓W)←9", u"W≡'ab'((9 2)(9 4))"}, "1\n"},
        {{u"W←'abc' 'def'", u"V←W", u"(1↑¨W)←'XY'", u"V"}, " abc  def \n"},
    };
    for (auto &c : cases) {
        HarnessRun r = harness_run(c.lines);
        std::string text(c.lines.back().begin(), c.lines.back().end());
        EXPECT_EQ(r.output, c.shown) << text;
        for (const HarnessError &e : r.errors)
            ADD_FAILURE() << text << ": error " << e.number << " " << e.source << " " << e.line;
    }
}

TEST_F(Lines, Errors) {
    struct {
        std::u16string line;
        uint32_t number;
        int32_t detail;
        int32_t line_no;
        const char *source = "op";
    } cases[] = {
        {u"1(+∘2)3", EN_SYNTAX, OP_DETAIL_NO_LEFT, OPL_COMPOSE_RIGHT_ARRAY},
        {u"1(2∘+)3", EN_SYNTAX, OP_DETAIL_NO_LEFT, OPL_COMPOSE_LEFT_ARRAY},
        {u"(2 3⍴0)⊢¨3 2⍴0", EN_LENGTH, 0, OPL_EACH_LENGTH},
        {u"1 2 3⊢¨2 3⍴0", EN_RANK, 0, OPL_EACH_RANK},
        {u"+[1]1 2", EN_SYNTAX, 0, OPL_AXIS_MONADIC},
        {u"⍳[1]3", EN_SYNTAX, 0, OPL_AXIS_NONE},
        {u"1⊃[1]⊂1 2", EN_SYNTAX, 0, OPL_AXIS_DYADIC},
        {u"(1∘2)3", EN_SYNTAX, 0, OPL_COMPOSE_ARRAYS},
        {u"(÷∘0)¨1 2", EN_DOMAIN, 0, 0, ""},  // inside the operand: the frames go with it
        // Some items without a result, the result used: the item's own check may come first.
        {u"x←{⍵=1:⍵}¨1 2", EN_VALUE, 0, 0, ""},
        {u"x←{÷⍵}¨1 0", EN_DOMAIN, 0, 0, ""},
        // Selective assignment through each.
        {u"W←'ab' 'cd' ⋄ (1↑¨0↑W)←'x'", EN_NONCE, 0, OPL_EACH_EMPTY_TARGET},
        {u"W←'ab' 'cd' ⋄ (1 2 3↑¨W)←'x'", EN_LENGTH, 0, 0, ""},
        {u"W←'ab' 'cd' ⋄ (1↑¨W)←'xyz'", EN_LENGTH, 0, 0, ""},
    };
    for (auto &c : cases) {
        HarnessRun r = harness_run({c.line});
        std::string text(c.line.begin(), c.line.end());
        ASSERT_EQ(r.errors.size(), 1u) << text;
        EXPECT_EQ(r.errors[0].number, c.number) << text;
        if (c.line_no) {
            EXPECT_EQ(r.errors[0].detail, c.detail) << text;
            EXPECT_EQ(r.errors[0].source, c.source) << text;
            EXPECT_EQ(r.errors[0].line, c.line_no) << text;
        }
        EXPECT_EQ(census_faults(), 0) << text;
        ws_check(2);
    }
}

// A primitive that takes no axis in its case leaves none behind for the next function.
TEST_F(Lines, AxisDoesNotLinger) {
    HarnessRun r = harness_run({u"1 2,[1]3 4", u"1 2,3"});
    EXPECT_TRUE(r.errors.empty());
    EXPECT_EQ(r.output, "1 2 3 4\n1 2 3\n");
    EXPECT_EQ(reg_ctx.regs[SF_REG_AXIS].value, 0);
}

}  // namespace
