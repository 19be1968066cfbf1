// The session's buffer areas: heaps 0-3 outside the workspace, obtained from the C allocator
// and run by the workspace memory manager, for the log (0), the function-key definitions (1),
// the changed lines (2) and the history (3). They never count against the workspace and
// survive )LOAD and )CLEAR.
//
// Routines: SessionAreaTable (log, PF keys, changed lines, history); session_buffers_init at
// start-up (areas 3, 2, 1, 0; exit code 1 with the "insufficient free contiguous memory" message
// when one cannot be had); session_buffer_alloc and session_log_alloc (sizes through
// config_size_kb, the log capped at SESSION_LOG_CAP; a failed re-obtaining keeps the old area);
// session_area_free; session_areas_free at exit (through app_exit_release).
//
// The heap-full rules: session_log_heap_full (oldest unprotected lines freed, changed lines and
// lines made by editing passed over; then texts emptied, the newest line's kept since output may be
// extending it; then the area compacted, line records slid together with their own texts;
// interrupts held off; system error 213 on re-entry); session_pfkey_heap_full;
// session_input_heap_full (QT and the "Input Limit" question, then a quiet cut-back);
// session_history_heap_full. session_area_check: system error 68 for a reference into the workspace
// (ws_check walks the four areas first).
//
// Parking across )LOAD and )CLEAR: session_park_state, session_restore_state and the life-cycle
// handler session_lifecycle (event 6 parks, event 7 makes the session again, event 9 holds the
// record's references into the areas aside while a workspace is written: session_save_detach, and
// session_record takes them back), with the function keys' chain (pfkey_save_detach,
// editor/jade.cpp); session_parked_slots lets the heap check count what is held.
#pragma once

#include <cstdint>

#include "memory/ws.h"

enum SessionAreaNumber { AREA_LOG = 0, AREA_PFKEY = 1, AREA_INPUT = 2, AREA_HISTORY = 3 };

// One area: its heap, setting, minimum bytes, the text used in messages and its heap-full hook.
struct SessionArea {
    int heap;
    const char16_t *setting;
    uint64_t minimum;
    const char16_t *description;
    HeapFullHook full;
};
extern const SessionArea SessionAreaTable[4];

const uint64_t SESSION_LOG_CAP = 0xB0000000;  // the largest log area, in bytes
const char *const SESSION_AREA_SRC = "sm.c";

// Where the history hangs: the session's EditRecord (RootTable slot 17) holds the newest
// (scratch) history entry in word 7; an entry links the next older one in word 3 and holds its
// text in word 5.
const int RT_SESSION_RECORD = 17;
const int SESSION_HISTORY_WORD = 7;
enum HistoryEntryWord { HISTORY_OLDER = 3, HISTORY_TEXT = 5 };

extern bool session_no_window;  // runtime or quiet start: no session window

// Start-up: areas 3, 2, 1, then 0. Ends the program (code 1) when one cannot be obtained.
void session_buffers_init(bool no_window);
// (Re)obtains an area at the size its setting gives (an empty or null setting: bytes given in
// minimum, as they stand). False when the memory could not be had; the old area then stays.
bool session_buffer_alloc(int area, HeapFullHook full, const char16_t *setting, uint64_t minimum,
                          const char16_t *description);
bool session_log_alloc();
// Frees an area's memory and zeroes its descriptor (a no-op for an area without memory).
void session_area_free(int area);
// At exit: the log saved (unless a system error occurred), then areas 3, 2, 1 and 0 freed.
void session_areas_free();
extern void (*session_log_save_on_exit_hook)();  // the log file's save (tests may replace it)
extern bool session_system_error_seen;             // set by the system-error path

// Parking: before the workspace is replaced every change is undone, the queue released and
// the log, the changed lines and the history move out of the session record into process
// state (they live in the areas); restoring puts them into the new record, recounts the lines
// and keeps the current line in view. The life-cycle handler parks on event 6 (discard) and
// makes the session again (session_create(1)) on event 7 (loaded or cleared).
// Lets go of the input: the open line committed and released, the changed lines dropped, the
// input queue emptied.
void session_release_input(Word *rec);
void session_park_state();
void session_restore_state(Word *rec);
bool session_state_parked();
// The parked log's newest line (0 when nothing is parked).
Word session_parked_newest();
// Visits the parked references (each holds a count): the heap check counts them as slots.
void session_parked_slots(void (*visit)(Word *slot, void *data), void *data);
// Saving (event 9): the record's references into the areas and the open line's are held aside
// while the image is written; session_record() takes them back on its next call.
void session_save_detach();
void session_save_attach(Word *rec);
extern bool session_save_holding;
// Parks on event 6, makes the session again on event 7, detaches on event 9.
void session_lifecycle(int event);

// Bytes of an area (0 without memory).
uint64_t session_area_bytes(int area);

// The heap-full hooks (n: the words the failed allocation needs).
void session_log_heap_full(Word n);
extern bool session_log_trimming;  // the log's handler runs (a second entry is system error 213)
[[noreturn]] void session_pfkey_heap_full(Word n);
[[noreturn]] void session_input_heap_full(Word n);
void session_history_heap_full(Word n);

// Consistency walk of one area's used blocks: a reference into the workspace heap is system
// error 68. Answers the number of used blocks.
Word session_area_check(int area);
// Walks the four areas (the heap check's first step).
void session_areas_check();
