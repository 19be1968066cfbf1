// The IDE's fonts: the APL font of the text windows with its italic, bold and bold italic
// family, the four UI fonts its tool windows and dialogs share (the APL face at the system
// caption font's height: regular, vertical, bold, bold vertical), the "Segoe UI" base font of
// the dock captions, the private font file of LoadFontFrom, and the character cell every IDE
// window measures in (text_cell_metrics). Process-wide handles, made again on first use
// whenever the window layer no longer knows them.
//
// Routines: ide_font_create_apl (fixed pitch, the face of the setting apl_font or "APL385
// Unicode"), ide_font_caption_size (that face at the system caption font's height),
// ide_font_max_char_width, ide_fonts_init, ide_fonts_delete, ide_fonts_at_exit, ide_font_adopt,
// ide_apl_font (cell height 16), ide_apl_font_style, ide_font, ide_ui_font, ide_caption_font.
#pragma once

#include <cstdint>

#include "host/draw/font.h"
#include "host/draw/gdi.h"

// The APL font's cell height in pixels.
const int32_t IDE_APL_FONT_HEIGHT = 16;
// The APL face when the setting apl_font is absent.
extern const char16_t IDE_APL_FACE_DEFAULT[];
// The dock captions' base font: face and character height (scaled when IDE dialogs scale).
extern const char16_t IDE_CAPTION_FACE[];
const int32_t IDE_CAPTION_HEIGHT = 16;
// The UI font's metrics (its widest printable character as tmMaxCharWidth): the screen-manager
// window's cells.
extern QwTextMetric ide_ui_metrics;
// Gives the Find/Replace dialog's text fields the UI font (null until that dialog is there).
extern void (*ide_find_fields_hook)(QwGdiObj ui_font);

// The APL font at the cell height: fixed pitch, normal weight, ANSI character set, the face
// from the setting apl_font (at most 31 characters; set to the empty text, an empty face: the
// system's choice) or, when it is absent, IDE_APL_FACE_DEFAULT.
QwGdiObj ide_font_create_apl(int32_t height);
// A font in the APL font's face: with caption set, at the height of the system's caption font
// (the APL font's height when the system does not tell it), else at the APL font's height; of
// the weight, escapement and italic given, default character set.
QwGdiObj ide_font_caption_size(int caption, int32_t escapement, int32_t weight, int italic);
// The widest A + B + C advance of the DC's font over 32-127 and 160 up to its last character or
// 255 (tmMaxCharWidth when the widths cannot be had), stored as tm's tmMaxCharWidth.
int32_t ide_font_max_char_width(QwHdc dc, QwTextMetric *tm);
// Makes the fonts: with flag 1 the APL font first (16 high, DPI-scaled in preview or edit-only
// mode; the LoadFontFrom file added the first time), flag 0 keeps the one there is; then its
// family, the UI fonts, both metrics and the cell (row height tmHeight + tmExternalLeading,
// width the widest printable character), the caption font and docking's caption fonts from it.
void ide_fonts_init(int flag);
// Deletes every IDE font except keep (which may be 0).
void ide_fonts_delete(QwGdiObj keep);
// At exit: the LoadFontFrom file taken back, every font deleted.
void ide_fonts_at_exit();
// The LoadFontFrom file added for the process (empty when none).
const char16_t *ide_private_font_file();
// The font becomes the APL font; every other IDE font is deleted (ide_fonts_init(0) remakes them).
void ide_font_adopt(QwGdiObj font);

// The APL font of the text windows, and its style slot 2 × bold + italic (0-3).
QwGdiObj ide_apl_font();
QwGdiObj ide_apl_font_style(int slot);
// The IDE font that tool windows and dialogs use: the APL face at the height of the system's
// caption font, normal weight (what a dialog's APL edit field is given too).
QwGdiObj ide_font();
// UI font 0 regular, 1 vertical, 2 bold, 3 bold vertical.
QwGdiObj ide_ui_font(int which);
// "Segoe UI", the dock captions' base font.
QwGdiObj ide_caption_font();
