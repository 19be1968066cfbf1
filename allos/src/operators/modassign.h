// Modified assignment (op_, code 58): target f← value. The target's current value is combined
// with the value by f and the result assigned back; the statement's own result is the value.
// Targets: a name, a dotted name (code-69 node), a strand of names (nested strands too), a
// selective or bracket target (the substitution record, kind 4) whose selection is positions or
// index paths. f may be a primitive, a derived function, a dfn or a defined function: every
// application goes through parse_apply_fn, and the routine resumes through op_apply (1, 58)
// with its state in the modified-assignment frame (below).
//
// Errors are raised from source "op".
//
// Routines: op_modified_assign on names, dotted names, strands, selective targets and index paths
// (op_modify_paths); the in-place paths op_selmod_inplace, op_selmod_distinct, op_positions_int64;
// properties through the object layer's prop_get and prop_call_set (states 20–22).
#pragma once

#include <cstdint>

#include "memory/ws.h"

// The modified-assignment frame: an OperatorFrame of subtype 58, 20 words, 7 counted slots.
const int OP_MODASSIGN_CODE = 58;
const int OP_MODASSIGN_WORDS = 20, OP_MODASSIGN_SLOTS = 7;
const Word OP_TAG_MODASSIGN = 0x53A5;
enum ModAssignWord {
    MAW_NODE = 5,       // the node f← (PFUNCTION at entry)
    MAW_TARGET = 6,     // the target (symbol, strand, node or substitution record)
    MAW_VALUE = 7,      // the value (enclosed for a single-item selection)
    MAW_SELECTION = 8,  // positions, or the path structure of this level
    MAW_SPARE = 9,
    MAW_WORK = 10,      // the working copy of the target's value
    MAW_PATH = 11,      // the path being assigned
    MAW_STATE = 12,     // plain words from here
    MAW_INDEX = 13,     // i, or l of a path level
    MAW_COUNT = 14,     // n, or g of a path level
    MAW_DEPTH = 15,     // rank of the positions; the depth h of a path level
    MAW_WORK_RANK = 16,
    MAW_POS = 17,
    MAW_FLAG = 18,      // interpreter flag byte 0 on entry
    MAW_SINGLE = 19,    // the selection denotes one item (pick or first)
};

// Lines and details of the errors raised from "op".
enum ModAssignLine {
    MAL_NO_TARGET = 5200, MAL_FN_VALUE = 5202, MAL_BARE_KIND10 = 5215, MAL_PATHS_PROPERTY = 5306,
    MAL_DOT_CODE = 5322, MAL_NODE = 5325, MAL_DOT_KIND10 = 5343, MAL_DOT_MEMBER = 5345,
    MAL_KIND = 5349, MAL_STRAND_LENGTH = 5570, MAL_STRAND_RANK = 5572, MAL_READ_NODE = 6268,
    MAL_READ_KIND = 6276, MAL_NO_VALUE = 6279,
};
const int32_t MAD_NO_TARGET = 7, MAD_FN_VALUE = 6;

// Applies (resume 0: Larg the target, Rarg the value, PFUNCTION the node f←) or resumes
// (resume 1, Rslt what f or a nested assignment gave). Answers the newest frame once its own
// are gone; leaves the value in Rslt when flag byte 0 asked for a result.
Word *op_modified_assign(int resume);
// Larg ← the current value of the name (symbol or code-69 node) it holds; VALUE ERROR for none.
void op_modassign_value();
// The index-path walk on the frame on top (resume 1: f has given its result in Rslt); on
// return word 10 holds the updated target.
void op_modify_paths(int resume);

// ---- In place (9.122): Rslt the positions, Rarg the value, Wreg the target's value ----

// 1 when the whole assignment is done, 0 when the general path must run (nothing changed).
int op_selmod_inplace();
// Rslt's numeric positions made int64 (marked TF_SQUEEZED); other arrays left alone.
void op_positions_int64();
// The int64 positions in *slot against a target of items items: 2 a 0 (or one out of range),
// 1 all distinct, 0 a repeat. The bit table it may allocate is freed on every path.
int op_selmod_distinct(Word *slot, Word items);

// The object layer's property services (oo/props.cpp). is_property_ref: whether a value, or a
// nested array's first item, is a PropertyElementRef. prop_get reads the property target in the
// slot (a symbol holding a property, a code-69 node over a property, an element reference)
// through its get accessor; prop_call_set assigns Rarg to it through its set accessor. Both
// run the accessor through the main loop and resume the operator frame on top when it returns
// (the value read in Rslt); neither returns.
int is_property_ref(Word v);
[[noreturn]] void prop_get(Word *slot, int resume);
[[noreturn]] void prop_call_set(Word *slot, int resume);
