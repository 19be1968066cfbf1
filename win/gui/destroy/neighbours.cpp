// What the destroyers use of the pictures, graphics and COM layers, in the least form
// that lets the destroyers run until those layers land (an OLEServer's served side is
// revoked by com/server/server.h).
//
// Routines: the COM releases (the menus' are gui/menus/menus.cpp's).
#include "controls/fonts.h"
#include "gui/destroy/destroy.h"
#include "gui/objlife.h"

void ocx_class_release(Word) {}
void ocx_control_release(Word) {}
void ole_client_release(Word) {}
