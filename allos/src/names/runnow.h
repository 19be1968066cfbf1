// Running APL on behalf of a caller that holds the machine stack: a nested entry of the main
// loop with the interpreter state saved around it (events.h), so that both a normal return and
// an error come back to the caller. I-beam 800 runs a named function this way, and
// run_now_compile turns APL source text into a value.
//
// A run's errors: an untrapped error that leaves nothing suspended inside the run (the run's
// own frame on top after the cut-back) comes back to the caller as its number; one that leaves
// a suspended function shows in the session like any other, and the run goes on when the user
// resumes it.
#pragma once

#include <cstdint>

#include "memory/ws.h"

const int RUNNOW_FRAME_SUBTYPE = 191;  // RunNowFrame: label slot (word 5), return buffer (6)
const int CALLBACK_FRAME_SUBTYPE = 19;

// Lines of the errors raised here (source "run_now").
enum RunNowLine {
    RNL_NOT_NESTED = 291,    // DOMAIN ERROR: I-beam 800's argument is no nested array
    RNL_RANK = 292,          // RANK ERROR: its rank is not 1
    RNL_LENGTH = 293,        // LENGTH ERROR: four or more items
    RNL_NAME_TYPE = 296,     // DOMAIN ERROR: the first item is no simple character array
    RNL_NOT_FUNCTION = 299,  // DOMAIN ERROR: the name is no function
};

// Runs the function in *fn (a block or a primitive's token code) on *right and, when given,
// *left (each taken with a new reference; a right slot holding 0 runs it without argument)
// under a RunNowFrame labelled label. Answers err_number after the run: 0, or the number of
// the error that ended it. With result, the result moves there (the caller owns it) or 0.
// Registers 1 to 3, PFUNCTION's holder, the hooks and err_number are as they were.
uint32_t run_now_named(const char16_t *label, Word *left, Word *right, Word *fn, Word *result);
// Executes NUL-terminated UTF-8 APL source; answers the value (counted, the caller's) or 0
// when the execution failed.
Word run_now_compile(const char *text);
// The error host hook while a run is active: an error that left the run's own frame on top
// goes back to the run's caller.
void run_now_resume_hook(uint32_t en);
// I-beam 800: R is (name [right argument [label]]), or a name alone; L, when given, is the
// left argument. Rslt gets the function's result; the run's own error is not raised.
void ibeam_run_now();
// A simple character array as NUL-terminated UTF-16 in out (size units, NUL included; the
// text is cut where it does not fit, never inside a surrogate pair); answers the units the
// whole text needs, so that an answer of size or more says it was cut.
Word gui_text_to_wide(const Word *array, char16_t *out, Word size);
