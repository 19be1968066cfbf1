// The methods by which a hosted control talks to its container that do more than answer a
// constant, the method tables of the client site and the control site in slot order, and the
// server-side IUnknown ("SUNKNOWN") that every served OLEServer and ActiveXControl puts first
// among its COM objects.
//
// The hosting layer makes a control's site set around these tables (the objects of ComSite,
// comobject.h); the served objects' layer fills slots 0-2 of ServerUnknownMethodTable with its
// non-delegating QueryInterface, AddRef and Release. Interpreter thread only.
#pragma once

#include <cstdint>

#include "com/comobject.h"
#include "host/window/msgloop.h"
#include "memory/ws.h"


// TransformCoords' direction flags; the position and size flags (1, 2) are never read.
const uint32_t XFORMCOORDS_POSITION = 1, XFORMCOORDS_SIZE = 2, XFORMCOORDS_HIMETRICTOCONTAINER = 4,
               XFORMCOORDS_CONTAINERTOHIMETRIC = 8;
const int32_t HIMETRIC_PER_INCH = 2540;

// The points TransformCoords converts: HIMETRIC units as integers, container units as floats.
struct OcxPointL {
    int32_t x, y;
};
struct OcxPointF {
    float x, y;
};

const int OCX_CLIENTSITE_SLOTS = 9, OCX_CONTROLSITE_SLOTS = 10;
extern const ComFn OcxClientSiteMethodTable[OCX_CLIENTSITE_SLOTS];    // "IOLECLIENTSITE"
extern const ComFn OcxControlSiteMethodTable[OCX_CONTROLSITE_SLOTS];  // "IOLECONTROLSITE"
extern const char OCX_CLIENTSITE_NAME[], OCX_CONTROLSITE_NAME[];

// Null through the out pointer and E_NOTIMPL, whatever is asked (E_POINTER and nothing written
// for a null out pointer). Serves any unimplemented method whose fourth argument is an out
// pointer.
HResult ocx_site_get_moniker(ComObject *self, uint32_t assign, uint32_t which, ComObject **out);
// The site's "IOLECONTAINER" object through the out pointer, counted by the site's own
// QueryInterface: S_OK; E_NOINTERFACE with a null result when the site has no objects any more;
// E_POINTER for a null out pointer.
HResult ocx_site_get_container(ComObject *self, ComObject **out);
// The screen's dots per inch on each axis, read as the container's units are measured.
void ocx_screen_dpi(int32_t *x, int32_t *y);
// HIMETRIC and container points converted by the flags at the screen's dots per inch: S_OK.
HResult ocx_site_transform_coords(ComObject *self, OcxPointL *himetric, OcxPointF *container, uint32_t flags);
// A key-down offered to the container (ocx_translate_key): S_OK when it was used, else S_FALSE;
// every other message S_FALSE. The control's modifier flags are not read.
HResult ocx_site_translate_accelerator(ComObject *self, const QwMsg *msg, uint32_t modifiers);

// The key of a WM_KEYDOWN or WM_SYSKEYDOWN for the hosted control's object index, with the
// keyboard's own Shift (1), Ctrl (2) and Alt (4) state: the container's accelerators first (the
// matching object's Select), then the form's keyboard interface; 1 when either used it.
int ocx_translate_key(Word index, uint32_t message, int32_t vk);
// The form's keyboard interface (Tab and arrow movement, default and cancel buttons, mnemonics)
// for a key the accelerators did not use: 1 when used. The forms' keyboard layer fills it
// (gui_key_navigate, gui/windows/formkeys.cpp).
extern int (*ocx_form_keyboard)(Word index, uint32_t message, int32_t vk, int32_t shift);

// The server unknown's table: the served objects' non-delegating QueryInterface, AddRef and
// Release (com/server/server.h).
extern ComFn ServerUnknownMethodTable[COM_IUNKNOWN_SLOTS];
// A new "SUNKNOWN" object for the GUI object index: count 0, the next word 0; null when memory
// for it cannot be had.
ComObject *com_server_unknown_new(int32_t index);
