// The hosted control's notification to its site. Firing the exported events of a served
// ActiveXControl or OLEServer is win/com/server/axcontrol's (axc_fire_event, axc_fire_to_sinks).
//
// Routines: site_on_control_info_changed over ActiveXHooks.
#pragma once

#include <cstdint>

#include "com/comobject.h"

const int GUI_CLASS_OLESERVER = 61, GUI_CLASS_ACTIVEXCONTROL = 75;

struct ActiveXHooks {
    void (*ocx_refresh_control_info)(int32_t index);
};
extern ActiveXHooks activex_hooks;

// The hosted control's control information changed: the site reads it again. Answers S_OK.
HResult site_on_control_info_changed(ComObject *site);
