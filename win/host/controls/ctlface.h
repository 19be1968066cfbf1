// The classic faces of qwin's standard controls and of the window scroll bars, drawn through
// qwin's own drawing calls (visual styles off): the colours a control asks of its parent
// (ctlface_colours), the window's font and its line height (ctlface_font, ctlface_line_height), a control's paint begun (ctlface_begin), the raised and sunken button face with a
// default button's frame (ctlface_button), text greyed when disabled (ctlface_text), the check
// box and radio glyphs (ctlface_check_glyph), arrow buttons (ctlface_arrow_button), the scroll
// bar's layout, parts and face (ctlface_scroll_layout, ctlface_scroll_part, ctlface_scroll_bar)
// and the caret of a focused field (ctlface_caret).
//
// Holds: ctlface_colours (WM_CTLCOLOR… asked of the parent), ctlface_default_colours (the default
// procedure's answer), ctlface_font, ctlface_button (raised, sunken, the default frame),
// ctlface_text (embossed grey when disabled), ctlface_check_glyph, ctlface_arrow,
// ctlface_arrow_button, the scroll bar's layout, parts, thumb tracking and face
// (ctlface_scroll_layout, ctlface_scroll_part, ctlface_scroll_track, ctlface_scroll_bar), the
// rows a list's bar request moves to (ctlface_scroll_rows),
// ctlface_caret.
#pragma once

#include <cstdint>
#include <string>

#include "host/draw/gdi.h"
#include "host/window/user.h"

// The colours a control is drawn in: the message (WM_CTLCOLOREDIT and the others of classes.h)
// is sent to the parent with the DC, which sets the text and background colours and answers a
// brush; a parent that answers none leaves the defaults of qw_def_window_proc. Answers the
// brush (never 0); the DC's colours are set.
QwGdiObj ctlface_colours(QwHwnd h, QwHdc dc, uint32_t msg);
// The default procedure's answer to WM_CTLCOLOR…: the system colours of the message's kind set
// in the DC (COLOR_WINDOW behind edits and lists, COLOR_BTNFACE behind the others) and the
// stock brush of that background.
int64_t ctlface_default_colours(uint32_t msg, QwHdc dc);
// Selects the window's font (WM_GETFONT; the DC's own when it has none) into dc.
void ctlface_font(QwHwnd h, QwHdc dc);
// The height of a line in the window's font (tmHeight).
int32_t ctlface_line_height(QwHwnd h);
// A control's paint begun: its colours asked with msg (0: none asked, the DC's defaults), its
// font selected, its client area (put in *client) filled with the brush (put in *brush when
// asked). 0 when there is nothing to paint; the caller ends the paint with ctlface_end (or
// qw_end_paint). With a print DC (WM_PRINT's) that DC is drawn on instead and no paint begins.
QwHdc ctlface_begin(QwHwnd h, QwPaint *ps, QwRect *client, uint32_t msg, QwGdiObj *brush = nullptr, QwHdc print = 0);
void ctlface_end(QwHwnd h, const QwPaint *ps, QwHdc print);
// WM_PRINT of a control model: with PRF_CLIENT its paint routine runs on the given DC, whose
// state is put back after; answers 1.
int64_t ctlface_print(QwHwnd h, QwHdc dc, int64_t flags, void (*paint)(QwHwnd, QwHdc, const void *), const void *model);

// A push button's face over r: the default (or focused) button's one-pixel frame, then raised
// 3-D edges, or sunken ones while pushed; answers the rectangle left for the caption.
QwRect ctlface_button(QwHdc dc, QwRect r, bool pushed, bool framed);
// Text in r with the DrawText format; disabled text is embossed (highlight one pixel right and
// down, then COLOR_GRAYTEXT), enabled text in the DC's text colour.
void ctlface_text(QwHdc dc, const std::u16string &text, QwRect r, uint32_t format, bool enabled);
// The glyph of a check box (13 pixels square: sunken edges, its mark when checked, grey when
// indeterminate) or radio button (a sunken round with a dot when checked), at its top-left.
constexpr int32_t CTLFACE_GLYPH = 13;
void ctlface_check_glyph(QwHdc dc, int32_t x, int32_t y, int32_t state, bool radio, bool pushed, bool enabled);
// The check mark alone, 7 by 7 pixels from (x, y): a check box's, and a checked menu item's.
void ctlface_check_mark(QwHdc dc, int32_t x, int32_t y, QwColor colour);
// A filled arrow pointing up (0), down (1), left (2) or right (3), centred in r.
void ctlface_arrow(QwHdc dc, QwRect r, int direction, bool enabled);
// A raised button (sunken while pressed) with an arrow on it.
void ctlface_arrow_button(QwHdc dc, QwRect r, int direction, bool pressed, bool enabled);

// A scroll bar along r: its arrows as long as the bar is thick (half the length each when it is
// shorter), the track between them and the thumb on it; enabled when the range holds more than
// a page.
struct CtlScrollLayout {
    int32_t along, arrow, thumb_start, thumb_length;
    bool enabled;
};
CtlScrollLayout ctlface_scroll_layout(const QwRect &r, bool vertical, const QwScrollInfo &si);
// The request a press at (along the bar, from its start) makes: SB_LINEUP, SB_LINEDOWN,
// SB_PAGEUP, SB_PAGEDOWN or SB_THUMBPOSITION.
uint32_t ctlface_scroll_part(const CtlScrollLayout &l, int32_t at);
// The position a thumb dragged to at (along the bar) stands for.
int32_t ctlface_scroll_track(const CtlScrollLayout &l, const QwScrollInfo &si, int32_t at);
// The first row shown after a scroll bar's request (WM_VSCROLL's code and thumb position) to a
// list of `rows` rows showing `page` from `top`, not yet kept within the rows; false for a code
// that moves nothing.
bool ctlface_scroll_rows(uint32_t code, int32_t pos, int32_t top, int32_t page, int32_t rows, int32_t *to);
void ctlface_scroll_bar(QwHdc dc, const QwRect &r, bool vertical, const QwScrollInfo &si, bool enabled);

// The caret of a focused field: one pixel wide in the text colour, at x from top to bottom; the
// thread's caret (caret.h) follows it.
void ctlface_caret(QwHwnd h, QwHdc dc, int32_t x, int32_t top, int32_t bottom);
