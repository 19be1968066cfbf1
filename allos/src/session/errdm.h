// The description of an error as the session shows it and ⎕DM gives it: the message, the
// statement rebuilt from its tokens (after its function's name and line number), and a caret
// under the failing token.
//
// Routines: err_statement_out (the owner and the rebuilt statement, as the session's error display
// shows them), err_has_statement, err_build_dm (⎕DM and ⎕DMX.DM: message, statement, caret).
#pragma once

#include <cstdint>

#include "memory/ws.h"

// Whether an error-location record has a statement to show: a token line, or a function body
// with the function's symbol.
bool err_has_statement(const Word *location);
// Writes the statement of an error-location record into the open output buffer (outbuf_open):
// the owner (a function's name and "[n] ", else the prompt's six blanks outside script mode)
// and the line rebuilt from its tokens. line_slot and names_slot are roots holding the record's
// line and name list; the record may move while the buffer grows. Answers the column of the
// failing token (the owner's width when the record marks none).
int64_t err_statement_out(Word *location, Word *line_slot, Word *names_slot);
// The three-line ⎕DM of a diagnostic record (dmx.h), as a new nested vector of char32 vectors:
// the message (one ⎕SIGNAL gave, else the standard text of the error number), the statement
// and the caret line; the two last empty when the record's error-location record has no
// statement. A record whose context is a nested vector answers it as it is; a record without
// a context answers the empty numeric vector. Counted.
Word *err_build_dm(Word *record);
