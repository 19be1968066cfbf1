// The kernel variants of the extended I-beams against each other, against the primitives that do
// the same job and against plain C++: Boolean indexing (9035-9038) against B[I] on 10⁷ indices,
// the in-place assignments (9070-9085) against B[I]←1, membership and unique (9104, 9115, 9062)
// against ∊ and ∪ on 10⁶ int32, counting sort and grade (9086, 9087) against ⍋ and std::sort,
// the histogram sort (9112 then 9113) against std::sort of 10⁷ int8, 9060 wide and plain against
// ⌊/, the masks (9056, 9503) against B×V, and 9040's copy methods against memcpy.
#include <algorithm>

#include "bench_lines.h"
#include "kernels/cpuid.h"
#include "sysfns/ibeam/ibeamx.h"

namespace {

// int32 data: a vector led by 100000 keeps the wide type when its first item is dropped.
const std::vector<std::u16string> BOOL_INDEX = {u"⎕IO←0", u"B←1000000⍴1 0 0 1 1 0 1", u"I←1↓100000,?10000000⍴1000000"};
const std::vector<std::u16string> BOOL_ASSIGN = {u"⎕IO←0", u"B←1000000⍴1 0 0 1 1 0 1", u"I←1↓100000,?1000000⍴1000000"};
const std::vector<std::u16string> SETS = {u"⎕IO←0", u"X←1↓100000,?1000000⍴2000000", u"Y←1↓100000,?1000000⍴2000000"};
// 0(9042⌶)V squeezes V in place to int8.
const std::vector<std::u16string> SMALL_INTS = {u"V←¯129+?10000000⍴256", u"0(9042⌶)V"};
const std::vector<std::u16string> MASKS = {u"B←10000000⍴1 0 0 1 1 0 1 1", u"V←1↓100000,?10000000⍴1000"};
const std::vector<std::u16string> COPY_SOURCE = {u"V←1↓100000,?1000000⍴1000"};

BENCHMARK_CAPTURE(BM_Apl, bool_index, BOOL_INDEX, u"B[I]", 10000000);
BENCHMARK_CAPTURE(BM_Apl, ibeam_9035, BOOL_INDEX, u"B(9035⌶)I", 10000000);
BENCHMARK_CAPTURE(BM_Apl, ibeam_9036, BOOL_INDEX, u"B(9036⌶)I", 10000000);
BENCHMARK_CAPTURE(BM_Apl, ibeam_9037, BOOL_INDEX, u"B(9037⌶)I", 10000000);
BENCHMARK_CAPTURE(BM_Apl, ibeam_9038, BOOL_INDEX, u"B(9038⌶)I", 10000000);

BENCHMARK_CAPTURE(BM_Apl, bool_assign, BOOL_ASSIGN, u"B[I]←1", 1000000);
BENCHMARK_CAPTURE(BM_Apl, ibeam_9071, BOOL_ASSIGN, u"B(9071⌶)I", 1000000);
BENCHMARK_CAPTURE(BM_Apl, ibeam_9073, BOOL_ASSIGN, u"B(9073⌶)I", 1000000);
BENCHMARK_CAPTURE(BM_Apl, ibeam_9081, BOOL_ASSIGN, u"B(9081⌶)I", 1000000);
BENCHMARK_CAPTURE(BM_Apl, ibeam_9083, BOOL_ASSIGN, u"B(9083⌶)I", 1000000);
BENCHMARK_CAPTURE(BM_Apl, ibeam_9085, BOOL_ASSIGN, u"B(9085⌶)I", 1000000);
BENCHMARK_CAPTURE(BM_Apl, ibeam_9076, BOOL_ASSIGN, u"B(9076⌶)I", 1000000);

BENCHMARK_CAPTURE(BM_Apl, member, SETS, u"X∊Y", 1000000);
BENCHMARK_CAPTURE(BM_Apl, ibeam_9104, SETS, u"X(9104⌶)Y", 1000000);
BENCHMARK_CAPTURE(BM_Apl, ibeam_9115, SETS, u"X(9115⌶)Y", 1000000);
BENCHMARK_CAPTURE(BM_Apl, unique, SETS, u"∪Y", 1000000);
BENCHMARK_CAPTURE(BM_Apl, ibeam_9062_unique, SETS, u"3(9062⌶)Y", 1000000);
BENCHMARK_CAPTURE(BM_Apl, ibeam_9062_self_index, SETS, u"0(9062⌶)Y", 1000000);

BENCHMARK_CAPTURE(BM_Apl, grade, SETS, u"⍋Y", 1000000);
BENCHMARK_CAPTURE(BM_Apl, ibeam_9087, SETS, u"9087⌶Y", 1000000);
BENCHMARK_CAPTURE(BM_Apl, ibeam_9086, SETS, u"9086⌶Y", 1000000);

BENCHMARK_CAPTURE(BM_Apl, ibeam_9112_9113, SMALL_INTS, u"9113⌶9112⌶V", 10000000);
BENCHMARK_CAPTURE(BM_Apl, min_reduce, SMALL_INTS, u"⌊/V", 10000000);
BENCHMARK_CAPTURE(BM_Apl, ibeam_9060, SMALL_INTS, u"9060⌶V", 10000000);

BENCHMARK_CAPTURE(BM_Apl, bool_times, MASKS, u"B×V", 10000000);
BENCHMARK_CAPTURE(BM_Apl, ibeam_9056, MASKS, u"B(9056⌶)V", 10000000);
BENCHMARK_CAPTURE(BM_Apl, ibeam_9503, MASKS, u"B(9503⌶)V", 10000000);

BENCHMARK_CAPTURE(BM_Apl, ibeam_9040_block, COPY_SOURCE, u"0(9040⌶)V", 4000000);
BENCHMARK_CAPTURE(BM_Apl, ibeam_9040_bytes, COPY_SOURCE, u"1(9040⌶)V", 4000000);
BENCHMARK_CAPTURE(BM_Apl, ibeam_9040_words, COPY_SOURCE, u"8(9040⌶)V", 4000000);
BENCHMARK_CAPTURE(BM_Apl, ibeam_9040_blocks, COPY_SOURCE, u"9(9040⌶)V", 4000000);

// 9060 on the plain loop: the portable switch leaves the threshold at never.
void BM_MinInt8Plain(benchmark::State &state) {
    cpu_features_reload(1);
    ibx_min_int8_threshold_init();
    bench_run_lines(state, SMALL_INTS, u"9060⌶V", 10000000);
    cpu_features_reload(-1);
    ibx_min_int8_threshold_init();
}
BENCHMARK(BM_MinInt8Plain);

// Plain C++ doing the same jobs.
void BM_LoopSortInt32(benchmark::State &state) {
    std::mt19937 g(42);
    std::vector<int32_t> v(1000000), w;
    for (auto &x : v) x = (int32_t)(g() % 2000000);
    for (auto _ : state) {
        w = v;
        std::sort(w.begin(), w.end());
        benchmark::DoNotOptimize(w.data());
    }
    bench_per_item(state, 1000000);
}
BENCHMARK(BM_LoopSortInt32);

void BM_LoopSortInt8(benchmark::State &state) {
    std::mt19937 g(42);
    std::vector<int8_t> v(10000000), w;
    for (auto &x : v) x = (int8_t)g();
    for (auto _ : state) {
        w = v;
        std::sort(w.begin(), w.end());
        benchmark::DoNotOptimize(w.data());
    }
    bench_per_item(state, 10000000);
}
BENCHMARK(BM_LoopSortInt8);

void BM_LoopMemcpy(benchmark::State &state) {
    std::vector<uint8_t> s(4000000, 7), d(4000000);
    for (auto _ : state) {
        memcpy(d.data(), s.data(), s.size());
        benchmark::DoNotOptimize(d.data());
    }
    bench_per_item(state, 4000000);
}
BENCHMARK(BM_LoopMemcpy);

}  // namespace
