// The small parsers the property setter calls to turn APL values into the staging record's
// codes: the keyword parsers with their vocabularies, the value and pair readers, and the array
// checkers. Every failure is an APL error raised here (source "qwind1"): DOMAIN ERROR detail 81
// with "<prefix><value>" for a keyword that is not in its list, RANK, LENGTH and LIMIT ERROR for
// shapes and ranges. Values are read, never consumed: the caller keeps its reference.
//
// Routines: gui_parse_keyword and its way back gui_keyword_name (with the vocabularies the getter
// reads), gui_parse_coord, gui_parse_align…, gui_coord_from_name; gui_raise_value_error (DOMAIN
// ERROR 81); gui_value_array and gui_is_array (a value that is no array is DOMAIN ERROR before
// anything reads its shape); the readers (gui_read_bool, gui_read_int16, gui_read_pair,
// gui_read_real_pair, gui_read_point, gui_read_word, gui_read_char); name lists
// (gui_parse_cell_select, gui_parse_title_align, and back for the getter: gui_cell_select_value,
// gui_title_align_value); the array checkers (gui_parse_title_depth, gui_check_depth…); the help
// order (gui_prop_ordinal); the rich-edit formats (gui_parse_char_format, gui_parse_para_format).
#pragma once

#include <climits>
#include <cstddef>
#include <cstdint>

#include "memory/ws.h"

extern const char GUI_SETTER_SOURCE[];  // "qwind1"

// DOMAIN ERROR detail 81: prefix followed by the value's text (at most 255 characters).
[[noreturn]] void gui_raise_value_error(const char16_t *prefix, Word value);

// The block of a value that is an array (simple or nested); DOMAIN ERROR for anything else (a
// small code, a namespace or object reference, a function): what the readers below open first,
// so that no other block is ever read as if it had a shape.
Word *gui_value_array(Word value);
// Whether a value is an array (simple or nested).
bool gui_is_array(Word value);

// ---- Keyword parsers: the code of a name matched without case ----

// One vocabulary: names with their codes, the code of a value with no items (GUI_KW_NO_EMPTY:
// none) and the message prefix (null: a plain DOMAIN ERROR).
const int32_t GUI_KW_NO_EMPTY = INT32_MIN + 1;
struct GuiKeywordList {
    const char16_t *const *names;
    const int32_t *codes;
    int count;
    int32_t empty_code;
    const char16_t *message;
};
int32_t gui_parse_keyword(const GuiKeywordList &list, Word value);

// The first name of a vocabulary with a code (the getter's way back), null when none has it.
const char16_t *gui_keyword_name(const GuiKeywordList &list, int32_t code);
// The vocabularies the getter turns codes back into names with.
extern const GuiKeywordList gui_parse_file_mode_list_keywords, gui_parse_field_type_list_keywords,
    gui_parse_dtp_field_type_keywords, gui_parse_view_keywords, gui_parse_coord_keywords,
    gui_parse_align_keywords, gui_parse_translate_list_keywords, gui_parse_justify_keywords,
    gui_parse_tree_style_list_keywords, gui_parse_instance_mode_keywords,
    gui_parse_edge_style_keywords, gui_parse_input_mode_keywords;

