// External-thread request records: the list and its lock, posting from any thread, the service
// pass on the interpreter thread, attaching and detaching, the weak references an external
// thread hands back, the refusal of workspace-wide commands, the life-cycle handler, I-beam
// 2520 and the operating-system shims.
//
// The list, the termination record and every post are guarded by one recursive mutex: the
// service pass holds it while it runs APL for a record (a call into APL may post to a record of
// the interpreter's own thread, which carries the request out at once) and leaves it only to
// block on the answer to a direct call. Nothing jumps (ctx_longjmp) out of a service pass, so a
// guard object may release the lock when an APL error unwinds through it.
#include "threads/xthread.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <pthread.h>
#include <sched.h>
#include <time.h>
#include <unistd.h>

#include "app.h"
#include "controls/weakrefs.h"
#include "core/parseint.h"
#include "err.h"
#include "dotnet/bridge.h"
#include "gui/events/evsync.h"
#include "host/system/bridge.h"
#include "host/system/sync.h"
#include "memory/pockutil.h"
#include "memory/util.h"
#include "names/events.h"
#include "names/external/host.h"
#include "names/ns.h"
#include "session/pump.h"
#include "threads/thread_debug.h"
#include "threads/thread_sysfns.h"
#include "threads/thread_table.h"
#include "threads/xthread_lock.h"

static const char XTHREAD_SOURCE[] = "xthread";

int xthread_exiting;
int xthread_bridge_unloading;
int xthread_suppressed;
int xthread_hosted;
int xthread_main_attached;
XThreadReq *xthread_termination;
void (*xthread_terminated_exit)();
uint64_t xthread_interp_tid;
XThreadReq *xthread_posted_list;

