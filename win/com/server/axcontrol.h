// The container side of an ActiveXControl written in APL (GUI class 75): its server record set
// up and torn down, the container's interfaces it keeps, its extents per drawing aspect, showing
// itself in place and hiding, in-place and UI activation (the container told of each change
// once), its window procedure, its connection points (the event interface's and the
// property-notification sink's), the stock properties its Invoke answers first, the metafile of
// its picture, and the type descriptions the generated type library gives parameters and
// results. The interfaces a container drives it through are axinterfaces.h's.
//
// Routines: axc_create, axc_destroy, axc_close_window, axc_set_host_names, axc_set_client_site, axc_extent,
// axc_apply_extent, axc_set_rect, axc_notify_view_change, axc_do_verb, axc_activate,
// axc_set_in_place_active, axc_set_ui_active, axc_parent_window, axc_in_container,
// gui_enclosing_activex_control, axc_enclosing_instance, axc_served_object_of_space,
// axc_translate_accelerator, axc_metafile, axc_container_object, axc_wndproc, axc_ole_object_for_tests; AxcConnection and AxcConnectionPoint (the words after the ComObject record),
// axc_connection_point_new and axc_connection_point (a connection point's state),
// axc_connection_point_methods (Advise, Unadvise, GetConnectionInterface, EnumConnections);
// axc_stock_property; typedesc_from_code with AxcUserTypeTable; firing exported events to the
// container's sinks (axc_fire_event, axc_fire_to_sinks).
#pragma once

#include <cstdint>

#include "com/comobject.h"
#include "host/com/oleaut.h"
#include "host/com/typelib.h"
#include "com/server/serverrec.h"
#include "host/window/msgloop.h"
#include "host/window/user.h"
#include "memory/ws.h"

// ---- The record and the container ----

// Drawing aspects with an extent, and the answer for any other.
const uint32_t DVASPECT_CONTENT = 1, DVASPECT_THUMBNAIL = 2, DVASPECT_ICON = 4, DVASPECT_DOCPRINT = 8;
const HResult DV_E_DVASPECT = (HResult)0x8004006B;
// Verbs.
const int32_t OLEIVERB_PRIMARY = 0, OLEIVERB_HIDE = -3, OLEIVERB_UIACTIVATE = -4,
              OLEIVERB_INPLACEACTIVATE = -5, OLEIVERB_PROPERTIES = -7;
// The left edge of a rectangle that stands for none.
const int32_t AXC_NO_RECT = INT32_MIN;

// The create routine's work (also for a copy made for a client): the server record, its
// interface table and site set, RunMode 1, the CONTENT extent from the pixel size. 1, or 0
// with the Status line "An ActiveXControl must have a name" when the object has none.
int axc_create(Word index);
// The destroy routine's work: the window closed (UI and in-place deactivation first), the
// container's interfaces released once, the record freed.
void axc_destroy(Word index);
// The window closed: hidden, deactivated, its children's windows and its own destroyed, the
// container's window forgotten.
void axc_close_window(Word index);
void axc_set_host_names(Word index, const char16_t *application, const char16_t *document);
// Keeps the new client site and the container interfaces it answers (the old ones released).
void axc_set_client_site(Word index, ComObject *site);
// The stored extent of an aspect (x, y in HIMETRIC), null for an aspect without one.
int32_t *axc_extent(Word index, uint32_t aspect);
void axc_apply_extent(Word index, uint32_t aspect);
void axc_set_rect(Word index, const QwRect *rect);
void axc_notify_view_change(Word index);
// A verb of the container: 0 (the verbs all answer 0 here).
HResult axc_do_verb(Word index, int32_t verb, QwHwnd parent, const QwRect *rect);
void axc_activate(Word index, bool on);
void axc_set_in_place_active(Word index, bool on);
void axc_set_ui_active(Word index, bool on);
QwHwnd axc_parent_window(Word index);
bool axc_in_container(Word index);
Word gui_enclosing_activex_control(Word index);
Word axc_enclosing_instance(Word index);
// The GUI object of a namespace when it is an OLEServer, an ActiveXControl or a .NET type; 0.
Word axc_served_object_of_space(Word *space);
HResult axc_translate_accelerator(Word index, const QwMsg *message);
// A metafile of the control's picture at its CONTENT extent; 0 when none can be made.
uint64_t axc_metafile(Word index);
// The Container property: the control's ActiveXContainer namespace (counted), made on the first
// read, under the control; 0 without a record. Its members are the names the container's
// ambient IDispatch knows, generated on first use like those of any late-bound OLE object; it
// reads the control's container interfaces at each call, so it follows a new client site.
Word axc_container_object(Word index);
// The procedure of ActiveXControl windows, in front of the containers' own.
int64_t axc_wndproc(QwHwnd window, uint32_t msg, uint64_t wp, int64_t lp);
// Until served objects have their class objects: the object marked as an instance made for a
// client and its IOleObject (counted), as a container would get it; null without a record.
ComObject *axc_ole_object_for_tests(Word index);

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
