// Modified assignment against its baselines, in the same run:
//
//   SelPlusInPlace     A[I]+←1, 10^6 distinct sorted positions into an unshared int32 A of 10^7
//   Loop/SelPlus       a plain C++ loop incrementing the same positions of an int32 buffer
//   SelTimesGather     A[I]×←¯1 on the same data: one gather, one application, one store (¯1
//                      rather than 2 keeps A int32 however many times the row repeats)
//   SelTimesBaseline   A[I]←¯1×A[I]
//   PlusName           A+←1 on a 10^6-item int32 vector
//   PlusNameBaseline   A←A+1
//
// Counters: nanoseconds per selected item.
#include <benchmark/benchmark.h>

#include <cstring>
#include <string>
#include <vector>

#include "bench_lines.h"
#include "core/aplmain.h"
#include "harness.h"
#include "scalar/sf.h"
#include "testheap.h"

namespace {

const int64_t SELECTED = 1000000, TARGET = 10000000;

// Runs the setup lines once, then line repeatedly, in the harness's clear workspace in a heap
// that holds the arrays.
void run_assign_line(benchmark::State &state, const std::vector<std::u16string> &setup,
                     const std::u16string &line, int64_t items) {
    bench_big_session((uint64_t)768 << 20);
    HarnessRun first = harness_run(setup);
    HarnessRun second = harness_run({line});
    if (!first.errors.empty() || !second.errors.empty()) state.SkipWithError("a line raised an error");
    for (auto _ : state) harness_repeat(1);
    bench_per_item(state, items);
    harness_end();
}

const std::vector<std::u16string> SELECTION = {u"A←10000000⍴100000", u"I←10×⍳1000000"};

void BM_SelPlusInPlace(benchmark::State &state) {
    run_assign_line(state, SELECTION, u"A[I]+←1", SELECTED);
}
BENCHMARK(BM_SelPlusInPlace)->Unit(benchmark::kMillisecond);

void BM_LoopSelPlus(benchmark::State &state) {
    std::vector<int32_t> a((size_t)TARGET, 100000);
    std::vector<int64_t> ix((size_t)SELECTED);
    for (int64_t i = 0; i < SELECTED; i++) ix[(size_t)i] = 10 * (i + 1);
    for (auto _ : state) {
        int32_t *d = a.data();
        for (int64_t p : ix) d[p - 1]++;
        benchmark::DoNotOptimize(d);
        benchmark::ClobberMemory();
    }
    bench_per_item(state, SELECTED);
}
BENCHMARK(BM_LoopSelPlus)->Name("Loop/SelPlus")->Unit(benchmark::kMillisecond);

void BM_SelTimesGather(benchmark::State &state) {
    run_assign_line(state, SELECTION, u"A[I]×←¯1", SELECTED);
}
BENCHMARK(BM_SelTimesGather)->Unit(benchmark::kMillisecond);

void BM_SelTimesBaseline(benchmark::State &state) {
    run_assign_line(state, SELECTION, u"A[I]←¯1×A[I]", SELECTED);
}
BENCHMARK(BM_SelTimesBaseline)->Unit(benchmark::kMillisecond);

void BM_PlusName(benchmark::State &state) {
    run_assign_line(state, {u"A←1000000⍴100000"}, u"A+←1", SELECTED);
}
BENCHMARK(BM_PlusName)->Unit(benchmark::kMillisecond);

void BM_PlusNameBaseline(benchmark::State &state) {
    run_assign_line(state, {u"A←1000000⍴100000"}, u"A←A+1", SELECTED);
}
BENCHMARK(BM_PlusNameBaseline)->Unit(benchmark::kMillisecond);

}  // namespace
