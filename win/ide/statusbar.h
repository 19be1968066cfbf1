// The status bar of edit and trace forms: a status-bar control (id 4) with three owner-drawn
// parts, the status caption, the shape or last-saved-by text that fits, and the position;
// the switches that add, remove and refresh it.
//
// Routines: statusbar_create, statusbar_layout, statusbar_invalidate_parts, statusbar_draw_part,
// statusbar_text_window, ide_window_show_status, ide_window_refresh_status.
#pragma once

#include <cstdint>

#include "host/window/classes.h"
#include "host/window/user.h"

const uint64_t STATUSBAR_ID = 4;
// What the form's procedure answers to redraw its bar's parts (wParam the mask, -1 all).
const uint32_t STATUSBAR_MSG_REFRESH = 2231;

// A status bar child of the form (id 4, at (0, 32), the form's client width, 32 high), painted
// through an off-screen bitmap, its parts set.
QwHwnd statusbar_create(QwHwnd form);
// Two parts (right edges 400 and the end) for a popup form, else three (400, the bar's width
// less 400, the end); every part owner-drawn.
void statusbar_layout(QwHwnd bar);
// Bit i of mask redraws part i (0, 1, 2); nothing for a null or invalid (-1) handle.
void statusbar_invalidate_parts(QwHwnd bar, int64_t mask);
// The text window a form's bar speaks of: control 1 of its container 99, else the form itself
// (a form that is still its own text window).
QwHwnd statusbar_text_window(QwHwnd form);
// WM_DRAWITEM of a part: 0 the status caption, 2 the position, 1 the first of the last-saved-by
// texts (forms 7, 6, 2, 0) of a function, or of the shape texts (forms 15, 7, 5, 1) of another
// object, whose width fits the part, else the last; one line, cut with an ellipsis, transparent,
// in COLOR_BTNTEXT. No text, no drawing.
void statusbar_draw_part(QwHwnd form, const QwDrawItem *d);
// Request 1: the form of the edit window with that id gets a bar when it has none (then
// refreshed); 0: its bar is destroyed. Either way the form is laid out again. Answers the bar
// (0 when removed or the id has no window).
QwHwnd ide_window_show_status(int id, int request);
// Message 2231 with wParam -1 sent to the edit window with that id.
void ide_window_refresh_status(int id);
