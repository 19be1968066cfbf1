// The interpreter's side of the message pump: the one place where the interpreter thread
// waits for window messages and hands them to their windows, through a fixed series of
// filters; the keyboard queue the window procedures fill and the line readers empty; the
// ⎕RTL timer of input waits.
//
// Routines: msg_pump_once (the pending error raised from "w3fsio" 1480, a pending interrupt,
// WM_QUIT to app_on_quit, the key-command prefilter, messages of deleted objects dropped,
// msg_dialog_filter with the active form, translating and active dialogs, the jump to the main loop
// with pending_main_action); msg_pump_pending (heap 4 and registers 1-9 saved, DqWaitState);
// msg_pump_wait_readable (DqWaitState 3 while it waits, PumpWaiting); the terminal key decoder's
// wait; msg_pump_tick (the pump at the pump interval); the waits' neighbours app_before_wait,
// app_after_wait, app_on_quit, invalidate_window, parent_if_child. The key queue and the ⎕RTL timer declared here live in keyqueue.cpp.
#pragma once

#include <cstdint>
#include <ctime>

#include "host/window/msgloop.h"
#include "host/window/user.h"
#include "memory/util.h"

// Waits for one message and handles it. Answers without dispatching when the wait was woken
// for something else (a wake object, a descriptor, an interrupt) or when nothing could ever
// come (the virtual clock with nothing pending), so that callers waiting in a loop look at
// their own state again after every call. A pending error (msg_pump_error) is raised first;
// a pending interrupt raises INTERRUPT, before the wait and after it. WM_QUIT goes to
// app_on_quit; a handler that set pending_main_action sends the pump to the main loop.
void msg_pump_once();
// Waits through the pump, handling the messages that come meanwhile, until fd has input (1),
// a handler has set *stop (0: a time-out) or an interrupt is pending (-1; nothing is raised,
// the caller chooses its error). A descriptor that epoll cannot watch (a regular file) has
// input at once. With idle_events PUMP_WAIT_SESSION, the ready GUI events run while nothing has
// come, and a key the keyboard queue holds for the readers ends the wait (2): the session's wait
// for a line. That wait and PUMP_WAIT_SERVE (a key reader's) serve external threads (and hand
// the turn to .NET callbacks) at every turn.
// An fd of -1 watches no descriptor: the wait is for messages, keys and the stop alone.
enum PumpWaitMode { PUMP_WAIT_PLAIN = 0, PUMP_WAIT_SESSION = 1, PUMP_WAIT_SERVE = 2 };
int msg_pump_wait_readable(int fd, volatile int *stop, int idle_events = PUMP_WAIT_PLAIN);
// Counts the times events that ran in the session's wait wrote output and the reader's line
// was written again after it (the cursor then stands at the line's end).
extern uint64_t pump_line_shown_again;
// Handles every message queued now under heap 4 with registers 1-9 saved. With quiet,
// DqWaitState is 3 during the call and 0 after it, and the answer 0; else DqWaitState.
int32_t msg_pump_pending(int quiet = 0);
// False when the message was a key-down taken as a key command.
bool msg_key_prefilter(const QwMsg *m);
// True when the active form or dialog handled the message.
bool msg_dialog_filter(const QwMsg *m);
int64_t msg_dispatch(const QwMsg *m);

// 3 while the interpreter thread waits in a message loop for input, 0 while it runs APL.
// Bit 0 says that events of hosted controls may run their callbacks at once.
extern int32_t DqWaitState;
// DqWaitState 3 for the record's life, the word put back after: the interpreter waits for
// messages (a session's line or key), so what a hosted control fires meanwhile runs its callback
// at once.
struct PumpWaiting {
    int32_t saved;
    PumpWaiting() : saved(DqWaitState) { DqWaitState = 3; }
    ~PumpWaiting() { DqWaitState = saved; }
    PumpWaiting(const PumpWaiting &) = delete;
    PumpWaiting &operator=(const PumpWaiting &) = delete;
};
// Bit 0 of DqWaitState clear for the record's life, the word put back after: APL code run
// from inside a wait (a callback run at once, a served call) is not waiting, so that what a
// control fires meanwhile is queued instead of running its callback inside the running one.
struct PumpBusy {
    int32_t saved;
    PumpBusy() : saved(DqWaitState) { DqWaitState &= ~1; }
    ~PumpBusy() { DqWaitState = saved; }
    PumpBusy(const PumpBusy &) = delete;
    PumpBusy &operator=(const PumpBusy &) = delete;
};
// An APL error number a window procedure leaves for the next pump to raise (0 none).
extern int32_t msg_pump_error;
// 1 while msg_pump_once waits in or handles a message.
extern int32_t msg_in_pump;
// A loop action that a handler sets when it needs the main loop (0 none).
extern int32_t pending_main_action;
// The active GUI form's window (its forms record it on activation) and the dialogs that the
// dialog subclass records: the active one navigates by keys, the translating one is offered
// each message first (WM_USER+117).
extern uint64_t msg_active_form;
extern uint64_t dlg_active_window, dlg_translating_window;
const uint32_t MSG_PRETRANSLATE = 1141;       // WM_USER+117, lParam the message's address
const uint32_t MSG_POSTED_COMMAND = 2264;     // a posted session menu command
const uint32_t MSG_SERVER_EXIT = 2207;        // a server started by COM lost its last client
// Set once a key was queued for the session or a session line read since start: a server
// started by COM then does not end itself when its last client goes.
extern bool keyboard_input_flag;
const uint32_t MSG_KEY_COMMAND_ASK = 0x240A;  // a key command: the window first, then…
const uint32_t MSG_KEY_COMMAND_ASK2 = 0x8D4;
// How many times a drain saved the registers (tests).
extern uint64_t msg_pump_register_saves;

