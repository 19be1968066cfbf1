// The save prompt of the editor's exit and quit keys.
//
// Routines: confirm_save_changes (the object's caption, Yes/No/Cancel, titled from "MESSAGEBOX"),
// edit_close_prompt (confirm_close, confirm_fix, confirm_abort).
#pragma once

#include <cstdint>

#include "host/window/user.h"

// IDYES, IDNO or IDCANCEL for the window's object.
int32_t confirm_save_changes(QwHwnd window);
// The code to run instead of code: EP, QT, 0 (nothing) or code itself.
int32_t edit_close_prompt(int id, int32_t code);
