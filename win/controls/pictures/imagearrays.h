// The image arrays APL sees (Bits, CMap, CBits, Mask) and the packed DIBs (dib.h), icons and
// device bitmaps the picture objects keep, converted both ways.
//
// Bits: palette indices, Boolean for 1-bit pictures, int8 for 4-bit, int16 for 8-bit. CMap: one
// int16 row (red, green, blue) per colour. CBits: red × 65536 + green × 256 + blue, plus
// (255 − alpha) × 16777216 for pictures with alpha; int32 for pictures of 24 bits or fewer,
// doubles for 32-bit ones. Mask: Boolean, 1 where the picture is transparent. Matrix row 0 is
// the picture's top row. Arrays answered are new counted references; arrays taken are only
// read. The APL errors raised are the ones named; nothing else raises.
#pragma once

#include <cstdint>

#include "host/draw/gdi.h"
#include "host/window/clipboard.h"
#include "memory/ws.h"

// What an image builder or loader answers: the image (a DIB block for a Bitmap, an icon or
// cursor for an Icon or Cursor), a second handle (none from the builders here) and a
// cursor's hot spot. Starts zeroed.
struct ImageLoadResult {
    uint64_t handle, second;
    int32_t hot_x, hot_y;
};

// CBits to a 32-bit DIB: each value's low 32 bits, the alpha the complement of its top byte
// (so plain colours are opaque and ¯1 is transparent white), matrix row r to DIB row
// height − 1 − r. DOMAIN ERROR for an array that is no numeric matrix; LIMIT ERROR when the
// block cannot be had.
QwGlobal bmp_cbits_to_dib(Word cbits);
// Bits with a CMap (or none: black and white) to a DIB of colours 2 (1 bit; not Boolean Bits
// as 16), 16 (4 bits), 256 (8 bits) or 0 (32 bits: each value's four bytes as they are, the
// top byte the alpha). DOMAIN ERROR for another count or no numeric matrix; 0 when memory is
// short. The table has the depth's full count of entries, those past the CMap's rows black; with
// cmap_rows_only (a Bitmap's picture) only as many as the CMap has rows, so that its CMap reads
// back as given.
QwGlobal bmp_bits_to_dib(Word bits, Word cmap, uint32_t colours, bool cmap_rows_only = false);
// The colour count for icons, cursors and files: by the CMap's rows (2 up to 2, 16 up to 16,
// else the count), else by the Bits' largest value (2 below 2, 16 below 16, else 256), else
// 256.
uint32_t bmp_colour_count(Word bits, Word cmap);
// The colour count a colour hint stands for: 2, 16, 256, or 0 for true colour.
uint32_t bmp_hint_colours(uint32_t hint);
// A block of 1-bit mask rows for a width × height picture, bottom row first, each
// ceil(width ÷ 32) × 4 bytes: the Mask's, or all zeros without one. DOMAIN ERROR for a Mask
// that is not all zeros and ones, LENGTH ERROR for one of another shape; 0 when memory is
// short.
QwGlobal bmp_mask_to_dib(Word mask, int32_t width, int32_t height);
// A DIB's CBits; 0 for a block that is no usable DIB.
Word bmp_dib_to_cbits(QwGlobal dib);
// A 1-, 4- or 8-bit DIB's Bits (and its CMap, when cmap is given); answers the colour count
// by depth (2, 16, 256; 0 above 8 bits, with no Bits).
uint32_t bmp_dib_to_bits(QwGlobal dib, Word *bits, Word *cmap);
// The Bits of width × height pixels at bits per pixel (1, 4 or 8) from DIB rows, bottom row
// first; 0 for another depth.
Word bmp_pixels_to_bits(int32_t width, int32_t height, uint32_t bits, const uint8_t *rows);
// A DIB's colour table as a CMap (0 rows above 8 bits).
Word bmp_dib_to_cmap(QwGlobal dib);
// A device bitmap's pixels as a DIB (1, 4, 8 bits or its own depth); 0 when none.
QwGlobal bmp_bitmap_to_dib(QwGdiObj bitmap);
// A device bitmap's arrays: its CBits (in *first) when asked, else its Bits (reduced to 8 bits
// first when deeper; none past 256 colours) in *first and, when asked, its CMap in *second.
// False when no bitmap is given.
bool bmp_bitmap_to_arrays(QwGdiObj bitmap, bool want_cmap, bool want_cbits, Word *first, Word *second);
// (Bits CMap) when both exist, else whichever exists (consumes both).
Word bmp_pair_result(Word bits, Word cmap);
// Whether a DIB has 32 bits per pixel.
bool bmp_is_32bit(QwGlobal dib);

// ---- The picture objects' arrays (held in the object's slots) ----

// A Bitmap's held arrays as its picture: CBits, else Bits with the CMap and the colour hint's
// count; an empty result without either.
ImageLoadResult bmp_bitmap_from_arrays(Word index);
// An Icon's or Cursor's held arrays as an icon or cursor: CBits as raw 32-bit values, else
// Bits with the CMap (bmp_colour_count), and the Mask; an empty result without either.
ImageLoadResult bmp_icon_from_arrays(Word index);
// An icon (or a cursor with the hot spot) from a colour DIB and mask rows; frees both blocks.
ImageLoadResult bmp_make_icon(QwGlobal colour, QwGlobal mask, int32_t hot_x, int32_t hot_y, bool is_icon);
// An icon's or cursor's arrays derived and held: CBits when asked, else Bits and CMap; and the
// Mask. A monochrome icon's mask splits into picture and mask.
void bmp_icon_to_arrays(Word index, bool want_cbits);
