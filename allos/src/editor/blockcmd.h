// Editor commands that rewrite several lines as one undo step: AO and DO put or remove the
// comment symbol at the start of the selected lines, AC lines up end-of-line comments.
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
// AC's command form: the cursor column.
void jedit_align_comments_command(EditWindowRef *ref);
