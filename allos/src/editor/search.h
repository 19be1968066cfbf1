// The search state in the window table: the table's copies of the search and replace texts and
// flags (words 9, 10 and 14, kept in step with the process-wide record of searchstate.h), the
// compiled search pattern (word 12), and the services of the Find and Replace dialogs.
//
// Routines: jwm_search_sync (words 9, 10, 14 from the record, the compiled pattern in word 12),
// jwm_search_pattern, jwm_set_search (codes, "Search Error", a refused text cleared),
// jwm_set_replace, their _str32 forms, jwm_get_search_text and jwm_get_replace_text,
// jwm_set_search_flags (set, clear) sending 2262 to the IDE's top-level windows and their children
// (jwm_ide_window_fn); sel_get_text, the selected text of a window (one record per line in
// RootTable slot 23, the characters and a colour-class byte each, an editor's from its line's
// colours); session_prepare_error and session_report_error (the session around an error with the
// development environment).
#pragma once

#include <cstdint>
#include <string>

#include "memory/textsearch.h"
#include "memory/ws.h"

// The table's words 9, 10 and 14 from the process-wide record, and word 12 compiled from the
// search text: a SearchStatus (0 without a table, or with an empty text, nothing compiled).
// A pattern that fails to compile leaves word 12 empty.
int jwm_search_sync();
// The compiled pattern of the table, null when there is none.
const SearchPattern *jwm_search_pattern();

// Stores text (a simple character array) as the search text and compiles it with the flags:
// 0 done; 1 without a table; a SearchStatus when the pattern is refused or does not fit; 1 for
// a LIMIT ERROR and -1 for any other APL error while storing. On failure the search text and
// the pattern are cleared and, with report set, "Search Error" is shown with the reason.
int jwm_set_search(const Word *text, int report);
// Stores text as the replace text: 0 without a table, else 1.
int jwm_set_replace(const Word *text);
// The same from a NUL-terminated string (null or empty: the empty text).
int jwm_set_search_str32(const char32_t *text, int report);
int jwm_set_replace_str32(const char32_t *text);
// The table's search or replace text: its length, the characters in *out; 0 (out unchanged)
// when it is absent.
Word jwm_get_search_text(const char32_t **out);
Word jwm_get_replace_text(const char32_t **out);

// flags = (flags and not clear) or set; then every IDE top-level window of this thread and
// each of their children is sent SEARCH_FLAGS_CHANGED.
void jwm_set_search_flags(int32_t set, int32_t clear);
const uint32_t SEARCH_FLAGS_CHANGED = 2262;
// Whether a top-level window belongs to the development environment (the top-level windows
// that hold a table window, unless replaced).
extern bool (*jwm_ide_window_fn)(uint32_t hwnd);
// Every IDE top-level window of the thread and each of its children is sent the message.
void jwm_tell_ide_windows(uint32_t message);

// A text for the search prompt or the Find dialog: kind 4 the prompt's message (a failed
// search's " No Match "), kept in jwm_search_prompt_message until the next one; kinds 1 and 3
// the search and the replace string for the Find dialog, through jwm_find_text_hook (null while
// there is no dialog). Other kinds are ignored.
const int JWM_SEARCH_TEXT = 1, JWM_REPLACE_TEXT = 3, JWM_NO_MATCH = 4;
void jwm_search_message(int kind, const char32_t *text, int32_t count);
extern std::u32string jwm_search_prompt_message;
extern void (*jwm_find_text_hook)(int kind, const char32_t *text, int32_t count);

// ---- Selected text ----

// The selected text of a table window as a chain in RootTable slot 23: one record per line
// (a LineRecord: the selected characters in word 3, linked through word 5, a char8 vector of
// one colour-class byte per character in word 6), in line order. 1 when text was collected, 0
// (slot 23 left empty) when the window has no selection or an empty one. A stream selection's
// end column is the column after its last character, a block's its last column; a block given
// right to left takes the same columns. The records carry the selection's mode in their subtype.
const int RT_SELECTED_TEXT = 23;
const int SEL_TEXT_CLASSES = 6;
// The records' subtype (type-word bits 4-11) of a block selection's text; 0 for a stream.
const Word SEL_TEXT_BLOCK_SUBTYPE = 1;
int sel_get_text(int32_t hwnd);

// Before an error is reported with the development environment present: the session's pending
// input line goes into the log. session_report_error then shows the error through the session
// and flushes standard error. Without the environment both do nothing.
void session_prepare_error(uint32_t code);
void session_report_error(uint32_t code);
