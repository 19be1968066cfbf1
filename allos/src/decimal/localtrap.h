// Local error traps: a routine that must get an APL error back as a number (the compression
// routine of zip_array_trapped, and the other routines that trap their own calls this way) runs
// its call under a LocalTrap. While the call runs, err_hook is zip_trap_exit: the error road
// (err_raise) calls it after its own clean-up, and it brings the interpreter back to the state
// the trap recorded and jumps back into local_trap_run, which answers the error number.
//
// Nothing with a destructor may live between local_trap_run and the raise: the jump unwinds
// those frames. Heap references held there live in LocalRoot records pushed after the trap's
// mark; the exit releases them.
//
// Routines: LocalTrap, local_trap_current, local_trap_run; its exit zip_trap_exit is installed as
// err_hook.
#pragma once

#include <cstdint>

#include "err.h"
#include "memory/ws.h"

struct LocalTrap {
    RecoveryPoint jump;       // armed around the guarded call
    LocalRoot mark;           // pushed when armed: the chain is popped back to it on an error
    ErrHook previous_hook;    // put back when the call ends, either way
    LocalRoot *previous_head;  // the chain's head before the mark
    int heap;                 // the heap current when the trap was armed
    LocalTrap *previous;      // the trap that was current before
};

// The innermost armed trap (the interpreter thread's).
extern LocalTrap *local_trap_current;

// The trap's exit, installed as err_hook: heap 4, then the armed heap, made current; the local
// roots above the trap's mark popped and released; then the jump with the error number.
[[noreturn]] void zip_trap_exit(uint32_t en);

// Runs call (answering an int status) under trap: answers the status, or the number of an APL
// error raised inside. Either way err_hook, the local-root chain and the current trap are as
// they were before.
template <class Call> int local_trap_run(LocalTrap *trap, Call call) {
    trap->previous = local_trap_current;
    trap->previous_hook = err_hook;
    trap->previous_head = roots_head;
    trap->heap = ws_current_heap();
    roots_link(&trap->mark);
    local_trap_current = trap;
    err_hook = zip_trap_exit;
    int status = 0;
    int en = err_try(&trap->jump, [&] { status = call(); });
    err_hook = trap->previous_hook;
    roots_head = trap->previous_head;
    local_trap_current = trap->previous;
    return en ? en : status;
}
