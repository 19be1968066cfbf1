// Hosting ActiveX controls on APL forms: the site set of interface objects offered to a hosted
// control, the array of interfaces kept of it, the control state of an OCXControl, creating the
// control through its class's factory and bringing it in place, moving it, its verbs and
// property pages, the ambient-property dispatch, the subclassing of its window and teardown.
// The in-place site, UI window and frame objects are inplace.cpp's. A control a .NET bridge
// hands out for a NetControl is hosted with the same state, site set and array.
//
// Routines: OcxControlState with ocx_state_of, ocx_interface_array; the site set (ocx_site_new,
// ocx_site_free, ocx_site_of, ocx_client_array_new, ocx_client_array_free); ocx_control_create,
// ocx_net_control_host, ocx_control_destroy; ocx_set_object_rects,
// ocx_do_verb, ocx_show_properties, ocx_get_control_info, ocx_misc_status, ocx_set_host_names,
// ocx_control_window, ocx_draw, ocx_uses_dispatch, ocx_notify_ambient, ocx_member_dispid;
// ocx_parent_window, gui_object_dispatch, gui_object_locale, gui_set_locale_from_library;
// gui_set_design_mode; ocx_resolve_clsid,
// ocx_classid_parse; the ambient dispatch (ocx_ambient_invoke, OcxAmbientCall,
// ocx_ambient_from_thread); ocx_subclass_proc. Interpreter thread only, except where said.
#pragma once

#include <cstdint>

#include "com/comobject.h"
#include "gui/create/create.h"
#include "host/com/oleaut.h"
#include "host/window/user.h"
#include "memory/ws.h"

struct OcxClassRecord;

// The slots of a control's interface array.
enum OcxArraySlot : int {
    OCX_A_UNKNOWN = 0, OCX_A_OLEOBJECT = 1, OCX_A_INPLACE = 2, OCX_A_ACTIVE = 3, OCX_A_VIEW = 5,
    OCX_A_PERSIST = 6, OCX_A_POINTS = 11, OCX_A_DISPATCH = 12, OCX_A_CLASSINFO = 13, OCX_A_CONTROL = 14,
    OCX_ARRAY_SLOTS = 15
};

// What a control reports of its keyboard use (CONTROLINFO).
struct OcxControlInfo {
    uint32_t cb;
    uint64_t accelerators;
    uint16_t count;
    uint32_t flags;
};
static_assert(sizeof(OcxControlInfo) == 24);

// One per OCXControl object (C heap, zero-filled). hosted comes first: the message pump's
// GuiHostedSite is the state.
struct OcxControlState {
    GuiHostedSite hosted;
    ComSite *site;
    ComObject **array;  // OCX_ARRAY_SLOTS, each counted
    uint32_t misc;      // GetMiscStatus(DVASPECT_CONTENT)
    OcxControlInfo info;
    Word index;
    QwWndProc previous;  // the procedure the subclassing replaced
    QwHwnd subclassed;   // the window it replaced it in, until that window is destroyed
    uint64_t window;     // a window destroyed with the state (none is made here)
    QwRect rect;         // the stored pixel rectangle of the in-place window
    OcxClassRecord *cls;  // the class record, one count of it held
};

const uint32_t OLEMISC_INVISIBLEATRUNTIME = 0x400, OLEMISC_SETCLIENTSITEFIRST = 0x20000;
const int32_t OCX_VERB_SHOW = -1;  // OLEIVERB_SHOW
const int32_t DISPID_AMBIENT_LOCALEID = -705, DISPID_AMBIENT_USERMODE = -709, DISPID_AMBIENT_DISPLAYASDEFAULT = -713;
// The window property under which a subclassed control window keeps its state.
const int WPROP_OCX_STATE = 21;
// The private message of the main window that performs an ambient Invoke from another thread.
const uint32_t OCX_MSG_AMBIENT = 2245;
// Creation failures; the HRESULT of a failed class or control creation is kept as the root's
// LastError.
const int OCX_NO_DISPATCH = 419, OCX_CANNOT_CREATE = 421;
extern HResult ocx_root_last_error;
// A class object or control that could not be made: its HRESULT kept above and recorded as the
// Root's LastError, with a report.
void ocx_record_create_failure(HResult hr);

// The process-wide design-mode counter: nonzero while the GUI is in design mode.
extern int gui_design_mode;
// Design mode switched on (the counter up) or off (down, never below 0): when the GUI enters or
// leaves it, every hosted control is told that its ambient USERMODE changed.
void gui_set_design_mode(int on);

// The state of an OCXControl (null for other objects or before it exists) and its array.
OcxControlState *ocx_state_of(Word index);
ComObject **ocx_interface_array(Word index);
// The message pump's site of an OCXControl (gui_ole_site): its state; null for others.
GuiHostedSite *ocx_hosted_site(Word index);

