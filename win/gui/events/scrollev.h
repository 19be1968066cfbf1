// Scroll requests of containers (WM_HSCROLL and WM_VSCROLL from their own scroll bars or from a
// Scroll or TrackBar child) as the events Scroll (37), VScroll (38), HScroll (39) and, while the
// thumb is dragged, ThumbDrag (440), VThumbDrag (441), HThumbDrag (442). The callback may change
// the scroll code and the position; the bar is then moved here, and the same setter serves the
// default action of a queued scroll event.
//
// Scroll codes: −1/1 a line up/down, −2/2 a page, 0 to a position, −3/3 the minimum/maximum.
//
// Routines: gui_on_scroll, gui_scroll_target, gui_scroll_set, gui_thumb_drag.
#pragma once

#include <cstdint>

#include "host/window/user.h"
#include "memory/util.h"

const int EV_SCROLL_BAR = 37, EV_VSCROLL = 38, EV_HSCROLL = 39, EV_THUMBDRAG = 440, EV_VTHUMBDRAG = 441,
          EV_HTHUMBDRAG = 442;

// One scroll request (message WM_HSCROLL or WM_VSCROLL, its wParam, the scroll bar's window or
// 0 for the container's own bars) to container i: answers 1 when it was taken here (an
// MDIClient's go on to its own procedure).
int gui_on_scroll(Word i, uint32_t message, uint64_t wparam, QwHwnd bar);
// The position a request (SB_…) leads to from the object's current position, clamped to its
// range; a TrackBar answers its Thumb; a request without a target answers 0.
int32_t gui_scroll_target(uint8_t *record, bool vertical, uint32_t request, int32_t position);
// Moves the scroll bar of a window (its own vertical or horizontal one) or of a Scroll or
// TrackBar object (its Thumb) by a scroll code; another code keeps the current position.
void gui_scroll_set(QwHwnd window, int64_t code, int32_t position, bool vertical);
// ThumbDrag-like event with the thumb's position: a Form, Scroll or SubForm runs its callback
// now; a TrackBar queues it unless the same event with the same position is being handled or
// waits already.
void gui_thumb_drag(Word i, int event, int32_t position);
