// The name by which the bridge calls a callback back: from a function, the name it is defined
// under, or from a name given as characters, the full dotted name (the current space's path in
// front of a name that does not start with "#" or "⎕"), made relative to the space of the GUI
// object the call is made in, which it also reports.
//
// Routine: gui_callback_name, which also reports the index of the GUI object whose space the name
// is made relative to (the nearest one around the current space).
#pragma once

#include <cstdint>

#include "memory/ws.h"

// The callback name of value as a new 16-bit character vector. *index receives the GUI index
// of the nearest space, from the current one outwards, that is a GUI object (1, the Root, when
// none is); the name is relative to that object's space. *operand receives 0 (no derived
// callback form carries an operand here). DOMAIN ERROR for a function defined under no name of
// the current space or its parents, and for any value but a function or a simple character
// scalar or vector; an empty name is DOMAIN ERROR too.
Word gui_callback_name(Word value, int32_t *index, int32_t *operand);
