// APL threads: the thread table in RootTable slot 39, the record of one thread, the wait codes,
// the time-slice point and the switch between threads.
//
// Every APL thread runs on the one interpreter thread. The running thread's context lives in
// the registers and globals; every other thread's lives in its record. The table and the
// records are workspace blocks (saved with the image): their word positions are fixed.
//
// Ownership: the thread list holds one counted reference per record; a record's words 5-25 are
// counted; word 3 holds the head of the thread's own frames while it is not running (the frame
// link rule of every record). A record stays alive while a list, a marker frame, a child or a
// waiter list refers to it.
//
// Errors name the source "thread".
//
// Holds the ThreadTable (RootTable slot 39) and ThreadRec layouts, WaitCode, ThreadFlags,
// thread_table_init, thread_table_rebuild, the accessors by number, the wait-code texts, ptr_rotate
// and session_mark_pass.
#pragma once

#include <cstdint>

#include "memory/regs.h"
#include "memory/ws.h"

const int RT_THREADS = 39;
const Word THREAD_TAG = 0x5495;  // kind 5, subtype 0x49, class 5

// ThreadTable: 8 words.
enum ThreadTableWord { TT_COUNTED = 4, TT_LIST = 5, TT_POOL = 6, TT_NEXT = 7, TT_WORDS = 8 };

// ThreadRec: 43 words, words 5-25 counted.
enum ThreadRecWord {
    TR_FRAMES = 3, TR_LINE = 5, TR_NAMES = 6, TR_PENDING = 7, TR_SPACE = 8, TR_PARENT = 9,
    TR_WAITERS = 10, TR_WAIT_POS = 11, TR_SYNC_RESULT = 12, TR_HOLDS = 13, TR_EVENTS = 14,
    TR_FN = 15, TR_LARG = 16, TR_RARG = 17, TR_TGET = 18, TR_NAME = 19, TR_INSTANCE = 20,
    TR_DMX = 21, TR_LOCALS = 22, TR_FUTURE = 23, TR_BRACKET = 24, TR_DEFERRED = 25,
    TR_NUMBER = 26, TR_OFFSET = 27, TR_WAIT = 28, TR_FLAG_BYTES = 29, TR_MARK = 30,
    TR_FN_COUNT = 31, TR_LOCAL_COUNT = 32, TR_GUI = 33, TR_DELAY_TICK = 34, TR_NA_CONTEXT = 35,
    TR_NA_STATE = 36, TR_FLAGS = 37, TR_NO_SWITCH = 38, TR_EXT_CONTEXT = 39, TR_WAKE = 40,
    TR_USER = 41, TR_TGET_DEADLINE = 42, TR_WORDS = 43, TR_COUNTED = 21,
};

// ThreadFlags (word 37).
enum ThreadFlag : Word {
    TF_PAUSED = 0x01, TF_INTERRUPT = 0x02, TF_TRACE_START = 0x04, TF_RESTART_LINE = 0x08,
    TF_SESSION = 0x10, TF_PARK = 0x20, TF_HOLD_INTERRUPT = 0x40, TF_CHILD_HOLD = 0x80,
};

// Wait codes: why a thread is not running, and the main-loop action that resumes it.
enum WaitCode {
    WC_PENDING = 13, WC_STARTING = 14, WC_DEFINED = 15, WC_DFN = 16, WC_SESSION = 17,
    WC_EVENTS = 18, WC_TSYNC = 19, WC_EXITING = 20, WC_HOLD = 21, WC_END_HOLD = 22,
    WC_DELAY = 23, WC_NATIVE = 25, WC_PARKED = 28, WC_TGET = 29, WC_TGET_READY = 30,
    WC_TSYNC_DONE = 31, WC_FUTURE = 84, WC_BYTECODE = 85,
};

// ThreadMarkerFrame: 6 words with the thread tag, word 4 = 1, word 5 the ThreadRec it lends
// from (counted; 0 while unused).
const int MARKER_WORDS = 6;

// The register of the register file after the one after the work register: the property-index
// register, the evaluator's pending bracket index of a numbered or keyed property. It belongs to
// the running thread: a switch keeps it in word 24.
const int REG_PROP_INDEX = 6;

// The no-switching mark of word 38.
const Word NO_SWITCH_MARK = 0xFF;

// ---- The table ----

// A new table with thread 0 alone (wait code 17, TF_SESSION); the next number 1. Reads
// TIMESLICE once per process.
void thread_table_init();
// Before a save: a fresh table that keeps thread 0's diagnostic record when it is a 67-word
// record of subtype 0xD0. With more than one thread the table is left as it is: the running
// threads' records still hold their frames.
void thread_table_rebuild();

