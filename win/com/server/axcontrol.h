// The container side of an ActiveXControl written in APL (GUI class 75): what it offers the
// container besides IOleObject. Built so far: its connection points (the event interface's and
// the property-notification sink's), the stock properties its Invoke answers first, and the
// type descriptions the generated type library gives parameters and results.
//
// Routines: AxcConnection and AxcConnectionPoint (the words after the ComObject record),
// axc_connection_point_new and axc_connection_point (a connection point's state),
// axc_connection_point_methods (Advise, Unadvise, GetConnectionInterface, EnumConnections);
// axc_stock_property; typedesc_from_code with AxcUserTypeTable; firing exported events to the
// container's sinks (axc_fire_event, axc_fire_to_sinks).
#pragma once

#include <cstdint>

#include "com/comobject.h"
#include "host/com/oleaut.h"
#include "host/com/typelib.h"
#include "memory/ws.h"

// A connection: the cookie Advise gave and the sink's interface of the point's IID (counted).
struct AxcConnection {
    AxcConnection *next;
    int32_t cookie;
    ComObject *sink;
};
// The words of a connection point after its record: the last cookie given (cookies only
// grow), the freeze count (nothing is fired while it is nonzero), the connections newest first
// and the interface the sinks must offer.
struct AxcConnectionPoint {
    int32_t last_cookie;
    int32_t freeze;
    AxcConnection *connections;
    ComGuid iid;
};
const int AXC_CONNECTION_POINT_WORDS = 5;
static_assert(sizeof(AxcConnectionPoint) <= AXC_CONNECTION_POINT_WORDS * 8);

const HResult CONNECT_E_NOCONNECTION = (HResult)0x80040200;
const HResult DISP_E_MEMBERNOTFOUND = (HResult)0x80020003, DISP_E_PARAMNOTFOUND = (HResult)0x80020004;
const DISPID DISPID_AUTOSIZE = -500, DISPID_BACKCOLOR = -501, DISPID_FORECOLOR = -513,
             DISPID_ENABLED = -514, DISPID_HWND = -515, DISPID_TEXT = -517, DISPID_CAPTION = -518;

// A connection point for sinks of iid ("ICONNECTIONPOINT" for the events, "IPROPSINKCONNECTIONPOINT"
// for property notifications), owned by the GUI object; null when the heap refuses it. The last
// release disconnects every sink and frees it.
ComObject *axc_connection_point_new(const char *name, const ComGuid &iid, int32_t owner);
inline AxcConnectionPoint *axc_connection_point(ComObject *cp) {
    return reinterpret_cast<AxcConnectionPoint *>(com_words(cp));
}
// Its methods in slot order after IUnknown: GetConnectionInterface, GetConnectionPointContainer,
// Advise, Unadvise, EnumConnections.
extern const ComFn AxcConnectionPointMethods[8];

// A stock member of the object answered into result: S_OK; DISP_E_MEMBERNOTFOUND for a stock
// member the control does not support; E_FAIL for a DISPID that is no stock member;
// DISP_E_PARAMNOTFOUND for a stock member without a result. A caption that cannot become a
// BSTR is LIMIT ERROR.
HResult axc_stock_property(Word index, DISPID dispid, VARIANT *result);

// A named type the generated libraries define themselves, and its reference there.
struct AxcUserType {
    const char16_t *name;
    uint32_t code;
    HREFTYPE href;
};
extern AxcUserType AxcUserTypeTable[1];  // "OLE_COLOR"
// Describes a type code (a VARTYPE with the program's own codes and the by-reference and array
// bits) into desc; a pointer or array takes the next description of spare (a chain long enough
// for the code's bits) and describes the rest there. Answers the spare descriptions left.
TYPEDESC *typedesc_from_code(uint32_t code, TYPEDESC *desc, TYPEDESC *spare);

struct MemberCall;
// ⎕NQ of an exported event (mode 4), Rarg the whole argument: object, event name, arguments.
// DOMAIN ERROR for a simple argument, a second item that is no character vector or a name not
// in ExportedEvents; LENGTH ERROR under two items; RANK ERROR for a rank other than 1. The
// event's DISPID is 0x1000000 plus its place in ExportedEvents. With a result wanted and no sink
// answering, the result is the items after the name (a simple scalar alone as itself).
void axc_fire_event(Word index);
// Fires the call on every connected sink, newest first, unless the connection point is frozen;
// the arguments are converted once. Answers the last sink's result (0 when none was called).
HResult axc_fire_to_sinks(Word index, MemberCall *call, Word *items, Word count);
