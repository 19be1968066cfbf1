// Grade and sort (grade_, sort_, collate_): monadic ⍋ and ⍒ on simple arrays, the sorted values
// behind the sort idioms, and dyadic ⍋ and ⍒ by a collating sequence with its bound table form.
//
// grade_monadic is the interpreter's one sorting service: set grade_direction (1 up, -1 down),
// put the array in Rarg and an empty Rslt; the permutation in ⎕IO comes back in Rslt as
// Boolean, int8, int16, int32 or double (never int64), Rarg keeping its value and count. The
// files: grade.cpp (entry, result types, comparison sorts), grade_radix.cpp (counting and radix
// kernels), sort_values.cpp (the sorted array itself), grade_collate.cpp (collating sequences).
// Every error is raised from source "grade" with the lines below.
//
// Routines: prim_grade_up, prim_grade_down, grade_monadic (the one sorting service) with
// grade_direction and the working accessor GradeAcc; the kernel choice by cell width, Boolean
// padding, result types (grade_identity, grade_empty, grade_finish); the comparison sorts
// (grade_sort_generic, GradeVectorSortTable, GradeCellCompareTable, one non-recursive quicksort).
#pragma once

#include <array>
#include <cstdint>

#include "memory/acc.h"
#include "memory/ws.h"

// ---- Shared state (interpreter thread only; set afresh by every call) ----

extern int32_t grade_direction;  // 1 grade up, -1 grade down
extern Accessor GradeAcc;        // the working accessor, open on Rarg while a grade runs
// Test hook: when set, grade_monadic sends every argument to the comparison sorts.
extern int grade_force_comparison;
// Test probe: the deepest range stack the last quicksort used (at most 64).
extern int grade_qsort_depth;

constexpr char GRADE_SOURCE[] = "grade";
enum GradeLine {
    GRADE_LINE_CELLS = 134,        // DOMAIN: cells of pointer, complex, rational or int64 items
    GRADE_LINE_VECTOR = 332,       // DOMAIN: a vector of complex or rational items
    GRADE_LINE_IDENTITY = 411,     // DOMAIN: an index vector longer than 2⁵³-1
    GRADE_LINE_LIMIT = 957,        // LIMIT: n or n+⎕IO reaches 2⁵³
    GRADE_LINE_COMPLEX = 1007,     // DOMAIN: a complex item with a non-zero imaginary part
    GRADE_LINE_RANK = 1012,        // RANK: a scalar
    SORT_LINE_RANK = 1069,         // RANK: sort_values of a scalar
    SORT_LINE_NESTED = 1072,       // DOMAIN: sort_values of a nested array with items
    COLLATE_LINE_HASH = 1105,      // LIMIT: the hash table would exceed 2⁶³ entries
    COLLATE_LINE_AXIS = 1171,      // LIMIT: an axis of the collating sequence of 2³² or more
    COLLATE_LINE_POSITION = 1191,  // LIMIT: a position of 2³² or more
    COLLATE_LINE_TABLE = 1270,     // LIMIT: a last axis of 2³¹ or more for the rank table
    BOUND_LINE_LEFT = 1375,        // SYNTAX (detail 24): a bound grade with a left argument
    BOUND_LINE_SIMPLE = 1376,      // DOMAIN: its right argument is not simple
    BOUND_LINE_RANK = 1377,        // RANK: its right argument is a scalar
    COLLATE_LINE_SIMPLE = 1398,    // DOMAIN: A or B is not a simple array
    COLLATE_LINE_RANK = 1399,      // RANK: A or B is a scalar
};
const int GRADE_DETAIL_NO_LEFT = 24;

// ---- Entry (grade.cpp) ----

void prim_grade_up();    // monadic ⍋
void prim_grade_down();  // monadic ⍒
void grade_monadic();
// An int64 vector 0 1 2 … in Rslt: n long, or (all set) as long as the working accessor's
// item count. DOMAIN ERROR above 2⁵³-1 items.
void grade_identity(int all);
void grade_empty();   // the identity in ⎕IO for an argument without items, typed by its largest index
// Replaces the simple array in Rslt (items of whole bytes, rank 1 or more) by the same array
// with its major cells in ascending order, by grade_monadic's permutation; Rarg is kept.
void grade_sort_cells();
void grade_finish();  // narrows an int64 result in Rslt: int32 (squeezed up to 32767 items) or double
// The narrowest index type for indices up to largest: int8, int16, int32, else double (or
// int64 when wide64 is set, for grade_finish to turn into double).
int grade_index_type(int64_t largest, int wide64);

