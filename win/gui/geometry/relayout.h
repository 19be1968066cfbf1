// Moving and sizing objects after they were made (relayout.cpp): placing an object at a pixel
// rectangle by kind, and bringing its stored Posn and Size (and a window's proportional
// rectangle) up to date after every size change, so that what ⎕WG reads is where it is.
#pragma once

#include <cstdint>

#include "host/window/user.h"
#include "memory/ws.h"

// Window key 3: a window's rectangle in Prop units of its reference (four floats: y, x,
// height, width), refreshed after every size change unless the window carries the layout mark
// (key 42) and already has one.
const int WPROP_PROP_RECT = 3;

// Moves an object to a rectangle in its parent's client coordinates: a window moved (with
// repaint) and measured again; a StatusField or TabBtn repainted where it was and where it
// goes; any other window object stores the rectangle as its Posn and Size.
void gui_move_object(Word index, const QwRect *rect);
