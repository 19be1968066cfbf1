// Event callbacks of hosted ActiveX controls: an event a control fires (its sink's Invoke for
// DISPATCH_METHOD) either runs its APL callback at once, with by-reference arguments written back
// and a return value, or is queued as a GUI event with its message.
//
// Routines: ocx_event_callback, ocx_event_args with OcxEventArgs and ocx_event_args_free.
// Interpreter thread only; no APL error reaches the control.
#pragma once

#include <cstdint>

#include "com/comobject.h"
#include "host/com/oleaut.h"
#include "memory/ws.h"

struct OcxEvent;

// The event of DISPID id of the object's event interface iid: S_OK when it is not declared there
// or was queued; the callback's answer when it ran (E_FAIL for a callback that answered 0 or
// failed, E_OUTOFMEMORY when its arguments could not be made).
HResult ocx_event_callback(int32_t index, DISPID id, DISPPARAMS *params, VARIANT *result, EXCEPINFO *excep,
                           const ComGuid &iid);

// The callback's arguments in DISPPARAMS order (element 0 the last): the control's arguments,
// the return slot when one is asked for (a reference to ret, made a 0 of the declared type), the event (its
// name, "on" first when bound so, when bound by name; else its number), the object's full name.
struct OcxEventArgs {
    VARIANT *args;
    uint32_t count;
};
// Null when memory is short; LIMIT ERROR for a name that cannot become a BSTR.
OcxEventArgs *ocx_event_args(Word index, const OcxEvent &event, VARIANT *result, const DISPPARAMS *params,
                             VARIANT *ret);
void ocx_event_args_free(OcxEventArgs *a);
