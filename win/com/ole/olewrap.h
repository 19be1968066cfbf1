// OLE objects from call results: an IDispatch a member returns becomes a new windowless
// OLEClient with a namespace of its own (unnamed, or named by the call's left argument), bound
// to the interface's type information, so that its members work at once.
//
// Routines: OleWrapRequest; ole_wrap_object with its callbacks ole_wrap_create and
// ole_wrap_bind; ole_wrap_dispatch_value (the conversions' wrap of VT_DISPATCH and coclass
// values); ole_query_interface and ole_net_query_interface (OLEQueryInterface);
// ole_member_has_help, ole_member_show_help. Interpreter thread only.
#pragma once

#include <cstdint>

#include "com/comobject.h"
#include "com/ole/oleclient.h"
#include "memory/ws.h"

struct ParamNode;

// One wrap: the interface (its reference the request's until the object holds it), the new
// object's record, the interface's IID (zero when unknown), the locale and LateBind inherited.
struct OleWrapRequest {
    ComObject *dispatch;
    OleClientRecord *record;
    ComGuid iid;
    int32_t lcid;
    int32_t late;
};
typedef Word (*OleWrapCreateFn)(OleWrapRequest *request);
typedef int (*OleWrapBindFn)(Word index, OleWrapRequest *request);

// Makes the object (create), its namespace (named by *ole_left_name when the call has one) and
// binds it (bind): 0 with the namespace reference in *slot (an empty root), else the APL error
// number, nothing made left behind and the request's reference still the caller's.
uint32_t ole_wrap_object(Word *slot, OleWrapCreateFn create, OleWrapBindFn bind, OleWrapRequest *request);
Word ole_wrap_create(OleWrapRequest *request);
int ole_wrap_bind(Word index, OleWrapRequest *request);
// OLEQueryInterface: the interface the text names ("{IID}" or a registered interface name) as a
// new object, its namespace into *slot (an empty root): 1; 0 when the object has no IDispatch,
// the text is empty or names no interface, or the object does not give it. DOMAIN ERROR when
// no object can be made (the interface released).
int ole_query_interface(Word index, const char16_t *text, Word *slot);
// OLEQueryInterface on a NetClient, NetType or NetControl: the object's IDispatch as a new OLE
// object made by the thread that owns it, its namespace into *slot (an empty root), its calls
// handed back to that thread (NDISPATCH): 1. 0 for an object without a .NET reference or an
// empty or unparsable text, or when the thread made nothing. Any interface but IDispatch is
// DOMAIN ERROR (detail 108).
int ole_net_query_interface(Word index, const char16_t *text, Word *slot);
// Help of a member (the Object Properties sheet): 1 when the symbol stands for an OLE or GUI
// method, or an OLE or GUI property, constant or enumeration value, whose description names a
// help file; the show form also shows that file at the member's context.
int ole_member_has_help(Word *symbol);
int ole_member_show_help(Word *symbol);
// vconv_hooks.wrap_dispatch: 1 with the object's namespace in *slot, taking the reference given.
int ole_wrap_dispatch_value(Word *slot, ComObject *dispatch, const ParamNode *node, uint32_t locale);
