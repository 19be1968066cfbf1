// Work the interpreter hands to the operating-system thread of an APL thread, in two forms.
//
// A request is synchronous: the request's fields go into the thread's XThreadReq, the code is
// pushed over the record's state, the thread is woken and the interpreter blocks (or, for the
// spinning requests, yields the processor) until the thread answers; then the saved state comes
// back. Nothing else runs meanwhile, so a request made while the thread carries out an
// offloaded call leaves that call's state in place.
//
// An offloaded call is asynchronous for APL: a 368-byte offload record (C heap, its layout
// fixed for the bridge) goes to the thread, the calling APL thread records the call in an
// offload frame (kind 5, word 5 the record, word 6 the request record's state at the push) over
// a space frame, and gives way with the call's wait code. Whenever it is resumed with that code
// (the main loop's action, or op_apply of the frame's subtype after a nested call) it looks at
// the record of the frame on top again: when the thread has set the done word, the call
// finishes: what the bridge left is signalled or converted, the frame goes and APL goes on.
//
// The records are the bridge's as long as it may write them: an offload frame that an error or
// an interrupt cuts back before its call is done leaves its record on an orphan list, freed once
// the thread has set the done word. A record whose call failed before the thread was handed it
// goes at once. A thread killed while it waits keeps waiting with the
// record's killed flag set and then kills itself.
//
// Also the interpreter's service block: the entries the bridge reaches these records through.
//
// Routines: the requests (a table of codes, answers and how the record is found; xthread_ask,
// xthread_request, xthread_post_wait); the 368-byte offload records and frames (0xAF 0xB0 0xB1 0xBD
// 0xC2 0xC4) of the six offloaded calls with their waits 80–83, 86, 87 (an interrupt ends a wait
// with INTERRUPT); kills deferred until the call is done; orphaned records; a base object the
// thread made adopted by the instance; the ServiceBlock entries the bridge posts and calls through,
// and its word 6, the interpreter lock (xthread_lock).
#include <array>
#include <cstdlib>
#include <cstring>
#include <mutex>

#include "core/aplmain.h"
#include "core/defn.h"
#include "core/parseint.h"
#include "core/si.h"
#include "err.h"
#include "dotnet/bridge.h"
#include "dotnet/complus.h"
#include "dotnet/nethost.h"
#include "host/system/sync.h"
#include "memory/pockutil.h"
#include "memory/util.h"
#include "names/external/extcall.h"
#include "names/ns.h"
#include "oo/classes.h"
#include "threads/thread_life.h"
#include "threads/thread_sysfns.h"
#include "threads/thread_table.h"
#include "threads/xthread.h"
#include "threads/xthread_lock.h"

static const char XTHREAD_OFFLOAD_SOURCE[] = "xthread";

// ---- Requests ----

const XRequestRow XRequestTable[] = {
    {XS_STACK_TEXT, 12, XF_BOUND, 1, 'B', 64},   // the thread's part of the state indicator
    {13, 14, XF_ATTACH, 0, 'B', 17},             // a member access with an APL result
    {15, 16, XF_ATTACH, 0, 'A', 18},             // a member access with an APL argument
    {23, 24, XF_ATTACH, 0, 'A', 4},              // the .NET object of a NetClient
    {25, 26, XF_ATTACH, 0, 'B', 51},             // an operation with an APL result
    {XS_POST_WAIT, 46, XF_ATTACH, 0, 0, -1},     // an operation record (xthread_post_wait)
    {49, 50, XF_BOUND, 1, 0, 57},                // an APL object as its .NET object
    {54, 55, XF_BOUND, 0, 'B', 65},              // a .NET value as an APL value
    {XS_TEXT, 57, XF_BOUND, 0, 0, 11},           // the display text of an object
    {58, 59, XF_BOUND_OR_NONE, 0, 'B', 77},      // a query with an APL result
    {60, 0, XF_BOUND, 0, 0, 8},                  // member information by name (xthread_request)
    {63, 0, XF_ATTACH, 0, 0, 19},                // a member found by name
    {65, 66, XF_BOUND, 0, 0, 54},                // the constructor information of a class
    {XS_START_CALL, 68, XF_BOUND, 1, 0, 66},     // the start of an offloaded method call
};
const int XREQUEST_ROWS = (int)(sizeof XRequestTable / sizeof XRequestTable[0]);

