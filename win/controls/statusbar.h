// The StatusBar's painting (statusbar.cpp): the bar drawn in one pass through a memory bitmap,
// the background pass that gives each StatusField its own colour, one field's frame, caption and
// text, the clipping that keeps graphics off the fields, a field's caption width, and the size
// grip: whether a bar shows one, whether a point lies on it, and the press that sizes the form.
//
// A StatusField is no window: it is an area of its bar (its pixel rectangle in the record). A
// field is drawn when it is visible, its hidden-state bits (flag bits 25 and 26) are clear and
// its rectangle is not empty.
#pragma once

#include <cstdint>

#include "host/draw/gdi.h"
#include "host/window/user.h"
#include "memory/ws.h"

// The private message that asks a bar to erase a memory DC (wParam) over a rectangle (lParam).
const uint32_t SBAR_MSG_ERASE = 2165;
// Flag bits 25 and 26 of a StatusField: either set, the field is not drawn.
const uint32_t SF_HIDDEN_BITS = 0x6000000;

// The bar's WM_PAINT: validated at once, drawn in a memory bitmap of its client size (the STATUS
// theme's background, else SBAR_MSG_ERASE; the fields; the size grip), Expose raised with (top,
// left, height, width) for a non-empty client area, the bitmap copied to the window, and the
// window under property 36, if any, invalidated.
void sbar_paint(Word bar);
// Every field of the bar's object drawn with sfield_paint, the background mode transparent
// meanwhile. Answers 1.
int sbar_paint_fields(QwHdc dc, QwHwnd bar);
// One field: with a Border, the STATUS theme's pane, else its EdgeStyle edge of width 1 (None: a
// one-pixel COLOR_WINDOWFRAME outline); then, 2 pixels in, its Caption and then its Text on one
// line, vertically centred, from the left, in the field's font and FCol (else the bar's FCol,
// else the default). The DC's font and text colour are put back. Answers 1.
int sfield_paint(Word field, QwHdc dc);
// The background pass in rect: each drawn field with an RGB or system BCol filled with it, then
// the rest of the bar in the bar's own brush. A field whose BCol is not set (or an empty colour)
// shows the bar's background. The DC is left as it was.
void sbar_paint_background(Word bar, QwHdc dc, const QwRect *rect);
// Selects as clipping region the bar's client area less every drawn field grown by its edge.
void sbar_clip_fields(Word bar, QwHdc dc);
// The width in pixels of the field's Caption in its font; 0 for an empty caption.
int32_t sfield_caption_width(Word field);
// 1 when the bar shows a size grip: its parent is Sizeable, not maximised and no CoolBand, and
// its client area is more than 14 pixels each way; the client rectangle then into *rect (when
// given). 0 otherwise, *rect left alone.
int sbar_grip_area(Word bar, QwRect *rect);
// 1 when a point of the bar's client area lies on its grip: less than 12 pixels from the right
// and from the bottom (no lower bound: a point beyond the edge counts too).
int sbar_on_grip(Word bar, int32_t x, int32_t y);
// A left-button press on the bar (lParam as WM_LBUTTONDOWN gives it): on the grip, WM_SYSCOMMAND
// SC_SIZE + WMSZ_BOTTOMRIGHT (61448) with that lParam to the parent of the bar's window, and 1.
int sbar_press(Word bar, int64_t lp);
