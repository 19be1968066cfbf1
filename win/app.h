// Process exit.
#pragma once

extern int app_exit_code;  // set by ⎕OFF (0-255), system errors (3), failed output (2)

// Flushes the standard streams and ends the process with the code.
[[noreturn]] void app_exit(int code);
