// What the destroyers use of the pictures, graphics and COM layers, in the least form
// that lets the destroyers run until those layers land: of them only an OLEServer holds
// something of its own yet (its served record), and only it releases anything.
//
// Routines: the COM releases (the menus' are gui/menus/menus.cpp's).
#include "com/server/servercall.h"
#include "controls/fonts.h"
#include "gui/destroy/destroy.h"
#include "gui/objlife.h"

void ocx_class_release(Word) {}
void ocx_control_release(Word) {}
void ole_server_release(Word index) { server_record_release(index); }
void ole_client_release(Word) {}