namespace {

std::recursive_mutex xlock;
XThreadReq *&xlist = xthread_posted_list;  // read with a relaxed load outside the lock
int64_t reply_sem;     // the interpreter's reply object
int64_t request_sem;   // released by every post
int in_service;        // a service pass runs: a nested time-slice point returns at once

// Holds the lock for a scope; an APL error unwinding through the scope releases it.
struct ListLock {
    ListLock() { xlock.lock(); }
    ~ListLock() { xlock.unlock(); }
};

void sleep_ms(long ms) {
    timespec t{ms / 1000, (ms % 1000) * 1000000L};
    while (nanosleep(&t, &t) == -1 && errno == EINTR) {}
}

XThreadReq *find_by_os(uint64_t os_thread) {
    for (XThreadReq *r = xlist; r; r = r->next)
        if (r->os_thread == os_thread) return r;
    return nullptr;
}

void link_first(XThreadReq *r) {
    r->next = xlist;
    __atomic_store_n(&xlist, r, __ATOMIC_RELEASE);
}

void unlink(XThreadReq *r) {
    for (XThreadReq **p = &xlist; *p; p = &(*p)->next)
        if (*p == r) {
            __atomic_store_n(p, r->next, __ATOMIC_RELEASE);
            return;
        }
}

const BridgeFn *xthread_table_for(int32_t apl_thread) { return bridge_select(apl_thread, 0, nullptr); }

// Fields a post copies from its template into a record that is idle (or busy with a nested
// call): the request fields and the context block.
void copy_request(XThreadReq *r, const XThreadReq *t) {
    if (r == t) return;
    r->net_args = t->net_args;
    r->result = t->result;
    r->target = t->target;
    r->name = t->name;
    r->index = t->index;
    r->index2 = t->index2;
    r->by_ref = t->by_ref;
    r->release_array = t->release_array;
    r->release_count = t->release_count;
    r->object = t->object;
    r->data = t->data;
    r->op_record = t->op_record;
    r->thread_bridge = t->thread_bridge;
    r->signature = t->signature;
    memcpy(r->context, t->context, sizeof r->context);
}

bool idle_state(int32_t s) {
    switch (s) {
    case XS_NEW: case XS_DIRECT_RETURNED: case XS_FAILED: case XS_ATTACHED: case XS_CALL_NO_RESULT:
    case XS_ENDED: case XS_TERMINATE: case XS_BINDING_DONE:
        return true;
    default: return false;
    }
}

bool busy_state(int32_t s) {
    switch (s) {
    case XS_CALL_RUNNING: case XS_OFFLOAD_CALL: case XS_OFFLOAD_GET: case XS_OWN_BUSY:
    case XS_OFFLOAD_EVENT: case XS_OFFLOAD_VALUE: case XS_OFFLOAD_AWAIT:
        return true;
    default: return false;
    }
}

// The release array of request 73 into the record's release list (new nodes first).
void take_releases(XThreadReq *r) {
    for (uint64_t i = 0; i < r->release_count; i++) {
        XRelease *n = static_cast<XRelease *>(calloc(1, sizeof(XRelease)));
        if (!n) break;
        n->number = r->release_array[i];
        n->next = r->releases;
        r->releases = n;
    }
    r->release_array = nullptr;
    r->release_count = 0;
}

// Clears the weak references of the release list: each node taken off and freed first, so that
// a number beyond the table (DOMAIN ERROR) leaves no node behind it that was already handled.
void release_weak(XThreadReq *r) {
    while (XRelease *n = r->releases) {
        r->releases = n->next;
        uint64_t number = n->number;
        free(n);
        // The space keeps its mark: another number may still name it.
        weak_ref_release(number);
    }
}

// Carries out 5, 7 and 41 on the record at once (the caller is the interpreter thread).
void carry_out(XThreadReq *r, int32_t code) {
    switch (code) {
    case XS_NEW_INSTANCE:
        r->index = (uint64_t)net_new_instance((int64_t)r->index, r->object, r->net_args);
        r->thread_bridge = 0;
        xthread_set_state(r, XS_INSTANCE_MADE);
        break;
    case XS_NEW_TYPE:
        net_new_type(r->op_record);
        r->thread_bridge = 0;
        xthread_set_state(r, XS_TYPE_MADE);
        break;
    default: xcall_set_by_name(r); break;
    }
}

// Request 69: the data-binding routine on a copy of the template's block, for the record's APL
// thread with the record's bridge table as that thread's context while it runs.
void run_binding(XThreadReq *r, const XThreadReq *from) {
    uint8_t block[sizeof r->context];
    memcpy(block, from->context, sizeof block);
    Word saved = 0;
    bool swap = r->apl_thread >= 0 && thread_by_number((uint32_t)r->apl_thread);
    if (swap) saved = thread_swap_ext((uint32_t)r->apl_thread, (Word)r->thread_bridge);
    int32_t answer = net_data_binding(r->apl_thread, block);
    if (swap) thread_swap_ext((uint32_t)r->apl_thread, saved);
    memcpy(r->context, block, sizeof block);
    memcpy(r->context + (XT_BLOCK_RESULT - offsetof(XThreadReq, context)), &answer, sizeof answer);
    xthread_set_state(r, XS_BINDING_DONE);
}

// A call that could not start: the pushed state back, then state 29 with the code.
void fail_call(XThreadReq *r, int32_t code) {
    xthread_pop_state(r);
    r->error = code;
    xthread_set_state(r, XS_FAILED);
    xthread_wake(r);
}

[[noreturn]] void terminate(XThreadReq *) {
    ws_before_discard();
    evt_broadcast(EVT_ENDING);
    xthread_set_state(xthread_termination, XS_TERMINATED);
    xthread_wake(xthread_termination);
    if (xthread_terminated_exit) xthread_terminated_exit();
    for (;;) sleep_ms(500);  // the bridge's host ends the process
}

}  // namespace

// ---- Process-wide objects ----

int64_t xthread_reply_sem() {
    std::lock_guard<std::recursive_mutex> g(xlock);
    if (!reply_sem) reply_sem = hub_sem_create();
    return reply_sem;
}

int64_t xthread_request_sem() {
    std::lock_guard<std::recursive_mutex> g(xlock);
    if (!request_sem) request_sem = hub_sem_create();
    return request_sem;
}

XThreadReq *xthread_list() { return __atomic_load_n(&xlist, __ATOMIC_ACQUIRE); }

uint64_t xthread_self() { return (uint64_t)gettid(); }

// ---- Records ----

void *(*xthread_record_alloc)(size_t bytes) = [](size_t bytes) { return calloc(1, bytes); };

XThreadReq *xthread_new(uint64_t os_thread, const XThreadReq *tmpl, int with_sem) {
    std::lock_guard<std::recursive_mutex> g(xlock);
    XThreadReq *r = static_cast<XThreadReq *>(xthread_record_alloc(sizeof(XThreadReq)));
    if (!r) return nullptr;
    if (tmpl) {
        memcpy(r, tmpl, sizeof *r);
        // What belongs to the template's own record stays there.
        r->saved = nullptr;
        r->releases = nullptr;
        r->offload = nullptr;
        r->own_sem = r->reply_sem = 0;
        r->exited = 0;
        r->root_a = LocalRoot{};
        r->root_b = LocalRoot{};
    }
    r->os_thread = os_thread;
    r->apl_thread = -1;
    r->own_thread = 0;
    r->state = XS_NEW;
    if (with_sem) {
        r->own_sem = hub_sem_create();
        r->reply_sem = xthread_reply_sem();
    }
    link_first(r);
    return r;
}

