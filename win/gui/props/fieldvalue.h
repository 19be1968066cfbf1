// The Value of edit fields by FieldType: text fields answer their window text (FieldType 0 a
// number when the text holds exactly one); the typed fields (numbers, dates, currency, times)
// parse their text and show a Value through the field types' parsers and formatters
// (fieldtypes.h), or a FormatString through ⎕FMT; their keystrokes and pastes are filtered.
//
// Routines: gui_field_type, gui_field_value, gui_text_field_value, gui_field_set_value,
// gui_field_parse (a text for an object's FieldType; a Spinner's Limits); the window-level
// routines on FieldValue (field_show_value with the complex-value mark, field_parse_text,
// field_parse_string, field_key_ok, field_paste_ok, edit_window_text); FormatString formatting
// through ⎕FMT (gui_fmt_value); gui_field_bad_value (input that does not parse: BadValue 180,
// else a beep).
#pragma once

#include <cstdint>
#include <string>

#include "gui/guiobj.h"
#include "gui/props/valuehelp.h"
#include "memory/ws.h"

const int GREC_FIELD_TYPE = GREC_TAIL, GREC_DECIMALS = GREC_TAIL + 12;  // of the edit classes
const int32_t GUI_FIELD_NONE = 9;  // FieldType above 8: no Value

// The FieldType of an object: its record's for the edit classes, GUI_FIELD_NONE otherwise.
int32_t gui_field_type(Word index);
// Parses a text for an object's FieldType: 1 with a number in *value (counted), 2 for an empty
// text, 3 while the field shows a complex value, 0 when the text does not parse.
int gui_field_parse(Word index, const char16_t *text, Word *value);
// The Value of a FieldType-0 field: its text, or the number when the text holds exactly one.
Word gui_text_field_value(Word index);
// The current Value in Rslt (the old result released); 0 when the object has none.
int gui_field_value(Word index);
// Sets the Value from APL (0: none). Numeric types: exactly one item (LENGTH ERROR) that is a
// number (DOMAIN ERROR), shown with the Decimals and stored; text types: the text shown.
void gui_field_set_value(Word index, Word value);

// A typed field made with a Value shows it (a Value that is no one number is left alone).
void gui_field_show_held(Word index);
// A number as a typed field (FieldType 1 to 5, 7) shows it, with its Decimals: true with the
// text; false for the other types and for a number the type cannot show.
bool gui_field_format_number(Word index, double value, std::u16string *text);

// The Value of an empty field (counted): '' for the text types, ⍬ for the others, 0 above 8 or
// for no object.
Word gui_field_empty_value(Word index);
// New Decimals: a text that parses (or is empty) is stored and shown again with them; otherwise
// only the Decimals change.
void gui_field_set_decimals(Word index, int32_t decimals);

// The typed value of a field, exchanged with the field parsers and formatters: the number
// (ET_DOUBLE, ET_COMPLEX or ET_DEC128; dates are day numbers with 1 January 1900 as 1, times
// seconds since midnight), Decimals (negative: full precision), FieldType, ValidIfEmpty, the
// FormatString (0: none) and the editing mark (cleared when the value is shown).
struct FieldValue {
    NumRecord number;
    int32_t decimals, field_type, valid_if_empty;
    Word format;
    int32_t editing;
};
const size_t GUI_FMT_BUFFER = 1024;  // characters of gui_fmt_value's buffer
// Formats the number with the FormatString as ⎕FMT does: leading blanks dropped, "¯" shown as
// "-", at most 1023 characters and a 0 written. An APL error answers 0 and leaves out alone.
int gui_fmt_value(const FieldValue *r, char16_t *out);
// Input that does not parse: BadValue (180) with the flags and the window's text; a beep when
// no callback takes it.
void gui_field_bad_value(Word index, Word flags);

// The window property that marks a field showing a complex value (no typing; its value stands).
const int WPROP_FIELD_COMPLEX = 103;
// What field_show_value did.
enum { FIELD_NOT_SHOWN = 0, FIELD_SHOWN = 1, FIELD_NO_FORMATTER = 2 };
// Shows the value in the window: clears the editing mark, sets the complex-value mark (1 for a
// complex value, else 0), formats by the FormatString or the FieldType and puts the text into
// the window. FIELD_SHOWN with the text in *text (may be null); FIELD_NOT_SHOWN when the value
// cannot be shown (the window as it was); FIELD_NO_FORMATTER for the text types (untouched).
int field_show_value(uint64_t window, FieldValue *v, std::u16string *text);
// Parses the window's whole text into v->number: 3 while the window carries the complex-value
// mark (the stored value stands), else as field_parse_string.
int field_parse_text(uint64_t window, FieldValue *v);
// Parses a text for v's FieldType: 1 valid, 0 invalid (v->number unchanged), 2 for an empty
// (or all-blank) text with ValidIfEmpty (the number set to 0; 0 without it). The text types
// answer 1.
int field_parse_string(const char16_t *text, size_t n, FieldValue *v);
// Whether the character may be typed at the window's caret (its selection replaced).
bool field_key_ok(uint64_t window, uint32_t vk, char16_t ch, int32_t type, int32_t decimals);
// only_test: whether the clipboard holds Unicode text. Otherwise whether its text may be pasted
// at the caret: every character accepted by the key filter, no carriage return (nor other
// control character), at most 1024 characters in the field afterwards.
bool field_paste_ok(uint64_t window, int only_test, int32_t type, int32_t decimals);
const size_t FIELD_TEXT_MAX = 1024;
// The text of a window (a Label's: its stored Caption), at most 1024
// characters; without_selection cuts the selected range out.
std::u16string edit_window_text(uint64_t window, int without_selection);
