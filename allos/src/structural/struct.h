// Structural primitives: shape, reshape, tally, the index generator, ravel, table and catenate
// (shape.cpp); bracket indexing, enclose and first (bracket_index.cpp); squad, pick, mix, split and
// the axis forms (mix_split.cpp); take and drop (take_drop.cpp); the axis readers (axis.cpp). Like
// every handler they take no parameters: they read Larg, may consume Rarg (its block may move
// into Rslt) and leave their result in Rslt.
#pragma once

#include <cstdint>

#include "memory/acc.h"
#include "memory/ws.h"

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
    STRUCT_LINE_WHERE_ARG = 501,      // ⍸ of a count that is not a non-negative integer
    STRUCT_LINE_INTERVAL_RANK = 502,  // interval index: a scalar left argument, too few axes
    STRUCT_LINE_INTERVAL_LENGTH = 503,  // interval index: cells of other lengths
    STRUCT_LINE_INTERVAL_ORDER = 504,   // interval index: a left argument out of order
};
constexpr char CAT_SOURCE[] = "catenate";
enum CatLine {
    CAT_LINE_ARG = 401,          // an argument that is neither an array nor a reference
    CAT_LINE_AXIS = 405,         // a fractional axis out of range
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
    ENCLOSE_LINE_REPEATED = 601,    // enclose with a repeated axis
    ENCLOSE_LINE_LIMIT = 602,       // mix above rank 15
    ENCLOSE_LINE_FIRST_AXIS = 603,  // first with an axis
    ENCLOSE_LINE_MIX_AXIS = 604,    // mix with axes that do not fit the items
    ENCLOSE_LINE_MIXED = 1537,      // a prototype holding instances, fixup mode 0
};
constexpr char PICK_SOURCE[] = "pick";
enum PickLine {
    PICK_LINE_LEFT_RANK = 901,    // a left argument of rank above 1
    PICK_LINE_KIND = 902,         // an index that is not a simple scalar or vector
    PICK_LINE_RANK = 903,         // an index of the wrong length for its level
    PICK_LINE_RANGE = 904,        // an index outside its level
    PICK_LINE_SELECTIVE = 905,    // a selective-assignment target: comes with its records
    SQUAD_LINE_LEFT_RANK = 911,   // squad: a left argument of rank above 1
    SQUAD_LINE_LENGTH = 912,      // squad: more indices than axes
    SQUAD_LINE_REPEATED = 913,    // squad: an axis given twice
    SPLIT_LINE_ARG = 921,         // split, enclose or mix of something that is no array
    RAVEL_LINE_AXIS = 931,        // ravel: axes not consecutive, or a fraction out of range
    RAVEL_LINE_LIMIT = 932,       // ravel: a new axis above rank 15
};
constexpr char TD_SOURCE[] = "takedrop";
enum TakeDropLine {
    TD_LINE_LEFT_KIND = 701,  // amounts that are not a simple array
    TD_LINE_LEFT_RANK = 702,  // amounts of rank above 1
    TD_LINE_LIMIT = 703,      // more than 15 amounts, or a count beyond 64 bits
    TD_LINE_RANK = 704,       // more amounts than the right argument has axes
    TD_LINE_AXIS_LENGTH = 705,    // a count of axes other than the number of amounts
    TD_LINE_AXIS_REPEATED = 706,  // an axis given twice
    TD_LINE_RIGHT_KIND = 707,     // a right argument that is neither an array nor a reference
    TD_LINE_SELECTIVE = 708,      // a selective-assignment target: comes with its records
};
constexpr char ENCODE_SOURCE[] = "encode";
enum EncodeLine {
    ENCODE_LINE_ARG = 1001,     // an argument that is not an array of numbers
    ENCODE_LINE_LENGTH = 1002,  // decode: X's last axis and Y's first differ
    ENCODE_LINE_RANK = 1003,    // a result above rank 15
};
// One piece of a partition: its first item along the axis and the item after its last.
struct PartPiece {
    Word start, end;
};
// Rslt ← the vector of the n pieces of Rarg along axis k (partition.cpp), each keeping Rarg's
// rank with the piece's length on the axis; no piece gives an empty vector whose prototype is
// the enclosed empty piece.
void part_build(const PartPiece *pieces, Word n, int k);

