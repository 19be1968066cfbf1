// qwin's metafiles: a metafile is the 32-bit bitmap it was recorded into. Recording draws into a
// memory DC over a bitmap of the size asked whose pixels start transparent (alpha 0), so that
// playing it (an AlphaBlend by the pixels' own alpha) lays only what was drawn over the target;
// the bitmap's display list is the metafile's records, walked for the pens' and brushes'
// colours. qw_delete_meta_file (gdihandles.h) deletes it.
//
// Routines: qw_create_meta_file, qw_close_meta_file, qw_play_meta_file, qw_meta_file_colours.
#pragma once

#include <cstdint>
#include <vector>

#include "host/draw/gdi.h"

// A recording DC of width × height pixels (0 when it cannot be made).
QwHdc qw_create_meta_file(int32_t width, int32_t height);
// Ends the recording: the DC goes, its bitmap is the metafile (0 for a DC that records none).
QwGdiObj qw_close_meta_file(QwHdc dc);
// Plays the metafile into dc at (0, 0) in its own size; false for anything that is no metafile.
bool qw_play_meta_file(QwHdc dc, QwGdiObj metafile);
// The colours of the pens and brushes its shapes were drawn with, in the order of the records
// (each shape's pen, then its brush; a null pen or brush gives none), as COLORREFs.
std::vector<QwColor> qw_meta_file_colours(QwGdiObj metafile);
