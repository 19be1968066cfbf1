// The workspace commands' shared routines, the exit routine, ⎕WSID's helpers, ⎕CLEAR and ⎕OFF
// (wscmds.cpp).
//
// Routines: name_argument (the name rules), ws_load_found (a file was found for the name),
// wsid_print, wsid_set, ws_save_command with its modes' guard rows, continue_save_and_exit,
// interp_exit (the exit routine), quad_clear, quad_off.
#pragma once

#include <cstdint>

#include "memory/ws.h"

// A name argument of the workspace commands into out (WSID_MAX + 32 characters): blanks around
// it dropped; a name in double quotes loses them (two quotes inside stand for one). Answers its
// length (0 for none), or -1 after "name too long" (more than 259 characters) or "unacceptable
// char" (a "⌷", a blank in an unquoted name, a quote out of place).
long name_argument(const char32_t *text, char32_t *out);

// Set by )LOAD and )XLOAD once a file was found for the name (whether or not it loaded); the
// start-up load clears it first.
extern int ws_load_found;

// Writes the workspace id: ⎕WSID as it shows (a workspace extension cut); an id without any
// extension gets "." after it, except "CLEAR WS" and "CONTINUE".
void wsid_print();
// Sets ⎕WSID to the NUL-terminated name; with announce "was " and the old id is written first.
// An empty name changes nothing; with announce it writes "is " and the id.
void wsid_set(const char32_t *name, int announce);

// ⎕WSID becomes the character vector v (a new reference the cell takes over).
void wsid_replace(Word *v);
// ⎕WSID as NUL-terminated UTF-16 in buffer, at most n units with the NUL (the empty text when
// there is none); answers its length. wsid_set_wide sets ⎕WSID from a NUL-terminated text.
Word wsid_to_wide(char16_t *buffer, Word n);
void wsid_set_wide(const char16_t *text);

// The folder of the workspace last loaded or saved by )LOAD, )XLOAD or )SAVE, as UTF-16 in
// buffer (WSPATH_DIR_UNITS + 1 units): answers its length, or 0 with the empty text when the
// path names no folder (nothing was loaded or saved yet).
const Word WS_CURRENT_PATH_MAX = 255, WSPATH_DIR_UNITS = 260;
Word wspath_dir(char16_t *buffer);

// Ends the interpreter. Without text and from_method the exit code comes from Larg when it
// holds a value: exactly one item (LENGTH ERROR, "syscoms" 585), an integer from 0 to 255
// (DOMAIN ERROR, 591); a stored code above 255 then becomes 127. With text or from_method the
// stored code is used as it is. Announces the discard, then EN_EXIT.
[[noreturn]] void interp_exit(const char32_t *text, int from_method);

// ⎕CLEAR and ⎕OFF (the niladic names, code bytes 19 and 23); ⎕OFF with a value to its left
// runs as a function with that value in Larg. ⎕NINFO has ⎕OFF's code byte among the functions,
// so that function is applied from the handler slot of a code byte no system function has.
// While a class script is being fixed ⎕OFF is DOMAIN ERROR "Cannot exit when fixing a class"
// ("quadcons" 165) and the exit code stays.
const int SYSFN_OFF = 0x17;
const int SYSFN_OFF_AS_FN = 0x60;
[[noreturn]] void quad_clear();
[[noreturn]] void quad_off();

// )SAVE's modes and the guard rows each skips.
enum SaveMode { SAVE_PLAIN = 0, SAVE_ANDSE = 1, SAVE_ONLYSE = 2 };
uint32_t ws_save_skip_mask(int mode);
// )SAVE on the text (its options blanked in place); continuing skips the overwrite checks.
// 0 when saved, -1 when refused or failed (after the message).
int ws_save_command(char32_t *text, int continuing);
// The continue save: CONTINUE with the workspace extension, written with the continue mark,
// then the exit; with the continue-disabled setting on (I-beam 2704) the exit alone. A second
// try after a failed save exits without saving.
void continue_save_and_exit();
// Whether the workspace just loaded carries the continue mark; the mark is cleared.
bool ws_take_continue_mark();

// The workspace message table (wsmessages.cpp): the text of code c (514-556, either sign) is
// entry c - 514; null for any other code.
const int WS_MESSAGE_FIRST = 514, WS_MESSAGE_COUNT = 43;
extern const char16_t *const WsMessageTable[WS_MESSAGE_COUNT];
const char16_t *ws_message_text(int code);
