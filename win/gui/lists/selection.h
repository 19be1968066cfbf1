// SelItems of the list-like controls: which items of a List (DragList), Combo or ComboEx are
// selected, read from the control and pushed to it. These are the selection cells (operations 2
// and 3) of the textproc handler table's List and Combo rows; the other rows' selection cells
// (ListView, TreeView, Grid, the edit-like classes' SelText) are still the table's own.
//
// The value: one item per item of the control, 1 where it is selected. Read, it is an int8
// vector of the control's count (the shared empty numeric vector for a control without items).
// Pushed: a scalar 1 selects every item of a multi-selection List and the first item of any
// other; a scalar 0 or an empty vector clears the selection; otherwise each item whose value is
// 1 is selected (the first such item of a single-selection List or a Combo). Items the value
// lacks read as 0.
//
// Routines: selection_get_list, selection_set_list (Style Multi's LB_SETSEL),
// selection_get_combo, selection_set_combo.
#pragma once

#include "memory/ws.h"

// Operation 2: the control's selection into GuiValueReg. Answers 1.
int selection_get_list(Word index);
int selection_get_combo(Word index);
// Operation 3: the held SelItems to the control. Answers 1.
int selection_set_list(Word index);
int selection_set_combo(Word index);
