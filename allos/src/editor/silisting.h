// The state indicator as text for the places that show it outside the session's )SI: the stack
// windows, the crash report, the remote debugger's stack, and the three-string error report that
// an outside caller (COM, .NET, a native callback) receives when APL run on its behalf fails.
//
// One engine walks the levels under its own recovery point and hands one line per level to the
// caller's callback; nothing it pushes or saves survives the call, also after an APL error,
// whose number is left in the sink.
//
// Routines: the listing engine si_list_build (a SiListSink per listing: callback, buffer cut to its
// size, flags 1 clear, 2 path, 4 count only; run under its own recovery point with registers, a
// space frame and a mark frame set aside, the error number left in the sink); the line builders
// si_line_fn and si_line_dfn ("{ Single-Line Dfn }", "[Locked]"); si_statement_text (a dfn fixed on
// its own from its frame's lines and names); si_append_statement; si_stack_text (the crash report's
// APLStack section); the thread locations (threads_location, threads_location_text, si_location_fn,
// si_location_dfn); the three-string ErrorReport (error_report_fill, error_report_message,
// error_report_stack, error_report_source, error_report_free); si_names_value, si_lines_value.
// These line formats are the engine's own: )SI and the other listings are not changed by it.
#pragma once

#include <cstdint>

#include "memory/ws.h"

struct SiListSink;
// Called once with SIL_CLEAR before the walk (frame -1), then once per level; 0 stops the walk.
typedef int (*SiLineFn)(SiListSink *sink);

enum SiListFlag { SIL_CLEAR = 1, SIL_PATH = 2, SIL_COUNT_ONLY = 4 };
const int SI_LIST_CHARS = 512, SI_THREAD_CHARS = 256, SI_STATEMENT_CHARS = 256;

struct SiListSink {
    SiLineFn line;
    void *target;      // the callback's own
    char16_t *text;    // the line, NUL-terminated, cut to size
    int size;          // characters of text, the NUL included
    int thread;        // thread number, state code and flags of the running thread
    int thread_state;
    int thread_flags;
    int flags;         // SiListFlag
    int frame;         // -1 before the first level, then 0, 1...
    int counter;       // for the callback
    int differs;       // for the callback
    uint32_t error;    // the APL error that cut the walk short, else 0
};

// Runs one listing; answers 1, or 0 when an APL error ended it (its number in the sink).
int si_list_build(SiListSink *sink);
// A listing with SIL_PATH into a 512-character buffer, the status-flag word at 0 meanwhile;
// always 1.
int si_stack_text(SiLineFn line, void *target);
// The per-level line builders of the stack listing (each calls the sink's callback).
int si_line_fn(SiListSink *sink, Word *frame, Word line, int suspended);
int si_line_dfn(SiListSink *sink, Word *frame, Word line, int suspended);
// The statement level frame is on at line n, without its leading blanks, or "[Locked]", into
// out (SI_STATEMENT_CHARS characters with the NUL); si_append_statement appends it after the
// text already in buf, stopping one character before its end.
void si_statement_text(Word *frame, Word line, char16_t *out);
void si_append_statement(Word *frame, Word line, char16_t *buf, int size);

// ---- Thread locations ----

// The location of the running thread's innermost level (its number, state and flags filled in
// the sink first), handed to the sink's callback once; "(no stack)" when the thread has no frame
// above its base or no level. A thread that has not started (state 13 or 14) shows
// "--Not Yet Started--" at a defined function.
void threads_location(SiListSink *sink);
// The same with the owner paths into a buffer of SI_THREAD_CHARS; "Thread terminated" when
// the listing ends in an error before a line.
void threads_location_text(char16_t *buffer);
// The per-level builders of the location; both answer 0 (the innermost level is the last).
int si_location_fn(SiListSink *sink, Word *frame, Word line, int suspended);
int si_location_dfn(SiListSink *sink, Word *frame, Word line, int suspended);

// ---- The error report ----

struct ErrorReport {
    char16_t *message;  // each malloc'd, null when memory ran out
    char16_t *stack;
    char16_t *source;
};
// Fills the three strings for error en; answers the source string.
char16_t *error_report_fill(ErrorReport *report, uint32_t en);
char16_t *error_report_message(uint32_t en);
char16_t *error_report_stack();
char16_t *error_report_source();
// Frees the strings present and clears them.
void error_report_free(ErrorReport *report);

// The state indicator's names (⎕SI) and lines (⎕LC) as counted values.
Word si_names_value();
Word si_lines_value();
