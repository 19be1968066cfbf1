// Kernels of reduce and scan over raw array data: the typed reductions of simple arrays, the
// reduce-each kernels, and the typed scan kernels with the zero test of divide-scan. Each reads
// its argument from Rarg and writes Rslt; none runs the interpreter.
//
// Routines: op_reduce_typed (+ × ⌈ ⌊ on int8 … double), op_reduce_each, op_bool_reduce_result (the
// reductions of Boolean vectors from their counts of ones). Also declares the identity of empty
// reductions and the lines of reduce's and scan's errors.
#pragma once

#include <cstdint>

#include "memory/ws.h"

// Sources and lines of the errors raised by reduce, scan and their kernels.
const int32_t NANS_LINE_REDUCE = 11;        // "nans": a double sum or product not finite
const int32_t OPT_LINE_REDUCE_EACH = 1016;  // "op_template": an item's double sum not finite
enum RedScanLine {                          // source "op"
    OPL_REDUCE_TARGET = 1605,     // SYNTAX ERROR: reduce of a selective-assignment target
    OPL_REDUCE_ARG = 1620,        // DOMAIN ERROR: reduce of neither an array nor a reference
    OPL_IDENTITY_AXIS_TWICE = 4828,  // SYNTAX ERROR: an axis on the operand and before it
    OPL_IDENTITY_NONE = 4917,     // DOMAIN ERROR: an empty axis, an operand without identity
    OPL_IDENTITY_AXIS = 4921,     // DOMAIN ERROR: an empty axis, an operand with an axis
    OPL_NO_ZERO_TYPE = 1981,      // DOMAIN ERROR: op_no_zero_items of another type
    OPL_SCAN_TARGET = 2031,       // SYNTAX ERROR: scan of a selective-assignment target
    OPL_SCAN_LEFT = 2034,         // SYNTAX ERROR: scan with a left argument
    OPL_SCAN_CHAR_KERNEL = 2077,  // DOMAIN ERROR: a scalar kernel with a character result
    OPL_SCAN_NO_RESULT = 2181,    // VALUE ERROR: the operand gave no result
};

// A new array (count 1) of the type, rank and shape whose data's padding after the items is
// zero (the items themselves are not initialised, but pointer items are 0). May compact.
Word *op_alloc_shaped(int type, int rank, const Word *shape, Word count);

// The reduction of an argument without items (reduce_identity.cpp): Rslt ← the array of the given
// result shape whose items are the identity of operand f (seen through axis and namespace
// nodes), spread over the prototype of a nested argument; an empty result carries the
// argument's prototype. Releases Larg, PFUNCTION and Rarg. DOMAIN ERROR for an operand
// without identity or one with an axis.
void op_reduce_identity(Word f, int rank, const Word *shape, Word count);

// The reduction by the scalar primitive code along axis k (0-based) of the simple array of
// rank ≥ 1 in Rarg, for + × ⌈ ⌊ on int8, int16, int32 and double where the shape suits (see
// redkern.cpp): 1 with the result in Rslt and PFUNCTION and Rarg released; 0 when declined,
// nothing changed.
int op_reduce_typed(int code, int k);

// The reduction by the scalar engine (sf_reduce_axis) for the primitive code along axis k of
// the array of rank ≥ 1 in Rarg, tried after op_reduce_typed declines: under the overflow
// retry point, when the code has a kernel with a direct loop for the (non-character, simple)
// element type; the same contract (an empty axis gives the kernel's identity).
int op_reduce_kernel(int code, int k);

// f/¨ of the nested array in Rarg for the operand f of the reduction (a scalar primitive code;
// anything else declines), when every item is a simple vector of a type the kernels take: 1
// with the result in Rslt (Rarg and PFUNCTION left to the caller), 0 when declined.
int op_reduce_each(Word f);

// The reduction f/ of a Boolean vector of len items holding ones ones, for f one of ⌈ ∨ (any
// one), ≠ (odd ones), = (even zeros) and ⌊ × ∧ (all ones; any other code is taken as these).
int op_bool_reduce_result(int f, uint64_t ones, uint64_t len);

// Typed scans of Rarg's int8, int16, int32 or double data into the allocated Rslt (the
// argument's shape), count items in blocks of block items, spacing items between neighbours
// along the axis. max and min keep the source type; times answers 0 unless Rslt is double,
// plus unless it is double or int32. An int32 plus-scan that can overflow adds through
// i32_add_ovf, which restarts the scan through the scalar engine's overflow retry.
int op_scan_plus(int64_t count, int64_t spacing, int64_t block);
int op_scan_times(int64_t count, int64_t spacing, int64_t block);
int op_scan_max(int64_t count, int64_t spacing, int64_t block);
int op_scan_min(int64_t count, int64_t spacing, int64_t block);
// Minus- or divide-scan (code TK_MINUS or TK_DIVIDE) of Rarg's int8, int16, int32 or double data
// in one pass into Rslt (double, or int32 for minus on integers); 0 when declined: another
// operand or type, a zero item of divide-scan, or a double prefix that underflows or overflows.
int op_scan_alternating(int code, int64_t count, int64_t spacing, int64_t block);

// 1 when none of the count items of the element type at data is zero (−0 counts as zero; a
// complex item with either part zero counts too), else 0. DOMAIN ERROR for a type that is not
// Boolean, int8, int16, int32, double or complex.
int op_no_zero_items(int type, int64_t count, const void *data);

// Scan internals (scanop.cpp). 1 when the scalar engine has an item kernel for the operand fn
// (a primitive code) on Rarg's element type, which op_kernel_select has then made current;
// < ≤ = ≠ ≥ > ⍱ ⍲ need Boolean items, for which Rarg is squeezed in place first.
int op_scan_kernel_usable(Word fn);
// The left-to-right accumulation of an associative operand over
// the scalar engine's accessors (sf_right on Rarg in the kernel's operand type, sf_result the
// writer of Rslt), one call of op_kernel's item loop a result item; when the writer's type is
// not the right reader's it takes the overflow retry at once, for a kernel whose types agree.
void op_scan_accumulate(int64_t count, int64_t spacing, int64_t block);
// Item routines of the Boolean comparisons' scans, in place of the engine's item loop: the
// previous result item (sf_left) f the next argument item (sf_right), one result item a call.
void op_scan_step_less(int64_t n);
void op_scan_step_less_equal(int64_t n);
void op_scan_step_equal(int64_t n);
void op_scan_step_not_equal(int64_t n);
