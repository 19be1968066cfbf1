// The scheduler: the time-slice point, the switch, the context swap with the lending of a
// parent's frames to its children, activation by number, and the debugging checks.
//
// A switch saves the running thread's context into its record and loads the next one's: the
// frame chain, the current line and the position in it, LocalNames, the pending-function slot,
// the pending bracket index, the deferred-call chain, the current space and instance and flag
// bytes 0-18. The argument, result and function registers are no part of it: every switch
// point leaves them free.
// After the swap the main loop is entered again with the resumed thread's wait code as its
// action (a plain return when that code is the caller's own).
//
// Routines: thread_tick, thread_switch, the context swap thread_rotate, thread_activate; frame
// lending (thread_lend_frames, thread_unlend_frames, si_count_fn_frames, si_count_local_frames);
// thread_idle_wait in qwin's one wait (qw_wait, dispatching the messages that end it; threads
// waiting only in ⎕DQ take its virtual-clock form, whose "never" ends their waits as an interrupt);
// the wake objects (thread_wake_handle, thread_wake, sem_release_one); the interpreter's two
// wake-up objects (xsem_create, xsem_signal, xsem_destroy, xsem_take_request: a released request
// object ends the idle wait and has the messages pumped); thread_interrupt_pending; the checks
// threads_check and thread_check_resume.
#include <atomic>
#include <sched.h>

#include "core/aplmain.h"
#include "core/parseint.h"
#include "core/si.h"
#include "err.h"
#include "host/window/msgloop.h"
#include "host/system/sync.h"
#include "memory/pockutil.h"
#include "memory/util.h"
#include "names/ns.h"
#include "remote/link.h"
#include "session/pump.h"
#include "sysfns/profile.h"
#include "threads/futures.h"
#include "threads/sync.h"
#include "threads/thread_holds.h"
#include "threads/thread_life.h"
#include "threads/thread_table.h"
#include "threads/xthread.h"
#include "gui/events/dq.h"
#include "gui/events/forms.h"
#include "gui/guiobj.h"

const Word GUI_QUEUE_WORD = 4;
const int THREAD_FLAG_BYTES = 19;


// The tick at which the running slice began; slice table: codes 15 and 16 run their slice.
static uint64_t slice_start;
static bool slice_code(int code) { return code == WC_DEFINED || code == WC_DFN; }

// The time slices are read on the system clock; on the virtual clock (QUORVA_CLOCK=virtual,
// with no other clock put in the system clock's place) a slice counts lines instead, one a
// millisecond, so that threads change at the same lines on every run however busy the machine
// is: milliseconds would put the changes wherever the system happened to stop the process.
static uint64_t slice_lines;
static uint64_t slice_now() {
    if (thread_clock == thread_monotonic_ms && qw_clock_is_virtual()) return ++slice_lines;
    return thread_clock();
}

int32_t (*thread_idle_hook)();

// ---- Interrupts ----

bool thread_interrupt_pending() {
    if (!intr_weak) return false;
    Word *r = thread_running();
    return !r || !(r[TR_FLAGS] & TF_HOLD_INTERRUPT);
}

void thread_raise_interrupt() {
    intr_check = 0;
    err_raise(EN_INTERRUPT, 0, 0, "thread", 0);
}

static bool no_switch_mark(const Word *r) { return (r[TR_NO_SWITCH] & 0xFF) == NO_SWITCH_MARK; }

bool thread_no_switch_mark() {
    Word *r = thread_running();
    return r && no_switch_mark(r);
}

bool thread_no_switch_now() {
    if (thread_count() < 2) return false;
    Word *f = pi_top_frame();
    return si_input_kind(f) == 1 || pi_pending() == TK_QUOTE_QUAD;
}

// ---- The time-slice point ----