// ---- Comparison sorts (grade.cpp) ----

void grade_sort_generic();
// Sorts the int64 index vector in Rslt by the items of the array under the working accessor;
// rows: 0 grade down, 1 grade up; columns by element type.
typedef void (*GradeVectorSort)();
typedef std::array<std::array<GradeVectorSort, ET_COUNT>, 2> GradeVectorSortRows;
extern const GradeVectorSortRows GradeVectorSortTable;
// Compares major cells a and b (0-origin): negative when a goes first.
typedef int64_t (*GradeCellCompare)(int64_t a, int64_t b);
extern const GradeCellCompare GradeCellCompareTable[ET_COUNT];

// ---- Counting and radix kernels (grade_radix.cpp) ----

void grade_bool_vector(int direction);
void grade_count_bytes(int direction);
// 1 when it made the result; 0 (nothing allocated) when the argument is not an int16 or int32
// vector or its range is not below twice its length.
int grade_small_range(int direction, Word n, int h);
// The lengths from which vectors of int32 (4) and of doubles or int64 (8) are sorted by their
// keys (grade_radix4, grade_radix8) rather than compared: measured crossings with the quicksort.
const int64_t GRADE_KEY_SORT_FROM4 = 1500, GRADE_KEY_SORT_FROM8 = 600;
void grade_radix2(int direction);
void grade_radix4(int direction);
void grade_radix8(int direction);

// Shared with sort_values. Pass modes: bit 0 descending; bits 0-2 the walk's start; bit 3 the
// digit's first byte in memory is its more significant; bit 4 the IEEE sign pass of a
// double's top digit.
const int RM_DOWN = 1, RM_SIGNED16 = 2, RM_BYTES = 8, RM_SIGNED_BYTES = 14, RM_IEEE = 16;
const int RADIX_BUCKETS = 65536;
const uint64_t NEG_ZERO_BITS = 0x8000000000000000ull;
struct RadixPass {
    int digit, mode;
};
int radix_mode_of(int type, int dir);  // the mode of a key's element type (dir 1 for down)
// The passes of a key of w bytes (2, 4, 8) of an element type, least significant digit first;
// answers their number.
int radix_plan(int w, int type, int dir, RadixPass *plan);
// The 65536 counts into bucket positions (negative digits' ends for the IEEE walk).
void radix_positions(int64_t *counts, int mode);
// The 256 byte values in key order (signed for int8), ascending (1) or descending (-1).
void byte_order(int type, int direction, uint8_t *order);
// Digit `digit` (16-bit little-endian word) of key k of W bytes; a double's -0 reads as +0.
template <int W, bool Dbl> inline uint16_t key_digit(const uint8_t *keys, int64_t k, int digit) {
    const uint8_t *p = keys + k * W;
    if (Dbl) {
        uint64_t bits;
        __builtin_memcpy(&bits, p, 8);
        if (bits == NEG_ZERO_BITS) return 0;
    }
    uint16_t v;
    __builtin_memcpy(&v, p + 2 * digit, 2);
    return v;
}

// ---- Sorted values (sort_values.cpp) ----

// The argument in Rarg with its major cells in order (direction 1 ascending, -1 descending) in
// Rslt: 1; or 0 when the cell width is not served (nothing allocated). An empty argument comes
// back as the same block.
int sort_values(int direction);

// ---- Collated grade (grade_collate.cpp) ----

void prim_grade_up_collated();    // dyadic ⍋
void prim_grade_down_collated();  // dyadic ⍒
void grade_collated();
// Operator codes 305 and 306: the bound grade whose node carries its rank table.
void grade_bound_table(int direction);
const int OPC_GRADE_UP_TABLE = 305, OPC_GRADE_DOWN_TABLE = 306;
