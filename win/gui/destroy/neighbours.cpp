// What the destroyers use of the pictures, graphics and COM layers, in the least form
// that lets the destroyers run until those layers land: none of them holds anything of its own
// yet, so none releases anything.
//
// Routines: the COM releases (the menus' are gui/menus/menus.cpp's).
#include "controls/fonts.h"
#include "gui/destroy/destroy.h"
#include "gui/objlife.h"

void ocx_class_release(Word) {}
void ocx_control_release(Word) {}
void ole_server_release(Word) {}
void ole_client_release(Word) {}
