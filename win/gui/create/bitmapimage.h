// A Bitmap's picture made from its arrays (bitmapimage.cpp): packed device-independent bitmaps
// in moveable global blocks, bottom row first, 40-byte headers.
#pragma once

#include <cstdint>

#include "host/window/clipboard.h"
#include "memory/ws.h"

// CBits (a numeric matrix: red × 65536 + green × 256 + blue, the top byte the complement of the
// alpha) as a 32-bit block. DOMAIN ERROR for anything but a numeric matrix, LIMIT ERROR when no
// block could be had.
QwGlobal bmp_cbits_to_dib(Word cbits);
// Bits (colour indices) with a CMap (n × 3, or 0 for black and white) as a block of colours 2
// (1 bit; Bits not Boolean as 16), 16 (4 bits), 256 (8 bits) or 0 (32 bits, values as they
// are). DOMAIN ERROR for another count; 0 when no block could be had.
QwGlobal bmp_bits_to_dib(Word bits, Word cmap, uint32_t colours);
// The picture of a Bitmap from its held CBits, else its held Bits and CMap (colours by the
// largest Bits value); 0 when it holds neither.
QwGlobal bmp_bitmap_from_arrays(Word index);
// The Bitmap's creator: the picture from the held arrays as its image handle; with none, no
// picture. Errors only when fresh (⎕WC); a rebuild answers 0.
int gui_create_bitmap(Word index, int fresh);
// ⎕WS of a Bitmap's Bits, CMap or CBits (those given in this batch): the staged arrays become
// the held ones (CBits given let go of the Bits and CMap not given, Bits or CMap of the CBits)
// and the picture is rebuilt from them, the old one freed. False when no picture could be made:
// the object keeps its new arrays and has no picture.
bool bmp_take_staged_arrays(Word index);
// The height and width of a Bitmap's image in pixels (0 0 without one).
void bmp_image_size(Word index, int32_t *height, int32_t *width);
// Size of a Bitmap: its picture resampled (nearest pixel) to height × width as a 32-bit block,
// the old one freed, the held arrays the new picture's CBits. False, nothing changed, when it
// has no picture, a size is not positive or no memory could be had.
bool bmp_resize(Word index, int32_t height, int32_t width);
// ⎕WG of a Bitmap's Bits, CMap or CBits (property number): the held array, else the CBits of
// its picture; else an empty int16 matrix (0 by 3 for the CMap of a true-colour picture, 0 by 0
// otherwise). A new reference.
Word bmp_query_array(Word index, int property);
// .BMP files: the block written after a 14-byte file header ("BM", size, pixel offset); false
// when the file could not be made or written whole.
bool bmp_write_bmp_file(QwGlobal block, const char *path);
// Reads a .BMP file from an open descriptor (closed on every path) into a new block with a
// 40-byte header: 1, or -2 when it is not a usable bitmap (not "BM", a header below 40 bytes,
// short, run-length compressed).
int bmp_read_bmp_file(int fd, QwGlobal *out);
// FileWrite (write) and FileRead of a Bitmap through its File, a .BMP file (a name without an
// extension gets ".BMP"): writing another kind is DOMAIN ERROR "This object cannot be saved to
// this type of file", a Bitmap without a picture writes nothing; a read that fails is FILE ERROR
// 2, one that works replaces the picture, lets go of the arrays and redraws its users.
void bmp_file_method(Word index, bool write);
