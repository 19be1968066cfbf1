// Reloading an edit window when the variable it shows is assigned while it is open.
//
// Routines: jedit_reload_window and jedit_reload_assigned (called by assign_notify of
// names/iass.cpp): the window takes its variable's new value with registers 1 to 8 kept; a refused
// value is shown as a read-only empty character array with "Cannot display this value in editor".
#pragma once

#include <cstdint>

#include "editor/editrec.h"
#include "memory/ws.h"

// The window with that id shows the value in Rarg from now on. A value the editor cannot
// show leaves a read-only window on an empty character array and a message; no error
// escapes. Registers 1 to 8 are as they were.
void jedit_reload_window(int id, int option);
// The assignment paths' notice: when the symbol has an editor window and other windows than
// the session are open, that window takes the symbol's new value.
void jedit_reload_assigned(Word *symbol);
// The loader the reload uses (jedit_load_value); tests put one that refuses.
extern void (*jedit_reload_loader)(EditWindowRef *ref, int name_class);
