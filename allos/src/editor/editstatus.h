// What the status bars say about an edit or trace window (kind, state, shape, position), the
// window's colour class by kind and read-only state, the read-only state that follows the
// localisation of the edited name, the edit-type dialog (a new name and kind for the window)
// and the release of the edited name when the window closes.
//
// The texts live in static buffers of this module: each call overwrites the previous text.
//
// Routines: jedit_status_caption, jedit_shape_text, jedit_pos_text; jedit_window_class with
// window_background and window_foreground; the localisation read-only state (jedit_make_readonly,
// jedit_make_writable); auto_format_scripts; jedit_set_colouring; jedit_edit_type (the edit-type
// dialog); jedit_release_name; "Unscripted " in the caption; saved_by_text (the user and the save
// time through objlist_time_text); line_background and line_background_class.
#pragma once

#include <cstdint>

#include "editor/editrec.h"

const int STATUS_TEXT_MAX = 256;

// " New Modified Function ( coloured as JSON )" and the like; "  Search wrapped" while the
// search-wrapped flag is set. Empty for a handle without a row.
const char16_t *jedit_status_caption(int32_t hwnd);
// Flags: 2 "Shape:", 1 the lengths ("(scalar)1" for a scalar), 4 the depth in " (" ")", 8
// "Depth: " before it. Empty while the window is modified or its value is not an array.
const char16_t *jedit_shape_text(int32_t hwnd, int flags);
// " Pos: line/count,column".
const char16_t *jedit_pos_text(int32_t hwnd);

// Read-only bit RO_LOCALISED set or cleared on the window of id (none: nothing), the remote IDE
// told, the gutter and text repainted.
void jedit_make_readonly(int id);
void jedit_make_writable(int id);
// How the remote IDE hears of it (remote_make_window_readonly unless a test replaces it).
extern void (*jedit_readonly_notify)(int id, int readonly);

// The previous value of the AutoFormatScripts setting (read once); -2 toggles, 0 and 1 set, any
// other request only answers.
int32_t auto_format_scripts(int32_t request);

// The colour class of a window: by kind and read-only flags; a tracer 0xFC while its frame is
// suspended, else 0xFD.
int jedit_window_class(int32_t hwnd);
const uint8_t *window_background(int32_t hwnd);
const uint8_t *window_foreground(int32_t hwnd);
// The background class of one line: a tracer's highlighted lines 255, the traced function's
// lines as the window (0xFC, 0xFD), lines of the script around the function 0xFD with out
// 0xA00000 (0x800000 for the others of a tracer); any other window its status class, out 0.
int line_background_class(int32_t hwnd, int line, uint32_t *out);
const uint8_t *line_background(int32_t hwnd, int line, uint32_t *out);
// The colours are the main colour set's (ide/colours.h).

// The colouring commands: 0 none, 1 APL, 2 JSON, 3 XML.
void jedit_set_colouring(int32_t hwnd, int mode);

// CH: the edit-type dialog of the current window.
void jedit_edit_type(EditWindowRef *ref);
// The dialog (the EDITTYPE template until its own procedure exists): the name in buffer
// (capacity characters), the current kind; answers the chosen kind or 0 for Cancel.
extern int32_t (*jedit_edit_type_dialog)(int32_t owner, char16_t *buffer, int capacity, int32_t kind);

// The window stops holding its name: the id cleared where it is kept, a name of class 14
// expunged, the reference released.
void jedit_release_name(EditWindowRef *ref);

// The user who last saved the function (a defined function keeping one, or a dfn) into buffer,
// cut to capacity characters with its 0; with capacity above 16 and flag 2 after
// " Last saved by: ". Empty for any other value.
const char16_t *saved_by_text(Word fn, char16_t *buffer, int capacity, int flags);
