// System errors: failures that cannot be APL errors end the process with exit code 3.
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>

#include "err.h"
#include "syserr.h"

static volatile sig_atomic_t sys_error_running;
SysErrorHook sys_error_hook;

void sys_error(int code) {
    if (SysErrorHook h = sys_error_hook) {  // one-shot: a guarded check takes the code back
        sys_error_hook = nullptr;
        h(code);
    }
    if (sys_error_running) _Exit(3);
    sys_error_running = 1;
    int os = errno;
    fprintf(stderr, "Syserror: %i code: %i\n", code, os);
    fflush(stderr);
    exit(3);
}
