// Vector minimum and maximum of integer runs.
//
// Plan: one fold over 16-byte vectors (generic vector types, so the compiler picks the lane-wise
// minimum and maximum instructions of each routine's target) serves every routine:
//  - the first 16 bytes are read unaligned and seed the running vectors; then every whole
//    aligned 16-byte block after the first boundary; then, when items remain, the last 16 bytes
//    of the run (overlaps do not change a minimum or a maximum); then the lanes are folded;
//  - the routines whose lane operation exists on every x86-64 processor (unsigned bytes, signed
//    16-bit lanes) are built for the baseline; signed bytes, unsigned 16-bit lanes and 32-bit
//    lanes are built for SSE4.1 and run only when the processor feature words say so;
//  - the sign-biased byte forms flip the top bit of every byte, fold unsigned and flip back,
//    for processors without the signed byte minimum.
// Data whose start is not a multiple of the item size (never an array's data) is read with
// unaligned loads throughout. Callers guarantee at least 16 bytes.
#include "kernels/vecminmax.h"

#include <cstring>

typedef uint8_t VU8 __attribute__((vector_size(16)));
typedef int8_t VI8 __attribute__((vector_size(16)));
typedef int16_t VI16 __attribute__((vector_size(16)));
typedef uint16_t VU16 __attribute__((vector_size(16)));
typedef int32_t VI32 __attribute__((vector_size(16)));
typedef uint32_t VU32 __attribute__((vector_size(16)));

template <class V> static inline __attribute__((always_inline)) V load16(const uint8_t *p) {
    V v;
    memcpy(&v, p, 16);
    return v;
}

// Folds n items of T (n × size ≥ 16 bytes) into lo and hi, as asked by MIN and MAX. FLIP is
// exclusive-ored into every byte as it is read (the sign bias of the byte forms).
template <class T, class V, bool MIN, bool MAX, uint8_t FLIP = 0>
static inline __attribute__((always_inline)) void fold(const T *data, int64_t n, T *lo, T *hi) {
    const V flip = (V)(VU8{} + FLIP);
    const uint8_t *p = reinterpret_cast<const uint8_t *>(data);
    const uint8_t *end = p + n * (int64_t)sizeof(T);
    V first = load16<V>(p) ^ flip;
    V mn = first, mx = first;
    const uint8_t *q = reinterpret_cast<const uint8_t *>(((uintptr_t)p + 16) & ~(uintptr_t)15);
    if ((uintptr_t)p % sizeof(T)) q = p + 16;  // items straddle the boundaries: stay unaligned
    for (; q + 16 <= end; q += 16) {
        V v = (((uintptr_t)q & 15) ? load16<V>(q) : *reinterpret_cast<const V *>(q)) ^ flip;
        if (MIN) mn = v < mn ? v : mn;
        if (MAX) mx = v > mx ? v : mx;
    }
    if (q < end) {
        V v = load16<V>(end - 16) ^ flip;
        if (MIN) mn = v < mn ? v : mn;
        if (MAX) mx = v > mx ? v : mx;
    }
    const int lanes = 16 / (int)sizeof(T);
    T a[16 / sizeof(T)], b[16 / sizeof(T)];
    memcpy(a, &mn, 16);
    memcpy(b, &mx, 16);
    T l = a[0], h = b[0];
    for (int i = 1; i < lanes; i++) {
        if (a[i] < l) l = a[i];
        if (b[i] > h) h = b[i];
    }
    if (lo) *lo = l;
    if (hi) *hi = h;
}

// ---- One direction ----

__attribute__((target("sse4.1"))) int vec_min_i8(const int8_t *data, int64_t n) {
    int8_t m;
    fold<int8_t, VI8, true, false>(data, n, &m, nullptr);
    return m;
}

__attribute__((target("sse4.1"))) int vec_max_i8(const int8_t *data, int64_t n) {
    int8_t m;
    fold<int8_t, VI8, false, true>(data, n, nullptr, &m);
    return m;
}

int vec_min_i8_biased(const int8_t *data, int64_t n) {
    uint8_t m;
    fold<uint8_t, VU8, true, false, 0x80>(reinterpret_cast<const uint8_t *>(data), n, &m, nullptr);
    return (int8_t)(m ^ 0x80);
}

int vec_max_i8_biased(const int8_t *data, int64_t n) {
    uint8_t m;
    fold<uint8_t, VU8, false, true, 0x80>(reinterpret_cast<const uint8_t *>(data), n, nullptr, &m);
    return (int8_t)(m ^ 0x80);
}

int vec_min_i16(const int16_t *data, int64_t n) {
    int16_t m;
    fold<int16_t, VI16, true, false>(data, n, &m, nullptr);
    return m;
}

int vec_max_i16(const int16_t *data, int64_t n) {
    int16_t m;
    fold<int16_t, VI16, false, true>(data, n, nullptr, &m);
    return m;
}

__attribute__((target("sse4.1"))) int vec_min_i32(const int32_t *data, int64_t n) {
    int32_t m;
    fold<int32_t, VI32, true, false>(data, n, &m, nullptr);
    return m;
}

__attribute__((target("sse4.1"))) int vec_max_i32(const int32_t *data, int64_t n) {
    int32_t m;
    fold<int32_t, VI32, false, true>(data, n, nullptr, &m);
    return m;
}

// ---- Both directions ----

template <class T, class V>
static inline __attribute__((always_inline)) void both(int64_t n, const void *data, void *min, void *max) {
    fold<T, V, true, true>(static_cast<const T *>(data), n, static_cast<T *>(min), static_cast<T *>(max));
}

void simd_minmax_u8(int64_t n, const void *d, void *lo, void *hi) { both<uint8_t, VU8>(n, d, lo, hi); }
void simd_minmax_i16(int64_t n, const void *d, void *lo, void *hi) { both<int16_t, VI16>(n, d, lo, hi); }

__attribute__((target("sse4.1"))) void simd_minmax_i8(int64_t n, const void *d, void *lo, void *hi) {
    both<int8_t, VI8>(n, d, lo, hi);
}
__attribute__((target("sse4.1"))) void simd_minmax_u16(int64_t n, const void *d, void *lo, void *hi) {
    both<uint16_t, VU16>(n, d, lo, hi);
}
__attribute__((target("sse4.1"))) void simd_minmax_i32(int64_t n, const void *d, void *lo, void *hi) {
    both<int32_t, VI32>(n, d, lo, hi);
}
__attribute__((target("sse4.1"))) void simd_minmax_u32(int64_t n, const void *d, void *lo, void *hi) {
    both<uint32_t, VU32>(n, d, lo, hi);
}
