// Replicate, compress and expand: the kernel table behind prim_replicate (replicate.cpp) and
// its kernels (replicate_kernels.cpp), with the fill state they share for one call.
//
// A cell is the h consecutive items that follow one another after the replicated axis; the
// data are f rows of g cells. Kernels move whole cells in the unit of their chunk class:
//   0 one bit, 1 a bit cell of width bits (not a multiple of 8), 2 a byte cell of width bytes
//   (above 16 or not a power of two), 3-7 one unit of 1, 2, 4, 8 or 16 bytes.
// Boolean data is packed from the most significant bit of each byte. Bit kernels read and
// write whole 8-byte words: every array's data area is a whole number of words.
//
// prim_replicate serves the handlers of / ⌿ \ ⍀: counting the left argument, the short cuts,
// compress in place, the Boolean drivers with mask repetition, the fill state (rep_fill_setup).
#pragma once

#include <cstdint>

#include "memory/acc.h"
#include "memory/ws.h"

// Source name and lines of the errors raised here.
constexpr char REP_SOURCE[] = "replicate";
enum RepLine {
    REP_LINE_ARG = 1540,       // the right argument is not an array
    REP_LINE_RANK = 1541,      // a left argument of rank 2 or more
    REP_LINE_SUM = 1568,       // the magnitudes of the left items overflow 64 bits
    REP_LINE_LENGTH = 1586,    // the left argument does not fit the axis
    REP_LINE_EXPAND = 1614,    // an expand's count of fill cells overflows
};

// The arguments of one kernel call. Rows use:
//   0 compress:        z, s, mask, f, g, width
//   1 counts:          z, s, f, F, width, expand, g_not_1 (left items from rep_left)
//   2, 3 expand:       z, s, mask, f, F, ones, width
struct RepArgs {
    uint8_t *z;           // result data
    const uint8_t *s;     // source data (z itself for a compress in place)
    const uint8_t *mask;  // Boolean left argument, or its repetition
    uint64_t f;           // outer count
    uint64_t g;           // axis length (the mask's length in row 0)
    uint64_t F;           // the effective left length
    uint64_t ones;        // number of ones of an expand mask
    uint64_t width;
    int expand;
    int g_not_1;
};
typedef void (*RepKernel)(const RepArgs *a);

enum RepRow { REP_ROW_COMPRESS = 0, REP_ROW_COUNTS = 1, REP_ROW_EXPAND = 2, REP_ROW_EXPAND1 = 3 };
// 32 kernels: row × 8 + chunk class.
extern const RepKernel ReplicateKernelTable[32];

// ---- Fill state: set by rep_fill_setup for one call ----

// Fills length units (bytes, or bits for rep_fill_bits) from base + offset.
typedef void (*RepFillFn)(uint8_t *base, uint64_t offset, uint64_t length);
extern RepFillFn rep_fill;
extern uint8_t rep_fill_byte;
extern uint64_t rep_fill_pattern;  // the fill item repeated over 8 bytes, in memory order
extern Accessor rep_left;          // reads the left argument as signed 64-bit counts
void rep_fill_none(uint8_t *base, uint64_t offset, uint64_t length);
void rep_fill_bytes(uint8_t *base, uint64_t offset, uint64_t length);
void rep_fill_pattern_run(uint8_t *base, uint64_t offset, uint64_t length);
void rep_fill_bits(uint8_t *base, uint64_t offset, uint64_t length);

// The bits of data at the 1 bits of mask, in order, packed at the top of the byte; data
// arrives already ANDed with the mask.
uint8_t rep_pext8(uint8_t mask, uint8_t data);

// The two forms of the single-bit kernels (rows 0 and 2, class 0), for tests and benchmarks;
// the table's entries choose by the processor feature words.
void rep_compress_bits_pext(const RepArgs *a);
void rep_compress_bits_bytewise(const RepArgs *a);
void rep_expand_bits_pdep(const RepArgs *a);
void rep_expand_bits_loop(const RepArgs *a);

// The repetition count of a mask of n bits that makes its length a multiple of period bits
// (64 or 8), at most f.
uint64_t rep_mask_reps(uint64_t n, uint64_t period, uint64_t f);
