// The TabBar's drawn tabs: a TabBtn is no window but a six-sided outline with chamfered corners
// at its free end, the page on the opposite side; its polygon region (WINDING) stands in its
// record for a window.
//
// Routines: tab_outline.
#pragma once

#include <cstdint>

#include "host/window/user.h"

// The Align codes of a tab: the page below (1), to the right (2), to the left (3), above (4).
const int TAB_ALIGN_TOP = 1, TAB_ALIGN_LEFT = 2, TAB_ALIGN_RIGHT = 3, TAB_ALIGN_BOTTOM = 4;

// The six points of a tab's outline for its Align from its pixel rectangle (right already one
// larger for Align 1 and 4): the chamfered end at the bottom for 1, the right for 2, the top
// for 4 and the left otherwise; with an inset the chamfer points move in by it.
void tab_outline(QwPoint out[6], int32_t left, int32_t top, int32_t right, int32_t bottom, int inset, int align);
