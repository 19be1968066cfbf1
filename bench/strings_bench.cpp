// Counted-run copies and comparisons of 10^6 characters against the C library's memcpy and
// memcmp. Each member row is followed by its baseline, so the two compare directly.
//
//   CharsCopy/D_S   one copy of N characters from an S-bit run into a D-bit buffer:
//                   chars8_copy (8_8, a memcpy itself), chars32_to_8 (8_32),
//                   chars32_to_16 (16_32, narrowing: every character checked),
//                   chars16_to_32 (32_16, widening)
//   Memcpy/D_S      memcpy of N characters at the wider of the two widths, between buffers of
//                   that width: the bytes of the larger buffer the member touches
//   CharsCmp/A_B    one comparison of two equal runs of N characters, so every pair is looked
//                   at: chars8_cmp, chars8_32_cmp, chars16_32_cmp, chars32_16_cmp
//   Memcmp/A_B      memcmp of two equal buffers of N characters at the wider width
//
// Characters are printable ASCII, so no narrowing raises. Items processed are characters.
#include <benchmark/benchmark.h>

#include <cstring>
#include <vector>

#include "char_macros.h"

namespace {

const size_t N = 1000000;

// N printable characters at width C.
template <class C> std::vector<C> ascii_run() {
    std::vector<C> v(N);
    for (size_t i = 0; i < N; i++) v[i] = (C)(' ' + i % 95);
    return v;
}

template <class D, class S>
void BM_CharsCopy(benchmark::State &state, size_t (*copy)(D *, const S *, size_t)) {
    std::vector<S> src = ascii_run<S>();
    std::vector<D> dst(N);
    for (auto _ : state) {
        benchmark::DoNotOptimize(copy(dst.data(), src.data(), N));
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed((int64_t)(state.iterations() * N));
}

template <class A, class B>
void BM_CharsCmp(benchmark::State &state, int (*cmp)(const A *, const B *, size_t)) {
    std::vector<A> a = ascii_run<A>();
    std::vector<B> b = ascii_run<B>();
    for (auto _ : state) {
        benchmark::DoNotOptimize(cmp(a.data(), b.data(), N));
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed((int64_t)(state.iterations() * N));
}

void BM_MemcpyAtWidth(benchmark::State &state, size_t width) {
    std::vector<uint8_t> src(N * width, 'a'), dst(N * width);
    for (auto _ : state) {
        memcpy(dst.data(), src.data(), N * width);
        benchmark::DoNotOptimize(dst.data());
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed((int64_t)(state.iterations() * N));
}

void BM_Memcmp(benchmark::State &state, size_t width) {
    std::vector<uint8_t> a(N * width, 'a'), b(N * width, 'a');
    for (auto _ : state) {
        benchmark::DoNotOptimize(memcmp(a.data(), b.data(), N * width));
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed((int64_t)(state.iterations() * N));
}

}  // namespace

BENCHMARK_CAPTURE(BM_CharsCopy, 8_8, chars8_copy)->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(BM_MemcpyAtWidth, 8_8, 1)->Name("BM_Memcpy/8_8")->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(BM_CharsCopy, 8_32, chars32_to_8)->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(BM_MemcpyAtWidth, 8_32, 4)->Name("BM_Memcpy/8_32")->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(BM_CharsCopy, 16_32, chars32_to_16)->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(BM_MemcpyAtWidth, 16_32, 4)->Name("BM_Memcpy/16_32")->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(BM_CharsCopy, 32_16, chars16_to_32)->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(BM_MemcpyAtWidth, 32_16, 4)->Name("BM_Memcpy/32_16")->Unit(benchmark::kMicrosecond);

BENCHMARK_CAPTURE(BM_CharsCmp, 8_8, chars8_cmp)->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(BM_Memcmp, 8_8, 1)->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(BM_CharsCmp, 8_32, chars8_32_cmp)->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(BM_Memcmp, 8_32, 4)->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(BM_CharsCmp, 16_32, chars16_32_cmp)->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(BM_Memcmp, 16_32, 4)->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(BM_CharsCmp, 32_16, chars32_16_cmp)->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(BM_Memcmp, 32_16, 4)->Unit(benchmark::kMicrosecond);
