// The interpreter lock: the turn to run APL, which word 6 of the service block hands to the bridge
// library. The interpreter thread holds it whenever it may run APL, from the bridge's first
// initialisation on. It gives the turn up in two places only: while it is out in .NET (the
// bridge library drops the lock around its slots that run .NET code, when the interpreter thread
// calls them, and takes it back before returning), and at a service point when another thread
// waits for it (xthread_service). A .NET thread that calls back into APL (an exported method, a
// constructor, an event handler) takes the lock for the whole of its call, so APL never runs on
// two threads at once: its run nests within the interpreter's, between two lines of a function
// or inside the interpreter's call to .NET, as a callback does.
//
// The record is shared with the bridge library, which includes this header: its layout and the
// inline routines below are the two sides' one definition. The mutex is recursive (a thread that
// holds the turn may call back into APL again).
//
// It is word 6 of the ServiceBlock, shared with the bridge library. Routines: interp_lock_hold
// (held from the bridge's first start), InterpOut (free while the interpreter thread is out in
// .NET), interp_lock_yield and InterpTurn (handed at a service point to .NET threads that wait to
// call back into APL).
#pragma once

#include <pthread.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cstdint>

struct InterpLock {
    pthread_mutex_t turn;  // recursive
    int32_t waiting;       // threads other than the interpreter's waiting for the turn
    int32_t unused;
    uint64_t interp_tid;   // the interpreter thread (0 until it first holds the turn)
};

// The calling thread's id, as interp_tid keeps it.
inline uint64_t interp_lock_self() { return (uint64_t)syscall(SYS_gettid); }

inline bool interp_lock_on_interpreter(const InterpLock *l) {
    return l && __atomic_load_n(&l->interp_tid, __ATOMIC_ACQUIRE) == interp_lock_self();
}

// Gives the turn up entirely (however deep the caller holds it); answers how deep that was, 0
// when the caller did not hold it.
inline int interp_lock_drop(InterpLock *l) {
    int depth = 0;
    while (pthread_mutex_unlock(&l->turn) == 0) depth++;
    return depth;
}

// Takes the turn back as deep as it was dropped. A thread other than the interpreter's that
// does not get it at once counts itself as waiting until it has it, and calls wake (when given)
// once it is counted, so that an idle interpreter comes to a service point.
inline void interp_lock_retake(InterpLock *l, int depth, void (*wake)() = nullptr) {
    if (depth <= 0) return;
    if (interp_lock_on_interpreter(l) || pthread_mutex_trylock(&l->turn) != 0) {
        bool counted = !interp_lock_on_interpreter(l);
        if (counted) __atomic_add_fetch(&l->waiting, 1, __ATOMIC_ACQ_REL);
        if (counted && wake) wake();
        pthread_mutex_lock(&l->turn);
        if (counted) __atomic_sub_fetch(&l->waiting, 1, __ATOMIC_ACQ_REL);
    }
    for (int i = 1; i < depth; i++) pthread_mutex_lock(&l->turn);
}

// A scope in which the caller may run APL: it waits for the turn and gives it back at the end.
struct InterpTurn {
    InterpLock *lock;
    explicit InterpTurn(InterpLock *l, void (*wake)() = nullptr) : lock(l) { interp_lock_retake(lock, lock ? 1 : 0, wake); }
    ~InterpTurn() {
        if (lock) pthread_mutex_unlock(&lock->turn);
    }
    InterpTurn(const InterpTurn &) = delete;
    InterpTurn &operator=(const InterpTurn &) = delete;
};

// A scope in which the interpreter thread is out in .NET: the turn is free for other threads
// until the scope ends (on any other thread nothing changes: a callback keeps its turn).
struct InterpOut {
    InterpLock *lock;
    int depth;
    explicit InterpOut(InterpLock *l) : lock(l), depth(interp_lock_on_interpreter(l) ? interp_lock_drop(l) : 0) {}
    ~InterpOut() { interp_lock_retake(lock, depth); }
    InterpOut(const InterpOut &) = delete;
    InterpOut &operator=(const InterpOut &) = delete;
};

// ---- The interpreter's side ----

// The process's lock (word 6 of the service block).
extern InterpLock interp_process_lock;
inline InterpLock *interp_lock() { return &interp_process_lock; }
// The calling thread becomes the interpreter thread and holds the turn (once; later calls do
// nothing).
void interp_lock_hold();
// At a service point of the interpreter thread: while other threads wait for the turn, they have
// it; answers when none waits any more and the turn is back.
void interp_lock_yield();
