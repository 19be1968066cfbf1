// Assignment to names and its dispatch (iass_): the handler of dyadic ←. The parser leaves the
// target in Larg (a symbol, a nested vector of symbols, a function node of a dotted or member
// target, an indirect value) and the value in Rarg; the name takes the value by its name class,
// functions and namespaces are bound to their names, and a function value goes on to
// PFUNCTION when the assignment sits inside a longer expression.
//
// Errors are raised from source "iass".
//
// Routines: assign_arrow, assign_indexed, assign_to_name, assign_name_quick; assign_through_ref for
// space and instance references under a RefAssignFrame, with assign_ref_frame_return, the main
// loop's pop of one; fn_is_dfn_idiom (an idiom node of a dfn keeps its name).
#pragma once

#include <cstdint>

#include "memory/ws.h"

// The handler of ←: assign_indexed (0); a function value handed on resumes the loop with 10.
void assign_arrow();
// Mode 0 starts an assignment (the resumption modes come with the services that park one).
// Answers 1 only when a function value went to PFUNCTION.
int assign_indexed(int mode);
// Assigns Rarg to the symbol in Larg and drops Larg; answers the function-assignment marker
// that was pending (0 for an ordinary value).
int assign_to_name(int deferred_mask);
// Stores Rarg into the symbol in Larg when its cell is not indirect, else the full assignment.
void assign_name_quick();
// The store of a variable whose cell holds an array (no indirect value, no system name) with
// its notices: the counted value's reference moves into the cell.
void assign_variable_counted(Word *symbol, Word v);
// Before a dfn in Rarg is named: its own copy of the tokens when they lie in the running
// defined function's code. Allocates.
void assign_dfn_name();
// ← whose target in Larg is a reference node: a space reference (69) assigns its LPFUN with its
// RPFUN current, an instance reference (183, 184) with its RPFUN as the current instance, each
// under a SpaceFrame and a RefAssignFrame that hold what was current and the node; both are
// gone on return. Answers assign_indexed's answer for the inner target, or -1 when the node is
// no reference (Larg untouched). Instance references outside a class or instance: NONCE ERROR
// ("oo_ctors" 370). A property reference (148) goes to prop_call_indexed, pushing nothing, and
// does not return.
int assign_through_ref();
// Operator words of reference nodes.
const Word REF_CODE_SPACE = 69, REF_CODE_PROPERTY = 148, REF_CODE_INSTANCE = 183, REF_CODE_BASE = 184;
// The main loop's pop of a RefAssignFrame left on top when the inner assignment went through
// the main loop: Larg released, the frame popped, the saved space and instance current again.
void assign_ref_frame_return();
// Resumes a strand assignment ((A B)←V) after an item assigned through the main loop.
void assign_strand_frame_return();
// 1 when the function value is an idiom node (operator word 0, an idiom code in LPFUN) of an
// idiom that is a dfn, else 0. Only reads the value; codes out of the idiom range answer 0
// without touching the idiom table.
int fn_is_dfn_idiom(Word value);
// ---- Indexed and selective assignment (indexed_assign.cpp) ----

// ← with an IndexTarget in Larg (A[I]←V, (expr)←V): the record completed, V stored at its
// positions or along its paths into the target's value, the new array assigned to the name;
// Rslt ← V. A failed store leaves the variable as it was.
void assign_index_target();
// While assign_index_target stores the new array into the name: the positions of a simple
// index (uncounted), so that a bound variable can report the items that changed; else 0.
extern Word assign_index_positions;
// Stores V (Rarg) at the 1-based ravel positions of the array in *index (0: an item of V
// dropped) into the array in *cur; Larg holds the target symbol or 0. Every position and the
// conformability are checked first. Afterwards Rarg holds the new array (moved out of *cur) and
// Rslt holds V. An unshared array of the right type held by the variable alone is written in
// place.
void assign_at_positions(Word *cur, Word *index);
// The same for a nested index: each simple item is a path of positions, one per level; nested
// items group further paths paired with V's items at the same depth. holders: the references
// to the array in *cur that the caller accounts for; with no others its top level is written
// in place (levels below are taken out of their parents and copied only when shared).
void assign_at_paths(Word *cur, Word *index, Word holders);
// LENGTH ERROR unless index and value have the same shape once every axis of length 1 is
// removed from both.
void assign_conform(const Word *index, const Word *value);
// [target element type][value element type] → the element type of the result.
extern const int8_t AssignMergeTable[ET_COUNT][ET_COUNT];
// Notifications after a store (none are registered until editors and watchers exist).
void assign_notify(Word *symbol);

enum IassLine {
    IASS_LINE_FN_FRAME = 120, IASS_LINE_FN_STRAND = 151, IASS_LINE_ONE_NAME = 158,
    IASS_LINE_NODE = 434, IASS_LINE_INDIRECT = 442, IASS_LINE_KIND = 446,
    IASS_LINE_NOT_NAMEABLE = 512, IASS_LINE_FN_TO_VAR = 529, IASS_LINE_FN_TO_CELL = 560,
    IASS_LINE_FN_TO_EXTERNAL = 600, IASS_LINE_ARRAY_TO_FN = 617, IASS_LINE_FN_TO_SPACE = 622,
    IASS_LINE_CLASS = 637,
    // Indexed and selective assignment (indexed_assign.cpp).
    IASS_LINE_INDEXED_FN = 414, IASS_LINE_VALUE_KIND = 807, IASS_LINE_POSITION = 888,
    IASS_LINE_CONFORM = 1036, IASS_LINE_CONFORM_REST = 1039, IASS_LINE_PATH_SCALAR = 1238,
    IASS_LINE_PATH_LEVEL = 1290, IASS_LINE_PATH_SIMPLE = 1365,
};
const int32_t IASS_DETAIL_CLASS = 6;  // "cannot change the name class"
