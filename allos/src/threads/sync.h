// The token pool behind ⎕TPUT, ⎕TGET, ⎕TREQ and ⎕TPOOL, and the ⎕TGET time-out.
//
// The pool is word 6 of the thread table: a nested vector of two items, an int32 vector of the
// tokens (oldest first, TF_KEEP_TYPE) and a list block with the thread tag (word 4 the count,
// words 5 on the counted values) in the same order. Token 0 is never in the pool.
//
// A requested token r matches a pool token p when r = p, or when p < 0 and r = -p. A match of
// the same sign uses the entry up; a positive request met by a negative (sticky) token does
// not. Within one check or take, an entry satisfies at most one request that uses it up.
//
// A thread that waits in ⎕TGET keeps its request (an int32 array) in word 18 with wait code 29;
// ⎕TPUT hands it the values in word 18 and code 30. Its deadline (word 42, milliseconds of
// thread_clock, 0 for none) is watched by one timer: only the earliest deadline is armed, and
// the idle wait fires it by releasing that thread's wake object. Whenever a wait ends the timer
// is armed again for the earliest deadline left, so a later deadline is never forgotten.
//
// Errors name the source "thread".
//
// Routines: token_pool_new, token_pool_can_satisfy, token_pool_take; tget_run, tget_ready; the
// token texts (tokens_text, thread_tget_text); the one timer of the ⎕TGET and ⎕DL deadlines
// (tget_arm_timer, tget_timer_fire); ⎕DL among threads (thread_delay, thread_delay_wait).
#pragma once

#include <cstdint>

#include "memory/ws.h"

// A new empty pool (counted).
Word *token_pool_new();
// The pool's tokens (an int32 vector, oldest first), null when there is no pool.
Word *token_pool_tokens();
// Called after the pool changed (the Token Pool window refreshes); null when none listens.
extern void (*tpool_refresh_hook)();
// The items of Rarg read as int32 into an int32 array of the same shape (counted); the items'
// conversion errors first, then RANK ERROR for a rank above 1.
Word *token_arg_read();
// True when every token of the request (an int32 array) can be matched now; leaves no marks.
bool token_pool_can_satisfy(Word *request);
// Takes the request's tokens out of the pool (the request must be satisfiable): for each
// requested token the oldest matching entry; entries of the same sign are used up. With build,
// Rslt becomes the values in the request's shape (simplified when all are simple scalars; ⍬
// for an empty request).
void token_pool_take(Word *request, int build);

// ⎕TGET (resume 0, from the handler) and the wait of a thread resumed with action 29 (resume 1).
void tget_run(int resume);
// Action 30: the values handed over become the result.
void tget_ready();
void quad_tget();
void quad_tput();
void quad_treq();
void quad_tpool();

// ⎕DL with more than one thread: the running thread waits seconds (above 0, its argument
// registers released) with code 23, letting the others run; Rslt becomes the seconds that
// passed. Its start tick is word 34, its deadline word 42, as a ⎕TGET's.
void thread_delay(double seconds);
// The wait of a delay; also the main loop's action 23.
void thread_delay_wait();
// A delay among threads that ends in a routine of the caller's instead of ⎕DL's result. When
// the seconds are up (or an interrupt ends the wait) done runs in the resumed thread, with the
// argument registers free, over its words (which it may change): it sets Rslt or raises and
// answers 0, or answers the seconds to wait again. Answers false, having done nothing, when no
// more such waits can be recorded; the caller then waits as one thread does.
const int DELAY_DATA_WORDS = 6;
typedef double (*DelayDoneFn)(int64_t data[DELAY_DATA_WORDS]);
bool thread_delay_then(double seconds, DelayDoneFn done, const int64_t data[DELAY_DATA_WORDS]);

// Arms the timer for the earliest deadline among the threads waiting in ⎕TGET or ⎕DL; disarms
// it when none has one.
void tget_arm_timer();
// The armed timer: its thread (-1 when none is armed) and when it is due.
int64_t tget_timer_thread();
uint64_t tget_timer_due();
// When the armed timer is due at now: releases its thread's wake object, disarms; answers
// whether it fired.
bool tget_timer_fire(uint64_t now);

// The items of an int32 array as decimal numbers separated by "," (no blanks), in a new buffer
// the caller frees with free(); null for no array (or no memory).
char16_t *tokens_text(Word *array);
// tokens_text of the request of the thread of that number while it waits in ⎕TGET, else null.
char16_t *thread_tget_text(uint32_t number);
