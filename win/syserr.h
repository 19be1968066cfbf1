// The one-shot diversion of system errors (sys_error itself is declared in err.h).
#pragma once

// The next system error calls the hook instead of ending the program (the guarded workspace
// check); the hook must not return. It is cleared before it is called.
typedef void (*SysErrorHook)(int code);
extern SysErrorHook sys_error_hook;
