// qwin's fonts: font handles made from a LOGFONTW, the enumeration of faces, text metrics and
// face names, the font files a process adds for itself, and the two sources of glyphs behind them.
//
// - Real fonts: faces come from fontconfig (sorted by family name), metrics, advances and
//   glyphs from cairo with FreeType. An unknown face is matched by fontconfig's own
//   substitution and GetTextFaceW answers the family it chose. The default face is
//   "DejaVu Sans" at 16 pixels.
// - The test font (the setting QUORVA_FONTS=test; qwt_reset chooses it too): "Quorva Test" is
//   the only face and every number is fixed. At its design size tmHeight 16, tmAscent 13,
//   tmDescent 3, tmInternalLeading 3, tmExternalLeading 0, tmAveCharWidth 7, tmMaxCharWidth 11;
//   advances: blank 4; . , : ; ' | i l ! 3; W M m w 11; every other character 7 (a surrogate
//   pair is one character). lfHeight 0 is the design size, a positive lfHeight the cell height
//   (tmHeight), a negative one the character height c with tmHeight = round(16 × c ÷ 13); every
//   metric and advance scales by tmHeight ÷ 16 rounded half up, except tmDescent, which is
//   tmHeight − tmAscent so that the cell stays whole. FIXED_PITCH gives every character
//   tmAveCharWidth. Its glyphs are 1-bit boxes of our own, one pattern per character class.
// Both answer through the same calls; nothing outside this file and text.cpp knows which runs.
// Sizes are device pixels: mapping modes move text but do not scale fonts.
//
// Holds: handles from a LOGFONTW (qw_create_font_indirect, qw_get_object_font), qw_enum_fonts,
// qw_get_text_metrics, qw_get_char_abc_widths, qw_get_text_face; font files added for the
// process (qw_add_font_resource_ex, qw_remove_font_resource_ex); the two font sources behind
// them (QUORVA_FONTS=test: the built-in "Quorva Test" with fixed metrics and box glyphs;
// otherwise fontconfig faces through cairo and FreeType), realised fonts for text.cpp
// (font_realize, font_of_dc, font_advance, font_glyphs), WM_SETFONT and WM_GETFONT of qwin's
// default window procedure (font_window_message).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "host/draw/gdi.h"

constexpr int32_t LF_FACESIZE = 32;
constexpr uint8_t DEFAULT_PITCH = 0, FIXED_PITCH = 1, VARIABLE_PITCH = 2;
constexpr uint8_t ANSI_CHARSET = 0, DEFAULT_CHARSET = 1;
constexpr uint8_t TMPF_FIXED_PITCH = 0x1;  // set for variable pitch, as the platform has it
constexpr int32_t FW_NORMAL = 400, FW_BOLD = 700;
constexpr uint32_t RASTER_FONTTYPE = 0x1, TRUETYPE_FONTTYPE = 0x4;
// Window messages of fonts.
constexpr uint32_t WM_SETFONT = 0x30, WM_GETFONT = 0x31;

struct QwLogFont {
    int32_t lfHeight, lfWidth, lfEscapement, lfOrientation, lfWeight;
    uint8_t lfItalic, lfUnderline, lfStrikeOut, lfCharSet, lfOutPrecision, lfClipPrecision, lfQuality,
        lfPitchAndFamily;
    char16_t lfFaceName[LF_FACESIZE];
};
struct QwTextMetric {
    int32_t tmHeight, tmAscent, tmDescent, tmInternalLeading, tmExternalLeading, tmAveCharWidth,
        tmMaxCharWidth, tmWeight, tmOverhang, tmDigitizedAspectX, tmDigitizedAspectY;
    char16_t tmFirstChar, tmLastChar, tmDefaultChar, tmBreakChar;
    uint8_t tmItalic, tmUnderlined, tmStruckOut, tmPitchAndFamily, tmCharSet;
};

