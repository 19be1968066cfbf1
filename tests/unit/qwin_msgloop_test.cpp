// qwin's loop on the virtual clock: Get and Peek with filters, synthesised paint and timer
// messages, timers, and the one wait with its wake-ups (posts from other threads, the wake
// hub, watched descriptors).
#include <gtest/gtest.h>

#include <sys/epoll.h>

#include <atomic>
#include <thread>
#include <unistd.h>
#include <vector>

#include "host/draw/gdi.h"
#include "host/window/dlgnav.h"
#include "host/window/input.h"
#include "host/window/msgloop.h"
#include "host/window/qwin_test.h"
#include "host/system/sync.h"

namespace {

std::vector<QwMsg> qwloop_seen;
int64_t qwloop_proc(QwHwnd h, uint32_t msg, uint64_t wp, int64_t lp) {
    if (msg == WM_TIMER || msg >= WM_USER) qwloop_seen.push_back({h, msg, wp, lp, qw_now_ms()});
    return qw_def_window_proc(h, msg, wp, lp);
}

class QwLoop : public ::testing::Test {
protected:
    QwHwnd win = 0;
    void SetUp() override {
        qwt_reset();
        qwloop_seen.clear();
        QwClassInfo c{u"QwLoopTest", qwloop_proc, 0, 0};
        ASSERT_NE(qw_register_class(&c), 0u);
        win = qw_create_window(0, u"QwLoopTest", u"", 0, 0, 0, 10, 10, 0, 0, 0);  // hidden: no paint
        ASSERT_NE(win, 0u);
    }
    void TearDown() override {
        qwt_reset();
        qwt_clock_from_setting();
        EXPECT_EQ(qwt_live(), 0u);
    }
};

TEST_F(QwLoop, PostedMessagesInOrderThroughFilters) {
    QwHwnd other = qw_create_window(0, u"QwLoopTest", u"", 0, 0, 0, 10, 10, 0, 0, 0);
    QwHwnd kid = qw_create_window(0, u"QwLoopTest", u"", WS_CHILD, 0, 0, 2, 2, win, 1, 0);
    qw_post(win, WM_USER + 1, 1, 0);
    qw_post(other, WM_USER + 2, 2, 0);
    qw_post(kid, WM_USER + 3, 3, 0);
    qw_post(0, WM_USER + 4, 4, 0);  // a thread message
    qw_post(win, WM_USER + 5, 5, 0);
    QwMsg m;
    // The window filter takes the window and its descendants, never thread messages.
    std::vector<uint64_t> got;
    while (qw_peek(&m, win, 0, 0, PM_REMOVE)) got.push_back(m.wparam);
    EXPECT_EQ(got, (std::vector<uint64_t>{1, 3, 5}));
    EXPECT_FALSE(qw_peek(&m, win, 0, 0, PM_REMOVE));
    ASSERT_TRUE(qw_peek(&m, 0, WM_USER + 4, WM_USER + 9, PM_NOREMOVE));
    EXPECT_EQ(m.wparam, 4u);
    EXPECT_EQ(qw_get(&m, 0, 0, 0), 1);
    EXPECT_EQ(m.wparam, 2u);  // no range: the first of all
    EXPECT_EQ(qw_get(&m, 0, 0, 0), 1);
    EXPECT_EQ(m.hwnd, 0u);
    EXPECT_FALSE(qw_peek(&m, 0, 0, 0, PM_NOREMOVE));
    qw_post_quit(3);
    EXPECT_EQ(qw_get(&m, 0, 0, 0), 0);
    EXPECT_EQ(m.wparam, 3u);
    // A filter that matches nothing, or a stale one: nothing, never a block.
    EXPECT_EQ(qw_get(&m, win, WM_USER, WM_USER), -1);
    qw_destroy_window(other);
    EXPECT_FALSE(qw_peek(&m, other, 0, 0, PM_REMOVE));
    EXPECT_EQ(qw_get(&m, other, 0, 0), -1);
}

// The key states: the input's change as a key is delivered, the thread's as it takes the key's
// message, in the order the keys came (also when a filter takes one out of order); a key whose
// message is dropped with its window, or that reaches no window (a disabled one), changes the
// thread's state all the same. The toggle flips on the first press of a hold only.
TEST_F(QwLoop, KeyStatesFollowTheKeyMessagesTaken) {
    QwHwnd other = qw_create_window(0, u"QwLoopTest", u"", 0, 0, 0, 10, 10, 0, 0, 0);
    qw_input_key(win, true, VK_SHIFT, 0);
    qw_input_key(win, false, VK_SHIFT, 0);
    qw_input_key(win, true, VK_SHIFT, 0);
    EXPECT_EQ((uint16_t)qw_get_async_key_state(VK_SHIFT), 0x8000u);  // pressed twice: toggled back
    EXPECT_EQ(qw_get_key_state(VK_SHIFT), 0) << "nothing taken yet";
    QwMsg m;
    struct Step {
        uint32_t message;
        uint16_t state;
    } steps[] = {{WM_KEYDOWN, 0x8001}, {WM_KEYUP, 0x0001}, {WM_KEYDOWN, 0x8000}};
    for (const Step &s : steps) {
        ASSERT_TRUE(qw_peek(&m, 0, 0, 0, PM_REMOVE));
        EXPECT_EQ(m.message, s.message);
        EXPECT_EQ((uint16_t)qw_get_key_state(VK_SHIFT), s.state) << s.message;
    }
    // A repeated press keeps the toggle.
    qw_input_key(win, true, VK_SHIFT, 0);
    ASSERT_TRUE(qw_peek(&m, 0, 0, 0, PM_REMOVE));
    EXPECT_EQ((uint16_t)qw_get_key_state(VK_SHIFT), 0x8000u);
    // Taken out of order by a filter: that key's state changes, the one before stays as it was.
    qw_input_key(other, true, 'A', u'a');
    qw_input_key(win, true, VK_RETURN, 0);
    ASSERT_TRUE(qw_peek(&m, win, WM_KEYDOWN, WM_KEYDOWN, PM_REMOVE));
    EXPECT_EQ(m.wparam, (uint64_t)VK_RETURN);
    EXPECT_LT(qw_get_key_state(VK_RETURN), 0);
    EXPECT_GE(qw_get_key_state('A'), 0);
    EXPECT_LT(qw_get_async_key_state('A'), 0);
    // Dropped with their window: the press and the release still count.
    qw_input_key(other, false, VK_SHIFT, 0);
    qw_destroy_window(other);
    EXPECT_LT(qw_get_key_state('A'), 0);
    EXPECT_GE(qw_get_key_state(VK_SHIFT), 0);
    // To a disabled window: nothing posted, both states at once.
    qw_enable_window(win, false);
    EXPECT_FALSE(qw_input_key(win, true, VK_CONTROL, 0));
    EXPECT_LT(qw_get_key_state(VK_CONTROL), 0);
    EXPECT_LT(qw_get_async_key_state(VK_CONTROL), 0);
    while (qw_peek(&m, 0, 0, 0, PM_REMOVE)) {
    }
}

TEST_F(QwLoop, PaintComesAfterPostedAndUntilValidated) {
    qw_show_window(win, SW_SHOWNA);  // shown: its client area is invalid
    qw_post(win, WM_USER, 0, 0);
    QwMsg m;
    ASSERT_TRUE(qw_peek(&m, 0, 0, 0, PM_REMOVE));
    EXPECT_EQ(m.message, (uint32_t)WM_USER);
    ASSERT_TRUE(qw_peek(&m, 0, 0, 0, PM_REMOVE));
    EXPECT_EQ(m.message, (uint32_t)WM_PAINT);
    ASSERT_TRUE(qw_peek(&m, 0, 0, 0, PM_REMOVE));  // still invalid: still a paint
    qw_dispatch(&m);                                // the default procedure paints
    EXPECT_FALSE(qw_peek(&m, 0, 0, 0, PM_REMOVE));
}

TEST_F(QwLoop, TimersOnTheVirtualClock) {
    EXPECT_TRUE(qw_clock_is_virtual());
    EXPECT_EQ(qw_set_timer(win, 1004, 150, nullptr), 1004u);
    QwMsg m;
    std::vector<uint64_t> at;
    for (int i = 0; i < 10; i++) {
        ASSERT_EQ(qw_get(&m, 0, 0, 0), 1);  // each wait moves the clock to the deadline
        EXPECT_EQ(m.message, (uint32_t)WM_TIMER);
        EXPECT_EQ(m.wparam, 1004u);
        at.push_back(qw_now_ms());
    }
    EXPECT_EQ(at, (std::vector<uint64_t>{150, 300, 450, 600, 750, 900, 1050, 1200, 1350, 1500}));
    // The same id replaces the timer; another id is another timer.
    qw_set_timer(win, 1004, 40, nullptr);
    qw_set_timer(win, 7, 100, nullptr);
    std::vector<std::pair<uint64_t, uint64_t>> fired;
    for (int i = 0; i < 4; i++) {
        ASSERT_EQ(qw_get(&m, 0, 0, 0), 1);
        fired.push_back({m.wparam, qw_now_ms() - 1500});
    }
    EXPECT_EQ(fired, (std::vector<std::pair<uint64_t, uint64_t>>{{1004, 40}, {1004, 80}, {7, 100}, {1004, 120}}));
    EXPECT_TRUE(qw_kill_timer(win, 1004));
    EXPECT_FALSE(qw_kill_timer(win, 1004));
    ASSERT_EQ(qw_get(&m, 0, 0, 0), 1);
    EXPECT_EQ(m.wparam, 7u);
    EXPECT_TRUE(qw_kill_timer(win, 7));
    // Nothing left that could ever end a wait: "never", at once.
    EXPECT_EQ(qw_wait(-1), QW_WAIT_NEVER);
    EXPECT_EQ(qw_get(&m, 0, 0, 0), -1);
    // A deadline of the wait's own moves the clock to it.
    uint64_t before = qw_now_ms();
    EXPECT_EQ(qw_wait(25), QW_WAIT_TIMEOUT);
    EXPECT_EQ(qw_now_ms(), before + 25);
}

std::vector<uint64_t> qwloop_timer_calls;
void qwloop_timer_proc(QwHwnd, uint32_t, uint64_t id, uint64_t) { qwloop_timer_calls.push_back(id); }

TEST_F(QwLoop, ThreadTimersRunTheirProcedure) {
    qwloop_timer_calls.clear();
    uint64_t id = qw_set_timer(0, 0, 10, qwloop_timer_proc);
    ASSERT_NE(id, 0u);
    QwMsg m;
    ASSERT_EQ(qw_get(&m, 0, 0, 0), 1);
    qw_dispatch(&m);
    EXPECT_EQ(qwloop_timer_calls, std::vector<uint64_t>{id});
    qw_kill_timer(0, id);
}

TEST_F(QwLoop, OtherThreadsAndTheHubEndARealWait) {
    qw_clock_set_virtual(false);
    // A wake left by an earlier test's thread would end the first wait below early.
    auto drain = [] {
        while (qw_wait(0) == QW_WAIT_WAKE) {
        }
    };
    drain();
    // Each of these wakes a wait that would otherwise last 20 s. A wake may outlive the wait it
    // ended (a post seen before its wake was read; a second wake racing the first): it is taken
    // before the next wait, so that each wait sees only its own thread.
    auto waits_for = [&drain](auto wake) {
        std::thread t(wake);
        QwWaitResult r = qw_wait(20000);
        t.join();
        if (r != QW_WAIT_READY) drain();
        return r;
    };
    QwHwnd h = win;
    EXPECT_EQ(waits_for([h] { qw_post(h, WM_USER, 0, 0); }), QW_WAIT_READY);
    QwMsg m;
    EXPECT_TRUE(qw_peek(&m, 0, 0, 0, PM_REMOVE));
    drain();
    EXPECT_EQ(waits_for([] { hub_signal(); }), QW_WAIT_WAKE);
    int64_t sem = hub_sem_create();
    EXPECT_EQ(waits_for([sem] { hub_sem_release(sem); }), QW_WAIT_WAKE);
    EXPECT_TRUE(hub_sem_take(sem));
    hub_sem_close(sem);
    EXPECT_EQ(qw_wait(1), QW_WAIT_TIMEOUT);
}

struct QwLoopFdSeen {
    std::thread::id thread;
    int fd;
    int calls;
};
void qwloop_fd_proc(int fd, uint32_t, void *ctx) {
    QwLoopFdSeen *s = static_cast<QwLoopFdSeen *>(ctx);
    s->thread = std::this_thread::get_id();
    s->fd = fd;
    s->calls++;
    char c;
    ssize_t r = read(fd, &c, 1);
    (void)r;
}

TEST_F(QwLoop, WatchedDescriptorsRunOnTheWaitingThread) {
    int p[2];
    ASSERT_EQ(pipe(p), 0);
    QwLoopFdSeen seen{{}, -1, 0};
    ASSERT_TRUE(qw_watch_fd(p[0], EPOLLIN, qwloop_fd_proc, &seen));
    // Virtual clock, a descriptor but no timer: the wait is real, and a write ends it.
    std::thread t([&] { EXPECT_EQ(write(p[1], "x", 1), 1); });
    EXPECT_EQ(qw_wait(-1), QW_WAIT_WAKE);
    t.join();
    EXPECT_EQ(seen.calls, 1);
    EXPECT_EQ(seen.fd, p[0]);
    EXPECT_EQ(seen.thread, std::this_thread::get_id());
    // With a timer pending, ready descriptors come first; the clock moves only when none is.
    qw_set_timer(win, 1, 500, nullptr);
    EXPECT_EQ(write(p[1], "y", 1), 1);
    EXPECT_EQ(qw_wait(-1), QW_WAIT_WAKE);
    EXPECT_EQ(seen.calls, 2);
    EXPECT_EQ(qw_now_ms(), 0u);
    EXPECT_EQ(qw_wait(-1), QW_WAIT_READY);
    EXPECT_EQ(qw_now_ms(), 500u);
    EXPECT_TRUE(qw_unwatch_fd(p[0]));
    EXPECT_FALSE(qw_unwatch_fd(p[0]));
    close(p[0]);
    close(p[1]);
}

TEST_F(QwLoop, PostersKeepAVirtualWaitAlive) {
    qw_posters_add(1);
    QwHwnd h = win;
    std::thread t([h] { qw_post(h, WM_USER, 1, 0); });
    QwWaitResult r = qw_wait(-1);
    t.join();
    qw_posters_add(-1);
    EXPECT_EQ(r, QW_WAIT_READY);
    EXPECT_EQ(qw_wait(-1), QW_WAIT_READY);  // the message is still there
    qwt_pump();
    EXPECT_EQ(qwloop_seen.size(), 1u);
}

// A timed send from another thread is handled by the owner's procedure when the owner next
// peeks or waits, and answered; one the owner leaves alone runs out on qwin's clock and is taken
// back. To the sender's own window, and for a stale one, it is a plain send.
TEST_F(QwLoop, TimedSendsFromAnotherThread) {
    uint64_t answer = 0;
    EXPECT_TRUE(qw_send_timeout(win, WM_USER + 1, 7, 8, SMTO_NORMAL, 1000, &answer));
    ASSERT_EQ(qwloop_seen.size(), 1u);
    EXPECT_EQ(qwloop_seen[0].wparam, 7u);
    EXPECT_FALSE(qw_send_timeout(0, WM_USER, 0, 0, SMTO_NORMAL, 1000, &answer));
    qwloop_seen.clear();

    std::atomic<int> state{0};
    std::atomic<bool> sent{false};
    QwHwnd h = win;
    auto sender = [&] {
        state = 1;
        uint64_t got = 0;
        sent = qw_send_timeout(h, WM_USER + 2, 3, 4, SMTO_NORMAL, 1000, &got);
        state = 2;
    };
    std::thread t(sender);
    QwMsg m;
    while (state != 2) qw_peek(&m, 0, 0, 0, PM_NOREMOVE);
    t.join();
    EXPECT_TRUE(sent.load());
    ASSERT_EQ(qwloop_seen.size(), 1u);
    EXPECT_EQ(qwloop_seen[0].message, WM_USER + 2u);

    qw_clock_set_virtual(true, 500);
    state = 0;
    bool timed_out = false;
    std::thread late([&] {
        sender();
        timed_out = qw_send_timed_out();
    });
    while (state == 0) std::this_thread::yield();
    while (state != 2) {
        qw_clock_advance(250);  // the owner never peeks
        std::this_thread::yield();
    }
    late.join();
    EXPECT_FALSE(sent.load());
    EXPECT_TRUE(timed_out);
    EXPECT_GE(qw_now_ms(), 1500u);
    EXPECT_FALSE(qw_peek(&m, 0, 0, 0, PM_NOREMOVE)) << "nothing left for the owner";
    EXPECT_EQ(qwloop_seen.size(), 1u);
}

}  // namespace
