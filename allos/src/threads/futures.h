// Futures: values that stand for the result of a call running in another APL thread.
//
// A Future is an indirect value (kind 10, subtype 0x18), 11 words: word 3 the value once
// resolved, 5 the state (FS_ bits), 6 the next future of the live list, 7 a value set aside to
// become the result, 8 the error number of a failure, 9 its error information (the failing
// thread's diagnostic record), 10 a second value that I-beam 702 reports (nobody sets it yet).
// Words 3, 6, 7, 9 and 10 are counted. The live list starts at RootTable slot 61; each future
// on it holds one reference for the list, so futures_prune can drop those only the list keeps.
//
// A thread that needs a future's value and finds it pending pushes a FutureWaitFrame (kind 5,
// subtype 0x18, 12 words): the future and the four registers it moved out (words 5-9, counted),
// the main-loop action to resume with (10) and the register-file index of the slot that held the
// future (11, -1 for a slot outside the register file). It gives way with wait code 84; once
// the future is resolved the registers come back, the slot gets the value and the main loop
// resumes the action, so the waiting call runs again with the value in place.
//
// Errors name the source "futures".
//
// Routines: Future, FutureWaitFrame, future_new, future_wait; resolving and failing
// (future_resolve, future_fail_killed, future_capture_error, future_raise, future_error_text); the
// live list (futures_prune, futures_signal); thread_spawn_future (operator row 1);
// ibeam_future_info (I-beam 702); future_wait_pending (the wait for the pending futures of a value
// about to be shown).
#pragma once

#include <cstddef>
#include <cstdint>

#include "memory/ws.h"

const int RT_FUTURES = 61;
const int FUTURE_SUBTYPE = 0x18;
const Word FUTURE_TYPE = 0x1018A;  // kind 10, subtype 0x18, 1 in bits 16-23
const int FUTURE_WORDS = 11;
enum FutureWord {
    FU_VALUE = 3, FU_STATE = 5, FU_NEXT = 6, FU_ASIDE = 7, FU_EN = 8, FU_INFO = 9, FU_SECOND = 10,
};
enum FutureState : Word { FS_RESOLVED = 1, FS_FAILED = 2 };

const int FUTURE_WAIT_WORDS = 12;
enum FutureWaitWord {
    FW_FUTURE = 5, FW_FN = 6, FW_LARG = 7, FW_RARG = 8, FW_RSLT = 9, FW_ACTION = 10, FW_SLOT = 11,
};

// Whether v is a future.
bool is_future(Word v);
// A new pending future, linked first into the live list; count 2 (the list and the caller).
Word *future_new();
// Makes the value in slot usable (resume 0): a failed future raises FUTURE ERROR, a resolved one
// is replaced by its value in place (a register's accessor cleared); a pending one is waited
// for, and then the main loop resumes with action (the call runs again), so this returns only
// when the value was there. Resume 1: the main loop's action 84, the wait of the thread in front.
void future_wait(Word *slot, int action, int resume);
// FUTURE ERROR from a failed future, its message from the failure. Never returns.
[[noreturn]] void future_raise(Word *future);
// The first two items of an error description (character arrays) joined by ": " into buf
// (capacity characters with the NUL); empty when they do not fit.
size_t future_error_text(char16_t *buf, size_t capacity, Word *first, Word *second);
// Drops from the live list every future that only the list keeps, or that is resolved;
// answers the new head.
Word futures_prune();
// Releases the futures' wake object by one (made on first need).
void futures_signal();
// The futures' wake object, 0 before the first signal.
int64_t futures_wake_handle();
// The running thread's result future when it is still pending, else null.
Word *future_of_running();
// The end of a future's thread: the set-aside value, else Rslt (counted), becomes the value.
void future_resolve(Word *future);
// A killed thread's future: resolved and failed, without error information.
void future_fail_killed(Word *future);
// At an untrapped error in a future's thread: the error number and the thread's diagnostic
// record go into the future, which fails; the thread ends and never comes back.
[[noreturn]] void future_capture_error(Word *future);
// When the value (a future, or a nested array holding futures at any depth) holds a pending
// future, waits for the first one and resumes the main loop with action; otherwise returns.
// Resolved and failed futures are left for their users.
void future_wait_pending(Word value, int action);
// Whether a thread waiting with code 84 (its frame chain from top) can go on.
bool future_wait_ready(Word *top);
// The register-file index of a slot, or -1 for a slot outside it.
Word future_slot_index(const Word *slot);
// Puts value (counted) into the slot, releasing what was there; a register's accessor and
// position are cleared.
void future_slot_replace(Word *slot, Word value);
// Operator row 1: spawns a thread for the node's operand; Rslt becomes a future bound to it.
void thread_spawn_future();
// I-beam 702: the values, states and second values of the futures in a variable, not waiting.
void ibeam_future_info();

// Source lines of the errors raised from "futures".
enum FuturesLine {
    FUL_FAILED = 101,     // FUTURE ERROR
    FUL_NO_VALUE = 102,   // VALUE ERROR: resolved without a value
    FUL_INTERRUPT = 103,  // 1002: a weak interrupt while waiting
    FUL_NOT_VAR = 104,    // DOMAIN ERROR: I-beam 702 on a name that is not a variable
};
// Message rows of category 18.
const int32_t MSG_FUTURE_NO_VALUE = 449, MSG_FUTURE_TEXT = 450;
