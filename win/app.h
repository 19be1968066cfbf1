// Process state kept from start-up, and process exit.
//
// Routines: the exit code and app_exit (which puts the console's modes back); the interpreter's end
// app_exit_release (every heap released before app_final_exit); app_startup_failure;
// app_enter_main_loop; ws_before_discard (the profiler cleared, the monitor stopped, the root
// current, life-cycle event 6).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

extern int app_exit_code;  // set by ⎕OFF (0-255), system errors (3), failed output (2)

// Bound flags: bit 1 console program, bit 3 quiet runtime, bit 16 shown although quiet,
// bit 18 close a runtime that returns to immediate execution, bit 19 a hosted interpreter
// may tear down on exit, bit 20 loaded by a .NET application.
const uint32_t BF_CONSOLE = 1u << 1, BF_QUIET = 1u << 3, BF_LOADED_BY_NET = 1u << 20;
extern uint32_t app_bound_flags;

extern int app_runtime;    // behaves as a runtime: writes no settings (set from the start)
extern int app_edit_only;  // started with -EDITONLY
extern int app_preview;    // started with -PREVIEW
extern int app_embedded;   // runs inside a host process

// The start-up command line (the bound one, or the process's), NUL-terminated 16-bit text.
extern const char16_t *app_cmdline;

// The embedding host's settings callback: a value or null. Null in an executable.
typedef const char16_t *(*HostLookupFn)(const char16_t *name);
extern HostLookupFn app_host_lookup;

// Before the active workspace is discarded ()CLEAR, )LOAD, ⎕LOAD, exit): the profiler's data
// are freed, the primitive monitor stops, the root becomes the current space and life-cycle
// event 6 goes out.
void ws_before_discard();

// Flushes the standard streams and ends the process with the code; in a host process that
// took over the exit path (app_host_exit), the host's end comes instead.
[[noreturn]] void app_exit(int code);
// An embedding host's end of the exit path: called with the exit code once the interpreter's
// windows are gone (after the heaps' release at the interpreter's end); it does not come back
// when it can hand the thread back to the host, and the process ends as usual when it does.
extern void (*app_host_exit)(int code);

// The window classes to unregister at exit (the partners add theirs once registered), and
// app_teardown, which unregisters them (a class with live windows stays).
extern std::vector<std::u16string> ClassUnregisterList;
void app_teardown();
// The interpreter's end (EN_EXIT): as app_exit, with the memory areas of every heap released
// (mem_release_all) before the final exit, app_final_exit (exit; tests replace it).
[[noreturn]] void app_exit_release(int code);
extern void (*app_final_exit)(int code);

// Ends start-up: "Quorva APL could not initialise because <reason>." on standard error, exit 1.
[[noreturn]] void app_startup_failure(const char *reason);

// Enters the main loop after start-up; never returns.
[[noreturn]] void app_enter_main_loop();
