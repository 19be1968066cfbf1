// Pictures decoded from image files and from bytes held in memory, in place of the system's
// image library: PNG through cairo's reader with its alpha, JPEG through libjpeg-turbo, GIF
// (its first picture, its transparent colour as alpha 0) through giflib; other formats give
// none. A
// decoded picture (`GdipBitmap`) is straight-alpha 0xAARRGGBB words, top row first, with the
// pixel format it came in. None of these raises an APL error: failures answer null.
#pragma once

#include <cstddef>
#include <cstdint>

#include "host/draw/gdi.h"
#include "host/window/clipboard.h"

const uint32_t PIXEL_FORMAT_24BPP_RGB = 0x21808, PIXEL_FORMAT_32BPP_ARGB = 0x26200A;
struct GdipBitmap {
    int32_t width, height;
    uint32_t format;  // PIXEL_FORMAT_32BPP_ARGB for a picture with alpha, else 24-bit RGB
    uint32_t *argb;   // width × height words, malloc'd
};
// A picture decoded from bytes; null for bytes no decoder reads, a damaged or cut-short file,
// or one larger than a surface may be (width × height checked in 64 bits).
GdipBitmap *gdip_load_memory(const uint8_t *bytes, size_t size);
// The picture of a file; with size (width, height), a new picture of that size into which the
// file's picture is drawn scaled (nearest pixel), in the same pixel format.
GdipBitmap *gdip_load_file(const char16_t *path, const int32_t *size);
void gdip_free(GdipBitmap *b);
// A 32-bit DIB of a 32-bit ARGB picture (premultiplied when asked); null for another format.
QwGlobal gdip_bitmap_to_dib(const GdipBitmap *b, bool premultiply);
// GdipCreateHICONFromBitmap: an icon of the picture, its alpha kept, transparent where the
// alpha is 0; 0 when none can be made.
QwGdiObj gdip_create_hicon(const GdipBitmap *b);
// The picture of a file or of bytes as a DIB: a 32-bit ARGB picture through
// gdip_bitmap_to_dib, any other laid over opaque black as a 24-bit DIB; null when none.
QwGlobal image_file_to_dib(const char16_t *path, bool premultiply);
QwGlobal image_memory_to_dib(const uint8_t *bytes, size_t size, bool premultiply);
// Whether the file is an icon file: its 16-bit type word (bytes 2 and 3) is 1.
bool file_is_icon(const char16_t *path);
