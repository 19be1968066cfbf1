// The extended I-beams 9000-9999: the dispatcher's table and the kernels behind it.
//
// ibeamx_dispatch (declared in ibeam.h) finds the number's row in IbxTable; a number of the
// block without a routine (not in the table, or its routine not built yet) is DOMAIN ERROR
// with detail 0, refused before the registers are read. Every routine takes the I-beam number
// (variants are numbers of one row) and works on the registers: Larg (0 when monadic), Rarg,
// Rslt (left empty by the routines that give no result), scratch in the work register.
//
// Conventions of the block: arguments are checked in a fixed order (the left argument's
// presence, the left argument, the right argument, then the two together) and the first
// failing check raises its error from source "ibeamx"; no scalar is extended; a selector that
// must be the shared 0, 1 or 2 or ⍬ is tested for being that very block (an equal value in
// another block is refused). Only 9004, 9013 (on request) and 9028 change an argument, and
// only after every check has passed.
//
// Routines: ibeamx_dispatch over IbxTable (every number of the block, null while its routine is not
// built), the numbers served by the dispatcher itself (9039, 9055, 9088, 9302-9314, 9400, 9401),
// and the kernels' helpers (ibx_: arguments, shared results, the scratch table in the work
// register, shortened results, the in-place rule ibx_check_in_place).
#pragma once

#include <cstdint>

#include "memory/ws.h"
#include "sysfns/ibeam/ibeam.h"

typedef void (*IbxFn)(int32_t number);

// A run of numbers served by one routine (null while it is not built).
struct IbxRow {
    int32_t first, last;
    IbxFn routine;
};
const int IBX_ROWS = 89;
extern const IbxRow IbxTable[IBX_ROWS];  // sorted, disjoint
// The row of a number, or null.
const IbxRow *ibx_row(int32_t number);

// ---- Helpers of the routines (ibeamx.cpp) ----

[[noreturn]] void ibx_error(uint32_t number, int32_t line);
// The block in a register, or null for an empty one (or a small code).
Word *ibx_arg(Word v);
// Whether v is the very shared scalar 0 or 1 (i = 0, 1) or ⍬ (i = 2).
bool ibx_is_shared(Word v, int i);
// 0 or 1 for a selector that must be absent (0), the shared 0 or the shared 1; DOMAIN ERROR
// otherwise.
int ibx_shared_selector(Word v, int32_t line);
// The value of a scalar selector of type int8 (or Boolean): RANK ERROR when not a scalar,
// DOMAIN ERROR for another type.
int32_t ibx_small_scalar(Word v, int32_t line);
// Rslt takes p (counted) and the shared scalar i.
void ibx_result(Word *p);
void ibx_shared_result(int i);
// A new int32 scalar holding v (never squeezed to a narrower type).
Word *ibx_int32_scalar(int32_t v);
// Whether an element type is Boolean, int8, int16 or int32.
bool ibx_int_type(int type);
// The smallest and largest item of an int8, int16 or int32 array with n > 0 items.
void ibx_int_range(const Word *a, int64_t *lo, int64_t *hi);
// Item i of an int8, int16 or int32 array.
int64_t ibx_int_at(const Word *a, Word i);
// A new array of type and shape (rank words of shape), count items; LIMIT ERROR when the count
// overflows.
Word *ibx_alloc_shaped(int type, int rank, const Word *shape);
// The Boolean vector in v: DOMAIN ERROR when not Boolean, RANK ERROR when not a vector.
Word *ibx_bool_vector(Word v, int32_t line);
// The simple array in v, or null when v is not one.
Word *ibx_simple(Word v);
// Whether a is a simple numeric array.
bool ibx_numeric(const Word *a);
// The data of the array a as bytes (Boolean bits packed in them, or characters) or as int32s.
inline uint8_t *ibx_bytes(Word *a) { return reinterpret_cast<uint8_t *>(ws_array_data(a)); }
inline int32_t *ibx_int32s(Word *a) { return reinterpret_cast<int32_t *>(ws_array_data(a)); }
// The block in v may change in place only when no one else can see it: a count of at most 2
// (the register and one name or temporary), not an interned constant, not a system
// variable's value, not mapped from a file. DOMAIN ERROR otherwise.
void ibx_check_in_place(Word v, int32_t line);
// The work register, where a routine keeps its scratch table; the routine empties it before
// it returns, and ibx_error empties it before raising.
Word &ibx_work();
// A new scratch array in the work register (whatever it held is released first).
Word *ibx_scratch(int type, Word count);
void ibx_scratch_release();
// Shortens the first axis of the result in Rslt (rank 1 or more) to n, its tail back to the
// workspace.
void ibx_shorten_result(Word n);

// ---- The kernels, by subject ----

