// The generic traversal: one walker for every service that must visit all a value reaches
// (copying, transfer, resolving indirect values inside nested arrays, value sizes, relinking).
//
// trav_walk visits the value in a slot depth first, calling a pre-order and a post-order routine
// on every value it meets; either may replace the value in the slot, and the walker writes the
// replacement back into the containing block. The walk keeps its state in TravFrames on the
// FrameList, never on the machine stack: the compactor moves its blocks like any others, and a
// routine that must run APL code can leave the walk through the main loop and resume it later
// (flag TRAV_RESUME). Which words of a block are children comes from one table,
// TravLayoutTable (trav.cpp), keyed by block kind and refined by class, subtype or layout code.
//
// Ownership: the slot holds one counted reference throughout; a routine that replaces the value
// releases the old one and stores a counted new one. While a block is descended its TravFrame
// holds the reference and the slot is reused for the children.
//
// Errors are raised from source "trav".
//
// Routines: trav_walk over TravFrames with TravLayoutTable (symbol tables walked as lists and
// rebalanced, or read in order under TRAV_IN_ORDER; the space repair), trav_store_default,
// trav_path_text (and trav_item_path), trav_table_check; value_walk_replace with
// value_resolve_visit and value_simplify_post; frame_unshare_values; value_walk_resume, main-loop
// action 57.
#pragma once

#include <cstdint>

#include "memory/ws.h"

// Traversal flags: bits 0-15 are the descent mask by block kind. The walk's callers keep flags
// of their own in the bits these leave (the transfer's go up to bit 34).
const Word TRAV_SYMBOLS = (Word)1 << 1;     // kind 1: toggled on by the walker inside a table
const Word TRAV_RESUME = (Word)1 << 22;     // continue the walk whose frames are on top
const Word TRAV_RESERVE = (Word)1 << 24;    // reserve workspace when a table is flattened
const Word TRAV_DFN_HEAD = (Word)1 << 27;   // the two head words of a dfn frame
const Word TRAV_SORT = (Word)1 << 28;       // re-sort a symbol table the first time it is met
const Word TRAV_SORTED = (Word)1 << 29;     // set on the frames of a table sorted under bit 28
const Word TRAV_SYSVARS = (Word)1 << 32;    // the system-variable block of a space
const Word TRAV_TABLE_ONLY = (Word)1 << 33;  // of a space's record only the table is visited
// Symbol tables read in name order as they stand: neither flattened nor rebalanced, the entries
// taken one after another in a single frame. For walks whose routines replace no entry (and
// that re-sort none: not with TRAV_SORT).
const Word TRAV_IN_ORDER = (Word)1 << 35;

inline constexpr Word trav_kind_bit(int kind) { return (Word)1 << kind; }

// TravFrame: kind 5, class 5, subtype 0x0B, 12 words.
const int TRAV_FRAME_SUBTYPE = 0x0B;
const Word TRAV_FRAME_TYPE = 0x50B5;
const Word TRAV_FRAME_WORDS = 12;
enum TravFrameWord {
    TRF_BLOCK = 5,     // the block being walked (counted)
    TRF_FLAGS = 6,     // the flags of its children
    TRF_ROW = 7,       // the current row of TravLayoutTable
    TRF_POSITION = 8,  // byte offset of the current child
    TRF_LEFT = 9,      // children left in the row's range
    TRF_DEPTH = 10,    // depth of the block's children
    TRF_CONTEXT = 11,  // the walk's context word
};

// pre and post routines: (slot, depth, flags, context) → flags (pre) or the walk's result (post).
typedef Word (*TravFn)(Word *slot, Word depth, Word flags, Word context);

// Walks the value in slot (a root: a register, a local root or a RootTable slot). Answers what
// post answered for the root (the flags when there is no post routine).
Word trav_walk(TravFn pre, TravFn post, Word *slot, Word flags, Word context);
// Puts a visited child back into block at the byte position (see trav.cpp).
void trav_store_default(Word *slot, Word *block, Word position);
// The position of the value the innermost walk visits, as 16-bit text ([⊂2 3], .name…),
// NUL-terminated in a process-wide buffer.
const char16_t *trav_path_text(int origin);
// The same text under the name the conversion services use for their "Item … of the right
// argument" messages (a namespace member's path begins with its dot).
inline const char16_t *trav_item_path(int origin) { return trav_path_text(origin); }
// The debug check of the layout table: -1 when sound, else the first faulty row's index.
int trav_table_check();
// The step routine of class-4 records (exposed for the table check's test).
Word trav_step_triples(Word *block, Word position);

// Walks a variable's value (the cell, or the value cell of the symbol in Larg when cell is null)
// with pre and value_simplify_post over nested arrays and function nodes, and stores the rebuilt
// value back. With resume, continues the walk left through the main loop (action 57). Answers
// the stored value (uncounted).
Word value_walk_replace(TravFn pre, Word *cell, Word action, int resume, Word context);
// The pre routine of value_walk_replace's callers: indirect values become ordinary ones.
Word value_resolve_visit(Word *slot, Word depth, Word flags, Word context);
// The post routine: a nested array in the slot is simplified.
Word value_simplify_post(Word *slot, Word depth, Word flags, Word context);
// Gives each of the n innermost TravFrames a private copy of the block it walks.
void frame_unshare_values(Word n);
// Main-loop action 57: the value in Rslt goes into the interrupted walk, which resumes.
void value_walk_resume();

// RootTable slot of value_walk_replace's walk slot.
const int RT_WALK_SLOT = 71;
