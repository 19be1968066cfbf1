// The entry thunks of this system's COM objects: one vtable of 256 entries shared by every
// interface they offer. Thunk i reaches the common entry with i; the entry records the call on
// the COM call stack (editor/comstack.h) and calls entry i of the object's method table with
// the client's arguments where the client left them.
//
// Routines: ComThunkTable (every object's vtable) and the common entry com_thunk_entry: the call
// recorded by com_call_push and com_call_pop (allos/src/editor/comstack.h), the client's stack
// arguments left in place. Beside them the dual-dispatch stubs (ComDualStubTable): stub k
// saves the caller's argument registers in a ComDualFrame and calls com_dual_dispatch_call with
// the object, k and the frame; its answer is the caller's.
#pragma once

#include "com/comobject.h"

const int COM_THUNKS = 256;
extern "C" const ComFn ComThunkTable[COM_THUNKS];

// The caller's argument words as a dual-dispatch stub saved them: the integer registers after
// the object (rsi, rdx, rcx, r8, r9), the low 8 bytes of the vector registers xmm0-xmm7, and
// where the caller's first stack argument lies.
struct ComDualFrame {
    uint64_t ints[5];
    uint64_t vectors[8];
    const uint64_t *stack;
};
// Stubs for slots 0 to 262 (an IDispatch's seven slots and up to 256 functions after them); the
// private vtables of dual-dispatch sinks use those from slot 7.
const int COM_DUAL_STUBS = 263;
extern "C" const ComFn ComDualStubTable[COM_DUAL_STUBS];
extern "C" HResult com_dual_dispatch_call(ComObject *sink, uint32_t slot, const ComDualFrame *frame);
