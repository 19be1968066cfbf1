// State-indicator listing: one line per frame of the FrameList, written item by item through
// the listing writer, for the commands that show the state indicator; the mark tables that the
// listing and ⎕STACK share.
//
// A level lists as its space prefix, its name (or "{}"), "[", its line, "]" and "*" when it is
// suspended: "#.f[3]*"; a function running while another space is current shows that space in
// brackets first: "[#.ns] #.f[3]". Other frames with a mark list as the mark ("⍎", "⎕NQ"...).
//
// The listing writer (listing_put_item) lays out every system-command listing: items of 16- or
// 32-bit characters written to the session's result channel, tab stops every 8 columns, lines
// of ⎕PW characters. An item longer than the room left on its line starts a new line
// (indented by 8 blanks with LPI_INDENT) and is cut to the room there. The console has no
// session window, so a line is ended only when it holds something: padding that does not fit
// ends the line, and no listing writes an empty line.
//
// Routines: si_list_frame, si_list_plain, si_list_names, si_list_locals, si_list_position…; the
// mark tables SiMarkTables shared with ⎕STACK; listing_put_item, the listing writer of every
// system-command listing (tab stops every 8, lines of ⎕PW, an item that does not fit cut on a new
// line, blanks held back until a non-blank follows so that no line ends in blanks; line_pending,
// listing_starts).
#pragma once

#include <cstdint>

#include "memory/ws.h"

// ---- Mark tables ----

// A row: the subtype or kind code (255 ends a table), the mark, the entry number that ⎕STACK
// gives the row (its place counted over the four tables in order).
struct SiMarkRow {
    uint8_t code;
    const char16_t *mark;
};
enum SiMarkTableIndex { SIM_SERVICE = 0, SIM_FN = 1, SIM_BASE = 2, SIM_EXTERNAL = 3, SIM_TABLES = 4 };
extern const SiMarkRow *const SiMarkTables[SIM_TABLES];
// The entry number of code in table t (numbered over the tables in order), or -1 for none.
int si_mark_entry(int t, int code);
// The mark text of an entry number.
const char16_t *si_mark_text(int entry);
// The number of entries of the four tables.
int si_mark_entries();

// ---- The listing writer ----

// Options of listing_put_item.
enum ListingOption {
    LPI_START = 1,      // start a new entry (no text)
    LPI_PAD_AFTER = 2,  // pad to the next tab stop after the text
    LPI_PAD_BEFORE = 4, // pad to the next tab stop before the text
    LPI_NO_LIMIT = 8,   // with LPI_START: no line width for this entry
    LPI_INDENT = 16,    // continuation lines start 8 columns in
};
const int LISTING_TAB = 8;
// Writes n characters of text (element type ET_CHAR16 or ET_CHAR32) as one listing item with
// the options; answers the column after it.
int64_t listing_put_item(const void *text, int type, int64_t n, int options);
// Ends the listing's last line when it holds anything (line_pending).
void listing_finish();
// Characters on the current listing line.
extern int64_t listing_column;
// A listing line is open: whoever ends the command ends the line first.
extern bool line_pending;
// Entries started (LPI_START) so far: the walks that count entries read it.
extern int64_t listing_starts;

// ---- Listing the frames ----

// A routine called after a level's line (for the names it localised).
typedef void (*SiListFn)();
// Writes the line of the frame at si_cursor, then calls fn for a level.
void si_list_frame(SiListFn fn);
// The per-frame routines for si_each_frame: the plain listing and the one with local names.
void si_list_plain(void *user);
void si_list_names(void *user);
// Writes the names localised at the level at si_cursor (the localisation frames below it) and
// moves si_cursor past them.
void si_list_locals();
// Writes a NUL-terminated 16-bit text as one item with the options.
void si_list_text(const char16_t *text, int options);
// Starts a new entry, indented by "·   " extra times.
void si_list_new_line(int extra);
// The space prefix of a level running fn: the running space's full name and "."; with own,
// "[" the running space "] " and the owning space's full name and ".".
void si_list_location(Word *running, Word *owner, int own);
// The full name of the space that owns the function and "."; for an unnamed dfn, of the space
// the level being listed runs in.
void si_list_owner(Word fn);
// The name (or "{}" for none), "[line]", and "*" when suspended.
void si_list_position(Word *name, Word line, int suspended);
// Prints the whole state indicator (the plain listing, or with the local names).
void si_list(int with_names);
