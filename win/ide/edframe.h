// The editor's frame and the services that live beside it: whether the interpreter is hosted,
// the bound flag the ready loop asks for, and the exit routine of a hosted interpreter.
//
// Holds: is_hosted, bound_flag_bit18, lib_exit_hook_install, lib_exit_application.
#pragma once

#include <cstdint>

// The interpreter runs inside another process through its exported interface.
bool is_hosted();
// Bit 18 of the bound flags: close a runtime that returns to immediate execution.
int bound_flag_bit18();
// Sets bits 2, 19 and 20 of the bound flags and makes lib_exit_application the process's exit.
void lib_exit_hook_install();
// Tells the loaded .NET bridge library to exit ("ExitApplication" with 0, when it exports it),
// then ends the process with the code through lib_process_end.
void lib_exit_application(int code);
extern void (*lib_process_end)(int code);  // exit; tests replace it
