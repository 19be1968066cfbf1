// Packed device-independent bitmaps (DIBs) in moveable global memory: the picture form that
// Bitmap, Icon, Cursor and Image objects, image lists, buttons and the graphics keep. A block
// holds a 40-byte header, the colour table, three 32-bit masks when the compression is
// bit fields, then the rows bottom row first, each padded to 4 bytes. Whoever makes a block
// owns it (qw_global_free); routines that take one lock it for their own duration only and
// check its header against the block's size before reading a pixel. None raises an APL
// error: failures answer 0 (or null, or false) and leave the arguments as they were.
#pragma once

#include <cstddef>
#include <cstdint>

#include "host/draw/gdi.h"
#include "host/window/clipboard.h"

const uint32_t DIB_HEADER = 40;
const uint32_t DIB_BI_RGB = 0, DIB_BI_RLE8 = 1, DIB_BI_RLE4 = 2, DIB_BI_BITFIELDS = 3;

// The layout a header describes, checked against a block of size bytes.
struct DibLayout {
    int32_t width, height;  // height: the rows (positive)
    bool top_down;          // a negative biHeight: rows top first
    uint32_t bits, compression;
    uint32_t colours;       // colour-table entries
    uint32_t row;           // bytes a row
    size_t table, masks, pixels;  // offsets of the table, the masks (bit fields) and the rows
    size_t image;           // bytes of the rows
};
// The layout of the DIB at d (size bytes); false when the header is shorter than 40 bytes,
// a side is 0, the bit count is not 1, 4, 8, 16, 24 or 32, the compression is unknown or
// the table, masks or rows (uncompressed ones) do not fit.
bool dib_layout(const uint8_t *d, size_t size, DibLayout *out);

// Bytes of a row of width pixels at bits per pixel: ceil(width × bits ÷ 8) rounded up to 4.
uint32_t dib_row_length(int32_t width, uint32_t bits);
// The colour-table entries a header gives: biClrUsed (at most 256) for 8 bits or fewer, else
// 2, 16 or 256 by depth; none above 8 bits.
uint32_t dib_table_entries(const uint8_t *header);
// The address of the pixel rows of a locked DIB: after the header (its own length), the table
// and the masks.
const uint8_t *dib_bits(const uint8_t *header);
// biSizeImage when header is given and the field is not 0, else row length × height.
uint32_t dib_image_size(const uint8_t *header, int32_t width, int32_t height, uint32_t bits);
// A new block of bytes (zeroed) whose header says 40, width, height, planes, bits and the
// image size; 0 when memory is short.
QwGlobal dib_alloc(size_t bytes, int32_t width, int32_t height, uint32_t planes, uint32_t bits);
// A new block for width × height at bits with a table of colours entries, 4 bytes spare at the
// end; *data receives it locked (the caller unlocks). 0 when memory is short or the sides are
// not positive.
QwGlobal dib_new(int32_t width, int32_t height, uint32_t bits, uint32_t colours, uint8_t **data);
// The width and height of a DIB; false when it is no usable one.
bool dib_size(QwGlobal dib, int32_t *width, int32_t *height);
// The bit count of a DIB, 0 when it is no usable one.
uint32_t dib_bit_count(QwGlobal dib);
// The colour table as 0xRRGGBB values (at most 256); answers the count.
int32_t dib_get_colors(QwGlobal dib, uint32_t out[256]);
// Writes the colour table from count colours of 4 bytes each (red, green, blue, unused), as
// many as the table holds; answers the entries written.
int32_t dib_set_colors(QwGlobal dib, const uint8_t *rgbx, int32_t count);
// Sets entry index of the table to 0xRRGGBB; false when the index is not below its size.
bool dib_set_color(QwGlobal dib, int32_t index, uint32_t rgb);
// The 0xRRGGBB colour of the pixel (x, y), y counted from the top, of a 4- or 8-bit DIB; -1
// outside the picture, for another bit count or a compressed one.
int32_t dib_get_pixel(QwGlobal dib, int32_t x, int32_t y);

// ---- The 3-D system colours ----

// Recolours the DIB of size bytes at d (locked by the caller) to the button colours: with a
// colour table its entries, for 24 and 32 bits (uncompressed) every pixel; 0x808080 becomes
// the shadow colour, 0xC0C0C0 and 0xBFBFBF the face (the highlight in mode 2), and outside
// mode 3 0xFFFFFF the highlight and 0x000000 the button text. 16-bit pictures are left as
// they are. Answers the face replacement as 0xRRGGBB; mode 0 changes nothing and answers the
// button text colour. A block its header does not fit is not touched.
uint32_t dib_map_syscolors(uint8_t *d, size_t size, int mode);
// A logical palette (version 0x300) of the colour table of the DIB at d (size bytes); 0 for a
// picture of more than 8 bits or one its header does not fit. The caller deletes it.
QwGdiObj dib_palette(const uint8_t *d, size_t size);

// ---- Conversions ----

