// The windows inside a Combo and a ComboEx as parts of their object, and the message hook
// through which dialogs and a few hosting controls let the GUI see their messages first
// (combochild.cpp).
#pragma once

#include <cstdint>

#include "host/window/user.h"
#include "memory/ws.h"

// The subclass procedures of a Combo's (or ComboEx's) edit, a Combo's list and a ComboEx's
// inner combo; each part's own procedure is kept under window key 4, 5 or 6.
int64_t combo_edit_wndproc(QwHwnd h, uint32_t msg, uint64_t wp, int64_t lp);
int64_t combo_list_wndproc(QwHwnd h, uint32_t msg, uint64_t wp, int64_t lp);
int64_t comboex_inner_wndproc(QwHwnd h, uint32_t msg, uint64_t wp, int64_t lp);
// For a ComboEx: the message sent to its inner combo, answer 1; for anything else 0.
int comboex_forward(Word index, uint32_t msg, uint64_t wp, int64_t lp);
// The GUI's turn at a dialog's or hosting control's message: -1 when the caller is to process
// it itself, else the answer. *msg may be replaced by the Windows message a deferred key
// message stands for.
int64_t gui_dialog_message(Word index, QwHwnd h, uint32_t *msg, uint64_t wp, int64_t lp);
// The private message that asks whether the edit is a combo's part (answered 1).
const uint32_t COMBO_MSG_IS_PART = 2260;
