// qwin's stock drawing objects: brushes, pens and the GUI font every DC may select and nobody
// frees. They live in gdi.h's handle table and survive DeleteObject. DEFAULT_GUI_FONT is the
// default face of the font source in force (font.h): "Quorva Test" at its design size with
// the test font, else "DejaVu Sans" at 16 pixels.
#pragma once

#include <cstdint>

#include "host/gdi.h"

constexpr int32_t BS_SOLID = 0, BS_NULL = 1;
constexpr int32_t WHITE_BRUSH = 0, BLACK_BRUSH = 4, NULL_BRUSH = 5, WHITE_PEN = 6, BLACK_PEN = 7, NULL_PEN = 8,
    DEFAULT_GUI_FONT = 17;
// 0 for an index not in the list.
QwGdiObj qw_get_stock_object(int32_t index);
