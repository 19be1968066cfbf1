// qwin's bitmaps: device bitmaps (monochrome and 32-bit), DIB sections of 1, 4, 8, 24 and 32
// bits per pixel, and the conversions between device-independent rows and surfaces.
//
// Every bitmap has a surface (gdi.h's QwSurface) and a display list of its own, and draws
// and reads like a window once selected into a memory DC (dc.h). A monochrome bitmap's
// pixels are black (0 bits) or white (1 bits). Bitmaps never map through a palette
// (palette.h keeps colours only): DIB_RGB_COLORS is the only colour usage, and colour tables
// hold RGB values.
//
// Holds: qw_create_bitmap, qw_create_compatible_bitmap, qw_create_dib_section (bits kept in step
// with the surface: gdi_bitmap_pull/gdi_bitmap_push), qw_get_object, qw_get_di_bits,
// qw_set_di_bits, qw_stretch_di_bits.
#pragma once

#include <cstdint>

#include "host/draw/gdi.h"

struct QwBitmap {
    int32_t bmType, bmWidth, bmHeight, bmWidthBytes;
    uint16_t bmPlanes, bmBitsPixel;
    void *bmBits;  // a DIB section's bits, null for device bitmaps
};
struct QwBitmapInfoHeader {
    uint32_t biSize;
    int32_t biWidth, biHeight;  // a negative height: top-down rows
    uint16_t biPlanes, biBitCount;
    uint32_t biCompression, biSizeImage;
    int32_t biXPelsPerMeter, biYPelsPerMeter;
    uint32_t biClrUsed, biClrImportant;
};
// The header and room for the largest colour table.
struct QwBitmapInfo {
    QwBitmapInfoHeader bmiHeader;
    QwRgbQuad bmiColors[256];
};
constexpr uint32_t BI_RGB = 0, BI_BITFIELDS = 3, DIB_RGB_COLORS = 0;

// A device bitmap of 1 or 32 bits per pixel (one plane); bits (when given) are rows padded
// to 2 bytes, top row first. 0 for another depth, a size below 1 or a surface not made.
QwGdiObj qw_create_bitmap(int32_t width, int32_t height, uint32_t planes, uint32_t bpp, const void *bits);
// A bitmap like the one dc draws into: monochrome for a memory DC holding a monochrome
// bitmap, 32-bit otherwise; a width or height of 0 gives a 1 by 1 monochrome one.
QwGdiObj qw_create_compatible_bitmap(QwHdc dc, int32_t width, int32_t height);
// A DIB section of BI_RGB rows (padded to 4 bytes; bottom-up unless the height is negative);
// *bits receives its pixels, which the caller may change at any time.
QwGdiObj qw_create_dib_section(QwHdc dc, const QwBitmapInfo *bi, uint32_t usage, void **bits);
// GetObject of a bitmap: fills a QwBitmap (size at least its size); answers the bytes
// written, 0 for another kind of object or a stale handle. A font answers as
// qw_get_object_font (font.h).
int32_t qw_get_object(QwGdiObj h, int32_t size, void *out);
// Reads lines scan lines from start (counted from the bottom row for a bottom-up format)
// in the format of bi's header: 1, 4, 8, 16 (5-5-5 for BI_RGB), 24 or 32 bits, or BI_BITFIELDS
// at 16 and 32 bits with the three masks (red, green, blue) where the table would be; each
// channel is scaled between 8 bits and its mask's width. Colour tables: the caller's when
// biClrUsed is set, else the bitmap's own of that depth, else a fixed one, written back to bi.
// With bits null, fills the header (a zero biBitCount: the bitmap's own format). Answers the
// lines done, 0 on failure.
int32_t qw_get_di_bits(QwHdc dc, QwGdiObj bitmap, uint32_t start, uint32_t lines, void *bits, QwBitmapInfo *bi,
                       uint32_t usage);
// Writes scan lines given in bi's format (the formats of qw_get_di_bits) into the bitmap;
// answers the lines done.
int32_t qw_set_di_bits(QwHdc dc, QwGdiObj bitmap, uint32_t start, uint32_t lines, const void *bits,
                       const QwBitmapInfo *bi, uint32_t usage);
// StretchDIBits: the rows of a packed picture (bi's header and table, bits its rows) from
// (sx, sy, sw, sh) of the picture, y counted from its bottom row for a bottom-up one, onto
// (x, y, w, h) of dc through the raster operation, stretched as StretchBlt does. Answers the
// rows drawn, 0 on failure.
int32_t qw_stretch_di_bits(QwHdc dc, int32_t x, int32_t y, int32_t w, int32_t h, int32_t sx, int32_t sy, int32_t sw,
                           int32_t sh, const void *bits, const QwBitmapInfo *bi, uint32_t usage, uint32_t rop);
// GetSystemPaletteEntries: the screen is true colour and has no system palette, so nothing is
// copied and 0 answered.
uint32_t qw_get_system_palette_entries(QwHdc dc, uint32_t start, uint32_t count, QwRgbQuad *entries);