const XRequestRow *xthread_request_row(int32_t code) {
    for (const XRequestRow &row : XRequestTable)
        if (row.code == code) return &row;
    return nullptr;
}

static int32_t current_thread() { return (int32_t)thread_current_tid(); }

XThreadReq *xthread_request_record(int32_t code, int32_t apl_thread) {
    const XRequestRow *row = xthread_request_row(code);
    if (!row) return nullptr;
    if (apl_thread < 0) apl_thread = current_thread();
    return row->find == XF_ATTACH ? xthread_find_or_attach(apl_thread)
                                  : xthread_find_by_tid(apl_thread);
}

static bool answered(const XRequestRow *row, int32_t state) {
    return row->answer ? state == row->answer : state != row->code;
}

// Whether a thread stands behind the record to answer a request from this one: not when the
// library started none, nor when the asking thread is the record's own.
static bool answerable(const XThreadReq *r) {
    return !r->no_thread && !(r->own_thread == 1 && r->os_thread == xthread_self());
}

int32_t xthread_ask(XThreadReq *r, int32_t code) {
    const XRequestRow *row = xthread_request_row(code);
    if (!row || !answerable(r)) return -1;
    if (code == XS_STACK_TEXT && r->root_b.value) sys_error(801);
    LocalRoot *root = row->root == 'A' ? &r->root_a : row->root == 'B' ? &r->root_b : nullptr;
    if (root) roots_link(root, root->value);
    int64_t reply = xthread_reply_sem();
    {
        // The thread may call back into APL while it serves the request: the turn is free from
        // before it is woken until its answer is in.
        InterpOut out(interp_lock());
        xthread_push_state(r, code);
        xthread_wake(r);
        while (!answered(row, xthread_state(r))) {
            if (row->spin) thread_yield_cpu();
            else hub_sem_wait(reply, 1000);
        }
    }
    if (root) roots_unlink(root);
    int32_t status = r->result_code;
    xthread_pop_state(r);
    return status;
}

int32_t xthread_request(int32_t apl_thread, uint64_t object, uint64_t operation,
                        const char16_t *name, int32_t *count, uint64_t *result) {
    XThreadReq *r = xthread_request_record(60, apl_thread);
    if (!r) return -1;
    r->object = object;
    r->operation = operation;
    r->name = name;
    r->count_out = 0;
    int32_t status = xthread_ask(r, 60);
    r->result_code = 0;
    if (count) *count = r->count_out;
    if (result) *result = r->result;
    return status;
}

int32_t xthread_post_wait(int32_t apl_thread, void *op_record) {
    XThreadReq *r = xthread_request_record(XS_POST_WAIT, apl_thread);
    if (!r) return -1;
    r->op_record = op_record;
    return xthread_ask(r, XS_POST_WAIT);
}

// ---- Offload records ----

