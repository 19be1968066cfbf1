// Operating-system threads that are not the interpreter thread meet it through one request
// record per thread, the XThreadReq. Its state word says whose turn it is: an external thread
// posts a request (xthread_post) and the interpreter carries it out at its next service point
// (xthread_service); in the other direction the interpreter asks the thread of an APL thread to
// do something and waits for the answer (xthread_request and the offloaded calls).
//
// The record's byte layout is the interface with the bridge library, which reads and writes the
// records itself: every offset is fixed (static_assert below). The state word is written by both
// threads: it is read with acquire and written with release, so the fields written before a
// change of state are seen after it. Records, saved-state nodes and release-list nodes come from
// calloc/free; the list and every post are guarded by one mutex (the call-queue lock).
//
// No APL runs on any thread but the interpreter's. An external thread only changes its record's
// fields and state and releases the reply object; the interpreter wakes it through the record's
// own object. Both are counting objects of the wake hub (host/sync.h), so no release is lost.
//
// Errors name the source "xthread".
//
// Holds the 1024-byte XThreadReq with its fixed offsets and state codes, the list under one lock,
// xthread_post, the service pass xthread_service, attaching and detaching, the saved states, the
// weak references handed back (request 73), the exited-thread sweep, sync_check_cmd (the refusals
// of )CLEAR )LOAD )RESET), xthread_lifecycle, I-beam 2520, and the shims thread_trampoline,
// thread_name_na_sleep, thread_yield_cpu.
#pragma once

#include <pthread.h>

#include <cstddef>
#include <cstdint>

#include "memory/regs.h"
#include "threads/xthread_lock.h"

// A node of the stack of saved states.
struct XSavedState {
    XSavedState *next;
    int32_t state;
    int32_t unused;
};

// A node of the list of weak-reference numbers waiting to be released.
struct XRelease {
    uint64_t number;
    XRelease *next;
};

