// Runs of APL for callers that hold the machine stack: the interpreter state saved around a
// nested main loop, run_now_named and run_now_compile.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "core/aplmain.h"
#include "core/parse.h"
#include "core/si.h"
#include "core/tokens.h"
#include "harness.h"
#include "memory/pockutil.h"
#include "memory/regs.h"
#include "names/events.h"
#include "names/runnow.h"
#include "names/symtab.h"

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
