// The stack of calls into this system's own COM objects. Every interface they offer shares one
// vtable of entry thunks (kernels/comthunk.cpp); the common entry keeps the client's return
// address here while the method runs, so the client's stack arguments stay where the method
// expects them. Calls nest on the interpreter's thread only: no lock.
//
// Routines: ComCallRecord, the 512 entries of ComCallStack, com_call_push (system error 230 when
// full), com_call_pop, the counters com_calls_entered and com_calls_left; kept by the entry thunks
// of win/kernels/comthunk.cpp.
#pragma once

#include <cstdint>

struct ComObject;

// One call: the first two words are read and written by the thunk entry.
struct ComCallRecord {
    uint64_t return_address;  // the client's, stored by the entry after the push
    uint64_t method;          // entry [slot] of the object's method table
    ComObject *object;        // the interface pointer the call came in on
    uint32_t slot;
};
static_assert(sizeof(ComCallRecord) == 32);

const int COM_CALL_DEPTH = 512;
// top is the next free entry; end is one past the last.
struct ComCallStack {
    ComCallRecord entries[COM_CALL_DEPTH];
    ComCallRecord *top;
    ComCallRecord *end;
};
extern ComCallStack com_call_stack;

// Takes the next record and fills its method, object and slot; system error 230 when all 512
// are in use (nothing is written past the array). Both have C names: the thunk entry calls them.
extern "C" ComCallRecord *com_call_push(uint32_t slot, ComObject *object);
// Removes the newest record and answers its saved return address.
extern "C" uint64_t com_call_pop();
// Counts of pushes and pops since start, for the checks that every call was balanced.
extern uint64_t com_calls_entered, com_calls_left;
