// Fonts of GUI objects: the Font object (class 16) with its description and handle, the Font
// vector that describes a font in APL, the FontObj of every object that shows text (its own, a
// parent's, or the default GUI font), applying a font to windows and drawn objects and passing
// it down to children, the FontList and the properties of a Font object for ⎕WG.
//
// FontDesc: the Font object's record after its head (kind, class, flags, style, own index),
// packed from byte GREC_HEAD: the handle (8 bytes), weight, rotate (lfEscapement, tenths of a
// degree), size (the height in the pixel type), charset (4 bytes each), the style bits (4
// bytes) and the pixel type (1 byte: 1 Pixel, resolved to the default pixel type when a handle
// is made, 5 ScaledPixel, 6 RealPixel), the byte the framework reads as the Font's Coord. The
// face is a character vector in the held Text slot.
//
// Font vector: up to 8 items, face, size, Fixed, Italic, Underline, Weight, Rotate (tenths of a
// degree), CharSet; missing items are 0, 0, 0, 0, 400, 0, 1. A simple character value is a face.
//
// FontObj: block word 12 of every object whose class has the Font property. It holds a private
// Font object block (made from a Font vector, kept only there and never in the object table,
// except for a moment while a loaded workspace is rebuilt), or the value that names a Font
// object as it was given: its name or a reference. A name is looked up in the object's parent's
// space, then in each space further out, every time it is used; a name that names no Font then
// gives no font. A private Font's handle belongs to it and goes with it (gui_release_font_ref).
//
// Sizes: a ScaledPixel size is scaled by the scaling factor (font_scaling_factor) when a
// handle is made, and scaled back when it is read from the metrics; other sizes are pixels.
// Positive sizes are cell heights, 0 lets the font mapper choose.
//
// Errors from source "w3fonts": LENGTH ERROR (232) for a Font vector of more than 8 items,
// DOMAIN ERROR (233) for a Font vector item of the wrong type, DOMAIN ERROR (299) for Font or
// FontObj without a value, DOMAIN ERROR detail 83 (781) for a reference that is no Font object,
// LIMIT ERROR (496) when no handle can be made.
#pragma once

#include <cstdint>

#include "host/draw/font.h"
#include "memory/ws.h"

const char FONTS_SOURCE[] = "w3fonts";
enum FontsLine {
    FONTS_L_LENGTH = 232, FONTS_L_ITEM = 233, FONTS_L_NO_VALUE = 299, FONTS_L_HANDLE = 496, FONTS_L_NOT_FONT = 781,
    FONTS_L_TEXT_TYPE = 819, FONTS_L_TEXT_RANK = 820,
};
const int FONTS_DETAIL_SPECIFIER = 83;  // "Font specifier must be a character scalar or vector or an object reference"

const int GUI_FONTOBJ_WORD = 12;        // the object block's word holding the FontObj
const int FONT_FACE_MAX = 256;          // characters kept of a face

// Style bits of a FontDesc.
const uint32_t FONT_ITALIC = 1, FONT_UNDERLINE = 2, FONT_STRIKEOUT = 4, FONT_FIXED = 8;
// Pixel types.
const uint8_t FONT_PIXEL = 1, FONT_SCALED = 5, FONT_REAL = 6;

struct FontDesc {
    uint64_t handle;
    int32_t weight, rotate, size, charset;
    uint32_t style;
    uint8_t pixel_type;
};
const int FONT_DESC_BYTES = 29;         // the packed length in a record

// The description in a Font record, and written back (the handle with it).
FontDesc font_desc_read(const uint8_t *record);
void font_desc_write(uint8_t *record, const FontDesc &d);

// ---- Font objects ----

