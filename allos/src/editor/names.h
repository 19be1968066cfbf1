// Names under the cursor: finding the name (and a bracketed line reference after it) that a caret
// stands on in a line of text, and the context autocomplete needs at the start of a line that
// holds a system command. Everything here works on a char32 text given by pointer and length and
// touches neither the workspace nor the symbol table.
//
// Routines: scan_simple_name, scan_name_token (dotted names, ⎕SE., #., ##.), line_ref_number (a
// bracketed line reference of up to 31 digits), name_scan_at (the token holding a column, given a
// scanner and a builder), name_token_at_caret (a caret right after a name stands on it),
// name_quoted_at and name_unquote (the quoted string a column lies in); ac_syscmd_context (the
// commands that take a workspace name, )LIB, )ED on a file path, ] and :).
#pragma once

#include <cstdint>

#include "memory/ws.h"

// Length of the simple APL name at the start of text (0 when there is none).
Word scan_simple_name(const char32_t *text, Word length);

// Length of the name at the start of text with its dotted continuation: "⎕SE" (any case of S and
// E), "#" or "##" followed by a full stop and a dotted name; a plain name, and a plain name
// followed by a full stop and more. A name with nothing valid after its full stop counts 0.
Word scan_name_token(const char32_t *text, Word length);

// n when text[position] is "[" followed by optional blanks, 1 to 31 digits, optional blanks and
// "]"; 0 when there is no such reference, when a digit follows a blank inside it, when it has
// more than 31 digits, or when its value does not fit a 63-bit integer.
Word line_ref_number(const char32_t *text, Word position, Word length);

// A name scanner such as scan_simple_name or scan_name_token.
typedef Word (*NameScanFn)(const char32_t *text, Word length);
// A builder of name_scan_at's result from the token found (user data, the text, the token's start
// and length); 0 means nothing was built.
typedef Word (*NameBuildFn)(void *user, const char32_t *text, Word start, Word length);

// Finds the token that holds the character at column in text (column 0 to length): from position
// 0, token by token, ⍺ ⍺⍺ ⍵ ⍵⍵ count with the name the scanner finds after them, ⎕ counts 1 with
// it; a position where the scanner finds nothing moves on by one character; once the position
// passes the column there is no name. Answers the builder's result, or 0. line (may be null)
// receives line_ref_number right after the token, or 0.
Word name_scan_at(const char32_t *text, Word length, Word column, NameScanFn scanner,
                  NameBuildFn builder, void *user, Word *line);

// Result flags of ac_syscmd_context.
const int32_t AC_CTX_NAME = 1;            // a name: the ordinary completion
const int32_t AC_CTX_CONTROL = 129;       // after ":" a control word
const int32_t AC_CTX_USER_COMMAND = 4096; // after "]" a user command
const int32_t AC_CTX_UNKNOWN_COMMAND = 65; // an unlisted system command, asked with 0x100

// What autocomplete completes in the text: 0 for an empty text, the flags above, or the table
// flags of a listed system command whose argument has begun (6 workspace names, 4 LIB, 0x2006 ED
// on a file path); for a listed command *text and *length are moved to its argument (after blanks
// and double quotes). flags: 0x110 takes ":" as a plain name, 0x410 takes a ")" line as plain
// text, 0x100 marks an unlisted command.
int32_t ac_syscmd_context(const char32_t **text, Word *length, int32_t flags);

// The span of the name (dotted names included, scan_name_token) that holds the character at
// column, or, when none does, the one that ends just before it: a caret right after a name
// stands on it. False when there is neither.
bool name_token_at_caret(const char32_t *text, Word length, Word column, Word *start, Word *count);

// The characters between the quotes of the quoted string of the line that the column lies in (a
// caret on either quote counts; a string left open runs to the end of the line; a comment holds
// no strings): their start and count, doubled quotes still doubled. False when the column lies
// in no string.
bool name_quoted_at(const char32_t *text, Word length, Word column, Word *start, Word *count);
// Copies count characters of a quoted string's inside to out, each doubled quote as one quote;
// answers the characters written.
Word name_unquote(const char32_t *text, Word count, char32_t *out);
