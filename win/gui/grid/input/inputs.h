// A Grid's input objects (inputs.cpp, placement.cpp, celledit.cpp): which GUI object edits a cell
// (from Input and the cell's type), its window, loading a cell's text into it, showing, placing
// and parking it over the current cell, the click forwarded into it after a move, the in-cell
// edit window that mirrors an input living elsewhere on the form, and the Grid's handling of
// its inputs' notifications.
//
// Input is one object (a reference or a name) for every cell, a simple numeric vector of object
// indices by cell type (taken as they stand, 0 past the end), or a nested value: a scalar's item
// for every type, a vector's item by type (item 0 past the end). Only the classes of
// grid_is_input_class are inputs.
//
// An Edit or Label input showing a cell's FormatString text carries GRID_INPUT_FORMATTED in its
// style word: nothing is committed from it until it is switched to the editable text.
// grid_loading_input is set while a cell's text is put into an input, so that the change
// notifications this causes mark nothing.
//
// Routines: grid_is_input_class, grid_cell_input_object, grid_current_input,
// grid_current_input_window, grid_input_window, grid_is_child_of_grid, grid_cell_input_class,
// grid_cell_input_info,
// grid_cell_align, grid_column_align, grid_cell_value, grid_value_as_int, grid_cell_formatted,
// grid_load_input_field, grid_put_input_text, grid_show_input, grid_show_current_input,
// grid_focus_input, grid_input_set_sel, grid_input_get_sel, grid_input_edit_control,
// grid_update_window_saved; placement: grid_place_input, grid_edit_window_for,
// grid_input_changed, gui_notify_parent, grid_forward_click, combo_list_height; the in-cell
// edit window: grid_create_edit_window, grid_edit_wndproc, grid_copy_input_text,
// grid_input_to_edit_form, focus_in_top_level, grid_notify; grid_install_input_routes.
#pragma once

#include <cstdint>

#include "host/window/user.h"
#include "memory/ws.h"

// The style-word bit of an Edit or Label input that shows a cell's formatted text; the flag
// bit of an input placed over a visible current cell.
const uint32_t GRID_INPUT_FORMATTED = 0x80, GRID_INPUT_VISIBLE = 0x40;
// Window properties: the input window's mark of a change not yet committed (key 11); the
// Grid's cut multi-line text mark (key 68).
const int32_t GRID_WPROP_TEXT_CHANGED = 11, GRID_WPROP_MULTILINE_CUT = 68;

// ---- Choosing ----

// The object when its class can be an input (Button, Edit, Label, Combo, TrackBar, Spinner,
// OCXControl, ColorButton, DateTimePicker, ComboEx, NetClient, NetControl), else 0.
Word grid_is_input_class(Word object);
// The input object of a cell (column first): 0 outside Values or without Input. An input that is
// not a child of the Grid makes the Grid's in-cell edit window when it has none yet.
Word grid_cell_input_object(Word grid, int32_t col, int32_t row);
Word grid_current_input(Word grid);
// The input's own window when it is a child of the Grid, else the in-cell edit window.
QwHwnd grid_current_input_window(Word grid);
QwHwnd grid_input_window(Word grid, Word input);
// The Grid an input belongs to: its parent when that is a Grid, else the first Grid whose
// current input it is; a Grid itself; 0 otherwise.
Word grid_is_child_of_grid(Word object);
// The cell's input and, in *cls, the class the painter draws it as (0: as text).
Word grid_cell_input_class(Word grid, int32_t col, int32_t row, int *cls);
// What the cell painter knows of a cell's input.
struct GridInputInfo {
    Word object;          // the input object, 0 when none
    int cls;              // its class as drawn (0: as text; grid_cell_input_class)
    Word picture;         // Button: the BtnPix item for its state, else its own Picture (0 none)
    bool from_btnpix;     // the picture is a BtnPix item
    int32_t state;        // Button: the value as a truth value; TrackBar, Spinner: as an integer
    int style;            // the input's Style (stored index)
    bool active;          // the input's Active (true without an input)
    int button_kind;      // Button: its picture mode
    const char16_t *caption_text;  // Button with a style: its window text (up to 255 characters)
};
// Fills info for a cell whose value is given (0: none); answers the class as drawn. The caption
// lives in a buffer of its own until the next call.
int grid_cell_input_info(Word grid, int32_t col, int32_t row, GridInputInfo *info, Word value);
// DrawText alignment of a cell (2 right, 1 centre, 0 left) by its input's Justify; without an
// input, 2 for numbers. A column by its first row.
uint32_t grid_cell_align(Word grid, int32_t col, int32_t row, int numeric);
uint32_t grid_column_align(Word grid, int32_t col);

