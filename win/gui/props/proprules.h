// What the setter's family rules share (colourprops.cpp, textprops.cpp, graphicprops.cpp,
// classprops.cpp, gridprops.cpp): the failure with the setter's source, value-shape tests, the local text check
// and the integer-vector check. Each family file enters its rules in the setter's table with its
// *_setter_rows routine.
//
// Routines: gui_rule_fail, gui_rule_ints (texts are checked by textproc_check_text of
// controls/textconv.h), the family files' *_setter_rows; declared here for the calendar module and
// the object layer: cal_parse_date_time, cal_parse_colors, gui_parse_class_id, oleserver_run_mode
// (classprops.cpp).
#pragma once

#include <cstdint>

#include "gui/props/setter.h"
#include "memory/ws.h"

[[noreturn]] void gui_rule_fail(uint32_t number, int line);
// A simple character array, a simple numeric array.
bool gui_rule_is_chars(Word value);
bool gui_rule_is_numbers(Word value);
// SelItems staged for a List, DragList, Combo or ComboEx against the Items staged with them, or
// the object's own Items (LENGTH ERROR from "textproc" when their counts differ).
void gui_check_staged_selitems(Word index);
// Every item a whole number within lo..hi (DOMAIN ERROR), rank at most max_rank (RANK ERROR),
// between min_items and max_items items (LENGTH ERROR). Answers the item count; the first
// items (up to 4) into out when given.
Word gui_rule_ints(Word value, int max_rank, Word min_items, Word max_items, double lo, double hi, int32_t *out = nullptr);
// Replaces a bit field of a flag word.
inline void gui_rule_bits(uint32_t *word, uint32_t mask, uint32_t bits) { *word = (*word & ~mask) | (bits & mask); }
// Clears an item of the staged value vector (the old value released).
void gui_rule_clear_slot(int slot);

// The calendar's DateTime: no items (no date: both 0x7FFFFFFF) or one to four integers (day
// number, hour 0-23, minute and second 0-60) into the day number and the packed time (hour,
// minute << 8, second << 16). Answers 0 or the error number; raises nothing. A null value
// leaves both.
int cal_parse_date_time(Word value, int32_t *idn, int32_t *time);
// CalendarCols: a vector of six colours into six ColorSpecs (RANK, LENGTH and the colour errors).
void cal_parse_colors(Word value, uint32_t *specs);
// ClassID: the value's first word must be a class identifier in registry form; DOMAIN ERROR
// detail 414 otherwise. Answers 0.
int gui_parse_class_id(Word value);
// An OLE server's run mode by name without case: SingleUse 0, MultiUse 1, MultiUseSeparate 2,
// RunningObject 123; -1 for any other text.
int oleserver_run_mode(const char16_t *text);

// A print range's kind by name without case: "All" 0, "Selection" 1, "Pages" 2; DOMAIN ERROR
// (source "qdq") for anything else.
int32_t print_range_code(Word value);
// A print range: a name, or a vector (name, first page, last page[, maximum page, or a Printer or
// RichEdit object (by reference or name in the space of object index) that knows it]). Writes
// the pages (0 when not given), the maximum (65535 when not given) and the object (0 when none);
// answers the kind. DOMAIN ERROR (source "qdq") for any other value, pages below 1 or the first
// after the last.
int32_t print_range_read(Word value, Word index, int32_t *first, int32_t *last, int32_t *maximum, Word *object);

// The held-value slot a graphical object keeps a property's array in (Points, Radius, Start,
// End, ArcMode, LWidth, FillCol, FBCol, VAlign, HAlign, the bitmap arrays; FCol, BCol, LStyle,
// FStyle, a Marker's Style, an Image's Picture or Bitmap and Size), -1 for none: the setter stages
// there, ⎕WS moves the staged array there and the getter reads there.
int graphic_stored_slot(int property);

void colour_setter_rows(GuiSetterRule *table);
void text_setter_rows(GuiSetterRule *table);
void graphic_setter_rows(GuiSetterRule *table);
void class_setter_rows(GuiSetterRule *table);
// The Grid's own properties (gridprops.cpp).
void grid_setter_rows(GuiSetterRule *table);
// The Grid's check of InputProperties against its input objects (the value of Input staged with
// it, else the Grid's own; 0 when none): it raises the error itself. Empty until the Grid's
// input code fills it: any value passes.
extern int (*grid_check_input_properties)(Word value, Word inputs, Word index);
