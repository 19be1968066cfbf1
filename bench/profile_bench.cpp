// The profiler's hooks: a dfn recursion of 1e6 calls (each call one entry and one exit) with
// ⎕PROFILE active in mode none, against the same run with the profiler inactive; the difference
// per call is the cost of the hooks. A defined function of three lines called 1e5 times shows
// the cost per line the same way.
#include <benchmark/benchmark.h>

#include "bench_lines.h"
#include "sysfns/profile.h"

namespace {

const std::vector<std::u16string> Setup = {
    u"r←{⍵=0:0 ⋄ 1+∇ ⍵-1}",
    u"⎕FX 'z←f x' 'z←x' 'z←z+1' 'z←z×2'",
    u"lines←{⍵=0:0 ⋄ ∇ ⍵-1⊣f ⍵}",
};

// range 0: profiler inactive (0) or active (1); range 1: the recursion (0) or the lines (1).
void BM_ProfiledCalls(benchmark::State &state) {
    std::vector<std::u16string> setup = Setup;
    if (state.range(0)) setup.push_back(u"⎕PROFILE 'start' 'none'");
    bench_run_lines(state, setup, state.range(1) ? u"z←lines 100000" : u"z←r 1000000",
                    state.range(1) ? 100000 : 1000000);
    prof_clear();
}
BENCHMARK(BM_ProfiledCalls)->Args({0, 0})->Args({1, 0})->Args({0, 1})->Args({1, 1})
    ->Unit(benchmark::kMillisecond);

}  // namespace
