// The interpreter with the development environment present, headless: IDE mode 1 on qwin with
// the virtual clock, the session's areas and record, and the window table built as a start-up
// builds it (life-cycle step 7), the session in row 0. Lines run as in harness.h; key codes go
// to the keyboard queue.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "harness.h"
#include "host/window/user.h"

void ideharness_begin(uint64_t maxws = 64 << 20);
// The table released, the session let go and its areas freed, the modes put back.
void ideharness_end();
HarnessRun ideharness_run(const std::vector<std::u16string> &lines);
// The GUI's window hooks installed, its objects and forms forgotten, the environment's dock kinds
// registered with the session form as their home (where a report opens the Status window).
void ideharness_docks(QwHwnd session_form);
// A report from APL (a ToolControl that a ToolBar cannot own), run with the resources of the
// bound program at bound_exe open: the pane of the Status window it opened, 0 when none opened.
QwHwnd ideharness_report_pane(const char *bound_exe);
// The tracers of the stack opened, as a stop opens them: the text window of the last tracer row,
// 0 when opening failed or made none.
QwHwnd ideharness_open_tracer();
// Queues key codes (negative: commands such as ER -1, TB -5) for the next read.
void ideharness_keys(const std::vector<int32_t> &codes);
// The workspace commands posted since (message 2264, their names freed): the last one's id, 0
// for none.
int32_t ideharness_posted_command();
// The ids of the table's rows in row order.
std::vector<int> ideharness_ids();
