// The strips of four arrow buttons that a ToolBar, StatusBar or TabBar whose HScroll (VScroll)
// is -2 shows in its non-client area when its children do not fit, and the scrolling of the
// children they drive. Window key 37 (38) is nonzero while the horizontal (vertical) strip is
// shown; the scroll state of both directions lives in the bar's property block
// (gui_bar_strip_state). Buttons: 0 jump back, 1 step back, 2 step forward, 3 jump forward.
//
// Routines: nc_strip_update (shown only on overflow, the range measured from the unscrolled
// children), nc_strip_set; geometry (nc_strip_border, nc_strip_extent, nc_strip_rect,
// nc_strip_button_rect); nc_strip_hit; nc_strip_press with the auto-repeat (timer 1004 every 150
// ms, capture, a subclass put back); nc_strip_paint and strip_arrows_draw; nc_strip_scroll;
// nc_strip_message (the bars' share of the form procedure: WM_NCCALCSIZE, WM_NCPAINT, WM_NCHITTEST,
// WM_NCLBUTTONDOWN, the strips' WM_HSCROLL and WM_VSCROLL).
#pragma once

#include <cstdint>

#include "host/draw/gdi.h"
#include "host/window/user.h"
#include "memory/ws.h"

const uint64_t NC_REPEAT_TIMER = 1004;  // the auto-repeat's timer id
const uint32_t NC_REPEAT_MS = 150;
const int32_t NC_STRIP_LONG = 65, NC_STRIP_SHORT = 17, NC_STRIP_BUTTON = 16;

// Whether the object is a bar that wants a strip: bit 0 horizontal, bit 1 vertical.
int nc_strip_wanted(Word index);
// Whether the strip of that direction (0 horizontal, 1 vertical) is shown.
int nc_strip_shown(Word index, int vertical);
// The border inside a bar's window around a strip: 0 for EdgeStyle 0 or 6 (2 too, the bar not
// being a Group), else 1.
int nc_strip_border(Word index);
// The pixels a shown strip adds to the bar's non-client size across it (65 and the border on
// both sides); 0 for a window of no object.
int32_t nc_strip_extent(QwHwnd window);
// A strip's rectangle and its buttons' in window coordinates.
QwRect nc_strip_rect(Word index, QwHwnd window, int vertical);
QwRect nc_strip_button_rect(Word index, QwHwnd window, int vertical, int button);
// Sets the shown switch of a direction; the frame is recalculated when it changes. Answers the
// previous state.
int nc_strip_set(Word index, int vertical, int show);
// Measures the children against the client area and shows or hides both strips, keeping the
// scroll state up to date.
void nc_strip_update(Word index);
// Whether a screen point lies on a shown strip.
int nc_strip_hit(Word index, QwHwnd window, QwPoint screen);
// A press at a screen point: 1 when it is on a button. With hit_only the button is only drawn
// hot; otherwise the scroll message is sent and repeated while the button is held.
int nc_strip_press(Word index, QwHwnd window, QwPoint screen, int hit_only);
// Paints the shown strips on the window DC.
void nc_strip_paint(QwHdc dc, Word index);
// Scrolls the children: type -2 to the start, -1 back a step, 1 on a step, 2 to the end.
void nc_strip_scroll(Word index, QwHwnd window, int vertical, int type);
// Moves a bar's child windows by (dx, dy), their pixels with them, and its scroll positions
// along (a position counts from 1 at the start).
void nc_strip_shift(Word index, int32_t dx, int32_t dy);
// The bar window procedure's share: the non-client size, painting, hit test, presses and the
// strips' scroll messages; a new size measures the children again (and is passed on). 1 and *answer set when the message was taken.
int nc_strip_message(Word index, QwHwnd window, uint32_t msg, uint64_t wp, int64_t lp, int64_t *answer);

// The four arrow buttons of a strip: states 0 normal, 1 hot, 2 pressed; greyed when disabled.
void strip_arrows_draw(QwHdc dc, const QwRect *buttons, const int *states, int vertical, int enabled);