[[gnu::noinline]] static void tick_full(int code) {
    if (remote_queue_waiting()) remote_drain_queue();  // the IDE's engine-state requests are answered while APL runs
    Word *list = thread_list();  // (thread_running, the list looked up once: every line)
    if (!list || !list[4]) return;
    Word *r = ws_ptr(list[5]);
    r[TR_WAIT] = code;
    Word n = list[4];
    if (xthread_service_due()) {
        xthread_service();
        code = (int)r[TR_WAIT];
        n = thread_list()[4];
    }
    bool restart = (r[TR_FLAGS] & TF_RESTART_LINE) != 0;
    // The system clock is read only where a decision needs the time (a restart, or two threads
    // or more): this runs at every line. A clock put in its place is asked every time.
    uint64_t now = restart || n >= 2 || thread_clock != thread_monotonic_ms ? slice_now() : 0;
    if (restart) {
        slice_start = now;
        return thread_switch(code);
    }
    if (n < 2) return;
    if (thread_no_switch_now()) return;
    if (code != WC_SESSION && (thread_interrupt_pending() || intr_pending)) return;
    if (thread_timeslice && slice_code(code)) {
        uint64_t share = thread_timeslice / (uint64_t)n;
        if (now - slice_start <= share && r[TR_WAIT] != WC_PENDING &&
            thread_entry(1)[TR_WAIT] != WC_PENDING)
            return;
    }
    slice_start = now;
    thread_switch(code);
}

void thread_tick(int code) {
    // The usual case, every line: one thread, no request queued or posted, no restart asked
    // and the system clock, where the full point only gives the record the wait code.
    Word *list = thread_list();
    if (list && list[4] == 1 && !remote_queue_waiting() && !xthread_service_due() &&
        thread_clock == thread_monotonic_ms) {
        Word *r = ws_ptr(list[5]);
        if (!(r[TR_FLAGS] & TF_RESTART_LINE)) {
            r[TR_WAIT] = code;
            return;
        }
    }
    tick_full(code);
}

// ---- Runnable threads and the idle wait ----

static bool runnable(const Word *t) {
    if (t[TR_WAIT] == WC_PARKED) return false;
    if (t[TR_FLAGS] & TF_INTERRUPT) return true;
    if (t[TR_FLAGS] & TF_PAUSED) return false;
    return t[TR_WAIT] != WC_SESSION || (t[TR_FLAGS] & TF_SESSION) ||
           thread_has_session_input(const_cast<Word *>(t));
}

// ---- Wake objects ----

int64_t thread_wake_handle(Word *record) {
    if (!record[TR_WAKE]) record[TR_WAKE] = (Word)hub_sem_create();
    return (int64_t)record[TR_WAKE];
}

int64_t sem_release_one(int64_t handle) {
    if (!handle) return -1;
    int64_t before = hub_sem_release(handle);
    if (before < 0 && (ws_debug_flags & 1)) sys_error(600);
    return before;
}

static std::atomic<int64_t> xsem_thread_wake{0}, xsem_request{0};

int xsem_create() {
    if (!xsem_thread_wake) xsem_thread_wake = hub_sem_create();
    if (!xsem_request) xsem_request = hub_sem_create();
    if (xsem_thread_wake && xsem_request) return 1;
    if (ws_debug_flags & 1) sys_error(601);
    return 0;
}

int64_t xsem_signal() { return sem_release_one(xsem_request.load()); }

void xsem_destroy() {
    hub_sem_close(xsem_thread_wake.exchange(0));
    hub_sem_close(xsem_request.exchange(0));
}

bool xsem_take_request() {
    int64_t h = xsem_request.load();
    return h && hub_sem_take(h);
}

void thread_wake(uint32_t number) {
    Word *t = thread_by_number(number);
    if (t && t[TR_WAKE]) sem_release_one((int64_t)t[TR_WAKE]);
}

// ---- The idle wait ----

// The longest sleep between looks at the interrupt flags, which a signal sets without waking
// the hub.
const uint64_t IDLE_POLL_MS = 100;