constexpr char PART_SOURCE[] = "partition";
enum PartLine {
    PART_LINE_LEFT = 1101,   // the left argument: kind, values, rank or length
    PART_LINE_RIGHT = 1102,  // a scalar or non-array right argument
};
constexpr char AXIS_LIST_SOURCE[] = "op";
constexpr char AXIS_SOURCE[] = "axis";
enum AxisLine {
    AXIS_LINE_LIST_RANK = 1400,    // an axis list of rank above 1
    AXIS_LINE_LIST_LENGTH = 1401,  // more than 15 axes
    AXIS_LINE_LIST_RANGE = 1409,   // an axis outside 0 … limit−1
    AXIS_LINE_RANK = 801,          // a single axis of rank above 1
    AXIS_LINE_LENGTH = 802,        // a single axis of other than one item
    AXIS_LINE_RANGE = 803,         // a single axis outside the rank
};
const int STRUCT_MAX_RANK = 15;
const int DETAIL_INVALID_AXIS = 43;  // "Invalid axis"
const int DETAIL_RANK_LIMIT = 46;  // "Rank of resultant array would exceed maximum permitted"
const int DETAIL_REPEATED_AXIS = 39;  // "Repeated axis"

// Axis readers (axis.cpp). Each clears the axis register once it has accepted the axis.
// Whether the axis register holds an axis.
bool axis_given();
// Reads the axis register as a list of at most 15 axes into out, each minus ⎕IO and below
// limit; answers their number. RANK ERROR for a list of rank above 1 or an axis out of range,
// LENGTH ERROR for more than 15 axes (all detail 43); a fractional or character axis is the
// accessor's DOMAIN ERROR. Repeats are the caller's business.
int axis_list_read(int32_t *out, uint32_t limit);
// The one axis of a primitive, 0-based: without an axis the last axis (0 for a scalar) when
// last is 1, else 0; with one, its value minus ⎕IO in 0 … rank−1. RANK ERROR for an axis of
// rank above 1, LENGTH ERROR for other than one item, INDEX ERROR out of range (detail 43).
// rank −1 stands for Rarg's rank (0 for a non-array).
int axis_from_register(int last, int rank = -1);
// Whether x lies within the fixed tolerance of the integer nearest to it (ties to even).
bool axis_near_integer(double x);
// When the axis register holds one number that is not a near-integer: *x ← it, the register
// cleared, true. Otherwise false and the register as it was.
bool axis_fraction(double *x);
// The hardware bit deposit (PDEP): the low bits of value at the 1 bits of mask, in order.
// Callers test the BMI2 bit of the processor feature words first.
uint64_t bit_pdep64(uint64_t value, uint64_t mask);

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
// ⍸: where (monadic) and interval index (dyadic).
void prim_where();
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
// The n items of the simple array a to d as items of the type (size bytes each; a character
// type as wide as a's or wider): copied, or characters widened, as catenate joins them.
void cat_copy_items(uint8_t *d, const Word *a, Word n, int type, size_t size);
// Monadic ⍪: the table; an unshared array of rank 3 or more is rewritten in place.
void prim_table();

