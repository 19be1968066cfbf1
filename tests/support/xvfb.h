// An X server of the tests' own: Xvfb started on a display number it chooses itself
// (-displayfd: it writes the number once it accepts connections, so starting waits for nothing
// else) and ended by xvfb_stop. The presenter's tests and benchmark share it.
#pragma once

#include <string>
#include <sys/types.h>

struct XvfbServer {
    pid_t pid = 0;         // 0: not running
    std::string display;   // ":N"
};
bool xvfb_installed();
// False when Xvfb is not installed or did not start (nothing is left running then).
bool xvfb_start(XvfbServer *s);
void xvfb_stop(XvfbServer *s);
