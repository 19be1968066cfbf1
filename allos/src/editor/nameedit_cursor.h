// The name under the cursor as a record (RootTable slot 26), the builders of name_scan_at that
// give a token's qualified text or its value, the value-tip lookup, and the word before the
// cursor that autocomplete completes.
//
// Routines: name_record_build (slot 26); the builders name_text_qualified and name_value_at;
// value_tip_lookup and value_tip_entry (the entry and columns value tips use: dotted names, ⎕SE
// paths, ⍺ and ⍵); autocomplete's ac_word_before.
#pragma once

#include <cstdint>

#include "editor/editrec.h"
#include "memory/ws.h"

// The record of the name under the cursor: a three-item pointer vector.
enum NameAtCursorItem {
    NAC_TEXT = 0,    // the name's text (char16 vector)
    NAC_LINE = 1,    // the line of a bracketed reference after the name (integer scalar) or empty
    NAC_SYMBOL = 2,  // the symbol the name resolves to (only when asked) or empty
};
const int RT_NAME_AT_CURSOR_SLOT = 26;

// A new record (counted) of the length characters of text from start (no text when start lies
// beyond it); a line reference right after them gives the line; with resolve the name is looked
// up in the current space (a missing last name is made there). Registers 1 to 4 are kept.
Word name_record_build(const char32_t *text, Word n, Word start, Word length, bool resolve);

// Builders for name_scan_at. user is the window's reference (EditWindowRef *) or null.
// The token's text, preceded by the path of the script class or namespace that holds the
// editor's cursor line and a full stop (a new char32 vector).
Word name_text_qualified(void *user, const char32_t *text, Word start, Word length);
// The value of the token (counted), 0 for a system name (⎕SE paths aside) or a name without
// one; dotted names are followed from the current space, nothing is created.
Word name_value_at(void *user, const char32_t *text, Word start, Word length);

// The value (counted, in *value) of the name at column of the text (a character vector), or of
// the name the column just follows, in the window of id: 1 when one was found; 0 for a window that does not exist or an empty text.
int value_tip_lookup(int id, Word text, int column, Word *value);
// What a value tip needs of the same search: the name's entry (uncounted; null as above, or for a
// name without a class) and the columns its token spans (*from, *length when given). Dotted
// names, ⎕SE paths, ⍺ and ⍵ are followed from the current space.
Word *value_tip_entry(int id, Word text, int column, int32_t *from, int32_t *length);

// Result bit of ac_word_before: the character at the position does not end a word.
const int32_t AC_WORD_INSIDE = 1;
// The word autocomplete completes before position in the text (length characters): flags with
// AC_WORD_INSIDE when the character at position is none of blank, "}", ")" and "]"; otherwise
// *word (its old value released) gets a new char32 vector: with 0x20 the whole text up to
// position; for a system command taking a name its argument so far; for a user command its
// name; after ")" with 0x40 the command's name; else the last name before position, dotted
// names with a trailing full stop included (⎕ names and names after ":" left out with 0x10).
// The context flags of ac_syscmd_context are or-ed into the answer.
int32_t ac_word_before(const char32_t *text, Word length, Word position, Word *word, int32_t flags);
