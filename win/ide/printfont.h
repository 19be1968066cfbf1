// The print font of the development tools' printing: the binary setting Printing\Font, 96 bytes
// little-endian, the point size (32 bits) then a LOGFONTW. A stored value of another length is
// passed over for the default: APL385 Unicode, height -20, weight 300, stroke output and clip
// precision, draft quality, the character set of the first installed font of that face (2 when
// none is installed), 12 points.
//
// Routines: print_font_load, print_font_save, print_font_text.
#pragma once

#include <cstdint>

#include "host/draw/font.h"

// The stored print font into lf; answers its point size.
int32_t print_font_load(QwLogFont *lf);
// Stores lf and the point size; 0 when the setting could not be written.
int print_font_save(const QwLogFont *lf, int32_t points);
// "face ,  size": the face, a blank, a comma, two blanks and the point size (at most 255
// characters, a buffer overwritten by the next call).
const char16_t *print_font_text();