// A new site set for the hosting object: all eleven objects at count 0, the twelfth slot null;
// null when memory is short. ocx_site_free frees each object whatever its count.
ComSite *ocx_site_new(Word index);
void ocx_site_free(ComSite *site);
// The site lookup of the site objects' QueryInterface (com_site_hooks.site_of): an
// OCXControl's or an OLEClient's.
ComSite *ocx_site_of(int32_t owner);
// A control interface array for an object other than a hosted control: its IUnknown (AddRef'd) in
// the first slot, the others by QueryInterface; null when memory is short. Freed (the view
// advise dropped, every slot released) by ocx_client_array_free.
ComObject **ocx_client_array_new(ComObject *unknown);
void ocx_client_array_free(ComObject **array);

// Creates the control of an OCXControl through the factory of its class object cls: 0, or
// OCX_NO_DISPATCH or OCX_CANNOT_CREATE (the HRESULT then recorded as the root's LastError; also
// E_FAIL when its window already hosts another object's control). *state: the state made (0 on
// failure).
int ocx_control_create(Word index, Word cls, uint64_t *state);
// Hosts the control a .NET bridge made for a NetControl, whose IUnknown it takes over: the same
// state, site set and interface array, the client site given as the misc-status bits ask, then
// run, shown and activated in place, its window the object's. 0, or OCX_CANNOT_CREATE when
// memory is short (the IUnknown released) or its window already hosts another object's control.
int ocx_net_control_host(Word index, ComObject *unknown);
// Tears the control down (events, deactivation, client site, close, interfaces, site, state):
// an OCXControl's, or a NetControl's that ocx_net_control_host hosts.
void ocx_control_destroy(Word index);

// The control placed at the pixel rectangle; with store, the rectangle kept and the extent in
// HIMETRIC given to the control. The object's stored Posn and Size follow in every case.
void ocx_set_object_rects(Word index, const QwRect *rect, int store);
// IOleObject::DoVerb with the site's client site and the parent window; S_OK without IOleObject.
HResult ocx_do_verb(Word index, int32_t verb);
// The property pages (DoVerb −7); a failure shows "PropSheet err" with the HRESULT as caption.
// Answers 1 (the method ran).
int ocx_show_properties(Word index);
void ocx_get_control_info(int32_t index);
uint32_t ocx_misc_status(Word index);
void ocx_set_host_names(Word index);
// The control's in-place window: the active object's, else the in-place object's; 0 for none.
uint64_t ocx_control_window(Word index);
// The control drawn into the rectangle of the device context through IViewObject2 (1), or 0.
int ocx_draw(Word index, QwHdc dc, const QwRect *rect);
bool ocx_uses_dispatch(Word index, ComObject *dispatch);
// IOleControl::OnAmbientPropertyChange(dispid) of an OCXControl; always 1 (a walk goes on).
int ocx_notify_ambient(Word index, int32_t dispid);
// The DISPID of a member name on the object's dispatch: 1 with *id, or 0.
int ocx_member_dispid(Word index, const char16_t *name, DISPID *id);

// The window of the nearest ancestor that is a window object or a hosted control; 0 for none.
uint64_t ocx_parent_window(Word index);
// The IDispatch members of the object are called through (uncounted): an OCXControl's control,
// an OLEClient's object, an OLEServer's served object, an ActiveXContainer's container's ambient
// IDispatch (the served control's container site set); null otherwise. The conversions' form
// (vconv_hooks.object_dispatch) is the same, AddRef'd.
ComObject *gui_object_dispatch(Word index);
ComObject *gui_object_dispatch_counted(Word index);
uint32_t gui_object_locale(Word index);
// The object's Locale becomes the library's LCID (its attributes); objects without a Locale
// (an OCXControl's record has none: 2048) keep none.
void gui_set_locale_from_library(Word index, ComObject *library);

// The class of an object: ClassID parsed, else ClassName as a ProgID (written back into
// ClassID): 0, 414 (a ClassID that did not parse and no ProgID) or 415 (nothing resolves).
int ocx_resolve_clsid(Word index, ComGuid *out);
// The ClassID text alone: 1 with *out, or 0.
int ocx_classid_parse(Word index, ComGuid *out);

// The ambient dispatch's Invoke (the site's "IDISPATCH" object, slot 6).
HResult ocx_ambient_invoke(ComObject *self, DISPID id, const ComGuid *iid, uint32_t lcid, uint16_t flags,
                           DISPPARAMS *params, VARIANT *result, EXCEPINFO *excep, uint32_t *arg_error);
// An ambient Invoke handed to the interpreter thread (message 2245's lparam).
struct OcxAmbientCall {
    ComObject *self;
    DISPID id;
    uint16_t flags;
    DISPPARAMS *params;
    VARIANT *result;
    EXCEPINFO *excep;
    uint32_t *arg_error;
};
// The main window's handler of message 2245: the call performed, its HRESULT answered.
int64_t ocx_ambient_from_thread(const OcxAmbientCall *call);
// The window that message 2245 goes to (the program's main window, the Root's); 0: none, the
// call fails.
extern QwHwnd (*ocx_main_window)();
// The interpreter thread's queue, compared to tell another thread's call.
void ocx_note_interpreter_thread();

// The control window's procedure after subclassing.
int64_t ocx_subclass_proc(QwHwnd h, uint32_t msg, uint64_t wp, int64_t lp);