void xthread_free(XThreadReq *r, int locked) {
    if (!locked) xlock.lock();
    unlink(r);
    if (xthread_termination == r) xthread_termination = nullptr;
    if (!locked) xlock.unlock();
    while (XSavedState *s = r->saved) {
        r->saved = s->next;
        free(s);
    }
    while (XRelease *n = r->releases) {
        r->releases = n->next;
        free(n);
    }
    if (r->own_sem) hub_sem_close(r->own_sem);
    free(r);
}

XThreadReq *xthread_find_by_tid(int32_t apl_thread) {
    std::lock_guard<std::recursive_mutex> g(xlock);
    for (XThreadReq *r = xlist; r; r = r->next)
        if (r->apl_thread == apl_thread) return r;
    return nullptr;
}

// Binds the record and has the bridge start its thread; false (the record bound to no APL
// thread) when the bridge has not stored the thread's table in time.
static bool attach_bound(XThreadReq *r, int32_t apl_thread, uint64_t *replaced) {
    r->apl_thread = apl_thread;
    r->thread_bridge = 0;
    r->no_thread = 0;
    const BridgeFn *t = xthread_table_for(apl_thread);
    if (t && t[BRIDGE_NEW_THREAD]) {
        int started = bridge_entry<BridgeNewThreadFn>(t, BRIDGE_NEW_THREAD)(t, bridge_services(), r);
        r->no_thread = started == BRIDGE_THREAD_NONE;
        uint64_t start = thread_clock();
        while (!__atomic_load_n(&r->thread_bridge, __ATOMIC_ACQUIRE)) {
            if (thread_clock() - start >= XTHREAD_ATTACH_WAIT_MS) {
                r->apl_thread = -1;
                return false;
            }
            thread_yield_cpu();
        }
    }
    xthread_set_state(r, XS_ATTACHED);
    *replaced = thread_swap_ext((uint32_t)apl_thread, (Word)r->thread_bridge);
    return true;
}

static void raise_no_thread() { err_raise(EN_DOMAIN, 0, 0, XTHREAD_SOURCE, XTL_NO_THREAD); }

uint64_t xthread_attach(XThreadReq *r, int32_t apl_thread) {
    uint64_t replaced = 0;
    if (!attach_bound(r, apl_thread, &replaced)) raise_no_thread();
    return replaced;
}

XThreadReq *xthread_find_or_new(int32_t apl_thread, int *no_memory) {
    *no_memory = 0;
    // The interpreter's own record answers nothing it is asked: a library that wants its own
    // thread gets one for thread 0 too (found first from then on).
    XThreadReq *r = xthread_find_by_tid(apl_thread);
    if (r && !(r->own_thread == 1 && (bridge_flags & 1))) return r;
    if (!(bridge_flags & 1) && apl_thread == 0 && !xthread_main_attached) return nullptr;
    r = xthread_new(0, nullptr, 1);
    if (!r) {
        *no_memory = 1;
        return nullptr;
    }
    xthread_attach(r, apl_thread);
    return r;
}

XThreadReq *xthread_find_or_attach(int32_t apl_thread) {
    int no_memory;
    XThreadReq *r = xthread_find_or_new(apl_thread, &no_memory);
    if (no_memory) err_raise(EN_LIMIT, XD_OUT_OF_MEMORY, 0, XTHREAD_SOURCE, XTL_OUT_OF_MEMORY);
    return r;
}

void xthread_register_self(uint64_t bridge_table) {
    std::lock_guard<std::recursive_mutex> g(xlock);
    for (XThreadReq *r = xlist; r; r = r->next)
        if (r->apl_thread == 0) {
            r->thread_bridge = bridge_table;
            return;
        }
    XThreadReq *r = xthread_new(xthread_self(), nullptr, 0);
    if (!r) return;
    r->apl_thread = 0;
    r->own_thread = 1;
    r->thread_bridge = bridge_table;
    xthread_set_state(r, XS_ATTACHED);
}