// The idle wait: -1 (rotate) as soon as some thread can go on at once; with every other thread
// blocked, the session thread when it waits at the session; else the thread whose wake object
// has a count. Until one has, the interpreter thread sleeps in the window layer's one wait
// (which wake-object releases, hub signals, posted messages, watched descriptors and timers
// end), no longer than the armed ⎕TGET deadline, and dispatches the messages that came. The
// requests of external threads come with their owners.
int32_t thread_idle_wait() {
    if (thread_idle_hook) return thread_idle_hook();
    for (;;) {
        if (xthread_request_pending()) xthread_service();  // a post wakes the wait
        Word n = thread_count();
        // Only ⎕DQ waits, and none on anything the window layer cannot see (⎕DL, ⎕TGET,
        // holds, futures, native calls): qwin's own wait decides, virtual clock and all.
        bool events_only = false, other_waits = false;
        for (Word i = 0; i < n; i++) {
            Word *t = thread_entry(i);
            if ((t[TR_FLAGS] & TF_PAUSED) && !(t[TR_FLAGS] & TF_INTERRUPT)) continue;
            int code = (int)t[TR_WAIT];
            if (code == WC_EVENTS) events_only = true;
            else if (code != WC_SESSION && code != WC_TSYNC && code != WC_PARKED) other_waits = true;
            switch (t[TR_WAIT]) {
            case WC_SESSION:  // input queued: the session's own thread is answered itself
                if (thread_has_session_input(t))
                    return (int32_t)t[TR_NUMBER] == thread_session_tid() ? (int32_t)t[TR_NUMBER] : -1;
                break;
            case WC_EVENTS:  // ⎕DQ: its wait is over or an event is ready for it
                if (dq_thread_can_go((uint32_t)t[TR_NUMBER])) {
                    hub_sem_take(thread_wake_handle(t));
                    return (int32_t)t[TR_NUMBER];
                }
                break;
            case WC_TSYNC: case WC_PARKED: break;
            case WC_FUTURE:
                if (future_wait_ready(i ? ws_ptr(t[TR_FRAMES]) : pi_top_frame())) {
                    hub_sem_take(futures_wake_handle());
                    return (int32_t)t[TR_NUMBER];
                }
                break;
            case WC_XGET: case WC_XCALL: case WC_XEVENT: case WC_XBASE: case WC_XVALUE:
            case WC_XAWAIT:
                if (xthread_offload_ready(i ? ws_ptr(t[TR_FRAMES]) : pi_top_frame()))
                    return (int32_t)t[TR_NUMBER];
                break;
            case WC_HOLD:
                if (hold_may_go_on(t)) return (int32_t)t[TR_NUMBER];
                [[fallthrough]];
            case WC_DELAY: case WC_NATIVE: case WC_TGET:
                if (hub_sem_take(thread_wake_handle(t))) return (int32_t)t[TR_NUMBER];
                break;
            default: return -1;
            }
        }
        int32_t session = thread_session_tid();
        if (session >= 0 && thread_wait_code((uint32_t)session) == WC_SESSION) return session;
        if (intr_weak || intr_pending) return -1;
        uint64_t now = thread_clock();
        if (tget_timer_fire(now)) continue;
        if (events_only && !other_waits && qw_clock_is_virtual() && tget_timer_thread() < 0) {
            QwWaitResult r = qw_wait(-1);
            if (r == QW_WAIT_READY) msg_pump_pending();
            else if (r == QW_WAIT_NEVER) dq_note_wait_never();  // the ⎕DQ threads go on to end
            continue;
        }
        uint64_t wait = IDLE_POLL_MS;
        if (tget_timer_thread() >= 0 && tget_timer_due() - now < wait) wait = tget_timer_due() - now;
        // The one wait: wake objects, posts, descriptors and real timers all end it; the
        // messages that came, or that a released request object (an interrupt) announces, are
        // dispatched before the threads are looked at again.
        QwWaitResult r = qw_wait((int64_t)wait, QW_WAIT_REAL_TIMEOUT);
        bool requested = xsem_take_request();
        if (r == QW_WAIT_READY || requested) msg_pump_pending();
    }
}

