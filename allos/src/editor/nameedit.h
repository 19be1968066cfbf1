// ED on the name under the cursor: the name (or quoted file name) in a window's line opened in an
// editor, or, on an empty line, the suspended function at its current line.
//
// Routines: edit_name_at_cursor (a quoted string's text as a source file; the dotted name at or
// before the column through the session's edit_name, at the line of a line reference after it; on
// an empty line the newest function or named dfn at its line, or "Can't Edit: The value of the name
// has changed"; nothing under EditName Disallow, nor under the session's no-edit level without
// EditName Allow; a window added while ⎕ED waits counts as a modal edit); edit_name_in_line (the
// remote IDE's Edit).
#pragma once

#include "editor/editrec.h"

// ED at the column of the window's line (line -1: the record's cursor line, column -1: its
// cursor column), the open-line text (RootTable slot 32) standing for its line when it holds one.
// Inside a quoted string its text is a source file's name; else the name under the column
// (dotted names whole) or just before it. An empty line edits the newest suspended or running
// function or named dfn at its line when that is still the value of its name ("Can't Edit: The
// value of the name has changed" and 0 when not). Nothing happens in an editor opened with
// EditName Disallow, nor while the session's no-edit level is up (unless the editor was opened
// with EditName Allow). While ⎕ED waits, an editor this adds counts among its modal edits. Non-zero when a
// window was opened.
int edit_name_at_cursor(EditWindowRef *ref, int line, int column);
// The same without the function of an empty line (the remote IDE's Edit asks its tracer then).
int edit_name_in_line(EditWindowRef *ref, int line, int column);
