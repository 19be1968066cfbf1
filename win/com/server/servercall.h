// Calls from COM clients into served APL objects: the served object's IDispatch ("SDISPATCH",
// slot 2 of its interface table) and the road of one call, from the DISPID through the object's
// type library (slot 18) to its APL member, the VARIANT arguments into an APL argument, the
// function run on the interpreter thread under a recovery point of its own, and the result, the
// by-reference outputs or the APL error back to the client. No APL error reaches the client:
// registers, frames, the current space and the shadowed names are as before the call. An error
// that leaves the member suspended in an interactive session waits there with its client until
// the member is resumed (the run-now road of names/runnow.cpp); elsewhere it is the client's
// exception.
//
// Routines: server_dispatch_new and ServerDispatchMethods (GetTypeInfoCount, GetTypeInfo,
// GetIDsOfNames, Invoke); server_invoke_member, server_call_function, server_property,
// server_args_to_apl, server_arg_to_apl, server_result_to_variant, server_exception,
// olesrv_keep_caller; server_dispatch_for_tests.
#pragma once

#include <cstdint>
#include <string>

#include "com/comobject.h"
#include "host/com/oleaut.h"
#include "memory/ws.h"

// The message-wait state word: bit 0 while the interpreter waits for window messages; 0 for
// the length of every client's call.

const HResult DISP_E_EXCEPTION = (HResult)0x80020009;
const uint16_t SERVER_VT_VOID = 24;

ComObject *server_dispatch_new(Word index);  // "SDISPATCH", counted by the table
extern const ComFn ServerDispatchMethods[7];

HResult server_invoke_member(Word index, const std::u16string &name, DISPPARAMS *params, VARIANT *result,
                             EXCEPINFO *excep, uint32_t flags);
// mode 1 a client's call (messages pumped), 0 an event callback; by_reference 1 writes the
// result's items back through the by-reference arguments. first, when given, holds a counted
// value that becomes the first item of the right argument (an event message's object item) in
// place of the converted one; the call takes it over.
HResult server_call_function(Word index, Word *symbol, const std::u16string &name, int mode, DISPPARAMS *params,
                             VARIANT *result, EXCEPINFO *excep, int by_reference, Word *first = nullptr);
HResult server_property(Word index, Word *symbol, DISPPARAMS *params, VARIANT *result, bool get);
// The arguments as the function's right argument into *target: one alone as itself, else a
// vector in declaration order (missing optional ones left out), simplified.
void server_args_to_apl(Word index, Word *target, const DISPPARAMS *params, const Word *definition);
void server_arg_to_apl(Word index, Word *target, VARIANT *v, const Word *definition, Word position);
// The value (a root) into the result VARIANT, or, by reference, its items into the
// by-reference arguments (LENGTH ERROR for the wrong count; a scalar: S_OK when nonzero).
HResult server_result_to_variant(VARIANT *result, DISPPARAMS *params, int by_reference, Word *value);
// The client's EXCEPINFO filled from an APL error (its number and message, the object's
// ProgID): DISP_E_EXCEPTION; E_FAIL without one.
HResult server_exception(Word index, EXCEPINFO *excep, uint32_t error, const char16_t *message);
// A served object handed back by a method keeps its caller alive (slot 19).
void olesrv_keep_caller(ComObject *returned, ComObject *caller);

// A served object's IDispatch (counted), as its own instance hands it out; null for other
// objects and objects not served.
ComObject *server_dispatch_for_tests(Word index);
