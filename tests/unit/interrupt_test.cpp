// The operator's interrupts from outside the interpreter thread, and the icon's tool tip.
#include <gtest/gtest.h>

#include <string>

#include "editor/wintable.h"
#include "host/window/qwin_test.h"
#include "host/window/user.h"
#include "interrupt.h"
#include "host/window/msgloop.h"
#include "memory/util.h"
#include "threads/thread_table.h"

namespace {

int weak_hook_calls, strong_hook_calls;
void count_weak_hook() { weak_hook_calls++; }
void count_strong_hook() { strong_hook_calls++; }

struct Interrupts : ::testing::Test {
    IntrHook saved_weak = intr_hook.load(), saved_strong = intr_strong_hook.load();
    void SetUp() override {
        weak_hook_calls = strong_hook_calls = 0;
        intr_hook = count_weak_hook;
        intr_strong_hook = count_strong_hook;
        intr_weak = 0;
        intr_pending = 0;
        intr_check = 0;
    }
    void TearDown() override {
        intr_hook = saved_weak;
        intr_strong_hook = saved_strong;
        intr_weak = 0;
        intr_pending = 0;
        intr_check = 0;
    }
};

TEST_F(Interrupts, StrongNeedsARunningLineUnlessForced) {
    interrupt_strong(0);
    EXPECT_EQ(intr_pending, 0);
    EXPECT_EQ(strong_hook_calls, 0);
    interrupt_strong(1);
    EXPECT_EQ(intr_pending, 1);
    EXPECT_EQ(strong_hook_calls, 1);
    intr_pending = 0;
    intr_check = 1;  // a line runs
    interrupt_strong(0);
    EXPECT_EQ(intr_pending, 1);
    EXPECT_EQ(strong_hook_calls, 2);
}

// The watchdog's strong interrupt comes as the pump runs its timer once the time has passed;
// arming again starts the time afresh and 0 disarms it.
TEST_F(Interrupts, TheWatchdogRaisesTheStrongInterrupt) {
    qwt_reset();
    qw_clock_set_virtual(true, 1000);
    intr_check = 1;
    auto pump = [] {
        QwMsg m;
        while (qw_peek(&m, 0, 0, 0, PM_REMOVE)) qw_dispatch(&m);
    };
    interrupt_watchdog(500);
    qw_clock_advance(400);
    pump();
    interrupt_watchdog(500);
    qw_clock_advance(400);
    pump();
    EXPECT_EQ(intr_pending, 0);
    qw_clock_advance(100);
    pump();
    EXPECT_EQ(intr_pending, 1);
    EXPECT_EQ(strong_hook_calls, 1);
    // Fired once only; a disarmed watchdog stays quiet.
    intr_pending = 0;
    qw_clock_advance(1000);
    interrupt_watchdog(500);
    interrupt_watchdog(0);
    qw_clock_advance(1000);
    pump();
    EXPECT_EQ(intr_pending, 0);
    EXPECT_EQ(strong_hook_calls, 1);
    qw_clock_set_virtual(false);
    qwt_reset();
}

TEST_F(Interrupts, WeakSetsTheFlagAndCallsTheHook) {
    interrupt_weak();
    EXPECT_EQ(intr_weak, 1);
    EXPECT_EQ(weak_hook_calls, 1);
    EXPECT_EQ(intr_pending, 0);
}

// The hook of a weak interrupt that raises a second one meanwhile.
int nested_answer = -1;
void raise_again_hook() {
    weak_hook_calls++;
    nested_answer = interrupt_weak();
}

TEST_F(Interrupts, ASecondWeakInterruptWhileTheFirstRunsAnswersBusy) {
    intr_hook = raise_again_hook;
    EXPECT_EQ(interrupt_weak(), 1);
    EXPECT_EQ(nested_answer, 1);  // busy: the hook is not called again
    EXPECT_EQ(weak_hook_calls, 1);
    EXPECT_EQ(interrupt_weak(), 1);  // over: the next one calls it again
    EXPECT_EQ(weak_hook_calls, 2);
    intr_hook = nullptr;
    EXPECT_EQ(interrupt_weak(), 0);
}

TEST_F(Interrupts, StrongWaitsWhileAnEditorFunctionWaits) {
    intr_check = 1;
    jwm_state.modal_edits = 1;
    interrupt_strong(0);
    EXPECT_EQ(intr_pending, 0);
    EXPECT_EQ(strong_hook_calls, 0);
    interrupt_strong(1);
    EXPECT_EQ(intr_pending, 1);
    jwm_state.modal_edits = 0;
}

TEST_F(Interrupts, TheRequestObjectCountsTheInterrupts) {
    xsem_destroy();
    EXPECT_EQ(xsem_signal(), -1);
    EXPECT_FALSE(xsem_take_request());
    EXPECT_EQ(xsem_create(), 1);
    EXPECT_EQ(xsem_create(), 1);
    EXPECT_EQ(xsem_signal(), 0);
    interrupt_weak();
    intr_check = 1;
    interrupt_strong(0);
    EXPECT_EQ(xsem_signal(), 3);  // one each for the two interrupts
    for (int i = 0; i < 4; i++) EXPECT_TRUE(xsem_take_request());
    EXPECT_FALSE(xsem_take_request());
    xsem_destroy();
}

// Both interrupts tell the session's text window, when there is one.
TEST_F(Interrupts, TheSessionTextWindowIsTold) {
    qwt_reset();
    QwClassInfo info{u"IntrSession", nullptr, 0, 0};
    qw_register_class(&info);
    QwHwnd w = qw_create_window(0, u"IntrSession", u"", WS_POPUP, 0, 0, 0, 0, 0, 0, 0);
    interrupt_weak();  // none yet: nothing posted
    QwMsg m{};
    EXPECT_FALSE(qw_peek(&m, 0, INTERRUPT_MESSAGE, INTERRUPT_MESSAGE, PM_REMOVE));
    interrupt_session_window = w;
    interrupt_weak();
    interrupt_strong(1);
    int posted = 0;
    while (qw_peek(&m, 0, INTERRUPT_MESSAGE, INTERRUPT_MESSAGE, PM_REMOVE)) {
        EXPECT_EQ(m.hwnd, w);
        posted++;
    }
    EXPECT_EQ(posted, 2);
    interrupt_session_window = 0;
    qw_destroy_window(w);
    qwt_reset();
}

TEST(InterruptTip, LongTextsKeepTheirEnd) {
    char16_t out[80];
    std::u16string hundred;
    for (int i = 0; i < 100; i++) hundred += (char16_t)(u'a' + i % 26);
    EXPECT_EQ(interrupt_tip_text(hundred.c_str(), out, 80), 64u);
    EXPECT_EQ(std::u16string(out), u"..." + hundred.substr(39));
    std::u16string sixty_four(64, u'x');
    EXPECT_EQ(interrupt_tip_text(sixty_four.c_str(), out, 80), 64u);
    EXPECT_EQ(std::u16string(out), sixty_four);
    EXPECT_EQ(interrupt_tip_text(u"busy", out, 3), 2u);  // cut to the room given
    EXPECT_EQ(std::u16string(out), u"bu");
}

}  // namespace
