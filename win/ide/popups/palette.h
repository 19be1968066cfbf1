// The colour palette: a pop-up grid of colour swatches under a colour-pick button, chosen with
// the mouse (hovering selects, a click chooses), the keys, or the system colour dialog through
// its "&Other..." button. palette_show runs it as a modal loop and answers whether a colour was
// chosen; the pop-up holds the mouse capture while it is open (a click outside closes it with
// nothing chosen).
//
// The pop-up's state hangs under window property 30 (freed with the window): its own copy of
// the colours, the custom colours, the grid and the selected swatch. Swatch i lies in column
// i mod columns and row i div columns, gap + column × (width + gap) from the left.
//
// Routines: PaletteRequest, palette_show, palette_wndproc, palette_select, palette_hit,
// palette_choose_other, palette_swatch_rect, palette_state.
#pragma once

#include <cstdint>

#include "host/draw/gdi.h"
#include "host/window/user.h"

const int32_t WPROP_PALETTE = 30;
// Style bits of a request: the colour-pick button's mark, and the "&Other..." button with its
// strip.
const uint32_t PALETTE_STYLE_PICK = 0x1, PALETTE_STYLE_OTHER = 0x2;
const int32_t PALETTE_OTHER_ID = 1;
// Private messages of the pop-up (WM_USER + n).
const uint32_t PALETTE_SET_COLOURS = 0x400 + 100;  // wParam count, lParam the colours (copied)
const uint32_t PALETTE_SET_GRID = 0x400 + 101;     // wParam columns, lParam rows
const uint32_t PALETTE_SET_GAP = 0x400 + 102;      // lParam gap
const uint32_t PALETTE_SET_SWATCH = 0x400 + 103;   // wParam width, lParam height
const uint32_t PALETTE_CHOOSE = 0x400 + 104;       // lParam the colour: closes with it chosen
const uint32_t PALETTE_PRESELECT = 0x400 + 105;    // lParam the colour: its first swatch selected
const uint32_t PALETTE_SET_CUSTOM = 0x400 + 106;   // lParam the 16 custom colours

struct PaletteRequest {
    QwHwnd owner;        // its font is the pop-up's
    uint32_t style;      // the pop-up's window style with PALETTE_STYLE_… bits
    const QwColor *colours;
    QwColor *custom;     // 16 colours, shown and updated by the colour dialog
    QwColor colour;      // in: to preselect; out: the result colour
    int32_t count;       // at least 1
    int32_t x, y;        // screen position of the top-left corner
    int32_t columns;     // at least 1
    int32_t rows;        // negative: count divided by columns, rounded up
    int32_t swatch_width, swatch_height;
    int32_t gap;
};

struct PaletteState {
    QwColor *colours;
    int32_t count;
    QwColor *custom;
    int32_t swatch_width, swatch_height, columns, rows, gap;
    int32_t selected;
};

// Shows the pop-up and answers nonzero when a colour was chosen; request->colour always gets
// the process-wide result colour.
int palette_show(PaletteRequest *request);
int64_t palette_wndproc(QwHwnd h, uint32_t msg, uint64_t wp, int64_t lp);
// Moves the selection (an index outside the colours does nothing), repainting both swatches.
void palette_select(QwHwnd h, int32_t index);
// Selects the swatch a client point maps to; whether the index is a real swatch.
bool palette_hit(QwHwnd h, int32_t x, int32_t y);
// Runs the colour dialog on the selected swatch's colour; whether OK was pressed (the pop-up
// then closes with the dialog's colour).
bool palette_choose_other(QwHwnd frame, QwHwnd popup);
QwRect palette_swatch_rect(const PaletteState &s, int32_t i);
PaletteState *palette_state(QwHwnd h);  // null for another window
