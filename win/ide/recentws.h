// The recently used workspaces: a list kept in memory while the interpreter runs, read once from
// the settings (files\file_stack_size entries, files\last_ws0 newest first …), saved back when
// the workspace name changes and at exit, shown at the end of the File menu (a separator 0x7100,
// then items 0x7000 + index) and offered to completion after )LOAD and )XLOAD.
//
// Routines: recent_ws_load, recent_ws_add (and recent_ws_push), recent_ws_save, recent_ws_free,
// recent_ws_menu_add, recent_ws_menu_remove, recent_ws_label, recent_ws_open, recent_ws_count,
// recent_ws_entry.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "host/window/user.h"

const int32_t RECENT_WS_SEPARATOR = 0x7100, RECENT_WS_FIRST = 0x7000;
const int32_t RECENT_WS_DEFAULT_LENGTH = 10, RECENT_WS_LENGTH_LIMIT = 257;

// Reads the list once (nothing when it exists): its length (a value of 257 or more is 10), then
// the entries up to the first missing or empty one.
void recent_ws_load();
// The current workspace's file name at the top of the list (an equal entry moves; the oldest
// falls off a full list). recent_ws_push does it for a given path.
void recent_ws_add();
void recent_ws_push(const std::u16string &path);
// Writes every used entry (nothing in a runtime, where the store is not written); the store's
// result.
int recent_ws_save();
// Frees the list; its length becomes 0 (the next load reads it again).
void recent_ws_free();
// With at least one entry and the Load command (16386) in the menu: earlier additions removed,
// then the separator and one item per entry appended.
void recent_ws_menu_add(QwMenu menu);
void recent_ws_menu_remove();
// The item's label: index 0 to 8 "&n path", 9 "1&0 path", beyond the path; a negative index the
// completion form (the file name without its extensions " in " the folder, or the path alone).
std::u16string recent_ws_label(const std::u16string &path, int index);
// The item's workspace posted to the main window as LOAD (XLOAD with Shift held), a heap copy
// of its path with it.
void recent_ws_open(int32_t command);
int recent_ws_count();
const std::u16string *recent_ws_entry(int index);
