// The handles that are drawing objects here: an icon or a cursor is its colour bitmap and a
// metafile is the bitmap it was recorded into, so each is released as a drawing object.
#pragma once

#include "host/draw/gdi.h"

bool qw_destroy_icon(QwGdiObj icon);
bool qw_destroy_cursor(QwGdiObj cursor);
bool qw_delete_meta_file(QwGdiObj metafile);
