// ActiveX event firing and control notifications. An OLEServer or ActiveXControl object (GUI
// classes 61 and 75) offers its events to clients through a connection point:
// activex_fire_event calls the event on every connected sink (the newest first) unless events
// are frozen, activex_freeze_events sets or clears the freeze flag for the container, and
// site_on_control_info_changed is the hosted control's notification to its site.
//
// The GUI object records and the COM conversions belong to the GUI and COM layers, which fill
// ActiveXHooks as they arrive; until then the hooks are null and no event is fired.
//
// Also the records ComInvocation, ComConnectionPoint and ComConnection.
#pragma once

#include <cstdint>

#include "com/comobject.h"

// A call of an event or method: its dispatch identifier in the interface, the call kind (1
// method) and the number of parameters it takes.
struct ComInvocation {
    int32_t dispid;
    int32_t kind;
    int32_t params;
};

// A connection point: the freeze flag (0 while events flow) and the connections, newest first;
// a connection's sink is null when the sink refused the event interface.
struct ComConnection {
    ComConnection *next;
    uint32_t cookie;
    ComObject *sink;
};
struct ComConnectionPoint {
    ComObject base;
    int32_t freeze;
    ComConnection *connections;
};

const int GUI_CLASS_OLESERVER = 61, GUI_CLASS_ACTIVEXCONTROL = 75;

// What firing reads of a GUI object: its class number and its COM server record, whose first
// word is the table of interface pointers (entry 2 the object's IDispatch).
struct ComServerRecord {
    ComObject **interfaces;
};
struct GuiObjectView {
    int32_t class_number;
    ComServerRecord *server;
};

struct ActiveXHooks {
    GuiObjectView *(*gui_object_get)(int32_t index);
    // Converts the items of Rarg after the first skip into an argument list for the invocation
    // (LENGTH ERROR when their number does not fit its parameters).
    void *(*com_args_build)(const ComInvocation *invocation, int32_t index, int skip);
    // IDispatch::Invoke on the sink; what the sink returns goes into Rslt. Answers its result
    // code (E_FAIL when a returned value could not be converted).
    HResult (*com_invoke)(int flags, ComObject *sink, const ComInvocation *invocation, void *args,
                          int mode, int kind);
    void (*com_args_free)(void *args);
    int (*gui_inherited_mode)(int32_t index);
    void (*ocx_refresh_control_info)(int32_t index);
};
extern ActiveXHooks activex_hooks;

// Fires the event on every sink: the result code of the last sink called, 0 when none was.
// Rslt ends empty or holding what the last sink returned.
HResult activex_fire_event(int32_t index, const ComInvocation *invocation);
// Stores the flag as the connection point's freeze flag (no nesting: 0 unfreezes).
void activex_freeze_events(int32_t index, int32_t flag);
// The hosted control's control information changed: the site reads it again. Answers S_OK.
HResult site_on_control_info_changed(ComObject *site);
