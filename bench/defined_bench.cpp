// Defined functions against baselines in the same run: (a) calls of a one-line monadic function
// with five locals and two labels against its body statement run as an immediate line (the
// cost of a call); (b) a :For loop of n iterations over s←s+1 against that statement run n
// times as an immediate line (the cost of a function line with its loop step).
#include <benchmark/benchmark.h>

#include <string>

#include "bench_lines.h"
#include "harness.h"

namespace {

const int64_t DEFINED_RUNS = 1000000;

void BM_CallOneLineFunction(benchmark::State &state) {
    harness_begin();
    harness_run({u"⎕FX 'r←f x;a;b;c;d;e' 'L1:r←x+1' 'L2:'", u"s←0", u"s←f s"});
    for (auto _ : state) harness_repeat(state.range(0));
    bench_per_item(state, state.range(0));
    harness_end();
}
BENCHMARK(BM_CallOneLineFunction)->Arg(DEFINED_RUNS)->Unit(benchmark::kMillisecond);

void BM_BodyStatementAsImmediateLine(benchmark::State &state) {
    harness_begin();
    harness_run({u"s←0", u"s←s+1"});
    for (auto _ : state) harness_repeat(state.range(0));
    bench_per_item(state, state.range(0));
    harness_end();
}
BENCHMARK(BM_BodyStatementAsImmediateLine)->Arg(DEFINED_RUNS)->Unit(benchmark::kMillisecond);

void BM_ForLoopLine(benchmark::State &state) {
    harness_begin();
    harness_run({u"⎕FX 'loop n' 's←0' ':For i :In ⍳n' 's←s+1' ':EndFor'", u"n←" +
                 std::u16string(u"1000000")});
    for (auto _ : state) harness_run({u"loop n"});
    bench_per_item(state, state.range(0));
    harness_end();
}
BENCHMARK(BM_ForLoopLine)->Arg(DEFINED_RUNS)->Unit(benchmark::kMillisecond);

}  // namespace
