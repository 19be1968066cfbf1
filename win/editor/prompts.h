// The save prompt of the editor's exit and quit keys.
//
// Routines: confirm_save_changes (the object's caption, Yes/No/Cancel, titled from "MESSAGEBOX"),
// edit_close_prompt (confirm_close, confirm_fix, confirm_abort); ide_ask_yes_no (the IDE's
// yes/no question).
#pragma once

#include <cstdint>

#include "host/window/user.h"

// IDYES, IDNO or IDCANCEL for the window's object.
int32_t confirm_save_changes(QwHwnd window);
// The code to run instead of code: EP, QT, 0 (nothing) or code itself.
int32_t edit_close_prompt(int id, int32_t code);
// A task-modal Yes/No question with the question icon, titled "Quorva Marlix-64"; true for Yes.
bool ide_ask_yes_no(QwHwnd owner, const char16_t *question);
