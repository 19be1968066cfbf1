// Range scans of integer and character vectors: one template over the item type.
//
// Plan: the first item (odd n) or the first two ordered (even n) start the minimum and the
// maximum; the rest goes in pairs, the two items of a pair compared with each other first and
// then only the smaller against the minimum and the larger against the maximum (1.5 comparisons
// per item). Blocks of 100 items bound the work wasted on a range that is too wide: the range
// is checked after each block and at the end. Every difference is taken in 64 bits, where the
// true difference of any two items of these types fits.
#include "structural/range_scan.h"

#include <cstdint>

template <typename T, bool MIN_IN_INT32>
static int range_scan(int64_t n, const T *x, int64_t *out_min, uint64_t *out_slots, uint64_t limit) {
    if (n <= 0) return 0;
    T lo, hi;
    int64_t i;
    if (n & 1) {
        lo = hi = x[0];
        i = 1;
    } else {
        lo = x[0] < x[1] ? x[0] : x[1];
        hi = x[0] < x[1] ? x[1] : x[0];
        i = 2;
    }
    auto too_wide = [&] {
        uint64_t range = (uint64_t)(int64_t)hi - (uint64_t)(int64_t)lo;
        return range >= limit || (MIN_IN_INT32 && ((int64_t)lo < INT32_MIN || (int64_t)lo > INT32_MAX));
    };
    const int64_t BLOCK = 100;
    while (i < n) {
        int64_t end = n - i > BLOCK ? i + BLOCK : n;
        for (; i < end; i += 2) {
            T a = x[i], b = x[i + 1];
            if (b < a) {
                T t = a;
                a = b;
                b = t;
            }
            if (a < lo) lo = a;
            if (b > hi) hi = b;
        }
        if (too_wide()) return 0;
    }
    if (too_wide()) return 0;
    *out_min = (int64_t)lo;
    *out_slots = (uint64_t)(int64_t)hi - (uint64_t)(int64_t)lo + 1;
    return 1;
}

int range_scan_i16(int64_t n, const int16_t *items, int64_t *min, uint64_t *slots, uint64_t limit) {
    return range_scan<int16_t, false>(n, items, min, slots, limit);
}
int range_scan_u16(int64_t n, const uint16_t *items, int64_t *min, uint64_t *slots, uint64_t limit) {
    return range_scan<uint16_t, false>(n, items, min, slots, limit);
}
int range_scan_i32(int64_t n, const int32_t *items, int64_t *min, uint64_t *slots, uint64_t limit) {
    return range_scan<int32_t, false>(n, items, min, slots, limit);
}
int range_scan_u32(int64_t n, const uint32_t *items, int64_t *min, uint64_t *slots, uint64_t limit) {
    return range_scan<uint32_t, false>(n, items, min, slots, limit);
}
int range_scan_i64(int64_t n, const int64_t *items, int64_t *min, uint64_t *slots, uint64_t limit) {
    return range_scan<int64_t, true>(n, items, min, slots, limit);
}
