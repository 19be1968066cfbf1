// Hashed arrays: an array wrapped with the search table that the set primitives build for it
// (I-beam 1500). The wrapper is an indirect value (kind 10) of subtype 28, six words:
// size, count, type word, the wrapped array (word 3), the attached table or 0 (word 4), the
// table's kind 0 to 3 (word 5). The evaluator hands it unopened to the table side of the set
// primitives (left of ⍳ and ∪, right of ∊ ∩ ~) and to assignment; elsewhere it is resolved to
// word 3 like any indirect value.
//
// Routines: hashedarray_is, hashedarray_ibeam.
#pragma once

#include "memory/ws.h"

const int HASHED_SUBTYPE = 0x1C;
enum HashedArrayWord { HA_ARRAY = 3, HA_TABLE = 4, HA_TABLE_KIND = 5, HA_WORDS = 6 };

// Whether v is a hashed array.
bool hashedarray_is(Word v);
// The I-beam 1500 service: option (item 0 of Larg, 0 without one) 0 wraps Rarg (taking over
// its reference; a hashed Rarg is returned as it is), 1 answers 0 (not hashed), 1 (no table
// yet) or 2 (a table), 2 unwraps; anything else DOMAIN ERROR (detail 41, source "hashedarray").
void hashedarray_ibeam();

enum HashedArrayLine {
    HASHEDARRAY_LINE_OPTION = 53,  // DOMAIN ERROR: an option other than 0, 1, 2
};
