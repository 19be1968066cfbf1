// ⎕AVU and the translation stack through which classic characters become Unicode and back.
//
// Each space's ⎕AVU (item 9 of its SysVarBlock) is stored as a pair: a 256-item int32 vector of
// code points (all distinct, 0-65535, TF_KEEP_TYPE) and a 256-item int8 vector of the classic
// positions 0-255 (read as unsigned bytes) sorted by their code points. A bare code-point vector
// (an older stored form) is upgraded to the pair when first met.
//
// A translating operation pushes a copy of the current pair (avu_stack(AVU_PUSH)), converts
// through the top entry, and pops it when done; code inside it asks for the top entry
// (AVU_TOP). Entries live in the C heap, so compaction never moves them. The error trap pops
// every entry (AVU_POP_ALL), so an error inside a translation leaves none behind.
//
// The built-in table is unicode.h's AvuTable (which the stack entries here are not: they are
// AvuStackEntry records). Errors are raised from source "quadavu". Interpreter thread only.
//
// Routines (avu_): avu_pair_build, avu_assign, avu_check_current, avu_current, the translation
// stack avu_stack of AvuStackEntrys, avu_to_classic, avu_code_at, the loader's avu_reset_all and
// avu_force3. Also declares ⎕UCS.
#pragma once

#include <cstdint>

#include "memory/ws.h"

// One entry of the translation stack (1288 bytes).
struct AvuStackEntry {
    AvuStackEntry *link;  // the entry below, null at the bottom
    uint32_t codes[256];  // code point of each classic position
    uint8_t order[256];   // classic positions by ascending code point
};
static_assert(sizeof(AvuStackEntry) == 1288, "a translation entry is 1288 bytes");

enum AvuStackOp { AVU_PUSH = 0, AVU_POP = 1, AVU_TOP = 2, AVU_POP_ALL = 4 };

const uint32_t EN_TRANSLATION = 92;  // TRANSLATION ERROR

// AVU_PUSH: a copy of avu_current on top (LIMIT ERROR detail 3 without memory); answers it.
// AVU_POP: frees the top entry; answers the new top. AVU_POP_ALL: pops until empty (null).
// AVU_TOP: the top entry. Null when the stack is empty.
AvuStackEntry *avu_stack(int op);

// ⎕AVU's assignment: Rarg (empty: the built-in table) read as int32 must be a vector (RANK
// ERROR) of 256 items (LENGTH ERROR), each 0-65535 and none equal to an earlier one (DOMAIN
// ERROR); the pair built from it is left in the work register for the caller to store.
void avu_assign();
// Replaces the code-point vector in the slot by its pair, allocating in the vector's heap.
void avu_pair_build(Word *slot);
// 1 when the current SysVarBlock holds a valid pair (a bare code-point vector there is upgraded
// first); 0 when the block is missing, has fewer than 10 items or the cell holds anything else.
int avu_check_current();
// The current space's pair, else (from another heap) heap 4's; uncounted. VALUE ERROR when
// neither has one.
Word *avu_current();
// The current mapping's 256-item int32 code-point vector into the work register, releasing
// what the register held (the vector ⎕AVU's assignment works on).
void avu_current_vector();
// The bridge's entry that takes the ⎕AVU mapping (256 16-bit code points).
const int BRIDGE_SEND_AVU = 86;
// Hands the current mapping to the .NET bridge of the running APL thread: the bridge's answer,
// or null when no bridge is loaded.
void *bridge_send_avu();
// The classic position of code point cp in the entry; TRANSLATION ERROR detail 36 with the
// code point as insert when it has none.
int avu_to_classic(const AvuStackEntry *entry, uint32_t cp);
// The code point of classic position i under the current ⎕AVU (through a push and a pop).
uint32_t avu_code_at(int i);
// The workspace loader's reset: a pair from Rarg (the built-in table when empty) stored as
// ⎕AVU of every space record and of the current SysVarBlock.
void avu_reset_all();
// The setting FORCE_AVU3 (0-65535): every space whose ⎕AVU lacks that code point gets it at
// classic position 3. Absent, empty, negative or larger values do nothing.
void avu_force3();

// ---- ⎕UCS (ucs.cpp) ----

// [L] ⎕UCS R on the registers: Rslt := characters of the code points in R or code points of the
// characters (no L, or L "UTF-32"), or the UTF-16 units or UTF-8 bytes of R's characters and
// back (L "UTF-16", "UTF-8"); L is released. DOMAIN ERROR for a non-simple R, another name
// (case counts), a code point above U+10FFFF or a bad unit, with detail 68 for a bad UTF-8
// sequence; RANK ERROR for L and an R of rank above 1. Errors from source "quaducs".
void quad_ucs();
