// Services of edit and trace windows for callers that know only a window's handle or id (the
// IDE's menus and forms, the remote IDE, system functions). A handle or id without a row is
// system error 91.
#pragma once

#include <cstdint>

#include "memory/ws.h"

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

// The counters the clearing of every mark adds to (zeroed by the caller).
struct MarkCounts {
    int32_t trace, stop, monitor, functions;
};
// Every function or script window's lines lose their trace, stop and monitor marks, each mark
// counted; system error 91 for a row of a kind above 2.
void jedit_clear_marks_all(MarkCounts *counts);
