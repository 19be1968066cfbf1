// Function inverses: what the engine (inverse.cpp) and the rules for derived functions
// (inverse_derived.cpp) share. The kinds and inv_apply are declared in op.h.
//
// Ownership: the InverseFrame owns its node and the saved arguments; a rule works on the
// registers (PFUNCTION the function to invert, Larg and Rarg the arguments, as inv_apply left
// them) and ends in inv_run, inv_model or inv_result, which apply or deliver its inverse.
//
// Routines: inv_apply with the 10-word InverseFrame, inv_run, inv_model, inv_result, the shared
// helpers inv_fn_node, inv_apply2….
#pragma once

#include "memory/regs.h"
#include "operators/op.h"

// The InverseFrame: 10 words, four counted slots.
enum InverseWord {
    IVW_NODE = 5,   // the node f⍣¯1 being applied
    IVW_CAND = 6,   // the verified candidate; Newton: the target
    IVW_RIGHT = 7,  // the right argument; Newton: the estimate
    IVW_LEFT = 8,   // the left argument
    IVW_FLAG = 9,   // 1 when the candidate is verified (the kind while it is); Newton: the steps
};
const int INV_FRAME_WORDS = 10, INV_FRAME_SLOTS = 4;

// Lines of the errors raised from "inverse".
enum InverseLine {
    IVL_NO_RULE = 101,    // DOMAIN ERROR: no inverse for the function
    IVL_VERIFY = 102,     // DOMAIN ERROR: the forward function does not give the value back
    IVL_NEWTON = 103,     // DOMAIN ERROR: Newton's method has not converged
    IVL_SYNTAX = 104,     // SYNTAX ERROR: a valence the inverse cannot take
    IVL_NONCE = 105,      // NONCE ERROR: an inverse not available for these arguments
    IVL_RANK = 106,       // RANK ERROR: catenate or outer-product inverse
    IVL_AXIS = 107,       // LENGTH, DOMAIN or RANK ERROR of an axis
    IVL_NO_RESULT = 108,  // VALUE ERROR: the inverse gave no result
};

// The top frame and its node.
Word *inv_frame();
Word *inv_node();
// A node f⍣¯1 of the kind (counted once for the caller).
Word inv_node_of(Word f, int kind);
// PFUNCTION ← fn: counted here (inv_set_fn), or a reference handed over (inv_set_fn_owned).
void inv_set_fn(Word fn);
void inv_set_fn_owned(Word fn);
// v with one more reference when it is a block.
Word inv_counted(Word v);
// The root's value, the root cleared (the reference moves to the caller).
Word inv_take(LocalRoot *r);
void inv_swap_args();
// Applies the primitive fn to left (0: monadic) and right (references handed over) through
// parse_apply_fn and answers the result (counted); the argument registers are released.
Word inv_apply2(Word left, Word fn, Word right);
// A new integer scalar; a new integer array of the shape holding the items (squeezed).
Word inv_int_scalar(int64_t n);
Word inv_int_vector(const int64_t *items, int rank, const Word *shape);
// An axis value read as one number: LENGTH ERROR unless it holds one, DOMAIN ERROR unless it
// is a number.
double inv_axis_number(Word a);
// DOMAIN ERROR (from ~) unless v is Boolean.
void inv_check_boolean(Word v);
// 1 for a function built only of primitives, primitive operators and arrays.
int inv_is_plain_tree(Word fn);
// The first item of v (⊃ below ⎕ML 2, else ↑), counted.
Word inv_first(Word v);

// Applies PFUNCTION to the registers as the inverse, the candidate verified when verify is 1.
void inv_run(int verify);
// Runs the model text on the registers as the inverse (does not return); a model that is an
// operator takes the operands of the derived function in PFUNCTION.
[[noreturn]] void inv_model(const char *text, int verify);
// v (handed over) is the inverse's result: the registers are released.
void inv_result(Word v, int verify);
// After the inverse has left its result in Rslt: the verification, or the frame popped.
void inv_after();
// Newton's method on g towards z from start, as the rule's inverse; the references to g and
// start are handed over, z is borrowed. Does not return.
void inv_newton(Word g, Word z, Word start);

// The tables by kind, and the derived functions' rules.
void inv_monadic();
void inv_right();
void inv_left();
void inv_split();
void inv_pair();
// The catenate inverse (, ⍪ and either with an axis in PFUNCTION).
void inv_catenate();
// f⍣¯1 of the kind when PFUNCTION is a derived function or a train.
void inv_derived(int kind);
