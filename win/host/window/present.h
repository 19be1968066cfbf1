// The presenter: qwin's top-level windows shown on an X display, and the user's input on them
// brought back as qwin input (input.h), so procedures and callbacks run as they do in tests.
//
// qwin stays headless underneath: every window keeps drawing into its own surface. Before each
// wait (msgloop.h's wait hook) and whenever the X connection has something to read (a watched
// descriptor of that wait), the presenter makes, moves, retitles and removes one X window per
// visible top-level window (its icons given to the display as _NET_WM_ICON), takes the changed area of each (qw_take_changed) and copies that
// part of its composed picture (qw_compose) into the X window: through a segment of shared
// memory where the server offers one, else through cairo's XCB surface.
// Child windows are never X windows. An Expose is answered from qwin's pixels, not by painting
// again. The windows show the thread's current cursor (cursor.h) as a glyph of the server's
// cursor font.
//
// The setting QUORVA_PRESENTER chooses: "none" or "x11"; without it, x11 when DISPLAY is set.
// The display is opened when the first top-level window is shown, so a session that makes no
// window never connects. A display that cannot be opened, or one that goes away, leaves the
// session headless with one line on standard error; the windows and the workspace stay.
// Everything runs on the thread that opened the display.
//
// Holds: the setting QUORVA_PRESENTER (present_choice, present_start: the display opened with the
// first shown window), one X window per visible top-level window over XCB (present_open,
// present_close), the changed area of the composed picture copied before every wait (present_flush,
// through qw_set_wait_hook): composed straight into a memfd segment shared with the server
// (MIT-SHM) where it offers one, else through cairo's XCB surface, X events as qwin input (keysyms
// to virtual keys and characters, the pointer, focus, configure, the delete request as WM_CLOSE),
// the thread's current cursor shown as a glyph of the server's cursor font (present_cursor_glyph),
// the connection's descriptor in qwin's wait, a lost display left headless with one line;
// present_sync for tests.
#pragma once

#include <cstdint>

#include "host/window/user.h"

enum PresentKind { PRESENT_NONE, PRESENT_X11 };
// The setting's choice (an unknown value is none).
PresentKind present_choice();
// Start-up: when the setting chooses x11, the display opens with the first shown window.
void present_start();
// Opens the display (null: DISPLAY) now and starts presenting; false, with the one line on
// standard error, when it cannot be opened.
bool present_open(const char *display);
// Run once the display is lost (after its one line on standard error): the window program's
// session ends as end of input does. Null for none.
extern void (*present_lost_hook)();
// Removes every X window and closes the display; qwin's windows stay.
void present_close();
bool present_active();
// Brings the display up to date and turns the X events already received into qwin input.
void present_flush();
// A round trip: the server has done everything asked, the events it made are taken, and what
// they asked for (exposed areas) is copied. The only wait a test needs.
void present_sync();
// The X window showing a top-level window, 0 for none.
uint32_t present_x_window(QwHwnd h);
// The cursor font's glyph the windows show for the current cursor (-1: the blank cursor shown
// for none; -2: nothing shown yet or no display).
int present_cursor_glyph();
// The X connection's descriptor, -1 for none (tests break it to play a server that ended).
int present_descriptor();
// Tests: the displays opened from now on get their pixels through cairo's XCB surface even
// where shared memory would serve.
void present_plain_copies(bool on);
