// Property and indexing continuations (codes 148, 154, 157, 163): frames built here as the
// object layer will push them, the handler resumed through the dispatcher, and the registers,
// flag bytes, frame list and main-loop action looked at afterwards.
#include <gtest/gtest.h>

#include <cstring>

#include "census.h"
#include "core/aplmain.h"
#include "core/parseint.h"
#include "core/si.h"
#include "harness.h"
#include "memory/pockutil.h"
#include "memory/walks/wscheck.h"
#include "names/ns.h"
#include "op_resume.h"
#include "operators/op.h"
#include "testheap.h"

namespace {

// Runs the handler of code through the dispatcher with resume 1, catching its jump.
HarnessApply resume(uint64_t code) { return harness_op_apply(1, code); }

struct Continuation : ::testing::Test {
    Word base = 0;  // the frame list at the start
    Word line = 0;
    void SetUp() override {
        harness_begin();
        base = reg_ctx.frame_list;
        memset(interp_flags, 0, sizeof interp_flags);
    }
    void TearDown() override {
        slot_release(&pi_pending());
        slot_release(&PFUNCTION());
        EXPECT_EQ(harness_drop_direct_calls(), 0);
        EXPECT_EQ(reg_ctx.frame_list, base);
        harness_end();
    }
    static Word num(int64_t v) { return ws_word(pk_int_scalar(v)); }
    static int64_t as_int(Word v) { return pk_item_as_int(ws_ptr(v), 0, 0); }
    static void park(Word v) {
        Word slot = v;
        frame_push_owned(&slot);
    }
    // A frame of the code with n counted slots and words words in all.
    static Word *push(int code, int words, int n) { return frame_push(code, words - 5, n); }
    static Word node() { return ws_word(make_fn_node(TK_PLUS)); }
    // A current line whose cursor stands on its byte at offset (for the dot frame's note).
    void set_line(Word offset) {
        Word *l = pk_vector_from_str8("abcdefgh");
        reg_ctx.regs[REG_LINE] = RegSlot{ws_word(l), 0, nullptr};
        pi_set_cursor(reinterpret_cast<uint8_t *>(l) + offset);
    }
};

// The registers as prop_call_get parks them, then the 154 frame.
Word *push_prop_call(Word action, Word target, Word set, Word flags, Word prop_flags) {
    ns_push_frame();
    Word v = ws_word(pk_int_scalar(100));  // the former Rslt
    frame_push_owned(&v);
    v = ws_word(pk_int_scalar(6));  // Larg
    frame_push_owned(&v);
    v = ws_word(pk_int_scalar(9));  // Rarg
    frame_push_owned(&v);
    v = ws_word(pk_int_scalar(0));  // the pending value
    frame_push_owned(&v);
    Word *f = frame_push(154, OP_PROP_CALL_WORDS - 5, 1);
    f[PCR_NODE] = ws_word(make_fn_node(TK_PLUS));
    f[PCR_ACTION] = action;
    f[PCR_TARGET] = target;
    f[PCR_SET] = set;
    f[PCR_FLAGS] = flags;
    f[PCR_PROP_FLAGS] = prop_flags;
    return f;
}

TEST_F(Continuation, FlagBitsRoundTrip) {
    interp_flags[0] = 1;
    interp_flags[4] = 3;  // any value set counts as the bit
    interp_flags[18] = 1;
    interp_flags[20] = 1;  // past the nineteen
    Word bits = op_flag_bits();
    EXPECT_EQ(bits, (Word)(1 | 1 << 4 | 1 << 18));
    memset(interp_flags, 7, sizeof interp_flags);
    op_flag_bits_restore(bits);
    EXPECT_EQ(interp_flags[0], 1);
    EXPECT_EQ(interp_flags[1], 0);
    EXPECT_EQ(interp_flags[4], 1);
    EXPECT_EQ(interp_flags[18], 1);
    EXPECT_EQ(interp_flags[20], 7);  // not saved, not touched
}

// A get delivers its scalar to the target register; the parked registers come back in the
// order they were pushed and the frames under the handler's are gone.
TEST_F(Continuation, PropCallGet) {
    struct {
        Word target, prop_flags;
        Word result;         // what the get returned
        int64_t rslt, rarg;  // expected afterwards
    } cases[] = {
        {OP_REG_RSLT, 0, 0, 42, 9},   // stays in Rslt, the former Rslt dropped
        {OP_REG_RARG, 0, 0, 100, 42}, // into Rarg, the former Rslt back
        {OP_REG_RSLT, 1, 0, 0, 9},    // the prototype of 42
    };
    for (auto &c : cases) {
        push_prop_call(LA_APPLIED, c.target, 0, 1 | 1 << 5, c.prop_flags);
        Rslt() = num(42);
        interp_flags[5] = 0;
        interp_flags[7] = 1;
        HarnessApply o = resume(154);
        ASSERT_FALSE(o.err.raised) << c.target;
        EXPECT_EQ(o.action, LA_APPLIED);
        EXPECT_EQ(as_int(Rslt()), c.rslt) << c.target;
        EXPECT_EQ(as_int(Rarg()), c.rarg) << c.target;
        EXPECT_EQ(as_int(Larg()), 6);
        EXPECT_EQ(as_int(pi_pending()), 0);
        EXPECT_EQ(ws_ptr(PFUNCTION())[FNN_CODE], (Word)TK_PLUS);
        EXPECT_EQ(interp_flags[0], 1);
        EXPECT_EQ(interp_flags[5], 1);
        EXPECT_EQ(interp_flags[7], 0);
        EXPECT_EQ(reg_ctx.frame_list, base);
        reg_release_all();
        slot_release(&pi_pending());
        slot_release(&PFUNCTION());
        ws_check(2);
    }
    // A nested scalar gives its item.
    push_prop_call(LA_APPLIED, OP_REG_RSLT, 0, 0, 0);
    Rslt() = ws_word(pk_vector_from_str8("abc"));
    Word *s = ws_alloc_array(ET_POINTER, 0, 1);
    ws_array_data(s)[0] = Rslt();
    Rslt() = ws_word(s);
    HarnessApply o = resume(154);
    ASSERT_FALSE(o.err.raised);
    EXPECT_EQ(ws_array_count(ws_ptr(Rslt())), 3u);
}

TEST_F(Continuation, PropCallSetAndErrors) {
    push_prop_call(OP_ACTION_ASSIGN, OP_REG_RSLT, 1, 0, 0);
    Rslt() = num(5);  // a set's own result is not used
    HarnessApply o = resume(154);
    ASSERT_FALSE(o.err.raised);
    EXPECT_EQ(o.action, (int)OP_ACTION_ASSIGN);
    EXPECT_EQ(as_int(Rslt()), 9);  // the assigned value
    EXPECT_EQ(Rarg(), 0);
    EXPECT_EQ(Larg(), 0);
    EXPECT_EQ(reg_ctx.frame_list, base);
    reg_release_all();
    struct {
        bool vector;
        uint32_t number;
        int32_t line;
    } errors[] = {{false, EN_VALUE, OPL_PROP_NO_RESULT}, {true, EN_RANK, OPL_PROP_RANK}};
    for (auto &e : errors) {
        push_prop_call(LA_APPLIED, OP_REG_RSLT, 0, 0, 0);
        if (e.vector) Rslt() = ws_word(pk_vector_from_str8("ab"));
        o = resume(154);
        EXPECT_EQ(o.err.number, e.number);
        EXPECT_EQ(o.err.source, "op");
        EXPECT_EQ(o.err.line, e.line);
        // The handler's frame and the former Rslt stay for the state indicator's cut-back.
        reg_release_all();
        while (frame_class(pi_top_frame()) == FC_SERVICE && pi_tag(pi_top_frame()) != SPACE_FRAME_TYPE)
            frame_pop();
        ns_pop_frame();
        ws_check(2);
    }
}

// 157 with another action: the value goes to the target register, Rarg comes back.
TEST_F(Continuation, DefaultIndexReturn) {
    ns_push_frame();
    park(num(9));  // Rarg
    ns_push_frame();
    Word *f = push(157, OP_DEFAULT_INDEX_WORDS, 1);
    f[DIR_FUNCTION] = node();
    f[DIR_TARGET] = OP_REG_LARG;
    f[DIR_ACTION] = LA_APPLIED;
    Rslt() = num(42);
    HarnessApply o = resume(157);
    ASSERT_FALSE(o.err.raised);
    EXPECT_EQ(o.action, LA_APPLIED);
    EXPECT_EQ(as_int(Larg()), 42);
    EXPECT_EQ(Rslt(), 0);
    EXPECT_EQ(as_int(Rarg()), 9);
    EXPECT_EQ(ws_ptr(PFUNCTION())[FNN_CODE], (Word)TK_PLUS);
    EXPECT_EQ(reg_ctx.frame_list, base);
}

// Action 10 (an assignment goes on): the index context is popped; above a dotted name's frame
// the position is recorded there and the statement goes on (49), else the value waits in Larg.
TEST_F(Continuation, DefaultIndexAssign) {
    for (bool dotted : {false, true}) {
        Word *dot = nullptr;
        if (dotted) {
            dot = push(70, 16, 4);
            set_line(5);
        }
        si_push_context(2);
        park(num(9));  // Rarg
        ns_push_frame();
        Word *f = push(157, OP_DEFAULT_INDEX_WORDS, 1);
        f[DIR_FUNCTION] = node();
        f[DIR_TARGET] = OP_REG_RSLT;
        f[DIR_ACTION] = OP_ACTION_ASSIGN;
        Larg() = num(42);
        pi_pending() = node();
        HarnessApply o = resume(157);
        ASSERT_FALSE(o.err.raised) << dotted;
        if (dotted) {
            EXPECT_EQ(o.action, (int)OP_ACTION_STATEMENT);
            dot = pi_top_frame();
            EXPECT_EQ(pi_tag(dot), OP_TAG_DOT);
            EXPECT_EQ(dot[14], 6u);               // the position after the cursor's byte
            EXPECT_TRUE(pi_is_node(dot[5]));      // the pending function
            EXPECT_EQ(pi_pending(), 0);
            EXPECT_EQ(as_int(Rslt()), 42);
            frame_pop();
            slot_release(&reg_ctx.regs[REG_LINE].value);
        } else {
            EXPECT_EQ(o.action, (int)OP_ACTION_ASSIGN);
            EXPECT_EQ(as_int(Larg()), 42);
            EXPECT_EQ(Rslt(), 0);
        }
        EXPECT_EQ(Rarg(), 0);
        EXPECT_EQ(reg_ctx.frame_list, base);
        reg_release_all();
        slot_release(&pi_pending());
        slot_release(&PFUNCTION());
        ws_check(2);
    }
}

int index_mode_seen;
int64_t index_larg_seen;
void record_index(int mode) {
    index_mode_seen = mode;
    index_larg_seen = pk_item_as_int(ws_ptr(Larg()), 0, 0);
}

// 163 re-enters indexing with its mode; but for mode 2 the function's result is the new index.
TEST_F(Continuation, IndexReturn) {
    auto saved = op_index_continue;
    op_index_continue = record_index;
    for (int mode : {0, 2, 4}) {
        ns_push_frame();
        park(num(9));  // Rarg, the array
        Word *f = push(163, OP_INDEX_RETURN_WORDS, 1);
        f[IXR_PENDING] = node();
        f[IXR_MODE] = (Word)mode;
        Larg() = num(1);
        Rslt() = num(3);
        HarnessApply o = resume(163);
        ASSERT_FALSE(o.err.raised) << mode;
        EXPECT_EQ(index_mode_seen, mode);
        EXPECT_EQ(index_larg_seen, mode == 2 ? 1 : 3) << mode;
        EXPECT_EQ(as_int(Rarg()), 9);
        EXPECT_EQ(pi_is_node(pi_pending()), mode != 2) << mode;
        EXPECT_EQ(reg_ctx.frame_list, base);
        reg_release_all();
        slot_release(&pi_pending());
    }
    op_index_continue = saved;
    ws_check(2);
}

int checks_seen;
void count_check(int) { checks_seen++; }

// 148: the get's value is checked; a set's value is the result when one is wanted; the
// target register's value was not parked.
TEST_F(Continuation, PropFrameReturn) {
    auto saved = prop_check_value;
    prop_check_value = count_check;
    // A get, its value staying in Rslt (target 12): Rarg and Larg parked, the pending value not.
    ns_push_frame();
    park(num(6));  // Larg
    park(num(9));  // Rarg
    Word *f = push(148, OP_PROP_FRAME_WORDS, 2);
    f[PFR_FIRST] = num(1);
    f[PFR_FUNCTION] = node();
    f[PFR_FLAGS] = 1;
    f[PFR_TARGET] = OP_REG_RSLT;
    f[PFR_ACTION] = LA_APPLIED;
    Rslt() = num(42);
    pi_pending() = num(7);
    HarnessApply o = resume(148);
    ASSERT_FALSE(o.err.raised);
    EXPECT_EQ(o.action, LA_APPLIED);
    EXPECT_EQ(checks_seen, 1);
    EXPECT_EQ(as_int(Rslt()), 42);
    EXPECT_EQ(as_int(Larg()), 6);
    EXPECT_EQ(as_int(Rarg()), 9);
    EXPECT_EQ(pi_pending(), 0);  // dropped
    EXPECT_EQ(interp_flags[0], 1);
    EXPECT_EQ(reg_ctx.frame_list, base);
    reg_release_all();
    slot_release(&PFUNCTION());
    // A set whose result is wanted, the value going to Larg (6): Larg was not parked.
    ns_push_frame();
    park(num(0));  // the pending value
    park(num(9));  // Rarg
    f = push(148, OP_PROP_FRAME_WORDS, 2);
    f[PFR_FIRST] = num(1);
    f[PFR_FUNCTION] = node();
    f[PFR_FLAGS] = 1;
    f[PFR_SET] = 1;
    f[PFR_TARGET] = OP_REG_LARG;
    f[PFR_ACTION] = LA_APPLIED;
    o = resume(148);
    ASSERT_FALSE(o.err.raised);
    EXPECT_EQ(checks_seen, 1);  // no check for a set
    EXPECT_EQ(as_int(Larg()), 9);  // the assigned value, stored in the target
    EXPECT_EQ(as_int(Rslt()), 0);  // the pending value
    EXPECT_EQ(Rarg(), 0);
    EXPECT_EQ(reg_ctx.frame_list, base);
    reg_release_all();
    slot_release(&PFUNCTION());
    prop_check_value = saved;
    ws_check(2);
}

// 148 under an index context: popped; with no operator frame below, action 10 with the value
// in Larg; with a dotted name's frame below, the position is noted and that frame resumed (49).
TEST_F(Continuation, PropFrameInContext) {
    auto saved = prop_check_value;
    prop_check_value = count_check;
    for (bool dotted : {false, true}) {
        if (dotted) {
            push(70, 16, 4);
            set_line(3);
        }
        si_push_context(2);
        ns_push_frame();
        park(num(6));  // Larg
        park(num(9));  // Rarg
        Word *f = push(148, OP_PROP_FRAME_WORDS, 2);
        f[PFR_FUNCTION] = node();
        f[PFR_TARGET] = OP_REG_RSLT;
        f[PFR_ACTION] = LA_APPLIED;
        Rslt() = num(42);
        pi_pending() = node();
        HarnessApply o = resume(148);
        ASSERT_FALSE(o.err.raised) << dotted;
        if (dotted) {
            EXPECT_EQ(o.action, (int)OP_ACTION_STATEMENT);
            EXPECT_EQ(pi_top_frame()[14], 4u);
            EXPECT_TRUE(pi_is_node(pi_top_frame()[5]));  // the pending function
            frame_pop();
            slot_release(&reg_ctx.regs[REG_LINE].value);
        } else {
            EXPECT_EQ(o.action, (int)OP_ACTION_ASSIGN);
            EXPECT_EQ(as_int(Larg()), 42);
            EXPECT_EQ(pi_pending(), 0);
        }
        EXPECT_EQ(reg_ctx.frame_list, base);
        reg_release_all();
        slot_release(&pi_pending());
        slot_release(&PFUNCTION());
        ws_check(2);
    }
    prop_check_value = saved;
}

}  // namespace