namespace {

struct OffloadKind {
    int subtype;
    int32_t state;
    int wait;
};
const OffloadKind OffloadKinds[] = {
    {XO_GET, XS_OFFLOAD_GET, WC_XGET},     {XO_CALL, XS_OFFLOAD_CALL, WC_XCALL},
    {XO_EVENT, XS_OFFLOAD_EVENT, WC_XEVENT}, {XO_BASE, XS_OFFLOAD_BASE, WC_XBASE},
    {XO_VALUE, XS_OFFLOAD_VALUE, WC_XVALUE}, {XO_AWAIT, XS_OFFLOAD_AWAIT, WC_XAWAIT},
};

const OffloadKind &kind_of(int subtype) {
    for (const OffloadKind &k : OffloadKinds)
        if (k.subtype == subtype) return k;
    sys_error(49);
}

bool is_offload_frame(const Word *f) {
    if (!f || frame_class(f) != FC_SERVICE) return false;
    int sub = frame_subtype(f);
    for (const OffloadKind &k : OffloadKinds)
        if (k.subtype == sub) return true;
    return false;
}

XOffload *record_of(const Word *f) { return reinterpret_cast<XOffload *>(f[5]); }

bool is_done(const XOffload *o) { return __atomic_load_n(&o->done, __ATOMIC_ACQUIRE) != 0; }

// Records whose frame went before the thread finished with them, each with what its call owns.
std::mutex orphan_lock;
struct Orphan {
    XOffload *record;
    void *owned;
    Orphan *next;
};
Orphan *orphans;

// What the call of an offload frame owns besides its record: an awaited call's argument record,
// which the thread reads until it is done.
void *owned_by(const XOffload *o, const Word *frame) {
    if (!frame || frame_subtype(frame) != XO_AWAIT) return nullptr;
    void *argument = nullptr;
    memcpy(&argument, o->call_block, sizeof argument);
    return argument;
}

void free_record(XOffload *o, void *owned) {
    slot_release(&o->root.value);
    slot_release(&o->call_root.value);
    free(owned);
    free(o);
}

void reap_orphans() {
    std::lock_guard<std::mutex> g(orphan_lock);
    for (Orphan **p = &orphans; *p;) {
        Orphan *n = *p;
        if (!is_done(n->record)) {
            p = &n->next;
            continue;
        }
        *p = n->next;
        free_record(n->record, n->owned);
        free(n);
    }
}

// The record leaves the request record and the frame; freed now when the thread never had it
// or is done with it, else once it is.
void release_record(XOffload *o, Word *frame, bool handed) {
    void *owned = owned_by(o, frame);
    if (frame && record_of(frame) == o) frame[5] = 0;
    if (o->request && o->request->offload == o) o->request->offload = nullptr;
    if (!handed || is_done(o)) {
        free_record(o, owned);
        return;
    }
    Orphan *n = static_cast<Orphan *>(calloc(1, sizeof(Orphan)));
    if (!n) return;  // the record stays with the bridge
    std::lock_guard<std::mutex> g(orphan_lock);
    n->record = o;
    n->owned = owned;
    n->next = orphans;
    orphans = n;
}

const BridgeFn *table_here() { return bridge_select(current_thread(), 0, nullptr); }

// A .NET value as an APL value for the running APL thread (0 when the bridge gives none).
Word to_apl(uint64_t value) {
    const BridgeFn *t = table_here();
    Word out = 0;
    if (t && t[BRIDGE_TO_APL])
        out = bridge_entry<BridgeToAplFn>(t, BRIDGE_TO_APL)(t, bridge_services(), value,
                                                             current_thread());
    return out;
}

// Calls the bridge slot with the record; a missing slot answers DOMAIN ERROR's code.
int32_t call_slot(int slot, XOffload *o) {
    const BridgeFn *t = table_here();
    if (!t || !t[slot]) return -(int32_t)EN_DOMAIN;
    return bridge_entry<BridgeOffloadFn>(t, slot)(t, bridge_services(), o);
}

// Moves a value into a record's root for the call of a slot, and releases it after.
void root_hold(LocalRoot *root, Word value) {
    slot_release(&root->value);
    roots_link(root, value);
}
void xthread_offload_root_drop(LocalRoot *root) {
    roots_unlink(root);
    slot_release(&root->value);
}

// The request record's state for the call, and its thread woken.
void hand_over(XOffload *o, int32_t state) {
    xthread_set_state(o->request, state);
    xthread_wake(o->request);
}

// Exchanges the two frames on top.
void swap_top_frames() {
    Word a = reg_ctx.frame_list;
    Word *pa = ws_ptr(a);
    Word b = pa[3];
    Word *pb = ws_ptr(b);
    pa[3] = pb[3];
    pb[3] = a;
    reg_ctx.frame_list = b;
}

// Whether the frame on top is a kind-5 frame that goes on with action 51 once a call is done.
bool resumes_frame(const Word *f) {
    if (!f || frame_class(f) != FC_SERVICE) return false;
    Word tag = pi_tag(f);
    return tag != 0x5145 && tag != 0x5895 && tag != THREAD_TAG;
}

// The word frame an external function's call pushes (frame_push_word: kind 5, subtype 0).
const Word EXT_CALL_FRAME_TAG = 0x5005;

// Waits until the call of the offload frame on top is done: each turn gives way with the wait
// code and looks at the frame then on top again. A yielding property access keeps its saved
// registers' frame under the offload frame meanwhile.
// An interrupt ends the wait as it ends the other waits of a thread (the idle wait gives the
// thread back at once while one is pending, so waiting on would spin): INTERRUPT, with the
// frame left for the trap to cut back, which leaves the record to the bridge until it is done.
// A thread killed meanwhile ends at once instead.
Word *wait_done(const OffloadKind &k) {
    for (;;) {
        Word *f = pi_top_frame();
        if (!is_offload_frame(f) || frame_subtype(f) != k.subtype) sys_error(49);
        XOffload *o = record_of(f);
        if (!o || is_done(o)) return f;
        if (thread_interrupt_pending() || intr_pending) {
            if (!o->killed) err_raise(EN_WEAK_INTERRUPT, 0, 0, XTHREAD_OFFLOAD_SOURCE, XTL_INTERRUPT);
            offload_kill_check(offload_end());
        }
        slot_release(&PFUNCTION());
        thread_switch(k.wait);
    }
}

}  // namespace

