// Runs of APL for callers that hold the machine stack: the interpreter state saved around a
// nested main loop, run_now_named and run_now_compile.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "core/aplmain.h"
#include "core/parse.h"
#include "core/parseint.h"
#include "core/si.h"
#include "core/tokens/tokens.h"
#include "harness.h"
#include "memory/pockutil.h"
#include "memory/regs.h"
#include "names/events.h"
#include "names/runnow.h"
#include "names/symtab.h"
#include "app.h"
#include "display/channel.h"

namespace {

void hook_a(uint32_t) {}
void hook_b(uint32_t) {}

struct RunNow : ::testing::Test {
    void SetUp() override {
        harness_begin();
        err_number = 0;
    }
    void TearDown() override {
        err_hook = nullptr;
        err_host_hook = nullptr;
        harness_end();
    }
};

// The outer error number, last-error record and hooks survive a nested run that fails.
TEST_F(RunNow, StateSavedAroundAFailingNestedRun) {
    harness_run({u"(⍳2)[5]"});  // the outer error: INDEX ERROR, with its record
    ASSERT_EQ(err_number, (uint64_t)EN_INDEX);
    Word record = root_slot(RT_ERROR_LOCATION);
    ws_add_ref(record);  // held by the test as well, to compare
    err_hook = hook_a;
    err_host_hook = hook_b;
    LocalRoot *head = roots_head;
    CtxJmpBuf control = interp_control_point;

    InterpState state;
    interp_state_save(&state, nullptr);
    EXPECT_EQ(err_number, 0u);
    EXPECT_EQ(err_hook, nullptr);
    EXPECT_EQ(err_host_hook, nullptr);
    EXPECT_EQ(root_slot(RT_ERROR_LOCATION), 0);
    HarnessRun inner = harness_run({u"1÷0"});
    ASSERT_EQ(inner.errors.size(), 1u);
    EXPECT_EQ(inner.errors[0].number, (uint32_t)EN_DOMAIN);
    EXPECT_EQ(err_number, (uint64_t)EN_DOMAIN);
    interp_state_restore(&state, nullptr);

    EXPECT_EQ(err_number, (uint64_t)EN_INDEX);
    EXPECT_EQ(root_slot(RT_ERROR_LOCATION), record);
    EXPECT_EQ(err_hook, hook_a);
    EXPECT_EQ(err_host_hook, hook_b);
    EXPECT_EQ(roots_head, head);
    EXPECT_EQ(memcmp(&control, &interp_control_point, sizeof control), 0);
    err_hook = nullptr;
    err_host_hook = nullptr;
    slot_release(&record);
}

// A caller's recovery point is kept and written back.
TEST_F(RunNow, CallersRecoveryPointComesBack) {
    CtxJmpBuf caller{};
    caller.w[3] = 77;
    InterpState state;
    interp_state_save(&state, &caller);
    caller.w[3] = 5;
    interp_state_restore(&state, &caller);
    EXPECT_EQ(caller.w[3], 77u);
}

// A named run answers 0 with the result; a failing one its error number, no result, and the
// registers and frames as they were.
TEST_F(RunNow, NamedRuns) {
    harness_run({u"sq←{⍵×⍵}", u"bad←{1÷0}"});
    Word frames = reg_ctx.frame_list;
    LocalRoot *head = roots_head;
    Word right = ws_word(pk_int_scalar(7));
    Rarg() = ws_word(pk_int_scalar(1));  // the caller's own register, kept
    Word held = Rarg();
    Word fn = harness_symbol(u"sq")[SYM_VALUE], out = 0;
    EXPECT_EQ(run_now_named(u"lbl", nullptr, &right, &fn, &out), 0u);
    ASSERT_NE(out, 0);
    EXPECT_EQ(pk_item_as_int(ws_ptr(out), 0, -1), 49);
    slot_release(&out);
    fn = harness_symbol(u"bad")[SYM_VALUE];
    EXPECT_EQ(run_now_named(u"", nullptr, &right, &fn, &out), (uint32_t)EN_DOMAIN);
    EXPECT_EQ(out, 0);
    EXPECT_EQ(err_number, 0u) << "the caller's err_number is put back";
    EXPECT_EQ(Rarg(), held);
    EXPECT_EQ(reg_ctx.frame_list, frames);
    EXPECT_EQ(roots_head, head);
    EXPECT_EQ(PFUNCTION(), 0);
    slot_release(&right);
}

// A run from code outside the main loop (start-up, a unit) leaves errors going to that code's
// own recovery point afterwards; one inside it leaves the main loop in charge.
TEST_F(RunNow, MainLoopMarkComesBack) {
    harness_run({u"sq←{⍵×⍵}"});
    Word right = ws_word(pk_int_scalar(3));
    Word fn = harness_symbol(u"sq")[SYM_VALUE];
    int was = err_main_started;
    for (int started : {0, 1}) {
        err_main_started = started;
        Word out = 0;
        EXPECT_EQ(run_now_named(u"", nullptr, &right, &fn, &out), 0u);
        EXPECT_EQ(err_main_started, started);
        slot_release(&out);
        Word bad = run_now_compile("1÷0");
        EXPECT_EQ(bad, 0);
        EXPECT_EQ(err_main_started, started) << "after a failing run as well";
    }
    err_main_started = was;
    slot_release(&right);
}

// ---- Callbacks of a native caller (kind 65) ----

// The caller loads the registers (function in Rslt) and calls back, as a native library's
// callback slot does.
uint32_t native_callback(Word fn, Word left, Word right, RunNowErrorInfo *info = nullptr) {
    if (pi_is_block(fn)) ws_add_ref(fn);
    Rslt() = fn;
    Larg() = left;
    Rarg() = right;
    return run_now_call(run_now_return_point(CALLER_NATIVE), CALLER_NATIVE, 0, info, 1);
}

Word fn_of(const char16_t *name) { return harness_symbol(name)[SYM_VALUE]; }

// The caller's context seen before and after a callback.
struct CallerContext {
    Word frames, pfunction, regs[REG_COUNT];
    LocalRoot *head;
    uint64_t en;
    void take() {
        frames = reg_ctx.frame_list;
        pfunction = PFUNCTION();
        for (int i = REG_WORK; i < REG_COUNT; i++) regs[i] = reg_ctx.regs[i].value;
        head = roots_head;
        en = err_number;
    }
    void expect_same(const char *what) const {
        EXPECT_EQ(reg_ctx.frame_list, frames) << what;
        EXPECT_EQ(PFUNCTION(), pfunction) << what;
        for (int i = REG_WORK; i < REG_COUNT; i++) EXPECT_EQ(reg_ctx.regs[i].value, regs[i]) << what << " register " << i;
        EXPECT_EQ(roots_head, head) << what;
        EXPECT_EQ(err_number, en) << what;
        EXPECT_EQ(Larg(), 0) << what;
        EXPECT_EQ(Rarg(), 0) << what;
    }
};

// Completed callbacks of each kind of function answer 0 with the result in Rslt; the caller's
// registers 4 to 10, PFUNCTION, frames and local roots are untouched.
TEST_F(RunNow, CallbackCompletes) {
    harness_run({u"plus←{⍺+⍵}", u"⎕FX 'r←a tplus b' 'r←a+b'", u"⎕FX 'r←tsq b' 'r←b×b'", u"seven←{7}"});
    struct Case {
        const char16_t *name;  // or null: the primitive +
        int left, right;       // -1: no argument
        int64_t want;
    };
    const Case cases[] = {
        {u"plus", 3, 4, 7}, {u"tplus", 10, 5, 15}, {u"tsq", -1, 9, 81}, {nullptr, 2, 40, 42}, {u"seven", -1, 0, 7},
    };
    reg_ctx.regs[REG_WORK].value = ws_word(pk_int_scalar(99));  // the caller's own work register
    PFUNCTION() = TK_TIMES;                                      // and function
    for (const Case &c : cases) {
        CallerContext before;
        before.take();
        Word fn = c.name ? fn_of(c.name) : (Word)TK_PLUS;
        Word left = c.left >= 0 ? ws_word(pk_int_scalar(c.left)) : 0;
        EXPECT_EQ(native_callback(fn, left, ws_word(pk_int_scalar(c.right))), 0u);
        before.expect_same("after a completed callback");
        ASSERT_NE(Rslt(), 0);
        EXPECT_EQ(pk_item_as_int(ws_ptr(Rslt()), 0, -1), c.want);
        slot_release(&Rslt());
    }
    PFUNCTION() = 0;
    slot_release(&reg_ctx.regs[REG_WORK].value);
}

// An untrapped error comes back as its number with nothing in Rslt: from a dfn (nothing left
// suspended) anywhere, and from a defined function in a quiet runtime; the texts go to the
// error-info record. A trapped one is the function's own business.
TEST_F(RunNow, CallbackErrors) {
    harness_run({u"inv←{1÷⍵}", u"⎕FX 'r←tinv x' 'r←1÷x'", u"⎕FX 'r←safe x' ':Trap 11' 'r←1÷x' ':Else' 'r←¯1' ':EndTrap'",
                 u"idx←{(⍳2)[⍵+5]}"});
    uint32_t flags = app_bound_flags;
    struct Case {
        const char16_t *name;
        bool quiet;
        uint32_t want;
        const char16_t *text;
    };
    const Case cases[] = {
        {u"inv", false, EN_DOMAIN, u"DOMAIN ERROR"},
        {u"tinv", true, EN_DOMAIN, u"DOMAIN ERROR"},
        {u"idx", true, EN_INDEX, u"INDEX ERROR"},
        {u"safe", false, 0, nullptr},
    };
    for (const Case &c : cases) {
        app_bound_flags = c.quiet ? flags | BF_QUIET : flags & ~BF_QUIET;
        CallerContext before;
        before.take();
        RunNowErrorInfo info{};
        uint32_t en = native_callback(fn_of(c.name), 0, ws_word(pk_int_scalar(0)), &info);
        EXPECT_EQ(en, c.want) << "case " << (&c - cases);
        before.expect_same("after a callback's error");
        if (c.want) {
            EXPECT_EQ(Rslt(), 0);
            ASSERT_NE(info.name, nullptr);
            EXPECT_EQ(std::u16string(info.name), std::u16string(c.text));
        } else {
            ASSERT_NE(Rslt(), 0);
            EXPECT_EQ(pk_item_as_int(ws_ptr(Rslt()), 0, 0), -1);
            EXPECT_EQ(info.name, nullptr) << "no error, no texts";
        }
        slot_release(&Rslt());
    }
    app_bound_flags = flags;
}

// A callback whose function calls native code that calls back again: the inner run answers
// its result normally, and the outer run's own error goes to the outer caller.
uint32_t nested_answer = 99;
int64_t nested_result = 0;
ChannelPutCharFn nested_writer;
void native_writes(char32_t) {
    if (nested_answer != 99) return;  // once
    nested_answer = native_callback(fn_of(u"dbl"), 0, ws_word(pk_int_scalar(21)));
    nested_result = Rslt() ? pk_item_as_int(ws_ptr(Rslt()), 0, 0) : -1;
    slot_release(&Rslt());
}

TEST_F(RunNow, NestedCallbackReturnsItsOwnError) {
    harness_run({u"dbl←{⍵×2}", u"outer←{⎕←'x' ⋄ 1÷0}"});
    nested_writer = channel_put_char;
    channel_put_char = native_writes;
    CallerContext before;
    before.take();
    uint32_t en = native_callback(fn_of(u"outer"), 0, ws_word(pk_int_scalar(1)));
    channel_put_char = nested_writer;
    EXPECT_EQ(en, (uint32_t)EN_DOMAIN);
    EXPECT_EQ(nested_answer, 0u);
    EXPECT_EQ(nested_result, 42);
    before.expect_same("after the nested runs");
    EXPECT_EQ(Rslt(), 0);
}

// A dfn's text compiles to a function value; a bad text to nothing.
TEST_F(RunNow, Compile) {
    Word f = run_now_compile("{⍵+1}");
    ASSERT_NE(f, 0);
    EXPECT_NE(value_name_class(f), 2) << "a function, not an array";
    slot_release(&f);
    EXPECT_EQ(run_now_compile("{⍵+"), 0);
    EXPECT_EQ(run_now_compile("1 2 3÷0"), 0);
}

}  // namespace