struct XThreadReq {
    XThreadReq *next;           // 0: the next record (newest first)
    XSavedState *saved;         // 8: saved state codes
    int32_t state;              // 16: see XThreadState
    int32_t unused20;
    uint64_t os_thread;         // 24: the id of the thread the record stands for
    int32_t apl_thread;         // 32: the bound APL thread, -1 for none
    int32_t exited;             // 36: set by the thread's own exit (the exited-thread sweep)
    uint64_t domain;            // 40: the bridge's application-domain object, 0 for none
    int32_t own_thread;         // 48: 1 for the interpreter's own thread
    int32_t no_thread;          // 52: the library started no thread for it (nothing answers)
    LocalRoot root_a;           // 56: a value held across a request (link at 88)
    LocalRoot root_b;           // 96: a second one (link at 128)
    uint64_t net_args;          // 136: the .NET arguments of a call
    uint64_t result;            // 144: the result of a request
    uint64_t target;            // 152: .NET object or bridge handle a request works on
    uint64_t exception;         // 160: the .NET exception of a failed call
    const char16_t *name;       // 168: function, member or type name
    uint64_t index;             // 176: object index, weak-reference number or value
    uint64_t index2;            // 184: second object index
    int32_t by_ref;             // 192: 176 and 184 are weak-reference numbers
    int32_t unused196;
    uint64_t object;            // 200: the APL-side object of a request
    uint64_t operation;         // 208
    uint64_t data;              // 216
    int32_t count_out;          // 224
    int32_t result_code;        // 228: negative: failed
    void *op_record;            // 232: an operation record
    uint64_t thread_bridge;     // 240: the bridge table serving this thread
    uint8_t unused248[32];
    int64_t own_sem;            // 280: wakes this record's thread
    int64_t reply_sem;          // 288: the interpreter's reply object
    int32_t error;              // 296: error code of a failed request (state 29)
    int32_t unused300;
    uint64_t unused304;
    const char16_t *signature;  // 312: the signature text of a call
    void *offload;              // 320: the offload record of the call in progress
    uint8_t context[672];       // 328: the block requests 69/70 copy in and out
    XRelease *releases;         // 1000: weak references waiting to be released
    uint64_t *release_array;    // 1008: weak-reference numbers handed over by request 73
    uint64_t release_count;     // 1016
};
static_assert(sizeof(LocalRoot) == 40 && offsetof(LocalRoot, next) == 32);
static_assert(offsetof(XThreadReq, saved) == 8 && offsetof(XThreadReq, state) == 16);
static_assert(offsetof(XThreadReq, os_thread) == 24 && offsetof(XThreadReq, apl_thread) == 32);
static_assert(offsetof(XThreadReq, domain) == 40 && offsetof(XThreadReq, own_thread) == 48);
static_assert(offsetof(XThreadReq, root_a) == 56 && offsetof(XThreadReq, root_b) == 96);
static_assert(offsetof(XThreadReq, net_args) == 136 && offsetof(XThreadReq, result) == 144);
static_assert(offsetof(XThreadReq, target) == 152 && offsetof(XThreadReq, exception) == 160);
static_assert(offsetof(XThreadReq, name) == 168 && offsetof(XThreadReq, index) == 176);
static_assert(offsetof(XThreadReq, index2) == 184 && offsetof(XThreadReq, by_ref) == 192);
static_assert(offsetof(XThreadReq, object) == 200 && offsetof(XThreadReq, operation) == 208);
static_assert(offsetof(XThreadReq, data) == 216 && offsetof(XThreadReq, count_out) == 224);
static_assert(offsetof(XThreadReq, result_code) == 228 && offsetof(XThreadReq, op_record) == 232);
static_assert(offsetof(XThreadReq, thread_bridge) == 240 && offsetof(XThreadReq, own_sem) == 280);
static_assert(offsetof(XThreadReq, reply_sem) == 288 && offsetof(XThreadReq, error) == 296);
static_assert(offsetof(XThreadReq, signature) == 312 && offsetof(XThreadReq, offload) == 320);
static_assert(offsetof(XThreadReq, context) == 328 && offsetof(XThreadReq, releases) == 1000);
static_assert(offsetof(XThreadReq, release_array) == 1008);
static_assert(offsetof(XThreadReq, release_count) == 1016 && sizeof(XThreadReq) == 1024);
// The result of request 69 lies inside the context block.
const size_t XT_BLOCK_RESULT = 400;

// State codes: whose turn it is and what is asked.
enum XThreadState : int32_t {
    XS_NEW = 0, XS_CALL = 1, XS_CALL_RUNNING = 2, XS_CALL_DONE = 3, XS_DIRECT_RETURNED = 4,
    XS_NEW_INSTANCE = 5, XS_INSTANCE_MADE = 6, XS_NEW_TYPE = 7, XS_TYPE_MADE = 8,
    XS_STACK_TEXT = 11, XS_OFFLOAD_CALL = 21, XS_FAILED = 29, XS_ATTACHED = 30,
    XS_CALL_NO_RESULT = 31, XS_ENDED = 32, XS_UNLOAD = 33, XS_UNLOADED = 34, XS_OFFLOAD_GET = 35,
    XS_OWN_BUSY = 37, XS_OFFLOAD_EVENT = 39, XS_SET_BY_NAME = 41, XS_TERMINATE = 43,
    XS_TERMINATED = 44, XS_POST_WAIT = 45, XS_OFFLOAD_BASE = 47, XS_OFFLOAD_VALUE = 51,
    XS_TEXT = 56, XS_BIND_MAIN = 62, XS_START_CALL = 67, XS_BINDING = 69, XS_BINDING_DONE = 70,
    XS_DETACH = 71, XS_DETACHED = 72, XS_RELEASE = 73, XS_DIRECT_DONE = 75, XS_OFFLOAD_AWAIT = 76,
};

// Failed starts (error word 296 with state 29).
const int32_t XE_NO_FUNCTION = -1, XE_TARGET_GONE = -2, XE_DIRECT_SETUP = -6;

