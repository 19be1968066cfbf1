// Session host services the evaluator uses: showing a result, ⍞ input, assignment to ⎕, ⍞ and
// the system variables, monadic ⍕; and, until the program's own arrive, stand-ins of the ready
// loop (lines from a queue the caller fills) and of the error display (the error recorded).
//
// Errors are raised from source "host".
//
// Routines: host_show_result (through the display driver), host_put_text, host_assign_quad,
// host_read_quote_quad, prim_format (with the Boolean and int8 fast paths); the ready loop
// interp_ready_loop (the latent expression first when host_latent_pending) over a line source
// (host_line_source: the program's session reader, or a test's queue; lines that start with ∇ go to
// del_open) and host_report_error with the session's error display; the debug flags' checks at
// every prompt (0x10 the block shift, 0x40/0x80 the workspace check, 0x100/0x200 the namespace
// references); user_name_vector, the user's name.
#pragma once

#include <cstdint>

#include "core/ctxjmp.h"
#include "err.h"
#include "memory/ws.h"

// Shows the value in Rarg in the session through the display driver (code: a display request
// for the event engine, 0 for none). The value stays in Rarg.
void host_show_result(int code);

// Writes a NUL-ended text (character type ET_CHAR8, ET_CHAR16 or ET_CHAR32) to the session,
// at most 1024 characters (a line end ends the line); nothing in a quiet runtime. The text goes
// unchanged until the session's canonical form of a line exists.
void host_put_text(const void *text, int chartype);
void host_put_text8(const char *text);

// Reads a line for ⍞ from the line source into Rslt; EOF INTERRUPT when there is none.
void host_read_quote_quad();
extern int host_quote_quad_reading;  // 1 while ⍞ asks the line source for its line
// Assigns Rarg to ⎕ (11), ⍞ (12) or the system variable of the number; Rarg keeps the value.
void host_assign_quad(int code, int flag);
// Monadic ⍕.
void prim_format();

// The line source of the ready loop's stand-in and of ⍞: puts the next line's text in Rarg
// and answers 1; answers 2 to run the current line again as it is (the ready loop only),
// HOST_LINE_AGAIN when it ran a session command and there is nothing to run (the ready loop
// passes its idle point and asks again), or 0 at the end of the lines.
const int HOST_LINE_AGAIN = 3;
typedef int (*HostLineSource)();
extern HostLineSource host_line_source;
// Set when a bound workspace was loaded: the ready loop runs the root's ⎕LX once before the
// first line it reads (unless the switch -x was given) and clears it.
extern int host_latent_pending;
// Where the ready loop's stand-in goes at the end of the lines (ctx_longjmp with 1); a null
// point ends the process with exit code 0.
extern CtxJmpBuf *host_lines_end_point;

// The last error reported, and how many were reported.
extern ErrRecord host_reported_error;
extern int host_reported_errors;
// Reports the error being trapped in the session (step 19 of the trap): records it and hands
// it to the session's error display when one is installed.
void host_report_error(uint32_t en);
extern void (*host_error_display)(uint32_t en);

// Ends the interpreter: EN_EXIT.
[[noreturn]] void host_exit();
// Rarg, a name as a character array of rank 0 or 1 (DOMAIN ERROR 498, RANK ERROR 503), becomes
// the symbol it denotes (counted); its path may start with #, ## or ⎕SE and name spaces only.
// Nothing is created: a missing name is DOMAIN ERROR 518.
void host_resolve_name();
// The names in Rarg (a character scalar, vector, or matrix whose rows are joined by blanks;
// DOMAIN ERROR 537 for any other) tokenised as a line: the line in Rarg, its name list in the
// scratch register. Runs in a fix frame; Larg is kept.
void host_scan_names();
// The frame of a class script being fixed (class 5, subtype 0xAA, which the class-script fixer
// pushes around the code it runs), searched from the top down to the first suspended function;
// null when there is none.
Word *class_fix_frame();
// While a class script is being fixed (class_fix_frame): DOMAIN ERROR from source and line with
// the message. Otherwise nothing.
void host_refuse_while_fixing(const char *source, int32_t line, const char16_t *message);
// ⎕LOAD while a class script is being fixed: DOMAIN ERROR 434 "Cannot load workspace when
// fixing a class". Otherwise nothing.
void host_load_check();

enum HostLine {
    HOST_LINE_INPUT_ENDED = 232,  // EOF INTERRUPT: ⍞ with no line left
    HOST_LINE_EXIT = 378,         // EN_EXIT
    HOST_LINE_LOAD_CLASS = 434,   // DOMAIN ERROR: ⎕LOAD while a class script is being fixed
    HOST_LINE_NAME_NOT_CHARS = 498, HOST_LINE_NAME_RANK = 503, HOST_LINE_NAME_MISSING = 518,
    HOST_LINE_NAMES_RANK = 537,   // DOMAIN ERROR: names of rank above 2 or no characters
};

// The effective user's name, else the decimal user id, as a character vector (count 1): a
// dfn's author and ⎕AN.
Word *user_name_vector();
