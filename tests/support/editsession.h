// A clear workspace with the window table of the development environment: the session's row
// (row 0) and the options an edit window reads, for the edit-window tests and benchmarks.
#pragma once

#include <cstdint>

#include "editor/editrec.h"

// maxws in bytes; the session's record is held by session until editsession_end.
void editsession_begin(EditWindowRef *session, uint64_t maxws);
void editsession_end(EditWindowRef *session);