// ---- The switch ----

void (*thread_switched_hook)();

void thread_switch(int code) {
    Word *r = thread_running();
    if (!r) return;
    if ((r[TR_FLAGS] & TF_SESSION) && code != WC_SESSION) session_mark_pass();
    if (r[TR_WAIT] != WC_PARKED) r[TR_WAIT] = code;
    if (r[TR_FLAGS] & TF_RESTART_LINE) r[TR_FLAGS] &= ~(Word)TF_RESTART_LINE;
    if (no_switch_mark(r)) return;
#ifndef NDEBUG
    if (Larg() || Rarg() || PFUNCTION()) sys_error(49);
#endif
    remote_drain_queue();  // the IDE's engine-state requests are answered while APL waits
    uint32_t caller = (uint32_t)r[TR_NUMBER];
    int32_t ready = thread_idle_wait();
    bool stay = code != WC_SESSION && (thread_interrupt_pending() || intr_pending) &&
                r[TR_WAIT] != WC_PARKED && (runnable(r) || ready == -1) && code != WC_TSYNC &&
                code != WC_EXITING;
    if (!stay) {
        if (ready != -1) {
            if ((uint32_t)ready != caller) thread_activate((uint32_t)ready);
        } else {
            for (Word guard = 0; thread_count() > 1; guard++) {
                thread_rotate(1);
                Word *front = thread_running();
                if ((uint32_t)front[TR_NUMBER] == caller || runnable(front)) break;
                if (guard + 1 == thread_count()) {
                    // A whole round without the caller (it has ended) or a thread able to go
                    // on: the thread at the session takes over, also when none holds the
                    // session's mark (the session's thread passed it on, to nobody, in ⎕TSYNC).
                    int32_t session = thread_session_tid();
                    if (session >= 0 && thread_wait_code((uint32_t)session) == WC_SESSION) {
                        thread_activate((uint32_t)session);
                        break;
                    }
                }
                if (guard > 4 * thread_count()) sched_yield();
            }
        }
    }
    if (ws_debug_flags) {
        threads_check();
        thread_check_resume((int)thread_running()[TR_WAIT]);
    }
    if (thread_switched_hook && (uint32_t)thread_running()[TR_NUMBER] != caller) thread_switched_hook();
    Word *front = thread_running();
    if (front[TR_FLAGS] & TF_INTERRUPT) {
        front[TR_FLAGS] &= ~(Word)TF_INTERRUPT;
        thread_raise_interrupt();
    }
    int g = (int)front[TR_WAIT];
    if (g == code) return;
    if (g == WC_SESSION) ctx_longjmp(&interp_control_point, LA_ERROR);
    ctx_longjmp(&interp_control_point, g);
}

void thread_switch_drop_fn(int code) {
    slot_release(&PFUNCTION());
    thread_switch(code);
}

// ---- The context swap ----

// Bit i is set for a flag byte that is not zero, bit 32 + i for one that is 2 (a result that is
// welcome but not required, a dotted selective assignment): a context that comes back keeps it.
Word thread_pack_flags() {
    Word bits = 0;
    for (int i = 0; i < THREAD_FLAG_BYTES; i++) {
        if (interp_flags[i]) bits |= (Word)1 << i;
        if (interp_flags[i] == 2) bits |= (Word)1 << (32 + i);
    }
    return bits;
}

void thread_unpack_flags(Word bits) {
    for (int i = 0; i < THREAD_FLAG_BYTES; i++)
        interp_flags[i] = !((bits >> i) & 1) ? 0 : ((bits >> (32 + i)) & 1) ? 2 : 1;
}

