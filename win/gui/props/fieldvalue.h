// The Value of edit fields by FieldType: text fields answer their window text (FieldType 0 a
// number when the text holds exactly one), numeric fields (1, 2 and 5) the number their text
// shows, through ⎕VFI, and show a Value given by APL through dyadic ⍕ with their Decimals. The
// date and time types (3, 4 and 7) answer "busy" (parse code 3) and keep their stored Value.
//
// Routines: gui_field_type, gui_field_value, gui_text_field_value, gui_field_set_value;
// field_parse_text (a minus read as a high minus; a Spinner's Limits); FormatString formatting
// through ⎕FMT (FieldParseRecord, gui_fmt_value); gui_field_bad_value (input that does not parse:
// BadValue 180, else a beep). Numbers are shown with blanks dropped and the minus shown.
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
// Parses a field's text for its FieldType: 1 with a number in *value (counted), 2 for an empty
// text, 3 when the type is not parsed here, 0 when the text does not parse.
int field_parse_text(Word index, const char16_t *text, Word *value);
// The Value of a FieldType-0 field: its text, or the number when the text holds exactly one.
Word gui_text_field_value(Word index);
// The current Value in Rslt (the old result released); 0 when the object has none.
int gui_field_value(Word index);
// Sets the Value from APL (0: none). Numeric types: exactly one item (LENGTH ERROR) that is a
// number (DOMAIN ERROR), shown with the Decimals and stored; text types: the text shown.
void gui_field_set_value(Word index, Word value);

// A number as a numeric field (FieldType 1, 2, 5) shows it, with its Decimals: true with the
// text; false for the other types (their formatters are to come).
bool gui_field_format_number(Word index, double value, std::u16string *text);

// The Value of an empty field (counted): '' for the text types, ⍬ for the others, 0 above 8 or
// for no object.
Word gui_field_empty_value(Word index);
// New Decimals: a text that parses (or is empty) is stored and shown again with them; otherwise
// only the Decimals change.
void gui_field_set_decimals(Word index, int32_t decimals);

// The exchange with the field parsers and formatters: the number (ET_DOUBLE, ET_COMPLEX or
// ET_DEC128), Decimals, FieldType, the edit-field option and the FormatString (0: none).
struct FieldParseRecord {
    NumRecord number;
    int32_t decimals, field_type, option;
    Word format;
};
const size_t GUI_FMT_BUFFER = 1024;  // characters of gui_fmt_value's buffer
// Formats the number with the FormatString as ⎕FMT does: leading blanks dropped, "¯" shown as
// "-", at most 1023 characters and a 0 written. An APL error answers 0 and leaves out alone.
int gui_fmt_value(const FieldParseRecord *r, char16_t *out);
// Input that does not parse: BadValue (180) with the flags and the window's text; a beep when
// no callback takes it.
void gui_field_bad_value(Word index, Word flags);
