// The session text window's small services: the busy cursor's depth, the double-click test of
// a press and whether a text window's form is maximised or docked.
//
// Holds: busy_cursor, busy_cursor_depth, session_last_press, session_is_double_click,
// window_is_docked_or_zoomed.
#pragma once

#include <cstdint>

#include "host/window/user.h"

// -1 resets the depth to 0, 1 pushes, 0 pops (never below 0): the hourglass while the depth is
// above 0, else the arrow.
void busy_cursor(int request);
extern int32_t busy_cursor_depth;

// The last left-button press in the session window (client position) and the message time of
// the last double click.
struct SessionPress {
    int32_t x, y;
    uint64_t double_click_time;
};
extern SessionPress session_last_press;
// Whether a press at the packed position (x low word, y high word) at time now completes a double
// click: within 4 pixels of the last press both ways, sooner than the double-click time after the
// last double click.
bool session_is_double_click(int64_t packed, uint64_t now);
// 1 when the text window's form is maximised or is a child window with a parent.
int window_is_docked_or_zoomed(QwHwnd text_window);