// The list block (null before the table exists), the record at a table position; always
// inline, as thread_count.
[[gnu::always_inline]] inline Word *thread_list() {
    Word t = root_slot(RT_THREADS);
    if (!ws_is_block(t) || ws_block_words(ws_ptr(t)) != TT_WORDS) return nullptr;
    Word l = ws_ptr(t)[TT_LIST];
    return ws_is_block(l) ? ws_ptr(l) : nullptr;
}
Word *thread_entry(Word i);
// The running thread's record, or null before the table exists.
Word *thread_running();
// The record of a number (searched from the last position) and its position; null / -1.
Word *thread_by_number(uint32_t number, Word *position = nullptr);
// The cell of a running thread's word (⎕TNAME, ⎕DMX), null before the table exists.
Word *thread_current_cell(int word);

uint32_t thread_current_tid();
// The number of threads (0 before the table exists); always inline: compiled loops ask at
// every backward jump, and every dfn body start asks.
[[gnu::always_inline]] inline Word thread_count() {
    Word *l = thread_list();
    return l ? l[4] : 0;
}
int32_t thread_wait_code(uint32_t number);  // -1 when there is no such thread
int32_t thread_session_tid();
void thread_mark(uint32_t number);
bool thread_holds_interrupts(uint32_t number);
Word thread_set_flags(uint32_t number, Word bits, Word mask);
Word thread_swap_ext(uint32_t number, Word context);
Word thread_ext_context(uint32_t number);
void thread_set_ext_all(Word context);
// The wait-code texts (display only); empty for a code without one.
const char16_t *thread_wait_text(int code);

// Rotates n pointers in place so that element k comes first.
void ptr_rotate(Word k, Word *array, Word n);

// ---- The scheduler ----

// TIMESLICE in milliseconds as read (unsigned: a negative setting is a very long slice).
extern uint64_t thread_timeslice;
// The clock in milliseconds (thread_monotonic_ms: CLOCK_MONOTONIC); a test may put its own in
// place.
extern uint64_t (*thread_clock)();
uint64_t thread_monotonic_ms();
// The count of switches since the table was made.
extern uint64_t thread_switches;

// The time-slice point: codes 15 (a defined-function line), 16 (a dfn call), 17 (the session
// wait), 18 (the event loop), 85 (bytecode).
void thread_tick(int code);
// Gives way to another thread with the code; returns only when the thread resumed waited with
// the same code.
void thread_switch(int code);
// Called when a switch has brought another thread to the front (the Threads window's refresh);
// null for nothing.
extern void (*thread_switched_hook)();
void thread_switch_drop_fn(int code);
// The context swap: entry 1 to the front. Answers the switch count, 0 with one thread.
uint64_t thread_rotate(int start);
// Brings the thread of that number to the front; answers the number that was in front, or
// 0xFFFFFFFF when no thread has it.
uint32_t thread_activate(uint32_t number);
bool thread_no_switch_now();
bool thread_interrupt_pending();
[[noreturn]] void thread_raise_interrupt();

// Frame lending: a child's chain continues through its marker into its parent's frames below
// the spawn point.
void thread_lend_frames();
void thread_unlend_frames();
// Debugging checks (system error 49).
void threads_check();
void thread_check_resume(int code);

// Counts along a frame chain, from frame down to the first marker: defined-function and dfn
// frames; localisation frames directly after the frame (skipping one statement frame).
Word si_count_fn_frames(Word *frame);
Word si_count_local_frames(Word *frame);
bool thread_is_marker(const Word *frame);

// The thread's wake object in the wake hub (word 40), made on first need.
int64_t thread_wake_handle(Word *record);
// Releases that thread's wake object by one when it has one.
void thread_wake(uint32_t number);
// Releases a wake object by one; the count before, -1 for no object.
int64_t sem_release_one(int64_t handle);

// The interpreter's two wake-up objects: the thread-wake object and the request object, which
// the interrupts release from any thread so that the idle wait ends and pumps the messages.
// xsem_create makes both on its first call (1; 0 with system error 601 under checking when one
// cannot be had); xsem_signal releases the request object once and answers its count before
// (-1 before xsem_create; system error 600 under checking when the release fails);
// xsem_destroy closes both (process end and tests).
int xsem_create();
int64_t xsem_signal();
void xsem_destroy();
// Takes one from the request object's count; whether it had one.
bool xsem_take_request();

// Interpreter flag bytes 0-18 as the bits of one word, and back (values 0, 1 and 2).
Word thread_pack_flags();
void thread_unpack_flags(Word bits);

// Passes the session mark (TF_SESSION) from the running thread to the first other thread that
// waits at the session; the running thread loses it in any case.
void session_mark_pass();
// The external threads' service pass (threads/xthread.h).
void xthread_service();
// Whether the thread's GUI event queue holds input for it (threads/thread_debug.cpp).
bool thread_has_session_input(Word *record);
// The idle wait: -1 when some thread can go on at once, else the number of the thread to run.
int32_t thread_idle_wait();
// A test hook: the idle wait's answer, when set.
extern int32_t (*thread_idle_hook)();