// Lines of the errors raised here (source "xthread").
enum XThreadLine {
    XTL_WEAK_RANGE = 1,     // DOMAIN ERROR: a weak-reference number beyond the table
    XTL_FORK = 2,           // DOMAIN ERROR: "Can't fork with active bridge"
    XTL_OUT_OF_MEMORY = 3,  // LIMIT ERROR: "Out of memory" (an offload record)
    XTL_NETWORK_CODE = 4,   // the bridge's negative return code
    XTL_EXCEPTION = 5,      // EXCEPTION: the bridge's exception object
    XTL_REQUEST = 6,        // a failed request's error code
    XTL_INTERRUPT = 7,      // INTERRUPT while a thread waits for an offloaded call
    XTL_NO_THREAD = 8,      // DOMAIN ERROR: no thread serves the record (none started, or its own)
};

// Message rows: "Out of memory", the .NET exception, "Can't fork with active bridge".
const int32_t XD_OUT_OF_MEMORY = 3, XD_EXCEPTION = 109, XD_FORK = 112;

// The state word, read and written across threads.
inline int32_t xthread_state(const XThreadReq *r) { return __atomic_load_n(&r->state, __ATOMIC_ACQUIRE); }
inline void xthread_set_state(XThreadReq *r, int32_t s) { __atomic_store_n(&r->state, s, __ATOMIC_RELEASE); }

// ---- Process-wide state ----

// The interpreter is exiting: posts block until the process ends.
extern int xthread_exiting;
// Set while the bridge's unload routine runs its last service pass.
extern int xthread_bridge_unloading;
// A global switch: while set the interpreter must not run APL for external threads.
extern int xthread_suppressed;
// The record that asked for termination, or null.
extern XThreadReq *xthread_termination;
// Set by an interpreter whose thread has a start routine to return to (the one a .NET program
// started through the bridge): once terminated, that thread leaves through it (it must not
// return) instead of waiting for the host to end the process.
extern void (*xthread_terminated_exit)();
// The interpreter's operating-system thread id (set by the first service pass, or at start-up).
extern uint64_t xthread_interp_tid;
// The reply object (made at first need) and the request object released by every post.
int64_t xthread_reply_sem();
int64_t xthread_request_sem();
// The list head (for tests and the idle wait); read without the lock only as a hint.
XThreadReq *xthread_list();
// The calling thread's id as the records keep it.
uint64_t xthread_self();

// ---- Records ----

// A new record for that thread under the lock, copied from the template when one is given
// (the first 1024 bytes), then os thread, APL thread -1, own thread 0, state 0; with_sem gives
// it its own object and the reply object. Linked first. Null when no memory is left.
XThreadReq *xthread_new(uint64_t os_thread, const XThreadReq *tmpl, int with_sem);
// Unlinks and frees a record (its saved states, release list and own object). The lock is
// taken unless the caller holds it.
void xthread_free(XThreadReq *r, int locked);
// The first record bound to that APL thread, or null.
XThreadReq *xthread_find_by_tid(int32_t apl_thread);
// The bound record, else (bridge threaded, a number other than 0, or the main-thread
// attachment set) a new attached one; else null. With the bridge threaded, the interpreter's
// own record (which answers nothing) counts as none. LIMIT ERROR "Out of memory" when no record can
// be made; xthread_find_or_new answers null with *no_memory set instead.
XThreadReq *xthread_find_or_attach(int32_t apl_thread);
XThreadReq *xthread_find_or_new(int32_t apl_thread, int *no_memory);
// Where request records come from: zero-filled bytes from the C heap, or null.
extern void *(*xthread_record_alloc)(size_t bytes);
// Binds the record to the APL thread, has the bridge start a thread for it and waits until the
// bridge stored its table at 240; state 30; that table becomes the APL thread's external-call
// context. Answers the context it replaced. A library that has stored no table after
// XTHREAD_ATTACH_WAIT_MS (on thread_clock) started no thread: the record is left bound to no
// APL thread (the library may still write it) and DOMAIN ERROR is raised (line XTL_NO_THREAD).
uint64_t xthread_attach(XThreadReq *r, int32_t apl_thread);
const uint64_t XTHREAD_ATTACH_WAIT_MS = 10000;
// Gives the first record bound to APL thread 0 the bridge table, or makes one for the calling
// thread (own thread 1, state 30).
void xthread_register_self(uint64_t bridge_table);
// Detach: the domain handshake (71/72, one second at most per wait), then state 32, a wake,
// unlinked and freed.
void xthread_detach(XThreadReq *r, int how);
void xthread_detach_tid(int32_t apl_thread, int how);
// Clears 240 in every record that holds that table.
void xthread_forget_bridge(uint64_t bridge_table);
// Marks state 32 on every record in state 0 not bound to APL thread 0 whose thread has exited;
// answers how many.
int xthread_sweep_exited();
// 0x80000000: some record not bound to APL thread 0 has no domain; 0x10: some record is in an
// odd state from 5 to 27.
uint32_t xthread_busy_flags();
// The attaching thread's exit, from any thread: the exited flag of its records.
void xthread_thread_exited(uint64_t os_thread);

