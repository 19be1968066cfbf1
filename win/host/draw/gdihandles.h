// Releasing the handles that are drawing objects here: an icon or a cursor (icon.h) goes with
// its colour and mask bitmaps, a metafile with its records and the bitmap it was recorded into
// (metafile.h, which defines it; the shared cursor shapes of cursor.h stay).
//
// Holds: releasing icons and cursors (with both their bitmaps) and metafiles (qw_destroy_icon,
// qw_destroy_cursor, qw_delete_meta_file).
#pragma once

#include "host/draw/gdi.h"

bool qw_destroy_icon(QwGdiObj icon);
bool qw_destroy_cursor(QwGdiObj cursor);
bool qw_delete_meta_file(QwGdiObj metafile);
