// Picture files: a Bitmap written as a .BMP file, an Icon as a .ICO file and a Cursor as a .CUR
// file by FileWrite, and .BMP files read into packed DIBs (dib.h) by FileRead and by a Bitmap's
// creation (icon and cursor files are read by the window layer, host/draw/icon.h). Multi-byte
// fields are little-endian.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "host/window/clipboard.h"
#include "memory/ws.h"

const int PIC_DETAIL_FILE_TYPE = 89;  // "This object cannot be saved to this type of file"

// The DIB (a 40-byte header, its table or masks, its rows; not the block's slack) written after
// a 14-byte file header ("BM", the file's size, the pixels' offset) into a temporary file renamed
// over path; false, and no file, when it could not be made or written whole.
bool bmp_write_bmp_file(QwGlobal block, const char *path);
// Reads a .BMP file from an open descriptor (closed on every path) into a new normalised DIB:
// 1, or -2 when it is not a usable bitmap. Every size is checked against the file: "BM", an
// information header of 40 bytes or more inside the file, width above 0 and a height of rows
// (negative: top-down, turned bottom-up), 1, 4, 8, 16, 24 or 32 bits, a known compression, at
// most 256 table entries, bit-field masks (inside a V4 or V5 header), and the rows at the file
// header's pixel offset inside the file. Run-length compressed pictures are uncompressed.
int bmp_read_bmp_file(int fd, QwGlobal *out);
// FileWrite of a Bitmap to the .BMP file its File names (".BMP" added to a name without an
// extension): another kind is DOMAIN ERROR "This object cannot be saved to this type of file",
// a Bitmap without a picture writes nothing, a file not written whole DOMAIN ERROR.
void bmp_write_bmp(Word index);
// FileWrite of an Icon (a .ICO file) or a Cursor (a .CUR or .ANI name): the kind checked before
// any file is touched (DOMAIN ERROR "This object cannot be saved to this type of file"), its
// Bits, CMap and Mask derived when it holds no Bits, written through a temporary file; no Bits
// or a short write: DOMAIN ERROR.
void bmp_write_ico(Word index);
void bmp_write_cur(Word index);
// The icon or cursor file of the object's arrays written to a descriptor, which is closed (a
// channel above 512 is left to its processor):
// the header (type 1 or 2, one image), the entry (width and height's low bytes, the colour count
// or 0, a cursor's hot spot in the planes and bit-count fields, the image's bytes, offset 22), the
// DIB of its Bits and CMap with the height doubled, and the AND mask of its Mask. False without
// Bits or for a short write. LIMIT ERROR for rows or columns past 2147483647 (an Icon's with the
// message "The specified array is too large for this operation") and for a DIB and mask past 31
// bits.
bool bmp_write_ico_file(Word index, int fd);
bool bmp_write_cur_file(Word index, int fd);
// A regular file's bytes from an open descriptor (left open), whole; false when it cannot be
// read or passes 2 GiB.
bool bmp_read_whole_file(int fd, std::vector<uint8_t> *bytes);
// Two runs of bytes one after the other into a temporary file renamed over path; false, and no
// file, when it could not be made or written whole.
bool bmp_write_file_parts(const char *path, const void *first, size_t first_bytes, const void *second,
                          size_t second_bytes);
// Writes count bytes of a block, all or false; the DIB's dib_size bytes, then the whole mask.
bool bmp_write_global(int fd, QwGlobal block, size_t count);
bool bmp_write_image_and_mask(int fd, QwGlobal dib, QwGlobal mask, size_t dib_size);
