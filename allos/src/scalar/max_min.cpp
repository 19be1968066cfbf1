// Kernels of dyadic ⌈ and ⌊ on integers, doubles and decimals (on Booleans they are the
// Boolean or and and of compare.cpp).
//
// Plan:
//  - The result has the operand type: no overflow, no post-check, no tolerance, no pool.
//  - One element rule for every path and type: ⌈ takes the right item when the left one is
//    numerically smaller, ⌊ when it is larger, else the left item; so 0⌈¯0 is 0 and between
//    equal decimals the left item stands, exponent and all, whatever the length.
//  - Item loops read the accessors' item buffers; direct loops run the three shapes (both
//    step, one side a single item) upwards: the element rule alone decides every item.
//
// Routines: sf_max_… and sf_min_….
#include <type_traits>

#include "decimal/decimal.h"
#include "scalar/sf.h"
#include "scalar/sfkern.h"
#include "scalar/sfloop.h"

// The chosen item of l and r: the larger for ⌈ (MAX), the smaller for ⌊.
template <bool MAX, class T> static inline T pick(const T &l, const T &r) {
    if constexpr (std::is_same_v<T, decQuad>) {
        decQuad c;
        decQuadCompare(&c, &l, &r, dec_context());
        if (decQuadIsNaN(&c) || decQuadIsZero(&c)) return l;
        return decQuadIsSigned(&c) == MAX ? r : l;
    } else {
        return (MAX ? l < r : r < l) ? r : l;
    }
}

// n items through the accessors.
template <bool MAX, class T> static void pick_items(int64_t n) {
    sf_pair_items<T, T>(n, [](const T &l, const T &r) { return pick<MAX>(l, r); });
}

// The run SfLoopState describes.
template <bool MAX, class T> static void pick_direct() {
    sf_pair_direct<T, T>([](const T &l, const T &r) { return pick<MAX>(l, r); });
}

#define SF_PICK_ROUTINES(op, MAX)                                                              \
    void sf_##op##_i8_items(int64_t n) { pick_items<MAX, int8_t>(n); }                         \
    void sf_##op##_i8_direct() { pick_direct<MAX, int8_t>(); }                                 \
    void sf_##op##_i16_items(int64_t n) { pick_items<MAX, int16_t>(n); }                       \
    void sf_##op##_i16_direct() { pick_direct<MAX, int16_t>(); }                               \
    void sf_##op##_i32_items(int64_t n) { pick_items<MAX, int32_t>(n); }                       \
    void sf_##op##_i32_direct() { pick_direct<MAX, int32_t>(); }                               \
    void sf_##op##_f64_items(int64_t n) { pick_items<MAX, double>(n); }                        \
    void sf_##op##_f64_direct() { pick_direct<MAX, double>(); }                                \
    void sf_##op##_dec_items(int64_t n) { pick_items<MAX, decQuad>(n); }                       \
    void sf_##op##_dec_direct() { pick_direct<MAX, decQuad>(); }
SF_PICK_ROUTINES(max, true)
SF_PICK_ROUTINES(min, false)
#undef SF_PICK_ROUTINES