// ---- States and waking ----

// Pushes the current state and sets s (without memory for the node, s is set all the same);
// pops the saved state back (nothing when none).
void xthread_push_state(XThreadReq *r, int32_t s);
void xthread_pop_state(XThreadReq *r);
// Drops the newest saved state without restoring it.
void xthread_drop_saved(XThreadReq *r);
// Releases the record's own object by one (system error 600 with diagnostic bit 0 set when
// that fails).
void xthread_wake(XThreadReq *r);
// Blocks on the reply object while the state stays s.
void xthread_wait_reply_while(XThreadReq *r, int32_t s);
// Yields the processor while the state stays s.
void xthread_spin_while(XThreadReq *r, int32_t s);

// ---- Posting and servicing ----

// The bridge's entry: a request from the calling thread. Answers the record that carries it
// (also through out when given).
XThreadReq *xthread_post(uint64_t os_thread, int32_t code, XThreadReq *tmpl, XThreadReq **out);
// Services every record once, on the interpreter thread, when xthread_service_due.
void xthread_service();
// The posted records; read with a relaxed load outside the list's lock.
extern XThreadReq *xthread_posted_list;
// Whether a record is posted or a thread waits for the interpreter lock: two relaxed loads, for
// the time-slice point of every line.
inline bool xthread_service_due() {
    return __atomic_load_n(&xthread_posted_list, __ATOMIC_RELAXED) || __atomic_load_n(&interp_lock()->waiting, __ATOMIC_RELAXED);
}
// Whether a post has released the request object since the last look (the idle wait).
bool xthread_request_pending();

// ---- Commands, life cycle, I-beam 2520 ----

// The external-call flags of all threads with the records'; with report set prints one line
// per reason. Nonzero refuses the command.
uint32_t sync_check_cmd(const char *command, int report);
// Whether the interpreter is hosted (embedded): attachments alone then refuse commands too.
extern int xthread_hosted;
void xthread_lifecycle(int event);
// I-beam 2520: sets the main-thread attachment flag; answers the previous one.
int xthread_set_main_attached(int flag);
void ibeam_xthread_main_attached();
extern int xthread_main_attached;

// ---- Shims ----

// A heap record of a routine and its argument for thread_trampoline, which frees it.
struct ThreadStart {
    void *(*routine)(void *);
    void *argument;
};
// Starts a thread on thread_trampoline with a stack of 256 KB at least (or the size given);
// 0 or an errno. With `joinable` the thread is to be joined, its handle there; else detached.
int thread_start(ThreadStart *start, size_t stack = 256 * 1024, pthread_t *joinable = nullptr);
void *thread_trampoline(void *start);
void thread_name_na_sleep();
// Dispatches the window messages queued now (msg_pump_pending); answers 1.
int pump_pending_messages();
// Gives up the rest of the time slice.
extern void (*thread_yield_cpu)();

