// Pictures, icons and cursors of the program's own resources. Here they are entries of the
// bound resource table appended to the program file (host/system/resource.h): the entry
// RES_NAMES lists the named ones, a UTF-8 line "type<TAB>name<TAB>id" each (a resource given
// by number is named "#n"), and each id's entry holds its bytes: a BITMAP a packed DIB, an
// RCDATA image file bytes (PNG), a GROUP_ICON or GROUP_CURSOR an .ICO or .CUR file. Names are
// compared without regard to case. No module other than the program has resources here.
#pragma once

#include <cstddef>
#include <cstdint>

#include "host/draw/gdi.h"
#include "host/window/clipboard.h"

const uint32_t RES_NAMES = 32;  // the id of the names entry
// Resource types.
const uint32_t RES_T_CURSOR = 1, RES_T_BITMAP = 2, RES_T_ICON = 3, RES_T_MENU = 4, RES_T_RCDATA = 10,
               RES_T_GROUP_CURSOR = 12, RES_T_GROUP_ICON = 14;
// Where a resource is looked for: the program's own resources, or the resource library's.
enum ResModule { RES_PROGRAM = 0, RES_LIBRARY = 1 };

// The bytes of a named resource of a type (malloc'd, the caller frees them; *length their
// count); null when the module has no such resource.
uint8_t *res_find(int module, uint32_t type, const char16_t *name, size_t *length);
// A BITMAP resource copied into a new DIB (its system colours mapped by recolour, 0 none, then
// uncompressed), else an RCDATA one decoded (premultiplied when asked); 0 when neither is
// there.
QwGlobal res_load_image(int module, const char16_t *name, int recolour, bool premultiply);
// An icon or a cursor of that name: from the program first, then from the resource library;
// 0 when neither has it.
QwGdiObj res_load_icon(const char16_t *name);
QwGdiObj res_load_cursor(const char16_t *name);
