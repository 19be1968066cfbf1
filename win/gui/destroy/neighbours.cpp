// What the destroyers use of the pictures, graphics and COM layers, in the least form
// that lets the destroyers run until those layers land: the OLE objects release their
// event connections and sinks (OCX classes and controls are com/ocx/ocxsite.h's) (an OLEServer's served side is revoked by
// com/server/server.h).
//
// Routines: the COM releases (the menus' are gui/menus/menus.cpp's).
#include "com/ocx/ocxevents.h"
#include "controls/fonts.h"
#include "gui/destroy/destroy.h"
#include "gui/objlife.h"

void ole_client_release(Word index) { ocx_release_events(index); }
