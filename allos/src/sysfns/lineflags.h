// Line flags (⎕STOP ⎕TRACE ⎕MONITOR) and ⎕LOCK (lineflags.cpp), ⎕REFS and ⎕XT (quadrefs.cpp).
// Errors name the source "quadsym" (⎕XT: "quadxt").
//
// Routines: quad_stop, quad_trace, quad_monitor, quad_lock (the flag bits of the line entries set
// on a private copy of the function and its token block, the monitor counters of the cache word
// read, the lock bits); line_flags_symbol, fn_visible, stop_reapply; the editor's mark bytes
// (fn_line_marks, fn_set_line_marks, fn_set_line_mark, frame_set_line_mark, fn_marks_body,
// frame_marks_body); trace windows told through jedit_refresh_marks_of.
#pragma once

#include "memory/ws.h"

// The symbol a name argument names: a simple character array (DOMAIN ERROR) of rank at most 1
// (RANK ERROR) naming a function or operator (DOMAIN ERROR otherwise).
Word *line_flags_symbol(Word name);
// Whether a value is a defined function that shows its flags: not locked, or locked with bit 24
// (the permission to show) kept.
bool fn_visible(Word value);

// What line_flags_clear_all cleared: traces, stops and monitors, and the defined functions
// whose monitor counters were released.
struct LineFlagCounts {
    uint32_t traces, stops, monitors, monitor_data;
};
// Clears every stop, trace and monitor setting of every function and dfn in the heap (shared
// token blocks included) and releases the monitor counters of defined functions.
LineFlagCounts line_flags_clear_all();

// The stop of a dfn's line, tested at the call and each time the dfn goes on to its next line:
// when the dfn frame d carries stops, the line it now stands at has its stop flag and the dfn
// spans several lines, raises the stop signal (1001).
void dfn_stop_check(Word *d);

// Monitoring a whole defined function (nothing for a locked one or a dfn): the counters of its
// monitored lines reset (answers whether it acted); every line monitored with fresh counters;
// no line monitored.
bool monitor_reset(Word *entry);
void monitor_set_all(Word *entry);
void monitor_clear_all(Word *entry);

// A stop for the name under the cursor (RootTable slot 26): ⎕STOP of that name on the line of
// its line reference, else on line 1, the registers kept; any error of it is ignored.
void stop_reapply();

// The handlers, both valences (⎕REFS monadic only): they read Larg and Rarg and leave Rslt.
void quad_stop();
void quad_trace();
void quad_monitor();
void quad_lock();
void quad_refs();
void quad_xt();

// ---- The editor's marks ----
// A mark byte per line: 0x04 the line can carry a stop, 0x08 a trace and a monitor too (a
// defined function's line; a dfn's takes stops only), 0x20 trace, 0x40 stop, 0x80 monitor.
const uint32_t LINE_MARK_STOP_OK = 0x04, LINE_MARK_ANY = 0x08, LINE_MARK_TRACE = 0x20, LINE_MARK_STOP = 0x40,
               LINE_MARK_MONITOR = 0x80;
uint32_t line_mark_of_entry(uint32_t entry);
uint32_t line_entry_settings_of_mark(uint32_t mark);
// The token block a value with lines shows (a visible defined function's, a dfn's), or null.
Word *fn_marks_body(Word value);
// The token block a defined-function or dfn frame runs, or null.
Word *frame_marks_body(Word *frame);
// The mark bytes of the entry's function, one per line, in a new int32 vector (count 1); null
// when its value shows no lines.
Word *fn_line_marks(Word *entry);
// The function's settings from n mark bytes (lines past n are cleared); a dfn takes stops only.
// The function is made private first; a changed monitor setting drops the counters.
void fn_set_line_marks(Word *entry, const int32_t *marks, Word n);
void fn_set_line_mark(Word *entry, Word line, uint32_t mark);
// One line's settings in the frame that carries the window id (none: nothing). When the
// window's name still shares the frame's function, the name takes a private copy first, so
// that the change stays with the frame.
void frame_set_line_mark(int window, Word line, uint32_t mark);
