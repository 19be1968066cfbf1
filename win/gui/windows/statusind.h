// StatusFields that show the interpreter's state: the lock keys, ⎕IO, ⎕ML, whether a trap is
// set, the state-indicator depth, the event-queue length, the thread count, the memory
// manager's counters and the session's keyboard mode. One refresh keeps them up to date,
// writing a field only when its value changed (a forced refresh writes every one) and showing
// unusual values in red.
//
// Routines: qdq_refresh_status_fields, qdq_refresh_status_field (Expose of a StatusField),
// qdq_refresh_lock_keys, gui_refresh_after_load. The indicators: lock keys, ⎕IO and ⎕ML against
// their defaults, TRAP, SI depth, DQLen, ThreadCount and MMStats.
#pragma once

#include <cstdint>

#include "memory/ws.h"

// The indicator styles (StatusField Style values) besides the lock keys of statusfield.h.
const int SF_CUROBJ = 37, SF_DQLEN = 38, SF_TRAP = 39, SF_SI = 40, SF_IO = 41, SF_ML = 42,
          SF_THREADCOUNT = 47, SF_MMSTATS = 56;
const int64_t STATUS_HIGHLIGHT = 0x0000FF;  // pure red as the fields' colour word holds it

// Refreshes every indicator; force first forgets the values last shown. Never signals: an error
// inside ends the refresh with the fields as far as they were written.
void qdq_refresh_status_fields(int force);
// One indicator by its style code (DQLen, TRAP, SI, IO, ML, ThreadCount, MMStats, lock keys,
// the session's keyboard mode).
void qdq_refresh_status_field(int force, int code);
// The lock-key part alone.
void qdq_refresh_lock_keys(int force);
// After a workspace load or copy: CurObj fields emptied, the current window's object text
// cleared, and a forced refresh.
void gui_refresh_after_load();
// The life-cycle handler: a refresh when the session is ready for input or waits, the load's
// refresh after a workspace load or clear.
void status_lifecycle(int event);
// Set while the workspace clear resets the interpreter: the refresh does nothing.
extern int status_refresh_suspended;
// Called at the start of each indicator's step (tests raise an error from it).
extern void (*status_refresh_step_hook)(int code);
