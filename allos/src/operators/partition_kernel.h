// The partition kernel: partitioned enclose along the first axis, and the lengths of its
// pieces, straight from the bits of a Boolean mask.
#pragma once

const int OP_PARTITION_ENCLOSE = 83;  // mask⊂[1]X
const int OP_PARTITION_LENGTHS = 31;  // ≢¨mask⊂[1]X

// Larg the mask, Rarg X. Answers 1 with the result in Rslt, or 0 when it declines (the
// registers unchanged but for the mask, which may have been squeezed to Boolean): a mask that
// is not a Boolean vector after squeezing, an empty mask, a scalar X, a nested X of empty cells,
// no 1 in the mask, or a code other than the two above (the reductions of the pieces are not
// built: declined). RANK ERROR for a mask of rank 2 or more, LENGTH ERROR when its length is not
// that of X's first axis (source "op").
int op_partition_kernel(int code);

enum PartitionKernelLine {
    PK_LINE_RANK = 6808,    // a mask of rank 2 or more
    PK_LINE_LENGTH = 6812,  // the mask's length differs from X's first axis
};
