// Services of edit and trace windows for callers that know only a window's handle or id (the
// IDE's menus and forms, the remote IDE, system functions). A handle or id without a row is
// system error 91.
//
// Routines: jedit_row_of_hwnd (system error 91 for none), jedit_kind_hwnd, jedit_is_modified_by_id,
// jwm_is_readonly_hwnd, jedit_can_fix_hwnd, jedit_lines_value (lines cut to a width as new vectors,
// others shared), jedit_text_value, the scroll bars' jedit_vscroll and jedit_hscroll,
// jedit_set_line_texts; the small queries jwm_object_kind_of_hwnd, jedit_colouring_hwnd,
// jedit_editor_call_word, jedit_line_fold_depth; jedit_monitor_all, jedit_show_range_hwnd;
// jedit_clear_marks_all (MarkCounts) and marks_clear_all (the workspace's settings, then the
// windows' marks).
#pragma once

#include <cstdint>

#include "editor/editrec.h"
#include "memory/ws.h"
#include "sysfns/lineflags.h"

// The row of a handle, its kind checked (system error 91 for none).
int jedit_row_of_hwnd(int32_t hwnd);
// The object-kind flags (the session's 2048 included).
int32_t jedit_kind_hwnd(int32_t hwnd);
// The modified flag of an editor; 0 for a tracer.
int jedit_is_modified_by_id(int id);
// Editor: any read-only flag; tracer: 1 unless its frame is suspended; session: 0.
int jwm_is_readonly_hwnd(int32_t hwnd);
// A tracer, or a function, namespace or class editor on a name of class 0, 3, 4 or 9.
int jedit_can_fix_hwnd(int32_t hwnd);
// Into *slot (its old value released): the first count lines (all when count is negative or
// too large) as a nested vector; with width not negative a longer line becomes a new vector of
// its first width characters, other lines are shared. No lines: an empty nested vector whose
// prototype is the empty character vector.
void jedit_lines_value(int id, Word *slot, int width, int count);

// The lines in Rarg (a vector of texts) joined by the window's line separator into one char32
// vector, which replaces them in Rarg; LIMIT ERROR for a line longer than 4294967295.
void jedit_text_value(EditWindowRef *ref);
// The scroll bars' requests (0 a line, 1 a page, 2 to an end, 3 the thumb at value; value -1 or
// 1 the direction): vertically the visible lines moved (positive downwards), horizontally the
// columns; the caret follows.
int jedit_vscroll(int32_t hwnd, int request, int value);
int jedit_hscroll(int32_t hwnd, int request, int value);
// The first n lines take the vector's items as their texts; then the text is reformatted.
void jedit_set_line_texts(int32_t hwnd, int n, Word vector);

// Small queries: the object kind (0 for the session), the colouring mode, an editor's
// editor-call word (0 for other kinds), a line's fold depth.
int32_t jwm_object_kind_of_hwnd(int32_t hwnd);
int jedit_colouring_hwnd(int32_t hwnd);
int jedit_editor_call_word(int32_t hwnd);
int jedit_line_fold_depth(int32_t hwnd, int line);
// A function window's every line gains (on) or loses the monitor mark; marks changed, modified.
void jedit_monitor_all(int32_t hwnd, int on);
// The window shows the range: the cursor to line + extra (when extra is not 0), then to line.
void jedit_show_range_hwnd(int32_t hwnd, int line, int extra);

// The counters the clearing of every mark adds to (zeroed by the caller).
struct MarkCounts {
    int32_t trace, stop, monitor, functions;
};
// Every function or script window's lines lose their trace, stop and monitor marks, each mark
// counted; system error 91 for a row of a kind above 2.
void jedit_clear_marks_all(MarkCounts *counts);
// Every stop, trace and monitor setting of the workspace cleared (line_flags_clear_all), then
// the marks of every edit window, the windows' marks added to the counts.
LineFlagCounts marks_clear_all();
