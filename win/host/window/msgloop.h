// qwin's message loop: a queue per operating-system thread, posting from any thread, Get and
// Peek with their filters, dispatch, timers, the clock and the one wait.
//
// The wait is one epoll descriptor per queue holding an eventfd (posts from other threads and
// the wake hub's signals), a timerfd (the next real timer deadline) and the descriptors other
// layers watch (sockets). The interpreter thread blocks nowhere else: msg_pump_once and the APL
// threads' idle wait both end up in qw_wait.
//
// Clock: milliseconds on CLOCK_MONOTONIC, or a virtual clock when the setting QUORVA_CLOCK is
// "virtual": then a wait that would block with a timer (or its own deadline) ahead moves the
// clock straight there, and one that nothing could ever end answers QW_WAIT_NEVER at once.
//
// Holds: a queue per thread, qw_post from any thread, qw_send_timeout from another thread, qw_peek/qw_get with their filters and the
// synthesised paint and timer messages, qw_dispatch, timers, the clock (QUORVA_CLOCK=virtual; an
// Idle pass moves it to the next timer, qw_clock_idle_pass), the one wait qw_wait (epoll over an
// eventfd, a timerfd and watched descriptors), qw_wake_all.
#pragma once

#include <atomic>
#include <cstdint>

#include "host/window/user.h"

struct QwMsg {
    QwHwnd hwnd;
    uint32_t message;
    uint64_t wparam;
    int64_t lparam;
    uint64_t time;  // the clock when it was posted or made
};

// ---- The clock ----

uint64_t qw_now_ms();
bool qw_clock_is_virtual();
// Chooses the clock (tests; the setting chooses at first use) and sets the virtual time.
void qw_clock_set_virtual(bool on, uint64_t now_ms = 0);
// Moves the virtual clock on (no effect in real mode).
void qw_clock_advance(uint64_t ms);
// A busy pass with nothing to wait for (an Idle callback): on the virtual clock it stands for
// the time until the calling thread's next timer is due, and the clock moves there, so that
// timers still come to a program that never waits; no effect in real mode or with no timer.
void qw_clock_idle_pass();
// The clock's mode: -1 until the setting is read, 0 real, 1 virtual. Read directly by the check
// made at every interpreted line, where a call costs too much.
extern std::atomic<int> msgloop_clock_mode;

// ---- Posting and taking ----

// Appends to the queue of the window's thread (0: the caller's own queue, a thread message);
// safe from any thread; false for a stale handle.
bool qw_post(QwHwnd h, uint32_t msg, uint64_t wp, int64_t lp);
// Posts WM_QUIT (wParam code) to the caller's queue, taken after every other posted message.
void qw_post_quit(int32_t code);

// A send with a time-out (SendMessageTimeout). To a window of the calling thread: a direct
// send. To another thread's window: the message is queued to the owner, handled by its window
// procedure when the owner next peeks (msg_pump_once, qw_wait) and the sender waits on qwin's
// clock (virtual in tests) for at most timeout_ms. true with the answer in *result; false for
// a stale window or when the owner did not handle it in time (qw_send_timed_out then true on
// the sending thread; one the owner had begun to handle is waited for, so that the arguments it
// reads stay valid). The flags (SMTO_…) are not read.
const uint32_t SMTO_NORMAL = 0, SMTO_BLOCK = 1, SMTO_ABORTIFHUNG = 2;
bool qw_send_timeout(QwHwnd h, uint32_t msg, uint64_t wp, int64_t lp, uint32_t flags, uint32_t timeout_ms,
                     uint64_t *result);
bool qw_send_timed_out();

constexpr uint32_t PM_NOREMOVE = 0, PM_REMOVE = 1;
// The first message for the calling thread that the filter lets through: posted messages in
// order, then WM_PAINT for a window with an update region, then WM_TIMER for a due timer.
// filter: 0 any, else that window and its descendants; min..max: the message range (0, 0 all).
bool qw_peek(QwMsg *m, QwHwnd filter, uint32_t min, uint32_t max, uint32_t remove);
// Waits for such a message and takes it: 1, 0 for WM_QUIT, -1 when none can ever come
// (a virtual wait with nothing to end it) or for a stale filter window.
int qw_get(QwMsg *m, QwHwnd filter, uint32_t min, uint32_t max);
// Calls the window's procedure (or a timer's procedure) for a taken message; 0 for none.
// After WM_PAINT what the procedure left invalid is validated.
int64_t qw_dispatch(const QwMsg *m);
// Whether the caller's queue holds anything Get could take now (no filter).
bool qw_input_pending();