void xthread_detach(XThreadReq *r, int how) {
    if (r->domain) {
        xthread_set_state(r, XS_DETACH);
        xthread_wake(r);
        while (xthread_state(r) != XS_DETACHED)
            if (!hub_sem_wait(xthread_reply_sem(), 1000)) break;
        bridge_detach_notify(r->thread_bridge, r, how);
    }
    xthread_set_state(r, XS_ENDED);
    xthread_wake(r);
    xthread_free(r, 0);
}

void xthread_detach_tid(int32_t apl_thread, int how) {
    std::lock_guard<std::recursive_mutex> g(xlock);
    if (XThreadReq *r = xthread_find_by_tid(apl_thread)) xthread_detach(r, how);
}

void xthread_forget_bridge(uint64_t bridge_table) {
    std::lock_guard<std::recursive_mutex> g(xlock);
    for (XThreadReq *r = xlist; r; r = r->next)
        if (r->thread_bridge == bridge_table) r->thread_bridge = 0;
}

void xthread_thread_exited(uint64_t os_thread) {
    std::lock_guard<std::recursive_mutex> g(xlock);
    for (XThreadReq *r = xlist; r; r = r->next)
        if (r->os_thread == os_thread) __atomic_store_n(&r->exited, 1, __ATOMIC_RELEASE);
}

int xthread_sweep_exited() {
    std::lock_guard<std::recursive_mutex> g(xlock);
    int marked = 0;
    for (XThreadReq *r = xlist; r; r = r->next)
        if (xthread_state(r) == XS_NEW && r->apl_thread != 0 &&
            __atomic_load_n(&r->exited, __ATOMIC_ACQUIRE)) {
            xthread_set_state(r, XS_ENDED);
            marked++;
        }
    return marked;
}

uint32_t xthread_busy_flags() {
    std::lock_guard<std::recursive_mutex> g(xlock);
    uint32_t flags = 0;
    for (XThreadReq *r = xlist; r; r = r->next) {
        if (r->apl_thread != 0 && !r->domain) flags |= 0x80000000u;
        int32_t s = xthread_state(r);
        if (s >= 5 && s <= 27 && (s & 1)) flags |= 0x10;
    }
    return flags;
}

// ---- States and waking ----

void xthread_push_state(XThreadReq *r, int32_t s) {
    if (XSavedState *n = static_cast<XSavedState *>(calloc(1, sizeof(XSavedState)))) {
        n->state = xthread_state(r);
        n->next = r->saved;
        r->saved = n;
    }
    xthread_set_state(r, s);
}

void xthread_pop_state(XThreadReq *r) {
    XSavedState *n = r->saved;
    if (!n) return;
    r->saved = n->next;
    xthread_set_state(r, n->state);
    free(n);
}

void xthread_drop_saved(XThreadReq *r) {
    if (XSavedState *n = r->saved) {
        r->saved = n->next;
        free(n);
    }
}

void xthread_wake(XThreadReq *r) {
    if (r->own_sem) sem_release_one(r->own_sem);
}

void xthread_wait_reply_while(XThreadReq *r, int32_t s) {
    int64_t reply = xthread_reply_sem();
    while (xthread_state(r) == s) hub_sem_wait(reply, 1000);
}

void xthread_spin_while(XThreadReq *r, int32_t s) {
    while (xthread_state(r) == s) thread_yield_cpu();
}

// ---- Posting ----

