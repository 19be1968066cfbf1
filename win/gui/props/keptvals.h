// Numbers that ⎕WC and ⎕WS stage for an object whose record has no field for them (a Font's or
// Text's Rotate, a calendar's bounds, today, first day, selection count and month step, a
// Metafile's RealSize, a graphical object's OnTop layer, a window's IconPosn, the four scroll steps of a Form or SubForm: vertical small and large,
// horizontal small and large, a Spinner's or UpDown's step, a DrawMode, a Locator's LStyle, a Printer's print range), kept as one double vector in a held slot so that ⎕WG reads back what was
// set and ⎕WS can check a new value against the others (MaxDate below MinDate). A shorter vector
// (kept before a number was added to the list) keeps its numbers; the ones it lacks read as none.
//
// Routines: gui_kept and gui_kept_set (the vector in held slot 70; GUI_KEPT_NONE),
// gui_keep_icon_posn (qwin keeps no minimised position), gui_keep_form_steps; gui_keep_range keeps
// a range control's staged Limits, SelRange, Step, Thumb, TickSpacing and TickAlign in its range
// record (⎕WC, and ⎕WS's Limits, SelRange and Step rows); gui_keep_created records them after ⎕WC
// (a TrackBar's, ProgressBar's or spinner's range, steps and thumb always).
#pragma once

#include "memory/ws.h"

enum GuiKeptNumber {
    KEPT_ROTATE, KEPT_MONTHDELTA, KEPT_MINDATE, KEPT_MAXDATE, KEPT_TODAY, KEPT_FIRSTDAY, KEPT_MAXSELCOUNT,
    KEPT_REALSIZE_H, KEPT_REALSIZE_W, KEPT_ONTOP, KEPT_ICONPOSN_Y, KEPT_ICONPOSN_X, KEPT_FORM_STEP, KEPT_SPIN_STEP = KEPT_FORM_STEP + 4,
    KEPT_DRAWMODE, KEPT_LSTYLE,
    KEPT_PRINT_RANGE,  // a Printer's print range: kind, first, last, maximum page, object (five)
    KEPT_PRINT_RANGE_END = KEPT_PRINT_RANGE + 4,
    KEPT_COUNT,
};
const double GUI_KEPT_NONE = 2147483648.0;  // nothing kept (the calendars' "not set")
const int GUI_KEPT_SLOT = 70;              // the held slot of the vector

// The kept number, GUI_KEPT_NONE when there is none.
double gui_kept(Word index, int which);
void gui_kept_set(Word index, int which, double value);
// After ⎕WC made the object: the kept numbers of its class from the staging record (a
// calendar's always, Rotate, RealSize, a graphical OnTop, IconPosn, a Form's Step and DrawMode
// when given, a Locator's LStyle).
// IconPosn: the staged position kept (the window layer keeps no minimised position).
void gui_keep_icon_posn(Word index);
void gui_keep_created(Word index);
// A calendar's staged bounds, today, first day, selection count and month step kept (what
// gui_keep_created keeps of them; the creator reads them before the object is complete).
void gui_keep_calendar_numbers(Word index);
// A range control's staged Limits, SelRange, Step, Thumb, TickSpacing or TickAlign (property number) kept in its range
// record and pushed to its window: a Scroll's, TrackBar's or ProgressBar's integers, an UpDown's or
// Spinner's minimum, maximum and thumb (a ProgressBar's thumb and a TrackBar's tick spacing through
// the window's push; a spinner's step, which may have a fraction, a kept number).
void gui_keep_range(Word index, int property);
// The staged DrawMode (staged negated) kept as the raster operation.
void gui_keep_draw_mode(Word index);
// A Locator's staged LStyle kept.
void gui_keep_locator_style(Word index);
// A Form's or SubForm's staged Step: its four steps kept.
void gui_keep_form_steps(Word index);
// An ImageList's or Metafile's staged Size (height, width) kept as an integer pair in a held
// slot, read back by ⎕WG.
const int GUI_IMAGE_SIZE_SLOT = 9;
void gui_keep_image_size(Word index);
