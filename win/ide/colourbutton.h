// The colour button: an owner-drawn push button showing a colour swatch and, unless its style
// switches it off, a drop-down arrow. Its record hangs under window property 28 of the button
// (freed with it); the parent is subclassed once (property 29 holds its previous procedure) so
// that it draws the buttons it holds. The colour dialog and the GUI's ColorButton use it.
//
// Routines: colour_button_create, colour_button_record, colour_button_set_colour,
// colour_button_set_palette, colour_button_set_list, colour_button_get, colour_button_draw,
// colour_button_swatch (the swatch's rectangle within an item), colour_button_click (the palette
// opened and its choice offered to the parent), colour_button_choose (the palette alone).
//
// The palette (ide/popups/palette.h) opens at the button's bottom-left corner: its colours as
// swatches of 16 pixels (scaled with the display), 3 apart, in its rows and columns, the current
// colour selected, and the "&Other..." button unless the style switches it off.
#pragma once

#include <cstdint>

#include "host/draw/gdi.h"
#include "host/window/user.h"

const int32_t WPROP_COLOUR_BUTTON = 28, WPROP_COLOUR_BUTTON_PARENT = 29;
// Button style bits: no drop-down arrow, no "&Other..." button in the palette.
const int32_t COLOUR_BUTTON_NO_ARROW = 1, COLOUR_BUTTON_NO_OTHER = 2;
// The parent is told: a colour was chosen (wparam the id, lparam the colour's address; 0 lets
// the button take it) and the palette is about to open (wparam the id).
const uint32_t COLOUR_BUTTON_CHOSEN = 9728, COLOUR_BUTTON_OPENING = 9729;
const int COLOUR_BUTTON_DEFAULTS = 16;
extern const QwColor COLOUR_BUTTON_DEFAULT_PALETTE[COLOUR_BUTTON_DEFAULTS];
// The custom colours every new button starts with.
extern QwColor colour_button_custom_colours[COLOUR_BUTTON_DEFAULTS];

struct ColourButton {
    QwWndProc previous;
    QwColor colour;
    QwColor *palette;
    uint64_t palette_count;
    QwColor *custom;
    uint64_t custom_count;
    int32_t columns, rows;
    int32_t style;  // COLOUR_BUTTON_NO_ARROW, COLOUR_BUTTON_NO_OTHER
};

// A "BUTTON" with style | BS_OWNERDRAW, its record holding the defaults, 4 × 4 and
// button_style. 0 when the window cannot be made; a bare button when the record cannot be had.
QwHwnd colour_button_create(uint32_t ex_style, const char16_t *text, uint32_t style, int32_t x,
                            int32_t y, int32_t width, int32_t height, QwHwnd parent, uint64_t id,
                            int32_t button_style);
ColourButton *colour_button_record(QwHwnd button);  // null for another window
void colour_button_set_colour(QwHwnd button, QwColor colour);
// Replaces the palette (null: the 16 defaults).
void colour_button_set_palette(QwHwnd button, const QwColor *colours, uint64_t count);
// Replaces the palette (which 0) or the custom colours (which 1; null: the shared list).
void colour_button_set_list(ColourButton *record, int which, const QwColor *colours,
                            uint64_t count);
// Palette: rows << 16 | columns; custom colours: 0x10000 + their count. With a destination the
// list is copied there.
uint32_t colour_button_get(QwHwnd button, int which, QwColor *destination);
// The arrow's width in pixels: the shared combo arrow's.
int32_t colour_button_arrow_width();
// The swatch within the item rectangle for a button of that style.
QwRect colour_button_swatch(const QwRect &item, int32_t style);
// The swatch size in the palette, before scaling.
const int32_t COLOUR_BUTTON_SWATCH = 16, COLOUR_BUTTON_PALETTE_GAP = 3;
// The click: 9729 to the parent, the palette opened below the button and, when a colour was
// chosen, 9728 with its address; the button takes it when the parent answers 0. The button
// then has the focus.
void colour_button_click(QwHwnd button);
// Runs the palette of the button; true with the colour chosen, false when it was closed.
bool colour_button_choose(QwHwnd button, QwColor *colour);
// Draws the button into dc (action: WM_DRAWITEM's; the item rectangle; hot: the pointer is
// over it with the left button up).
void colour_button_draw(QwHdc dc, QwHwnd button, uint32_t action, const QwRect &item,
                        QwColor colour, bool hot);
