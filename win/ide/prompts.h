// The development environment's fixed prompts and reports: the report of a failed workspace
// operation on a session file.
//
// Routines: ide_report_ws_failure.
#pragma once

#include <cstdint>

// Nothing for code 0; otherwise "Could not <verb>: " with the name in quotes and the workspace
// operation's message for the code, to the event log (an error) and in a task-modal box owned
// by the main window (unless boxes are kept away). Answers the code.
int32_t ide_report_ws_failure(int32_t code, const char32_t *name, const char16_t *verb);