// Bracket indexing (bracket_index.cpp). Larg is the array, Rarg the first axis's index (0 when
// elided); the index-list frames above the bracket's ContextFrame hold the others, from the
// top down. Rslt ← the items at the indices, shaped by the index shapes joined; the core may
// consume Rarg. The handler and the step then pop the bracket's frames and resume the main
// loop with the result as the value to the left; they do not return.
void bracket_index_core();
// Whether the bracket being indexed is the target of a modified assignment: the nearest index
// ContextFrame's saved function is a derived function of ← or the ",←" idiom. Reads the frames
// only; false when a dotted name's frame of another length, or the list's end, comes first.
bool index_under_modified_assign();
// Choose and reach indexing (A[I] with one nested index I): whether the bracket's index is
// one (frames: the index lists above the first), and the paths of its items: a nested array
// shaped as I, each item an int64 vector of the 1-based ravel positions it passes, one per
// level. An item as long as the rank of A chooses one item of A; any other item reaches, each
// of its own items choosing within the item chosen so far. Consumes nothing.
bool index_is_choose(int frames, Word ix);
Word index_item_paths(Word v, Word ix);
void prim_bracket_index();
[[noreturn]] void prim_bracket_index_step(int mode);
// The index of position k of the pending bracket (0 where elided): Rarg for the first, else
// the k-th index-list frame from the top.
Word bracket_index_value(int k);
// The pending bracket's index count: one, and one more per index frame below the top.
int bracket_index_count();
// The bracket's result in Rslt, its frames gone and its ContextFrame popped: the result goes on
// as the value left of what the bracket interrupted (stranding with a value waiting on its
// right). Does not return.
[[noreturn]] void bracket_result_continue();
// Goes on with indexing after a function an indexer called has returned: Larg the index, Rarg
// the array. Mode 0 is squad (its result continues as an application's); any other mode goes
// on as the bracket step of that mode. Does not return.
const int INDEX_MODE_SQUAD = 0;
[[noreturn]] void index_continue(int mode);
// Monadic ⊂ (without an axis): a nested scalar holding Rarg; a simple scalar is itself.
void prim_enclose();
// First: item 0 of Rarg, or its fill item when empty; a scalar is itself.
void prim_first();
// First as a primitive's entry: Rarg's deferred values resolved (mask 9), SYNTAX ERROR when an
// axis is given, then prim_first.
void prim_first_entry();
// Monadic ⊃ and ↑: first or mix as ⎕ML chooses (⊃ is first below 2, ↑ from 2 on).
void prim_first_or_mix();
void prim_mix_or_first();
// ⎕ML as an integer (1 when it cannot be read as one).
int64_t quad_ml();

// Bracket indexing and squad: Rslt ← the array in *array_slot indexed along each of its axes
// by fetch(k) (0 for an elided axis); count must equal the array's rank. fetch answers values
// afresh, since index arrays move with compaction. Rarg may be consumed.
void index_core(Word *array_slot, int count, Word (*fetch)(int k));
// Indexing by a routine instead of an array (the indexers of external objects): callback is
// called once per combination of the count indices fetch answers (the first index varying
// slowest) with the slot of that combination's index list, a nested vector of count items,
// each a scalar (or the item of a nested index); its counted results are assembled in the shape
// of the indices joined, simplified where every result is a simple scalar. An omitted index
// (fetch answers 0) is DOMAIN ERROR unless allow_omitted is set: then it adds no axis and the
// list holds 0 for that item. Answers the result, counted.
typedef Word (*IndexComboFn)(Word *list, int count, void *context);
Word index_for_each_combination(IndexComboFn callback, void *context, int allow_omitted, int count,
                                Word (*fetch)(int k));
// The gather kernels of indexing: z[zi + j] ← s[base + offs[j]] for j < n, one per item width.
// The bit kernel needs a cleared destination; the pointer kernel counts what it stores.
typedef void (*IndexKernel)(uint8_t *z, const uint8_t *s, Word zi, Word base, const Word *offs,
                            Word n);
enum IndexKernelWidth { IK_BIT, IK_1, IK_2, IK_4, IK_8, IK_POINTER, IK_16, IK_COUNT };
extern const IndexKernel IndexKernelTable[IK_COUNT];
IndexKernel index_kernel(int type);  // the kernel of an element type
// The least and greatest of the n items at data of an index of type int8 … int64 into *lo and
// *hi; false (nothing read) for any other type or for no items.
bool index_bounds(int type, const void *data, Word n, int64_t *lo, int64_t *hi);

// ---- Prototypes, squad, pick, mix, split, axis forms (mix_split.cpp) ----

