// The Grid's title pass (titles.cpp): the corner and the two title bands painted by area mask
// (1 the column-title strip, 2 the row-title strip, 4 the corner).
//
// Routines: grid_paint_titles.
#pragma once

#include <cstdint>

#include "host/draw/gdi.h"
#include "memory/ws.h"

void grid_paint_titles(Word grid, QwHdc dc, int mask);
