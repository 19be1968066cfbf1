// The two ways an edit window marks text beyond the cursor: the text selection (mouse and
// shift, stream or rectangular, window property 26) and the keyboard highlight of whole lines
// (TG). Deleting a selection, tagging, DK and SA.
//
// Routines: jedit_delete_selection (one undo group, the selection-delete guard
// jedit_selection_guard), jedit_delete_range, jedit_delete_stream, jedit_tag (TG),
// jedit_clear_highlight, jedit_delete_block (DK), jedit_select_all (SA), jedit_select_line,
// jedit_copy_selection (CP), JeditInsertOn (insert mode forced on for a scope), the select_word
// operation (jedit_select_word, jedit_select_name_at).
#pragma once

#include <cstdint>

#include "editor/editrec.h"

struct TextSelection;

// Set while a selection is deleted or a block pasted: typing inside those operations must not
// delete a selection again.
extern int32_t jedit_selection_guard;

// Insert mode forced on for a scope and put back on every way out, errors included.
struct JeditInsertOn {
    int32_t saved;
    JeditInsertOn();
    ~JeditInsertOn();
};

// The window's non-empty selection, null when it has none (or no window).
TextSelection *jedit_selection(const Word *rec);
// The selection with its start before its end and a block's end column made exclusive.
void jedit_selection_ordered(const TextSelection *sel, TextSelection *out);

// 1 when a selection was deleted (one undo group, the selection dropped).
int jedit_delete_selection(EditWindowRef *ref);
void jedit_delete_range(EditWindowRef *ref, const TextSelection *sel);
void jedit_delete_stream(EditWindowRef *ref, const TextSelection *sel);
// The command's form (CT and DH): the result dropped.
void jedit_delete_selection_command(EditWindowRef *ref);

void jedit_tag(EditWindowRef *ref);                       // TG
void jedit_clear_highlight(EditWindowRef *ref, int quiet);
void jedit_delete_block(EditWindowRef *ref);              // DK
void jedit_select_all(EditWindowRef *ref);                // SA
// CP: the selected text to the clipboard as lines; 1 when there was one.
int jedit_copy_selection(EditWindowRef *ref);
// Columns 0 to 255 of the cursor line of the window hwnd.
void jedit_select_line(int32_t hwnd);
// The name (dotted names included) at the column of the cursor line becomes the selection;
// 1 when there was one. The select_word operation of editors and tracers takes the cursor column.
int jedit_select_name_at(EditWindowRef *ref, int column);
void jedit_select_word(EditWindowRef *ref);
