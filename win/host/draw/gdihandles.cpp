// Icons, cursors and metafiles released as the drawing objects they are here (gdihandles.h).
#include "host/draw/gdihandles.h"

#include "host/window/cursor.h"

bool qw_destroy_icon(QwGdiObj icon) { return qw_delete_object(icon); }
// The shapes of cursor.h are shared and stay.
bool qw_destroy_cursor(QwGdiObj cursor) {
    return qw_cursor_is_shape(cursor) ? qw_cursor_name(cursor) != nullptr : qw_delete_object(cursor);
}
bool qw_delete_meta_file(QwGdiObj metafile) { return qw_delete_object(metafile); }
