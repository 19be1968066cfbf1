// Minimum and maximum scans.
//
// Plan:
//  - minmax_scan: fewer than 16 items, doubles, or a type whose vector kernel needs SSE4.1 on a
//    processor without it (int8, char16, int32, char32): one plain pass keeping the running
//    extremes from the first item. Otherwise the two-way vector kernel of the type
//    (win/kernels/vecminmax): classic characters and char8 as unsigned bytes, int16 always.
//  - The single-direction routines take their vector kernel above the item counts of
//    vector_thresholds(): int8 by the signed byte minimum or maximum with SSE4.1, else on
//    sign-biased bytes; int16 always; int32 only with SSE4.1; doubles by a two-lane fold. Every vector path
//    has a plain path with the same answer.
#include "search/minmax.h"

#include <cstring>

#include "kernels/cpuid.h"
#include "kernels/vecminmax.h"
#include "memory/ws.h"

static bool minmax_has_sse41() { return (cpu_features().leaf1_ecx & CPU1C_SSE41) != 0; }

VectorThresholds vector_thresholds() {
    bool sse41 = minmax_has_sse41();
    return VectorThresholds{15, 7, sse41 ? 3 : INT64_MAX, 1, sse41};
}

template <class T> static void minmax_plain(int64_t n, const void *data, void *min, void *max) {
    const T *d = static_cast<const T *>(data);
    T lo = d[0], hi = d[0];
    for (int64_t i = 1; i < n; i++) {
        T v = d[i];
        if (v < lo) lo = v;
        if (v > hi) hi = v;
    }
    memcpy(min, &lo, sizeof(T));
    memcpy(max, &hi, sizeof(T));
}

typedef void (*MinmaxKernel)(int64_t n, const void *data, void *min, void *max);

void minmax_scan(int type, int64_t n, const void *data, void *min, void *max) {
    MinmaxKernel plain, vector;
    bool needs_sse41 = true;
    switch (type) {
    case ET_CHARAV: case ET_CHAR8:
        plain = minmax_plain<uint8_t>, vector = simd_minmax_u8, needs_sse41 = false;
        break;
    case ET_INT16: plain = minmax_plain<int16_t>, vector = simd_minmax_i16, needs_sse41 = false; break;
    case ET_CHAR16: plain = minmax_plain<uint16_t>, vector = simd_minmax_u16; break;
    case ET_INT32: plain = minmax_plain<int32_t>, vector = simd_minmax_i32; break;
    case ET_CHAR32: plain = minmax_plain<uint32_t>, vector = simd_minmax_u32; break;
    case ET_DOUBLE: plain = minmax_plain<double>, vector = nullptr; break;
    default: plain = minmax_plain<int8_t>, vector = simd_minmax_i8; break;
    }
    if (vector && n >= 16 && (!needs_sse41 || minmax_has_sse41())) vector(n, data, min, max);
    else plain(n, data, min, max);
}

// ---- One direction ----

template <class T, bool MIN> static int plain_one(const T *d, int64_t n) {
    T m = d[0];
    for (int64_t i = 1; i < n; i++)
        if (MIN ? d[i] < m : d[i] > m) m = d[i];
    return m;
}

int simd_min_i8(const int8_t *d, int64_t n) {
    VectorThresholds t = vector_thresholds();
    if (n <= t.i8) return plain_one<int8_t, true>(d, n);
    return t.native_i8 ? vec_min_i8(d, n) : vec_min_i8_biased(d, n);
}

int simd_max_i8(const int8_t *d, int64_t n) {
    VectorThresholds t = vector_thresholds();
    if (n <= t.i8) return plain_one<int8_t, false>(d, n);
    return t.native_i8 ? vec_max_i8(d, n) : vec_max_i8_biased(d, n);
}

int simd_min_i16(const int16_t *d, int64_t n) {
    return n > vector_thresholds().i16 ? vec_min_i16(d, n) : plain_one<int16_t, true>(d, n);
}

int simd_max_i16(const int16_t *d, int64_t n) {
    return n > vector_thresholds().i16 ? vec_max_i16(d, n) : plain_one<int16_t, false>(d, n);
}

int simd_min_i32(const int32_t *d, int64_t n) {
    return n > vector_thresholds().i32 ? vec_min_i32(d, n) : plain_one<int32_t, true>(d, n);
}

int simd_max_i32(const int32_t *d, int64_t n) {
    return n > vector_thresholds().i32 ? vec_max_i32(d, n) : plain_one<int32_t, false>(d, n);
}

typedef double VF64 __attribute__((vector_size(16)));

// Two lanes at a time after the first item, a NaN never replacing the running value; a single
// trailing item folded in last.
template <bool MIN> static double f64_one(const double *d, int64_t n) {
    double m = d[0];
    if (n <= vector_thresholds().f64) return m;
    VF64 acc = {m, m};
    int64_t i = 1;
    for (; i + 2 <= n; i += 2) {
        VF64 v;
        memcpy(&v, d + i, 16);
        acc = (MIN ? v < acc : v > acc) ? v : acc;
    }
    m = (MIN ? acc[1] < acc[0] : acc[1] > acc[0]) ? acc[1] : acc[0];
    if (i < n && (MIN ? d[i] < m : d[i] > m)) m = d[i];
    return m;
}

double simd_min_f64(const double *d, int64_t n) { return f64_one<true>(d, n); }
double simd_max_f64(const double *d, int64_t n) { return f64_one<false>(d, n); }

int min_by_type(int type, int64_t n, const void *data) {
    if (type == ET_INT16) return simd_min_i16(static_cast<const int16_t *>(data), n);
    if (type == ET_INT32) return simd_min_i32(static_cast<const int32_t *>(data), n);
    return simd_min_i8(static_cast<const int8_t *>(data), n);
}
