// The session text window: its procedure and scroll bars, and the services that live with it:
// the Pause key, the current-object timer, link tracking, the context menu, status hints, the
// busy cursor, the double-click test of a press, whether a text window's form is maximised or
// docked, and scrolling by whole cells.
//
// Holds: session_wnd_proc, session_scroll_bars, session_pause, current_object_schedule,
// url_highlight_track, url_click_open, session_context_menu, ime_place_composition,
// status_hint_set, status_show_progress, session_restore_caret, sel_collapse; busy_cursor,
// busy_cursor_depth, session_last_press, session_is_double_click, window_is_docked_or_zoomed;
// text_on_scroll, text_scroll_columns.
#pragma once

#include <cstdint>
#include <string>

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

// ---- The session text window ----

// Messages of the session text window: 2246 refresh the threads list (wParam 0) or the editor
// frame (1), 2251 refresh the keyboard state, 2261 read the remote link's wake-up socket.
const uint32_t SESSION_REFRESH_LISTS = 2246, SESSION_KEYBOARD_STATE = 2251, SESSION_REMOTE_WAKE = 2261;
// The class procedure of QuorvaSession.
int64_t session_wnd_proc(QwHwnd h, uint32_t msg, uint64_t wp, int64_t lp);
// The session's scroll bars from its lines and rows, its widest line and columns (message 2206).
void session_scroll_bars(QwHwnd h);

// The Pause key: toggles the frozen display (the caret gone, "PAUSE" blinking in red in the
// pause status fields, timer 1000 every 400 ms; messages pumped until the next Pause).
const uint64_t PAUSE_TIMER = 1000;
const int SF_PAUSE = 36;
extern int32_t session_paused;
void session_pause();

// The current-object timer (1003): restarted with KeyboardInputDelay milliseconds (on 1) or
// stopped (on 0); off for good once NoCurrentObject is a non-zero number or in a runtime. When
// it fires the name under the cursor is looked up once. The settings as read (-1 unread) and the
// look-ups made.
const uint64_t CURRENT_OBJECT_TIMER = 1003;
void current_object_schedule(int on);
extern int32_t current_object_tracking, current_object_delay;
extern uint32_t current_object_lookups;

// Links under the pointer (URLHighlight, default 1; 0 tracks nothing): the link under the packed
// position underlined by inverting a line just above its cells' bottom, erased when the pointer
// leaves it; Ctrl with the left button opens it.
void url_highlight_track(QwHwnd window, int64_t packed);
// A left press with the keys' flags: true when it opened the remembered link.
bool url_click_open(QwHwnd window, uint64_t keys, int64_t packed);
// The link being tracked: its window, cells' rectangle and text (empty when none).
struct LinkTrack {
    QwHwnd window;
    QwRect rect;
    std::u32string text;
};
extern LinkTrack url_track;
extern int32_t url_highlight_setting;

// The session's context menu: -PREVIEW shows "PreviewPopup" at the pointer; else the session
// object's popup menu at the caret, half a cell below it, its command sent to the main window.
// 1 when a menu was shown.
int session_context_menu(QwHwnd main_window, QwHwnd text);
// Input methods do not exist here: nothing to place.
void ime_place_composition(QwHwnd window);

// Status texts of the session: a hint (null: empty) as the current object's text; "Copying " or
// "Loading " and the name (at most 255 characters; no name: empty), every child repainted.
void status_hint_set(const char16_t *text);
void status_show_progress(const char32_t *name, bool copying);
extern char32_t status_hint_first;
// The session window made the current IDE window again with its caret, when it is current.
void session_restore_caret();
// An empty selection collapsed to the window's cursor, its mode cleared; the window's row.
int sel_collapse(QwHwnd window);
