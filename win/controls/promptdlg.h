// Two small modal prompts of the environment: a line of text (the dialog "TARGET": prompt 100,
// field 101) and a whole number (the dialog "GETNUMBER": prompt 98, field 99). One of each kind
// is open at a time: each procedure keeps its record from WM_INITDIALOG to the dialog's end.
//
// Routines: prompt_dialog_proc with its PromptRecord (field 101 optionally an APL edit field, the
// first selection, any command copying the field back; statics in the button face colour) and
// number_dialog_proc with its NumberPromptRecord (field 99 read as wcstol would), their in-memory
// templates, prompt_dialog_run and number_dialog_run.
#pragma once

#include <cstdint>
#include <vector>

#include "host/window/user.h"

enum PromptItem : int32_t {
    PROMPT_TEXT_LABEL = 100, PROMPT_TEXT_FIELD = 101, PROMPT_NUMBER_LABEL = 98, PROMPT_NUMBER_FIELD = 99,
};
// Units of the text prompt's buffer, its NUL included.
const int PROMPT_TEXT_MAX = 256;

// The text prompt's record: the caption, the prompt (null: none), the buffer holding the first
// text and taking the last (null: none), whether the field takes APL keys (edit_subclass_install)
// and the first selection (start in the low 16 bits, end in the high 16; 0 selects nothing).
struct PromptRecord {
    const char16_t *caption;
    const char16_t *prompt;
    char16_t *text;
    int32_t apl_keys;
    uint32_t selection;
};
// The number prompt's record: the caption and the prompt (null: none) and the number typed.
struct NumberPromptRecord {
    int64_t reserved;
    const char16_t *caption;
    const char16_t *prompt;
    int32_t number;
};

// The text prompt's procedure (WM_INITDIALOG's lParam the PromptRecord): any command of
// notification 0 copies the field back (255 units at most) and ends the dialog, with 1 for OK
// and 0 for anything else; statics and the dialog are painted in the button face colour.
int64_t prompt_dialog_proc(QwHwnd h, uint32_t msg, uint64_t wp, int64_t lp);
// The number prompt's procedure (lParam the NumberPromptRecord): OK reads the field as a
// decimal number (0 when it is none) and ends with IDOK; Cancel ends with IDCANCEL.
int64_t number_dialog_proc(QwHwnd h, uint32_t msg, uint64_t wp, int64_t lp);
// The dialogs' in-memory templates.
const std::vector<uint16_t> &prompt_dialog_template();
const std::vector<uint16_t> &number_dialog_template();
// Run modally over the owner; the dialog's answer (-1 when it could not be made).
int64_t prompt_dialog_run(QwHwnd owner, PromptRecord *record);
int64_t number_dialog_run(QwHwnd owner, NumberPromptRecord *record);
