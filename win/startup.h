// Process entry and the interpreter's start-up: bound resources, the command line, settings,
// switches and environment options, the console, the dispatch tables and the clear
// workspace, then the session's streams and the main loop.
//
// Exit codes: 0 normal; 1 a start-up failure, a bad command line or redirection, a damaged
// bound trailer; 2 input wanted after end of input; 3 a system error or a crash signal.
//
// Routines: startup_main, app_main and app_start_session (process entry and start-up; the workspace
// named on the command line is loaded through the LOAD row's handler, syscmd_dispatch, with its
// messages on standard error in script mode); the bound resources read at entry; the failure word
// (startup_failure_text, app_startup_failed); environment options (env_options_read); YY_WINDOW
// (yy_window_parse); I-beams 2704 and 5977 (ibeam_2704, ibeam_5977); the interrupt hooks; the
// life-cycle handlers of rows 6 and 12; the task-swap start-up (the own window; started as a
// processor, the turn taken from the partner).
#pragma once

#include <cstddef>
#include <cstdint>

// ---- The start-up failure word ----

// Reasons, bit 0 upwards; bits 7-31 all read "there is an unspecified error".
const uint32_t SF_FCREATE_C = 1u << 0, SF_FCREATE_J = 1u << 1, SF_FCREATE_PAIR = 1u << 2,
               SF_FAST_FCHK = 1u << 3, SF_FLOCK = 1u << 4, SF_UNSPECIFIED = 1u << 7;
extern uint32_t startup_failure_word;
// "Quorva APL could not initialise", " because " and the reasons of word joined by ", " and
// " and " (the unspecified reason once), then "."; at most capacity bytes with a NUL.
size_t startup_failure_text(uint32_t word, char *out, size_t capacity);
// Restores the console, writes the failure text on standard error and exits (code 5 or 6
// for those reasons, else 1).
[[noreturn]] void app_startup_failed();

// ---- Environment options ----

extern int32_t fcreate_props_c, fcreate_props_j;  // component-file creation properties
extern int32_t flock_yield, flock_pause;          // -1 while unset
extern int32_t complex_as_v12;                    // -1 while unset
extern int32_t quorva_5977;                       // I-beam 5977's value (default 1)
extern int32_t quorva_12021;
// Reads the options through the settings chain, setting failure bits for bad values.
void env_options_read();

// ---- YY_WINDOW ----

const int32_t YY_LOCALE_MAX = 2068;  // the POSIX %y rule: 69-99 are 19xx, 00-68 are 20xx

struct YyWindow {
    int set;           // 1 when YY_WINDOW gave a valid window
    int32_t first;     // as given: 1000 or more absolute, else relative to the current year
    int32_t last;
    int32_t locale_max;  // the locale's two-digit-year maximum (the POSIX %y rule)
};
extern YyWindow yy_window;
// Parses YY_WINDOW for the year now; a bad value writes "Invalid YY_WINDOW entry" on
// standard error and leaves the window unset. Answers 1 when a window was set.
int yy_window_parse(const char16_t *text, int32_t year_now);
void yy_window_read();

// ---- I-beams ----

extern int startup_continue_flag;  // writing CONTINUE at an abnormal end goes on to exit
// I-beam 2704 on Rarg (a Boolean B): the flag becomes 1 - B; Rslt the previous 1 - flag.
void ibeam_2704();
// I-beam 5977 on Rarg (one item, 0 1 or 2): stored; Rslt the previous value.
void ibeam_5977();

// ---- Handlers ----

// The life-cycle handlers of interpreter start-up and of the program entry.
void host_lifecycle_output(int event);
void host_lifecycle_handler(int event);

// ---- Entry ----

// The whole start-up from the process arguments; ends in app_enter_main_loop.
[[noreturn]] void startup_main(int argc, char **argv);
// app_main's steps after the command line: settings, switches, options, console, tables,
// heap and handlers; a failure ends in app_startup_failed.
void app_main();
// The session's streams, YY_WINDOW, the bound or named workspace, then the main loop.
[[noreturn]] void app_start_session();
// Its first steps, which a hosted start-up takes too: the session's streams and buffers, the
// terminal's and the IDE's session, YY_WINDOW.
void app_session_setup();
