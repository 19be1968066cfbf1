// The window table's life cycle and the sweep that closes the windows of edited objects. The
// ids of open editors and tracers are also held in the heap (symbol entries, function and dfn
// frames, the entries of localisation frames): a clear, a load, Close All or I-beam 2023 close
// the windows whose holders go away, and after the table is built again the stale ids are wiped.
//
// Routines: jwm_sweep_edited (predicate, ask, frames, symbols: ids gathered from symbol entries,
// function and dfn frames and localisation entries in one heap walk, editors no holder shows added,
// each closed through jwm_close_by_id, the closed ids cleared in a second walk; Cancel or a failed
// fix abandons with 0), jwm_sweep_all, jwm_sweep_ibeam (I-beam 2023), jwm_match_window,
// jwm_ask_save, jwm_clear_window_ids, jwm_clear_window_id; jwm_lifecycle (steps 1, 4, 6, 7, 11, the
// last showing the session for output; with the development environment the session's life-cycle
// handler runs steps 6 and 7 around )CLEAR and )LOAD; the function keys are parked and put back);
// jwm_ensure_table, jwm_release_slots, jwm_detach_stdio; the session's park and create hooks
// (session_park_state, session_table_built) and the life-cycle event hook.
#pragma once

#include <cstdint>

// Whether to close the window (hwnd, -1 when it has none, and id); null closes every one.
typedef int (*JwmSweepPredicate)(int32_t hwnd, int id);

// Closes the windows of the heap's holders that the predicate selects (frames: those of
// function and dfn frames; symbols: those of symbol entries and localisation entries, and the
// editors no holder shows), clearing the ids it closed. With ask, a changed editor asks first:
// Yes fixes it (a failed fix abandons the sweep), No discards, Cancel abandons. 1 when the sweep
// ran through (or there were fewer than two windows), 0 when it was abandoned; windows closed
// so far stay closed.
int jwm_sweep_edited(JwmSweepPredicate predicate, int ask, int frames, int symbols);
// No predicate, ask off, frames and symbols on.
int jwm_sweep_all();
// I-beam 2023: jwm_sweep_all as a result (1 without a table).
void jwm_sweep_ibeam();
int jwm_match_window(JwmSweepPredicate predicate, int id);
// -7 save (or nothing changed), -3 discard, 0 cancel.
int jwm_ask_save(int id);
// The window ids of every used heap block cleared (symbols, frames, localisation entries).
void jwm_clear_window_ids();
// One window's id cleared from the symbol entries and localisation entries that hold it.
void jwm_clear_window_id(int id);

// Life-cycle steps: 1 the session's end, 4 giving up the session, 6 before the workspace is
// discarded, 7 after a clear or load (a fresh table with only the session), 11 output before the
// session is shown.
void jwm_lifecycle(int step);
// Set once steps 1 or 4 have shut the development environment down.
extern bool ide_shutdown_state;
// RootTable slots 16 to 23 (the table and the window manager's other slots) released.
void jwm_release_slots();
// Step 7 when there is no table (the error trap's check).
void jwm_ensure_table();
// Descriptors 2, 1 and 0 that are terminals are put on the null device.
void jwm_detach_stdio();

// The IDE's save question (confirm_save_changes unless a test replaces it) and the session's
// parts of the life cycle: park before a discard (session_park_state), and make the session's
// row 0 in a fresh table (session_table_built).
extern int32_t (*jwm_confirm_save_hook)(int32_t hwnd);
extern void (*jwm_session_park_hook)();
extern void (*jwm_session_create_hook)();
// Every life-cycle step broadcast to the listeners (event 13 after the table is built).
extern void (*jwm_lifecycle_event_hook)(int event);
