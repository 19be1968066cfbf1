// qwin's message loop. A queue per operating-system thread, made when the thread first needs
// one and kept for the life of the process (windows point at their thread's queue). Posted
// messages sit in a deque under the queue's own lock, the only part other threads touch; the
// timers, the watched descriptors, the windows waiting for paint and the focus state are the
// owning thread's alone.
//
// Paint and timer messages are not queued: Peek makes them when the posted messages are used
// up, from the windows with an update region (listed by gdi.cpp) and the due timers.
//
// The wait: epoll over the eventfd, the timerfd and the watched descriptors. Callbacks of
// ready descriptors run after epoll_wait has returned, on the waiting thread.
#include "host/window/msgloop.h"
#include "host/window/nonclient.h"

#include <atomic>
#include <cerrno>
#include <climits>
#include <condition_variable>
#include <memory>
#include <cstring>
#include <deque>
#include <mutex>
#include <sys/epoll.h>
#include <sys/eventfd.h>
#include <sys/timerfd.h>
#include <time.h>
#include <unistd.h>

#include "config.h"
#include "host/draw/gdi.h"
#include "host/window/input.h"
#include "host/window/qwin_test.h"

struct MsgTimer {
    QwHwnd hwnd;
    uint64_t id;
    uint32_t period;
    uint64_t due;
    QwTimerProc proc;
};

struct MsgWatch {
    int fd;
    uint32_t events;
    QwFdProc fn;
    void *ctx;
};

// A message another thread sent with a time-out, waiting for the owner to handle it.
struct MsgSent {
    QwMsg msg;
    std::mutex lock;
    std::condition_variable handled;
    bool done;
    int64_t answer;
};

struct QwQueue {
    uint64_t thread;
    std::deque<std::shared_ptr<MsgSent>> sent;  // under lock
    std::mutex lock;  // posted, quit
    std::deque<QwMsg> posted;
    bool quit;
    int32_t quit_code;
    std::vector<MsgTimer> timers;
    std::vector<MsgWatch> watches;
    std::vector<QwHwnd> paint;  // windows that may have an update region
    QwFocusState focus;
    size_t windows;
    uint64_t next_thread_timer;
    int epfd, evfd, tfd;
};

