// Transpose, reverse and rotate: the primitives ⍉ ⌽ ⊖, the transpose core tr_by_axes that
// other primitives call as a worker, and the kernels of both (transpose.cpp, rotate.cpp).
// The handlers take no parameters: they read Larg and Rarg and leave their result in Rslt;
// a result built in the argument's own block empties Rarg, otherwise Rarg keeps the argument
// for the caller to release.
//
// Routines: prim_transpose and its core tr_by_axes (unit axes dropped, neighbours merged, trailing
// runs moved as one unit; TrWork), tr_reverse_axes, tr_matrix_kernel, the loop driver tr_loop,
// TrKernelTable (gather, four-byte items by 8×8 blocks under AVX2 in tr_gather4_avx2; in-place
// exchange, step copy, small Boolean matrices), TrBitMatrixTable (8×8 bit blocks) with
// tr_pick_bit_kernel; chunk_class (the unit of a run, shared with replicate).
#pragma once

#include <cstdint>

#include "memory/ws.h"

// Source names and lines of the errors raised here.
constexpr char TR_SOURCE[] = "transpose";
enum TransposeLine {
    TR_LINE_ARG = 745,     // an argument that is neither an array nor a reference
    TR_LINE_LENGTH = 756,  // a left argument of other than rank-of-right items
    TR_LINE_BELOW = 767,   // a left item below ⎕IO
    TR_LINE_ABOVE = 769,   // a left item at or above ⎕IO + rank
    TR_LINE_GAP = 831,     // result axes with a gap
};
constexpr char ROT_SOURCE[] = "rotate";
enum RotateLine {
    ROT_LINE_REVERSE_ARG = 469,  // reverse of something that is neither an array nor a reference
    ROT_LINE_ROTATE_ARG = 547,   // rotate of the same
    ROT_LINE_REF_LEFT = 550,     // rotate of a reference by other than one amount
    ROT_LINE_RANK = 563,         // amounts of a rank other than the argument's less one
    ROT_LINE_LENGTH = 567,       // amounts whose shape is not the argument's without the axis
};

// The unit one transpose or reverse kernel step moves.
enum ChunkClass {
    CC_BIT = 0,      // one bit
    CC_BITFIELD = 1, // a bit field whose width is not a multiple of 8
    CC_BYTES = 2,    // a byte string moved by length
    CC_1 = 3, CC_2 = 4, CC_4 = 5, CC_8 = 6, CC_16 = 7,  // one piece of 1 … 16 bytes
};
// The class of a run of items items of an element type whose log2 of bits per item is n, and
// its unit (bits for CC_BITFIELD, bytes for CC_BYTES, else 1). Shared with replicate.
int chunk_class(int n, Word items, Word *unit);

// ---- Transpose (transpose.cpp) ----

// Whether an array's block may be rewritten as the result: one reference, not file-mapped.
bool tr_unshared(const Word *p);
// Rarg's block becomes the result (Rarg emptied, counts unchanged).
void tr_rarg_to_result();

// The core's working state, one process-wide record valid during one call. A caller that is
// itself in the middle of a transposition saves it before calling the core and restores it
// after.
struct TrWork {
    int type;          // element type of argument and result
    int rank;          // r: the argument's rank
    int k;             // the result rank
    Word count;        // the result item count
    Word R[15];        // the result shape
    Word S[15];        // the reduced argument shape
    Word C[15];        // the reduced result shape
    Word step[15];     // the source step of each reduced result axis, in units
    int32_t A[15];     // the reduced axis vector
    bool diag[15];     // whether a reduced position belongs to a diagonal
    uint8_t *cursor;   // where the kernels write next
    int bit;           // the bit position (0-7) in the cursor's byte
    const uint8_t *src;
};
extern TrWork tr_work;

// Kernel calling convention: (cursor, bit position, source data, unit, start, end, outer step,
// inner end, inner step). For o from start by outer step below end, and for i from o by inner
// step below o + inner end, the unit at source position i goes to the cursor. Positions are
// counted in bits for classes 0 and 1, bytes for class 2, pieces for the others. The step copy
// kernels (row 2) read only the first seven arguments, the outer step being their step.
typedef void (*TrKernel)(uint8_t **cursor, int *bit, const uint8_t *src, Word unit, Word start,
                         Word end, Word ostep, Word iend, Word istep);
// Rows: 0 gather, 1 gather in place (exchanges), 2 step copy, 3 the small Boolean matrix
// kernels (indexed by one-word flag + 2 × tall flag + 4 × bit-deposit flag).
extern const TrKernel TrKernelTable[4][8];
// The Boolean 8×8-block kernels: groups 0-4, each (bit deposit, plain).
extern const TrKernel TrBitMatrixTable[5][2];

// Runs kernel over the n ≥ 2 result axes of the given lengths and steps, in result order,
// from the cursor (bit position 0).
void tr_loop(TrKernel kernel, uint8_t **cursor, const uint8_t *src, Word unit, const Word *steps,
             int n, const Word *lengths);
// The kernel that writes the transpose of an R × C bit matrix, or null (C not a multiple of 8
// and both sides at least 16: callers widen the rows first).
TrKernel tr_pick_bit_kernel(Word R, Word C, int in_place);
TrKernel tr_pick_small_bit_kernel(int n, int one_word, int tall);

// Monadic and dyadic ⍉ (TokenCode 41).
void prim_transpose();
// Rslt ← Rarg with argument axis i made result axis A[i] (0-based; equal entries take a
// diagonal). A is rewritten. Rarg keeps what the caller must release. RANK ERROR for a gap.
void tr_by_axes(int32_t *A);
// Monadic ⍉ of Rarg of rank r.
void tr_reverse_axes(int r);
// Writes the transpose of a rows × columns matrix of units of the class into Rslt's data, from
// Rslt's own data when in place, else from Rarg's.
void tr_matrix_kernel(Word rows, Word columns, int cls, int in_place);
// The image upgrade's table set-up: the kernel tables are static data, so nothing to do.
void transpose_tables_init();

// ---- Reverse and rotate (rotate.cpp) ----

// Reverses, in each of b slabs of c units (the unit as for the transpose kernels: f items of
// the element type), the order of the units; dst may equal src.
void rot_reverse_kernel(uint8_t *dst, const uint8_t *src, Word b, Word c, Word f, int type);
typedef void (*RevKernel)(uint8_t *dst, const uint8_t *src, Word b, Word c, Word unit, int type);
extern const RevKernel RevKernelTable[22];
// Reverse of Rarg along axis (0-based), or (−1) the axis register's axis, else the last axis
// (last 1) or the first (last 0).
void prim_reverse(int axis, int last);
// Larg rotating Rarg along the axis register's axis, else the last (1) or the first (0).
void rot_rotate(int last);
void prim_reverse_last();
void prim_reverse_first();
void prim_rotate();
void prim_rotate_first();
