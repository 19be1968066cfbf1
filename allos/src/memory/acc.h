// Accessors: an open array read or written item by item with element-type conversion.
//
// Reading: acc_open on a slot (a register or a LocalRoot) that holds an array, acc_set_target
// with the wanted target code, then one call of next per item, each leaving the converted item
// in item. A one-item source is converted once, by acc_set_target (which raises its conversion
// error), and an empty one yields its fill item; next then leaves that item in place, so a
// singleton extends against any length. The array must stay in its slot while it is read: the
// slot holds the reference, the slot's accessor word lets compaction move cursor and data.
//
// Writing: describe the result (elem_type, target_type = the type of the items handed over,
// rank, shape, count; often acc_open on an argument of the same shape, then the two types
// overridden), acc_new_result allocates it into an empty slot; then put each item into item
// and call next. Runs go through BulkCopyTable (n items from the source's cursor) and
// BulkFillTable (n copies of the source's item); an empty run never raises.
//
// Pointer items and counts: a pointer item a reader delivers is not counted for the accessor
// (a scalar made for it starts at count 0, a shared one keeps its count; the accessor's item is
// a root while target_type is ET_POINTER). Whoever stores it counts it: the ET_POINTER writer
// adds one reference per store, BulkFillTable n for n copies, and every scalar the writers and
// BulkCopyTable make belongs to the result.
//
// Errors: DOMAIN, NONCE and INDEX ERROR from the conversion rules (convert.cpp) carry the
// accessor's detail while a line runs (acc_error); a reader that raises has already moved past
// the offending item.
//
// Routines: the Accessor record, acc_open, acc_set_target, acc_new_result, fill items,
// pk_item_scalar, the scalars of the rules (acc_bool_scalar, acc_make_scalar, acc_blank_scalar),
// the error helpers (acc_error…). Declares the four conversion tables.
#pragma once

#include <array>
#include <atomic>
#include <cstdint>

#include "memory/ws.h"

struct Accessor;
typedef void (*AccNextFn)(Accessor *acc);

// Reading-only target codes beyond the fourteen element types; their item is 8 bytes.
const int ACC_NONNEG64 = 14;  // non-negative integer (lengths, counts)
const int ACC_SIGNED64 = 15;  // signed integer (amounts)
const int ACC_INDEX64 = 16;   // non-negative index
const int ACC_TARGETS = 17;

struct Accessor {
    alignas(16) unsigned char item[16];  // current item in the target type's representation
    uint8_t *cursor;                     // next item; for Boolean data the byte of the next bit
    uint8_t *data;                       // first item
    // The per-item routine. The interrupt handler may replace it from a signal handler, so it
    // is a lock-free atomic, read relaxed on every item.
    std::atomic<AccNextFn> next;
    int32_t target_type;  // reading: target code 0-16; writing: type of the items handed over
    int32_t elem_type;    // the array's element type
    int32_t rank;
    int32_t detail;       // detail code reported with a conversion error
    int64_t count;        // number of items
    uint8_t bit_mask;     // Boolean data: mask of the next bit, 0x80 first
    int64_t shape[15];
};
static_assert(std::atomic<AccNextFn>::is_always_lock_free, "accessor routine must be lock-free");

// The current item's first word, which holds a block pointer while the target is ET_POINTER.
inline int64_t *acc_item_slot(Accessor *acc) { return reinterpret_cast<int64_t *>(acc->item); }

// Calls the accessor's routine once, through the field (never a copy of it).
inline void acc_next(Accessor *acc) { acc->next.load(std::memory_order_relaxed)(acc); }

// The conversion tables (convert.cpp). Bulk converters take (result accessor, source
// accessor, n) and advance both.
typedef void (*AccBulkFn)(Accessor *dst, Accessor *src, int64_t n);
typedef std::array<std::array<AccNextFn, ACC_TARGETS>, ET_COUNT> AccReaderTable;
typedef std::array<std::array<AccNextFn, ET_COUNT>, ET_COUNT> AccWriterTable;
typedef std::array<std::array<AccBulkFn, ET_COUNT>, ET_COUNT> AccBulkTable;
extern const AccReaderTable ReaderTable;  // [source elem_type][target code]
extern const AccWriterTable WriterTable;  // [result elem_type][item type]
extern const AccBulkTable BulkCopyTable;  // [source elem_type][result elem_type]
extern const AccBulkTable BulkFillTable;  // [source target_type][result elem_type]

// Opening and reading. The slot is a register's or a LocalRoot's value word.
void acc_open(Accessor *acc, Word *slot, int32_t detail);
void acc_set_target(Accessor *acc, Word *slot, int32_t target, int32_t detail);
void acc_open_as(Accessor *acc, Word *slot, int32_t target);
void acc_open_as_detail(Accessor *acc, Word *slot, int32_t target, int32_t detail);
void acc_next_none(Accessor *acc);  // the routine that leaves the item as it is
// The reader opened on the slot is done: the slot no longer names it. A reader that lives in a
// routine's frame and returns while its slot still holds the array must close it, or the next
// compaction moves the cursor of an accessor that is gone (writing into the machine stack).
void acc_close(Word *slot);

// Allocates the described result into the empty slot (whose old value is not released),
// chooses the writer and answers the address of the first item.
uint8_t *acc_new_result(Accessor *acc, Word *slot);

// Stores in *out (without releasing what it held) a counted reference to item i of a as a
// scalar; a null a leaves *out alone.
void pk_item_scalar(Word *out, Word *a, int64_t i);

// Scalars for the conversion rules, each a counted reference: the shared Boolean scalar 0 or 1
// (a new one when the workspace has none); a new scalar of an element type holding an item in
// its accessor representation (a Boolean as the byte 0 or 1).
Word *acc_bool_scalar(int v);
Word *acc_make_scalar(int type, const void *item);
// The shared blank character scalar of the interned constants (RootTable slot 8, entry 7),
// not counted; 0 when the workspace has none.
Word acc_blank_scalar();

// Error helpers; the first three never return. acc_error passes the accessor's detail only
// while a line runs; the _if_any pair raise only for n != 0, so that an empty run succeeds.
[[noreturn]] void acc_error(uint32_t number, Accessor *acc);
[[noreturn]] void acc_domain_error(Accessor *acc);
[[noreturn]] void acc_nonce_error(Accessor *acc);
void acc_nonce_if_any(Accessor *dst, Accessor *src, int64_t n);
void acc_domain_if_any(Accessor *dst, Accessor *src, int64_t n);

// Source name and lines reported with accessor errors.
constexpr char ACC_SOURCE[] = "acc";
enum AccLine {
    ACC_LINE_ITEM = 1,      // a conversion rule refused an item
    ACC_LINE_OPEN = 2,      // acc_open: not an array
    ACC_LINE_INDIRECT = 3,  // acc_open: an indirect value that cannot be resolved
    ACC_LINE_PICK = 4,      // pk_item_scalar: index outside the items
    ACC_LINE_RATIONAL = 5,  // pk_item_scalar: a rational item
};
