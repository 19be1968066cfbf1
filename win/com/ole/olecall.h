// Calling the members of OLE objects (OLE clients, hosted controls, container sites) through
// their IDispatch: every use of a member name in the object's space becomes one Invoke. The
// member form and invoke kind are chosen by the use (OleUseForms), the arguments are built into
// DISPPARAMS (oleargs.cpp), the call is made (with the vtable fallback of an object that has no
// IDispatch of its own), and the result and by-reference outputs come back as one APL value.
//
// Values: a method is an external function of kind 2 (word 5 the space, word 6 the member
// handle), a property an indirect value of subtype 4 (without arguments) or 18 (its get takes
// arguments: used through brackets), word 4 the space, word 5 the handle (dotnet/members.h).
//
// Failures: a failed call is recorded as the LastError (on the object when the IDispatch is the
// object's own, else on the Root) and reported as DOMAIN ERROR with the description the server
// gave (detail 413 "%ls"). An APL error inside the argument building or the output conversion
// never leaves the call half-done: the arguments are freed, the frames cut back, and the call
// fails with E_FAIL (recorded too, so the message is never an earlier call's).
//
// Routines (olecall.cpp): ole_apply_member, ole_read_property, ole_get_property,
// ole_assign_property, ole_put_property, ole_index_property, ole_index_call, ole_bracket,
// ole_nq_member, ole_call_member, ole_invoke, ole_vtable_call, ole_invoke_and_collect,
// ole_collect_outputs, ole_raise_last_error, ole_put_value, ole_get_value, object_class_flags,
// ole_member_call_new; the least LastError (ole_last_error_*). (oleargs.cpp): ole_build_args,
// ole_build_late_args, ole_free_args, ole_named_arg_index, ole_named_arg_dispid,
// ole_append_left_arg, ole_variants_from_array. Interpreter thread only.
#pragma once

#include <cstdint>
#include <string>

#include "com/comobject.h"
#include "com/membercall.h"
#include "host/com/oleaut.h"
#include "memory/ws.h"

inline constexpr char OLECALL_SOURCE[] = "methods";
enum OleCallLine {
    OCL_NO_DISPATCH = 1, OCL_NO_FORM = 2, OCL_LEFT_DOMAIN = 3, OCL_LEFT_RANK = 4, OCL_FAILED = 5,
    OCL_READ_FAILED = 6, OCL_ASSIGN_FAILED = 7, OCL_NQ_DOMAIN = 8, OCL_NQ_LENGTH = 9, OCL_NQ_RANK = 10,
    OCL_TOO_FEW = 11, OCL_TOO_MANY = 12, OCL_LIMIT = 13, OCL_HEAP = 14, OCL_NO_INVOKE = 15,
    OCL_VALUE_TYPE = 16, OCL_INDEX_FAILED = 17,
};
const int32_t OLE_DETAIL_FAILED = 413;  // "%ls": the description of the failed call
const HResult OLE_DISP_E_EXCEPTION = (HResult)0x80020009;

// The invoke kinds.
enum : int32_t { OLE_METHOD = 1, OLE_GET = 2, OLE_PUT = 4, OLE_PUTREF = 8 };
// The uses of a member name, each a row of the form table.
enum OleUse : int {
    OU_CALL, OU_CALL_LEFT, OU_READ, OU_ASSIGN, OU_BRACKET_READ, OU_BRACKET_ASSIGN, OU_NQ, OU_USES
};
// The forms of a member handle, by slot (those of MemberLookup).
enum OleForm : int { OF_METHOD = 0, OF_PROPERTY = 1, OF_GET = 2, OF_PUT = 3, OF_PUTREF = 4, OF_NONE = -1 };
// One try of a use: the form and the kind it is invoked with (a form flagged "call as method" is
// invoked as a method instead).
struct OleFormTry {
    int form;
    int32_t kind;
};
const int OLE_TRIES = 4;
extern const OleFormTry OleUseForms[OU_USES][OLE_TRIES];

// The first form of the use that the handle has: its table and entry into *table / *entry and
// the kind into *kind. OF_NONE when there is none.
int ole_choose_form(Word handle, int use, Word *table, Word *entry, int32_t *kind);
// A MemberCall of a member entry of a table, with the kind; null when the heap refuses it
// (LIMIT ERROR detail 3 is raised by callers that can raise). late: the object's LateBind is 1.
MemberCall *ole_member_call_new(Word table, Word entry, int32_t kind, bool late);