static Word *gui_queue_slot() {
    Word g = root_slot(RT_GUI_OBJECTS);
    return ws_is_block(g) && ws_block_words(ws_ptr(g)) > GUI_QUEUE_WORD ? ws_ptr(g) + GUI_QUEUE_WORD
                                                                      : nullptr;
}

// Saves the running context into a and loads b's.
static void swap_context(Word *a, Word *b) {
    a[TR_FRAMES] = reg_ctx.frame_list;
    reg_ctx.frame_list = b[TR_FRAMES];
    b[TR_FRAMES] = 0;
    RegSlot &line = reg_ctx.regs[REG_LINE];
    a[TR_OFFSET] = line.value ? line.pos - line.value : 0;
    a[TR_LINE] = line.value;
    line.value = b[TR_LINE];
    line.pos = line.value ? line.value + b[TR_OFFSET] : 0;
    line.acc = nullptr;
    b[TR_LINE] = 0;
    a[TR_NAMES] = reg_ctx.local_names;
    reg_ctx.local_names = b[TR_NAMES];
    b[TR_NAMES] = 0;
    a[TR_PENDING] = pi_pending();
    pi_pending() = b[TR_PENDING];
    b[TR_PENDING] = 0;
    RegSlot &index = reg_ctx.regs[REG_PROP_INDEX];
    a[TR_BRACKET] = index.value;
    index.value = b[TR_BRACKET];
    index.pos = 0;
    index.acc = nullptr;
    b[TR_BRACKET] = 0;
    if (Word *q = gui_queue_slot()) {
        a[TR_EVENTS] = *q;
        *q = b[TR_EVENTS];
        b[TR_EVENTS] = 0;
    }
    a[TR_DEFERRED] = root_slot(RT_PENDING_TRIGGERS);
    root_slot(RT_PENDING_TRIGGERS) = b[TR_DEFERRED];
    b[TR_DEFERRED] = 0;
    a[TR_SPACE] = root_slot(RT_CURRENT_SPACE);
    root_slot(RT_CURRENT_SPACE) = 0;
    a[TR_INSTANCE] = root_slot(RT_THIS_LEVEL);
    root_slot(RT_THIS_LEVEL) = 0;
    a[TR_FLAG_BYTES] = thread_pack_flags();
    if (b[TR_SPACE]) {
        ns_set_current(b[TR_SPACE]);
        slot_release(&b[TR_SPACE]);
    }
    root_slot(RT_THIS_LEVEL) = b[TR_INSTANCE];
    b[TR_INSTANCE] = 0;
    thread_unpack_flags(b[TR_FLAG_BYTES]);
}

uint64_t thread_rotate(int start) {
    Word *list = thread_list();
    if (!list || list[4] < 2) return 0;
    Word *a = ws_ptr(list[5]);
    Word *b = ws_ptr(list[6]);
    if (start && b[TR_WAIT] == WC_PENDING && !(b[TR_FLAGS] & TF_PAUSED)) {
        thread_prepare_start(b);
        list = thread_list();
        a = ws_ptr(list[5]);
        b = ws_ptr(list[6]);
    }
    si_swap_locals(0);
    thread_unlend_frames();
    swap_context(a, b);
    Word n = list[4];
    Word first = list[5];
    for (Word i = 0; i + 1 < n; i++) list[5 + i] = list[6 + i];
    list[5 + n - 1] = first;
    bool gui = false;
    if (a[TR_WAIT] == WC_EXITING) {
        gui = thread_remove(n - 1) != 0;
    } else if (a[TR_WAIT] == WC_PARKED) {
        slot_release(&a[TR_INSTANCE]);
        slot_release(&a[TR_SPACE]);
        Word root = root_slot(RT_ROOT_SPACE);
        ws_add_ref(root);
        a[TR_SPACE] = root;
    }
    thread_lend_frames();
    si_swap_locals(1);
    prof_thread_switch((int)thread_current_tid());
    // A thread that owned GUI objects has gone: its pending visibility changes and the focus
    // saved for the thread now running are brought up to date.
    if (gui) gui_thread_removed();
    Word fr = root_slot(RT_SYSVARS);
    if (ws_is_block(fr)) {
        Word *cell = ws_array_data(ws_ptr(fr)) + SVB_FR;
        if (ws_is_block(*cell) && pk_item_as_int(ws_ptr(*cell), 0, 645) == 1)
            err_raise(EN_DOMAIN, 0, 0, "util", 0);
    }
    return ++thread_switches;
}

