// Indirect values (fsup_): the dispatchers that replace a kind-10 value by what it stands for
// and store a value through one, by subtype. The subsystems that own a subtype (external
// values, shared variables, object and .NET properties, class properties, sockets, futures,
// isolates, source files) install their fetch and store routines in FsupOwnerTable when they
// land; an empty row raises NONCE ERROR.
//
// Errors are raised from source "fsup".
//
// Routines: fsup_resolve, fsup_resolve_required and fsup_store by subtype rule; the owners' table
// FsupOwnerTable.
#pragma once

#include "memory/ws.h"

// An owner's routines for one subtype. fetch fills word 3 of the indirect value p (it may leave
// it empty: VALUE ERROR); store hands Rarg on. index is the index argument (0: none).
typedef void (*FsupFetchFn)(Word *p, int index);
typedef void (*FsupStoreFn)(Word *p, int index);
struct FsupOwner {
    FsupFetchFn fetch;
    FsupStoreFn store;
};
const int FSUP_SUBTYPES = 30;
extern FsupOwner FsupOwnerTable[FSUP_SUBTYPES];

// Replaces an indirect value in the slot by what it stands for; anything else is left. index:
// the index argument of the owners that take one (0: none); required: subtypes that need an
// index raise NONCE ERROR instead of staying. VALUE ERROR when it stands for nothing. A slot
// that owns its reference (heap, registers and roots, local roots) gets the result counted and
// the indirect value released; a borrowed slot gets the result without a count.
void fsup_resolve(Word *slot, int index, int required);
// fsup_resolve (slot, 0, 1).
void fsup_resolve_required(Word *slot);
// Stores Rarg through the indirect value p by its subtype; index 0 means no index is given.
void fsup_store(Word *p, int index);

// Set while an indexed assignment reads its target: a shared variable whose value only the
// partner holds refuses to be fetched then.
extern int indexed_assign_flag;
// Holds the flag up for its scope (an error unwinding drops it too).
struct IndexedAssignRead {
    IndexedAssignRead() { indexed_assign_flag = 1; }
    ~IndexedAssignRead() { indexed_assign_flag = 0; }
};

enum FsupLine {
    FSUP_LINE_VALUE = 101,    // VALUE ERROR: the value stands for nothing
    FSUP_LINE_RESOLVE = 120,  // DOMAIN ERROR: a subtype that cannot be resolved
    FSUP_LINE_NO_OWNER = 140, // NONCE ERROR: the subtype's owner is not there
    FSUP_LINE_NEEDS_INDEX = 305,  // NONCE ERROR: resolution or store needs an index
    FSUP_LINE_NO_STORE = 331,     // SYNTAX ERROR: subtypes 7 and 8 take no store
    FSUP_LINE_DOMAIN = 350,       // DOMAIN ERROR: any other store
    EXTERNALISE_LINE_STORE = 396, // NONCE ERROR ("externalise"): subtype 27
};
