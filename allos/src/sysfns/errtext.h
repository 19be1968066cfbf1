// Error texts: the standard text of every error number (errtext.cpp) and the message table whose
// rows are the detail codes of err_raise (msgtable.cpp).
//
// The standard text is what the session shows first and what ⎕EM answers ("DOMAIN ERROR"); the
// message is the sentence a row selects ("Divide by zero"), formatted with the inserts the raiser
// gave. Both live in static buffers of the interpreter thread (the message in one per thread),
// which the next call overwrites: callers copy them first.
//
// Routines: error_message_text, error_text_length, errno_text_w, quad_em.
#pragma once

#include <cstddef>
#include <cstdint>

#include "memory/wfmt.h"

// ---- Standard texts (errtext.cpp) ----

// Length in characters of the text error_message_text answered last (callers that write it out
// count it down and set it to -1).
extern int64_t error_text_length;

// The standard text of an error number, in a static buffer of 128 characters: never more than
// 127 characters. 101-199 give "FILE ERROR n " and the C library's text for n; 76 depends on
// errno at the call; numbers without a text "ERROR n". Never fails.
const char16_t *error_message_text(uint32_t number);
// Whether error_message_text has a text of its own for the number (not "ERROR n").
bool error_text_known(uint32_t number);

// The C library's text for an error number as a 16-bit string in a per-thread buffer of 256
// characters; empty when it would be 256 characters or longer.
const char16_t *errno_text_w(int number);

// ⎕EM R: Rslt becomes the standard text of each item of R (an integer array of rank 0 or 1),
// one text for a scalar, else a nested vector (for an empty R with prototype ''). RANK ERROR
// above rank 1 ("qem" 162); DOMAIN ERROR for a negative item ("qem" 177) and, from the
// accessor, for items that are no 16-bit integers.
void quad_em();

// ---- The message table (msgtable.cpp) ----

const int DMX_ROWS = 565;       // rows 0-564
const int DMX_CATEGORIES = 30;  // categories 0-29

// A category: its name and its messages, null-terminated (count of them before the null).
struct DmxCategory {
    const char16_t *name;
    const char16_t *const *messages;
    uint32_t count;
};
extern const DmxCategory DmxCategoryTable[DMX_CATEGORIES];

// Where a row lies: its position in its category from 1 (ENX) and the category. Row 0 is the
// pass-through row (0, 0).
struct DmxRow {
    uint32_t enx;
    uint32_t category;
};
extern const DmxRow *const DmxRowTable;  // DMX_ROWS entries

// The format text of a row: "%ls" for row 0, the empty string above 564.
const char16_t *dmx_message_format(uint32_t row);

// I-beam 2031 with 2: Rslt becomes the table as a nested vector of 565 items, item i being
// (category, category name, ENX, format) of row i.
void dmx_message_table();

// The error trap's insert formatter (err_insert_formatter): formats the message of the detail
// row with the raiser's inserts while they still exist. Detail 0, negative or above 564 gives
// the empty message.
void dmx_format_inserts(int32_t detail, const WfmtArg *inserts, size_t count);

// The message of the last error raised on this thread, as dmx_format_inserts left it; valid
// until the next error on the thread.
const char16_t *dmx_last_message();
// That message set to text as it stands (a message kept across later errors).
void dmx_set_last_message(const char16_t *text);
// Raises the error with the detail row (its ENX and category) and text as its message in place
// of the row's own.
[[noreturn]] void err_raise_message(uint32_t en, int32_t detail, uint64_t os, const char *source, int32_t line,
                                    const char16_t *text);
// The first row that shows its insert as it stands ("%ls", category General): the detail of an
// error whose message is a text of the raiser's own.
int32_t dmx_text_row();
// The last error of the thread raised again (after a clean-up) as number en, its message as it
// was: raised again from its record alone, the detail row would lose the raiser's inserts.
[[noreturn]] void err_raise_again(uint32_t en);
