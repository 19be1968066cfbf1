// Drawing a Bitmap's or an Icon's picture into a rectangle of a DC (device pixels: left, top,
// right, bottom), for the graphics that show pictures (a Form's Picture, an Image, buttons).
//
// Options (a 32-bit word): bits 0-3 the style, 0 normal (natural size at the top left), 1 tile
// (from the multiples of the picture's size at or before the rectangle's left and top, which
// the tiling moves there), 2 scale (stretched over the rectangle), 3 centre; styles 4 to 15
// and bit 6 (0x40) draw nothing and count as done; bit 7 (0x80) fills the rectangle with the
// brush first (Bitmaps on the screen). A Bitmap's MaskCol (a ColorSpec: mode byte, then red,
// green and blue) names its transparent colour: mode 0 none, 1 the given colour, 2 colour
// value 1 for a 32-bit picture and black otherwise, any other mode the system colour of the
// mode's one's complement.
#pragma once

#include <cstdint>

#include "host/draw/gdi.h"
#include "host/window/clipboard.h"

const uint32_t PIC_DRAW_STYLE = 0xF, PIC_DRAW_NOTHING = 0x40, PIC_DRAW_FILL = 0x80;
enum PicDrawStyle { PIC_NORMAL = 0, PIC_TILE = 1, PIC_SCALE = 2, PIC_CENTRE = 3 };

// An icon (filled with the brush first when one is given); answers 1.
int pic_draw_icon(QwHdc dc, QwRect *rect, QwGdiObj icon, uint32_t options, QwGdiObj brush);
// A DIB on the screen, transparent where it has the MaskCol's colour; 1 when drawn, 0 when
// nothing could be (no DC, a picture of no size, no bitmap made).
int pic_draw_bitmap(QwHdc dc, QwRect *rect, QwGlobal dib, uint32_t options, QwGdiObj brush, uint32_t mask_col);
// A DIB on a Printer: drawn device-independently (normal and scale both stretch the whole
// picture over the rectangle), no background filled and no transparent colour; 1 or 0.
int pic_draw_bitmap_print(QwHdc dc, QwRect *rect, QwGlobal dib, uint32_t options, uint32_t mask_col);
// The transparent colour a MaskCol gives a picture (32-bit or not); CLR_INVALID for none.
QwColor pic_mask_colour(uint32_t mask_col, bool is32);
