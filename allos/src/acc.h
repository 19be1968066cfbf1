// Accessors: an open array read or written item by item with element-type conversion.
// The reader, writer and bulk tables arrive with the conversion rules; this is the record.
#pragma once

#include <atomic>
#include <cstdint>

struct Accessor;
typedef void (*AccNextFn)(Accessor *acc);

// Reading-only target codes beyond the fourteen element types; their item is 8 bytes.
const int ACC_NONNEG64 = 14;  // non-negative integer (lengths, counts)
const int ACC_SIGNED64 = 15;  // signed integer (amounts)
const int ACC_INDEX64 = 16;   // non-negative index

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