XThreadReq *xthread_post(uint64_t os_thread, int32_t code, XThreadReq *tmpl, XThreadReq **out) {
    XThreadReq *found;
    {
        std::lock_guard<std::recursive_mutex> g(xlock);
        found = find_by_os(os_thread);
    }
    while (__atomic_load_n(&xthread_exiting, __ATOMIC_ACQUIRE)) sleep_ms(1000);
    std::lock_guard<std::recursive_mutex> g(xlock);
    XThreadReq *r = found;
    bool own = found && found->own_thread == 1;
    switch (code) {
    case XS_UNLOAD:
        if (xthread_bridge_unloading) {
            xthread_set_state(tmpl, XS_UNLOADED);
            if (out) *out = tmpl;
            return tmpl;
        }
        if (own) {
            r = tmpl;
        } else if ((r = xthread_new(os_thread, tmpl, 1))) {
            xthread_set_state(r, XS_UNLOAD);
        }
        break;
    case XS_NEW_INSTANCE: case XS_NEW_TYPE: case XS_SET_BY_NAME:
        if (own) {
            carry_out(tmpl, code);
            r = tmpl;
        } else if ((r = xthread_new(os_thread, tmpl, 1))) {
            xthread_set_state(r, code);
        }
        break;
    default:
        if (code == XS_BINDING && own) {
            run_binding(found, tmpl);
            break;
        }
        if (!r) {
            r = xthread_new(os_thread, tmpl, 1);
            if (!r) break;
            bridge_thread_attached(os_thread);
        }
        r->thread_bridge = tmpl->thread_bridge;
        if (code == XS_BIND_MAIN) {
            xthread_set_state(r, XS_BIND_MAIN);
            r->apl_thread = 0;
        } else if (code == XS_RELEASE) {
            if (r != tmpl && !r->release_count) {
                r->release_array = tmpl->release_array;
                r->release_count = tmpl->release_count;
            }
            take_releases(r);
        } else {
            int32_t s = xthread_state(r);
            if (idle_state(s)) {
                copy_request(r, tmpl);
                if (code == XS_CALL) xthread_push_state(r, code);
                else xthread_set_state(r, code);
                if (code == XS_TERMINATE) xthread_termination = r;
            } else if (busy_state(s) && (code == XS_CALL || code == XS_BINDING)) {
                xthread_push_state(r, code);
                copy_request(r, tmpl);
            }
        }
        break;
    }
    hub_sem_release(xthread_request_sem());
    hub_signal();  // the null window message: a message wait wakes too
    if (out) *out = r;
    return r;
}

bool xthread_request_pending() {
    return request_sem && hub_sem_take(request_sem);
}

// ---- Servicing ----

void xthread_service() {
    if (!xthread_service_due()) return;
    bool waiting = __atomic_load_n(&interp_lock()->waiting, __ATOMIC_RELAXED) != 0;
    if (xthread_suppressed || in_service || thread_no_switch_mark()) return;
    if (qdq_workspace_loaded_running()) return;  // thread 0 runs the WorkspaceLoaded callback
    // Threads calling into APL on their own (xthread_lock.h) have their turn here.
    if (waiting) interp_lock_yield();
    ListLock lock;
    XThreadReq *head = xlist;
    if (!head || (!head->next && xthread_state(head) == XS_ATTACHED)) return;
    in_service = 1;
    struct Leave {
        ~Leave() { in_service = 0; }
    } leave;
    if (!xthread_interp_tid) xthread_interp_tid = xthread_self();
    for (XThreadReq *r = xlist, *next; r; r = next) {
        next = r->next;
        if (r->apl_thread != -1 && thread_by_number((uint32_t)r->apl_thread))
            thread_swap_ext((uint32_t)r->apl_thread, (Word)r->thread_bridge);
        if (r->releases) release_weak(r);
        switch (xthread_state(r)) {
        case XS_CALL:
            if (r->apl_thread == 0) {
                r->result = xcall_run_direct(r);
                xthread_set_state(r, XS_DIRECT_DONE);
                xthread_wake(r);
                xlock.unlock();
                xthread_wait_reply_while(r, XS_DIRECT_DONE);
                xlock.lock();
                return;
            }
            // A weak-reference number beyond the table fails the call, then signals.
            if (r->by_ref && !xcall_weak_in_range(r->index)) {
                fail_call(r, XE_TARGET_GONE);
                err_raise(EN_DOMAIN, 0, 0, XTHREAD_SOURCE, XTL_WEAK_RANGE);
            }
            xcall_start(r);
            if (r->result_code > 0) break;  // its APL thread is busy: the call waits for it
            if (r->result_code < 0) {
                fail_call(r, r->result_code);
            } else {
                xthread_set_state(r, XS_CALL_RUNNING);
            }
            break;
        case XS_NEW_INSTANCE: case XS_NEW_TYPE:
            carry_out(r, xthread_state(r));
            xthread_wake(r);
            break;
        case XS_ENDED: xthread_free(r, 1); break;
        case XS_UNLOAD:
            bridge_unload_named_domain(r->name);
            xthread_set_state(r, XS_UNLOADED);
            for (XThreadReq *o = xlist; o; o = o->next)
                if (o->thread_bridge == r->thread_bridge) o->thread_bridge = 0;
            while (xthread_state(r) == XS_UNLOADED) {
                xthread_wake(r);
                if (hub_sem_wait(xthread_reply_sem(), 100)) continue;
            }
            break;
        case XS_SET_BY_NAME: xcall_set_by_name(r); break;
        case XS_TERMINATE:
            if (xthread_termination) terminate(r);
            break;
        case XS_BINDING:
            run_binding(r, r);
            xthread_wake(r);
            break;
        default: break;
        }
    }
}

