// Text values of GUI properties: APL character arrays (scalars, vectors, matrix rows, nested
// vectors of strings, any character width) as NUL-terminated UTF-16 and window text back as
// APL arrays, and the checks of Caption, Text, Items, SelItems and SelText values (errors from
// source "textproc").
//
// A text value is one line for a character scalar or vector, one line per row for a character
// matrix (all columns, trailing blanks kept) and one line per item for a nested vector, each
// item taken whole in ravel order. Lines are joined by CR LF.
//
// Buffer sizes: every routine that writes into a buffer takes the buffer's true size in units
// and writes at most size - 1 units and the NUL; a text that does not fit is cut (never inside
// a CR LF or a surrogate pair) and no error is raised. Callers use 256, 512 and 1024-unit
// buffers for the 255, 511 and 1023-unit limits of the controls.
#pragma once

#include <cstdint>

#include "memory/ws.h"

const char *const TEXTPROC_SOURCE = "textproc";
const int TEXT_ITEM_UNITS = 256;   // text_item_wide's buffer
const int TEXT_CELL_UNITS = 1024;  // a cell's formatted text
const int STYLE_MULTI = 5;         // the style number of "Multi"

// ---- Conversions (none releases the value it is given) ----

// UTF-16 units the text of value needs, CR LF separators and the NUL included; 0 when the text
// is empty or value is no text (a number, an empty nested array, no value). rows and columns
// (either may be null) get the row count and, for a simple array, the characters per row.
Word gui_text_length(Word value, Word *rows, Word *columns);
// The text of value into out (size units): answers the units written before the NUL.
Word gui_text_to_wide(Word value, char16_t *out, Word size);
// The text in GuiTextReg as a new 16-bit character vector in GuiValueReg (its old value
// released): the text and its NUL, the shape counting the NUL, type word flag TF_KEEP_TYPE. It is
// allocated at the bound and shortened in place. GuiTextReg is left as it was.
void gui_text_to_wide_vector();
// An object's held Caption or Text converted the same way into GuiValueReg: the characters of
// the new vector (a lone NUL when there is no text). GuiTextReg is used and left empty.
const char16_t *gui_caption_wide(Word index);
// Items of a text value for the item-based classes: 1 for a character scalar or vector,
// the rows of a character matrix, the items of a nested array, 0 for no value, else 1.
Word text_item_count(Word value);
// The characters of item i (0-based) of a text value, or null: a vector's whole text for
// every i, a scalar's character, row i of a matrix, item i of a nested array taken as its own
// item 0 (its first row when a matrix). Rank above 2 is never found. count and type get the
// character count and element type.
const void *text_item_locate(Word value, Word i, Word *count, int *type);
// At most size - 1 units of item i as NUL-terminated UTF-16 in out (empty when not found).
const char16_t *text_item_wide(Word value, Word i, char16_t *out, Word size);
// A simple character scalar or vector as gui_text_to_wide writes it, or a simple numeric single
// item formatted at the current ⎕PP: 1 when the whole text fitted in out, else 0 (0 and an
// empty text for any other value).
int text_simple_to_wide(Word value, char16_t *out, Word size);
// The item at row, column of a matrix (a simple item as a scalar, a nested one enclosed) as
// text_simple_to_wide writes it into out (size units, TEXT_CELL_UNITS for a grid cell); empty
// outside the matrix's shape or without a matrix. Answers out.
const char16_t *text_cell_wide(Word matrix, Word row, Word column, char16_t *out, Word size);
// 1 plus the LF characters of a 16-bit character array (1 for anything else).
Word text_line_count(Word value);
// NUL-terminated strings ending with an empty one, into *result (a root; old value released):
// a nested vector of 16-bit character vectors, or as_matrix a blank-padded 16-bit character
// matrix with one row per string. Answers the string count.
Word wide_multistring_to_apl(const char16_t *strings, int as_matrix, Word *result);

// ---- Checks (RANK ERROR 4, LENGTH ERROR 5, DOMAIN ERROR 11 from "textproc") ----