int32_t gui_parse_file_mode(Word value);
int32_t gui_parse_field_type(Word value);      // 0 also for no value at all
int32_t gui_parse_dtp_field_type(Word value);
int32_t gui_parse_view(Word value);
int32_t gui_parse_coord(Word value);
int32_t gui_parse_align(Word value);
int32_t gui_parse_translate(Word value);       // 2 for no value at all
int32_t gui_parse_justify(Word value);
int32_t gui_parse_tree_style(Word value);      // characters of rank 0 or 1 only
int32_t gui_parse_cell_select_name(Word value);
// CellSelect: one name or a vector of names; the OR of their bits. RANK ERROR above rank 1,
// DOMAIN ERROR for a value of neither form.
int32_t gui_parse_cell_select(Word value);
// RowTitleAlign and ColTitleAlign: one align name gives its code as an int16 scalar, a vector
// of names an int16 vector of codes (a new array, count 1). RANK ERROR above rank 1, DOMAIN
// ERROR for a value of neither form.
Word *gui_parse_title_align(Word value);
// The getter's way back (new arrays, count 1): the CellSelect value of the bits ("None" when no
// bit counts; one name alone, else a vector of names in vocabulary order; with Any set only Any
// and the bits from 256 count, with Multi set only the bits up to 256), and the title-align
// value of int16 codes (a scalar code gives one name, a vector a vector of names; a code with
// no name the empty text).
Word *gui_cell_select_value(int32_t bits);
Word *gui_title_align_value(Word codes);
int32_t gui_parse_instance_mode(Word value);
int32_t gui_parse_edge_style(Word value);
int32_t gui_parse_input_mode(Word value);
int32_t gui_parse_attach(Word value);
int32_t gui_parse_para_align(Word value);
int32_t gui_parse_char_effect(Word value);
// The Coord code of a NUL-terminated name matched exactly; -1 for '' or no match.
int gui_coord_from_name(const char16_t *name);

// ---- Readers ----

// A single Boolean: the shared 0 and 1 unopened, else exactly one item (LENGTH ERROR).
int gui_read_bool(Word value);
// At most one item (LENGTH ERROR), empty reads 0; as int16 sign-extended, or int32.
int32_t gui_read_int16(Word value);
int32_t gui_read_int32(Word value);
double gui_read_double(Word value);
// The first blank-delimited word of a character value (rank at most 1, else RANK ERROR):
// leading blanks skipped, at most 255 characters, NUL-ended in word (256 units).
size_t gui_read_word(Word value, char16_t *word);
// The first character of a character value (DOMAIN ERROR when none or beyond 16 bits).
uint16_t gui_read_char(Word value);
// One or two int32 (exact: two); the second written only when given. Answers the count.
int gui_read_pair(Word value, int32_t *first, int32_t *second, bool exact);
// At most two doubles; limited: each within -32767..32767 (LIMIT ERROR). An empty value
// stores 0 in first. Answers the count.
int gui_read_real_pair(Word value, double *first, double *second, bool limited);
// At most two coordinates: an empty item is 32765 (not given), above 32765 DOMAIN ERROR, below
// -32767 LIMIT ERROR. Answers the count.
int gui_read_point(Word value, float *first, float *second);

// ---- Array checkers ----

// Title depths: a new int16 vector (count 1) of the value; the first item 0 and none above 255.
Word *gui_parse_title_depth(Word value);
// Depth: starts with 0 and rises by at most 1 from item to item.
void gui_check_depth(Word value);
// Indents: every item an int16 of at least 0.
void gui_check_indents(Word value);
// GridLineWidth and the like: every item an int32 of at least 0.
void gui_check_nonneg_ints(Word value);
// CellFonts: a reference to a namespace or object, or a vector of items that are not numbers
// (names, references); a numeric array or another rank is a RANK ERROR, anything else a DOMAIN
// ERROR.
void gui_check_cell_fonts(Word value);
// A character vector, or (nesting) a vector of character vectors; answers the item count.
size_t gui_check_text_list(Word value, bool nesting);

// CharFormat and WordFormat: up to five items (a simple character vector the first alone; empty
// items skipped): effect names (a leading "~" clears the effect), face name, height, colour (the
// default sets AutoColour), vertical offset. Fills *out, the mask cleared first.
struct GuiCharFormat;
struct GuiParaFormat;
void gui_parse_char_format(Word value, GuiCharFormat *out);
// ParaFormat: up to six items (empty ones skipped): alignment name, start indent, offset, right
// indent, numbering, tab stops (at most 32 numbers of at most 32767: LIMIT ERROR beyond).
void gui_parse_para_format(Word value, GuiParaFormat *out);

// The position of a property in the help order (match 1: ignoring case, 2: exact case); -1 when
// the name is no property or no class has it.
int gui_prop_ordinal(const char16_t *name, int match);
// The position of a property number in the help order (-1 outside 0-449).
int gui_prop_help_position(int property);