// ---- Calls from external threads into APL (xcall.cpp) ----

const int XCALL_FRAME = 0x8E, XDIRECT_FRAME = 0x8F;
const Word XCALL_NODE_CODE = 142;
// Starts a state-1 call in an APL thread; result code at 228 (0, -1, -2); answers the thread.
int32_t xcall_start(XThreadReq *r);
// Runs a call on the interpreter thread at once; answers the .NET result (state 4 or 29).
uint64_t xcall_run_direct(XThreadReq *r);
int xcall_target_alive(XThreadReq *r);
// Whether n numbers an entry of the weak-reference table.
bool xcall_weak_in_range(uint64_t n);
int xcall_select_target(XThreadReq *r);
// The external-call frame: 0 push and apply, 1 hand back the result, 2 pop only.
void xcall_frame(int mode);
void xcall_direct_resume(int mode);
// From the error trap: an untrapped error that reaches an external call goes back to the
// caller and does not return; without such a call it returns.
void xcall_fail(uint32_t en);
void xcall_hand_back(XThreadReq *r);
void xcall_set_by_name(XThreadReq *r);

// ---- Requests to a thread and offloaded calls (xthread_offload.cpp) ----

// Request protocol: the record is found (bound to the APL thread, or found or attached), the
// caller fills the request's fields, xthread_ask pushes the code, wakes the thread and waits
// for the answer (on the reply object, or yielding the processor for the spinning requests),
// then pops the saved state. Nothing else runs meanwhile; a request is made only from the
// interpreter thread.
enum XRequestFind : uint8_t { XF_BOUND, XF_ATTACH, XF_BOUND_OR_NONE };
struct XRequestRow {
    int32_t code, answer;  // answer 0: any code other than the request's answers it
    XRequestFind find;
    uint8_t spin;          // yield the processor between looks instead of blocking
    uint8_t root;          // the root linked while the thread works: 'A' (56), 'B' (96) or 0
    int16_t direct_slot;   // the bridge slot the bridge glue calls when it asks directly, -1 none
};
extern const XRequestRow XRequestTable[];
extern const int XREQUEST_ROWS;
const XRequestRow *xthread_request_row(int32_t code);
// The record a request of that code goes to for the APL thread (-1: the running one); null
// when the row's rule finds none.
XThreadReq *xthread_request_record(int32_t code, int32_t apl_thread);
// Makes the request on the record and answers its status word (228). Request 11 needs root B
// free (system error 801 otherwise). A record no thread answers (the library started none, or
// the asker is the record's own thread) answers -1 at once, asking nothing.
int32_t xthread_ask(XThreadReq *r, int32_t code);
// Request 60: member information by name. Answers the status (cleared in the record), the
// count and the result through the optional outs; -1 when the APL thread has no record.
int32_t xthread_request(int32_t apl_thread, uint64_t object, uint64_t operation,
                        const char16_t *name, int32_t *count, uint64_t *result);
// Request 45: an operation record carried out by the thread; its status, -1 without a record.
int32_t xthread_post_wait(int32_t apl_thread, void *op_record);

// An operation record of request 45: the code, then 80 bytes of arguments zero-filled before
// they are set.
struct XOpRecord {
    int32_t code;
    int32_t unused;
    uint64_t args[10];
};
static_assert(sizeof(XOpRecord) == 88 && offsetof(XOpRecord, args) == 8);

