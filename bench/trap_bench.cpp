// Error trapping against baselines in the same run: (a) a :For loop of n iterations whose body
// s←s+1 sits inside :Trap 11 … :EndTrap, against the same loop without the :Trap (the cost of
// opening and closing a trap level each time round); (b) ⍴⎕LC read k times by a function 10⁴
// levels deep, against the same reads one level deep (the walk of the state indicator grows
// with its depth and nothing else).
#include <benchmark/benchmark.h>

#include <string>

#include "bench_lines.h"
#include "harness.h"

namespace {

const int64_t TRAP_ROUNDS = 100000;

// Range 1: 1 with the :Trap round the body, 0 without.
void BM_TrapLevelInLoop(benchmark::State &state) {
    harness_begin();
    if (state.range(1))
        harness_run({u"⎕FX 'loop n' 's←0' ':For i :In ⍳n' ':Trap 11' 's←s+1' ':EndTrap' ':EndFor'"});
    else
        harness_run({u"⎕FX 'loop n' 's←0' ':For i :In ⍳n' 's←s+1' ':EndFor'"});
    std::u16string call = u"loop ";
    for (char c : std::to_string(state.range(0))) call += (char16_t)c;
    for (auto _ : state) harness_run({call});
    bench_per_item(state, state.range(0));
    harness_end();
}
BENCHMARK(BM_TrapLevelInLoop)->Args({TRAP_ROUNDS, 0})->Args({TRAP_ROUNDS, 1})->Unit(benchmark::kMillisecond);

// Range 1: the depth at which ⎕LC is read range 0 times.
void BM_LcAtDepth(benchmark::State &state) {
    harness_begin();
    harness_run({u"⎕FX 'r←d n' ':If n>1' 'r←d n-1' ':Else' 'r←0' ':For j :In ⍳k' 'r←⍴⎕LC' "
                 u"':EndFor' ':EndIf'"});
    std::u16string k = u"k←", call = u"d ";
    for (char c : std::to_string(state.range(0))) k += (char16_t)c;
    for (char c : std::to_string(state.range(1))) call += (char16_t)c;
    harness_run({k});
    for (auto _ : state) harness_run({call});
    bench_per_item(state, state.range(0));
    harness_end();
}
BENCHMARK(BM_LcAtDepth)->Args({1000, 1})->Args({1000, 10000})->Unit(benchmark::kMillisecond);

}  // namespace
