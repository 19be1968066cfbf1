// Running APL on behalf of a caller that holds the machine stack: a nested entry of the main
// loop with the interpreter state saved around it (events.h), so that both a normal return and
// an error come back to the caller. I-beam 800 runs a named function this way, and
// run_now_compile turns APL source text into a value.
//
// A run's errors: an untrapped error that leaves nothing suspended inside the run (the run's
// own frame on top after the cut-back) comes back to the caller as its number; one that leaves
// a suspended function shows in the session like any other, and the run goes on when the user
// resumes it.
//
// Routines: run_now_named (a RunNowFrame and a nested main loop), run_now_compile,
// run_now_resume_hook; native callers' callbacks (run_now_call, run_with_return_point,
// run_now_enter_callback, the CallbackFrame, the return points by caller kind); ibeam_run_now
// (I-beam 800); gui_text_to_wide.
#pragma once

#include <cstdint>

#include "core/ctxjmp.h"
#include "memory/ws.h"

const int RUNNOW_FRAME_SUBTYPE = 191;  // RunNowFrame: label slot (word 5), return buffer (6)
const int CALLBACK_FRAME_SUBTYPE = 19;

// Native callers with a return point of their own (the caller kind of a CallbackFrame).
enum RunNowCaller { CALLER_COM = 19, CALLER_GUI = 24, CALLER_BRIDGE = 57, CALLER_NATIVE = 65 };

// The texts of a run's error for a caller that reports it on (each null-terminated, in
// buffers of this module that the next failing run overwrites).
struct RunNowErrorInfo {
    const char16_t *name;     // the standard text: "DOMAIN ERROR"
    const char16_t *message;  // the message of the error's detail, or empty
    const char16_t *source;   // where the error was raised, or empty
};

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
// Set while a run's errors must come back to its caller even when a function would stay
// suspended (a caller that cannot let anyone resume it).
extern int run_now_no_suspend;
// The process-wide return point of a caller kind (19, 24, 57, 65), or null for any other.
CtxJmpBuf *run_now_return_point(uint32_t kind);
// Runs the function in Rslt on Larg (or none) and Rarg as the operand of the callback
// operator, for a caller of the kind that passes ret (its return point). Answers 0 when the
// function completed, else the error number; Rslt then holds the result (the caller's), Larg
// and Rarg are released, and PFUNCTION, registers 4 to 10, the frames and the local roots are
// as they were. An error while setting up (WS FULL) is answered and nothing runs. Unless
// keep_pumping is set the message pump is off for the run; with want_result the function's
// result is asked for; info, when given, gets the error's texts.
uint32_t run_now_call(CtxJmpBuf *ret, uint32_t kind, int keep_pumping, RunNowErrorInfo *info,
                      uint8_t want_result);
// An entry routine of run_with_return_point: never returns, it enters the main loop.
typedef void (*RunNowEntry)(Word first, Word second);
// Calls entry(first, second) with the interpreter state saved and ret and the error return
// point armed. Answers 0 when the run came back through ret (or the error return point with
// -1), else err_number at the error (info filled when given, Rslt released). With
// close_session a session window that the run opened is closed afterwards.
uint32_t run_with_return_point(RunNowEntry entry, CtxJmpBuf *ret, Word first, Word second,
                               RunNowErrorInfo *info, int close_session);
// run_now_call's entry: pushes a mark frame (*marked becomes 1) and a CallbackFrame of the
// kind, then applies the callback node in PFUNCTION through the main loop.
[[noreturn]] void run_now_enter_callback(Word kind, Word marked);
// The err_hook while run_now_call sets up: back to the innermost guard with the number.
[[noreturn]] void run_now_setup_hook(uint32_t en);
// The session window for a run's suspension, and its closing: a console program has none.
void session_window_reveal();
void session_window_close();
// Whether a frame is a CallbackFrame (class 5, subtype 19).
bool is_callback_frame(const Word *f);
// I-beam 800: R is (name [right argument [label]]), or a name alone; L, when given, is the
// left argument. Rslt gets the function's result; the run's own error is not raised.
void ibeam_run_now();
