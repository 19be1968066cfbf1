// Line flags (⎕STOP ⎕TRACE ⎕MONITOR) and ⎕LOCK (lineflags.cpp), ⎕REFS and ⎕XT (quadrefs.cpp).
// Errors name the source "quadsym" (⎕XT: "quadxt").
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

// The handlers, both valences (⎕REFS monadic only): they read Larg and Rarg and leave Rslt.
void quad_stop();
void quad_trace();
void quad_monitor();
void quad_lock();
void quad_refs();
void quad_xt();
