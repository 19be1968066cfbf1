// Image encoders (in place of the system's PNG and GIF encoders): a packed device-independent
// bitmap (a BITMAPINFOHEADER, its colour masks or table, then the rows, bottom-up unless the
// height is negative) becomes the bytes of a PNG or a GIF89a file. And the readers the picture
// code shares: PNG bytes decoded by cairo, and the whole of a file.
//
// PNG: IHDR, one IDAT compressed by zlib at its default level, IEND, each chunk with zlib's CRC;
// every row filter 0; 8-bit RGB, or RGBA for a 32-bit bitmap whose alpha bytes are not all 0.
// GIF: one image with a global colour table: the bitmap's own colours when there are at most
// 256, else the fixed 6×6×6 colour cube; the LZW writer is our own (codes up to 12 bits, a clear
// code when the table is full).
//
// Holds: packed bitmaps read into pixels (image_dib_pixels: every bit count, colour tables,
// bit-field masks, headers checked against their block), PNG through zlib (IHDR, IDAT, IEND, zlib's
// CRCs, filter 0, RGB or RGBA) and GIF89a with our own LZW writer (own palette up to 256 colours,
// else the 6×6×6 cube): image_encode; the readers the pictures share: PNG bytes through cairo
// (image_decode_png), a whole file (image_read_file).
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

enum ImageFormat { IMAGE_PNG = 0, IMAGE_GIF = 1 };

// The pixels of a bitmap block, top row first, as 0xAARRGGBB; has_alpha when a 32-bit bitmap
// carries alpha. Answers false (nothing made) when the header does not describe the block: a
// width or height of 0, a bit count other than 1/4/8/16/24/32, an unknown compression, a colour
// table or rows beyond the block, or more than 2^28 pixels.
struct ImagePixels {
    int32_t width, height;
    bool has_alpha;
    uint32_t *argb;  // width × height, malloc'd: the caller frees it
};
bool image_dib_pixels(const uint8_t *dib, size_t size, ImagePixels *out);

// The file bytes of a bitmap block in a format, malloc'd (the caller frees them), their count
// in *count; null when nothing could be encoded.
uint8_t *image_encode(int format, const uint8_t *dib, size_t size, size_t *count);

// The pixels of PNG bytes as straight-alpha 0xAARRGGBB words (has_alpha for a picture with an
// alpha channel, else every alpha 255); false for bytes cairo cannot read, a cut-short file or
// more than a surface may hold.
bool image_decode_png(const uint8_t *bytes, size_t size, ImagePixels *out);
// A NUL-ended UTF-16 text (a path) as UTF-8.
std::string image_path_utf8(const char16_t *path);
// The whole of a regular file named by a UTF-16 path (at most 256 MB); false when it cannot be
// read.
bool image_read_file(const char16_t *path, std::vector<uint8_t> *bytes);
