// Rows of edit and trace windows: the render block one row is built into (gutter cells then
// the visible part of the line's text, a colour class per cell, attribute bytes and a row class
// that selects the background), and the text of a line by window.
//
// Routines: jedit_render_row (row classes 252-255, the window class byte jedit_status_class),
// jedit_build_row, put_decimal, jedit_row_text, jwm_line_text_by_hwnd.
#pragma once

#include <cstdint>

#include "editor/editrec.h"

const int RENDER_CELLS = 2048;
// Row classes: a tracer's frame suspended, running (or a line outside the traced block), the
// blank class, a highlighted line.
const uint8_t ROW_TRACE_SUSPENDED = 252, ROW_TRACE_RUNNING = 253, ROW_BLANK = 254, ROW_HIGHLIGHT = 255;
const uint8_t CLASS_PLAIN = 67;  // a character that is not coloured

// One process-wide block, valid until the next row is rendered. The second class array lies
// 2048 bytes after the first.
struct RenderBlock {
    uint8_t row_class;
    char32_t cells[RENDER_CELLS];
    uint8_t classes[RENDER_CELLS];
    uint8_t second[RENDER_CELLS];
    uint8_t attrs[RENDER_CELLS];
    int32_t text_length;  // of the line (0 beyond the text)
    int32_t width;        // cells filled
    int32_t line;         // the buffer line, -1 beyond the text
};
extern RenderBlock jedit_render_block;

// Type 1 a tracer, 2 an editor. Width: the larger of it and the view columns, at most 2048.
RenderBlock *jedit_render_row(EditWindowRef *ref, int row, int type, int width);
// Fills the gutter and text cells of a line; answers the cells filled (at most room).
int jedit_build_row(EditWindowRef *ref, const char32_t *text, int length, const uint8_t *colours,
                    char32_t *cells, uint8_t *classes, uint8_t *attrs, int left, int line, int room);
// The decimal digits of n from cells on; the cell after the last.
char32_t *put_decimal(int64_t n, char32_t *cells);
// Characters start..min(end, length) - 1 of the line and their colour classes (67 when not
// coloured); 0 at or beyond the line count.
int jedit_row_text(EditWindowRef *ref, int line, char32_t *text, uint8_t *colours, int start, int end);
// The line's length; up to max characters copied (system error 91 for a handle without a row).
int jwm_line_text_by_hwnd(int32_t hwnd, int line, char32_t *buffer, int max);
// The window class byte of a record: by object kind and read-only flags.
uint8_t jedit_status_class(const Word *rec);