// A new 32-bit DIB of top-down 0xAARRGGBB words; premultiply: each colour byte times alpha ÷
// 255 (integer division).
QwGlobal dib_from_argb(int32_t width, int32_t height, const uint32_t *argb, bool premultiply);
// A new 8-bit DIB of a 16-, 24- or 32-bit one (its alpha dropped, 16-bit channels widened from
// 5 bits) whose 256-entry table lists the picture's colours in the order they first appear,
// top row first, the rest black; 0 past 256 colours, for another depth or an unusable block.
QwGlobal dib_to_8bit(QwGlobal dib);
// A run-length compressed DIB (RLE8, RLE4) replaced by an uncompressed one of the same bit count
// (the old block freed); others are left as they are. Runs past the picture are dropped, and the
// runs are read only as far as the image size says. False when no block could be had or it is no
// usable DIB.
bool dib_uncompress(QwGlobal *dib);
// A new DIB of a device bitmap's pixels at bits per pixel (GetDIBits on dc, the screen's when
// 0; 8 bits or fewer with the bitmap's own table, else the fixed one of that depth).
QwGlobal dib_from_bitmap(QwHdc dc, QwGdiObj bitmap, int32_t width, int32_t height, uint32_t bits);
// dib_from_bitmap at the bitmap's own size, its depth raised to 1, 4 or 8 when at most 8.
QwGlobal dib_from_hbitmap(QwHdc dc, QwGdiObj bitmap);
// A new DIB of the same bit count with the picture stretched (nearest pixel) to width ×
// height; 0 when it cannot be made.
QwGlobal dib_resample(QwGlobal dib, int32_t width, int32_t height);
// A device bitmap of the DIB's pixels (*bitmap; the caller deletes it): a 1-bit DIB becomes a
// monochrome bitmap of its bits (copied into colour they take the target's text colour for 0
// and background colour for 1); with to24 a 32-bit DIB becomes a 24-bit DIB section, its alpha
// dropped; any other a 32-bit bitmap. *palette, when asked, receives the DIB's palette
// (dib_palette, 0 above 8 bits; the caller deletes it), selected and realised into the DC
// while the bitmap is made. False when no bitmap was made (and then no palette is kept).
bool dib_make_bitmap(QwHdc dc, QwGlobal dib, QwGdiObj *bitmap, QwGdiObj *palette, bool to24);
// dib_make_bitmap (without a palette) of a copy of the DIB recoloured by dib_map_syscolors in
// mode recolour; the DIB itself stays as it was.
bool dib_make_bitmap_mapped(QwHdc dc, QwGlobal dib, QwGdiObj *bitmap, int recolour, bool to24);
// A 32-bit bitmap of the DIB's size with every pixel opaque black (0xFF000000); 0 when none.
QwGdiObj dib_blank_bitmap(QwHdc dc, QwGlobal dib);
// Complements the alpha byte of every pixel of the 32-bit bitmap (the DIB's size at most),
// then answers a new 32-bit bitmap of the DIB's pixels onto which the DC's contents at (0, 0)
// are alpha-blended (per-pixel alpha); 0 when it cannot be made.
QwGdiObj dib_invert_alpha_copy(QwHdc dc, QwGlobal dib, QwGdiObj bitmap);
// A 32-bit bitmap of the DIB's colours (a 1-bit DIB's table colours too); 0 when none.
QwGdiObj dib_colour_bitmap(QwGlobal dib);

// ---- Drawing ----

// Copies src_rect of src onto dst_rect of dst: with alpha, AlphaBlend (per-pixel alpha,
// constant 255); when that fails or without it, BitBlt for equal sizes, else StretchBlt.
bool dc_blit(QwHdc dst, const QwRect &dst_rect, QwHdc src, const QwRect &src_rect, bool alpha);
// Draws src (in DIB pixels, top-left origin) of the DIB stretched onto dst in the
// colour-on-colour mode: a 32-bit picture blended by its alpha, others copied
// (StretchDIBits). recolour is the system-colour mode (0: none): the picture is recoloured
// for the drawing and its table or pixels put back afterwards.
bool dib_draw(QwHdc dc, QwGlobal dib, const QwRect &dst, const QwRect &src, int recolour);
// dib_draw with the COLORREF transparent left out: the picture (recoloured, a 32-bit one as
// 24 bits) goes into a masked image list the DIB's size and is drawn unstretched at dst's
// origin less src's, clipped to dst; the destination shows where the picture has that colour.
// CLR_INVALID (-1) draws as dib_draw does.
bool dib_draw_transparent(QwHdc dc, QwGlobal dib, const QwRect &dst, const QwRect &src, int recolour,
                          QwColor transparent);
// A pattern brush of an 8 × 8 DIB (recoloured for the brush only); 0 for any other size.
QwGdiObj dib_pattern_brush(QwGlobal dib, int recolour);
// An icon's picture size: its colour bitmap's, else the system icon size.
void icon_size(QwGdiObj icon, int32_t *width, int32_t *height);