namespace {

std::mutex msgloop_lock;  // the list of queues
// Made once and never destroyed, so that queues kept to the end are still found there.
std::vector<QwQueue *> &msgloop_queues = *new std::vector<QwQueue *>();
thread_local QwQueue *msgloop_current;
// The eventfd an interrupt signal writes (-1: none); read by the signal handler.
std::atomic<int> msgloop_interrupt_evfd{-1};
static_assert(std::atomic<int>::is_always_lock_free, "the signal handler reads it");

// A thread that ends with no windows takes its queue with it; one that still has windows
// leaves it to them.
struct MsgQueueOwner {
    ~MsgQueueOwner() {
        QwQueue *q = msgloop_current;
        if (!q || q->windows) return;
        {
            std::lock_guard<std::mutex> g(msgloop_lock);
            for (size_t i = 0; i < msgloop_queues.size(); i++)
                if (msgloop_queues[i] == q) msgloop_queues.erase(msgloop_queues.begin() + (ptrdiff_t)i);
        }
        int target = q->evfd;
        msgloop_interrupt_evfd.compare_exchange_strong(target, -1);
        close(q->epfd);
        close(q->evfd);
        close(q->tfd);
        delete q;
        msgloop_current = nullptr;
    }
};
thread_local MsgQueueOwner msgloop_owner;
std::atomic<int> msgloop_posters;
std::atomic<QwWaitHook> msgloop_wait_hook;
std::atomic<QwWaitHook> msgloop_end_hook;
thread_local bool msgloop_send_timed_out;  // the calling thread's last timed send ran out

// The clock (its mode, msgloop_clock_mode, is outside: the line check reads it).
std::atomic<uint64_t> msgloop_virtual_now;
std::atomic<uint64_t> msgloop_clock_step;  // test driver: added at every read

uint64_t msgloop_monotonic_ms() {
    timespec ts;
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return (uint64_t)ts.tv_sec * 1000 + (uint64_t)ts.tv_nsec / 1000000;
}

void msgloop_add_fd(int epfd, int fd, uint32_t events) {
    epoll_event e{};
    e.events = events;
    e.data.fd = fd;
    epoll_ctl(epfd, EPOLL_CTL_ADD, fd, &e);
}

bool msgloop_in_range(uint32_t msg, uint32_t min, uint32_t max) {
    return (min == 0 && max == 0) || (msg >= min && msg <= max);
}

bool msgloop_for_filter(QwHwnd h, QwHwnd filter) {
    return !filter || h == filter || (h && qw_is_child(filter, h));
}

// A due timer of the queue that the filter lets through, the earliest first.
MsgTimer *msgloop_due_timer(QwQueue *q, QwHwnd filter, uint64_t now) {
    MsgTimer *best = nullptr;
    for (MsgTimer &t : q->timers)
        if (t.due <= now && msgloop_for_filter(t.hwnd, filter) && (!best || t.due < best->due)) best = &t;
    return best;
}

uint64_t msgloop_next_due(QwQueue *q) {
    uint64_t next = UINT64_MAX;
    for (MsgTimer &t : q->timers)
        if (t.due < next) next = t.due;
    return next;
}

// A window of the queue waiting for paint that the filter lets through; drops the entries of
// windows that have gone or been validated.
QwHwnd msgloop_paint_window(QwQueue *q, QwHwnd filter) {
    for (size_t i = 0; i < q->paint.size();) {
        QwWindow *w = qw_window(q->paint[i]);
        if (!w || (w->update.rects.empty() && !w->nc_dirty)) {
            if (w) w->paint_listed = false;
            q->paint.erase(q->paint.begin() + (ptrdiff_t)i);
            continue;
        }
        if (qw_is_window_visible(w->self) && msgloop_for_filter(w->self, filter)) return w->self;
        i++;
    }
    return 0;
}

// Waits on the queue's epoll set at most ms (-1: no limit); drains the eventfd and the
// timerfd and runs the callbacks of ready watched descriptors. Answers how many events came
// (1 for a signal that broke the wait).
int msgloop_epoll(QwQueue *q, int ms) {
    epoll_event ev[16];
    int n = epoll_wait(q->epfd, ev, 16, ms);
    if (n < 0) return errno == EINTR ? 1 : 0;
    std::vector<MsgWatch> ready;
    for (int i = 0; i < n; i++) {
        int fd = ev[i].data.fd;
        if (fd == q->evfd || fd == q->tfd) {
            uint64_t v;
            ssize_t r = read(fd, &v, sizeof v);
            (void)r;
            continue;
        }
        for (MsgWatch &w : q->watches)
            if (w.fd == fd) ready.push_back({fd, ev[i].events, w.fn, w.ctx});
    }
    for (MsgWatch &r : ready) {
        bool still = false;
        for (MsgWatch &w : q->watches) still |= w.fd == r.fd && w.fn == r.fn;
        if (still) r.fn(r.fd, r.events, r.ctx);
    }
    return n;
}

bool msgloop_ready() {
    QwMsg m;
    return qw_peek(&m, 0, 0, 0, PM_NOREMOVE);
}

void msgloop_arm_timerfd(QwQueue *q, uint64_t due) {
    itimerspec its{};
    if (due != UINT64_MAX) {
        if (due == 0) due = 1;
        its.it_value.tv_sec = (time_t)(due / 1000);
        its.it_value.tv_nsec = (long)(due % 1000) * 1000000;
    }
    timerfd_settime(q->tfd, TFD_TIMER_ABSTIME, &its, nullptr);
}

}  // namespace

// ---- The clock ----

std::atomic<int> msgloop_clock_mode{-1};

bool qw_clock_is_virtual() {
    int mode = msgloop_clock_mode.load();
    if (mode < 0) {
        const char *v = config_get_narrow("QUORVA_CLOCK");
        mode = v && strcmp(v, "virtual") == 0;
        msgloop_clock_mode = mode;
    }
    return mode == 1;
}

uint64_t qw_now_ms() {
    if (!qw_clock_is_virtual()) return msgloop_monotonic_ms();
    if (uint64_t step = msgloop_clock_step.load()) return msgloop_virtual_now += step;
    return msgloop_virtual_now.load();
}

