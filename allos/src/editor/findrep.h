// Search next, previous and replace in an edit or trace window: the line scan that the editor
// and the tracer share, NX/PV, RT and RA over the window's lines with the search text, replace
// text, compiled pattern and flags of the window table (search.h).
//
// Routines: search_lines (wrap with " Search wrapping" or the search-wrapped flag, folded lines
// with flag 0x80, the interrupt flag), jedit_find_next (" No Match "), jedit_replace_here (RT),
// jedit_replace_all (RA: one undo group, undone whole after an error, "WS FULL" or "Unknown Error";
// anchored patterns one per line), the busy counter search_busy.
#pragma once

#include <cstdint>

#include "editor/editrec.h"

// The search flags of the window table that the scan reads.
const int32_t SEARCH_FLAG_WRAP = 0x20;     // wrap at the ends of the text
const int32_t SEARCH_FLAG_FOLDED = 0x80;   // search folded lines too

// The line routine gives line i's LineRecord, the text routine the text to search for it (the
// open line's private copy when it is open).
typedef Word *(*SearchLineAt)(EditWindowRef *ref, int line);
typedef Word *(*SearchLineText)(EditWindowRef *ref, int line);
Word *jedit_search_line_at(EditWindowRef *ref, int line);
Word *jedit_search_next_line(EditWindowRef *ref, int line);

// Scans count lines from (start_line, start_col) in direction 1 or -1: 1 found (line, column
// and length out), 0 not found, -1 interrupted (the interrupt flag cleared, nothing shown).
// A quiet scan never wraps and shows nothing.
int search_lines(EditWindowRef *ref, int quiet, int direction, SearchLineAt line_at,
                 SearchLineText text_of, int count, int start_line, int start_col, int *out_line,
                 int *out_col, int *out_length);

// Whether the table's pattern only matches at a line start (a regular expression beginning
// with ^).
int search_anchored();

// The setting WrapSearchMsgBox (default 1), read at the first wrap; -1 until then.
extern int32_t search_wrap_box;

// Searches of a window raise the busy counter; the wait cursor shows while it is above 0.
extern int32_t search_busy;
void search_busy_enter();
void search_busy_leave();

// NX (direction 1), PV (-1), RA's quiet forward step: 1 when a match was found and selected.
int jedit_find_next(EditWindowRef *ref, int quiet, int direction);
// RT: replaces the match that starts exactly at the cursor; 1 when it did.
int jedit_replace_here(EditWindowRef *ref, int close);
// RA: every further match from the top, one undo group; an error undoes all of them.
void jedit_replace_all(EditWindowRef *ref);
// The dispatcher's forms (PV passes backwards 1; RT closes the line).
void jedit_find_command(EditWindowRef *ref, int backwards);
void jedit_replace_command(EditWindowRef *ref);
// A test hook: called before every replacement of RA (an error raised inside it is RA's error).
extern void (*jedit_replace_all_probe)(int count);
