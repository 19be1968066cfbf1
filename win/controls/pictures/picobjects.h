// The Bitmap, Icon and Cursor objects: GUI classes without windows that hold one picture each
// (a Bitmap a packed DIB, an Icon or Cursor a qwin icon or cursor), made by ⎕WC from their
// arrays or from the file or resource their File names, keeping their arrays (KeepBits 1) or
// deriving them on demand, rebuilt when ⎕WS gives new arrays, resized, read and written by
// FileRead and FileWrite, and made from an image file's bytes by I-beam 2032.
//
// Loader results: 1 made or read, 0 loaded (or nothing to load), -1 the file or module cannot
// be opened, -2 not a usable file, -3 the image is not there or cannot be made. The creators
// turn -3 into DOMAIN ERROR and -1 or -2 into FILE ERROR 2 when they report errors (⎕WC and
// ⎕WS); FileRead turns any negative result into FILE ERROR 2.
#pragma once

#include <cstdint>

#include "controls/pictures/imagearrays.h"
#include "gui/guiobj.h"
#include "host/controls/comctl.h"
#include "host/draw/gdi.h"

// The held slots of the arrays and the File.
const int PIC_S_BITS = 0, PIC_S_FILE = 1, PIC_S_CMAP = 2, PIC_S_MASK = 3, PIC_S_CBITS = 14;
// The record's fields after the head: the image, the second handle (deleted with the image),
// the colour hint (the largest palette index the picture needs), and the hot spot (a Cursor's
// HotSpot; an Icon's requested Size, height then width, 0 when not given).
const int GREC_PIC_IMAGE = GREC_HEAD, GREC_PIC_SECOND = GREC_HEAD + 8, GREC_PIC_HINT = GREC_HEAD + 16,
          GREC_PIC_HOT_X = GREC_HEAD + 20, GREC_PIC_HOT_Y = GREC_HEAD + 24;
const uint32_t GF_KEEPBITS = 0x400;  // flag word A bit 10
const uint32_t PIC_FILE_ERROR_2 = 102;
// Icon Styles (the shared style-name table's entries).
const int PIC_STYLE_LARGE = 51, PIC_STYLE_SMALL = 52;

// The object's image handle, colour hint and hot spot.
uint64_t pic_image(Word index);
uint32_t pic_colour_hint(Word index);
void pic_hot_spot(Word index, int32_t *x, int32_t *y);

// ---- Creation ----

// The creators of classes 25, 26 and 27 (fresh: ⎕WC or ⎕WS, which report errors; 0: a
// rebuild, which answers 0 instead). An existing image is kept. Inside an ImageList the
// picture is added to it. Answers 1 when the object stands.
int gui_create_bitmap(Word index, int fresh);
int gui_create_icon(Word index, int fresh);
int gui_create_cursor(Word index, int fresh);
// The first image of an object, from its arrays or else its File.
int bmp_create_image(Word index, ImageLoadResult *out);
int bmp_icon_create_image(Word index, ImageLoadResult *out);
int bmp_cursor_create_image(Word index, ImageLoadResult *out);
// The image the File names, by its kind.
int bmp_load_file_bitmap(Word index, ImageLoadResult *out);
int bmp_load_icon_file(Word index, ImageLoadResult *out);
int bmp_load_cursor_file(Word index, ImageLoadResult *out);
int bmp_load_bitmap(const char16_t *path, const char16_t *resource, int32_t number, int kind, Word index,
                    ImageLoadResult *out);
int bmp_load_icon(const char16_t *path, const char16_t *resource, int32_t number, int kind, Word index,
                  ImageLoadResult *out);
int bmp_load_cursor(const char16_t *path, const char16_t *resource, int32_t number, Word index, ImageLoadResult *out,
                    int kind);
// An image of the program's own resources by name (a number given as "#n"), sized names
// resolved (bmp_theme_name) at base pixels scaled for the object; a new DIB or 0.
QwGlobal bmp_load_named_image(Word index, const char16_t *name, int32_t base);
// An image list of cell by cell images cut from the named strip (bmp_load_named_image at that
// size, no object), its clear pixels transparent; 0 when the program has no such image. The
// caller destroys it.
QwImageList bmp_load_image_list(const char16_t *name, int32_t cell);
// Whether name is one of the sized names; out receives the name to look up (the theme's when
// the display draws with visual styles at 32 bits).
bool bmp_theme_name(const char16_t *name, char16_t out[64]);
// Whether the program draws with visual styles on a 32-bit screen (never while qwin's visual
// styles are off).
bool bmp_display_is_32bit();
// The image loader ⎕WC's Bitmap creator calls in place of bmp_create_image while I-beam 2032
// runs; null otherwise.
typedef int (*BmpImageHook)(Word index, ImageLoadResult *out);
extern BmpImageHook bmp_ibeam_load_hook;
// I-beam 2032 (bmp_ibeam_from_bytes, declared with the I-beam services in ibeam.h): a Bitmap
// made from the bytes of an image file (the right argument, an int8 vector), named by the left
// argument when there is one.

// ---- Keeping, deriving and replacing the arrays ----

// After a change of the picture: KeepBits 1 derives and holds the arrays, KeepBits 0 drops the
// Bits, CMap and CBits (a held Mask stays).
void bmp_keepbits_update(Word index);
// The arrays derived from the picture and held: a Bitmap's CBits when asked, else its Bits and
// CMap (the colour hint set); an Icon's or Cursor's by bmp_icon_to_arrays.
void bmp_derive_arrays(Word index, bool want_cbits);
// The Bits, CMap, CBits and Mask dropped.
void bmp_drop_derived(Word index);
// ⎕WG of Bits (49), CMap (50) and CBits (347): the held array, else one derived for this query
// (held afterwards only with KeepBits 1), else an empty int16 matrix.
Word bmp_query_array(Word index, int property);
// ⎕WG of Mask: the held Mask, else a derived one, else zeros of the Bits' shape (32 by 32
// without Bits).
Word bmp_query_mask(Word index);
// ⎕WS of Bits, CMap, CBits or Mask: the arrays not given derived first, the given ones taken
// from the staging record, the picture rebuilt and its users told. Answers 0, or the error
// (DOMAIN ERROR for no picture) after which the object keeps the new arrays and no picture.
uint32_t bmp_take_staged_arrays(Word index);
// The new picture of the held arrays in place of the old; 0 when none could be made.
uint64_t bmp_rebuild_image(Word index);

// ---- Methods and changes ----

// FileRead (write false) and FileWrite (true) of a Bitmap, Icon or Cursor.
void bmp_file_method(Word index, bool write);
// The Bitmap's picture resampled to height × width; false when it could not be.
bool bmp_resize(Word index, int32_t height, int32_t width);
// A Bitmap's picture replaced by the device bitmap drawn on it (read as 32 bits when the old
// picture had them, else 24).
bool bmp_adopt_bitmap(QwHdc dc, uint8_t *record, QwGdiObj bitmap);
// A picture's height and width: a Bitmap's DIB's, an Icon's or Cursor's picture's; 0 0 without.
void bmp_image_size(Word index, int32_t *height, int32_t *width);
// The system cursor a CursorObj number picks (0 to 15), 0 for any other number.
uint32_t bmp_stock_cursor_id(int32_t number);