// The Font class's creator: the description from the staging record (fresh) or the record
// (rebuilt), a handle made and the description rewritten from the font obtained. 0 when no
// handle can be made.
int gui_create_font(Word index, int fresh);
// A handle for the Font object in block (registered or private) made for the object at index
// (the Font itself, or the object whose FontObj it is): the face's first match among the
// enumerated fonts, else no face; 0 when it cannot be made.
QwGdiObj font_create_handle(Word index, Word *block);
// The handle's metrics and the face it gives on the DC of the object's parent (the screen for
// now); face (when given) gets at most length - 1 units and a 0. Answers metrics, or null when
// it was not given.
QwTextMetric *font_face_and_metrics(Word index, QwGdiObj handle, QwTextMetric *metrics, char16_t *face, int length);
// The 8-item Font vector of the font a handle gives, for the object at index, into slot (its
// old value released): the face obtained, tmHeight (scaled back for ScaledPixel), Fixed,
// Italic, Underline and Weight from the metrics, Rotate from the handle's LOGFONTW, CharSet.
void font_props_from_handle(Word index, QwGdiObj handle, Word *slot);
// Reads a Font vector into d (style, size, weight, rotate, charset; the handle 0 and the pixel
// type left alone) and face (at most FONT_FACE_MAX units and a 0). Answers 0 for a value of one
// empty face (no font), else 1. LENGTH and DOMAIN ERROR as above.
int font_parse_vector(Word value, FontDesc *d, char16_t *face);
// A new Font object (kind and class 16) with the description and face, into slot (its old
// value released); with keep it is registered in the object table (and its index answered),
// without it stays private (0).
Word font_object_from_desc(const FontDesc &d, const char16_t *face, bool keep, Word *slot);
// A new private Font object holding the handle, with the description and face read back from
// it (the pixel type from the effective Coord of the object at index), into slot.
void font_object_from_handle(Word index, QwGdiObj handle, Word *slot);
// The description that the font of the object at index takes back from a handle: the face (into
// face, FONT_FACE_MAX + 1 units), tmHeight scaled back for ScaledPixel, the charset, weight and
// rotate of its LOGFONTW, the style from the metrics; the pixel type given (Pixel resolved to
// the default pixel type). The handle goes into the description.
FontDesc font_desc_from_handle(Word index, QwGdiObj handle, uint8_t pixel_type, char16_t *face);
// The face of a Font object block (registered or private) into face (FONT_FACE_MAX + 1 units).
void font_block_face(Word *block, char16_t *face);

// The scaling factor in percent that ScaledPixel sizes are multiplied by, 0 when scaling is off:
// the factor of the scaling I-beam when set, else the screen's dots per inch × 100 ÷ 96.
int32_t font_scaling_factor();

// ---- FontObj ----