uint32_t thread_activate(uint32_t number) {
    Word *list = thread_list();
    uint32_t front = (uint32_t)ws_ptr(list[5])[TR_NUMBER];
    Word i;
    if (!thread_by_number(number, &i)) return 0xFFFFFFFFu;
    Word n = list[4];
    if (i > 1) ptr_rotate(i - 1, list + 6, n - 1);
    if (i >= 1) thread_rotate(0);
    list = thread_list();
    // The others back in their order, the former front last: e1..e(i-1) before e(i+1)...
    if (i > 1 && list[4] == n) ptr_rotate(n - 1 - i, list + 6, n - 2);
    return front;
}

// ---- Frame lending ----

// A marker: 6 words with the thread tag, one counted word naming a thread record or nothing.
bool thread_is_marker(const Word *f) {
    if (!f || (f[2] & 0xFFFF) != THREAD_TAG || ws_block_words(f) != MARKER_WORDS || f[4] != 1)
        return false;
    const Word *t = ws_ptr(f[5]);
    return !f[5] || ((t[2] & 0xFFFF) == THREAD_TAG && ws_block_words(t) == TR_WORDS);
}

static bool thread_sched_is_fn_frame(const Word *f) { return frame_class(f) == FC_FN || pi_is_dfn_frame(f); }

Word si_count_fn_frames(Word *frame) {
    Word n = 0;
    for (Word *f = frame; f && !thread_is_marker(f); f = ws_ptr(f[3])) n += thread_sched_is_fn_frame(f);
    return n;
}

Word si_count_local_frames(Word *frame) {
    if (!frame) return 0;
    Word *f = ws_ptr(frame[3]);
    if (f && frame_class(f) == FC_STATEMENTS) f = ws_ptr(f[3]);
    Word n = 0;
    for (; f && frame_class(f) == FC_LOCALS; f = ws_ptr(f[3])) n++;
    return n;
}

static Word *first_fn_frame(Word *f) {
    for (; f && !thread_is_marker(f); f = ws_ptr(f[3]))
        if (thread_sched_is_fn_frame(f)) return f;
    return nullptr;
}

// The marker that ends the chain's own frames (from f on), or null.
static Word *marker_of(Word *f) {
    for (; f; f = ws_ptr(f[3]))
        if (thread_is_marker(f)) return f;
    return nullptr;
}

