// Painting the text rows of the session, edit and trace windows in the APL font's fixed cells:
// each row's image comes from the window's row routine; backgrounds, foreground runs in each
// character's colour and style, the selection, the underlined class, row boxes and the dimming
// of pending and suspended lines.
//
// Routines: TextRowImage, text_paint_rows, text_paint_segment, text_paint_bg_runs,
// text_paint_fg_runs, text_out_run, text_char_class, text_dim_colour; the two row routines
// text_session_row (the session's log) and text_window_row (an edit or trace window's lines).
#pragma once

#include <cstdint>

#include "host/draw/gdi.h"
#include "host/window/user.h"

// Row flags.
const uint32_t TRF_DOUBLE_BOX = 0x10000, TRF_CLASS_BOX = 0x20000, TRF_BOX_LEFT = 0x80000, TRF_ROW_BOX = 0x100000,
               TRF_PENDING = 0x200000, TRF_DOTTED_BOX = 0x400000, TRF_SUSPENDED = 0x800000;
// Style bytes.
const uint8_t TRS_MARKED = 0x04, TRS_BOLD = 0x08, TRS_ITALIC = 0x10;
// Run flags of text_paint_fg_runs.
const int TRR_KEEP_FONT = 1, TRR_OPAQUE = 2, TRR_SELECTED = 4;
const int TEXT_ROW_CELLS = 2048;

// One row as its window's row routine gives it (valid until the next call).
struct TextRowImage {
    uint8_t fg[3], bg[3];     // default colours (bg also the row box's colour with classes)
    const char32_t *chars;    // the painted columns
    uint32_t flags;
    const uint8_t *fg_classes, *bg_classes, *styles;  // per character; may be null
    int32_t box_width;        // in characters
    const uint8_t (*fg_table)[3], (*bg_table)[3];     // by colour class
    int32_t line;             // the buffer line, -1 beyond the text
};
typedef TextRowImage *(*TextRowFn)(QwHwnd window, int32_t row, int32_t first_column, int32_t count);

// Paints the rows the paint rectangle touches; session marks the session window (no partial
// last cell, no gutter).
void text_paint_rows(const QwPaint *ps, QwHwnd window, TextRowFn rows, bool session);
void text_paint_segment(QwHdc dc, const TextRowImage *image, int32_t x, int32_t y, int32_t sel_start, int32_t sel_end,
                        int32_t cells, uint32_t flags);
int text_paint_bg_runs(QwHdc dc, const TextRowImage *image, int32_t x, int32_t y, int32_t cells, uint32_t flags);
void text_paint_fg_runs(QwHdc dc, const TextRowImage *image, int32_t x, int32_t y, int32_t first, int32_t cells,
                        int32_t cell_width, int32_t row_height, int run_flags, uint32_t flags);
int32_t text_out_run(QwHdc dc, int32_t x, int32_t y, const char32_t *chars, int32_t first, int32_t count,
                     int32_t cell_width, uint32_t options);
// Class bits of a character (with the one after it): 1 right to left, 2 non-spacing, 4 a
// surrogate pair in the text, 8 a pair made from one code point, 0x10 a blank control
// character; out takes the one or two UTF-16 units.
int text_char_class(char32_t c, char32_t next, char16_t out[2]);
QwColor text_dim_colour(uint8_t red, uint8_t green, uint8_t blue, uint32_t flags);

TextRowImage *text_session_row(QwHwnd window, int32_t row, int32_t first_column, int32_t count);
TextRowImage *text_window_row(QwHwnd window, int32_t row, int32_t first_column, int32_t count);
