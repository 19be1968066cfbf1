// Overstrikes and canonical lines: characters struck on one place combine into one (A, backspace,
// _ gives Ⓐ), and a raw line with backspaces, tabs and control characters becomes the
// characters it shows.
//
// Routines: OverstrikeTable (sorted on first use), overstrike_pair, overstrike_chars, canon_line.
#pragma once

#include <cstddef>
#include <cstdint>

struct OverstrikeEntry {
    char16_t first;
    char16_t second;
    char16_t result;
    uint32_t key;  // first << 16 | second, computed on the first look-up
};
const int OVERSTRIKE_ENTRIES = 70;
extern OverstrikeEntry OverstrikeTable[OVERSTRIKE_ENTRIES];

// The result of the ordered pair; 0 when the table has none.
char32_t overstrike_pair(char32_t first, char32_t second);
// What a and b make on one place: a when they are equal, the other when one is a blank, the
// pair in either order; 0 when neither order is in the table.
char32_t overstrike_chars(char32_t a, char32_t b);

// Input widths of canon_line.
enum CanonType { CANON_BYTES = 0, CANON_BYTES7 = 7, CANON_UTF16 = 8, CANON_UTF32 = 9 };

// Writes the canonical form of the NUL-terminated text (of the type's width; any other type
// reads as empty) into out and answers its length. Backspace steps back a column (not past the
// start), TAB goes to the next multiple of 8, LF and CR become CR, other controls ⌷, and a
// character written inside the line strikes over the one there. At most capacity characters
// are stored; the answer may be larger (capacity 0 measures the line).
size_t canon_line(char32_t *out, const void *text, int type, size_t capacity);
