// The entry thunks of this system's COM objects: one vtable of 256 entries shared by every
// interface they offer. Thunk i reaches the common entry with i; the entry records the call on
// the COM call stack (editor/comstack.h) and calls entry i of the object's method table with
// the client's arguments where the client left them.
//
// Routines: ComThunkTable (every object's vtable) and the common entry com_thunk_entry: the call
// recorded by com_call_push and com_call_pop (allos/src/editor/comstack.h), the client's stack
// arguments left in place.
#pragma once

#include "com/comobject.h"

const int COM_THUNKS = 256;
extern "C" const ComFn ComThunkTable[COM_THUNKS];
