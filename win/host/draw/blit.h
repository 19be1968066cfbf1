// qwin's block transfers: BitBlt, StretchBlt and PatBlt under every ternary raster operation,
// AlphaBlend and TransparentBlt, and the raster-operation evaluator the shape code shares.
//
// Rectangles are in each DC's logical coordinates; a blit reads the source DC's surface (a
// window's own, or the selected bitmap's) and writes the target's under its clip, then puts
// one image record (QW_DRAW_IMAGE) on the target's display list. Source pixels outside the
// source surface leave their target pixels alone; a negative width or height mirrors.
//
// Between colour and monochrome: a monochrome source gives the target DC's text colour for
// 0 bits and its background colour for 1 bits; a colour source gives a monochrome target 1
// where a pixel equals the source DC's background colour and 0 elsewhere.
//
// Holds: the evaluator (qw_rop_eval, qw_rop_span, qw_rop3_table, qw_rop2_table), qw_bit_blt,
// qw_stretch_blt, qw_pat_blt, qw_alpha_blend, qw_transparent_blt.
#pragma once

#include <cstddef>
#include <cstdint>

#include "host/draw/gdi.h"

constexpr uint32_t SRCCOPY = 0x00CC0020, SRCPAINT = 0x00EE0086, SRCAND = 0x008800C6, SRCINVERT = 0x00660046,
    SRCERASE = 0x00440328, NOTSRCCOPY = 0x00330008, NOTSRCERASE = 0x001100A6, MERGECOPY = 0x00C000CA,
    MERGEPAINT = 0x00BB0226, PATCOPY = 0x00F00021, PATPAINT = 0x00FB0A09, PATINVERT = 0x005A0049,
    DSTINVERT = 0x00550009, BLACKNESS = 0x00000042, WHITENESS = 0x00FF0062;
constexpr int32_t R2_BLACK = 1, R2_NOTMERGEPEN = 2, R2_MASKNOTPEN = 3, R2_NOTCOPYPEN = 4, R2_MASKPENNOT = 5,
    R2_NOT = 6, R2_XORPEN = 7, R2_NOTMASKPEN = 8, R2_MASKPEN = 9, R2_NOTXORPEN = 10, R2_NOP = 11,
    R2_MERGENOTPEN = 12, R2_COPYPEN = 13, R2_MERGEPENNOT = 14, R2_MERGEPEN = 15, R2_WHITE = 16;

// ---- The evaluator ----

// The truth table of a raster operation: bit (4·P + 2·S + D) is the result for pattern P,
// source S and destination D, kept in the third byte of the code (0xCC of 0x00CC0020).
uint8_t qw_rop3_table(uint32_t rop);
// The truth table of a binary mode (R2_BLACK to R2_WHITE) over pen and destination, as a
// ternary one that ignores the source; 0 (BLACKNESS) for a mode out of range.
uint8_t qw_rop2_table(int32_t mode);
bool qw_rop_uses_source(uint8_t table);
bool qw_rop_uses_pattern(uint8_t table);
// One pixel word, bit by bit.
uint32_t qw_rop_eval(uint8_t table, uint32_t p, uint32_t s, uint32_t d);
// A span of n target words under one pattern word; s may be null when the table ignores the
// source. Results are opaque (alpha 255).
void qw_rop_span(uint8_t table, uint32_t *d, const uint32_t *s, uint32_t p, size_t n);

// ---- Transfers ----

bool qw_bit_blt(QwHdc dst, int32_t x, int32_t y, int32_t w, int32_t h, QwHdc src, int32_t sx, int32_t sy, uint32_t rop);
// Scales by nearest pixel; shrinking in BLACKONWHITE (WHITEONBLACK) mode ANDs (ORs) the
// pixels a target pixel covers, in COLORONCOLOR and HALFTONE drops them.
bool qw_stretch_blt(QwHdc dst, int32_t x, int32_t y, int32_t w, int32_t h, QwHdc src, int32_t sx, int32_t sy,
                    int32_t sw, int32_t sh, uint32_t rop);
// The selected brush against the target (a table that needs no source).
bool qw_pat_blt(QwHdc dc, int32_t x, int32_t y, int32_t w, int32_t h, uint32_t rop);

struct QwBlendFunction {
    uint8_t BlendOp, BlendFlags, SourceConstantAlpha, AlphaFormat;
};
constexpr uint8_t AC_SRC_OVER = 0, AC_SRC_ALPHA = 1;
// Per channel (s·a + d·(255 − a) + 127) ÷ 255 with the constant alpha a; with AC_SRC_ALPHA
// the source is premultiplied: s·a/255 + d·(255 − its alpha·a/255)/255. FALSE and nothing
// changed for a negative size, a source rectangle outside its surface or another BlendOp.
bool qw_alpha_blend(QwHdc dst, int32_t x, int32_t y, int32_t w, int32_t h, QwHdc src, int32_t sx, int32_t sy,
                    int32_t sw, int32_t sh, QwBlendFunction blend);
// Copies (scaling by nearest pixel) every source pixel but those of the key colour.
bool qw_transparent_blt(QwHdc dst, int32_t x, int32_t y, int32_t w, int32_t h, QwHdc src, int32_t sx, int32_t sy,
                        int32_t sw, int32_t sh, QwColor key);

// ---- For icons and image lists ----

// A masked transfer's record: rop QW_IMAGE_ICON, edge the DI_ flags, source the icon (or the
// image list's bitmap).
const uint32_t QW_IMAGE_ICON = 0xFFFF0003u;
// How a masked transfer draws (icon.h): mask a monochrome surface read at each colour pixel's
// source point moved down by mask_dy rows (white outside it); flags DI_MASK (1) and DI_IMAGE (2):
// both put (target AND mask) XOR colour, or blend the colour by its alpha when alpha is set;
// either alone copies its own bitmap.
struct QwIconBlit {
    const QwSurface *mask;
    int32_t mask_dy;
    bool alpha;
    uint32_t flags;
    QwGdiObj source;
};
bool gdi_icon_blt(QwHdc dst, int32_t x, int32_t y, int32_t w, int32_t h, QwHdc src, int32_t sx, int32_t sy, int32_t sw,
                  int32_t sh, const QwIconBlit &icon);