// The offload record of a .NET call handed to the thread of an APL thread: 368 bytes from the
// C heap, whose answer fields the bridge fills, so its layout is fixed.
struct XOffload {
    uint64_t object;          // 0: the .NET object or bridge handle of the call
    uint64_t data;            // 8: property name or member handle; an event's first word
    uint64_t event_word;      // 16: an event's second word
    uint64_t result;          // 24: the .NET result
    uint64_t result2;         // 32
    uint64_t unused40;
    uint64_t exception;       // 48: the .NET exception when the call threw
    uint64_t unused56;
    uint64_t done;            // 64: nonzero once the thread finished the call
    int32_t error;            // 72: an APL error number to signal, or 0
    int32_t unused76;
    int32_t is_set;           // 80: a property set (no result)
    int32_t unused84;
    uint64_t rebuild;         // 88: the result comes as an APL structure to rebuild
    LocalRoot root;           // 96: the argument (link at 128)
    uint8_t unused136[40];
    Word *result_slot;        // 176: where the result goes
    int32_t yield;            // 184: the caller yields while it waits (property access)
    int32_t unused188;
    int32_t access_flags;     // 192
    int32_t unused196;
    XThreadReq *request;      // 200: the calling APL thread's record
    uint64_t unused208;
    int32_t rc;               // 216: the bridge's return code (negative: minus an APL error)
    int32_t killed;           // 220: the waiting APL thread was killed meanwhile
    uint8_t call_block[64];   // 224: the caller's 144-byte call block (or, for the await
    LocalRoot call_root;      // 288:   form, the argument record at 224), its root (link at
    uint8_t call_mid[24];     // 328:   320), the .NET result of a method call and the
    uint64_t call_result;     // 352:   return code kept
    int32_t call_rc;          // 360
    int32_t unused364;
};
static_assert(offsetof(XOffload, done) == 64 && offsetof(XOffload, error) == 72);
static_assert(offsetof(XOffload, is_set) == 80 && offsetof(XOffload, rebuild) == 88);
static_assert(offsetof(XOffload, root) == 96 && offsetof(XOffload, result_slot) == 176);
static_assert(offsetof(XOffload, yield) == 184 && offsetof(XOffload, access_flags) == 192);
static_assert(offsetof(XOffload, request) == 200 && offsetof(XOffload, rc) == 216);
static_assert(offsetof(XOffload, killed) == 220 && offsetof(XOffload, call_block) == 224);
static_assert(offsetof(XOffload, call_root) == 288 && offsetof(XOffload, call_result) == 352);
static_assert(offsetof(XOffload, call_rc) == 360 && sizeof(XOffload) == 368);
const size_t XCALL_BLOCK_BYTES = 144;

// The offload frame (7 words): word 5 the record, word 6 the request record's state at the push.
enum XOffloadSubtype {
    XO_GET = 0xAF, XO_CALL = 0xB0, XO_EVENT = 0xB1, XO_BASE = 0xBD, XO_VALUE = 0xC2,
    XO_AWAIT = 0xC4,
};
// Wait codes of the threads that wait for them.
enum XOffloadWait {
    WC_XGET = 80, WC_XCALL = 81, WC_XEVENT = 82, WC_XBASE = 83, WC_XVALUE = 86, WC_XAWAIT = 87,
};
bool xthread_offload_wait_code(int code);
// Makes the record, finds or attaches the running APL thread's request record, pushes a space
// frame and the offload frame, links the two records. LIMIT ERROR "Out of memory" without room.
XOffload *offload_begin(int subtype);
// Where offload records come from: zero-filled bytes from the C heap, or null.
extern void *(*xthread_offload_alloc)(size_t bytes);
// Signals what the bridge left in the record (negative return code, exception, error number)
// after freeing it; nothing when all is well. Called before the record is handed to the thread
// or after the thread is done with it.
void offload_raise(XOffload *o);
// Records whose frame went before their thread was done with them, not freed yet.
int xthread_offload_orphans();
// Pops the offload frame on top (and the space frame under it); answers the killed flag.
int offload_end();
// A thread killed while it waited kills itself.
void offload_kill_check(int killed);
// The offload frame on top of a frame chain, or null; whether its call is done.
Word *xthread_offload_frame(Word *top);
bool xthread_offload_ready(Word *top);
// Pops an offload frame that an unwinding reaches: its record goes, the state comes back.
void xthread_offload_cut();
// ⎕TKILL of threads waiting for offloaded calls: each keeps waiting with its record's killed
// flag set (the bridge still writes the record) and ends itself once the call is done.
void xthread_offload_defer_kills();

