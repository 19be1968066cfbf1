// Opening an editor on a name: the object a name typed to )ED, ⎕ED or an editor stands for.
//
// Routines: edit_name (a new simple name looked for along ⎕PATH on request), jedit_open_name (the
// editor's open call: the editor's jedit_open_for_name unless a test replaces it; it takes the line
// the editor starts on).
#pragma once

#include "memory/ws.h"

// The editor's open call: the object (a symbol entry, or for a source file the path as a
// character vector) is in Rarg; mode (0 for a new name), the editor type, the calling window's
// id (-1 for none) and the line the editor starts on. Answers what the editor answers:
// jedit_open_for_name unless a test replaces it.
typedef int (*EditOpenFn)(int mode, int type, int window, int line);
extern EditOpenFn jedit_open_name;

// Opens an editor on the name of n characters: with type 8192 (a source file) the text is the
// path; an existing name opens with mode; a new name is made in the space its path leads to
// and opens with mode 0; a dotted name whose path does not lead to a space opens nothing and
// leaves nothing behind. With use_path a new simple name is first looked for along ⎕PATH: a
// function or operator found there opens (with mode) with its space current during the call.
// A window opened starts on line (a line reference after the name: line 3 of f for f[3]).
// Answers the open call's result, or 0 when nothing was opened.
int edit_name(const char32_t *text, long n, int window, int mode, int type, int use_path, int line = 0);
