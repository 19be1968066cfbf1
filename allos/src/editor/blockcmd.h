// Editor commands that rewrite several lines as one undo step: AO and DO put or remove the
// comment symbol at the start of the selected lines, AC lines up end-of-line comments.
//
// Routines: jedit_block_lines (the selection's lines, else a function's every line);
// jedit_comment_lines (AO and DO), jedit_comment_only; jedit_align_comments and
// jedit_align_comments_by_id (AC: after code or all comment-only, the first tab stop's comments to
// column 0, one blank kept after code; in a script the function around the cursor);
// jedit_toggle_localisation (TL), jedit_header_line, localise_name_ok; jedit_reformat (RD: the
// Format event, functions through their fix, scripts through the script formatter, JSON through _←
// and refused when the layout would change its text; one undo step keeping marks and fold depths).
#pragma once

#include "editor/editrec.h"

// The lines a block command works on (first and last, inclusive): the selection's lines in a
// function, namespace, class or interface window, else every line of a function window; 0
// when there is no range (the command then does nothing).
int jedit_block_lines(EditWindowRef *ref, int *first, int *last);
// 1 when every line from first to end - 1 is blank or begins with ⍝.
int jedit_comment_only(EditWindowRef *ref, int first, int end);
void jedit_comment_lines(EditWindowRef *ref, int add);  // AO add 1, DO add 0
void jedit_align_comments(EditWindowRef *ref, int column);
// AC on the window of id at a screen column (made a text column: + left column - the
// gutter's columns left of the text); a negative text column does nothing.
void jedit_align_comments_by_id(int id, int screen_column);
// AC's command form: the cursor column.
void jedit_align_comments_command(EditWindowRef *ref);

// The header line of the function around the cursor: line 0 in a function window, else the first
// line of the innermost function block of the script holding the cursor; -1 when none.
int jedit_header_line(EditWindowRef *ref);
// TL's name test: cut at the first "."; a plain name passes, ⎕ alone and ⎕SE do not, another
// ⎕ name only when it is a system variable.
int localise_name_ok(const char32_t *name, int64_t length);
// TL: the name under the cursor leaves the header's local names, or joins them at their end
// (one undo step); a beep when it is the function's name, an argument or not localisable.
void jedit_toggle_localisation(EditWindowRef *ref);
// RD: the text laid out canonically (a function through its fix, a script through the script
// formatter, JSON as an assignment), one undo step; "Can't Reformat" when it does not fix.
void jedit_reformat(EditWindowRef *ref);
