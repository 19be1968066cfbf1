// Loading the edited object into an edit window: which object the window edits (a function
// defined in a script opens the whole script), which kind it gets and how its value becomes
// lines; trace windows reload when the function they show is redefined.
//
// Routines: jedit_load_value (functions and dfns; character matrices and vectors split at their
// first line feed or ⎕AVU newline; vectors of character vectors, character scalars among them
// one-character lines, jedit_texts_of; read-only displays of everything else); jedit_set_lines
// (LIMIT ERROR past 4294967295 lines); jedit_start_empty; jedit_function_text; the separator modes
// (jedit_count_lines, jedit_line_break_char: NONCE ERROR for 2 and 3, DOMAIN ERROR otherwise);
// namespace and class scripts; a function of a scripted space opening its script on the function's
// line (jedit_locate_definition, jedit_definition_line: its ∇ header or dfn line); jedit_reload,
// jedit_reload_traces.
#pragma once

#include <cstdint>

#include "editor/editrec.h"

// Read-only flags of the EditRecord (any bit makes the window read-only).
enum EditReadOnly : int32_t {
    RO_VALUE = 1,     // the value cannot be shown as text to edit
    RO_LOCALISED = 2, // a running function localises the edited name
    RO_OPENED = 4,    // opened read-only
    RO_FORMAT = 8,    // a Format callback runs: the exit commands wait
};
// Line-separator modes of a character vector edited as lines.
enum EditLineSep : int32_t { SEP_AVU_NEWLINE = 0, SEP_LINE_FEED = 1 };

// Turns the value in Rslt (released) into the window's lines and kind; name_class is the
// name class the value was found under.
void jedit_load_value(EditWindowRef *ref, int name_class);
// Rslt (released) becomes the line vector: one line per item of a non-empty vector, else one
// empty line. LIMIT ERROR for more than 4294967295 lines.
void jedit_set_lines(EditWindowRef *ref);
// When the value in the slot (a root) is a vector of character vectors and character scalars,
// its scalars become one-character vectors (the vector copied first when shared): lines a
// window can take. Answers false, the slot unchanged, for anything else.
bool jedit_texts_of(Word *slot);
// A new object's first text: a function's name on its first line with the cursor after it, a
// script's template, else one empty line. Answers whether the text has more than one line.
int jedit_start_empty(EditWindowRef *ref, int line);
// The canonical text of the function fn (a defined function or a dfn) as the window's lines.
void jedit_function_text(EditWindowRef *ref, Word fn);
// The separator for joining the lines of a character vector: NONCE ERROR for modes 2 and 3,
// DOMAIN ERROR for any other unknown mode.
char32_t jedit_line_break_char(const Word *rec);
// Lines of the character vector text (separators + 1), setting the record's separator mode
// from the first break found.
int64_t jedit_count_lines(Word *rec, const Word *text);
// The edited entry's name as a character vector in Rslt.
void jedit_name_vector(EditWindowRef *ref);
// When the edited entry's value is a namespace with a script, or the edited function lies in a
// script, the window edits that script; answers whether it does.
int jedit_locate_definition(EditWindowRef *ref, int kind, int reload);
// The window's line that defines the entry's name (a ∇ header or a named dfn), or -1.
int jedit_definition_line(EditWindowRef *ref, Word entry);
// After the value of a function changed: every trace window showing it takes its text again.
void jedit_reload_traces(Word value);
// The value of the edited entry reloaded into the window (UA and the reload after a fix).
void jedit_reload(EditWindowRef *ref);
