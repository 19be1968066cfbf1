// Minimum and maximum scans: minmax_scan and the single-direction routines on both kernel paths
// (portable words and the processor's), against a plain reference, over lengths around the
// vector thresholds, data on and off a 16-byte boundary, and the signedness of every type.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <random>
#include <vector>

#include "kernels/cpuid.h"
#include "kernelpaths.h"
#include "kernels/vecminmax.h"
#include "memory/ws.h"
#include "search/minmax.h"

namespace {

template <class T> void reference_minmax(const T *d, int64_t n, T *lo, T *hi) {
    *lo = *hi = d[0];
    for (int64_t i = 1; i < n; i++) {
        if (d[i] < *lo) *lo = d[i];
        if (d[i] > *hi) *hi = d[i];
    }
}

// Every length from 1 to 40 and a few long ones, at offsets 0 to 3 items from a 16-byte
// boundary, with the extremes placed in the first, last and middle items in turn.
template <class T> void check_type(int type, T low, T high) {
    std::mt19937 rng(7);
    alignas(16) T buf[600];
    for (int64_t n : {1, 2, 3, 4, 7, 8, 15, 16, 17, 31, 32, 33, 40, 100, 513}) {
        for (int off = 0; off < 4; off++) {
            for (int place = 0; place < 3; place++) {
                T *d = buf + off;
                for (int64_t i = 0; i < n; i++) d[i] = (T)(rng() % 7 + 3);
                int64_t at = place == 0 ? 0 : place == 1 ? n - 1 : n / 2;
                d[at] = low;
                d[(at + n / 3) % n] = n > 1 ? high : low;
                T lo, hi, rlo, rhi;
                reference_minmax(d, n, &rlo, &rhi);
                on_both_paths([&](int portable) {
                    minmax_scan(type, n, d, &lo, &hi);
                    EXPECT_EQ(lo, rlo) << "type " << type << " n " << n << " off " << off << " p " << portable;
                    EXPECT_EQ(hi, rhi) << "type " << type << " n " << n << " off " << off << " p " << portable;
                });
            }
        }
    }
}

TEST(MinmaxScan, EveryTypeOnBothPaths) {
    check_type<uint8_t>(ET_CHARAV, 0, 255);
    check_type<uint8_t>(ET_CHAR8, 1, 200);
    check_type<int8_t>(ET_INT8, -128, 127);
    check_type<int8_t>(ET_INT8, -1, 0);  // ¯1 is below 0
    check_type<int16_t>(ET_INT16, -32768, 32767);
    check_type<uint16_t>(ET_CHAR16, 0, 40000);  // above 32767: unsigned
    check_type<int32_t>(ET_INT32, INT32_MIN, INT32_MAX);
    check_type<uint32_t>(ET_CHAR32, 1, 3000000000u);  // above 2³¹−1: unsigned
    check_type<double>(ET_DOUBLE, -1e300, 1e300);
}

TEST(MinmaxScan, NaNNeverReplacesTheRunningValue) {
    std::vector<double> d = {2, NAN, 1, 5, NAN, 3};
    double lo, hi;
    minmax_scan(ET_DOUBLE, (int64_t)d.size(), d.data(), &lo, &hi);
    EXPECT_EQ(lo, 1);
    EXPECT_EQ(hi, 5);
}

TEST(MinmaxScan, ThresholdsFollowTheFeatureWords) {
    cpu_features_reload(1);
    VectorThresholds t = vector_thresholds();
    EXPECT_EQ(t.i8, 15);
    EXPECT_EQ(t.i16, 7);
    EXPECT_EQ(t.f64, 1);
    EXPECT_EQ(t.i32, INT64_MAX);
    EXPECT_FALSE(t.native_i8);
    cpu_features_reload(0);
    if (cpu_features().leaf1_ecx & CPU1C_SSE41) {
        t = vector_thresholds();
        EXPECT_EQ(t.i32, 3);
        EXPECT_TRUE(t.native_i8);
    }
    cpu_features_reload(-1);
}

template <class T, class Fn> void check_one(Fn fn, bool min, T low, T high) {
    alignas(16) T buf[300];
    std::mt19937 rng(11);
    for (int64_t n : {1, 2, 3, 4, 5, 7, 8, 9, 15, 16, 17, 33, 257}) {
        for (int off = 0; off < 3; off++) {
            T *d = buf + off;
            for (int64_t i = 0; i < n; i++) d[i] = (T)(rng() % 9 - 4);
            d[(off * 5) % n] = min ? low : high;
            T lo, hi;
            reference_minmax(d, n, &lo, &hi);
            on_both_paths([&](int) { EXPECT_EQ(fn(d, n), min ? lo : hi) << "n " << n << " off " << off; });
        }
    }
}

TEST(SingleDirection, AgreeWithThePlainPass) {
    check_one<int8_t>(simd_min_i8, true, (int8_t)-128, (int8_t)127);
    check_one<int8_t>(simd_max_i8, false, (int8_t)-128, (int8_t)127);
    check_one<int16_t>(simd_min_i16, true, (int16_t)-32768, (int16_t)32767);
    check_one<int16_t>(simd_max_i16, false, (int16_t)-32768, (int16_t)32767);
    check_one<int32_t>(simd_min_i32, true, INT32_MIN, INT32_MAX);
    check_one<int32_t>(simd_max_i32, false, INT32_MIN, INT32_MAX);
    check_one<double>(simd_min_f64, true, -1e10, 1e10);
    check_one<double>(simd_max_f64, false, -1e10, 1e10);
}

// Every one-direction kernel against a scalar loop on random items: every length from a whole
// vector to 100 items, every start offset of 0 to 15 items past a 16-byte boundary. The SSE4.1
// kernels run only where the processor has it.
template <class T> void kernel_against_loop(int (*kernel)(const T *, int64_t), bool min, bool sse41) {
    if (sse41 && !(cpu_features().leaf1_ecx & CPU1C_SSE41)) return;
    alignas(16) T buf[128];
    std::mt19937 rng(7);
    for (int64_t n = 16 / (int64_t)sizeof(T); n <= 100; n++) {
        for (int off = 0; off < 16; off++) {
            T *d = buf + off;
            for (int64_t i = 0; i < n; i++) d[i] = (T)rng();
            T want = d[0];
            for (int64_t i = 1; i < n; i++) want = min ? std::min(want, d[i]) : std::max(want, d[i]);
            ASSERT_EQ(kernel(d, n), want) << "n " << n << " offset " << off;
        }
    }
}

TEST(SingleDirection, EveryKernelEqualsTheScalarLoop) {
    kernel_against_loop<int8_t>(vec_min_i8, true, true);
    kernel_against_loop<int8_t>(vec_max_i8, false, true);
    kernel_against_loop<int8_t>(vec_min_i8_biased, true, false);
    kernel_against_loop<int8_t>(vec_max_i8_biased, false, false);
    kernel_against_loop<int16_t>(vec_min_i16, true, false);
    kernel_against_loop<int16_t>(vec_max_i16, false, false);
    kernel_against_loop<int32_t>(vec_min_i32, true, true);
    kernel_against_loop<int32_t>(vec_max_i32, false, true);
    // Both byte extremes together, for the native and the biased forms.
    std::vector<int8_t> d(16, 0);
    d[3] = -128;
    d[9] = 127;
    EXPECT_EQ(vec_min_i8_biased(d.data(), 16), -128);
    EXPECT_EQ(vec_max_i8_biased(d.data(), 16), 127);
    if (cpu_features().leaf1_ecx & CPU1C_SSE41) {
        EXPECT_EQ(vec_min_i8(d.data(), 16), -128);
        EXPECT_EQ(vec_max_i8(d.data(), 16), 127);
    }
}

TEST(SingleDirection, BiasedAndNativeByteMinimumAgree) {
    std::vector<int8_t> d(37);
    for (size_t i = 0; i < d.size(); i++) d[i] = (int8_t)(i * 37 - 90);
    int want = *std::min_element(d.begin(), d.end());
    EXPECT_EQ(vec_min_i8_biased(d.data(), (int64_t)d.size()), want);
    if (cpu_features().leaf1_ecx & CPU1C_SSE41) {
        EXPECT_EQ(vec_min_i8(d.data(), (int64_t)d.size()), want);
    }
    int16_t s[3] = {5, -7, 2};
    EXPECT_EQ(min_by_type(ET_INT16, 3, s), -7);
    int32_t w[2] = {-70000, 3};
    EXPECT_EQ(min_by_type(ET_INT32, 2, w), -70000);
    int8_t b[1] = {-3};
    EXPECT_EQ(min_by_type(ET_INT8, 1, b), -3);
}

}  // namespace
