// Search-match highlighting: every match of the search text of a window's form is marked in
// the attribute bytes of its lines, whenever the text, the search text or the setting changes.
//
// Routines: highlight_search_matches (the HighlightSearchMatches setting), jedit_highlight_matches
// (SEARCH_MATCH_BIT in the lines' attribute bytes; an empty match moves on by one),
// jedit_highlight_all; the form's search box through jedit_search_box_text and
// search_combo_set_colour (none until the edit tool bar comes).
#pragma once

#include <cstdint>

#include "editor/editrec.h"

const uint8_t SEARCH_MATCH_BIT = 4;  // in a line's attribute bytes: inside a search match
const int HIGHLIGHT_SEARCH_MAX = 256;

// The setting HighlightSearchMatches: request -2 toggles, 0 and 1 set, anything else only
// asks. Answers the value before; after a change every window is highlighted again.
int32_t highlight_search_matches(int32_t request);
// Marks the matches in the first n lines of the window and reports their count to the search
// box (-1 for an empty search text or with highlighting off).
void jedit_highlight_matches(EditWindowRef *ref, int n);
// All the lines of the window with that handle.
void jedit_highlight_all(int32_t hwnd);

// The search text of the form around the window into text (at most max characters): its
// length, or -1 when the form has no search box. Until the edit tool bar comes, no form has one.
extern int (*jedit_search_box_text)(int32_t hwnd, char32_t *text, int max);
// Tells the search box of the form around the window how many matches there are (-1: none
// asked for). Nothing until the edit tool bar comes.
extern void (*search_combo_set_colour)(int32_t hwnd, int count);
