// Fonts and pictures of ActiveX objects in their COM form: the OLE description of an object's
// font, an IFontDisp made from a GUI font value (a Font object or a font description), the GUI's
// eight-item font description of an IFont, and the picture description of a Bitmap, Icon or
// Metafile object. Interpreter thread only.
//
// Also: strings (apl_from_wide) and a hosted control's or OLE object's properties read and
// written by name, indices written into the name in brackets ("Item[2;abc]"), and the property
// values given before the control existed applied after it.
//
// Routines: font_desc_of_object, font_disp_from_value, font_value_from_ifont, pict_desc_of_object;
// apl_from_wide; prop_index_args, ocx_put_property_by_name, ocx_get_property_by_name,
// ocx_apply_pending_props.
#pragma once

#include <cstdint>

#include "com/comobject.h"
#include "host/com/olefont.h"
#include "host/com/olepicture.h"
#include "memory/ws.h"

// The FONTDESC of the object's font: its face (at most 255 characters, kept in a buffer the next
// call overwrites), its size in points × 10000, weight and styles, character set 1. An object
// without a font: "System" at 14 points, weight 400, no styles.
void font_desc_of_object(Word index, FONTDESC *out);
// A new IFontDisp (counted into *out) of the value: the font of the Font object it names, else
// the font description it is (LENGTH and DOMAIN ERROR as the font parser raises them). The
// description's size becomes the size in points. Answers 1.
int font_disp_from_value(Word value, ComObject **out);
// The font description (face, height, fixed pitch, italic, underline, weight, rotation,
// character set) of the font of an IFont-capable interface, counted; null when it offers no
// IFont or no font.
Word *font_value_from_ifont(ComObject *font);
// The PICTDESC of a Bitmap (a device bitmap and palette made from its picture), an Icon (a copy
// of its icon) or a Metafile (a copy of its finished metafile, with its extents): new handles
// the caller owns. 1, or 0 for an object of another class or a picture that cannot be had.
int pict_desc_of_object(Word index, PICTDESC *out);

// A character vector of a wide string (counted); null or empty: the empty character vector.
Word apl_from_wide(const char16_t *text);
// The arguments of an indexed property access into the right-argument register: the index
// texts of "name[i;j…]" (numbers where they read as numbers, else character vectors) and then
// the value of the scratch register, when it holds one (taken). Without "[" and a value: a
// one-item vector of it; without either nothing. DOMAIN ERROR ("ocxprops", 74) for "name[]".
void prop_index_args(const char16_t *name);
// The right-argument register's arguments (prop_index_args's) written to the property of that
// name (cut at "["): 1, or 0 when it is no property of the object or the call failed.
int ocx_put_property_by_name(Word index, const char16_t *name);
// The property of the name (with optional indices) read into the GUI's property-value register:
// 1, or 0; the right-argument register is released either way.
int ocx_get_property_by_name(Word index, const char16_t *name);
// The properties the object's pending chain holds, put in the order given; a put that fails
// ends the walk. The chain is released afterwards. Nothing before the control exists.
void ocx_apply_pending_props(Word index);
