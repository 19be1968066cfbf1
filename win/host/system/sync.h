// The wake hub: counting wake objects and the one place where the interpreter thread sleeps
// when no APL thread can run. It stands where the interpreter waits on several semaphores at
// once: a release bumps its object's count and signals the hub, so a release that nobody waits
// for yet is kept in the count and never lost.
//
// An object is named by a handle above 0 (a thread record keeps it in a plain word); 0 is no
// object. Releases may come from any operating-system thread; creating, taking, closing and
// waiting are the interpreter thread's, except hub_sem_wait, which any thread may use on an
// object it was given (the external threads wait on their request records' objects).
//
// Holds: the wake hub (mutex, condition variable, generation counter) with its counting wake
// objects: hub_sem_create, hub_sem_release, hub_sem_take, hub_sem_close, hub_wait on the monotonic
// clock, the wait on one object (hub_sem_wait) and the renderer host's post shim hub_sem_post.
#pragma once

#include <cstdint>

// A new object with count 0; its handle.
int64_t hub_sem_create();
// Closes the object (a handle of no object is ignored).
void hub_sem_close(int64_t handle);
// Adds one to the count and signals the hub; answers the count before, -1 for no object.
int64_t hub_sem_release(int64_t handle);
// Takes one from the count when it is above 0; answers whether it did.
bool hub_sem_take(int64_t handle);
// Waits on that object alone until its count is above 0 and takes one (true), at most max_ms
// milliseconds (false; also for no object).
bool hub_sem_wait(int64_t handle, uint64_t max_ms);
// The semaphore-post shim of the HTML renderer's host: releases the object *handle by one and
// answers 0, or sets errno (EINVAL) and answers -1.
int hub_sem_post(const int64_t *handle);
// The count of signals so far; a wait for a later one ends at the next signal.
uint64_t hub_generation();
// Signals the hub without an object (window input, an interrupt seen by a poll).
void hub_signal();
// Sleeps until the generation is no longer seen, at most max_ms milliseconds.
void hub_wait(uint64_t seen, uint64_t max_ms);
