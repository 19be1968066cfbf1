// SelItems of the list-like controls: which items of a List (DragList), Combo, ComboEx,
// ListView or TreeView are selected, read from the control and pushed to it. These are the
// selection cells (operations 2 and 3) of the textproc handler table's List, Combo, ListView and
// TreeView rows, the SelText cells of the Edit, Spinner and RichEdit rows, and the Grid's.
//
// The value: one item per item of the control, 1 where it is selected. Read, it is an int8
// vector of the control's count (the shared empty numeric vector for a control without items).
// Pushed: a scalar 1 selects every item of a multi-selection List and the first item of any
// other; a scalar 0 or an empty vector clears the selection; otherwise each item whose value is
// 1 is selected (the first such item of a single-selection List or a Combo). Items the value
// lacks read as 0.
//
// A ListView or TreeView reads as a Boolean vector of its item count (a TreeView's items in tree
// order: an item, then its descendants depth first, then its next sibling). Pushed, every item's
// selected state follows its item of the value (a scalar is the first item's); each TreeView item
// set to 1 becomes the caret item in turn, so the last of them stays it.
//
// SelText of an Edit, ButtonEdit or Spinner: (start end) from 1, the selection running up to but
// not including end; a Style Multi edit's ((line column) (line column)), from 1. Pushed, numbers
// below 1 become 1, a line is limited to the text's lines and a column to its line's length + 1;
// an edit without SelText gets the caret at the start. A RichEdit's positions count a line
// break as one character (EM_EXGETSEL, EM_EXSETSEL), an edit's as two (CR LF). A Combo's or ComboEx's SelText (start end)
// from 1 goes to its edit part (numbers below 2 are its start).
//
// A Grid's SelItems is its selection (the Grid's selection code): (row0 col0)(row1 col1) in
// ⎕IO, or two n by 2 matrices of corners under its Multi bits. Given, it must be nested: a
// simple value is DOMAIN ERROR (source "select"), as are corners that are no numbers; a corner
// of other than two numbers a row, or two corner items of unequal counts, is LENGTH ERROR.
//
// Routines: selection_check_grid, selection_get_grid, selection_set_grid, selection_get_list, selection_set_list (Style Multi's LB_SETSEL),
// selection_get_combo, selection_set_combo, selection_get_listview, selection_set_listview,
// selection_get_tree, selection_set_tree, selection_get_edit, selection_set_edit,
// selection_get_richedit, selection_set_richedit.
#pragma once

#include "memory/ws.h"

// Operation 2: the control's selection into GuiValueReg. Answers 1.
int selection_get_list(Word index);
int selection_get_combo(Word index);
int selection_get_listview(Word index);
int selection_get_tree(Word index);
int selection_get_edit(Word index);
int selection_get_richedit(Word index);
int selection_get_grid(Word index);
// Operation 3: the held SelItems to the control. Answers 1.
int selection_set_list(Word index);
int selection_set_combo(Word index);
int selection_set_listview(Word index);
int selection_set_tree(Word index);
int selection_set_edit(Word index);
int selection_set_richedit(Word index);
int selection_set_grid(Word index);
// A Grid's SelItems as the setter's rule checks it (errors above).
void selection_check_grid(Word value);
// A Combo's or ComboEx's held SelText to its edit part.
void selection_set_combo_text(Word index);
