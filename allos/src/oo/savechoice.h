// Editor save choices for a window whose object is linked to a script file: the choices the
// close question offers, the answers remembered per file extension under "Confirmations\", and
// the editor menu items that show and change the remembered answer.
//
// Routines: save_choice_buttons; the remembered answer per file extension (save_choice_extension,
// save_choice_key, save_choice_label, save_choice_remembered); the menu items 16703–16706 that show
// and change it (save_choice_menu_state, save_choice_menu_command); the close question and the
// confirmations behind its buttons (save_choice_ask, save_choice_confirm).
#pragma once

#include <cstddef>
#include <cstdint>

#include "host/window/user.h"

// Choice codes: bit 0x100 means that the file is written.
enum SaveChoice : int32_t {
    SAVE_FILE_ONLY = 256, SAVE_FIX = 512, SAVE_FIX_AND_FILE = 768, SAVE_CLOSE = 0x4000,
    SAVE_CANCELLED = 0x8000, SAVE_TEXT = 0x10000, SAVE_TEXT_AND_FILE = 65792, SAVE_DISCARD = 0x20000,
};
// Options of the question: the object is linked to a file, the file has changed since it was
// opened, the object is not code (no fix choice).
const uint32_t SAVE_OPT_LINKED = 4, SAVE_OPT_CHANGED = 8, SAVE_OPT_NOT_CODE = 16;
// Editor menu items of the remembered answer: always ask, then 512, 256 and 768 remembered.
enum SaveChoiceItem : uint32_t {
    SAVE_ITEM_ASK = 16703, SAVE_ITEM_FIX = 16704, SAVE_ITEM_FILE = 16705, SAVE_ITEM_FIX_AND_FILE = 16706,
};

// The choices offered for the options, in button order, ended by 0; answers their count (at
// most 4).
int save_choice_buttons(uint32_t options, int32_t out[5]);
// The extension of a file name (from the last "." of its name part, dot included) or the empty
// text: a name whose only "." is its first character has none; the folder part (after the last
// "/" or "\", a drive prefix skipped) is passed over.
const char16_t *save_choice_extension(const char16_t *file);
// "SaveFileOptionsExtension:<extension>" into the buffer; answers the buffer.
char16_t *save_choice_key(char16_t *buffer, size_t size, const char16_t *file);
// The check-box text: "Save this response for all files with a "<extension>" extension", or
// "... with no extension"; answers the buffer.
char16_t *save_choice_label(char16_t *buffer, size_t size, const char16_t *file);
// The remembered choice for the file's extension; 0 (always ask) when none, empty, -1 or not
// a number.
int32_t save_choice_remembered(const char16_t *file);
// The menu's items 16703-16706 (when it holds 16703): enabled only for a window linked to a
// file (file not null), the one of the remembered choice checked.
void save_choice_menu_state(QwMenu menu, const char16_t *file);
// Items 16703-16706 chosen for a window linked to file: 16703 forgets the remembered choice,
// the others remember 512, 256 and 768. Anything else, or no file, does nothing.
void save_choice_menu_command(uint32_t command, const char16_t *file);

// The question a file-linked editor window asks when it closes with changes: the choice
// remembered for the file's extension, else (edit-only mode) Yes/No/Cancel as 256/0/0x8000,
// else the task dialog of the offered choices, the first the default; a closed dialog is
// 0x8000. A choice whose confirmation is declined asks again. A ticked box remembers the
// choice. content may be empty.
int32_t save_choice_ask(const char16_t *title, const char16_t *content, const char16_t *file, uint32_t options);
// The confirmation behind a chosen code: saving as text warns (OK accepts), a changed file asks
// whether to overwrite (Yes accepts), cancel and discard need none. Answers whether to accept.
bool save_choice_confirm(const char16_t *caption, int32_t code, uint32_t options);