bool xthread_offload_wait_code(int code) {
    for (const OffloadKind &k : OffloadKinds)
        if (k.wait == code) return true;
    return false;
}

int xthread_offload_subtype(int wait_code) {
    for (const OffloadKind &k : OffloadKinds)
        if (k.wait == wait_code) return k.subtype;
    return 0;
}

Word *xthread_offload_frame(Word *top) { return is_offload_frame(top) ? top : nullptr; }

bool xthread_offload_ready(Word *top) {
    if (!is_offload_frame(top)) return true;
    XOffload *o = record_of(top);
    return !o || is_done(o);
}

void *(*xthread_offload_alloc)(size_t bytes) = [](size_t bytes) { return calloc(1, bytes); };

int xthread_offload_orphans() {
    std::lock_guard<std::mutex> g(orphan_lock);
    int n = 0;
    for (Orphan *p = orphans; p; p = p->next) n++;
    return n;
}

// offload_begin for a call whose argument (counted, handed over) is held in the local root:
// the argument is released when the call cannot start, and so is a record of the caller's
// own (owned, from malloc).
static XOffload *begin_holding(int subtype, LocalRoot *held, void *owned = nullptr) {
    reap_orphans();
    int no_memory;
    XThreadReq *r = xthread_find_or_new(current_thread(), &no_memory);
    // A call handed to a record no thread serves would never be done.
    bool served = r && answerable(r);
    XOffload *o = served ? static_cast<XOffload *>(xthread_offload_alloc(sizeof(XOffload))) : nullptr;
    if (!o) {
        if (held) slot_release(&held->value);
        free(owned);
        if (r && !served) err_raise(EN_DOMAIN, 0, 0, XTHREAD_OFFLOAD_SOURCE, XTL_NO_THREAD);
        if (!r && !no_memory) err_raise(EN_DOMAIN, 0, 0, XTHREAD_OFFLOAD_SOURCE, XTL_REQUEST);
        err_raise(EN_LIMIT, XD_OUT_OF_MEMORY, 0, XTHREAD_OFFLOAD_SOURCE, XTL_OUT_OF_MEMORY);
    }
    ns_push_frame();
    Word *f = frame_push(subtype, 2, 0);
    f[5] = reinterpret_cast<Word>(o);
    f[6] = xthread_state(r);
    o->request = r;
    r->offload = o;
    return o;
}

XOffload *offload_begin(int subtype) { return begin_holding(subtype, nullptr); }

void offload_raise(XOffload *o) {
    int32_t rc = __atomic_load_n(&o->rc, __ATOMIC_ACQUIRE);
    uint64_t exception = o->exception;
    int32_t en = o->error;
    if (rc >= 0 && !exception && !en) return;
    Word *top = pi_top_frame();
    release_record(o, is_offload_frame(top) ? top : nullptr, false);
    if (rc < 0) err_raise((uint32_t)-rc, 0, 0, XTHREAD_OFFLOAD_SOURCE, XTL_NETWORK_CODE);
    if (exception) {
        net_new_client(exception);
        err_raise(EN_EXCEPTION, XD_EXCEPTION, 0, XTHREAD_OFFLOAD_SOURCE, XTL_EXCEPTION);
    }
    err_raise((uint32_t)en, 0, 0, XTHREAD_OFFLOAD_SOURCE, XTL_REQUEST);
}

// The saved state back into the request record unless its thread was killed; the record goes.
static int close_frame(Word *f) {
    XOffload *o = record_of(f);
    XThreadReq *r = o ? o->request : xthread_find_by_tid(current_thread());
    int killed = o ? o->killed : 0;
    if (!killed && r) xthread_set_state(r, (int32_t)f[6]);
    if (o) release_record(o, f, true);
    return killed;
}

int offload_end() {
    Word *f = pi_top_frame();
    if (!is_offload_frame(f)) sys_error(49);
    int killed = close_frame(f);
    frame_pop();
    if (pi_tag(pi_top_frame()) == SPACE_FRAME_TYPE) ns_pop_frame();
    return killed;
}

