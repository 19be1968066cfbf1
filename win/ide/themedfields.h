// Edit-like fields under visual styles: a themed border in place of the client edge, and a clear
// button at the right end of single-line fields that empties them. With visual styles off
// neither is installed and fields keep their classic edge.
//
// Holds: theme_subclass_border, theme_subclass_frame, theme_clear_button_rect, their properties.
#pragma once

#include <cstdint>

#include "host/window/user.h"

// The window properties holding each subclass's previous procedure.
const int32_t THEME_PROP_BORDER = 104, THEME_PROP_CLEAR = 105;
// Sent to a bordered field: draw the border as focused.
const uint32_t THEME_MSG_DRAW_FOCUSED = 5128;

// The themed border: the client edge and border removed, one pixel of themed frame drawn instead.
void theme_subclass_border(QwHwnd window);
// The clear button of a single-line field (search combos, button-edit fields and the like).
void theme_subclass_frame(QwHwnd window);
// The button in window coordinates; false for a field that shows none (disabled, read-only, or
// not wider than high).
bool theme_clear_button_rect(QwHwnd window, QwRect *button);
