// What graphical objects are drawn on and the pictures drawn into rectangles: the device context
// of each drawing target (a window, a Bitmap, a Printer, a Metafile), the context that measures
// for a Metafile (which cannot measure), a picture object (Bitmap, Icon, Metafile) drawn into a
// rectangle, regions and window backgrounds filled with a picture, and the pattern brush through
// which an 8 by 8 Bitmap fills shapes.
//
// Picture modes (the low four bits of a mode word, as picdraw.h's options): 0 at the rectangle's
// corner at natural size, 1 tiled, 2 stretched, 3 centred; bit 0x40 a drag image (pictures draw
// nothing), bit 0x80 a window background (the brush under transparent parts).
//
// Routines: gui_object_dc, gui_release_object_dc, grafx_resolve_dc, grafx_resolve_release,
// grafx_draw_picture, grafx_fill_region_picture, grafx_picture_needs_clip, grafx_pattern_brush,
// grafx_select_pattern, grafx_picture_object, grafx_picture_bitmap, grafx_fill_background.
#pragma once

#include <cstdint>

#include "controls/pictures/picdraw.h"
#include "gui/grafx/model.h"
#include "host/draw/dc.h"
#include "host/window/user.h"
#include "memory/ws.h"

// A device context to draw or measure for an object: the screen's for index 0 and other kinds;
// its window's for a window object; for a Bitmap a new memory DC compatible with the screen with
// the shared 1 by 1 measuring bitmap selected (made on the first request); a Printer's open DC,
// else a new one; a Metafile's recording DC (the recording started when none is open). Null for
// any other graphical object.
QwHdc gui_object_dc(Word index);
// Gives back what gui_object_dc gave: a window's DC released; a Bitmap's memory DC deleted, and
// for any graphical object the shared measuring bitmap deleted when it exists; a Printer's DC
// deleted unless it is the Printer's own; nothing for a Metafile; the screen's DC released.
void gui_release_object_dc(Word index, QwHdc dc);
// The shared measuring bitmap, 0 while there is none (for tests).
QwGdiObj grafx_measuring_bitmap();
// For a Metafile the DC of its nearest ancestor that is not a Metafile (through gui_object_dc),
// for anything else dc itself; grafx_resolve_release gives that ancestor's DC back.
QwHdc grafx_resolve_dc(Word index, QwHdc dc);
void grafx_resolve_release(Word index, QwHdc dc);
// Draws the picture object into rect in the mode word's mode: a Bitmap through picdraw (its
// MaskCol the transparent colour, over the brush; the printing variant without a brush when
// to_printer), the rectangle filled with the brush when nothing could be drawn; an Icon over
// the brush; a Metafile's recording finished and played into the rectangle over the brush.
// False when the picture has no handle (or is of no picture class): the brush then fills the
// rectangle.
bool grafx_draw_picture(QwHdc dc, const QwRect *rect, Word picture, uint32_t mode, QwGdiObj brush, bool to_printer);
// Fills the region of the pass's DC with the fill's picture tiled over the region's box (the DC
// saved and put back); nothing without a DC, a region or a picture.
void grafx_fill_region_picture(QwGdiObj region, FillItem fill);
// Whether the fill's picture must be painted through a clip region: false only for an 8 by 8
// Bitmap without a MaskCol (which becomes a pattern brush) and for a fill without a picture.
bool grafx_picture_needs_clip(FillItem fill);
// With make: a DIB pattern brush of the packed DIB bits, its first two table colours into
// *first and *second (when both are given), its palette made (with the screen's DC when dc is
// null) and selected and realised into dc. Without make: the previous palette selected back,
// the palette and the brush deleted. Answers the brush (0 without make or when none was made).
QwGdiObj grafx_pattern_brush(QwHdc dc, QwGlobal bits, QwColor *first, QwColor *second, bool make);
// On the pass's DC: make 1 selects the pattern brush of the picture's bits with NULL_PEN, the
// text colour its first table colour and the background its second; make 0 puts the brush,
// pen, colours and palette back and deletes what was made. Nothing without a DC, nor twice.
void grafx_select_pattern(bool make, Word picture);
// The Bitmap, Icon or Metafile a window object's Picture names, else 0.
Word grafx_picture_object(Word index);
// A new device bitmap of the bits of the Bitmap a window object's Picture names (the caller
// deletes it), else 0.
QwGdiObj grafx_picture_bitmap(Word index);
// Paints a window object's background into rect (null: its client rectangle): its Picture in
// its picture mode over the brush (a stretched picture, and an Icon at the corner or centred,
// always over the whole client rectangle; a StatusField keeps rect), else the brush.
void grafx_fill_background(Word index, QwHdc dc, QwGdiObj brush, const QwRect *rect);
