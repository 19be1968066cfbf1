// What the served ActiveX side reads of a GUI object, and the hosted control's notification to
// its site. An OLEServer or ActiveXControl object (GUI classes 61 and 75) keeps a COM server
// record whose first word is its table of interface pointers (entry 2 its IDispatch); the GUI
// layer fills ActiveXHooks with the lookups (gui_install_activex_hooks). Firing exported events
// is win/com/server/axcontrol's (axc_fire_event, axc_fire_to_sinks).
//
// Routines: site_on_control_info_changed; the records ComServerRecord and GuiObjectView.
#pragma once

#include <cstdint>

#include "com/comobject.h"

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
    int (*gui_inherited_mode)(int32_t index);
    void (*ocx_refresh_control_info)(int32_t index);
};
extern ActiveXHooks activex_hooks;

// The hosted control's control information changed: the site reads it again. Answers S_OK.
HResult site_on_control_info_changed(ComObject *site);
