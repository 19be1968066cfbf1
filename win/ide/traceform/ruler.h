// The column ruler above the text of an edit or trace form: a child of the form's container
// (control 9, beside the text window, control 1), one text cell and 2 pixels high, white with a
// tick at the right edge of every cell. Dragging along it lines the comments of the text up at
// the column under the pointer as it moves, and once more where the button is released.
//
// Routines: ruler_create, ruler_wnd_proc, ruler_drag_move, ruler_drag_end.
#pragma once

#include <cstdint>

#include "host/window/user.h"

// The class's base name (registered under instance_class_name) and the container's control id.
extern const char16_t RULER_CLASS[];
const int32_t RULER_ID = 9;
// To the ruler: the font changed (the whole ruler painted again).
const uint32_t RULER_MSG_FONT_CHANGED = 2220;

// A ruler in the container (width 0 until the container lays it out), shown without activation.
QwHwnd ruler_create(QwHwnd container);
int64_t ruler_wnd_proc(QwHwnd h, uint32_t msg, uint64_t wp, int64_t lp);
// The press tracking's routines: a move to a new column (x from the ruler's origin over the
// cell width, not left of the origin) aligns the comments of the text window there; the release
// aligns them where it is. user points to the last column aligned at (the pressed one at first).
int ruler_drag_move(QwHwnd ruler, const QwRect *rect, QwPoint point, void *user);
int ruler_drag_end(QwHwnd ruler, const QwRect *rect, QwPoint point, void *user);
