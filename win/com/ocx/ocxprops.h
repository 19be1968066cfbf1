// Fonts and pictures of ActiveX objects in their COM form: the OLE description of an object's
// font, an IFontDisp made from a GUI font value (a Font object or a font description), the GUI's
// eight-item font description of an IFont, and the picture description of a Bitmap, Icon or
// Metafile object. Interpreter thread only.
//
// Routines: font_desc_of_object, font_disp_from_value, font_value_from_ifont, pict_desc_of_object.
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
