// What the remote link asks of the session: whether it can take a line now, and a new ⎕PW.
#pragma once

#include <cstdint>

// 1 while the console session waits for its next line (set by the console reader).
extern int32_t session_waiting_for_line;
// 1 when the session can take input now, else 0 (the arguments are for the window session; the
// console answers session_waiting_for_line).
int session_can_accept_input(int32_t window, int32_t flags);
// Assigns ⎕PW through the system variable's own checks (DOMAIN ERROR out of range). Uses Rarg:
// the caller keeps its registers.
void session_set_pw(int32_t pw);
// The last limit lines of the session log as UTF-8 texts (-1: all of them), the count in *n;
// the console program has no session window, so no lines.
const char *const *session_log_lines(int64_t limit, int64_t *n);
