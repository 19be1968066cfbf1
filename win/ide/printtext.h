// The header, footer and separator texts of printing: one-line templates of plain text and
// fields in braces ({WSNAME}, {OBJNAME}, {NSNAME}, {PRINTDATE}, {PRINTTIME}, {FIXDATE},
// {FIXTIME}, {CURRENTPAGE}, {TOTALPAGES}, {AUTHOR}, each with a two-letter short form, any
// leading part of a name matching) and the layout fields {RIGHTJUSTIFY}, {CARRIAGERETURN} and
// {HORIZONTALLINE}. A template is rendered line by line on the job's page at the caller's line
// counter; the counting and measuring passes count the same lines and draw nothing.
//
// Routines: print_text_block, print_expand_field, print_text_line_out, print_skip_to_cr,
// print_draw_rule, print_separator_kind, print_object_name, print_namespace_name.
#pragma once

#include <cstdint>

#include "host/draw/gdi.h"

// Block types, and the results of a field.
enum PrintBlock : int32_t {
    PRINT_BLOCK_FOOTER = 1, PRINT_BLOCK_HEADER = 2, PRINT_BLOCK_SEP_FN = 10, PRINT_BLOCK_SEP_VAR = 11,
    PRINT_BLOCK_SEP_OTHER = 12,
};
enum PrintField : int32_t {
    PRINT_FIELD_NONE = 0, PRINT_FIELD_VALUE = 1, PRINT_FIELD_RIGHT = 2, PRINT_FIELD_BREAK = 3,
    PRINT_FIELD_FULL = 4, PRINT_FIELD_RULE = 5,
};
const int32_t PRINT_LINE_CHARS = 2049;   // a template line, and the most of a template used
const int32_t PRINT_RULE_WIDTH = 8;      // device units

// Renders the block's template from line *counter on; answers the lines it used (the counter
// advanced by as many).
int32_t print_text_block(QwHdc dc, int32_t *counter, int32_t chars_per_line, int32_t char_width,
                         int32_t line_height, int32_t page, int32_t total, int32_t block, int32_t mode);
// The field that starts at pos (the character after "{") of a template of len characters,
// appended to line (of length current, at most max); *added its length, *resume where the walk
// goes on. Answers a PrintField.
int32_t print_expand_field(const char16_t *tmpl, int32_t pos, int32_t len, char16_t *line, int32_t current,
                           int32_t max, int32_t *added, int32_t page, int32_t total, int32_t mode, int32_t *resume);
// One finished line, in the printing pass only: right-justified from the mark (-1 none) so that
// its last non-blank character stands in the last column, black on white at line × height.
void print_text_line_out(QwHdc dc, int32_t line, int32_t chars_per_line, int32_t line_height, int32_t mark,
                         const char16_t *text, int32_t length);
// Moves *pos just past the next line-break field; 1 when there was one (*pos unchanged if not).
int32_t print_skip_to_cr(const char16_t *tmpl, int32_t *pos, int32_t len);
// The rule across the middle of a line, in the printing pass only.
void print_draw_rule(QwHdc dc, int32_t chars_per_line, int32_t line, int32_t char_width, int32_t line_height);
// The separator the object now printed gets: 10, 11, 12 or 0; with reread the switches are read
// from the settings again (else the values of the page's start).
int32_t print_separator_kind(int32_t reread);
// The object's name (mode 12: "Session Log") into buffer, at most size - 1 characters.
void print_object_name(char16_t *buffer, int32_t size, int32_t mode);
// The namespace's name ("#" for the root), in the shared field buffer.
const char16_t *print_namespace_name(int32_t mode);
