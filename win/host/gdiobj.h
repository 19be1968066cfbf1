// qwin's stock drawing objects: brushes and pens every DC may select and nobody frees. They
// live in gdi.h's handle table and survive DeleteObject.
#pragma once

#include <cstdint>

#include "host/gdi.h"

constexpr int32_t BS_SOLID = 0, BS_NULL = 1;
constexpr int32_t WHITE_BRUSH = 0, BLACK_BRUSH = 4, NULL_BRUSH = 5, WHITE_PEN = 6, BLACK_PEN = 7, NULL_PEN = 8;
// 0 for an index not in the list.
QwGdiObj qw_get_stock_object(int32_t index);
