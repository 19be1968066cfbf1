// Trace windows of the state indicator: when execution stops, every function on top of the
// stack that has no tracer gets one, and its frame keeps the window's id; when execution goes
// on, the tracers of the frames that run again close. The executing-line highlight of a
// tracer follows its frame's current line (trace_sync_frame).
//
// Routines: trace_open_stack (the frames to trace under the budget rule, innermost first; named
// dfns on their own text outside SingleTrace; an unnamed dfn below a traced level on the function
// its code lies in; "WINDOW LIMIT" before any opens; ids written into the frames; the innermost
// selected), called by the ready loop of win/startup_mainloop.cpp through trace_open_suspension
// (while the development environment is present, when trace_stack_confirm allows, focused by
// Focus_trace_on_error; a declined suspension is not asked about again until a new error);
// trace_close_running (after → in core/branch.cpp); trace_close_resumed (→ into a suspended dfn);
// trace_level_popped (a level's frame popped: core/si.cpp, a dfn's in core/cutback.cpp);
// trace_mark_open; trace_sync_all; trace_sync_frame (the executing-line highlight, called by the
// line step of core/defn_exec.cpp); jwm_traced_window, jwm_outer_traced_row, jwm_is_traced,
// jwm_show_traced; trace_top_level; trace_level_function, trace_level_entry, trace_level_line (what
// a level's tracer shows and under which name); trace_close_stale (tracers no frame holds: before
// new ones open and at the ready loop).
#pragma once

#include <cstdint>

#include "memory/ws.h"

// Opens the missing tracers of the top of the stack, innermost first, and selects the
// innermost; focus 0 opens them without showing reused ones. Answers 1 when frames were
// listed. "WINDOW LIMIT" (jwm_window_limit_hook) before any window opens when they would not
// fit.
int trace_open_stack(int focus);
// The ready loop's road: a new suspension's tracers open (trace_open_stack with the
// Focus_trace_on_error setting) while the development environment is present, when the
// trace-stack question allows; a suspension whose tracers were declined is not asked about again.
void trace_open_suspension();
// Every traced frame on top of the stack shows its current line.
void trace_sync_all();
// After → and the resume commands: the tracers of the running frames above the first
// suspended one are closed and their ids cleared.
void trace_close_running();
// The same when the top level's suspension is about to end (the resume commands): its tracer
// and those below it down to the next suspended level close.
void trace_close_resumed();
// Tracers no frame holds any more close: a dfn level leaves by its return without a word to
// its tracer (as when a step runs it to its end). Run before tracers open and by the ready loop.
void trace_close_stale();
// A level whose frame showed in the tracer with that id is gone: the tracer closes, or under
// SingleTrace follows the innermost level left. The registers and any error stay inside.
void trace_level_popped(int id);
// With mark: the first frame with a window has that window restored and (select) made current.
void trace_mark_open(int mark, int select);
// The row of the window of the innermost (outermost) frame that has one; -1 when that id is
// not in the table, 0 when no frame has a window.
int jwm_traced_window();
int jwm_outer_traced_row();
// 1 for a tracer or an editor whose id a frame holds; system error 91 for an unknown id.
int jwm_is_traced(int id);
// Shows (show 1) or hides (0) the forms of the traced rows beyond bound: rows greater than
// bound when bound >= 0, smaller than -bound otherwise. Answers 1.
int jwm_show_traced(int bound, int show);
// A defined function's frame, running or suspended; that or a traceable dfn frame (a level).
bool trace_frame_is_fn(const Word *frame);
bool trace_frame_is_level(const Word *frame);
// The newest level of the state indicator, or null.
Word *trace_top_level();
// The function a level's tracer shows: a defined function's frame's own function; a named
// dfn's value while it is the dfn the frame runs; else 0. With it, the name it is shown under,
// or null; and the line the level runs.
Word trace_level_function(const Word *frame);
Word *trace_level_entry(const Word *frame);
int trace_level_line(Word *frame);
// What the level's tracer shows, with the name it is shown under (entry): the above, and for
// an unnamed dfn the function its code lies in (a defined function whose body holds it, or a
// named dfn around it); 0 with a null entry when there is nothing to show.
Word trace_level_shown(Word *frame, Word **entry);

// Shows line `line` of the frame's function as the executing line of its tracer, if any.
void trace_sync_frame(Word *frame, int line);
