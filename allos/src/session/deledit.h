// The ∇ line editor of the terminal session: ∇name opens a traditional function (or starts a
// new one), lines are entered after a bracketed line-number prompt, bracket commands show,
// delete and re-edit lines, and a closing ∇ fixes the function.
//
// While the editor runs, each line of the function is the value of a symbol of the current
// space whose name is its line number in nine characters, "0001.5000" (four integer digits,
// a point, four decimals, zero-filled); no APL name begins with a digit, so they never clash,
// and name order is number order. The value is the line's display text: its prompt field
// followed by the line. Every way out of the editor erases these symbols.
//
// Messages are written lines ("defn error", "open quote error"…), never APL errors. An APL
// error inside (WS FULL and the like) abandons the edit: the line symbols go, ⎕PW and ⎕PP come
// back, and the error takes its usual road. An interrupt seen by the reader or while a line is
// shown returns to the editor's recovery point, which prompts again.
//
// Routines: del_edit (line symbols named by their line numbers, "0001.5000"), the prompts
// (del_prompt_text, del_advance), the bracket commands, del_line_edit (the character line edit),
// storing lines, del_explode (opening) and fixing the function through ⎕FX's binding. Its error
// hook brings an interrupt back to the round and abandons the edit on any other error.
#pragma once

#include <cstdint>
#include <string>

// Length of a line number: "0001.5000".
const int DEL_NUMBER_CHARS = 9;

// Runs the editor to its end. Rarg: the function to edit, or nothing for a new name; the
// current-line register: the ∇ statement, under its name list. The caller's line and name list
// are there again afterwards. System error 71 when the editor is entered while it runs.
void del_edit();

// Opens the edit: the current line number becomes 0, the recall text the ∇ statement, the
// lines of the function in Rarg become line symbols and the current number the one after the
// last. Rarg then holds the pending command text: "[0]" and the char32 text in Larg (the rest
// of the statement), empty when that is just "[0]". A value that is no defined function with
// a line table writes "sorry this editor can't cope with this function", leaves Rarg empty and
// answers false.
bool del_explode();

// The prompt of a line number (nine characters) into out: "[", the number without leading
// zeros, trailing decimal zeros or a bare point ([0], [12], [1.5], [.5]), "]", blank-filled to
// 5 columns when the number takes at most 3 characters and to 12 otherwise. Answers the width.
int del_prompt_text(const char *number, char32_t out[12]);

// Advances a line number by one unit of its last non-zero decimal, or by 1 when the decimals
// are all zero (0001.2500 → 0001.2600, 0009.0000 → 0010.0000); 9999 stays.
void del_advance(char *number);

// The character line edit under a line shown at the terminal: clears the input, pre-types
// column−1 blanks, reads the edit line and builds the new text from the old (see deledit.cpp),
// which it pre-types for the next read; nothing is pre-typed when the result exceeds the width
// limit. width: the width limit.
void del_line_edit(const std::u32string &old, int64_t column, int64_t width);

// Whether the next read takes the pre-typed text as it stands ("." without a gap), and
// whether text is pre-typed at all; del_line_edit sets them, the editor's read clears them.
extern bool del_take_now;
extern bool del_pretyped;
