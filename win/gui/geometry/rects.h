// The rectangles of every kind of object (rects.cpp): the area its children are measured in
// (gui_object_extent), where it sits on the screen, its box in its parent, its current Posn and
// Size read back, the window rectangle that holds a wanted client rectangle, storing a new Posn
// and Size by kind, and the screen position of popup menus.
//
// Pixel rectangles are left, top, right, bottom; stored positions (y, x, height, width) in the
// object's Coord as the record keeps them.
#pragma once

#include <cstdint>

#include "host/window/user.h"
#include "memory/ws.h"

// The area an object's children are measured in: 1, or 0 with out emptied for kinds without
// one.
int gui_object_extent(Word index, QwRect *out);