void qw_clock_set_virtual(bool on, uint64_t now_ms) {
    msgloop_clock_mode = on;
    msgloop_virtual_now = now_ms;
}

void qw_clock_advance(uint64_t ms) {
    if (qw_clock_is_virtual()) msgloop_virtual_now += ms;
}

void qw_clock_idle_pass() {
    if (!qw_clock_is_virtual()) return;
    uint64_t next = msgloop_next_due(qw_queue_current());
    if (next != UINT64_MAX && next > msgloop_virtual_now.load()) msgloop_virtual_now = next;
}

void qwt_clock_step(uint64_t ms) { msgloop_clock_step = ms; }
void qwt_clock_from_setting() { msgloop_clock_mode = -1; }

// ---- Queues ----

QwQueue *qw_queue_current() {
    if (QwQueue *q = msgloop_current) return q;
    QwQueue *q = new QwQueue();
    q->thread = qw_thread_id();
    q->epfd = epoll_create1(EPOLL_CLOEXEC);
    q->evfd = eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC);
    q->tfd = timerfd_create(CLOCK_MONOTONIC, TFD_NONBLOCK | TFD_CLOEXEC);
    msgloop_add_fd(q->epfd, q->evfd, EPOLLIN);
    msgloop_add_fd(q->epfd, q->tfd, EPOLLIN);
    q->next_thread_timer = 1;
    {
        std::lock_guard<std::mutex> g(msgloop_lock);
        msgloop_queues.push_back(q);
    }
    msgloop_current = q;
    (void)&msgloop_owner;  // its destructor runs when the thread ends
    return q;
}

QwFocusState *qw_queue_focus(QwQueue *q) { return &q->focus; }
uint64_t qw_queue_thread(QwQueue *q) { return q->thread; }
void qw_queue_count_window(QwQueue *q, int delta) { q->windows += (size_t)(ptrdiff_t)delta; }
bool qw_queue_owns_windows(QwQueue *q) { return q->windows != 0; }

void qw_queue_paint_pending(QwQueue *q, QwHwnd h) {
    QwWindow *w = qw_window(h);
    if (!w || w->paint_listed) return;
    w->paint_listed = true;
    q->paint.push_back(h);
}

void qw_queue_window_gone(QwQueue *q, QwHwnd h) {
    {
        std::lock_guard<std::mutex> g(q->lock);
        for (size_t i = 0; i < q->posted.size();)
            if (q->posted[i].hwnd == h) {
                qw_input_key_taken(q->posted[i].message, q->posted[i].wparam);
                q->posted.erase(q->posted.begin() + (ptrdiff_t)i);
            } else {
                i++;
            }
    }
    for (size_t i = 0; i < q->timers.size();)
        if (q->timers[i].hwnd == h) q->timers.erase(q->timers.begin() + (ptrdiff_t)i);
        else i++;
}

// ---- Posting and taking ----

bool qw_post(QwHwnd h, uint32_t msg, uint64_t wp, int64_t lp) {
    QwQueue *q = h ? qw_window_queue(h) : qw_queue_current();
    if (!q) return false;
    {
        std::lock_guard<std::mutex> g(q->lock);
        q->posted.push_back({h, msg, wp, lp, qw_now_ms()});
    }
    if (q != msgloop_current) {
        uint64_t one = 1;
        ssize_t r = write(q->evfd, &one, sizeof one);
        (void)r;
    }
    return true;
}

void qw_post_quit(int32_t code) {
    QwQueue *q = qw_queue_current();
    std::lock_guard<std::mutex> g(q->lock);
    q->quit = true;
    q->quit_code = code;
}

// The messages other threads sent to this thread's windows, each handled by its window's
// procedure here and its sender released.
static void msgloop_deliver_sent(QwQueue *q) {
    for (;;) {
        std::shared_ptr<MsgSent> s;
        {
            std::lock_guard<std::mutex> g(q->lock);
            if (q->sent.empty()) return;
            s = q->sent.front();
            q->sent.pop_front();
        }
        int64_t answer = qw_send(s->msg.hwnd, s->msg.message, s->msg.wparam, s->msg.lparam);
        std::lock_guard<std::mutex> g(s->lock);
        s->answer = answer;
        s->done = true;
        s->handled.notify_all();
    }
}

