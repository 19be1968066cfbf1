// The clipboard partner: the value in RootTable slot 4 offered in every writable exchange
// format with delayed rendering, rendered when another window asks, and the clipboard read back
// into a value through the first exchange format it holds. The clipboard window (of the DDE
// class, see winless.h) owns the clipboard; its procedure hands the three clipboard messages here.
//
// Errors are raised from source "w3clip".
//
// Routines: clip_offer_value (the value of RootTable slot 4 promised in every row with a writer,
// delayed rendering), clip_render_format (LIMIT ERROR without memory), the clipboard window's
// WM_RENDERFORMAT, WM_RENDERALLFORMATS (every writer rendered, the first error kept, "could not
// render the clipboard data in any format") and WM_DESTROYCLIPBOARD (another owner's emptying
// releases slot 4) through dde.cpp's procedure; clip_read_value and clip_read_guarded (the first
// row present, under a guard that keeps the caller's registers and frames), clip_has_own_format,
// clip_paste_to_object with the stand-in jwm_name_at_cursor (slot 26 as it is).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "host/window/clipboard.h"
#include "memory/ws.h"

// Offers the value now in RootTable slot 4 (declared in gui/glue.h): the clipboard emptied and
// every row with a writer promised. A clipboard that cannot be opened ends the offer after its
// message; the value stays in slot 4.
void clip_offer_value();
// The offered value written in a row's format into a new global block; 0 when nothing is offered
// or the row has no writer. LIMIT ERROR when no memory can be had; a writing error frees the
// block and is raised again with its own number.
QwGlobal clip_render_format(int row);

// The largest block a rendering may ask for; beyond it the memory cannot be had (tests lower it).
extern uint64_t clip_render_limit;

// The clipboard window's messages.
void clip_on_render_format(uint32_t format);
void clip_on_render_all_formats();
void clip_on_destroy_clipboard();

// The value of the first exchange format the clipboard holds (counted), 0 for none; no error
// escapes, the clipboard is left closed.
Word clip_read_value();
// The same into *slot: 0, the error number of a failed read, or 16 when nothing came back.
uint32_t clip_read_guarded(Word *slot);
// Whether the clipboard holds data in the format named "Quorva".
bool clip_has_own_format();
// The IDE's paste into the object under the cursor (RootTable slot 26): a variable or an
// undefined name gets the clipboard's value; failures are reported in message boxes.
void clip_paste_to_object();
// The IDE's copy of the object under the cursor: its value offered to the clipboard; a missing
// name, a name without a value and one of class 9 are reported in message boxes.
void clip_copy_object();
// The name under the current window's cursor: its text, its name class and, for a defined
// function, its line count (1 when it cannot be had); false when the cursor is on no name.
bool clip_name_under_cursor(std::u16string *name, int *name_class, int32_t *lines);

// The line at the cursor of the window in that row of the window table (row 0 without a table):
// the session's current line, an editor's or tracer's cursor line, and the cursor's column;
// false for any other window or a session without its record.
bool jwm_cursor_line(int row, std::vector<char32_t> *text, int32_t *column);
// The record of the name under the current window's cursor (name_record_build, the name
// resolved, in the space of the object an editor or tracer shows; counted), 0 when none: the
// session's current line, an editor's cursor line.
Word name_record_at_cursor();
// That record stored in RootTable slot 26 (the slot cleared when there is none).
void name_at_cursor_fill();
// The same with registers 0 to 5 kept; an APL error abandons the search quietly, the slot left
// as the search left it.
void jwm_name_at_cursor();
// The symbol of the record in slot 26 (uncounted), null when it holds none.
Word *clip_name_symbol();
// The key loop's F1 without a definition: help on the name under the cursor.
void clip_name_hooks_install();

// RootTable slot of the name under the cursor.
const int RT_NAME_AT_CURSOR = 26;
