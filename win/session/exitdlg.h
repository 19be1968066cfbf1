// The exit dialog: "Quit Quorva APL. Are you sure?" with the three boxes that save the
// session configuration, the continue workspace and the session log, kept in the settings
// SaveSessionOnExit, SaveContinueOnExit and SaveLogOnExit.
//
// Routines: exit_dialog_proc (the dialog "EXIT" from an in-memory template: the owner's caption,
// the three boxes from and to the settings, the subclass "ExitQuorva" flags 557; Yes 0x1000 with
// the boxes' bits, No, Escape and closing 0), exit_dialog_run.
#pragma once

#include <cstdint>
#include <vector>

#include "host/window/user.h"

enum ExitDialogItem : int32_t {
    EXIT_ITEM_ICON = 16, EXIT_ITEM_TEXT = 32, EXIT_SAVE_SESSION = 8192, EXIT_SAVE_CONTINUE = 16384,
    EXIT_SAVE_LOG = 32768, EXIT_ITEM_YES = 6, EXIT_ITEM_NO = 7,
};
const int32_t EXIT_ANSWER_YES = 0x1000;

// The dialog procedure: the answer is 0 for No, Escape or closing; for Yes 0x1000 with the bits
// of the checked boxes (each box's bit is its item number). Yes stores the boxes' states when
// the configuration store exists.
int64_t exit_dialog_proc(QwHwnd h, uint32_t msg, uint64_t wp, int64_t lp);
// The dialog's in-memory template (EXIT: 165 by 108 units).
const std::vector<uint16_t> &exit_dialog_template();
// Runs the dialog modally over owner; its answer.
int32_t exit_dialog_run(QwHwnd owner);