bool qw_send_timeout(QwHwnd h, uint32_t msg, uint64_t wp, int64_t lp, uint32_t, uint32_t timeout_ms,
                     uint64_t *result) {
    msgloop_send_timed_out = false;
    QwQueue *q = h ? qw_window_queue(h) : nullptr;
    if (!q) return false;
    if (q == msgloop_current) {
        int64_t answer = qw_send(h, msg, wp, lp);
        if (result) *result = (uint64_t)answer;
        return true;
    }
    auto s = std::make_shared<MsgSent>();
    s->msg = {h, msg, wp, lp, qw_now_ms()};
    {
        std::lock_guard<std::mutex> g(q->lock);
        q->sent.push_back(s);
    }
    uint64_t one = 1;
    ssize_t w = write(q->evfd, &one, sizeof one);
    (void)w;
    // The time-out runs on qwin's clock: on the virtual one it passes only as the clock is moved.
    uint64_t deadline = qw_now_ms() + timeout_ms;
    bool is_virtual = qw_clock_is_virtual();
    std::unique_lock<std::mutex> g(s->lock);
    while (!s->done && qw_now_ms() < deadline) {
        auto slice = is_virtual ? std::chrono::milliseconds(1) : std::chrono::milliseconds(deadline - qw_now_ms());
        s->handled.wait_for(g, slice);
    }
    if (s->done) {
        if (result) *result = (uint64_t)s->answer;
        return true;
    }
    g.unlock();
    // Not handled in time: taken back. When the owner has taken it already it is running now,
    // with the sender's arguments: the sender waits for it to end before it leaves, and the
    // answer still counts as too late.
    bool taken_back = false;
    {
        std::lock_guard<std::mutex> qg(q->lock);
        for (size_t i = 0; i < q->sent.size() && !taken_back; i++)
            if (q->sent[i] == s) {
                q->sent.erase(q->sent.begin() + (ptrdiff_t)i);
                taken_back = true;
            }
    }
    if (!taken_back) {
        std::unique_lock<std::mutex> wait(s->lock);
        s->handled.wait(wait, [&] { return s->done; });
    }
    msgloop_send_timed_out = true;
    return false;
}

bool qw_send_timed_out() { return msgloop_send_timed_out; }

bool qw_peek(QwMsg *m, QwHwnd filter, uint32_t min, uint32_t max, uint32_t remove) {
    QwQueue *q = qw_queue_current();
    msgloop_deliver_sent(q);
    if (filter && !qw_window(filter)) return false;
    bool key_taken = false;
    size_t key_at = 0;
    {
        std::lock_guard<std::mutex> g(q->lock);
        for (size_t i = 0; i < q->posted.size(); i++) {
            QwMsg &p = q->posted[i];
            if (!msgloop_in_range(p.message, min, max) || !msgloop_for_filter(p.hwnd, filter)) continue;
            if (filter && !p.hwnd) continue;
            *m = p;
            if (!(remove & PM_REMOVE)) return true;
            q->posted.erase(q->posted.begin() + (ptrdiff_t)i);
            qw_input_key_taken(m->message, m->wparam);
            key_taken = m->message == WM_KEYDOWN || m->message == WM_KEYUP;
            if (!key_taken) return true;
            key_at = i;
            break;
        }
        if (!key_taken && q->quit && !filter && msgloop_in_range(WM_QUIT, min, max)) {
            *m = {0, WM_QUIT, (uint64_t)(int64_t)q->quit_code, 0, qw_now_ms()};
            if (remove & PM_REMOVE) q->quit = false;
            return true;
        }
    }
    // A key message taken passes the thread's keyboard hooks, which may drop it.
    if (key_taken) {
        if (qw_keyboard_hook_call(m->wparam, m->lparam) == 0) return true;
        // A dropped key-down types nothing: the character the input queued right after it goes too.
        if (m->message == WM_KEYDOWN) {
            std::lock_guard<std::mutex> g(q->lock);
            if (key_at < q->posted.size() && q->posted[key_at].message == WM_CHAR && q->posted[key_at].hwnd == m->hwnd)
                q->posted.erase(q->posted.begin() + (ptrdiff_t)key_at);
        }
        return qw_peek(m, filter, min, max, remove);
    }
    if (msgloop_in_range(WM_PAINT, min, max))
        if (QwHwnd h = msgloop_paint_window(q, filter)) {
            *m = {h, WM_PAINT, 0, 0, qw_now_ms()};
            return true;
        }
    if (msgloop_in_range(WM_TIMER, min, max) && !q->timers.empty()) {
        uint64_t now = qw_now_ms();
        if (MsgTimer *t = msgloop_due_timer(q, filter, now)) {
            *m = {t->hwnd, WM_TIMER, t->id, (int64_t)(intptr_t)t->proc, now};
            if (remove & PM_REMOVE) {
                // The next one is a period after this one; periods that passed unseen merge.
                t->due += t->period;
                if (t->due <= now) t->due = now + t->period;
            }
            return true;
        }
    }
    return false;
}