// The prototype of the value v as a counted reference: 0 or blank for each simple item, the
// structure of a nested array kept; a reference is its own prototype (until the object layer
// gives classes theirs).
Word make_prototype_of(Word v);
// Rslt ← the prototype of Rarg (0 or blank for a simple array, the first item's prototype for
// a nested one, the stored prototype of an empty one, a reference itself). Answers 1 when it
// holds instances (never, until the object layer arrives).
int make_prototype();
// Rarg ← its prototype, Rslt ← the prototype enclosed. Answers make_prototype's byte.
int fill_prototype();
// Wreg ← the fill item of Rarg (its prototype enclosed; the old Wreg released); Rarg stays.
// Answers fill_prototype's byte.
int fill_prototype_park();
// Nothing when flag is 0; otherwise mode 0 is NONCE ERROR, mode 2 turns the instance
// prototypes placed as fills in Rslt into prototype instances (oo_fill_instances: a
// constructor that runs resumes the main loop with the application finished).
void empty_proto_fixup(int flag, int mode);
// Monadic ↑ (⎕ML below 2) and ⊃ (from 2): the items padded to a common shape with their own
// fill items; an axis in the register places the items' axes. mode goes to empty_proto_fixup.
void prim_mix(int mode);
// Mix for the common case (I-beam 9063): Rarg's items are simple arrays of one rank (at least
// 1) that agree after their first axis and whose types combine; shorter ones are padded along
// the first axis. Rslt ← the mix and answers 1 (Rarg consumed), or answers 0 and changes
// nothing.
int mix_fast_path();
// Monadic ↓: the vectors along the last axis, or the axis in the register.
void prim_split();
// ⊂[k]: the sub-arrays along the axes in the register, enclosed.
void enclose_axis();
// Monadic ⊆: ⊂ of a simple array that is not a scalar, else the argument.
void prim_nest();
// Dyadic ⌷ (squad): Larg's items index Rarg's leading axes, or the axes in the register.
void prim_squad();
void squad_index(int mode);
// Monadic ⌷: Rarg.
void prim_squad_monadic();
// Dyadic ⊃ (pick): each item of Larg picks one level deeper into Rarg.
void prim_pick();
// ≢¨: 1 for a non-array, ones of the shape for a simple array, each item's tally else.
void prim_tally_each();
// Each of rows rows of row_bytes bytes at left compared, from byte start on, with the same
// bytes of other: its single row when fixed is 1, else its row i; bit i of the packed result
// (MSB first, whole bytes written) is 1 when they are equal.
void rows_compare_bytes(int64_t rows, int64_t row_bytes, int64_t start, int fixed,
                        const uint8_t *left, const uint8_t *other, uint8_t *result);
// Ravel with the axis in the axis register: a fraction or ⍬ inserts an axis of length 1,
// integral axes (consecutive, ascending) are joined into one.
void ravel_axis();

// ---- Replicate, compress and expand (replicate.cpp) ----

// Rslt ← Larg replicating (expand 0) or expanding (expand 1) Rarg along axis (0-based; a
// negative axis takes the axis register, else the last axis when last is 1, the first when 0).
// proto_mode goes to empty_proto_fixup. Larg and Rarg are not released; Rarg may move into
// Rslt (identity, compress in place) and Larg may be replaced.
void prim_replicate(int axis, int last, int expand, int proto_mode);
// Dyadic / ⌿ \ ⍀.
void prim_replicate_last();
void prim_replicate_first();
void prim_expand();
void prim_expand_first();

// ---- Encode and decode (encode.cpp) ----

// Dyadic ⊥: X⊥Y, X's last axis against Y's first, of shape (¯1↓⍴X),1↓⍴Y.
void prim_decode();
// Dyadic ⊤: X⊤Y, every item of Y in the radices of each vector along X's first axis, of shape
// (⍴X),⍴Y.
void prim_encode();

// ---- Partition (partition.cpp) ----