// ---- Values and text ----

// Values[row;col] counted into *result when inside Values with its CellSet mark 1 (else
// *result unchanged).
void grid_cell_value(Word grid, int32_t col, int32_t row, Word *result);
// A numeric one-item integral value as an integer; 0 otherwise.
int32_t grid_value_as_int(Word value);
// Whether an Edit or Label input shows the cell's formatted text.
int grid_cell_formatted(Word grid, int32_t col, int32_t row);
// The formatted mark of an input (kept on its window), and set or cleared for an Edit or Label.
int grid_input_formatted_mark(Word input);
void grid_input_mark_formatted(Word input, int on);
// The current cell's text put into its input (and the in-cell edit window): the input, 0 when none.
Word grid_load_input_field(Word grid);
// One cell's text into an input's window (flags: the formatter's, bit 0 multi-line, bit 2
// complex); the value put by class (a check box's state, a drop-down list's item, …).
void grid_put_input_text(Word grid, Word input, QwHwnd window, const char16_t *text, int32_t length, int32_t flags);

// ---- Showing, focus, selection ----

int grid_show_input(Word grid, Word input, int32_t col, int32_t row, int show);
void grid_show_current_input(Word grid, int show);
void grid_focus_input(Word grid);
// The edit control of the current input (an Edit's window, a Combo's edit child, a Spinner's
// first child), 0 when it has none.
QwHwnd grid_input_edit_control(Word grid);
uint32_t grid_input_set_sel(Word grid, uint32_t packed);
uint32_t grid_input_get_sel(Word grid);
// UpdateWindow of the Grid with registers 1-10 saved (painting formats cells).
void grid_update_window_saved(Word grid);

// ---- Placement (placement.cpp) ----

// Places the current cell's input over it (update: repaint at once; focus: give it the focus;
// reload: load the cell's text first): whether the cell is visible.
int grid_place_input(Word grid, int update, int focus, int reload);
// The in-cell edit window with ES_RIGHT as asked (made again with the old font when it differs).
QwHwnd grid_edit_window_for(Word grid, int right);
// The input's uncommitted-change mark; set, the Grid is told (WM_COMMAND code 64).
void grid_input_changed(Word input, int flag);
// WM_COMMAND (index, code) with the object's window to the window's parent.
void gui_notify_parent(Word object, uint32_t code);
// After a click moved the current cell: the click passed into the new input.
void grid_forward_click(Word grid);
// A Combo's drop-down list height (its items' heights, at most a handful of items).
int32_t combo_list_height(QwHwnd combo);

// ---- The in-cell edit window (celledit.cpp) ----

QwHwnd grid_create_edit_window(Word grid, int right);
int64_t grid_edit_wndproc(QwHwnd h, uint32_t msg, uint64_t wp, int64_t lp);
// now 0 posts the Grid its copy message; now 1 copies the input's text into the edit window.
void grid_copy_input_text(Word grid, int now);
// The current input switched from the formatted to the editable text, its selection kept.
void grid_input_to_edit_form(Word grid);
int focus_in_top_level(QwHwnd window);
int64_t grid_notify(Word grid, int64_t lp);

// After ⎕WS of Input: its Edit and Label inputs marked as showing formatted text, the current
// input placed and loaded. After ⎕WS of CurCell: the input placed and loaded.
void grid_input_installed(Word grid);

// The input routes of the Grid window's procedure.
void grid_install_input_routes();