int qw_get(QwMsg *m, QwHwnd filter, uint32_t min, uint32_t max) {
    for (;;) {
        if (qw_peek(m, filter, min, max, PM_REMOVE)) return m->message == WM_QUIT ? 0 : 1;
        if (filter && !qw_window(filter)) return -1;
        if (qw_wait(-1) == QW_WAIT_NEVER) return -1;
    }
}

int64_t qw_dispatch(const QwMsg *m) {
    if (m->message == WM_TIMER && m->lparam) {
        ((QwTimerProc)(intptr_t)m->lparam)(m->hwnd, WM_TIMER, m->wparam, m->time);
        return 0;
    }
    if (!m->hwnd) return 0;
    // The frame first, as the platform's paint begins.
    if (m->message == WM_PAINT)
        if (QwWindow *w = qw_window(m->hwnd); w && w->nc_dirty) {
            w->nc_dirty = false;
            qw_send(m->hwnd, WM_NCPAINT, 1, 0);
        }
    int64_t r = qw_send(m->hwnd, m->message, m->wparam, m->lparam);
    // A procedure that leaves its update region unpainted is painted once per request, so a
    // loop that dispatches what is queued always ends.
    if (m->message == WM_PAINT) qw_validate_rect(m->hwnd, nullptr);
    return r;
}

bool qw_input_pending() { return msgloop_ready(); }

// ---- Timers ----

uint64_t qw_set_timer(QwHwnd h, uint64_t id, uint32_t ms, QwTimerProc proc) {
    QwQueue *q = qw_queue_current();
    if (h) {
        QwWindow *w = qw_window(h);
        if (!w || w->queue != q) return 0;
    } else {
        id = q->next_thread_timer++;
    }
    if (ms == 0) ms = 1;
    uint64_t due = qw_now_ms() + ms;
    for (MsgTimer &t : q->timers)
        if (t.hwnd == h && t.id == id) {
            t = {h, id, ms, due, proc};
            return id;
        }
    q->timers.push_back({h, id, ms, due, proc});
    return id;
}

bool qw_kill_timer(QwHwnd h, uint64_t id) {
    QwQueue *q = qw_queue_current();
    for (size_t i = 0; i < q->timers.size(); i++)
        if (q->timers[i].hwnd == h && q->timers[i].id == id) {
            q->timers.erase(q->timers.begin() + (ptrdiff_t)i);
            return true;
        }
    return false;
}

// ---- The wait ----