void xthread_offload_cut() {
    close_frame(pi_top_frame());
    frame_pop();
}

void offload_kill_check(int killed) {
    if (!killed) return;
    reg_release_args();
    slot_release(&Rslt());
    slot_release(&PFUNCTION());
    Larg() = ws_word(pk_int_scalar(0));
    Rarg() = ws_word(pk_int_scalar((int32_t)thread_current_tid()));
    interp_flags[IFB_RESULT_WANTED] = 0;
    ns_set_current(root_slot(RT_ROOT_SPACE));
    quad_tkill();
    thread_exit();
}

void xthread_offload_defer_kills() {
    Word n = thread_count();
    for (Word i = 1; i < n; i++) {
        Word *t = thread_entry(i);
        if (!t[TR_MARK] || !xthread_offload_wait_code((int)t[TR_WAIT])) continue;
        Word *top = ws_ptr(t[TR_FRAMES]);
        if (!is_offload_frame(top) || !record_of(top)) continue;
        record_of(top)->killed = 1;
        t[TR_MARK] = 0;  // it ends itself once the call is done
    }
}

// ---- The offloaded calls ----

// The result of a call into the slot: the slot's old value released.
static void xthread_offload_put_value(Word *slot, Word value) {
    slot_release(slot);
    *slot = value;
}

// Starts a call on an object whose argument (counted, handed over) goes to the bridge in the
// record's root.
static XOffload *begin_with_argument(int subtype, uint64_t object, uint64_t data, Word argument) {
    LocalRoot held;
    roots_link(&held, argument);
    XOffload *o = begin_holding(subtype, &held);
    roots_unlink(&held);
    o->object = object;
    o->data = data;
    slot_release(&PFUNCTION());
    root_hold(&o->root, held.value);
    return o;
}

int32_t sync_offload_get(uint64_t object, uint64_t member, Word argument, Word *result_slot,
                         int yield, int is_set, int32_t flags, int resume) {
    const OffloadKind &k = kind_of(XO_GET);
    if (!resume) {
        XOffload *o = begin_with_argument(XO_GET, object, member, argument);
        o->yield = yield;
        o->is_set = is_set;
        o->access_flags = flags;
        o->result_slot = yield ? nullptr : result_slot;  // a yielding access answers in Rslt
        int32_t rc = call_slot(BRIDGE_PROPERTY, o);
        xthread_offload_root_drop(&o->root);
        o->rc = rc;
        offload_raise(o);
        if (!yield) {
            // The turn is free while the thread works (it may call back into APL).
            int64_t reply = xthread_reply_sem();
            InterpOut out(interp_lock());
            hand_over(o, k.state);
            while (!is_done(o)) hub_sem_wait(reply, 1000);
        } else {
            hand_over(o, k.state);
            reg_save(REG_LARG, 3);
            swap_top_frames();
        }
    }
    Word *f = wait_done(k);
    XOffload *o = record_of(f);
    int yielded = o->yield;
    if (yielded) {
        swap_top_frames();
        reg_restore(REG_LARG, 3);
    }
    offload_raise(o);
    Word value = 0;
    if (!o->is_set) {
        value = to_apl(o->result);
        o->result = 0;
        if (!yielded) {
            xthread_offload_put_value(o->result_slot, value);
            value = 0;
        }
    }
    int32_t status = o->error;
    int killed = offload_end();
    offload_kill_check(killed);
    if (!yielded) return status;
    if (resumes_frame(pi_top_frame())) {
        if (value) xthread_offload_put_value(&Rslt(), value);  // the frame resumed takes the value
        ctx_longjmp(&interp_control_point, 51);
    }
    xthread_offload_put_value(&Rslt(), value);
    ctx_longjmp(&interp_control_point, LA_APPLIED);
}

// Starts a call on a copy of the call block with the right argument in the block's root.
static XOffload *begin_block_call(int subtype, const void *call_block) {
    XOffload *o = offload_begin(subtype);
    if (call_block) memcpy(o->call_block, call_block, XCALL_BLOCK_BYTES);
    o->call_root = LocalRoot{};
    o->call_result = 0;
    o->call_rc = 0;
    slot_release(&PFUNCTION());
    slot_release(&Larg());
    root_hold(&o->call_root, reg_take(REG_RARG));
    return o;
}

