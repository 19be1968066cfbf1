// qwin's further drawing objects: hatch and DIB pattern brushes, the pens of ExtCreatePen, the
// DC's brush origin, and the stock brushes, pens and GUI font every DC may select and nobody
// frees. All live in gdi.h's handle table; stock objects survive DeleteObject.
// DEFAULT_GUI_FONT is the default face of the font source in force (font.h): "Quorva Test" at
// its design size with the test font, else "DejaVu Sans" at 16 pixels.
//
// Patterns are 8 by 8 (a DIB pattern: its own size) and tile the device from the DC's brush
// origin. Hatch pixels take the brush's colour, the others the background colour in OPAQUE
// mode and are left alone in TRANSPARENT mode. A DIB pattern of 1 bit per pixel draws its 0
// bits in the DC's text colour and its 1 bits in the background colour; deeper ones draw their
// own colours.
//
// Holds: qw_get_stock_object (WHITE_BRUSH, BLACK_BRUSH, NULL_BRUSH, WHITE_PEN, BLACK_PEN, NULL_PEN,
// DEFAULT_GUI_FONT: the default face of the font source in force).
#pragma once

#include <cstdint>

#include "host/draw/gdi.h"

constexpr int32_t BS_SOLID = 0, BS_NULL = 1, BS_HATCHED = 2, BS_DIBPATTERN = 5, BS_DIBPATTERNPT = 6;
constexpr int32_t HS_HORIZONTAL = 0, HS_VERTICAL = 1, HS_FDIAGONAL = 2, HS_BDIAGONAL = 3, HS_CROSS = 4,
    HS_DIAGCROSS = 5;
constexpr int32_t WHITE_BRUSH = 0, BLACK_BRUSH = 4, NULL_BRUSH = 5, WHITE_PEN = 6, BLACK_PEN = 7, NULL_PEN = 8,
    DEFAULT_GUI_FONT = 17;
// 0 for an index not in the list.
QwGdiObj qw_get_stock_object(int32_t index);

// One of the six hatches (0 for another) in colour c.
QwGdiObj qw_create_hatch_brush(int32_t hatch, QwColor c);
// A packed DIB (the info header, its colour table, then the rows) of 1, 4, 8, 24 or 32 bits,
// BI_RGB, at most 256 by 256; DIB_RGB_COLORS only. 0 for anything else.
QwGdiObj qw_create_dib_pattern_brush_pt(const void *packed, uint32_t usage);
// Whether pattern pixel (x, y), 0 … 7 each, of a hatch takes the brush's colour.
bool qw_hatch_bit(int32_t hatch, int32_t x, int32_t y);
// The pattern brush b's word (a hatch or DIB pattern) at surface pixel (x, y) of target t, tiled
// from the DC's brush origin; false where a hatch in TRANSPARENT mode leaves the pixel alone.
bool gdi_pattern_word(const GdiTarget &t, const GdiObject *b, int32_t x, int32_t y, uint32_t *word);
// The DC's brush when it is a hatch or DIB pattern, else null.
const GdiObject *gdi_pattern_brush(const GdiDc *dc);

constexpr uint32_t PS_ALTERNATE = 8, PS_USERSTYLE = 7, PS_STYLE_MASK = 0xF, PS_ENDCAP_ROUND = 0,
    PS_ENDCAP_SQUARE = 0x100, PS_ENDCAP_FLAT = 0x200, PS_ENDCAP_MASK = 0xF00, PS_JOIN_ROUND = 0,
    PS_JOIN_BEVEL = 0x1000, PS_JOIN_MITER = 0x2000, PS_JOIN_MASK = 0xF000, PS_COSMETIC = 0,
    PS_GEOMETRIC = 0x10000, PS_TYPE_MASK = 0xF0000;
struct QwLogBrush {
    uint32_t lbStyle;
    QwColor lbColor;
    uintptr_t lbHatch;
};
// Cosmetic pens: width 1, a solid brush, PS_SOLID to PS_INSIDEFRAME or PS_ALTERNATE (every
// other pixel). Geometric pens: any width, a solid brush, PS_SOLID to PS_INSIDEFRAME, the
// dashes of the cosmetic styles scaled by the width, ends and joins as asked (round by
// default). User styles are not kept (count must be 0). 0 for anything else.
QwGdiObj qw_ext_create_pen(uint32_t style, uint32_t width, const QwLogBrush *lb, uint32_t count,
                           const uint32_t *styles);

// The brush origin in device coordinates; old (when given) receives the previous one.
bool qw_set_brush_org_ex(QwHdc dc, int32_t x, int32_t y, QwPoint *old);
bool qw_get_brush_org_ex(QwHdc dc, QwPoint *p);