// ---- Commands, life cycle, I-beam 2520 ----

uint32_t sync_check_cmd(const char *command, int report) {
    uint32_t flags = (uint32_t)threads_ext_frame_flags() | xthread_busy_flags();
    if (!xthread_hosted && flags == 0x80000000u) flags = 0;
    if (report && flags) {
        static const struct {
            uint32_t bits;
            const char *reason;
        } Reasons[] = {
            {0xF, "with external call on the stack."},
            {0x10, "when called out to .NET."},
            {0x80000000u, "with attachments to external threads."},
            {0x20, "when the interpreter has called back into APL code"},
        };
        for (const auto &reason : Reasons) {
            if (!(flags & reason.bits)) continue;
            char text[160];
            snprintf(text, sizeof text, "Can't %s %s\n", command, reason.reason);
            host_put_text8(text);
        }
    }
    return flags;
}

void xthread_lifecycle(int event) {
    switch (event) {
    case 2:
        hub_sem_close(reply_sem);
        break;
    case 3:
        if (xthread_list()) err_raise(EN_DOMAIN, XD_FORK, 0, XTHREAD_SOURCE, XTL_FORK);
        break;
    case 4: {
        std::lock_guard<std::recursive_mutex> g(xlock);
        hub_sem_close(reply_sem);
        reply_sem = hub_sem_create();
        for (XThreadReq *r = xlist; r; r = r->next)
            if (r->reply_sem) r->reply_sem = reply_sem;
        break;
    }
    default: break;
    }
}

int xthread_set_main_attached(int flag) {
    int previous = xthread_main_attached;
    xthread_main_attached = flag;
    bridge_main_attached_notify(flag);
    if (flag) {
        XThreadReq *r = xthread_find_by_tid(0);
        if (!r && !(r = xthread_new(0, nullptr, 1))) err_raise(EN_LIMIT, XD_OUT_OF_MEMORY, 0, XTHREAD_SOURCE, XTL_OUT_OF_MEMORY);
        if (!r->own_sem) r->own_sem = hub_sem_create();
        if (!r->reply_sem) r->reply_sem = xthread_reply_sem();
        int own = r->own_thread;
        uint64_t table = r->thread_bridge;
        r->own_thread = 0;
        uint64_t replaced;
        if (!attach_bound(r, 0, &replaced)) {
            // Nothing changed: the interpreter's own thread serves thread 0 again.
            xthread_main_attached = previous;
            bridge_main_attached_notify(previous);
            if (own) {
                r->apl_thread = 0;
                r->own_thread = 1;
                r->thread_bridge = table;
                xthread_set_state(r, XS_ATTACHED);
            }
            raise_no_thread();
        }
    } else if (XThreadReq *r = xthread_find_by_tid(0)) {
        uint64_t table = r->thread_bridge;
        xthread_detach(r, 0);
        xthread_register_self(table);
    }
    return previous;
}

void ibeam_xthread_main_attached() {
    int flag = pk_scalar_to_int(ws_ptr(Rarg()), 0) != 0;
    int previous = xthread_set_main_attached(flag);
    pi_reg_set(REG_RSLT, ws_word(pk_int_scalar(previous)));
}

// ---- Shims ----

void *thread_trampoline(void *start) {
    ThreadStart s = *static_cast<ThreadStart *>(start);
    free(start);
    return s.routine(s.argument);
}

int thread_start(ThreadStart *start, size_t stack, pthread_t *joinable) {
    pthread_attr_t a;
    pthread_attr_init(&a);
    pthread_attr_setstacksize(&a, stack < 256 * 1024 ? 256 * 1024 : stack);
    if (!joinable) pthread_attr_setdetachstate(&a, PTHREAD_CREATE_DETACHED);
    pthread_t t;
    int e = pthread_create(joinable ? joinable : &t, &a, thread_trampoline, start);
    pthread_attr_destroy(&a);
    return e;
}

void thread_name_na_sleep() { pthread_setname_np(pthread_self(), "NA/Sleep thread"); }

int pump_pending_messages() {
    msg_pump_pending();
    return 1;
}

static void yield_cpu() { sched_yield(); }
void (*thread_yield_cpu)() = yield_cpu;
