// Bringing blocks of older layouts up to the current one (the load's upgrade ladder and the
// transfer reader share these steps).
#pragma once

#include "memory/ws.h"

// A function body (kind 3) or code block (kind 6) whose type word is below 0x10000000 (the old
// layout) gets the current type word, upper half zero; any other block is left as it is.
void ws_upgrade_type_word(Word *block);
