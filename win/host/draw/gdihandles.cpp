// Icons, cursors and metafiles released as the drawing objects they are here (gdihandles.h).
#include "host/draw/gdihandles.h"

bool qw_destroy_icon(QwGdiObj icon) { return qw_delete_object(icon); }
bool qw_destroy_cursor(QwGdiObj cursor) { return qw_delete_object(cursor); }
bool qw_delete_meta_file(QwGdiObj metafile) { return qw_delete_object(metafile); }
