// A Grid's InputProperties (inputprops.cpp): per input object (by cell type) the names of the
// properties a cell's value supplies, checked when set, applied to the input before it shows a
// cell and read back from it; and a selection given as values (start cells, end cells) made into
// a chain of selection records.
//
// Errors: the check raises RANK ERROR, DOMAIN ERROR and LENGTH ERROR as the value's shape asks;
// a read whose name answers nothing is VALUE ERROR; a selection value DOMAIN, LENGTH or RANK
// ERROR, its partial chain freed. Errors of the input's own property code unwind from here.
//
// Routines: grid_input_count, grid_input_properties_check (the setter's hook),
// grid_input_property_names, grid_apply_input_properties, grid_read_input_properties,
// grid_set_input_property, grid_get_input_property, grid_draw_input_in_cell,
// grid_selection_from_value, grid_set_selection; the hosted controls' table GridHostedTable.
#pragma once

#include <cstdint>

#include "host/draw/gdi.h"
#include "host/window/user.h"
#include "memory/ws.h"
#include "session/selection.h"

// What a Grid asks of an input that is a hosted control: an ActiveX control (OCXControl) or a
// .NET object (NetClient, NetType, NetControl). The hosting layers fill the table in; until they
// do, every entry answers nothing. Values are uncounted going in, counted coming out (0 none).
struct GridHostedOps {
    void (*ocx_set_object_rects)(Word input, const QwRect *rect);
    void (*ocx_ambient_changed)(int32_t dispid);  // to every hosted control
    Word (*ocx_get_value)(Word input);
    void (*ocx_set_value)(Word input, Word value);
    int (*ocx_draw)(Word input, QwHdc dc, const QwRect *rect);
    Word (*net_get_value)(Word input);
    void (*net_set_value)(Word input, Word value);
};
extern GridHostedOps GridHostedTable;
extern int32_t grid_hosted_moving;  // raised while a Grid moves a hosted control over its cell
// Whether an input's class is a hosted control's (1 ActiveX, 2 .NET), else 0.
int grid_hosted_kind(Word input);

// The items of an Input value: 0 for none, 1 for a reference or a name, else its item count.
Word grid_input_count(Word inputs);
int grid_input_properties_check(Word value, Word inputs, Word index);
// The InputProperties item of a cell's type (uncounted): 0 when none or empty.
Word grid_input_property_names(Word grid, int32_t col, int32_t row);
// The cell's input given the value (uncounted) through its named properties: 1.
int grid_apply_input_properties(Word grid, int32_t col, int32_t row, Word value);
// The named properties' values (counted, 0 when nothing to read) into *value: 1.
int grid_read_input_properties(Word grid, int32_t col, int32_t row, Word *value);
// One property of a GUI object by name (name and value uncounted); the read answers a counted value.
void grid_set_input_property(Word object, Word name, Word value);
Word grid_get_input_property(Word object, Word name);
// The input drawn showing a cell's value into a rectangle of dc (by the hosted control's own
// drawing; other inputs stay undrawn), then given its own values back: 1.
int grid_draw_input_in_cell(Word grid, Word input, int32_t col, int32_t row, QwHdc dc, const QwRect *rect);
// A new chain (the caller owns it) from start cells and end cells (0: both none, the Grid's
// current selection copied).
TextSelection *grid_selection_from_value(Word grid, Word starts, Word ends);
// The chain installed as the Grid's selection (taken over), old and new invalidated.
void grid_set_selection(Word grid, TextSelection *chain);
