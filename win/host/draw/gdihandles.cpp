// Icons and cursors released (gdihandles.h): an icon or cursor with both its bitmaps (icon.h);
// metafiles are freed in metafile.cpp.
#include "host/draw/gdihandles.h"

#include "host/draw/icon.h"
#include "host/window/cursor.h"

bool qw_destroy_icon(QwGdiObj icon) { return icon_free(icon); }
// The shapes of cursor.h are shared and stay.
bool qw_destroy_cursor(QwGdiObj cursor) {
    return qw_cursor_is_shape(cursor) ? qw_cursor_name(cursor) != nullptr : icon_free(cursor);
}