void sync_offload_call(const void *call_block, int resume) {
    const OffloadKind &k = kind_of(XO_CALL);
    if (!resume) {
        XOffload *o = begin_block_call(XO_CALL, call_block);
        // The thread starts the call of slot 66 on the record and leaves the code at 216.
        xthread_ask(o->request, XS_START_CALL);
        xthread_offload_root_drop(&o->call_root);
        o->call_rc = o->rc;
        if (o->rc < 0) offload_raise(o);
        hand_over(o, k.state);
    }
    Word *f = wait_done(k);
    XOffload *o = record_of(f);
    offload_raise(o);
    if (xthread_state(o->request) != XS_CALL_NO_RESULT) {
        Word value = o->rebuild ? net_rebuild_result(o->call_block) : to_apl(o->call_result);
        xthread_offload_put_value(&Rslt(), value);
    }
    int killed = offload_end();
    offload_kill_check(killed);
    // A method applied as an external function ends as every external call does (its word
    // frame, the context, a space frame, the result wanted or not).
    Word *call = pi_top_frame();
    if (call && pi_tag(call) == EXT_CALL_FRAME_TAG) ext_fn_return();
    // The frame of the call itself goes, its first word kept.
    Word word = call ? call[5] : 0;
    if (call && frame_class(call) != FC_BASE && !thread_is_marker(call)) frame_pop();
    Word *top = pi_top_frame();
    if (resumes_frame(top)) ctx_longjmp(&interp_control_point, 51);
    if (top && frame_class(top) == FC_CONTEXT && !(word & 4)) {
        si_pop_context();
        ctx_longjmp(&interp_control_point, 9);
    }
    ctx_longjmp(&interp_control_point, LA_APPLIED);
}

int32_t sync_offload_event(uint64_t object, uint64_t data, Word argument, int resume) {
    const OffloadKind &k = kind_of(XO_EVENT);
    if (!resume) {
        XOffload *o = begin_with_argument(XO_EVENT, object, data, argument);
        const BridgeFn *t = table_here();
        o->error = t && t[BRIDGE_EVENT]
                       ? bridge_entry<BridgeEventFn>(t, BRIDGE_EVENT)(
                             t, bridge_services(), object, data, &o->root, &o->event_word, &o->data)
                       : (int32_t)EN_DOMAIN;
        xthread_offload_root_drop(&o->root);
        offload_raise(o);
        hand_over(o, k.state);
    }
    uint32_t starter = thread_current_tid();
    Word *f = wait_done(k);
    offload_raise(record_of(f));
    offload_kill_check(offload_end());
    // A wait that came back in another thread waiting with the same code finished that thread's
    // call: its application has ended, and this routine's caller is not its own.
    if (!resume && thread_current_tid() != starter) ctx_longjmp(&interp_control_point, LA_APPLIED);
    return 0;
}

void sync_offload_op(const void *call_block, int resume) {
    const OffloadKind &k = kind_of(XO_BASE);
    if (!resume) {
        XOffload *o = begin_block_call(XO_BASE, call_block);
        o->rc = call_slot(BRIDGE_BASE_CALL, o);
        xthread_offload_root_drop(&o->call_root);
        o->call_rc = o->rc;
        if (o->rc < 0) offload_raise(o);
        hand_over(o, k.state);
    }
    Word *f = wait_done(k);
    XOffload *o = record_of(f);
    offload_raise(o);
    // The object the thread made (its reference in the block's result word) is the instance's
    // from now on: the instance is current again once the call's space frame has gone.
    uint64_t made = o->call_result;
    o->call_result = 0;
    int killed = offload_end();
    if (killed) net_release(made);
    offload_kill_check(killed);
    if (made) net_adopt_base_object(made);
    if (pi_tag(pi_top_frame()) == SPACE_FRAME_TYPE) ns_pop_frame();
    slot_release(&Rslt());
    // A base object made for a constructor: the constructor chain goes on after the :Base line
    // (the cursor stands past it).
    oo_base_offload_done();
    pi_set_cursor(pi_cursor() - 4);  // the token that made the call runs again
    ctx_longjmp(&interp_control_point, 11);
}

