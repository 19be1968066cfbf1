// Pictures, icons, cursors and menus of the program's own resources and of the resource
// library. Both are entries of the resource table appended to the program file
// (host/system/resource.h), the library's under a second set of ids (the build writes it,
// reslibrary.h; a program without it has no library): the entry RES_NAMES (RES_LIBRARY_NAMES
// for the library) lists the named ones, a UTF-8 line "type<TAB>name<TAB>id" each (a resource given
// by number is named "#n"), and each id's entry holds its bytes: a BITMAP a packed DIB, an
// RCDATA image file bytes (PNG), a GROUP_ICON or GROUP_CURSOR an .ICO or .CUR file, a MENU a
// menu template (host/window/menutemplate.h), a DIALOG a classic dialog template
// (host/window/dlgtemplate.h). Names are compared without regard to case.
#pragma once

#include <cstddef>
#include <cstdint>

#include "host/draw/gdi.h"
#include "host/window/clipboard.h"
#include "host/window/user.h"

const uint32_t RES_NAMES = 32;           // the id of the program's names entry
const uint32_t RES_LIBRARY_NAMES = 1000;  // the library's; its resources' ids follow it
// Resource types.
const uint32_t RES_T_CURSOR = 1, RES_T_BITMAP = 2, RES_T_ICON = 3, RES_T_MENU = 4, RES_T_DIALOG = 5, RES_T_RCDATA = 10,
               RES_T_GROUP_CURSOR = 12, RES_T_GROUP_ICON = 14;
// AVI clips, whose type has a name rather than a number elsewhere: a number of its own here.
const uint32_t RES_T_AVI = 256;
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
// A MENU resource of that name as a menu (the caller destroys it); 0 when there is none.
QwMenu res_load_menu(int module, const char16_t *name);
// The resource library's menu of that name (resource_library_menu of statuswin.h), and the
// program's "SessionMenu" (session_menu_load of session/actions.h).
QwMenu res_library_menu(const char16_t *name);
// Whether the program holds the resource library (its names entry).
bool res_library_loaded();
QwMenu res_session_menu();
// The named menu from the resource library, else from the program; 0 when neither has it.
QwMenu res_load_menu_anywhere(const char16_t *name);
// A popup menu by name, from the resource library first, then from the program: its first popup
// tracked at (x, y) (screen coordinates) for owner. popup_menu_choose answers the command chosen
// (0 for none), popup_menu_show whether one was chosen (and posted to owner as WM_COMMAND);
// both -1, showing nothing, when neither has the menu.
int64_t popup_menu_choose(QwHwnd owner, const char16_t *name, int32_t x, int32_t y);
int64_t popup_menu_show(QwHwnd owner, const char16_t *name, int32_t x, int32_t y);
