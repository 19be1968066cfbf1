// The session text window's small services: the busy cursor's depth, the double-click test of
// a press and whether a text window's form is maximised or docked.
//
// Holds: busy_cursor, busy_cursor_depth, session_last_press, session_is_double_click,
// window_is_docked_or_zoomed; text_on_scroll, text_scroll_columns.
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

// ---- Scrolling by whole cells ----

// The recompute-the-scroll-bars message posted when a scroll ends.
const uint32_t MSG_SESSION_SCROLL_BARS = 2206;
// A text window's line-step routine: (0, -1 or 1) a line or column, (1, -1 or 1) a page, (2, 0
// top or 1 bottom), (3, position); 0 nothing moved, 1 or -1 moved by one, else moved further.
typedef int (*TextStepFn)(int kind, int32_t arg);
// A scroll-bar message's code (low word; the high word the thumb's position) through the step
// routine, the window shifted or repainted to match (the left gutter of an edit window never
// moves); the current row repainted and, with the focus, the caret placed.
void text_on_scroll(QwHwnd window, uint64_t code, TextStepFn step, bool vertical);
// The text right of the gutter scrolled by columns cells (or, with repaint_only, repainted),
// the strip uncovered invalidated: one column at the left, columns + 1 at the right.
void text_scroll_columns(QwHwnd window, int32_t columns, bool repaint_only);

// ---- The session text window's procedure ----

// The class procedure of the session text window: keys through the keyboard pre-filter, the log
// and input line painted in cells, the session's size following the window's.
int64_t session_wnd_proc(QwHwnd h, uint32_t msg, uint64_t wp, int64_t lp);
