// Dfn calls against a baseline in the same run: the statement a←{⍵}a repeated through the main
// loop (a call, its frame and its return each time) against a←⊢a, the same statement with a
// primitive in the dfn's place.
#include <benchmark/benchmark.h>

#include <string>

#include "harness.h"

namespace {

// Runs the second line range(0) times after the first.
void run_repeated(benchmark::State &state, const char16_t *line) {
    harness_begin();
    harness_run({u"a←0", line});  // leaves the statement as the current line
    for (auto _ : state) harness_repeat(state.range(0));
    state.counters["ns/statement"] = benchmark::Counter(
        (double)state.iterations() * (double)state.range(0),
        benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
    harness_end();
}

void BM_DfnCall(benchmark::State &state) { run_repeated(state, u"a←{⍵}a"); }
BENCHMARK(BM_DfnCall)->Arg(100000)->Unit(benchmark::kMillisecond);

void BM_InlineRight(benchmark::State &state) { run_repeated(state, u"a←⊢a"); }
BENCHMARK(BM_InlineRight)->Arg(100000)->Unit(benchmark::kMillisecond);

}  // namespace
