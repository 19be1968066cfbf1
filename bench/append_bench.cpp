// Appending to a variable and counting items, against baselines in the same run:
//
//   Append/<n>        r,←i for i in ⍳n inside a defined function (the in-place append)
//   Assign/<n>        the same loop with r←i: what the loop itself costs
//   PushBack/<n>      std::vector<int32_t>::push_back of n items
//   TallyEach, ShapeEach   ≢¨ and ⍴¨ of 10^6 small vectors
//
// Append at 10^5 and 10^6 shows whether the append is linear; its difference from Assign is
// the cost of the appends themselves.
#include <benchmark/benchmark.h>

#include <string>
#include <vector>

#include "bench_lines.h"
#include "harness.h"
#include "memory/ws.h"
#include "testheap.h"

namespace {

// Runs the setup lines, then times the line, once per iteration.
void run_append_line(benchmark::State &state, const std::vector<std::u16string> &setup,
                     const std::u16string &line) {
    bench_session_begin();
    HarnessRun first = harness_run(setup);
    HarnessRun second = harness_run({line});
    if (!first.errors.empty() || !second.errors.empty()) state.SkipWithError("a line raised an error");
    for (auto _ : state) harness_repeat(1);
    harness_end();
}

void append_loop(benchmark::State &state, const char16_t *body) {
    std::u16string n = std::u16string(u"r←app ") + (state.range(0) == 100000 ? u"100000" : u"1000000");
    run_append_line(state, {std::u16string(u"⎕FX 'r←app n' 'r←,0' ':For i :In ⍳n' '") + body + u"' ':EndFor'"}, n);
    state.SetItemsProcessed(state.iterations() * state.range(0));
}

void BM_Append(benchmark::State &state) { append_loop(state, u"r,←i"); }
BENCHMARK(BM_Append)->Name("Append")->Arg(100000)->Arg(1000000)->Unit(benchmark::kMillisecond);

void BM_Assign(benchmark::State &state) { append_loop(state, u"r←i"); }
BENCHMARK(BM_Assign)->Name("Assign")->Arg(100000)->Arg(1000000)->Unit(benchmark::kMillisecond);

void BM_PushBack(benchmark::State &state) {
    for (auto _ : state) {
        std::vector<int32_t> v;
        for (int32_t i = 1; i <= (int32_t)state.range(0); i++) v.push_back(i);
        benchmark::DoNotOptimize(v.data());
    }
    state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_PushBack)->Name("PushBack")->Arg(100000)->Arg(1000000)->Unit(benchmark::kMillisecond);

void BM_TallyEach(benchmark::State &state) {
    run_append_line(state, {u"X←1000000⍴(1 2 3)(4 5)"}, u"Y←≢¨X");
}
BENCHMARK(BM_TallyEach)->Name("TallyEach")->Unit(benchmark::kMillisecond);

void BM_ShapeEach(benchmark::State &state) {
    run_append_line(state, {u"X←1000000⍴(1 2 3)(4 5)"}, u"Y←⍴¨X");
}
BENCHMARK(BM_ShapeEach)->Name("ShapeEach")->Unit(benchmark::kMillisecond);

}  // namespace
