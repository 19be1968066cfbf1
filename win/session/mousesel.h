// Selecting text with the mouse in the session, editor and tracer windows, and dragging a
// selection to another place, into another session or editor window or onto a GUI object that
// runs the Copy command. While the button is held the window has one of two window procedures
// of this file, and the press handler pumps messages until the release.
//
// Routines: sel_mouse_down (the tracked window's procedure swapped, capture, timer 1010, the pump
// until the release); sel_point_to_text; sel_extend_to and sel_extend_to_position; sel_drop_target;
// sel_drop (the dragged text to the block buffer through sel_get_text, copy or move, DD, MV and DH
// on the windows; the Copy tool through sel_copy_to_clipboard: sel_is_copy_tool, a GUI object whose
// Select runs command 16408, through sel_copy_tool_hook); sel_mouse_up. The four drag cursors are
// loaded at each press and shown through qwin's current cursor.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "host/window/user.h"

const uint64_t SEL_TRACK_TIMER = 1010;   // the tracked window's timer, every 25 ms
const uint32_t SEL_TRACK_TIMER_MS = 25;
const uint32_t SEL_MSG_TRACKING = 2260;  // answered 1 by a window being tracked
const int32_t SEL_COPY_COMMAND = 16408;  // the built-in Copy command ("&Copy")

// Starts a mouse selection (or a drag, for a left press inside the selection) at a client
// point and returns, answering 1, when the button is released.
int sel_mouse_down(QwHwnd window, uint32_t message, QwPoint point, int32_t block);
// A client point to the text position under it (column, line) in *text (when given), the line
// with clamp limited to the window's last line (one past it outside the session); *point
// becomes column and row from the view origin, each at least 0.
void sel_point_to_text(QwHwnd window, QwPoint *point, QwPoint *text, bool clamp);
// Moves the moving end of the window's selection to the text position under a client point;
// the same for a text position.
void sel_extend_to(QwHwnd window, QwPoint point, bool redraw);
void sel_extend_to_position(QwHwnd window, int32_t column, int32_t line, bool redraw);
// The window (or 0) when text can be dropped on it at the screen point: the session, or an
// editor that is not read-only, with the point in its client area.
QwHwnd sel_drop_target(QwHwnd window, QwPoint screen);
// Drops the source window's selected text on the window under the pointer; whether it did.
bool sel_drop(QwHwnd source, QwHwnd under, QwPoint screen);
// Ends tracking (message 0: Escape, nothing dropped or extended).
void sel_mouse_up(QwHwnd window, uint32_t message, int64_t lparam);

// Whether a window is a GUI object whose Select event runs the Copy command (its binding read
// through the object's event bindings); the hook is sel_is_copy_tool unless a test replaces it.
bool sel_is_copy_tool(QwHwnd window);
extern bool (*sel_copy_tool_hook)(QwHwnd window);
// The window being tracked (0: none).
QwHwnd sel_tracked_window();