// The FontObj word of an object (null when its class has no Font property or no such word).
Word *gui_fontobj_slot(Word index);
// The Font object that a value names for the object at index (a reference, or a name looked up
// in the parent's space and the spaces further out), 0 when none or not a Font.
Word gui_font_named(Word index, Word value);
// The block of the Font object whose font the object shows: its own FontObj's, else the nearest
// ancestor's; none past a class that keeps its own font (MenuBar, Menu, ToolBar, StatusBar,
// TipField, Session, CoolBar, ToolControl) or when a name names no Font.
Word *gui_font_ref_of(Word index);
// The description of a Font object at index, or of the Font object that the value names or is
// for the object at owner; false when there is none.
bool gui_font_record(Word index, FontDesc *out);
bool gui_font_desc_of(Word owner, Word value, FontDesc *out);
// The index of the Font object named by the object's FontObj or an ancestor's; 0 for none, for a
// private Font, or for a name that names no Font.
Word gui_fontobj_index(Word index);
// The font handle an object draws its text with: its Font object's; else none inside a Printer
// or a menu and for the Session; else the ambient font of a hosting container; else the stock
// DEFAULT_GUI_FONT.
QwGdiObj gui_font_handle(Word index);
// Applies a handle to an object: a window (hidden meanwhile when visible, unless its class
// repaints in place) gets WM_SETFONT and is invalidated; a drawn object is measured again and
// its old and new areas invalidated; a StatusField or TabBtn repainted on its parent.
void gui_set_font(Word index, QwGdiObj handle);
// Passes a font down: every child with the Font property, no FontObj of its own and a class
// that does not keep its own font takes it, and its children after it.
void gui_pass_font_down(Word index, QwGdiObj handle);
// The setter's rule of Font and FontObj: the value in the property-value register becomes the
// staged FontObj (a name or reference kept as given, a Font vector a new private Font). Answers
// 0 when the value is one empty face (nothing staged), else 1. index is the object (0 while ⎕WC
// builds it).
int gui_set_font_value(Word index);
// Installs the FontObj in slot (a private Font block or a value naming a Font; DOMAIN ERROR
// detail 83 otherwise) as the object's (slot cleared), resolved; with apply the font is set on
// the object and passed down. The previous FontObj is released after the new font is in place.
void gui_set_fontobj(Word index, Word *slot, int apply);
// The object's own FontObj taken away: it shows (and passes down) its parent's font again, and
// the old FontObj is released after.
void gui_clear_fontobj(Word index);
// Run before the creator: the FontObj staged with the object moves to its word, and a private
// Font without a handle (or one a rebuild registered) is replaced by a new private Font made
// from a handle of it (LIMIT ERROR when none can be made). Answers 1 when a FontObj is present.
int gui_resolve_fontobj(Word index);
// A loaded object's private Font forgets the handle its image recorded (made again when the
// object is).
void gui_font_loaded(Word index);
// The object lets its FontObj go: a private Font it alone holds has its handle deleted (and a
// table entry it still had released).
void gui_release_font_ref(Word index);
// The value of Font and FontObj into out (counted): the Font vector of a private Font's handle,
// the name or reference given, or the Font vector of an ActiveXContainer's ambient font. 0 and
// nothing in out when none is set.
int gui_get_font_value(Word index, Word *out);
// ⎕WS on a Font object: the properties given change the description, a handle is made, the
// description and PName take the font obtained, the old handle goes once the users have the
// new one. LIMIT ERROR when no handle can be made (the Font then stays as it was). Answers 1.
int gui_font_apply_staged(Word index);
// Installs an existing handle as an object's font: a Font object takes it (and its description,
// in the pixel type given, RealPixel by default; 0: the object's own) in place of its own, its
// users told; any other object gets a new private Font holding it, set and passed down.
void gui_font_from_handle(Word index, QwGdiObj handle, uint8_t pixel_type = FONT_REAL);
// The FontList of an object: one Font vector per enumerated font (counted).
Word gui_font_list(Word index);
// ⎕WG of a Font object's own properties (PName, Size, Height, Fixed, Italic, Underline, Weight,
// Rotate, CharSet): true with the value in out, false for any other property.
bool font_get_property(Word index, int property, Word *out);
// A Font's PName set to a face (held Text slot).
void gui_set_pname(Word index, const char16_t *face);
// The font of a drawn object being made (its staged FontObj, else its parent's font) for the
// measuring pass before it exists; *owned tells the caller to delete the handle after.
QwGdiObj gui_staged_font_handle(Word parent, bool *owned);

// ---- Stand-ins until their owners land ----

// The device context of an object and its release: the screen's DC for every object.
QwHdc font_object_dc(Word index);
void font_release_dc(Word index, QwHdc dc);
// Tells the size code that a font change is in progress (on 1) or over (on 0): then a List
// measures its lines again and a Combo takes the new font's edit height (gui_font_relayout).
void gui_font_change_notice(Word index, int on);
// The font an object takes from the container hosting it (com/server/ambient.h).
QwGdiObj ambient_font(Word index);

// ---- Text sizes (textsize.cpp) ----

// The extent of a text value (at most 1024 units; empty: default_text) in the object's font on
// the window's DC: height × 65536 + width, 16 bits each.
uint32_t gui_text_extent(uint64_t window, Word index, Word text, const char16_t *default_text);
// The size of a text in the object's font, or the Font object's that font names (0: none):
// width in the low 16 bits, height in the high 16; a matrix measured as lines (DT_CALCRECT), an
// empty array 0. DOMAIN ERROR (819) for a text that is not simple characters, RANK ERROR (820)
// above rank 2.
uint32_t gui_text_size(Word index, Word text, Word font);
// The handle text of an object is measured in: the Font object the value names (when it names
// one), else the object's own.
QwGdiObj gui_text_font(Word index, Word font);
