// The interpreter lock (xthread_lock.h): the process's one record, taken for good by the
// interpreter thread when the bridge first starts, and handed over at service points to the
// threads that wait for it.
#include "threads/xthread_lock.h"

#include <sched.h>

InterpLock interp_process_lock = {PTHREAD_RECURSIVE_MUTEX_INITIALIZER_NP, 0, 0, 0};
static InterpLock &process_lock = interp_process_lock;

void interp_lock_hold() {
    if (__atomic_load_n(&process_lock.interp_tid, __ATOMIC_ACQUIRE)) return;
    pthread_mutex_lock(&process_lock.turn);
    __atomic_store_n(&process_lock.interp_tid, interp_lock_self(), __ATOMIC_RELEASE);
}

void interp_lock_yield() {
    InterpLock *l = &process_lock;
    if (!__atomic_load_n(&l->waiting, __ATOMIC_ACQUIRE) || !interp_lock_on_interpreter(l)) return;
    int depth = interp_lock_drop(l);
    // Not holding the turn, the interpreter thread is inside a callout already: nothing to hand.
    if (!depth) return;
    // Each waiting thread stops counting itself once it has the turn; the interpreter's own
    // retake then waits until the last of them has given it back.
    while (__atomic_load_n(&l->waiting, __ATOMIC_ACQUIRE) > 0) sched_yield();
    interp_lock_retake(l, depth);
}