// The waits' neighbours: before the pump blocks (the workspace check under its debug flag,
// then life-cycle event 12), after a message (floating-point and decimal status cleared), and
// WM_QUIT (never returns).
void app_before_wait();
void app_after_wait();
[[noreturn]] void app_on_quit();
// What app_on_quit runs: an exit under way ends at once (32770), else the interpreter's exit.
// Tests replace it with one that unwinds.
extern void (*app_quit_handler)();

// Invalidates a window's client rectangle (null: all of it), to be erased first when asked.
bool invalidate_window(QwHwnd h, const QwRect *r, bool erase);
// The parent of a window with WS_CHILD; 0 for any other window.
QwHwnd parent_if_child(QwHwnd h);

// The clock reading of the last pump.
extern uint64_t msg_pump_last_ms;
// The pump at the pump interval (pump_interval_ms, 0 never), called where a line or a dfn
// body starts: dispatches what is queued when the interval has passed since the last pump.
void msg_pump_interval_due();
// On the real clock a coarse reading short of pump_due_coarse_ns answers without a call: the
// coarse clock is the cheapest there is (a few loads, where the fine one or the processor's
// tick counter costs more).
inline void msg_pump_tick() {
    if (pump_interval_ms <= 0) return;
    timespec ts{0, 0};  // a failed reading stays 0: the call decides
    clock_gettime(CLOCK_MONOTONIC_COARSE, &ts);
    if ((int64_t)ts.tv_sec * 1000000000 + ts.tv_nsec >= pump_due_coarse_ns ||
        msgloop_clock_mode.load(std::memory_order_relaxed) != 0)
        msg_pump_interval_due();
}

// The pump's hidden message window (made on first use): it releases posted keys and runs the
// ⎕RTL timer.
QwHwnd pump_message_window();

// ---- The keyboard queue (keyqueue.cpp) ----

const int KEY_QUEUE_MAX = 256;
const int32_t KEY_PASS_NEXT = -87022;  // the next key goes through unprocessed
const uint32_t KEY_READY = 1;
const uint32_t MSG_RELEASE_KEY = 1408;  // WM_USER+384
struct KeyEntry {
    int32_t code;
    int32_t extra;   // -1 in a state entry
    uint32_t flags;  // KEY_READY
};
// A ring of 256 entries: head is the oldest.
struct KeyQueueRing {
    KeyEntry entries[KEY_QUEUE_MAX];
    int head, count;
};
extern KeyQueueRing KeyQueue;
extern int32_t kbd_input_arrived;
// Bits: 1 Shift, 2 Ctrl, 4 Alt held; 8 Caps Lock, 16 Num Lock, 32 Scroll Lock toggled on.
extern int32_t KeyModifierFlags;

// Called after an entry leaves the queue (flushed 0) and after kbd_queue_flush (flushed 1), so
// that a producer holding more entries than fit can refill the queue; null when none.
extern void (*kbd_queue_refill_hook)(int flushed);
int kbd_queue_push(int32_t code);
int kbd_queue_push_literal(int32_t ch);
int kbd_queue_push_state(int32_t code);
int kbd_queue_post_key(int32_t code);
void kbd_queue_release();
void kbd_key_down(int32_t vk);
void kbd_queue_flush();
int32_t kbd_queue_ready();
int32_t kbd_queue_peek_code();
int32_t kbd_queue_take(int wait);
void kbd_queue_take_entry(int32_t *code, int32_t *extra);
int32_t kbd_wait_until(int32_t (*poll)());
// The key dispatch (keydispatch.cpp): whether a key-down is a key command or a character
// binding it takes (key_data: the key message's lParam, which names the key the input method
// took; shift: 1 Shift, 2 Ctrl, 4 Alt). A command or binding of a session or edit
// window goes to the key queue (and the window hears of it), unless an Accelerator claims the
// key; a binding on another window arrives there as WM_CHAR; anything else is not taken.
bool kbd_dispatch_key(uint64_t window, int32_t vk, int64_t key_data, int32_t shift);

// ---- The ⎕RTL timer (keyqueue.cpp) ----

typedef void (*RtlCallback)(int32_t);
extern uint32_t rtl_seconds_left;
// ⎕RTL of the current space in seconds (0 when unset).
int32_t rtl_current();
void rtl_timer_set(uint32_t seconds, RtlCallback cb);
void rtl_timer_fire();
