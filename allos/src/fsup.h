// Indirect values (fsup_): the dispatchers that replace a kind-10 value by what it stands for
// and store a value through one, by subtype. Owners fill their subtype's row when they land;
// until then such a subtype gives the table's DOMAIN ERROR.
//
// Errors are raised from source "fsup".
#pragma once

#include "ws.h"

// Replaces an indirect value in the slot by what it stands for (counted into the slot, the
// indirect value released); anything else is left. index: the index argument of the owners
// that take one (0: none); required: subtypes that need an index raise NONCE ERROR instead of
// staying. VALUE ERROR when it stands for nothing.
void fsup_resolve(Word *slot, int index, int required);
// Stores Rarg through the indirect value p by its subtype; index 0 means no index is given.
void fsup_store(Word *p, int index);

enum FsupLine {
    FSUP_LINE_VALUE = 101,    // VALUE ERROR: the value stands for nothing
    FSUP_LINE_RESOLVE = 120,  // DOMAIN ERROR: a subtype that cannot be resolved
    FSUP_LINE_NEEDS_INDEX = 305,  // NONCE ERROR: resolution or store needs an index
    FSUP_LINE_NO_STORE = 331,     // SYNTAX ERROR: subtypes 7 and 8 take no store
    FSUP_LINE_DOMAIN = 350,       // DOMAIN ERROR: any other store
    EXTERNALISE_LINE_STORE = 396, // NONCE ERROR ("externalise"): subtype 27
};
