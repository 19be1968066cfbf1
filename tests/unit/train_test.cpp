// Trains: the TrainFrame as a failing tine leaves it, resumption through the main loop, the
// clean-up after errors, the lane kernels against a plain model, and the fast paths' tables
// and result types.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "census.h"
#include "core/parse.h"
#include "core/parseint.h"
#include "core/tokens/tokens.h"
#include "harness.h"
#include "memory/pockutil.h"
#include "memory/walks/wscheck.h"
#include "names/symtab.h"
#include "operators/op.h"
#include "testheap.h"

namespace {

struct Train : ::testing::Test {
    void SetUp() override { harness_begin(); }
    void TearDown() override {
        EXPECT_EQ(harness_drop_direct_calls(), 0);
        harness_end();
    }
    // PFUNCTION ← a train node: left tine, middle function, right tine (0 for an atop).
    static void set_train(Word left, Word mid, Word right) {
        Word *n = make_fn_node(0);
        n[2] |= FN_TRAIN;
        n[FNN_LEFT] = left;
        n[FNN_CODE] = mid;
        n[FNN_RIGHT] = right;
        slot_release(&PFUNCTION());
        PFUNCTION() = ws_word(n);
    }
    static Word vec(std::vector<int64_t> items, int type = ET_INT32) {
        return ws_word(testheap_int_array(type, items, {(Word)items.size()}));
    }
    static Word scalar(int32_t v) { return ws_word(pk_int_scalar(v)); }
    static Word *value_of(const char16_t *name) { return ws_ptr(harness_symbol(name)[SYM_VALUE]); }
};

// A tine's error holds the frame on top: its size, type word, slots and the phase that the
// failing application would have led to.
TEST_F(Train, FrameAtEachFailingPhase) {
    struct {
        Word left, mid, right;
        bool dyadic;
        Word phase;    // the phase stored before the failing application
        bool h_saved;  // a fork's right tine result is held
    } cases[] = {
        {TK_MINUS, TK_DIVIDE, 0, false, 1, false},        // (-÷) 0: g fails
        {TK_DIVIDE, TK_MINUS, 0, false, 2, false},        // (÷-) 0: f fails after g
        {TK_DIVIDE, TK_COMMA, TK_MINUS, false, 2, true},  // (÷,-) 0: f fails after h
        {TK_RIGHT, TK_DIVIDE, TK_MINUS, true, 3, true},   // 1 (⊢÷-) 1: g is 1 ÷ 0
    };
    for (auto &c : cases) {
        set_train(c.left, c.mid, c.right);
        if (c.dyadic) Larg() = scalar(1);
        Rarg() = scalar(c.dyadic ? 1 : 0);
        Word frames = reg_ctx.frame_list;
        AplErr e = apl_catch([] { op_apply(0, 0); });
        ASSERT_TRUE(e.raised) << c.left << " " << c.mid;
        EXPECT_EQ(e.number, EN_DOMAIN);
        Word *f = ws_ptr(reg_ctx.frame_list);
        ASSERT_NE(reg_ctx.frame_list, frames);
        EXPECT_EQ(ws_block_words(f), TRAIN_FRAME_WORDS);
        EXPECT_EQ(f[2] & 0xFFFF, OP_TAG_TRAIN);
        EXPECT_EQ(f[4], TRAIN_FRAME_SLOTS);
        EXPECT_EQ(f[3], frames);
        EXPECT_TRUE(pi_is_node(f[TRW_NODE]));
        EXPECT_EQ(f[6], 0);
        EXPECT_EQ(f[TRW_PHASE], c.phase) << c.left << " " << c.mid;
        EXPECT_EQ(f[TRW_H_RESULT] != 0, c.h_saved);
        EXPECT_EQ(f[TRW_RIGHT] != 0, c.right != 0);
        EXPECT_EQ(f[TRW_LEFT] != 0, c.right != 0 && c.dyadic);
        frame_pop();
        reg_release_all();
    }
}

// An array-left fork: A g (h Y); 1 (2 - ×) 3 is 2 - 1×3.
TEST_F(Train, ArrayLeftForkAndPrimitivesWithoutResumption) {
    set_train(scalar(2), TK_MINUS, TK_TIMES);
    Larg() = scalar(1);
    Rarg() = scalar(3);
    Word frames = reg_ctx.frame_list;
    AplErr e = apl_catch([] { op_apply(0, 0); });
    ASSERT_FALSE(e.raised);
    EXPECT_EQ(pk_item_as_int(ws_ptr(Rslt()), 0, 0), -1);
    EXPECT_EQ(reg_ctx.frame_list, frames);  // all primitives: one call, frame gone
    EXPECT_EQ(PFUNCTION(), 0);
    EXPECT_EQ(Larg(), 0);
    EXPECT_EQ(Rarg(), 0);
}

// Dfn tines run through the main loop and come back at the next phase; errors in any tine
// of any form leave no frame and nothing unreleased.
TEST_F(Train, DfnTinesAndErrorsThroughTheLoop) {
    HarnessRun r = harness_run({u"({⍵+1}{⍵×2})3", u"({⍵+1}+{⍵×2})3", u"2({⍺-⍵}×{⍺+⍵})3",
                                u"(1 2 3{⍺⍳⍵}⊢)2", u"n←0", u"({n+←1⋄⍵}{n+←10⋄⍵}{n+←100⋄⍵})0", u"n"});
    EXPECT_TRUE(r.errors.empty());
    EXPECT_EQ(r.output, "7\n10\n¯5\n2\n0\n111\n");
    Word frames = reg_ctx.frame_list;
    const char16_t *bad[] = {u"({÷⍵}{⍵})0", u"({⍵}{÷⍵})0", u"({÷⍵}+{⍵})0", u"({⍵}+{÷⍵})0",
                             u"({⍵}{⍺÷⍵}{1+⍵})¯1", u"(1{⍺÷⍵}{⍵})0", u"(1+{÷⍵})0", u"({⍵}{})1",
                             u"({⍵}+{})1", u"(+/÷≢)'a'"};
    for (const char16_t *line : bad) {
        HarnessRun b = harness_run({line});
        EXPECT_EQ(b.errors.size(), 1u);
        EXPECT_EQ(reg_ctx.frame_list, frames);
        ws_check(2);
    }
}

// ---- Lane kernels ----

template <class T> static int64_t model_mismatch(int64_t n, const std::vector<T> &x, const std::vector<T> &y) {
    for (int64_t i = 0; i < n; i++)
        if (x[x.size() == 1 ? 0 : i] != y[y.size() == 1 ? 0 : i]) return i;
    return n;
}

template <class T>
static void check_lanes(int64_t (*mismatch)(int64_t, int64_t, int64_t, const void *, const void *),
                        int (*all_equal)(int64_t, int64_t, int64_t, const void *, const void *)) {
    std::vector<int64_t> lengths;
    for (int64_t n = 0; n <= 20; n++) lengths.push_back(n);
    lengths.push_back(1000);
    for (int64_t n : lengths) {
        for (int shape = 0; shape < 3; shape++) {  // both n, X single, Y single
            for (int64_t d = -1; d < n; d++) {      // the first difference at d (−1: none)
                std::vector<T> many(n, (T)0x5A), one(1, (T)0x5A);
                if (d >= 0) many[d] = (T)(many[d] ^ (T)1);
                std::vector<T> other(n, (T)0x5A);
                const std::vector<T> &x = shape == 1 ? one : many;
                const std::vector<T> &y = shape == 0 ? other : shape == 1 ? many : one;
                int64_t nx = (int64_t)x.size(), ny = (int64_t)y.size();
                if (shape == 2 && n == 1) continue;  // both single: not a pairing of one with many
                int64_t want = model_mismatch<T>(n, x, y);
                ASSERT_EQ(mismatch(n, nx, ny, x.data(), y.data()), want) << n << " " << shape << " " << d;
                ASSERT_EQ(all_equal(n, nx, ny, x.data(), y.data()), want == n) << n << " " << shape << " " << d;
            }
        }
    }
}

TEST(TrainLanes, FirstMismatchAndAllEqual) {
    check_lanes<uint8_t>(op_first_mismatch8, op_all_equal8);
    check_lanes<uint16_t>(op_first_mismatch16, op_all_equal16);
    check_lanes<uint32_t>(op_first_mismatch32, op_all_equal32);
    // A lane value that differs only in its upper bits is still a difference.
    uint16_t x = 0x0101, y[5] = {0x0101, 0x0101, 0x0101, 0x0101, 0x0001};
    EXPECT_EQ(op_first_mismatch16(5, 1, 5, &x, y), 4);
}

TEST_F(Train, EmptyAgainstScalarGivesOrigin) {
    HarnessRun r = harness_run({u"(⍳0)(⍳∘1=)5", u"(0↑'a')(⍳∘0=)'a'", u"⎕IO←0",
                                u"(⍳0)(⍳∘1=)5"});
    EXPECT_TRUE(r.errors.empty());
    EXPECT_EQ(r.output, "1\n1\n0\n");
}

// ---- Count of unique items ----

TEST_F(Train, CountDistinct32BitmapAndHash) {
    struct {
        std::vector<int64_t> items;
        uint64_t want;
    } cases[] = {
        {{3, 1, 4, 1, 5}, 4},                                        // bitmap
        {{-7, -7, -8, 0, 100}, 4},                                   // bitmap across zero
        {{0, 1000000000, 5, 1000000000}, 3},                         // hash, marker most negative
        {{INT32_MIN, 0, INT32_MIN, 1000000000}, 3},                  // hash, marker the largest
        {{INT32_MAX, INT32_MIN, 0, INT32_MAX}, 3},                   // hash, index mode
        {{INT32_MAX, INT32_MIN, INT32_MIN, INT32_MAX, -1, -1, 0}, 4},  // −1 among the items
    };
    for (auto &c : cases) {
        Rarg() = vec(c.items);
        op_count_distinct32();
        EXPECT_EQ((uint64_t)pk_item_as_double(ws_ptr(Rslt()), 0, -1), c.want);
        EXPECT_EQ(reg_ctx.regs[REG_WORK].value, 0);  // the table went back
        reg_release_all();
    }
    // Many distinct values of a wide range: a hash table with probing.
    std::vector<int64_t> wide;
    for (int64_t i = 0; i < 5000; i++) wide.push_back((i * 2654435761LL) % 2000000000 - 1000000000);
    for (int64_t i = 0; i < 5000; i += 3) wide.push_back(wide[i]);
    Rarg() = vec(wide);
    op_count_distinct32();
    EXPECT_EQ(pk_item_as_int(ws_ptr(Rslt()), 0, -1), 5000);
    EXPECT_EQ(reg_ctx.regs[REG_WORK].value, 0);
}

TEST(TrainHash, SlotCounts) {
    EXPECT_EQ(op_hash_slots(1), 256u);
    EXPECT_EQ(op_hash_slots(65), 256u);
    EXPECT_EQ(op_hash_slots(128), 256u);
    EXPECT_EQ(op_hash_slots(129), 512u);
    EXPECT_EQ(op_hash_slots(1000), 2048u);
    EXPECT_EQ(op_hash_slots(10000000), 33554432u);
}

TEST_F(Train, CountUniqueByType) {
    HarnessRun r = harness_run({u"(≢∪)(999⍴1),0", u"(≢∪)0,999⍴1", u"(≢∪)1000⍴1", u"(≢∪)1 0",
                                u"(≢∪)(8⍴0),1", u"(≢∪)⎕UCS 1000 1000 65535", u"(≢∪)¯128 127 ¯128",
                                u"(≢∪)'ab' 'ab' 'c'", u"(≢∪)1.5 2.5 1.5", u"⎕CT←0",
                                u"(≢∪)1.5 2.5 1.5", u"(≢∪)0.5 ¯0.5×0", u"(≢∪)2 4 2×0.5"});
    EXPECT_TRUE(r.errors.empty());
    EXPECT_EQ(r.output, "2\n2\n1\n2\n2\n2\n2\n2\n2\n2\n1\n2\n");
    EXPECT_EQ(reg_ctx.regs[REG_WORK].value, 0);
}

// The hooks' errors come before anything is released or popped: the arguments are still in
// their registers and the frame still on top.
TEST_F(Train, HookErrorsLeaveArgumentsAndFrame) {
    struct {
        Word left, mid;
        bool dyadic;
        uint32_t number;
    } cases[] = {
        {TK_TALLY, TK_UNION, false, EN_RANK},  // (≢∪) matrix
        {TK_QUERY, TK_RHO, true, EN_RANK},     // matrix (?⍴) 6
    };
    for (auto &c : cases) {
        set_train(c.left, c.mid, 0);
        if (c.dyadic) Larg() = ws_word(testheap_int_array(ET_INT32, {2, 2, 2, 2}, {2, 2}));
        Rarg() = c.dyadic ? scalar(6) : ws_word(testheap_int_array(ET_INT32, {1, 2, 3, 4}, {2, 2}));
        Word l = Larg(), rr = Rarg();
        AplErr e = apl_catch([] { op_apply(0, 0); });
        ASSERT_TRUE(e.raised);
        EXPECT_EQ(e.number, c.number);
        EXPECT_EQ(Larg(), l);
        EXPECT_EQ(Rarg(), rr);
        EXPECT_EQ(ws_ptr(reg_ctx.frame_list)[2] & 0xFFFF, OP_TAG_TRAIN);
        EXPECT_EQ(ws_ptr(reg_ctx.frame_list)[TRW_PHASE], 0) << c.left;
        frame_pop();
        reg_release_all();
    }
    // 1 2 (+/=) 1 2 3: LENGTH ERROR with both arguments in place.
    Word *plus_reduce = make_fn_node(TK_SLASH);
    plus_reduce[FNN_LEFT] = TK_PLUS;
    set_train(ws_word(plus_reduce), TK_EQUAL, 0);
    Larg() = vec({1, 2});
    Rarg() = vec({1, 2, 3});
    Word l = Larg(), rr = Rarg();
    AplErr e = apl_catch([] { op_apply(0, 0); });
    EXPECT_EQ(e.number, EN_LENGTH);
    EXPECT_EQ(e.line, 7332);
    EXPECT_EQ(Larg(), l);
    EXPECT_EQ(Rarg(), rr);
}

// A declining hook changes nothing: the general road then runs, with the same answer.
TEST_F(Train, DecliningHookLeavesRegistersAndFrame) {
    Word *plus_reduce = make_fn_node(TK_SLASH);
    plus_reduce[FNN_LEFT] = TK_PLUS;
    set_train(ws_word(plus_reduce), TK_LESS, 0);
    Larg() = ws_word(pk_vector_from_str8("abc"));  // characters under < decline
    Rarg() = ws_word(pk_vector_from_str8("abd"));
    Word *f = frame_push(OP_CODE_TRAIN, op_frame_body(TRAIN_FRAME_WORDS), TRAIN_FRAME_SLOTS);
    f[TRW_NODE] = PFUNCTION();
    PFUNCTION() = 0;
    Word l = Larg(), rr = Rarg(), frames = reg_ctx.frame_list;
    Word before[TRAIN_FRAME_WORDS];
    memcpy(before, ws_ptr(frames), sizeof before);
    EXPECT_EQ(op_train_hooks(TRAIN_ATOP), 0);
    EXPECT_EQ(Larg(), l);
    EXPECT_EQ(Rarg(), rr);
    EXPECT_EQ(Rslt(), 0);
    EXPECT_EQ(reg_ctx.frame_list, frames);
    EXPECT_EQ(memcmp(before, ws_ptr(frames), sizeof before), 0);
    frame_pop();
}

// The hooks accept their shapes with the constant as the scanner leaves it (an int8 1) or as
// a Boolean: the frame goes, the arguments are released, the answer is in Rslt.
TEST_F(Train, HooksAcceptTheirShapes) {
    struct {
        Word one;
        int form;
        int64_t want;
    } cases[] = {
        {0, TRAIN_ATOP, 1},          // 3 1 4 (⍳∘1 >) 2 with an int8 1
        {1, TRAIN_ATOP, 1},          // the same with the shared Boolean 1
        {0, TRAIN_FORK_ARRAY, 1},    // 3 1 4 (1 ⍳⍨ >) 2
        {2, TRAIN_FORK_ARRAY, 1},    // 3 1 4 (1 ∊ >) 2
    };
    for (auto &c : cases) {
        Word one = reg_ctx.shared_scalars[1];
        if (c.one == 1) {
            ws_add_ref(one);
        } else {
            Word *p = ws_alloc_array(ET_INT8, 0, 1);
            *reinterpret_cast<int8_t *>(ws_array_data(p)) = 1;
            one = ws_word(p);
        }
        if (c.one == 2) {
            set_train(one, TK_EPSILON, TK_GREATER);
        } else {
            Word *mid = make_fn_node(c.form == TRAIN_ATOP ? TK_JOT : TK_COMMUTE);
            mid[FNN_LEFT] = TK_IOTA;
            if (c.form == TRAIN_ATOP) {
                mid[FNN_RIGHT] = one;
                set_train(ws_word(mid), TK_GREATER, 0);
            } else {
                set_train(one, ws_word(mid), TK_GREATER);
            }
        }
        Larg() = vec({3, 1, 4});
        Rarg() = scalar(2);
        Word *f = frame_push(OP_CODE_TRAIN, op_frame_body(TRAIN_FRAME_WORDS), TRAIN_FRAME_SLOTS);
        f[TRW_NODE] = PFUNCTION();
        PFUNCTION() = 0;
        Word frames = f[3];
        ASSERT_EQ(op_train_hooks(c.form), 1) << c.one << " " << c.form;
        EXPECT_EQ(reg_ctx.frame_list, frames);
        EXPECT_EQ(Larg(), 0);
        EXPECT_EQ(Rarg(), 0);
        EXPECT_EQ(pk_item_as_int(ws_ptr(Rslt()), 0, -1), c.want);
        reg_release_all();
    }
}

// ---- Roll of a reshape ----

TEST_F(Train, RollResultTypes) {
    struct {
        const char16_t *line;
        int type;
    } cases[] = {
        {u"r←10(?⍴)2", ET_INT8},      {u"r←10(?⍴)127", ET_INT8},  {u"r←10(?⍴)128", ET_INT16},
        {u"r←10(?⍴)32767", ET_INT16}, {u"r←10(?⍴)32768", ET_INT32},
        {u"r←10(?⍴)2147483647", ET_INT32}, {u"r←10(?⍴)3000000000", ET_DOUBLE},
    };
    harness_run({u"⎕RL←42 1"});
    for (auto &c : cases) {
        HarnessRun r = harness_run({c.line});
        ASSERT_TRUE(r.errors.empty()) << (int)c.type;
        EXPECT_EQ(ws_elem_type(value_of(u"r")), c.type);
    }
    HarnessRun r = harness_run({u"⎕IO←0", u"r←100(?⍴)2"});
    ASSERT_TRUE(r.errors.empty());
    EXPECT_EQ(ws_elem_type(value_of(u"r")), ET_BOOL);
    // Generator kind 0 draws at most 2147483647.
    r = harness_run({u"⎕RL←7 0", u"3(?⍴)3000000000"});
    ASSERT_EQ(r.errors.size(), 1u);
    EXPECT_EQ(r.errors[0].number, EN_DOMAIN);
    EXPECT_EQ(r.errors[0].detail, 20);
    // The state goes back into ⎕RL: the series goes on where the last draw stopped.
    r = harness_run({u"⎕IO←1", u"⎕RL←42 1", u"a←5(?⍴)100", u"b←5(?⍴)100", u"⎕RL←42 1",
                     u"(a,b)≡?10⍴100", u"⎕RL←9 0", u"a←5(?⍴)6", u"⎕RL←9 0", u"a≡?5⍴6"});
    EXPECT_TRUE(r.errors.empty());
    EXPECT_EQ(r.output, "1\n1\n");
}

}  // namespace
