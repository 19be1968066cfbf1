// Small operations on one edit or trace window that the command dispatcher, the tracer's keys
// and the window manager share: the modified state, undo groups, word and selecting moves,
// outline folding and jumps, activation and state saving, line attributes.
//
// Routines: jedit_set_modified; undo groups (jedit_undo_group_begin, jedit_undo_group_end); word
// moves (line_word_left, line_word_right, shared with the session input line); jedit_select_move,
// jedit_goto_clamped; outline folding and jumps; the editor's editor_can_activate and
// editor_save_state; jedit_clear_line_attr.
#pragma once

#include <cstdint>

#include "editor/editrec.h"

void jedit_set_modified(EditWindowRef *ref, int changed, int modified);
int jedit_undo_group_begin(EditWindowRef *ref);  // 1 opened, 0 one was open already
void jedit_undo_group_end(EditWindowRef *ref);

// Word boundaries of a text (the session input line shares them).
bool line_is_name_char(char32_t c);
int line_word_left(const char32_t *text, int length, int column);
int line_word_right(const char32_t *text, int length, int column);
void jedit_word_left(EditWindowRef *ref);
void jedit_word_right(EditWindowRef *ref);
// The moves that extend the selection (-66 to -79); until selections come they move only.
int jedit_select_move(EditWindowRef *ref, int code);
void jedit_goto_clamped(EditWindowRef *ref, int line, int column);

// An outline node as the folding and jumps read it.
struct OutlineSpan {
    int32_t first_line, first_col, last_line, last_col;
    int32_t name_col, name_end;  // the columns of the node's name on its first line
};
void jedit_outline_toggle(EditWindowRef *ref, const OutlineSpan *node);
void jedit_outline_jump(EditWindowRef *ref, const OutlineSpan *node);

int editor_can_activate(EditWindowRef *ref);  // 0 or -1
void editor_save_state(EditWindowRef *ref);
// Set while a search for an open editor runs: the ⎕ED rule does not hold then.
extern int32_t jedit_finding_editor;

int jedit_clear_line_attr(EditWindowRef *ref, int line, uint32_t bits);