// A Caption, Text or Items value: 0 for no value or a character matrix (the vector-form bit
// clear), 1 for a vector form. max_items is unsigned: -1 for no limit.
int textproc_check_text(Word value, int max_rank, Word max_items);
// The items of a text value: a simple character array of rank at most a, or a nested vector
// (a at least 2) of simple character items; an item nested itself is checked with (b, 1).
void textproc_check_items(Word value, int a, int b);
// An Items value as ⎕WS parses it: a simple array (a character matrix allowed) answers its
// rank, a nested vector of simple character vectors its item count.
Word textproc_check_items_value(Word value);
// A Boolean selection vector: squeezed in place first; Boolean passes, an int8 vector passes
// when its first item is 0 or 1.
void textproc_check_bool_vector(Word value);
// SelItems of a List, DragList, Combo or ComboEx (a Boolean vector as long as the Items given in
// the same call, or when none are given as current_count) or of a Grid (selection_check_grid,
// gui/lists/selection.h); nothing to check when absent or empty, or for other classes.
void textproc_check_selitems(Word selitems, Word items, int cls, Word current_count);
// A SelText value: a two-item numeric vector; a nested pair only for Style "Multi".
void textproc_check_seltext(Word value, int style);

// ---- The handler table ----

// TextprocHandlerTable: a row of six routines per class group, each taking an object index and
// answering non-zero for success. Operations: 0 read the window's text into the held text,
// 1 push the held text, 2 read the selection, 3 push the held selection, 4 read the items,
// 5 push the held items. Rows by class (textproc_row_of_class): 0 ListView, 1 ToolButton,
// 2 Spinner, 3 CoolBand, 4 Button, 5 Menu, 6 PropertyPage, 7 TabButton, 8 Root, Form,
// Session, SubForm, PropertySheet, 9 MenuItem, 10 Label, 11 Grid, 12 List, DragList,
// 13 SessionStatus, 14 Group, 15 TreeView, 16 RichEdit, 17 Edit, ButtonEdit, 18 Combo,
// ComboEx, 19 StatusField, TabBtn. The text cells are captions.h's, the item cells of List and
// Combo and the Spinner's item push listitems.h's, the TreeView's and ListView's item pushes
// treeview.h's and listview.h's, the List's and Combo's selection cells selection.h's. The
// selection pushes of edits, trees, list views and the Grid keep the held values until their own
// handlers land; the other cells do nothing and answer 1. Writable, so that tests can put in a refusing routine.
const int TEXTPROC_ROWS = 20, TEXTPROC_OPERATIONS = 6;
typedef int (*TextprocHandler)(Word index);
extern TextprocHandler TextprocHandlerTable[TEXTPROC_ROWS][TEXTPROC_OPERATIONS];
// The row of a class number, -1 for a class without one.
int textproc_row_of_class(int cls);
// textproc_dispatch(operation, index) is declared in gui/objlife.h: the routine of the object's
// row answers; an object without a row (or none) answers 1.

// ---- Framework entries ----

// value (counted here) becomes the held text and is pushed; when the window refuses it, the old
// text is held and pushed again and LIMIT ERROR is raised.
void textproc_set_text(Word index, Word value);
// Operation 0 run; the text it left in GuiValueReg becomes the held Caption or Text (the
// register then empty).
void textproc_refresh_text(Word index);
// The held Caption or Text into GuiValueReg (counted, 0 for none): first read back from the
// window for the classes whose text the user can change (Edit, Combo, Session, RichEdit,
// Spinner, ComboEx, SessionStatus, ButtonEdit); any other class's is the text it was given.
void textproc_get_text(Word index);
// The same for Items; after success the SelItems of List, Combo, DragList and ComboEx are read
// back from the window.
void textproc_store_items(Word index, Word items);
// Operation 2 run; the selection it left in GuiValueReg (kept there) becomes the held SelItems.
void textproc_refresh_selitems(Word index);
// The same for List, Combo, DragList and ComboEx only, the register then released.
void textproc_refresh_list_selitems(Word index);
// A Combo's or ComboEx's edit selection as a new int32 vector (start + 1, end + 1) whatever
// ⎕IO says; null for other classes, without a window or without an edit field.
Word *textproc_read_seltext(Word index);
// ReadOnly (bit 0 of the options word) set to on, or always on for a Spinner with Items; a
// Button is redrawn, an Edit, Spinner or ButtonEdit told with EM_SETREADONLY.
void gui_set_readonly(Word index, int on);
// The held Cue (at most 255 units) to the window with EM_SETCUEBANNER, wParam the
// ShowCueWhenFocused bit: the control's answer; 0 without a Cue or a window.
int textproc_set_cue(Word index);
