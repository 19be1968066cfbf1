// The end of a test's headless session, shared by the session tests and benchmarks.
#pragma once

#include "memory/ws.h"

// The changed lines dropped, every log line deleted, the history released, the session record
// let go and the session's areas freed.
void sessiontest_release(Word *rec);
