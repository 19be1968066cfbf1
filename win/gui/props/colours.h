// GUI colours (colours.cpp): FCol and BCol values parsed from APL into the four-byte ColorSpec
// that records keep, resolved to a colour and brush, and the default colours of objects that
// have none of their own.
//
// ColorSpec: byte 0 the mode (0 default, 1 RGB, 2 none; as a signed byte m below 0 the system
// colour ~m, so -1 is system colour 0), bytes 1-3 red, green, blue. Colours are qwin's
// (red + 256 × green + 65536 × blue).
//
// Routines: ResolvedColor; gui_parse_color and gui_parse_color_item (FCol and BCol values to
// ColorSpecs: a scalar in ¯127…0, an RGB triple, none); gui_resolve_color (colour and brush);
// gui_color_spec_of (where each kind keeps its ColorSpecs); gui_fcol, gui_bcol; pens and brushes;
// the default colours by kind and class; gui_uses_face_colour; gui_edge_style_raw.
#pragma once

#include <cstdint>
#include <vector>

#include "gui/guiobj.h"
#include "host/draw/gdi.h"

const uint8_t COLOR_MODE_DEFAULT = 0, COLOR_MODE_RGB = 1, COLOR_MODE_NONE = 2;

struct ResolvedColor {
    uint8_t mode, red, green, blue;
    QwColor colour;
    QwGdiObj brush;
    int32_t default_index;  // the system colour of mode 0
    uint8_t options;        // RC_WANT_BRUSH, RC_DEFAULT_OK
    uint32_t owned;         // bit 0: the brush was made here; its holder deletes it
};
const uint8_t RC_WANT_BRUSH = 1, RC_DEFAULT_OK = 2;

// Parses an APL value (0: none) into rc and resolves it; 0 for no value when the default is
// not allowed. DOMAIN ERROR for a scalar outside ¯127…0, an RGB item outside 0…255 or a
// namespace reference; RANK ERROR for rank 3 or more; LENGTH ERROR for 2 or 4 and more items.
int gui_parse_color(Word value, ResolvedColor *rc);
// Item i (from 0) of a list of colours: a single colour serves every item; an item past the
// list is the default.
int gui_parse_color_item(Word array, int64_t i, ResolvedColor *rc);
int gui_resolve_color(ResolvedColor *rc);
// The ColorSpec of a resolved colour, and its place in a record (fg: FCol, else BCol); kinds
// without one share a read-only default.
uint32_t gui_color_spec_pack(const ResolvedColor *rc);
uint8_t *gui_color_spec_of(uint8_t *record, int fg);
// For RGB or a system colour: the colour into *out and 1; for modes 0 and 2 the mode.
int gui_color_spec_value(const uint8_t *spec, QwColor *out);

QwColor gui_fcol(Word index);
QwColor gui_bcol(Word index);
// A new one-pixel pen of the FCol (the fallback for none), 0 for the default; the caller
// deletes it.
QwGdiObj gui_fcol_pen(Word index, QwColor fallback);
// Sets the DC's background to the BCol (when a DC is given) and answers a new brush of it
// when asked; 0 and nothing set for none.
QwGdiObj gui_bcol_brush(Word index, QwHdc dc, int want);
void gui_set_fcol_spec(Word index, uint32_t spec);
QwColor gui_default_fcol(Word index);
QwColor gui_default_bcol(Word index);
bool gui_uses_face_colour(Word index);
// The EdgeStyle of an object, None when it or an ancestor up to the Session has None.
int gui_edge_style_raw(Word index);

// The colour-array rule of colour properties that may hold several colours: characters are a
// DOMAIN ERROR, numbers must be whole; a simple value is one colour when single, else a list of
// system colours (each 0 or negative); a nested value is a list of colours of rank at most
// rank_limit (RANK ERROR), each parsed by gui_parse_color (source "qwind1").
void gui_colour_array_check(Word value, bool single, int rank_limit);
// A matrix of RGB triples (DefaultColors, CustomColors) as colours, row by row: RANK ERROR unless
// a matrix, DOMAIN ERROR unless nested with numeric items (each a whole number 0 to 255), RANK or
// LENGTH ERROR for an item that is not a three-item vector (source "qwind1").
std::vector<QwColor> gui_colour_matrix(Word value);
