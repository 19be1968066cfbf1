// Items of List, Combo, ComboEx and Spinner: the item cells (operations 4 and 5) of the textproc
// handler table's List, Combo and Spinner rows, the drag-list move and copy, the prefix search
// over the Items, and the ComboEx's answers for its callback items.
//
// A List, Combo or ComboEx shows one string per item of its Items (word 14 of the object's
// block): a row of a character matrix, a character scalar or vector whole, an item of a nested
// vector whole; each string at most ITEM_UNITS units (cut before a surrogate pair rather than
// inside it). A List that sorts itself (SortItems) has its Items put into the order the window
// shows. Items read back from the control are 16-bit strings, mixed into a matrix when Items
// were last given as one. A Spinner's Items are the values it spins through: its limits become
// 1 and their count, and it is read-only.
#pragma once

#include <cstdint>

#include "host/controls/comctl.h"
#include "memory/ws.h"

const int ITEM_UNITS = 1023;  // the longest string a list or combo is given
// The vector-form bit of the options word: the last Items (or, for an edit, Text) was not a
// character matrix; and the bit set while Redraw is 0.
const uint32_t TEXTPROC_VECTOR_FORM = 0x4, TEXTPROC_REDRAW_OFF = 0x2000;

// 1 for a value that is not a simple character matrix (the vector-form bit it gives).
int textproc_vector_form(Word value);
// Sets or clears the object's vector-form bit from a Text or Items value.
void textproc_note_form(Word index, Word value);

// One string added at position (0-based) to a List or Combo (LB_ADDSTRING, CB_ADDSTRING) or a
// ComboEx (CBEM_INSERTITEMW with callback text and indent, and callback images when it has an
// image list; text is not used). 0 when the control refused it; 1 for other classes.
int textproc_add_item(Word index, const char16_t *text, Word position);
// Operation 5 of List, DragList, Combo and ComboEx: the control emptied and filled from Items;
// a Combo keeps the text of its field. 0 when the control refused a string (the strings after
// it are not added).
int textproc_set_list_items(Word index);
// Operation 4 of List, DragList, Combo and ComboEx: the control's strings into GuiValueReg.
int textproc_get_list_items(Word index);
// Operation 5 of the Spinner: limits 1 and the item count, read-only, its text shown again.
// DOMAIN ERROR when the count is not exactly a double.
int textproc_set_spinner_items(Word index);
// Moves (copy 0) or copies the string at from to just after the one at to (both 0-based; a to
// past the end is the last), in the window and in Items. Nothing to do unless Items is nested;
// 0 when from is not an item.
int list_move_item(Word index, Word from, Word to, int copy);
// The item of the Items that best matches a typed text of length code points: the first item
// equal to it (a-z folded to A-Z; unfolded too when case_sensitive), else the first with the
// longest common start; -1 when none shares the first character, without Items or text.
int64_t textproc_find_item_prefix(Word index, const char32_t *text, Word length, int case_sensitive);
// WM_NOTIFY of a ComboEx (the form's notice table): CBEN_GETDISPINFOW answered with the text
// of Items entry iItem, the image of ImageIndex, the selected image of SelImageIndex (the image
// without one) and the indent of Indents. Answers 1 when it took the notice.
int comboex_on_notify(Word index, QwNmhdr *hdr, int64_t *answer);