// Cell selection and enclosing (ibeamx_cells.cpp).
void ibx_from_major_cells(int32_t n);        // 9003, 9008
void ibx_from_last_axis(int32_t n);          // 9005, 9009
void ibx_bracket_first_axis(int32_t n);      // 9019
void ibx_enclose_trailing(int32_t n);        // 9078
// Boolean vectors (ibeamx_bool.cpp).
void ibx_bitfield_copy(int32_t n);           // 9004
void ibx_first_bit(int32_t n);               // 9006 words, 9007 bytes
void ibx_bool_not(int32_t n);                // 9013
void ibx_bool_running_count(int32_t n);      // 9014
void ibx_bit_member(int32_t n);              // 9027
void ibx_bool_set_at(int32_t n);             // 9028
void ibx_int8_to_bool(int32_t n);            // 9033
// Row-match inner products (ibeamx_rows.cpp).
void ibx_row_match(int32_t n);               // 9001 direct, 9002
void ibx_int32_product(int32_t n);           // 9065-9068
// Word images of items (ibeamx_words.cpp).
void ibx_tag_words(int32_t n);               // 9010
void ibx_untag_words(int32_t n);             // 9011
void ibx_million_doubles(int32_t n);         // 9012
// Boolean indexing and assignment (ibeamx_index.cpp).
void ibx_bool_index(int32_t n);              // 9035-9038
void ibx_bool_assign_bytemap(int32_t n);     // 9070, 9071
void ibx_bool_assign_checked(int32_t n);     // 9072, 9073
void ibx_bool_count_selected(int32_t n);     // 9076, 9077
void ibx_bool_assign_unchecked(int32_t n);   // 9080-9085
// Membership, index-of and unique (ibeamx_member.cpp).
void ibx_sorted_index_of(int32_t n);         // 9018
void ibx_unique_small(int32_t n);            // 9034
void ibx_key_distinct_counts(int32_t n);     // 9053 byte map, 9054 bit map
void ibx_hash_family(int32_t n);             // 9062
void ibx_member_direct(int32_t n);           // 9104
void ibx_without_scalar(int32_t n);          // 9114
void ibx_member_lazy_hash(int32_t n);        // 9115
void ibx_unique_mask(int32_t n);             // 9116
// Minimum, maximum and sums (ibeamx_minmax.cpp).
void ibx_block_sums(int32_t n);              // 9045
void ibx_min_max_variants(int32_t n);        // 9057
void ibx_max_or_bits(int32_t n);             // 9058
void ibx_min_small(int32_t n);               // 9059
void ibx_min_int8(int32_t n);                // 9060
void ibx_masked_sum_int8(int32_t n);         // 9079
void ibx_min_max(int32_t n);                 // 9090
void ibx_count_equal(int32_t n);             // 9120-9125 by index, 9130-9135 by pointer
// The item count above which 9060 takes its 16-byte loop: 15 with SSE4.1, else never; set at
// start-up (ibx_min_int8_threshold_init) from the processor feature words.
extern uint64_t MinInt8WideThreshold;
void ibx_min_int8_threshold_init();
// Counting kernels (ibeamx_count.cpp).
void ibx_index_counts(int32_t n);            // 9032
void ibx_counting_sort(int32_t n);           // 9086
void ibx_counting_grade(int32_t n);          // 9087
void ibx_histogram_int8(int32_t n);          // 9112
void ibx_rebuild_from_histogram(int32_t n);  // 9113
// Selection (ibeamx_select.cpp).
void ibx_interleave(int32_t n);              // 9022
void ibx_index_tuples(int32_t n);            // 9041
void ibx_scale_bool(int32_t n);              // 9043
void ibx_windows(int32_t n);                 // 9049
void ibx_select_cells(int32_t n);            // 9100 checked, 9101 prechecked, 9102
// Fills, copies and reshapes (ibeamx_fill.cpp).
void ibx_copy_bytes(int32_t n);              // 9040
void ibx_double_int32(int32_t n);            // 9048
void ibx_pattern_fill(int32_t n);            // 9064
void ibx_reshape_scalar(int32_t n);          // 9074
void ibx_reshape_byte(int32_t n);            // 9075
// Masks and mixed types (ibeamx_mask.cpp).
void ibx_mask_multiply(int32_t n);           // 9056
void ibx_max_mixed(int32_t n);               // 9501
void ibx_add_bool(int32_t n);                // 9502
void ibx_mul_bool(int32_t n);                // 9503
// Inspection and representation (ibeamx_repr.cpp).
void ibx_squeeze(int32_t n);                 // 9042
void ibx_item_types(int32_t n);              // 9052
void ibx_check_first_axis_join(int32_t n);   // 9061
void ibx_match_simple(int32_t n);            // 9069
void ibx_switch_flag(int32_t n);             // 9191
// Integer search, count and reorder (ibeamx_int.cpp).
void ibx_member_int16(int32_t n);            // 9015
void ibx_reverse_bytes(int32_t n);           // 9016
void ibx_index_of_small(int32_t n);          // 9029-9031
void ibx_count_at_least_first(int32_t n);    // 9017
void ibx_count_less(int32_t n);              // 9020 wide, 9021 pairs
void ibx_transpose_matrix(int32_t n);        // 9023
void ibx_self_index_direct(int32_t n);       // 9110
void ibx_hash_table_image(int32_t n);        // 9111
// Fixed-order floating-point sums (ibeamx_sums.cpp).
void ibx_sum_doubles(int32_t n);             // 9024
void ibx_running_sum_doubles(int32_t n);     // 9025
void ibx_matrix_product_doubles(int32_t n);  // 9026

// Lines of the errors raised from "ibeamx" (the dispatcher's own are in ibeam.h).
enum IbxLine {
    IBXL_NO_LEFT = 301, IBXL_LEFT = 302, IBXL_RIGHT = 303, IBXL_LENGTH = 304, IBXL_INDEX = 305,
    IBXL_LIMIT = 306, IBXL_NONCE = 307, IBXL_SELECTOR = 308, IBXL_FP = 309, IBXL_IN_PLACE = 310,
    IBXL_FULL = 311,
};
