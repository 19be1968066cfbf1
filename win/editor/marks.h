// Stop, trace and monitor marks on the lines of editor and trace windows, kept in step with
// the functions' line settings (⎕STOP, ⎕TRACE, ⎕MONITOR) and with the frame a trace window
// shows.
//
// A line's mark byte is bits 8-15 of its LineRecord flags: 0x04 or 0x08 the line can carry a
// stop, 0x20 trace, 0x40 stop, 0x80 monitor. An editor changes only its display until the
// text is fixed; a tracer writes a change at once to the function (its frame suspended) or
// only to its frame (the frame running).
//
// Routines: loading (jedit_apply_marks, jedit_marks_from_thread, jedit_load_marks,
// jedit_load_marks_by_id); jedit_refresh_marks_of (called by ⎕STOP, ⎕TRACE, ⎕MONITOR, ⎕LOCK);
// storing (jedit_store_marks, jedit_store_marks_in_script); jedit_set_line_marks; BP and CB
// (jedit_toggle_stop, jedit_clear_all_marks); jedit_script_blocks (the function and dfn blocks of
// scripts from the outline; the ∇ lines without one); jedit_marks_after_fix.
#pragma once

#include <cstdint>

#include "editor/editrec.h"

const uint32_t MARK_STOP_OK = 0x0C, MARK_TRACE = 0x20, MARK_STOP = 0x40, MARK_MONITOR = 0x80;
const uint32_t MARKS_SETTABLE = 0xE0;
const uint32_t LINE_MARK_BITS = MARKS_SETTABLE << 8;  // in the line flags

// Lines first..min(end, first + count) - 1 take the entry's per-line marks.
void jedit_apply_marks(EditWindowRef *ref, int first, int end, Word *entry);
// The marks of the frame carrying the window's id replace those of its lines.
void jedit_marks_from_thread(EditWindowRef *ref);
// Marks from the edited object (mode 1, a tracer: then from its frame).
void jedit_load_marks(EditWindowRef *ref, int mode);
// jedit_load_marks by the window's kind, then the window repainted from its marks column.
void jedit_load_marks_by_id(int id);
// After the settings of the function named by entry changed: every trace window whose frame
// runs it (or which shows the name) takes the new settings, into its frame as well.
void jedit_refresh_marks_of(Word *entry);
// The settable marks of lines first..last become the function's settings.
void jedit_store_marks(EditWindowRef *ref, int first, int last, Word *entry);
void jedit_store_mark_in_script(EditWindowRef *ref, int line, uint32_t marks);
void jedit_store_marks_in_script(EditWindowRef *ref);
// Changes the marks of one line (bits 0xE0 of marks), by the window's kind.
void jedit_set_line_marks(EditWindowRef *ref, int line, uint32_t marks);
// BP on the cursor line, or on a given line; CB.
void jedit_toggle_stop(EditWindowRef *ref);
void jedit_toggle_stop_at(EditWindowRef *ref, int line);
void jedit_clear_all_marks(EditWindowRef *ref);
bool jedit_frame_suspended(EditWindowRef *ref);
bool jedit_is_thread_function(EditWindowRef *ref, Word *entry);
// The function and dfn blocks of a script's text: each from its first line to its last, with
// its outline kind (a function, or a dfn of the script's own). Read from the window's outline;
// without one, the functions found from their ∇ lines.
struct ScriptBlock {
    int first, last, kind;
};
int jedit_script_blocks(const Word *rec, ScriptBlock *out, int max);
// The marks of a fixed window written to its function (the fix calls it when marks changed).
void jedit_marks_after_fix(EditWindowRef *ref);
