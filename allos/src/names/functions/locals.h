// Localisation. So far the lighter mechanism the scanner uses: LocalNames, the name list of
// the line being tokenised (reg_ctx.local_names); and the local value of a system variable.
//
// LocalNames is a kind-2 list: word 2 holds the entry count in bits 4-15, the entries (counted
// symbol entries and interned-array nodes) follow from word 3. While a line is scanned, every
// entry appended holds a shadow record in its value word (word 5): a 5-word indirect value of
// subtype 1 whose word 3 keeps the entry's former value (the reference moves there) and whose
// word 4 is the entry's index in the list. Meeting the entry again finds its index there.
// locals_pop_shadows puts the former values back.
//
// Routines: LocalNames (locals_new, locals_append with its shadow records, locals_pop_shadows,
// locals_release, locals_trim_pop) and locals_sysvar, a system variable's local value.
#pragma once

#include <cstdint>

#include "memory/ws.h"

const int LOCALS_FIRST_ROOM = 144;    // entries of a fresh list (a 147-word block)
const int LOCALS_SECOND_ROOM = 1023;  // room after the first growth; then +1024 each time
const int LOCALS_GROWTH = 1024;
const int LOCALS_MAX = 4095;          // a list never holds more entries
const int SHADOW_SUBTYPE = 1;         // the indirect-value subtype of a shadow record
const int SHADOW_WORDS = 5;
const int SHADOW_OUTER = 3, SHADOW_INDEX = 4;  // words of a shadow record

inline int locals_count(const Word *list) { return (int)((list[2] >> 4) & 0xFFF); }
inline int locals_room(const Word *list) { return (int)(ws_block_words(list) - 3); }

// A new empty list with room for n entries (count 1 for the caller).
Word *locals_new(int room);
// Appends the entry held in *slot (a counted reference the caller keeps) to LocalNames, or
// finds the index it already has there: the index, or -2 when the list is full. The list
// grows 144 -> 1023 -> +1024. May allocate (the entry moves with its slot).
int locals_append(Word *slot);
// Undoes the shadow records of LocalNames.
void locals_pop_shadows();
// locals_pop_shadows, then releases LocalNames (slot cleared).
void locals_release();
// Shrinks the LocalNames block to its used length (the rest becomes a free block), then
// locals_pop_shadows.
void locals_trim_pop();
// Localises system variable number code into the localisation frame on top (si.h): ⎕TRAP opens
// a trap level (trap.h) and starts with an empty table; ⎕DMX holds the thread's diagnostic
// record, which an error then leaves whole; every other keeps its current value.
void locals_sysvar(int code);
// The call's localisation of the tradfn in PFUNCTION (defn_exec.cpp): its template copied
// onto the FrameList as a localisation frame, every name given its local value; Larg and Rarg
// go to the argument names.
void locals_apply_template();
