// :Hold tokens: the tokens each APL thread holds, granting a request, the sweep of tokens whose
// :Hold block has ended, the deadlock search over the wait graph, and the )HOLDS listing.
//
// A thread's held tokens are word 13 of its record: a list block with the thread tag (word 4 the
// count, words 5 on counted character vectors, oldest first). A :Hold keeps its request, a
// nested vector of fresh token vectors, in its structure frame; a granted request's tokens go
// into the held list too, so a held token's count falls to 1 when its :Hold frame goes, and the
// next sweep drops it. While a thread waits for its tokens (wait code 21) its request is also in
// word 18 of its record (the word a ⎕TGET request uses: a thread waits for one or the other),
// where the deadlock search and )HOLDS find it.
//
// Tokens are equal when their lengths and code points are equal, whatever their widths.
//
// Errors name the source "thread".
//
// Routines: the held lists (hold_for_each, hold_sweep_cb), hold_request, hold_acquire and the wait
// of code 21 (hold_wait, hold_may_go_on), hold_has_deadlock, hold_end (:EndHold), holds_list and
// holds_list_cb ()HOLDS).
#pragma once

#include <cstdint>

#include "memory/ws.h"

// Calls fn (thread position, slot of the token in the held list, state) for each thread in
// table order and each of its held tokens, newest first, until fn answers non-zero; answers
// 1 then, else 0.
typedef int (*HoldFn)(Word position, Word *slot, void *state);
int hold_for_each(HoldFn fn, void *state);
// Drops a held token that nothing else references; answers 0.
int hold_sweep_cb(Word position, Word *slot, void *state);
// The )HOLDS line of one held token: its characters, ":", its holder and the threads waiting
// for it.
int holds_list_cb(Word position, Word *slot, void *state);
// Whether two tokens (simple character vectors or scalars) are equal by code points.
bool hold_tokens_equal(const Word *a, const Word *b);
// The tokens of a :Hold argument as a fresh nested vector of unique character vectors with
// trailing blanks removed (counted); the argument was checked by the caller.
Word *hold_request(Word arg);
// Asks for the tokens of request (kept in the running thread's :Hold frame): answers 1 when they
// are granted. Without wait (a :Hold with :Else) answers 0 when another thread holds one of them,
// or when the thread holds one itself. With wait the thread gives way until they are free and
// then goes on with the statement after the :Hold (the main loop's next token): a deadlock, or
// a token asked for again by its holder, is DEADLOCK. DOMAIN ERROR when no switch is possible.
int hold_acquire(int wait, Word request);
// The main loop's action 21: the running thread tries again.
[[noreturn]] void hold_wait();
// Whether the wait graph of the threads waiting with code 21 (and their held tokens) has a
// cycle: a thread waiting for a token held by a thread that waits, in turn, back to the first.
// A thread waiting in ⎕TSYNC for another waits on it as on a token that thread holds; the
// running thread is taken to wait so for the threads numbered in tsync_numbers (count items).
bool hold_has_deadlock(const int32_t *tsync_numbers = nullptr, Word tsync_count = 0);
// Whether the thread waiting with code 21 (its record) would find its tokens free now (after a
// sweep): the idle wait lets it try again.
bool hold_may_go_on(Word *record);
// :EndHold: the tokens of ended :Hold blocks are dropped, and with other threads the running
// thread gives way so that waiting threads can take them.
void hold_end(bool may_switch);
// )HOLDS.
void holds_list();
