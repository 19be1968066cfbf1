// A new APL font or character cell applied to every IDE window: each view's rows and columns
// from its client area, the caret made again, IDE_FONT_CHANGED sent down every IDE window; and
// the small conversions between a text window's pixels and its cells.
//
// Routines: ide_font_changed, ide_cell_size_changed, ide_window_font_refresh,
// ide_view_size_from_client, session_resize_to_client, ide_invalidate_from_column.
#pragma once

#include <cstdint>

#include "host/draw/gdi.h"
#include "host/window/user.h"

// The font (when given) becomes the APL font and the rest of the family is made from it; then
// every view is sized again and told (IDE_FONT_CHANGED, wParam the APL font, lParam the UI font).
void ide_font_changed(QwGdiObj font);
// The cell set directly (the GUI's font on the session), then as ide_font_changed.
void ide_cell_size_changed(int32_t row_height, int32_t char_width);
// Every row's view sized from its client area and repainted (the session's unless its form is
// minimised).
void ide_window_font_refresh();
// A text window's view: columns and rows that fit its client area, when both are non-zero.
void ide_view_size_from_client(QwHwnd text_window);
// The session's rows and columns from its window's client area, unless its form is minimised.
void session_resize_to_client();
// Repaints (without erasing) from the column's left edge less one pixel to the right edge.
void ide_invalidate_from_column(QwHwnd window, int32_t column);
