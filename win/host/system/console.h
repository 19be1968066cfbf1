// The console's input modes: the terminal settings of a descriptor, saved and put back.
//
// Start-up saves the modes of the console descriptor, switches on line input, echo and
// interrupt keys (ICANON, ECHO, ISIG), and every way out of the process puts the saved modes
// back (app_exit, a start-up failure, the error trap's exit steps, the crash handler).
//
// Holds: the console's terminal modes over termios (console_mode_save, console_mode_restore, which
// takes a form off the terminal first).
#pragma once

// Saves the modes of fd and sets ICANON, ECHO and ISIG; answers 0, or -1 when fd has no
// terminal modes (nothing saved then).
int console_mode_save(int fd);
// Puts the saved modes back once; safe in a signal handler. Nothing when none were saved.
void console_mode_restore();
// While a host command runs: the modes saved at start-up (for_command), then the session's
// modes again (for_session). Nothing when no modes were saved.
void console_mode_for_command();
void console_mode_for_session();
// Whether modes are saved (for tests).
bool console_mode_saved();
