// qwin's text output and measuring in the DC's font (font.h): GetTextExtentPoint32W,
// GetTabbedTextExtentW, TextOutW, ExtTextOutW, DrawTextW and GrayStringW.
//
// Every text call that draws leaves one QW_DRAW_TEXT record per run (a DrawTextW line is a run)
// with the font it used, its colours, background mode, alignment, reference point and string,
// and paints at once under the DC's clip. A run is laid out along its baseline from its
// reference point and turned by the font's escapement (tenths of a degree counter-clockwise)
// round that point; its pixels are sampled nearest-neighbour, so quarter turns are exact. In
// OPAQUE mode the run's cell is filled with the background colour first. Text past 32767
// units is measured and drawn up to that length. DrawTextW lays its lines out unturned.
//
// Holds: qw_get_text_extent_point32, qw_get_tabbed_text_extent, qw_text_out, qw_ext_text_out
// (alignment, escapement, opaque and clipped rectangles), qw_draw_text (lines, word breaks,
// placement, prefixes, end ellipsis, DT_CALCRECT), qw_gray_string; each run a QW_DRAW_TEXT record.
#pragma once

#include <cstdint>

#include "host/draw/gdi.h"

const int32_t TEXT_MAX_UNITS = 32767;

struct QwSize {
    int32_t cx, cy;
};
// The width and height of the first n units of s; false for a stale DC or n < 0.
bool qw_get_text_extent_point32(QwHdc dc, const char16_t *s, int32_t n, QwSize *size);
// As above, tabs moving to the next stop: none given, every 8 average widths; one, every
// tabs[0] pixels; more, at those positions (past the last one a tab is a blank). Answers the
// height in the high 16 bits and the width in the low 16 bits, 0 on failure.
uint32_t qw_get_tabbed_text_extent(QwHdc dc, const char16_t *s, int32_t n, int32_t ntabs, const int32_t *tabs);

constexpr uint32_t TA_NOUPDATECP = 0, TA_UPDATECP = 1, TA_LEFT = 0, TA_RIGHT = 2, TA_CENTER = 6, TA_TOP = 0,
    TA_BOTTOM = 8, TA_BASELINE = 24;
constexpr uint32_t ETO_OPAQUE = 0x2, ETO_CLIPPED = 0x4;
// The text's reference point at (x, y) as the DC's text alignment says: TA_LEFT, TA_CENTER or
// TA_RIGHT along the run; TA_TOP (the cell's top), TA_BASELINE (tmAscent below it) or
// TA_BOTTOM (the cell's bottom). TA_UPDATECP is not kept: (x, y) always places the run.
bool qw_text_out(QwHdc dc, int32_t x, int32_t y, const char16_t *s, int32_t n);
// ETO_OPAQUE fills r with the background colour first, ETO_CLIPPED clips the text to r; dx
// (when given) holds the advance of each unit.
bool qw_ext_text_out(QwHdc dc, int32_t x, int32_t y, uint32_t options, const QwRect *r, const char16_t *s, int32_t n,
                     const int32_t *dx);

constexpr uint32_t DT_TOP = 0x0, DT_LEFT = 0x0, DT_CENTER = 0x1, DT_RIGHT = 0x2, DT_VCENTER = 0x4, DT_BOTTOM = 0x8,
    DT_WORDBREAK = 0x10, DT_SINGLELINE = 0x20, DT_EXPANDTABS = 0x40, DT_NOCLIP = 0x100, DT_EXTERNALLEADING = 0x200,
    DT_CALCRECT = 0x400, DT_NOPREFIX = 0x800, DT_EDITCONTROL = 0x2000, DT_END_ELLIPSIS = 0x8000;
// Draws n units of s (n < 0: up to the 0) in r. Lines end at CR LF, CR or LF, unless
// DT_SINGLELINE (CR and LF then take no width and are not drawn); DT_WORDBREAK breaks at
// blanks before a word would pass the right edge (the blanks at a break are dropped).
// DT_CENTER and DT_RIGHT place each line, DT_VCENTER and DT_BOTTOM a single line, dividing
// towards the top left. Without DT_NOPREFIX "&&" is one "&", "&x" underlines x and "&" takes no
// width. DT_END_ELLIPSIS cuts a line that is too wide so that it and "..." fit; DT_EXPANDTABS
// sets tab stops every 8 average widths; the text is clipped to r unless DT_NOCLIP.
// DT_EDITCONTROL (a multi-line edit's layout) lays out as without it.
// DT_CALCRECT draws nothing and sets r's right and bottom to the text's extent. Answers the
// text's height (with DT_VCENTER or DT_BOTTOM, from r's top to the text's bottom); 0 for a
// stale DC or a rectangle with right < left or bottom < top, which draws nothing.
int32_t qw_draw_text(QwHdc dc, const char16_t *s, int32_t n, QwRect *r, uint32_t format);

// GrayStringW: runs proc (or, without one, TextOutW of data as the text) into a white
// monochrome memory DC of cx by cy holding the DC's font, then paints every other inked
// pixel ((x + y) even from the corner) at (x, y) in the brush's colour (brush 0: the text
// colour). Without proc, count 0 measures to the 0 and cx or cy 0 takes the text's extent.
// The runs drawn go on the DC's list marked gray, moved to the position. False when proc
// answers false (nothing is painted), for a stale DC or a size below 1.
typedef bool (*QwGrayProc)(QwHdc dc, int64_t data, int32_t count);
bool qw_gray_string(QwHdc dc, QwGdiObj brush, QwGrayProc proc, int64_t data, int32_t count, int32_t x, int32_t y,
                    int32_t cx, int32_t cy);
