// Translation of workspaces saved by the classic edition (translate.cpp): 8-bit names and
// classic characters (element type 0) into 16-bit names and char16 arrays through a ⎕AVU
// table of 256 code points, of which only the low 16 bits are used.
//
// Routine: ws_load_translate (token lines retyped, 8-bit names and classic characters translated
// through ⎕AVU with sym_widen_name and ws_translate_chars, holders relinked, symbol tables
// re-sorted, the interned tree rebuilt).
#pragma once

#include <cstdint>

#include "memory/ws.h"

// Runs the passes over the current heap, in machine order with every pointer relocated:
// token lines and byte buffers retyped, names and character arrays translated, references to
// replaced blocks moved, symbol tables re-sorted, and (version 0x0700 on) the interned tree
// rebuilt. Answers 0, or -1 before anything changed when an 8-bit name has no end inside its
// entry. WS FULL (from the reservation) leaves the heap as it was.
int ws_load_translate(int version, const uint32_t *codes);
// The replacement of a symbol entry with an 8-bit name (held by the old entry's value word;
// the old entry's links and value move to it): its name translated, or widened unchanged for
// the bridge's hidden names. Allocates: the caller reserves the words first.
Word *sym_widen_name(Word *old, const uint32_t *codes);
// A char16 array of the shape of the classic array old, its characters translated, squeezed.
Word *ws_translate_chars(Word *old, const uint32_t *codes);
