// The Grid's title pass (titles.cpp): the corner and the two title bands painted by area mask
// (1 the column-title strip, 2 the row-title strip, 4 the corner) through the title walk, each
// title flat, raised (Plinth) or, as the current column's or row's title with HighlightHeaders,
// Shadow; themed through the header theme while themes are on. Title texts come from RowTitles
// and ColTitles, else the default titles (rows 1 2 3 …, columns A B C …, whatever ⎕IO is), with
// their alignment codes, colours and an end ellipsis where they do not fit. Moving the current
// cell repaints only the edges of its titles.
//
// Routines: grid_paint_titles, grid_paint_title_cell, grid_title_paint_one, grid_title_brush,
// grid_title_highlighted, grid_repaint_cell_titles, grid_default_title, grid_title_text,
// grid_title_text_or_default, grid_title_format, grid_draw_title_text.
#pragma once

#include <cstdint>

#include "host/draw/gdi.h"
#include "memory/ws.h"

// Record flags read here: the 3-D look of the column titles (bits 7-8) and of the row titles
// (bit 9), HighlightHeaders.
const uint32_t GRID_F_COL_TITLES_3D = 0x180, GRID_F_ROW_TITLES_3D = 0x200, GRID_F_HIGHLIGHT_HEADERS_BIT = 1u << 12;
// Title states (EdgeStyle codes).
const int GRID_TITLE_FLAT = 0, GRID_TITLE_PLINTH = 1, GRID_TITLE_SHADOW = 5;

// The shared title buffer (1024 units, NUL-ended) the text routines write.
const int32_t GRID_TITLE_UNITS = 1024;
extern char16_t grid_title_buffer[GRID_TITLE_UNITS];

void grid_paint_titles(Word grid, QwHdc dc, int mask);
// One title: state, first cell (-1 a group), data item, single (the edge only, after a move).
void grid_paint_title_cell(Word grid, QwHdc dc, const QwRect *rect, int state, int32_t cell, int is_col, int32_t item,
                           int single, int leaf);
// The title walk's paint routine (user: the address of the DC).
int32_t grid_title_paint_one(Word grid, int32_t item, int is_col, int leaf, const QwRect *rect, void *user);
// The band brush: the shared face brush (owned 0) with the 3-D look and no themes, else a new
// brush of GridBCol or the window colour (owned 1: the caller deletes it).
QwGdiObj grid_title_brush(Word grid, int is_col, int *owned);
bool grid_title_highlighted(Word grid, int32_t item, int is_col);
void grid_repaint_cell_titles(Word grid, int32_t col, int32_t row);
// Writes the default title of row or column n into the buffer; answers its length.
int32_t grid_default_title(int32_t n, int is_col);
// The text of a title item (empty past the titles); the titles' text or the default title.
int32_t grid_title_text(Word grid, int is_col, int32_t item);
int32_t grid_title_text_or_default(Word grid, int is_col, int32_t item);
uint32_t grid_title_format(Word grid, int32_t item, int is_col, const char16_t *text, int32_t length, QwHdc dc,
                           int32_t width);
// Draws the title text in rect (limit: the right edge for the text, -1 none); answers its length.
int32_t grid_draw_title_text(Word grid, QwHdc dc, const QwRect *rect, int32_t item, int is_col, int32_t limit,
                             int themed);
// The 3-D look of a band (no themes).
bool grid_titles_3d(Word grid, int is_col);