QwWaitResult qw_wait(int64_t timeout_ms, uint32_t flags) {
    if (QwWaitHook end = msgloop_end_hook.load()) end();
    QwQueue *q = qw_queue_current();
    if (QwWaitHook hook = msgloop_wait_hook.load()) hook();
    if (msgloop_ready()) return QW_WAIT_READY;
    uint64_t now = qw_now_ms(), next = msgloop_next_due(q);
    int limit = timeout_ms < 0 ? -1 : timeout_ms > INT_MAX ? INT_MAX : (int)timeout_ms;
    if (qw_clock_is_virtual() && !(flags & QW_WAIT_REAL_TIMEOUT)) {
        if (msgloop_epoll(q, 0)) return msgloop_ready() ? QW_WAIT_READY : QW_WAIT_WAKE;
        uint64_t deadline = timeout_ms < 0 ? UINT64_MAX : now + (uint64_t)timeout_ms;
        uint64_t target = next < deadline ? next : deadline;
        if (target != UINT64_MAX) {
            if (target > msgloop_virtual_now.load()) msgloop_virtual_now = target;
            return next <= deadline ? QW_WAIT_READY : QW_WAIT_TIMEOUT;
        }
        if (q->watches.empty() && msgloop_posters.load() <= 0) return QW_WAIT_NEVER;
        msgloop_epoll(q, -1);
        return msgloop_ready() ? QW_WAIT_READY : QW_WAIT_WAKE;
    }
    // Real timers end the wait through the timerfd; the virtual clock's never do.
    msgloop_arm_timerfd(q, qw_clock_is_virtual() ? UINT64_MAX : next);
    int n = msgloop_epoll(q, limit);
    if (msgloop_ready()) return QW_WAIT_READY;
    return n ? QW_WAIT_WAKE : QW_WAIT_TIMEOUT;
}

QwWaitHook qw_set_wait_hook(QwWaitHook fn) { return msgloop_wait_hook.exchange(fn); }
QwWaitHook qw_set_end_hook(QwWaitHook fn) { return msgloop_end_hook.exchange(fn); }

void qw_wake_all() {
    std::lock_guard<std::mutex> g(msgloop_lock);
    uint64_t one = 1;
    for (QwQueue *q : msgloop_queues) {
        ssize_t r = write(q->evfd, &one, sizeof one);
        (void)r;
    }
}

void qw_interrupt_target() { msgloop_interrupt_evfd.store(qw_queue_current()->evfd); }

void qw_wake_interrupt() {
    int fd = msgloop_interrupt_evfd.load();
    if (fd < 0) return;
    uint64_t one = 1;
    ssize_t r = write(fd, &one, sizeof one);
    (void)r;
}

void qw_posters_add(int delta) { msgloop_posters += delta; }

bool qw_watch_fd(int fd, uint32_t events, QwFdProc fn, void *ctx) {
    QwQueue *q = qw_queue_current();
    if (fd < 0 || !fn) return false;
    for (MsgWatch &w : q->watches)
        if (w.fd == fd) {
            epoll_event e{};
            e.events = events;
            e.data.fd = fd;
            // A descriptor closed since (epoll forgot it) with its number used again is added.
            if (epoll_ctl(q->epfd, EPOLL_CTL_MOD, fd, &e) != 0 &&
                (errno != ENOENT || epoll_ctl(q->epfd, EPOLL_CTL_ADD, fd, &e) != 0))
                return false;
            w = {fd, events, fn, ctx};
            return true;
        }
    epoll_event e{};
    e.events = events;
    e.data.fd = fd;
    if (epoll_ctl(q->epfd, EPOLL_CTL_ADD, fd, &e) != 0) return false;
    q->watches.push_back({fd, events, fn, ctx});
    return true;
}

bool qw_unwatch_fd(int fd) {
    QwQueue *q = qw_queue_current();
    for (size_t i = 0; i < q->watches.size(); i++)
        if (q->watches[i].fd == fd) {
            epoll_ctl(q->epfd, EPOLL_CTL_DEL, fd, nullptr);
            q->watches.erase(q->watches.begin() + (ptrdiff_t)i);
            return true;
        }
    return false;
}

// ---- The test driver's reset ----

void msgloop_reset() {
    QwQueue *q = qw_queue_current();
    {
        std::lock_guard<std::mutex> g(q->lock);
        q->posted.clear();
        q->quit = false;
    }
    q->timers.clear();
    for (MsgWatch &w : q->watches) epoll_ctl(q->epfd, EPOLL_CTL_DEL, w.fd, nullptr);
    q->watches.clear();
    for (QwHwnd h : q->paint)
        if (QwWindow *w = qw_window(h)) w->paint_listed = false;
    q->paint.clear();
    q->focus = {};
    msgloop_posters = 0;
    msgloop_clock_step = 0;
    uint64_t v;
    ssize_t r = read(q->evfd, &v, sizeof v);
    (void)r;
}
