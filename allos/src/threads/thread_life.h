// The life cycle of APL threads: the start call the swap builds, removal of a record with
// everything that hangs on it, removal of marked threads, and parked threads.
//
// Routines: thread_spawn (operator row 73), thread_prepare_start, thread_end_current,
// thread_deliver_result, thread_remove, threads_remove_marked, threads_release_parked,
// thread_pop_marker, thread_exit, thread_depths.
#pragma once

#include <cstdint>

#include "memory/ws.h"

// For a thread with wait code 13: its start call goes into the registers (the function node
// {operand, 73, 73}, its arguments); wait code 14.
void thread_prepare_start(Word *record);
// A new list one longer with the record (its count handed over) at position 1.
void thread_insert_record(Word *record);
// Removes the thread at table position index (never 0); answers 1 when it owned GUI objects.
int thread_remove(Word index);
// Removes every thread whose word 30 is set, other than thread 0, from the last position down;
// the running thread, when marked, ends without a result.
void threads_remove_marked();
// I-beam 2502: ends every parked thread; answers how many.
Word threads_release_parked();
// Frees what the thread holds outside the workspace (its wake semaphore, native-call context).
void thread_release_resources(Word index);
// The spawn of f&: a new thread for the left operand of PFUNCTION on the argument registers
// (moved into its record); Rslt its number when a result is wanted. It starts at the next
// time-slice point. LIMIT ERROR, SYNTAX ERROR and WS FULL leave the table as it was.
uint32_t thread_spawn();
// Runs (mode 0) or ends (1: the call returned its result in Rslt; 70: without a result) the
// running thread's call. Never returns.
[[noreturn]] void thread_end_current(int mode);
// The result in Rslt to the threads waiting for it, or shown in the session when none waits.
void thread_deliver_result();
// The unwinding has reached the thread marker on top.
void thread_pop_marker();
// Word 30 of every thread becomes its number of ancestors; answers the largest.
Word thread_depths();
// Leaves the running thread: while its number is not 0, switch with code 20.
void thread_exit();