// The six offloaded calls. Each starts the call (resume 0) and yields with its wait code, or
// goes on after the wait (resume 1: the main loop's action of the wait code, or op_apply of
// the subtype).
// A property access: the value in argument (counted, handed over) for a set; the result into
// result_slot. Without yield the interpreter blocks until the call is done and the error word
// is answered. The access flags (the record's word at 192) tell the thread what is accessed:
// none a property, XOA_FIELD a field, XOA_INDEXER one call of an indexer (the argument holds
// the index items, and for a store the value last).
const int32_t XOA_FIELD = 1, XOA_INDEXER = 2;
int32_t sync_offload_get(uint64_t object, uint64_t member, Word argument, Word *result_slot,
                         int yield, int is_set, int32_t flags, int resume);
// A method call on the 144-byte call block; the right argument goes with it.
void sync_offload_call(const void *call_block, int resume);
// An event raised through the bridge's slot 28 with the argument (counted, handed over).
int32_t sync_offload_event(uint64_t object, uint64_t data, Word argument, int resume);
// A base-constructor call on the 144-byte call block.
void sync_offload_op(const void *call_block, int resume);
// A value fetched by the thread into result_slot.
int32_t sync_offload_value(uint64_t object, uint64_t data, Word *result_slot, int resume);
// The call an awaiting APL thread hands over: its argument record (C heap, consumed: freed with
// the offload record once the thread is done with it, or at once when the call cannot start).
void xthread_await_return(void *argument_record, int resume);
// The main loop's actions 80-83, 86, 87 and the operator rows of the subtypes.
void xthread_offload_resume(int subtype);
int xthread_offload_subtype(int wait_code);

// ---- The interpreter's service block ----

// Seven words handed to the bridge library and to plug-ins (Quorva_GetSQuorva): six service
// objects, each one word pointing at its table of entries, and the interpreter lock. The
// thread-request object 4: slot 0 xthread_post, 1 and 2 the wait and answer of a record's
// thread; the interpreter object 1, slot 19 the direct call; the rest below.
typedef void (*ServiceEntry)();  // an entry, cast back to its own signature to be called
struct ServiceObject {
    const ServiceEntry *table;
};
struct ServiceBlock {
    const ServiceObject *objects[6];
    void *lock;
};
typedef XThreadReq *(*ServicePostFn)(const ServiceObject *self, uint64_t os_thread, int32_t code,
                                    XThreadReq *tmpl, XThreadReq **out);
typedef uint64_t (*ServiceRunDirectFn)(const ServiceObject *self, XThreadReq *record);
// The thread-request object's entries for a thread the library runs for a record: the wait
// on the record's own object (1 when woken, 0 after max_ms), and the answer: the state set
// (unless negative) and the interpreter's reply object released, as after a request's answer
// or when an offloaded call's done word was set. The wake objects live in the interpreter's
// window layer, which no other library reaches.
typedef int32_t (*ServiceWaitFn)(const ServiceObject *self, XThreadReq *record, uint64_t max_ms);
typedef void (*ServiceReplyFn)(const ServiceObject *self, XThreadReq *record, int32_t state);
const int SB_INTERPRETER = 1, SB_THREAD_REQUESTS = 4, SB_RUN_DIRECT = 19, SB_POST = 0;
const int SB_WAIT = 1, SB_REPLY = 2;
const int SB_INTERPRETER_ENTRIES = 23;
const ServiceBlock *xthread_service_block();
// The memory object (word 2, service_entries.cpp) and the interpreter object's .NET entries,
// which service_net_entries sets in its rows.
const int SB_MEMORY = 2, SB_MEMORY_ENTRIES = 20;
const int SB_NET_REF_OF = 0, SB_CREATE_NET_OBJECT = 1, SB_CREATE_NET_CLIENT = 2, SB_CALL_NAMED_IN = 3,
          SB_START_HOST_THREAD = 4, SB_CREATE_NET_INSTANCE = 5, SB_CALL_NAMED = 9, SB_USING_COUNT = 10,
          SB_SET_NET_DATA = 11, SB_NET_REF_AT = 12, SB_FIND_NET_OBJECT = 13, SB_USING_TABLE = 14,
          SB_FIND_NET_MEMBER = 15,
          SB_START_INTERPRETER = 18, SB_BINDING_OF = 22;