// Dyadic ⊂: partitioned enclose under ⎕ML below 3, partition from 3.
void prim_leftshoe_dyadic();
// X⊂Y: a piece of Y along the axis starts at each 1 of the Boolean X and runs to the next one.
void prim_partitioned_enclose();
// X⊆Y: a piece starts where an item of X is greater than the one before; items under 0 go.
void prim_partition();
// Copies n items of src's array from item at on into dst (whose cursor moves on), converted
// to dst's element type by BulkCopyTable.
void index_copy_run(Accessor *dst, Accessor *src, Word at, Word n);
// The items of the simple numeric array v as 64-bit integers into out (the reader's DOMAIN
// ERROR for one that is not a near-integer); v is held in a local root of its own meanwhile.
void index_read_ints(Word v, int64_t *out);

// ---- Take and drop (take_drop.cpp) ----

// Dyadic ↑ and ↓: prim_take_drop(0, 2) and (1, 2).
void prim_take();
void prim_drop();
// Larg's amounts taken from (mode 0) or dropped off (mode 1) Rarg's leading axes, or the axes
// in the axis register; fixup goes to empty_proto_fixup.
void prim_take_drop(int mode, int fixup);
// The same along the axes first_axis, first_axis + 1, … (0-based, one per item of Larg; LENGTH
// ERROR past the last axis), as the axis [first_axis + ⎕IO + ⍳≢Larg] would give; first_axis −1
// reads the axis register as prim_take_drop does.
void prim_take_drop_from(int mode, int fixup, int first_axis);
// Cuts or pads Rarg (consumed) into Rslt: bit i of mask gives lengths[i] for result axis i,
// bit i of neg takes or drops from the end. ext: 0 the axes must exist; 1 only a scalar gains
// axes; 2 Rarg may gain leading axes of length 1 (mix). Answers 1 when the fill item came from
// a prototype holding instances.
int takedrop_core(int mode, uint32_t mask, const uint64_t *lengths, uint32_t neg, int ext);
// Replaces the Boolean Rarg, read as rows of width bits, by a vector of rows × new_width bits
// in which row r starts at bit r × new_width (the bits between are zero).
void takedrop_widen_bool_rows(Word rows, Word width, Word new_width);

// The copy program of take and drop: one record per axis from the first down to the innermost
// changed one, run by calling record 0's first and then its second routine.
struct TakeDropStep;
typedef void (*TakeDropFn)(TakeDropStep *s);
struct TakeDropStep {
    TakeDropFn first;
    TakeDropFn second;
    uint64_t count;  // items copied (innermost) or items of the axis worked through (outer)
    uint64_t skip;   // items passed over in the source, or fill items written
};
void takedrop_step_loop(TakeDropStep *s);         // count times the next record's two routines
void takedrop_step_copy(TakeDropStep *s);         // count items source → destination
void takedrop_step_fill(TakeDropStep *s);         // skip fill items at the destination
void takedrop_step_skip_source(TakeDropStep *s);  // the source cursor skip items on
void takedrop_step_skip_target(TakeDropStep *s);  // the destination cursor skip items on

// The Boolean row widener: rows of b data bits become rows of c = b + f bits, d rows per
// chunk. Written by takedrop_widen_plan, read by the widener and the software deposit.
struct RowWidenPlan {
    uint32_t row_bits;        // c, 1-64
    uint32_t rows_per_chunk;  // d
    uint32_t fill_bits;       // f
    uint64_t (*deposit)(uint64_t);
    uint64_t deposit_mask;    // of the hardware deposit
    uint32_t steps;           // k, of the software deposit
    uint64_t step_masks[6];
    uint32_t data_shift;      // f when the data come first in each row, else 0
};
extern RowWidenPlan takedrop_plan;
// The cursors of a running program: the argument, the result and the fill item.
extern Accessor takedrop_src, takedrop_dst, takedrop_fill;
// Plans rows of s->count data bits widened by s->skip fill bits (data first when s->first is
// the copy step); false when the widener cannot take them.
bool takedrop_widen_plan(const TakeDropStep *s);
// Widens s->count rows from the source cursor to the destination cursor under the plan.
void takedrop_widen_rows(TakeDropStep *s);
uint64_t takedrop_deposit_soft(uint64_t x);
