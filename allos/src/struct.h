// Structural primitives (struct1.cpp): shape, reshape, tally, the index generator, ravel and
// table. Like every handler they take no parameters: they read Larg, may consume Rarg (its block
// may move into Rslt) and leave their result in Rslt.
#pragma once

#include "ws.h"

// Source name and lines of the errors raised here.
constexpr char STRUCT_SOURCE[] = "struct";
enum StructLine {
    STRUCT_LINE_RESHAPE_RANK = 101,   // a left argument of rank above 1
    STRUCT_LINE_RESHAPE_LIMIT = 102,  // more than 15 lengths
    STRUCT_LINE_RESHAPE_ARG = 103,    // a left argument that is not a simple array
    STRUCT_LINE_IOTA_RANK = 201,      // ⍳ of rank above 1
    STRUCT_LINE_IOTA_LIMIT = 202,     // ⍳ of more than 15 lengths
    STRUCT_LINE_IOTA_ARG = 203,       // ⍳ of something that is not a simple array
    STRUCT_LINE_RAVEL_ARG = 301,      // ravel or table of something that is no array
    STRUCT_LINE_RAVEL_AXIS = 302,     // ravel with an axis: comes with the axis readers
};
constexpr char CAT_SOURCE[] = "catenate";
enum CatLine {
    CAT_LINE_ARG = 401,          // an argument that is neither an array nor a reference
    CAT_LINE_AXIS_TYPE = 402,    // an axis that is not a simple number
    CAT_LINE_AXIS_RANK = 403,    // an axis of rank above 1
    CAT_LINE_AXIS_LENGTH = 404,  // an axis of other than one item
    CAT_LINE_AXIS = 405,         // an axis out of range
    CAT_LINE_RANK = 406,         // ranks that differ by more than 1
    CAT_LINE_LENGTH = 407,       // other lengths that differ
    CAT_LINE_LIMIT = 408,        // a laminate above rank 15, or a length beyond 64 bits
};
constexpr char INDEX_SOURCE[] = "index";
enum IndexLine {
    INDEX_LINE_FRAME = 501,  // the bracket's ContextFrame is not the innermost frame
    INDEX_LINE_RANK = 502,   // a count of indices other than the rank
    INDEX_LINE_KIND = 503,   // a nested or non-array index
    INDEX_LINE_LIMIT = 504,  // a result above rank 15
    INDEX_LINE_RANGE = 505,  // an index outside its axis
    INDEX_LINE_DOT = 506,    // a bracket inside a dotted name: waits for parse_dot_step
};
constexpr char ENCLOSE_SOURCE[] = "enclose";
enum EncloseLine {
    ENCLOSE_LINE_AXIS = 601,        // enclose with an axis: comes with the axis readers
    ENCLOSE_LINE_MIX = 602,         // mix: comes with take
    ENCLOSE_LINE_FIRST_AXIS = 603,  // first with an axis
};
constexpr char TD_SOURCE[] = "takedrop";
enum TakeDropLine {
    TD_LINE_LEFT_KIND = 701,  // amounts that are not a simple array
    TD_LINE_LEFT_RANK = 702,  // amounts of rank above 1
    TD_LINE_LIMIT = 703,      // more than 15 amounts, or a count beyond 64 bits
    TD_LINE_RANK = 704,       // more amounts than the right argument has axes
    TD_LINE_AXIS = 705,       // with an axis: comes with the axis readers
};
const int STRUCT_MAX_RANK = 15;
const int DETAIL_INVALID_AXIS = 43;  // "Invalid axis"
const int DETAIL_RANK_LIMIT = 46;  // "Rank of resultant array would exceed maximum permitted"

// Monadic ⍴: the shape of Rarg as an integer vector; a reference gives ⍬.
void prim_shape();
// Dyadic ⍴: Larg⍴Rarg, items cycled; an empty Rarg gives fill items.
void prim_reshape();
// Rslt ← Rarg's items in ravel order, cycled into an array of the given rank and lengths;
// count is the product of the lengths. The same shape moves the block itself; an empty result
// keeps Rarg's prototype. Answers 1 when the prototype holds instances (never, until the
// object layer arrives).
int reshape_to_shape(int rank, const Word *shape, Word count);
// Monadic ≢: the length of the first axis; 1 for a scalar or a reference.
void prim_tally();
// Monadic ⍳: the index generator from ⎕IO; a vector argument gives the index vectors of an
// array of that shape.
void prim_iota();
// Monadic , (without an axis): the ravel; an unshared array's header is rewritten in place.
void prim_ravel();
// Dyadic , and ⍪: Larg joined to Rarg along the last or first axis, or along the axis in the
// axis register (a fractional one laminates). Scalars and arguments of rank one less extend;
// the result takes the common type, an empty one the left argument's prototype.
void prim_catenate();
void prim_catenate_first();
// Monadic ⍪: the table; an unshared array of rank 3 or more is rewritten in place.
void prim_table();

// Bracket indexing (struct2.cpp). Larg is the array, Rarg the first axis's index (0 when
// elided); the index-list frames above the bracket's ContextFrame hold the others, from the
// top down. Rslt ← the items at the indices, shaped by the index shapes joined; the core may
// consume Rarg. The handler and the step then pop the bracket's frames and resume the main
// loop with the result as the value to the left; they do not return.
void bracket_index_core();
void prim_bracket_index();
[[noreturn]] void prim_bracket_index_step(int mode);
// Monadic ⊂ (without an axis): a nested scalar holding Rarg; a simple scalar is itself.
void prim_enclose();
// First: item 0 of Rarg, or its fill item when empty; a scalar is itself.
void prim_first();
// Monadic ⊃ and ↑: first or mix as ⎕ML chooses (⊃ is first below 2, ↑ from 2 on).
void prim_first_or_mix();
void prim_mix_or_first();
// Dyadic ↑ and ↓ without an axis: Larg's amounts taken from or dropped off Rarg's leading
// axes; a take beyond an axis pads with fill items.
void prim_take();
void prim_drop();
