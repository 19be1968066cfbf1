// Range scans (range_scan_): the minimum and the value range of an integer or character vector,
// for the set primitives' value-range probe, which chooses a table indexed by value when the
// range is small.
//
// Routines: range_scan_i16, range_scan_u16, range_scan_i32, range_scan_u32, range_scan_i64 (read in
// pairs, checked every 100 items).
#pragma once

#include <cstdint>

// Each takes n items and answers 1, with the minimum and the slot count (maximum − minimum + 1)
// stored, when maximum − minimum is below limit; else 0 with nothing stored. The items are read
// in pairs and the range checked after every 100 items, so at most one block is read past the
// point where the range reached the limit. The int64 form also fails when the minimum lies
// outside the signed 32-bit range. Zero items read nothing and answer 0.
int range_scan_i16(int64_t n, const int16_t *items, int64_t *min, uint64_t *slots, uint64_t limit);
int range_scan_u16(int64_t n, const uint16_t *items, int64_t *min, uint64_t *slots, uint64_t limit);
int range_scan_i32(int64_t n, const int32_t *items, int64_t *min, uint64_t *slots, uint64_t limit);
int range_scan_u32(int64_t n, const uint32_t *items, int64_t *min, uint64_t *slots, uint64_t limit);
int range_scan_i64(int64_t n, const int64_t *items, int64_t *min, uint64_t *slots, uint64_t limit);
