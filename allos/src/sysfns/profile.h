// The profiler (⎕PROFILE): a call tree of records in the C heap, one per function per calling
// line of its caller, each with its lines, timed by the time source of the mode (delay.h).
// While it is active the interpreter calls the hooks below on every entry into and exit from
// a defined function or dfn, at every line start, end and resume of a defined function, and
// at every statement of a dfn (a line start when it begins another line).
// Errors are raised from source "profile.c".
//
// Routines: quad_profile; the call tree of ProfileEntry records with their ProfileLines; the hooks
// of calls and lines (prof_enter, prof_leave, prof_line, prof_dfn_statement, prof_event); snapshots
// and the rows of 'data' and 'tree' (prof_rows); prof_clear.
#pragma once

#include <cstdint>
#include <vector>

#include "memory/ws.h"

// One line of a record. While live, open counts the timings open now and time holds the
// accumulated seconds minus the readings at which they opened; a snapshot closes them.
struct ProfileLine {
    int32_t entries, entries2, completed, incl_completed, open;
    double incl_time, time;
};

struct ProfileEntry {
    int32_t calls, calls2, completed, incl_completed, open;
    double incl_time, time;
    ProfileEntry *first_child, *parent, *next;
    int32_t calling_line;  // the parent's line during which this function was entered; -1 none
    int32_t line_count;    // lines (coverage mode: bits, a multiple of 64)
    void *lines;           // ProfileLine[line_count], or the coverage bits
    char16_t *name;        // the full name, NUL-terminated
};

// The hooks' guard: nothing is recorded while it is clear.
extern bool prof_active;

// A function was entered: frame is its FnFrame or dfn frame (already on top). activation is
// false for a dfn frame reused or replaced by a tail call, which adds nothing to calls2.
void prof_enter(Word *frame, bool activation);
// The function on top was left.
void prof_leave();
// Line events of the function on top: 2 started, 3 ended (line ignored), 4 resumed.
void prof_line(int event, int32_t line);
// A statement of the dfn frame on top starts at its running record (event 2: a line start
// when the statement is on another line than the one running) or resumes there (event 4).
void prof_dfn_statement(Word *frame, int event);
// The hooks as one entry, for the bytecode executor: 0 entered (with its frame), 1 left, 2 line
// started, 3 line ended, 4 line resumed (the line read from the frame); codes above 4 act as 0.
void prof_event(int event, Word *frame);
// The scheduler has switched to APL thread `thread`: the thread left keeps its record and line
// in its node, the one entered takes its own back.
void prof_thread_switch(int thread);
// Frees every record and forgets mode and time source (also when the workspace goes).
void prof_clear();

// ⎕PROFILE, both valences.
void quad_profile();

const int PROF_DETAIL_TIMER = 436, PROF_DETAIL_NO_TIMER = 437;

// A row of 'data' or 'tree': a function row has line -1; depth is -1 in 'data'.
struct ProfRow {
    int32_t depth;
    const char16_t *name;
    int32_t line, calls;
    double own_ms, incl_ms;
    int32_t completed, incl_completed;
};
// The rows of a snapshot at reading t of the tree (tree set) or the flat profile.
void prof_rows(bool tree, double t, std::vector<ProfRow> &rows);
// Test services: the top-level records (newest first); a hand-built tree made the profiler's
// (inactive, in coverage mode or not), freed by prof_clear.
ProfileEntry *prof_top();
void prof_install(ProfileEntry *top, bool coverage);
