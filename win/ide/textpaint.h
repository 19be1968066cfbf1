// Painting the rows of the session, edit and trace windows in the APL font's fixed cells: each
// row's image (characters, colour classes, styles, row flags) from the window's row routine,
// background runs, foreground runs in the colour and style of each character, the selection, an
// underline for one colour class, boxes round marked lines and the dimming of pendent and
// suspended lines.
//
// Holds: TextRowImage, the row routines of editors and tracers (text_row_image_editor) and of the
// session (text_row_image_session), text_paint_rows, text_paint_segment, text_paint_bg_runs,
// text_paint_fg_runs, text_out_run, text_char_class, text_dim_colour, text_dim_factors.
#pragma once

#include <cstdint>

#include "editor/status.h"
#include "host/draw/gdi.h"
#include "host/window/user.h"

// Row flags the painter reads (the row paint descriptor's word).
const uint32_t ROW_DOUBLE_BOX = 0x10000, ROW_CLASS_BOX = 0x20000, ROW_BOX_LEFT = 0x80000, ROW_BOX = 0x100000,
               ROW_PENDENT = 0x200000, ROW_BOX_DOTTED = 0x400000, ROW_SUSPENDED = 0x800000;
// Style bytes: drawn in class 150's colours, bold, italic.
const uint8_t TEXT_STYLE_MARKED = 0x04, TEXT_STYLE_BOLD = 0x08, TEXT_STYLE_ITALIC = 0x10;
// Colour classes with a meaning here: the box class, the underlined class, the marked class.
const uint8_t TEXT_CLASS_BOX = 130, TEXT_CLASS_UNDERLINED = 148, TEXT_CLASS_MARKED = 150;
// Run flags of text_paint_fg_runs.
const int TEXT_RUN_KEEP_FONT = 1, TEXT_RUN_OPAQUE = 2, TEXT_RUN_SELECTED = 4;
// The cells one text call draws at most.
const int32_t TEXT_ADVANCE_CELLS = 2048;

// One row as its window's row routine hands it over (valid until its next call).
struct TextRowImage {
    uint8_t foreground[3];  // without per-character foreground classes
    uint8_t background[3];  // without per-character background classes; with them the row box's
    const char32_t *chars;  // the painted part of the row
    uint32_t flags;
    const uint8_t *fg_classes, *bg_classes, *styles;  // each may be null
    int32_t box_width;                                // cells
    const uint8_t (*fg_table)[3], (*bg_table)[3];     // by colour class
    // Editors and tracers: the row's descriptor, for the gutter's row painters (null: none).
    const RowPaintInfo *gutter;
};
// (window, visible row, first column, column count): the row's image, null for none.
typedef const TextRowImage *(*TextRowFn)(QwHwnd window, int32_t row, int32_t first_column, int32_t count);

// The row routines: an edit or trace window's row in the main colour set, the session's row in
// the session set.
const TextRowImage *text_row_image_editor(QwHwnd window, int32_t row, int32_t first_column, int32_t count);
const TextRowImage *text_row_image_session(QwHwnd window, int32_t row, int32_t first_column, int32_t count);

// The rows the paint rectangle touches, in the font selected in the paint's DC.
void text_paint_rows(const QwPaint *ps, QwHwnd window, TextRowFn row_fn);
// One row of cells at (x, y): backgrounds, the characters, the selected cells sel_start to
// sel_end (painted cells) in the highlight colours.
void text_paint_segment(QwHdc dc, const TextRowImage *img, int32_t x, int32_t y, int32_t sel_start, int32_t sel_end,
                        int32_t cells, uint32_t flags);
// The backgrounds: 2 when the whole row has one (set as the DC's background colour, the text
// then drawn opaque), else 0 with each run filled.
int text_paint_bg_runs(QwHdc dc, const TextRowImage *img, int32_t x, int32_t y, int32_t cells, uint32_t flags);
// Cells first to first + count - 1 (x the row's left) in runs of one colour and style.
void text_paint_fg_runs(QwHdc dc, const TextRowImage *img, int32_t x, int32_t y, int32_t first, int32_t count,
                        int32_t cell_width, int32_t row_height, int run_flags, uint32_t flags);
// chars[first .. first + count - 1] drawn one a cell from (x, y), clipped to the cells (opaque
// with ETO_OPAQUE); answers count.
int32_t text_out_run(QwHdc dc, int32_t x, int32_t y, const char32_t *chars, int32_t first, int32_t count,
                     int32_t cell_width, uint32_t options);
// A code point's class bits (the following code point completes a surrogate pair) and its
// UTF-16 units: 1 right to left, 2 non-spacing, 4 a surrogate pair, 8 the pair made from one
// code point, 0x10 a blank control character, 0x20 an unpaired surrogate (drawn as U+FFFD).
const uint32_t TEXT_CH_RTL = 1, TEXT_CH_NONSPACING = 2, TEXT_CH_PAIR = 4, TEXT_CH_ONE_POINT = 8, TEXT_CH_BLANK = 0x10,
               TEXT_CH_UNPAIRED = 0x20;
uint32_t text_char_class(char32_t c, char32_t next, char16_t out[2]);
// The colour dimmed by the row flags: pendent by Editor\PendDim, else suspended by
// Editor\SuspDim (256ths).
QwColor text_dim_colour(uint8_t red, uint8_t green, uint8_t blue, uint32_t flags);
// The two factors as read on first use (a test sets them back to unread with -1).
extern int32_t text_pend_dim, text_susp_dim;
