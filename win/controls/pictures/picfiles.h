// Picture files: a Bitmap written as a .BMP file by FileWrite, and .BMP files read into packed
// DIBs (dib.h) by FileRead and by a Bitmap's creation. Multi-byte fields are little-endian.
#pragma once

#include <cstdint>

#include "host/window/clipboard.h"
#include "memory/ws.h"

const int PIC_DETAIL_FILE_TYPE = 89;  // "This object cannot be saved to this type of file"

// The block written after a 14-byte file header ("BM", size, pixel offset); false when the
// file could not be made or written whole.
bool bmp_write_bmp_file(QwGlobal block, const char *path);
// Reads a .BMP file from an open descriptor (closed on every path) into a new block with a
// 40-byte header: 1, or -2 when it is not a usable bitmap (not "BM", a header below 40 bytes,
// short, run-length compressed).
int bmp_read_bmp_file(int fd, QwGlobal *out);
// FileWrite of a Bitmap to the .BMP file its File names (".BMP" added to a name without an
// extension): another kind is DOMAIN ERROR "This object cannot be saved to this type of file",
// a Bitmap without a picture writes nothing, a file not written whole DOMAIN ERROR.
void bmp_write_bmp(Word index);
