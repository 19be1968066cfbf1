// The IDE's fonts: the APL font of the text windows and the font its tool windows and dialogs
// share (ide_font), both process-wide handles made on first use and again whenever the
// window layer no longer knows them.
//
// Routines: ide_font_create_apl (fixed pitch, the face of the setting apl_font or "APL385
// Unicode"), ide_font_caption_size (that face at the system caption font's height), ide_fonts_init,
// ide_apl_font (cell height 16), ide_font (the APL face at the caption font's height).
#pragma once

#include <cstdint>

#include "host/draw/gdi.h"

// The APL font's cell height in pixels.
const int32_t IDE_APL_FONT_HEIGHT = 16;
// The APL face when the setting apl_font names none.
extern const char16_t IDE_APL_FACE_DEFAULT[];

// The APL font at the cell height: fixed pitch, normal weight, ANSI character set, the face
// from the setting apl_font (at most 31 characters) or IDE_APL_FACE_DEFAULT.
QwGdiObj ide_font_create_apl(int32_t height);
// A font in the APL font's face: with caption set, at the height of the system's caption font
// (the APL font's height when the system does not tell it), else at the APL font's height; of
// the weight, escapement and italic given, default character set.
QwGdiObj ide_font_caption_size(int caption, int32_t escapement, int32_t weight, int italic);
// Makes the fonts: with flag 1 the APL font first (flag 0 keeps the one there is), then the
// tool windows' font from it.
void ide_fonts_init(int flag);

// The APL font of the text windows.
QwGdiObj ide_apl_font();
// The IDE font that tool windows and dialogs use: the APL face at the height of the system's
// caption font, normal weight (what a dialog's APL edit field is given too).
QwGdiObj ide_font();
