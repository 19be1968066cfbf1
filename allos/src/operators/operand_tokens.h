// The tokens of a one-statement dfn body, read from its end, for operand recognition: primitives
// by their TokenCode, ⍵ and ⍺, names and constants with their name-list positions.
//
// Routine: dfn_body_tokens (shared by ⌸ and ⌺).
#pragma once

#include "memory/ws.h"

const int OT_OMEGA = 256, OT_ALPHA = 257, OT_NAME = 258, OT_CONST = 259;

struct OperandToken {
    int code;
    int index;  // of names and constants in the dfn's name list
};

// The body's tokens from its last towards its first (t[0] the last), at most max; answers their
// number, or -1 when the body holds anything else than one statement of such tokens (a guard,
// a diamond, a system name, more than max tokens).
int dfn_body_tokens(const Word *d, OperandToken *t, int max);
