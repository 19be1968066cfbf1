// The APL edit field: a subclass of a plain edit control in the environment's dialogs that keeps
// the keyboard layout and modifier state current, hands key-downs to a hook, gives dead keys to
// the keyboard queue and, with the option UnicodeToClipboard, pastes the clipboard's Unicode
// text itself.
//
// Routines: edit_subclass_install (once; the old procedure under window property 49, the IDE font
// given) and edit_subclass_proc (WM_DESTROY puts the old procedure back first; WM_INPUTLANGCHANGE
// kbd_layout_refresh; WM_KEYDOWN to the EditKeyHook under property 94; the release of a modifier or
// lock key kbd_read_modifiers; WM_DEADCHAR into the extra value of the keyboard queue's newest entry
// unless property 50 is set; WM_PASTE of the clipboard's Unicode text through EM_REPLACESEL while
// the option UnicodeToClipboard is on).
#pragma once

#include <cstdint>

#include "host/window/user.h"

// Window properties of a subclassed edit field.
const int32_t WPROP_EDIT_OLD_PROC = 49;   // the procedure before the subclass (no release)
const int32_t WPROP_EDIT_DEAD_KEYS = 50;  // non-zero: dead keys are left to the control
const int32_t WPROP_EDIT_KEY_HOOK = 94;   // an EditKeyHook, owned by whoever stored it

// Called with every WM_KEYDOWN of the field before the control sees it.
struct EditKeyHook {
    void *user;
    void (*fn)(QwHwnd window, uint32_t msg, uint64_t wp, int64_t lp, void *user);
};

// Makes the window an APL edit field, once (nothing for 0 or a field already subclassed): the
// old procedure kept under WPROP_EDIT_OLD_PROC, the subclass put in, and the IDE font given
// (WM_SETFONT, redrawn).
void edit_subclass_install(QwHwnd window);
// The subclass's procedure. WM_DESTROY puts the old procedure back (the hook and the old
// procedure's properties removed) before the old procedure handles it.
int64_t edit_subclass_proc(QwHwnd h, uint32_t msg, uint64_t wp, int64_t lp);