// ---- Timers ----

// A timer procedure: (window, WM_TIMER, id, clock).
typedef void (*QwTimerProc)(QwHwnd, uint32_t, uint64_t, uint64_t);
// Sets or replaces the window's timer id (h 0: a thread timer, whose id is chosen);
// answers the id, 0 when refused. The first WM_TIMER is due ms from now, then every ms.
uint64_t qw_set_timer(QwHwnd h, uint64_t id, uint32_t ms, QwTimerProc proc);
bool qw_kill_timer(QwHwnd h, uint64_t id);

// ---- The wait ----

enum QwWaitResult {
    QW_WAIT_READY,    // something to take: a posted message, a paint or a due timer
    QW_WAIT_WAKE,     // the eventfd was written (a wake-hub signal or a post) or a descriptor ran
    QW_WAIT_TIMEOUT,  // the deadline passed
    QW_WAIT_NEVER,    // (virtual clock) nothing could ever end the wait
};
// QW_WAIT_REAL_TIMEOUT: the timeout is real time even on the virtual clock (the APL threads'
// idle wait, which also looks at flags no descriptor reports); such a wait never moves the
// virtual clock.
constexpr uint32_t QW_WAIT_REAL_TIMEOUT = 1;
// Waits at most timeout_ms (-1: no deadline) until the caller's queue has something or the
// eventfd is written. Ready watched descriptors have their callbacks run on this thread after
// the epoll wait has returned, before qw_wait returns.
QwWaitResult qw_wait(int64_t timeout_ms, uint32_t flags = 0);
// A routine every wait runs first, on its own thread (the presenter shows what changed and
// turns the input it already holds into messages); null for none. Answers the one replaced.
typedef void (*QwWaitHook)();
QwWaitHook qw_set_wait_hook(QwWaitHook fn);
// A routine every wait runs before anything else, on the waiting thread, that may end the
// process (the interpreter's end after SIGTERM, also inside a modal loop); null for none.
// Answers the one replaced.
QwWaitHook qw_set_end_hook(QwWaitHook fn);
// Writes every queue's eventfd, ending their waits (the wake hub calls it).
void qw_wake_all();
// Another thread that may post to the interpreter's queues starts (+1) or ends (-1): while one
// lives, a virtual wait with nothing else to end it waits for real.
void qw_posters_add(int delta);

// Interrupt signals end the interpreter's wait: qw_wake_interrupt writes the eventfd of the
// queue whose thread last called qw_interrupt_target (the pump calls it before it waits). It
// only loads an atomic and writes an eventfd, so the signal handler and any thread may call it;
// a wake with no wait under way ends the next wait at once.
void qw_interrupt_target();
void qw_wake_interrupt();

// Watches a descriptor for epoll events (EPOLLIN…) in the caller's wait; fn(fd, events, ctx)
// runs from the wait. Watching it again replaces the callback.
typedef void (*QwFdProc)(int fd, uint32_t events, void *ctx);
bool qw_watch_fd(int fd, uint32_t events, QwFdProc fn, void *ctx);
bool qw_unwatch_fd(int fd);

// ---- For user.cpp ----

// The caller's queue (made on first use); the queue of a window's thread (under the window
// table's lock: any thread may ask).
QwQueue *qw_queue_current();
QwQueue *qw_window_queue(QwHwnd h);
// Counts the windows a queue's thread owns.
void qw_queue_count_window(QwQueue *q, int delta);
bool qw_queue_owns_windows(QwQueue *q);
// A window got an update region: Peek makes WM_PAINT for it until it is validated.
void qw_queue_paint_pending(QwQueue *q, QwHwnd h);
// A window has gone: its posted messages and timers go with it.
void qw_queue_window_gone(QwQueue *q, QwHwnd h);
// The focus, active and capture windows of a queue.
struct QwFocusState {
    QwHwnd focus, active, capture;
};
QwFocusState *qw_queue_focus(QwQueue *q);
uint64_t qw_queue_thread(QwQueue *q);
