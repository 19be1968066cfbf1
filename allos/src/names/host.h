// Session host services the evaluator uses: showing a result, ⍞ input, assignment to ⎕, ⍞ and
// the system variables, monadic ⍕; and, until the program's own arrive, stand-ins of the ready
// loop (lines from a queue the caller fills) and of the error display (the error recorded).
//
// Errors are raised from source "host".
#pragma once

#include <cstdint>

#include "core/ctxjmp.h"
#include "err.h"
#include "memory/ws.h"

// Shows the value in Rarg in the session through the display driver (code: a display request
// for the event engine, 0 for none). The value stays in Rarg.
void host_show_result(int code);

// Reads a line for ⍞ from the line source into Rslt; EOF INTERRUPT when there is none.
void host_read_quote_quad();
// Assigns Rarg to ⎕ (11), ⍞ (12) or the system variable of the number; Rarg keeps the value.
void host_assign_quad(int code, int flag);
// Monadic ⍕.
void prim_format();

// The line source of the ready loop's stand-in and of ⍞: puts the next line's text in Rarg
// and answers 1; answers 2 to run the current line again as it is (the ready loop only), or 0
// at the end of the lines.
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

enum HostLine {
    HOST_LINE_INPUT_ENDED = 232,  // EOF INTERRUPT: ⍞ with no line left
};
