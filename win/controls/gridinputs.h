// Grid cells painted as their input controls (gridinputs.cpp): a cell whose column or cell has a
// Button, Combo, ComboEx, Spinner, TrackBar or DateTimePicker as its input, and that is not the
// current cell, is drawn to look like that control without a window of its own. The Grid's cell
// painter chooses the routine by the input's class and fills a GridCellDraw. The TrackBar and
// the DateTimePicker lend their own window: it is given the cell's value and size, printed into
// the cell (WM_PRINT) without repainting on screen, and put back as it was.
//
// Routines: cell_draw_button, cell_draw_combo, cell_draw_combo_arrow, cell_draw_spinner,
// cell_draw_spin_arrow, cell_draw_trackbar, cell_draw_date_time, cell_date_time_text,
// cell_print_children.
#pragma once

#include <cstdint>

#include "host/draw/gdi.h"
#include "host/window/user.h"
#include "memory/ws.h"

// What the Grid knows of a cell and its input.
struct GridCellDraw {
    Word input;            // the input object
    Word picture;          // a Bitmap, Icon or Metafile object (0: none)
    bool from_btnpix;      // the picture is an item of the Button's BtnPix
    int32_t checked;       // the cell value: a truth value (Button) or the number (Spinner, TrackBar)
    int style;             // the Button's style byte (0 Push, 1 Toggle, 2 Check, 3 Radio, others)
    bool enabled;          // the input's Active
    bool tristate;         // bit 0 of the Button's style word
    bool hot;              // the Grid's highlight of the cell
    int picture_mode;      // bits 4-5 of the Button's style word
    const char16_t *text;  // the cell's text (a non-Push Button: its own caption)
};

const int32_t CELL_TEXT_UNITS = 2048;  // cell_date_time_text's shared buffer
extern char16_t cell_date_time_buffer[CELL_TEXT_UNITS];

void cell_draw_button(QwHdc dc, const QwRect *cell, const GridCellDraw *d);
void cell_draw_combo(QwHdc dc, const QwRect *cell, const GridCellDraw *d);
// The combo arrow bitmap centred in r, one pixel right and down, in COLOR_BTNTEXT (COLOR_GRAYTEXT
// when disabled) on COLOR_BTNFACE.
void cell_draw_combo_arrow(QwHdc dc, const QwRect *r, bool enabled);
// Answers the left edge of the text area.
int32_t cell_draw_spinner(QwHwnd input_window, QwHdc dc, const QwRect *cell, Word input, const char16_t *text,
                          bool hot);
// The classic spin arrow glyph, pointing up or down, in COLOR_BTNTEXT.
void cell_draw_spin_arrow(QwHdc dc, const QwRect *r, bool up);
void cell_draw_trackbar(QwHdc dc, const QwRect *cell, Word input, int32_t value);
// Answers 1.
int cell_draw_date_time(Word input, QwHdc dc, const QwRect *cell, int32_t idn, int32_t time);
// The picker's own text of (idn, time) in cell_date_time_buffer; answers its length.
int32_t cell_date_time_text(Word input, int32_t idn, int32_t time);
// Every child window of the window printed (WM_PRINT, PRF_CLIENT) at its own offset.
void cell_print_children(QwHwnd window, QwHdc dc);
