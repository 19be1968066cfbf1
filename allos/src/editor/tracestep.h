// The single traced step: TC (into) or ER (over) in the tracer of the suspended function on
// top of the stack runs its current line and stops again at the next one, the tracer showing
// it. Into: a defined function the line calls stops at its first line, in a tracer of its own.
// A defined function stepped past its last line stops at its end, leaving; the next step
// returns from it and hands the step to the level it returns to.
//
// Routines: trace_step_ask (TC or ER in the top tracer asks for it); trace_step_start (the session
// reader starts it after the key loop: the level marked in its spare word, the trace flag set for
// into, resumed through the main loop); trace_step_stop (the line step of core/defn_exec.cpp stops
// a marked level at its next line); trace_step_statement (a marked dfn stops before the first
// statement past its line, from core/dfn/dfn_scope.cpp; the mark is DFNF_STEP with the line in the
// flags word's high bits); trace_step_enter (a call made under the trace flag stops before its
// first line; a dfn of several lines through trace_step_enter_dfn from core/dfn/dfn_call.cpp);
// trace_step_end (a marked defined function run past its last line, or branched out, stops at its
// end, leaving, its line 0 and its tracer past its last line; resumed, it ends); trace_step_leave
// (a marked level that returns passes the mark down); trace_step_reset (the ready loop clears marks
// and flag).
#pragma once

#include <cstdint>

#include "memory/ws.h"

// The mark in a defined function's frame (its pusher's spare word) while it runs one step; a
// dfn frame carries DFNF_STEP in its flags word instead.
const Word TRACE_STEP_MARK = 0x53544550;

enum TraceStepKind { TRACE_STEP_NONE = 0, TRACE_STEP_OVER = 1, TRACE_STEP_INTO = 2 };
// The step the key loop's last command asked for; the key loop clears it when it starts.
extern int32_t trace_step_request;

// Records a step of the kind when the frame is the suspended level on top of the stack;
// answers whether it did.
int trace_step_ask(Word *frame, int kind);
// The step asked for made ready: the top level marked, the trace flag set for into. Answers the
// main-loop action that resumes the level (0 when there is nothing to step; the request is
// cleared either way).
int trace_step_prepare();
// The step asked for, run: never returns when there is one (the main loop resumes the level).
void trace_step_start();

// The line steps' side (the frame is the top one):
// the line before the next has ended in a marked frame: it stops there (never returns).
[[noreturn]] void trace_step_stop(Word *frame);
// A defined function called under the trace flag stops before its first line (never returns).
[[noreturn]] void trace_step_enter(Word *frame);
// A marked dfn frame is about to run the statement whose right-end record is at off: on a line
// other than the one it runs, it stops there (never returns then).
void trace_step_statement(Word *frame, Word off);
// A dfn of several lines called under the trace flag is marked to stop before its first line;
// a dfn of one line runs through.
void trace_step_enter_dfn(Word *frame);
// A marked defined function has run past its last line (its line is 0): it stops at its end,
// leaving, its tracer showing it there; resumed, it ends and its caller takes the step.
[[noreturn]] void trace_step_end(Word *frame);
// A marked level leaves: the level below it that runs takes the mark.
void trace_step_leave(Word *frame);
// The ready loop: no frame keeps a mark and the trace flag is off.
void trace_step_reset();
