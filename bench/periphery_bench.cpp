// The operator-facing periphery against its baselines in the same run: (a) the vector minimum
// and maximum kernels against a scalar loop over 10³, 10⁶ and 10⁸ items, aligned and one item
// off; (b) ⌈/ of a 10⁶-item int16 vector through the interpreter against the same loop; (c) +/
// of a 10-item vector 10⁶ times with the primitive monitor off and on; (d) search_text_utf32
// over 1 MB of APL text against pcre2_match on the same UTF-8.
#include <benchmark/benchmark.h>

#define PCRE2_CODE_UNIT_WIDTH 8
#include <pcre2.h>

#include <cstdlib>
#include <random>
#include <string>
#include <unistd.h>
#include <vector>

#include "core/monitor.h"
#include "harness.h"
#include "kernels/cpuid.h"
#include "kernels/vecminmax.h"
#include "memory/textsearch.h"
#include "memory/unicode.h"

namespace {

template <class T> std::vector<T> random_items(int64_t n) {
    std::vector<T> v((size_t)n + 16);
    std::mt19937 rng(3);
    for (T &x : v) x = (T)rng();
    return v;
}

template <class T> int scalar_min(const T *d, int64_t n) {
    T m = d[0];
    for (int64_t i = 1; i < n; i++) m = d[i] < m ? d[i] : m;
    return m;
}

// An SSE4.1 kernel where the processor has it, else the scalar loop (the numbers then say so).
template <class T, int (*Kernel)(const T *, int64_t)> int sse41_only(const T *d, int64_t n) {
    static const bool has = (cpu_features().leaf1_ecx & CPU1C_SSE41) != 0;
    return has ? Kernel(d, n) : scalar_min<T>(d, n);
}

// range(0) items, range(1) the offset in items from an aligned start.
template <class T, int (*Kernel)(const T *, int64_t)> void BM_Kernel(benchmark::State &state) {
    std::vector<T> v = random_items<T>(state.range(0));
    const T *d = v.data() + state.range(1);
    for (auto _ : state) benchmark::DoNotOptimize(Kernel(d, state.range(0)));
    state.SetItemsProcessed(state.iterations() * state.range(0));
}

void sizes(benchmark::internal::Benchmark *b) {
    for (int64_t n : {1000, 1000000}) b->Args({n, 0})->Args({n, 1});
}
void sizes_large(benchmark::internal::Benchmark *b) {
    sizes(b);
    b->Args({100000000, 0})->Args({100000000, 1});
}

BENCHMARK(BM_Kernel<int8_t, vec_min_i8_biased>)->Apply(sizes_large);
BENCHMARK(BM_Kernel<int8_t, sse41_only<int8_t, vec_min_i8>>)->Apply(sizes_large);
BENCHMARK(BM_Kernel<int8_t, sse41_only<int8_t, vec_max_i8>>)->Apply(sizes);
BENCHMARK(BM_Kernel<int8_t, scalar_min<int8_t>>)->Apply(sizes_large);
BENCHMARK(BM_Kernel<int16_t, vec_min_i16>)->Apply(sizes);
BENCHMARK(BM_Kernel<int16_t, vec_max_i16>)->Apply(sizes);
BENCHMARK(BM_Kernel<int16_t, scalar_min<int16_t>>)->Apply(sizes);
BENCHMARK(BM_Kernel<int32_t, sse41_only<int32_t, vec_min_i32>>)->Apply(sizes);
BENCHMARK(BM_Kernel<int32_t, sse41_only<int32_t, vec_max_i32>>)->Apply(sizes);
BENCHMARK(BM_Kernel<int32_t, scalar_min<int32_t>>)->Apply(sizes);

// ⌈/ of a 10⁶-item int16 vector through the interpreter (the scalar loop above is its baseline).
void BM_MaxReduceInt16(benchmark::State &state) {
    harness_begin();
    harness_run({u"v←¯30000+?1000000⍴60000", u"r←⌈/v"});
    for (auto _ : state) harness_repeat(1);
    state.SetItemsProcessed(state.iterations() * 1000000);
    harness_end();
}
BENCHMARK(BM_MaxReduceInt16)->Unit(benchmark::kMillisecond);

// +/ of 10 items, 10⁶ times; range(0) 1 with the monitor on.
void BM_MonitoredSum(benchmark::State &state) {
    harness_begin();
    harness_run({u"v←⍳10", u"r←+/v"});
    std::string path = "/tmp/quorva_monitor_bench.csv";
    std::u16string wide(path.begin(), path.end());
    mon_calibration_ms = 20;
    if (state.range(0)) mon_control(wide.c_str());
    for (auto _ : state) harness_repeat(1000000);
    if (state.range(0)) mon_control(nullptr);
    unlink(path.c_str());
    harness_end();
}
BENCHMARK(BM_MonitoredSum)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

// 1 MB of APL text with the pattern near its end.
std::u32string apl_text() {
    std::u32string line = U"r←(+/⍵)÷≢⍵ ⋄ z←⍳⍴x ⋄ ⎕←'abc'\n";
    std::u32string t;
    while (t.size() * 4 < (1 << 20)) t += line;
    return t + U"target←1";
}

void BM_SearchUtf32(benchmark::State &state) {
    std::u32string text = apl_text();
    std::u32string pattern = U"target";
    alignas(8) static uint8_t buffer[4096];
    search_compile(pattern.data(), pattern.size(), buffer, buffer + sizeof buffer, 0, 0, 1);
    size_t length;
    for (auto _ : state)
        benchmark::DoNotOptimize(search_text_utf32(reinterpret_cast<const SearchPattern *>(buffer),
                                                   text.data(), text.size(), &length, 1, nullptr, 0));
}
BENCHMARK(BM_SearchUtf32)->Unit(benchmark::kMillisecond);

void BM_Pcre2Match(benchmark::State &state) {
    std::u32string text = apl_text();
    std::string utf8((size_t)chars_to_utf8(text.data(), 4, (Word)text.size(), nullptr, 0), '\0');
    chars_to_utf8(text.data(), 4, (Word)text.size(), utf8.data(), (Word)utf8.size());
    int error;
    PCRE2_SIZE at;
    pcre2_code *code = pcre2_compile((PCRE2_SPTR) "\\Qtarget\\E", PCRE2_ZERO_TERMINATED,
                                     PCRE2_UTF | PCRE2_UCP, &error, &at, nullptr);
    pcre2_match_data *m = pcre2_match_data_create(96, nullptr);
    for (auto _ : state)
        benchmark::DoNotOptimize(pcre2_match(code, (PCRE2_SPTR)utf8.data(), utf8.size(), 0,
                                             PCRE2_NOTEMPTY, m, nullptr));
    pcre2_match_data_free(m);
    pcre2_code_free(code);
}
BENCHMARK(BM_Pcre2Match)->Unit(benchmark::kMillisecond);

}  // namespace
