// Metafile objects: the recording that drawing into one goes to, closed when the metafile is
// needed (shown, copied, printed, destroyed), and played into a DC, on a palette device with a
// palette of its pens' and brushes' colours. The recording's DC is kept in the first word of the
// object's recording state (the record's twelve bytes before the metafile handle), which holds 0
// while nothing is being recorded; the handle is 0 while there is no metafile or it is being
// recorded. metafile_finish is declared with the destroyers (gui/destroy/destroy.h).
//
// Routines: metafile_begin, metafile_finish, metafile_palette, metafile_play.
#pragma once

#include "gui/destroy/destroy.h"
#include "host/draw/gdi.h"
#include "memory/ws.h"

// A recording DC for drawing into the Metafile object (the size of its parent's extent, else of
// the screen):
// the recording already open, or a new one into which its metafile is first replayed (and then
// deleted), so drawing goes on over what was recorded. 0 for anything else or when none can be
// made.
QwHdc metafile_begin(Word index);
// The logical palette of a metafile's colours: black first, then each distinct pen and brush
// colour in the order drawn, at most 256 entries (the caller deletes it; 0 when none).
QwGdiObj metafile_palette(QwGdiObj metafile);
// Plays a metafile into the DC: with more than 16 device colours (a palette device) through a
// logical palette of its distinct pen and brush colours (black first, at most 256 entries),
// selected and realised, once; otherwise as it is. False when it could not be played.
bool metafile_play(QwHdc dc, QwGdiObj metafile);
