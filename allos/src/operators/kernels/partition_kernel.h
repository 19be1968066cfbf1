// The partition kernel: partitioned enclose along the first axis, the lengths of its pieces
// and the reductions of the pieces of a vector, straight from the bits of a Boolean mask.
//
// Routine: op_partition_kernel, with PieceKernelTable for + × ⌈ ⌊ ∨ ∧ = ≠.
#pragma once

const int OP_PARTITION_ENCLOSE = 83;  // mask⊂[1]X
const int OP_PARTITION_LENGTHS = 31;  // ≢¨mask⊂[1]X

// Larg the mask, Rarg X; code one of the two above, or a scalar primitive f (+ × ⌈ ⌊ ∨ ∧ = ≠)
// for f/¨mask⊂X. Answers 1 with the result in Rslt, or 0 when it declines (the registers
// unchanged but for the mask, which may have been squeezed to Boolean): a mask that is not a
// Boolean vector after squeezing, an empty mask, a scalar X, a nested X of empty cells, no 1 in
// the mask, any other code, or a reduction without a kernel for X (see partition_kernel.cpp).
// RANK ERROR for a mask of rank 2 or more, LENGTH ERROR when its length is not that of X's
// first axis (source "op"); DOMAIN ERROR when a sum or product is not finite (source
// "op_template"). Larg and Rarg stay for the caller to release.
int op_partition_kernel(int code);

enum PartitionKernelLine {
    PK_LINE_RANK = 6808,     // a mask of rank 2 or more
    PK_LINE_LENGTH = 6812,   // the mask's length differs from X's first axis
    PK_LINE_SUM = 761,       // "op_template": + on int8 (then int16, int32, double), two lines
    PK_LINE_PRODUCT = 770,   // each: pieces shorter than 128 on average, then longer ones
};