const ServiceObject *service_memory_object();
void service_net_entries(ServiceEntry *rows);
// The other objects and rows (win/com/services.cpp): the core object (write_status,
// interp_lock, reset_interp, free_mem), the reserved object (two entries doing nothing), the
// metadata object (has_metadata, add_metadata, metadata_child); the interpreter's rows 6-8,
// 16, 17, 20, 21 and the memory rows 2, 3, 6, 10, 12, 13, 16, 17.
const int SB_CORE = 0, SB_RESERVED = 3, SB_METADATA = 5;
const int SB_CORE_ENTRIES = 4, SB_RESERVED_ENTRIES = 2, SB_THREAD_REQUEST_ENTRIES = 3, SB_METADATA_ENTRIES = 3;
const int SB_WRITE_STATUS = 0, SB_INTERP_LOCK = 1, SB_RESET_INTERP = 2, SB_FREE_MEM = 3;
const int SB_HAS_METADATA = 0, SB_ADD_METADATA = 1, SB_METADATA_CHILD = 2;
const int SB_DESTROY_OBJECT = 6, SB_RESERVED7 = 7, SB_CHECK_WORKSPACE = 8, SB_RESERVED16 = 16, SB_RESERVED17 = 17,
          SB_NET_TABLE_OF = 20, SB_DISPATCH_TO_VALUE = 21;
const int SB_ALLOC_WORDS = 0, SB_ALLOC_ARRAY = 1, SB_ALLOC_FRAME = 2, SB_CHECK_HEAP = 3, SB_PUSH_ROOT = 4,
          SB_POP_ROOTS = 5, SB_UNLINK_ROOT = 6, SB_RELEASE = 7, SB_ITEM_COUNT = 8, SB_PICK_ITEM = 9,
          SB_CALLBACK_NAME = 10, SB_MAKE_NESTED = 11, SB_TO_BOOL16 = 12, SB_ITEM_AS_INT = 13, SB_CHARS32 = 14,
          SB_SQUEEZE = 15, SB_RUN_DEFERRED = 16, SB_FREE_BLOCK = 17, SB_SIMPLIFY = 18, SB_WELL_KNOWN = 19;
const ServiceObject *service_core_object();
const ServiceObject *service_reserved_object();
const ServiceObject *service_metadata_object();
void service_com_entries(ServiceEntry *rows);
void service_memory_more(ServiceEntry *rows);
// The core object's status line: tabs of the indent, the text and a line end through the status
// writer; a thread other than the interpreter's gets its own id back and nothing is written.
uint64_t service_write_status(int32_t indent, const char16_t *text, uint32_t flags);

// The guard of an entry that turns an APL error into a null result: the error number of its
// last failed call. service_guarded runs body with the error trap's hook aimed at it (guards
// nest: each restores the one it found), and after an error the heap current when it began and
// the local-root chain as it was; true when body ran through.
struct ServiceGuard {
    uint32_t last_error;
};
bool service_guarded_call(ServiceGuard *guard, void (*fn)(void *), void *arg);
template <class Body> bool service_guarded(ServiceGuard *guard, Body body) {
    return service_guarded_call(guard, [](void *b) { (*static_cast<Body *>(b))(); }, &body);
}
