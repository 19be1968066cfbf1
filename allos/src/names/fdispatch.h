// The forwarding dispatch object: wraps a hosted object that does not answer for an automation
// interface, so the COM layer can hold an object of the expected shape. Interface requests go to
// the wrapped object; the wrapper counts its own references; every automation call answers
// "not implemented". Lives on the C heap, never in the workspace.
#pragma once

#include "host/com.h"

// A new wrapper for the GUI object index (count 0, nothing wrapped yet: the creator stores the
// wrapped interface in `wrapped` and adds a reference to it), or null when memory is short.
ComObject *fdispatch_new(int32_t gui_index);
extern const ComMethods FdispatchMethods;