void thread_lend_frames() {
    Word *child = thread_running();
    if (!child) return;
    Word *marker = marker_of(ws_ptr(reg_ctx.frame_list));
    while (marker && child[TR_PARENT]) {
        Word *parent = ws_ptr(child[TR_PARENT]);
        Word have = si_count_fn_frames(ws_ptr(parent[TR_FRAMES]));
        Word k = have - child[TR_FN_COUNT];
        Word first_lent;
        if (k > 0) {
            Word *f = ws_ptr(parent[TR_FRAMES]);
            for (Word seen = 0;; f = ws_ptr(f[3])) {
                if (thread_sched_is_fn_frame(f) && ++seen == k) break;
            }
            while (ws_is_block(f[3]) && frame_class(ws_ptr(f[3])) == FC_LOCALS) f = ws_ptr(f[3]);
            first_lent = f[3];
            f[3] = 0;
        } else {
            first_lent = parent[TR_FRAMES];
            parent[TR_FRAMES] = 0;
        }
        marker[3] = first_lent;
        ws_add_ref(ws_word(parent));
        slot_release(&marker[5]);
        marker[5] = ws_word(parent);
        // Names the parent localised after the spawn under its spawning function stay out.
        if (Word *fn = first_fn_frame(ws_ptr(marker[3]))) {
            Word locals = si_count_local_frames(fn);
            Word surplus = locals - child[TR_LOCAL_COUNT];
            Word *at = fn;
            if (ws_is_block(at[3]) && frame_class(ws_ptr(at[3])) == FC_STATEMENTS) at = ws_ptr(at[3]);
            if (surplus > 0 && !child[TR_LOCALS]) {
                Word *last = ws_ptr(at[3]);
                for (Word j = 1; j < surplus; j++) last = ws_ptr(last[3]);
                child[TR_LOCALS] = at[3];
                at[3] = last[3];
                last[3] = 0;
            }
        }
        child = parent;
        marker = marker_of(ws_ptr(first_lent));
    }
}

void thread_unlend_frames() {
    Word *owner = thread_running();
    if (!owner) return;
    Word *m = marker_of(ws_ptr(reg_ctx.frame_list));
    while (m && ws_is_block(m[5])) {
        Word *t = ws_ptr(m[5]);
        if (owner[TR_LOCALS]) {
            Word *fn = first_fn_frame(ws_ptr(m[3]));
            if (fn) {
                Word *at = fn;
                if (ws_is_block(at[3]) && frame_class(ws_ptr(at[3])) == FC_STATEMENTS) at = ws_ptr(at[3]);
                Word *last = ws_ptr(owner[TR_LOCALS]);
                while (last[3]) last = ws_ptr(last[3]);
                last[3] = at[3];
                at[3] = owner[TR_LOCALS];
                owner[TR_LOCALS] = 0;
            }
        }
        Word lent = m[3];
        m[3] = 0;
        if (!t[TR_FRAMES]) {
            t[TR_FRAMES] = lent;
        } else {
            Word *last = ws_ptr(t[TR_FRAMES]);
            while (last[3]) last = ws_ptr(last[3]);
            last[3] = lent;
        }
        slot_release(&m[5]);
        owner = t;
        m = marker_of(ws_ptr(lent));
    }
}

// ---- Debugging checks ----

void threads_check() {
    Word n = thread_count();
    for (Word i = 0; i < n; i++) {
        Word *t = thread_entry(i);
        bool found = i == 0 || ws_is_block(t[TR_FRAMES]);
        for (Word *f = ws_ptr(reg_ctx.frame_list); f && !found; f = ws_ptr(f[3]))
            if (thread_is_marker(f) && ws_ptr(f[5]) == t) found = true;
        for (Word j = 1; j < n && !found; j++)
            for (Word *f = ws_ptr(thread_entry(j)[TR_FRAMES]); f && !found; f = ws_ptr(f[3]))
                if (thread_is_marker(f) && ws_ptr(f[5]) == t) found = true;
        if (!found) sys_error(49);
    }
}

void thread_check_resume(int code) {
    Word *f = pi_top_frame();
    switch (code) {
    case WC_DEFINED:
        if (f && frame_class(f) == FC_FN &&
            (frame_subtype(f) == FNF_SUSPENDED || frame_subtype(f) == FNF_RUNNING))
            return;
        break;
    case WC_DFN:
        if (pi_is_dfn_frame(f)) return;
        break;
    case WC_BYTECODE:
        if (f && (f[2] & 0xFFFF) == 0x5CB5) return;
        break;
    case 14: case 17: case 18: case 19: case 20: case 21: case 22: case 23: case 24: case 25:
    case 28: case 29: case 30: case 31: case 80: case 81: case 82: case 83: case 84:
        return;
    default: break;
    }
    sys_error(49);
}
