// What the destroyers use of the pictures, graphics and COM layers, in the least form
// that lets the destroyers run until those layers land: an OLEServer releases its served
// record, the OCX and OLE objects their event connections and sinks.
//
// Routines: the COM releases (the menus' are gui/menus/menus.cpp's).
#include "com/ocx/ocxevents.h"
#include "com/server/servercall.h"
#include "controls/fonts.h"
#include "gui/destroy/destroy.h"
#include "gui/objlife.h"

void ocx_class_release(Word index) { ocx_release_events(index); }
void ocx_control_release(Word index) { ocx_release_events(index); }
void ole_server_release(Word index) { server_record_release(index); }
void ole_client_release(Word index) { ocx_release_events(index); }