// A font handle (a drawing object of gdi.h) of the description; 0 for none given. The
// description is kept as given; the face is resolved when the font is used.
QwGdiObj qw_create_font_indirect(const QwLogFont *lf);
// Calls proc once per face (face null), or once with the named face's description when it
// exists (names compare without case); stops when proc answers 0. Answers proc's last answer,
// 1 when it was never called, 0 for a stale DC.
typedef int32_t (*QwFontEnumProc)(const QwLogFont *lf, const QwTextMetric *tm, uint32_t type, int64_t data);
int32_t qw_enum_fonts(QwHdc dc, const char16_t *face, QwFontEnumProc proc, int64_t data);
// The metrics of the DC's font; false for a stale DC.
bool qw_get_text_metrics(QwHdc dc, QwTextMetric *tm);
// GetCharABCWidthsW: for each character first … last of the DC's font, the space before its ink
// (A), the ink's width (B) and the space after it (C), A + B + C its advance. The test font's
// are fixed by its box glyphs: a blank 0, advance, 0; a narrow character (advance a) (a − 1) ÷ 2,
// the rule's width (1 at the design size), the rest; any other 0, a − 1, 1. False for a stale
// DC, a null out or last before first.
struct QwAbc {
    int32_t abcA;
    uint32_t abcB;
    int32_t abcC;
};
bool qw_get_char_abc_widths(QwHdc dc, uint32_t first, uint32_t last, QwAbc *out);
// The face actually used by the DC's font into buf (at most n − 1 units and a 0); answers the
// units copied with the 0, or the length with the 0 when buf is null; 0 for a stale DC.
int32_t qw_get_text_face(QwHdc dc, int32_t n, char16_t *buf);
// GetObjectW of a font: the description as given (size at least sizeof(QwLogFont)); answers
// the bytes written, sizeof(QwLogFont) when out is null, 0 for anything else.
int32_t qw_get_object_font(QwGdiObj font, int32_t size, void *out);

// AddFontResourceExW: the fonts of the file name become faces of the real source for this
// process only (fontconfig's application fonts): listed by qw_enum_fonts and found by name,
// except that FR_NOT_ENUM leaves them out of the list. Answers the number of fonts added; 0 for
// a file that cannot be read or holds no font, a flag other than FR_PRIVATE and FR_NOT_ENUM,
// or a reserved argument that is not null. No flag adds for this process too (the only scope
// there is). A file added twice is kept twice.
constexpr uint32_t FR_PRIVATE = 0x10, FR_NOT_ENUM = 0x20;
int32_t qw_add_font_resource_ex(const char16_t *name, uint32_t fl, void *reserved);
// RemoveFontResourceExW: takes back one addition of the file (by the name given or its full
// path) made with the same flags; its faces are gone from the list and every font is
// realised again without them. False when no such addition was made. qwin's reset
// takes back every file.
bool qw_remove_font_resource_ex(const char16_t *name, uint32_t fl, void *reserved);

// ---- For the drawing files (text.cpp, gdi.cpp, gdiobj.cpp, user.cpp) ----

// A font realised for use: metrics, face, advances and glyph masks.
struct FontRealized;
// A font object's record (GdiObject::font).
struct GdiFont {
    QwLogFont lf;
    FontRealized *real = nullptr;  // made on first use, for the font source then in force
    uint32_t real_mode = 0;
};
// The realised font of a font handle; a stale or 0 handle gives the stock DEFAULT_GUI_FONT's.
// Null only when no font at all can be had.
FontRealized *font_realize(QwGdiObj font);
// The font a DC draws with (null for a stale DC, as above otherwise).
FontRealized *font_of_dc(QwHdc dc);
const QwTextMetric &font_metrics(const FontRealized *f);
const std::u16string &font_face(const FontRealized *f);
const QwLogFont &font_logfont(const FontRealized *f);
// The advance of the character starting at s[i] (0 for the low half of a surrogate pair).
int32_t font_advance(FontRealized *f, const char16_t *s, int32_t n, int32_t i);
// The sum of the advances of s[0 … n).
int64_t font_run_width(FontRealized *f, const char16_t *s, int32_t n);
// The glyphs of s at advances adv (one per unit) into an 8-bit mask of width × tmHeight
// (rows of stride bytes, 255 inked), the cell's top-left at (0, 0); underline marks (when
// given, one per unit) add the underline below those characters.
void font_glyphs(FontRealized *f, const char16_t *s, int32_t n, const int32_t *adv, uint8_t *mask,
                 int32_t stride, int32_t width, const std::vector<bool> *underline);
// The stock font's description for the font source in force.
void font_default_logfont(QwLogFont *lf);
// Frees a font object's record (GdiObject's destructor).
void gdi_font_free(GdiFont *f);
// The font source: true for the test font. First read from QUORVA_FONTS.
bool font_test_source();
void font_set_test_source(bool test);
// WM_SETFONT and WM_GETFONT of qw_def_window_proc: the window's font kept by window.
int64_t font_window_message(QwHwnd h, uint32_t msg, uint64_t wp, int64_t lp);
void font_window_freed(QwHwnd h);
void font_reset();
