// The state of the development environment's menus before they open: items enabled, greyed,
// checked and relabelled for the window the menu belongs to, with the keys bound to the editing
// commands shown after a tab. The menus are the session's GUI menus (items bound to actions) and
// the edit and trace forms' own File, Edit, Syntax and View menus, recognised by a marker item.
//
// Routines: ide_init_menu_popup, menu_find_item, menu_show_shortcuts, menu_show_shortcut,
// menu_enable_all, ide_command_checked, menu_label_stop, menu_label_help, ide_session_busy.
#pragma once

#include <cstdint>
#include <string>

#include "host/window/user.h"
#include "memory/ws.h"

// The item of the menu that carries the command (its id), 0 when none: key is the keyboard
// command the item shows (0 for none).
typedef int32_t (*IdeMenuLookup)(uint64_t window, QwMenu menu, int32_t command, int32_t key);

// WM_INITMENUPOPUP of the main frame and of the trace forms.
void ide_init_menu_popup(uint64_t window, QwMenu menu, IdeMenuLookup lookup);
// From the last item to the first: the first whose id is id, or whose GUI menu item is bound to
// the action id; 0 when none.
int32_t menu_find_item(QwMenu menu, int32_t id);
// The lookup of the forms' own menus (menu_find_item).
int32_t menu_find_item_lookup(uint64_t window, QwMenu menu, int32_t command, int32_t key);
// The fix items relabelled for the window's object, then each editing command's key after a tab.
void menu_show_shortcuts(uint64_t window, QwMenu menu, IdeMenuLookup lookup);
// The key bound to the keyboard command (unless "(none)") replaces what follows a tab in the
// item's text.
void menu_show_shortcut(QwMenu menu, int32_t code, int32_t item);
// grey set or no GUI menu: every item by position greyed or enabled; else each item as its GUI
// menu item's Active says.
void menu_enable_all(Word gui_menu, QwMenu menu, bool grey);
// 1 or 0 for the toggling commands, -1 for any other id.
int32_t ide_command_checked(int32_t id);
// [ObjStop]'s label with "%s" the function's name and "%i" its line count (1 below 1); [ObjHelp]'s
// with "%s" the name. False (the label left as it was) for any other "%" sequence or a result
// that would not fit in 255 characters with 8 to spare.
bool menu_label_stop(std::u16string &label, const std::u16string &name, int32_t lines);
bool menu_label_help(std::u16string &label, const std::u16string &name);
// Whether the development environment is busy for the window: never for an editor a waiting
// editor call opened; else while a line runs (the ready loop has not prompted since it began,
// or ide_interpreter_busy is set) and, with other threads, unless one waits at the session.
bool ide_session_busy(uint64_t window);
extern int ide_interpreter_busy;  // set by a caller that runs APL code outside a line
extern int ide_session_paused;    // set while the session is paused
// The name under the cursor of a window with its name class and, for a function, its line count;
// false when there is none. Null until the name lookup is there.
extern bool (*ide_name_under_cursor)(uint64_t window, std::u16string *name, int *name_class, int32_t *lines);
