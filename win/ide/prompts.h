// The development environment's fixed prompts and reports: the report of a failed workspace
// operation on a session file, fatal and runtime reports, the session log's question and the
// About dialog.
//
// Routines: ide_report_ws_failure, fatal_message_box, init_failure_report,
// runtime_session_refused, confirm_modify_log, confirm_close_embedded, about_dialog_run.
#pragma once

#include <cstdint>

#include "host/window/user.h"

// Nothing for code 0; otherwise "Could not <verb>: " with the name in quotes and the workspace
// operation's message for the code, to the event log (an error) and in a task-modal box owned
// by the main window (unless boxes are kept away). Answers the code.
int32_t ide_report_ws_failure(int32_t code, const char32_t *name, const char16_t *verb);

// The end of the process with its code (app_exit; tests put a routine that does not come back
// by returning, such as one that throws).
extern void (*ide_exit)(int code);
// Removes the splash, reports the text to the event log (level 3) and shows it task-modal with
// the error icon, titled from "MESSAGEBOX" with title (unless boxes are kept away).
void fatal_message_box(const char16_t *text, const char16_t *title);
// "Quorva APL could not initialise because <reason>." (without a reason "… initialise."), as a
// fatal message titled "Quorva APL".
void init_failure_report(const char *reason);
// A runtime application that would use the session: on the first call only, the text of
// RunTimeError (each two-character \n a blank and a line feed) or the standard one, titled by
// RunTimeTitle or "Quorva Marlix-64", to the event log (level 1) and in a box; then the end with
// exit code 4.
void runtime_session_refused();
extern int runtime_refusals;  // calls so far
// The question before the session log is changed: a task dialog owned by the session text
// window, titled "Modify Session Log"; 1 only for Yes.
int confirm_modify_log();
// A close of the main window in an interpreter loaded by a .NET application: the warning to the
// event log, then Yes (hide the environment instead) 0x10000, Cancel 0, No or no box shown the
// exit dialog's word.
int32_t confirm_close_embedded(QwHwnd owner);

// The "ABOUT" dialog: the product's name (ABOUT_PRODUCT_ID), version (ABOUT_VERSION_ID) and
// edition (ABOUT_EDITION_ID) with an OK button, modal over the owner; the dialog's answer (-1
// when it could not be made).
enum AboutItem : int32_t { ABOUT_PRODUCT_ID = 100, ABOUT_VERSION_ID = 101, ABOUT_EDITION_ID = 102 };
int64_t about_dialog_run(QwHwnd owner);
