// The interpreter's message pump on the virtual clock: the pump interval at line starts and
// dfn calls, pump_pending_messages, and ⎕DL serving timers while it waits.
#include <gtest/gtest.h>

#include <string>

#include "harness.h"
#include "host/draw/gdi.h"
#include "host/window/msgloop.h"
#include "host/window/qwin_test.h"
#include "memory/util.h"
#include "session/pump.h"
#include "threads/xthread.h"

namespace {

int qwpump_users, qwpump_timers;
bool qwpump_interrupt_at_timer;
int64_t qwpump_proc(QwHwnd h, uint32_t msg, uint64_t wp, int64_t lp) {
    if (msg == WM_USER) qwpump_users++;
    if (msg == WM_TIMER) {
        qwpump_timers++;
        if (qwpump_interrupt_at_timer) intr_weak = 1;
    }
    return qw_def_window_proc(h, msg, wp, lp);
}

class QwPump : public ::testing::Test {
protected:
    QwHwnd win = 0;
    int32_t saved_interval = 0;
    void SetUp() override {
        harness_begin();
        qwt_reset();
        qwpump_users = qwpump_timers = 0;
        qwpump_interrupt_at_timer = false;
        QwClassInfo c{u"QwPumpCount", qwpump_proc, 0, 0};
        ASSERT_NE(qw_register_class(&c), 0u);
        win = qw_create_window(0, u"QwPumpCount", u"", 0, 0, 0, 10, 10, 0, 0, 0);
        saved_interval = set_pump_interval(0);
    }
    void TearDown() override {
        set_pump_interval(saved_interval);
        intr_weak = 0;
        qwt_reset();
        qwt_clock_from_setting();
        harness_end();
    }
};

TEST_F(QwPump, IntervalPumpsAtLineStartsAndDfnCalls) {
    harness_shown({u"⎕FX 'r←loop n' 'r←0' 'L:r←r+1' '→(r<n)/L'"});
    qwt_clock_step(1);  // every reading of the clock is a millisecond later
    qw_post(win, WM_USER, 0, 0);
    EXPECT_EQ(harness_shown({u"loop 1000"}), "1000\n");  // interval 0: never pumped
    EXPECT_EQ(qwpump_users, 0);
    set_pump_interval(200);
    EXPECT_EQ(harness_shown({u"loop 1000"}), "1000\n");
    EXPECT_EQ(qwpump_users, 1);
    qw_post(win, WM_USER, 0, 0);
    EXPECT_EQ(harness_shown({u"{⍵=0:0 ⋄ ∇ ⍵-1} 500"}), "0\n");
    EXPECT_EQ(qwpump_users, 2);
    qwt_clock_step(0);
    set_pump_interval(0);
    qw_post(win, WM_USER, 0, 0);
    EXPECT_EQ(pump_pending_messages(), 1);
    EXPECT_EQ(qwpump_users, 3);
}

TEST_F(QwPump, TheVirtualClockIsAskedAfterLinesOnTheRealOne) {
    // Lines on the real clock leave a coarse reading to wait for; once the virtual clock is
    // chosen, the next line's check asks it, and a time past the interval pumps at once.
    harness_shown({u"⎕FX 'r←loop n' 'r←0' 'L:r←r+1' '→(r<n)/L'"});
    qw_clock_set_virtual(false);
    set_pump_interval(100000);
    msg_pump_pending(1);
    EXPECT_EQ(harness_shown({u"loop 100"}), "100\n");
    EXPECT_NE(pump_due_coarse_ns, 0);  // the real clock's lines wait for a coarse reading
    qw_post(win, WM_USER, 0, 0);
    msg_pump_tick();
    EXPECT_EQ(qwpump_users, 0);
    qw_clock_set_virtual(true, msg_pump_last_ms + 99999);
    msg_pump_tick();
    EXPECT_EQ(qwpump_users, 0);
    qw_clock_advance(1);
    msg_pump_tick();
    EXPECT_EQ(qwpump_users, 1);
    set_pump_interval(0);
}

TEST_F(QwPump, DelayServesTimersAndEndsAtAnInterrupt) {
    qw_set_timer(win, 21, 300, nullptr);
    EXPECT_EQ(harness_shown({u"⎕DL 1"}), "1\n");
    EXPECT_EQ(qwpump_timers, 3);
    EXPECT_EQ(qw_now_ms(), 1000u);
    qwpump_interrupt_at_timer = true;
    EXPECT_EQ(harness_shown({u"⎕DL 10"}), "0.2\n");
    EXPECT_EQ(qwpump_timers, 4);
    EXPECT_EQ(qw_now_ms(), 1200u);  // ended at the timer's interrupt, not after 10 s
}

TEST_F(QwPump, PumpOnceDispatchesOne) {
    qw_post(win, WM_USER, 0, 0);
    qw_post(win, WM_USER, 0, 0);
    msg_pump_once();
    EXPECT_EQ(qwpump_users, 1);
    EXPECT_EQ(msg_pump_pending(1), 0);
    EXPECT_EQ(qwpump_users, 2);
    qw_set_timer(win, 5, 50, nullptr);
    msg_pump_once();  // waits on the virtual clock for the timer
    EXPECT_EQ(qwpump_timers, 1);
    EXPECT_EQ(qw_now_ms(), 50u);
    qw_kill_timer(win, 5);
    msg_pump_once();  // nothing could ever come: back at once
    EXPECT_EQ(qwpump_timers, 1);
}

TEST_F(QwPump, SessionWindowServices) {
    QwHwnd owned = qw_create_window(0, u"QwPumpCount", u"", WS_POPUP, 0, 0, 5, 5, win, 0, 0);
    QwHwnd kid = qw_create_window(0, u"QwPumpCount", u"", WS_CHILD, 0, 0, 5, 5, win, 1, 0);
    EXPECT_EQ(parent_if_child(kid), win);
    EXPECT_EQ(parent_if_child(owned), 0u);  // GetParent would answer the owner
    EXPECT_EQ(parent_if_child(0), 0u);
    QwRect r{1, 1, 3, 3}, u;
    EXPECT_TRUE(invalidate_window(kid, &r, true));
    ASSERT_TRUE(qw_get_update_rect(kid, &u));
    EXPECT_EQ(u.right, 3);
}

}  // namespace
