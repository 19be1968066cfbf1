// What the destroyers use of the pictures, graphics and COM layers, in the least form
// that lets the destroyers run until those layers land: the OCX and OLE objects release
// their event connections and sinks (an OLEServer's served side is revoked by
// com/server/server.h).
//
// Routines: the COM releases (the menus' are gui/menus/menus.cpp's).
#include "com/ocx/ocxevents.h"
#include "controls/fonts.h"
#include "gui/destroy/destroy.h"
#include "gui/objlife.h"

void ocx_class_release(Word index) { ocx_release_events(index); }
void ocx_control_release(Word index) { ocx_release_events(index); }
void ole_client_release(Word index) { ocx_release_events(index); }