// ---- The uses (installed in the external-call and indirect-value tables) ----

// Kind 2 of the external calls: the method value in entry, Rarg (and Larg) the arguments.
void ole_apply_member(Word *entry);
// The owners of subtype 4: the value read into word 3, and Rarg assigned.
void ole_read_property(Word *p, int index);
void ole_assign_property(Word *p, int index);
// HRESULTs of a property's get (value in Rslt) and put (value Rarg) on the object.
HResult ole_get_property(Word index, Word handle);
HResult ole_put_property(Word index, Word handle);
// Bracket indexing of the member value in Larg (subtype 18 or 4): a read into Rslt, or with
// assign the put of Rarg for every combination of the indices.
void ole_index_property(int assign);
// One call of the bracket's index combination in *list (context: the indexing's record).
Word ole_index_call(Word *list, void *context);
// The bracket hook of the indexing primitive: true when Larg was an OLE member and the
// indexing is done (result in Rslt).
bool ole_bracket();
// ⎕NQ of an object: Rarg (object, name, arguments…). 1 when the name is a member and the call
// succeeded, 0 when it is not a member or the call failed.
int ole_nq_member(Word index, int lookup_flag);

// ---- The call ----

// The call of a MemberCall on the object's IDispatch, skip leading items of Rarg not being
// arguments; report: a failure goes to the Status window too (OLE_REPORT_EXCEPTION: only an
// exception the member raised). Result (when any) in Rslt.
const int OLE_REPORT_EXCEPTION = 2;
HResult ole_call_member(Word index, ComObject *dispatch, MemberCall *call, Word skip, int report);
HResult ole_invoke(ComObject *dispatch, MemberCall *call, DISPPARAMS *params, VARIANT *result,
                   EXCEPINFO *excep);
HResult ole_vtable_call(ComObject *dispatch, MemberCall *call, DISPPARAMS *params, VARIANT *result);
HResult ole_invoke_and_collect(Word index, ComObject *dispatch, MemberCall *call, DISPPARAMS *params,
                               int report);
void ole_collect_outputs(ComObject *dispatch, MemberCall *call, DISPPARAMS *params, VARIANT *result);
// DOMAIN ERROR 413 with the description of the Root's LastError.
[[noreturn]] void ole_raise_last_error();

// The default value (DISPID_VALUE) of the object behind a GUI object: 1 when put; the value
// (count 1) or 0. Both do nothing for an object without IDispatch.
int ole_put_value(Word index, Word value);
Word ole_get_value(Word index);

// The flags word of the class record of the object's space (0 when it has none); bit 1 switches
// the whole-argument rule off.
Word object_class_flags(Word index);
const Word OCF_NO_WHOLE_ARGUMENT = 2;

// ---- Arguments (oleargs.cpp) ----

// Whether the call has a left argument whose name a returned object takes (set by
// ole_apply_member, read by the output conversion).
extern Word *ole_left_name;
DISPPARAMS *ole_build_args(MemberCall *call, Word index, Word skip);
DISPPARAMS *ole_build_late_args(ComObject *dispatch, const char16_t *names, Word skip);
// Frees every slot and what it owns, the by-reference cells, the arrays and the record; null
// is nothing.
void ole_free_args(DISPPARAMS *params);
// The position of the parameter a name spells (ignoring case) among the call's names, or -1.
int ole_named_arg_index(const MemberCall *call, Word name);
// The DISPID of an argument name of the member through GetIDsOfNames: 1, or 0.
int ole_named_arg_dispid(ComObject *dispatch, const char16_t *member, Word name, DISPID *out);
// The characters of a character vector (the empty text for none).
std::u16string ole_text_of(Word chars);
// Larg made the last argument of Rarg (put and putref through the function form).
void ole_append_left_arg();
// The slots of an array (reverse order: one a nested item, else one for the whole array, none
// for an empty one) into a new VARIANT array (*count its length; null for none).
VARIANT *ole_variants_from_array(Word *slot, uint32_t *count);

// ---- LastError: a failed call recorded (lasterror.h), its HRESULT and the Root's description ----

void ole_record_failure(Word index, HResult hr, const EXCEPINFO *excep, int report);
HResult ole_last_error_hresult();
const std::u16string &ole_last_error_description();
