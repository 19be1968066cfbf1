// Dfn calls against a baseline in the same run: the statement a←{⍵}a repeated through the main
// loop (a call, its frame and its return each time) against a←⊢a, the same statement with a
// primitive in the dfn's place; and the tail-recursive countdown {⍵=0:0 ⋄ ∇ ⍵-1} of 10^6
// (one frame reused a million times) against a defined function counting down 10^6 in a
// :While loop.
#include <benchmark/benchmark.h>

#include <string>
#include <vector>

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

// Runs the line once per iteration after the setup lines.
void run_once(benchmark::State &state, std::vector<std::u16string> setup, const char16_t *line) {
    harness_begin();
    HarnessRun first = harness_run(setup);
    HarnessRun second = harness_run({line});
    if (!first.errors.empty() || !second.errors.empty()) state.SkipWithError("a line raised an error");
    for (auto _ : state) harness_repeat(1);
    state.counters["ns/step"] = benchmark::Counter(
        (double)state.iterations() * 1e6, benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
    harness_end();
}

void BM_DfnTailCountdown(benchmark::State &state) {
    run_once(state, {}, u"r←{⍵=0:0 ⋄ ∇ ⍵-1}1e6");
}
BENCHMARK(BM_DfnTailCountdown)->Unit(benchmark::kMillisecond);

void BM_WhileCountdown(benchmark::State &state) {
    run_once(state, {u"⎕FX 'r←down n' ':While n>0' 'n←n-1' ':EndWhile' 'r←n'"}, u"r←down 1e6");
}
BENCHMARK(BM_WhileCountdown)->Unit(benchmark::kMillisecond);

}  // namespace