int32_t sync_offload_value(uint64_t object, uint64_t data, Word *result_slot, int resume) {
    const OffloadKind &k = kind_of(XO_VALUE);
    if (!resume) {
        // The caller's slot is parked in an owned frame under the call's frames.
        frame_push_owned(result_slot);
        XOffload *o = offload_begin(XO_VALUE);
        o->object = object;
        o->data = data;
        o->result_slot = result_slot;
        slot_release(&PFUNCTION());
        hand_over(o, k.state);
    }
    uint32_t starter = thread_current_tid();
    Word *f = wait_done(k);
    XOffload *o = record_of(f);
    offload_raise(o);
    Word value = to_apl(o->result);
    o->result = 0;
    offload_kill_check(offload_end());
    Word *owned = pi_top_frame();
    xthread_offload_put_value(&owned[5], value);
    if (!resume && thread_current_tid() == starter) {
        frame_pop_value(result_slot);
        return 0;
    }
    // Resumed after a wait (or in another thread that waited with the same code), the caller's
    // slot is gone: the value is the application's result.
    slot_release(&Rslt());
    frame_pop_value(&Rslt());
    if (!resume) ctx_longjmp(&interp_control_point, LA_APPLIED);
    return 0;
}

void xthread_await_return(void *argument_record, int resume) {
    const OffloadKind &k = kind_of(XO_AWAIT);
    if (!resume) {
        XOffload *o = begin_holding(XO_AWAIT, nullptr, argument_record);
        memcpy(o->call_block, &argument_record, sizeof argument_record);
        slot_release(&PFUNCTION());
        hand_over(o, k.state);
    }
    Word *f = wait_done(k);
    XOffload *o = record_of(f);
    // The argument record goes with the offload record, whatever the call's outcome.
    offload_raise(o);
    xthread_wake(o->request);
    offload_kill_check(offload_end());
    if (resumes_frame(pi_top_frame())) ctx_longjmp(&interp_control_point, 51);
    ctx_longjmp(&interp_control_point, LA_APPLIED);
}

void xthread_offload_resume(int subtype) {
    switch (subtype) {
    case XO_GET: sync_offload_get(0, 0, 0, nullptr, 1, 0, 0, 1); break;
    case XO_CALL: sync_offload_call(nullptr, 1); break;
    case XO_EVENT: sync_offload_event(0, 0, 0, 1); break;
    case XO_BASE: sync_offload_op(nullptr, 1); break;
    case XO_VALUE: sync_offload_value(0, 0, nullptr, 1); break;
    case XO_AWAIT: xthread_await_return(nullptr, 1); break;
    default: break;
    }
}

// ---- The service block ----

static XThreadReq *service_post(const ServiceObject *, uint64_t os_thread, int32_t code,
                                XThreadReq *tmpl, XThreadReq **out) {
    return xthread_post(os_thread, code, tmpl, out);
}

static int32_t service_wait(const ServiceObject *, XThreadReq *record, uint64_t max_ms) {
    return record && record->own_sem && hub_sem_wait(record->own_sem, max_ms) ? 1 : 0;
}

static void service_reply(const ServiceObject *, XThreadReq *record, int32_t state) {
    if (!record) return;
    if (state >= 0) xthread_set_state(record, state);
    hub_sem_release(record->reply_sem ? record->reply_sem : xthread_reply_sem());
}

static uint64_t service_run_direct(const ServiceObject *, XThreadReq *record) {
    return xcall_run_direct(record);
}

template <class F> static ServiceEntry entry(F fn) { return reinterpret_cast<ServiceEntry>(fn); }

static std::array<ServiceEntry, SB_INTERPRETER_ENTRIES> interpreter_entries() {
    std::array<ServiceEntry, SB_INTERPRETER_ENTRIES> rows{};
    rows[SB_RUN_DIRECT] = entry(service_run_direct);
    service_net_entries(rows.data());
    service_com_entries(rows.data());
    return rows;
}
static const std::array<ServiceEntry, SB_INTERPRETER_ENTRIES> InterpreterEntries = interpreter_entries();
static const ServiceEntry ThreadRequestEntries[] = {entry(service_post), entry(service_wait), entry(service_reply)};
static const ServiceObject InterpreterServices{InterpreterEntries.data()};
static const ServiceObject ThreadRequestServices{ThreadRequestEntries};
static const ServiceBlock Services{
    {service_core_object(), &InterpreterServices, service_memory_object(), service_reserved_object(),
     &ThreadRequestServices, service_metadata_object()},
    interp_lock()};

const ServiceBlock *xthread_service_block() { return &Services; }
