// The operator frame's round trip against the scalar engine in the same run: Z←(+∘1)¨⍳1e6
// applies a derived function once per item through the main loop and the each frame, against
// Z←1+⍳1e6, one pass of the engine. Both report nanoseconds per item.
//
// Dfn operands, one application (or two for compose) per item, each resumed after the dfn
// returns, against {⍵+1}¨ in the same run:
//   DfnOperandEach      Z←{⍵+1}¨⍳1e6                 the baseline
//   DfnOperandReduce    Z←{⍺+⍵}/⍳1e6
//   DfnOperandCommute   Z←{⍵+1}⍨¨⍳1e6
//   DfnOperandCompose   Z←{⍵+1}∘{⍵}¨⍳1e6            two dfns per item, in frames the compose
//                                                keeps: about twice the baseline
//   DfnOperator         Z←{⍵+1}op¨⍳1e6 with op←{⍺⍺ ⍵}  the operator and its operand per item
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

const int64_t ITEMS = 1000000;

// Runs the line after the setup lines in the harness's clear workspace in a heap that holds a
// million scalars.
void run_line(benchmark::State &state, const std::u16string &line,
              const std::vector<std::u16string> &setup = {}) {
    bench_big_session((uint64_t)512 << 20);
    std::vector<std::u16string> lines = setup;
    lines.push_back(line);
    HarnessRun first = harness_run(lines);
    if (!first.errors.empty()) state.SkipWithError("the line raised an error");
    for (auto _ : state) harness_repeat(1);
    bench_per_item(state, ITEMS);
    harness_end();
}

void BM_EachComposeRoundTrip(benchmark::State &state) { run_line(state, u"Z←(+∘1)¨⍳1e6"); }
BENCHMARK(BM_EachComposeRoundTrip)->Unit(benchmark::kMillisecond);

void BM_ScalarPlusBaseline(benchmark::State &state) { run_line(state, u"Z←1+⍳1e6"); }
BENCHMARK(BM_ScalarPlusBaseline)->Unit(benchmark::kMillisecond);

void BM_DfnOperandEach(benchmark::State &state) { run_line(state, u"Z←{⍵+1}¨⍳1e6"); }
BENCHMARK(BM_DfnOperandEach)->Unit(benchmark::kMillisecond);

void BM_DfnOperandReduce(benchmark::State &state) { run_line(state, u"Z←{⍺+⍵}/⍳1e6"); }
BENCHMARK(BM_DfnOperandReduce)->Unit(benchmark::kMillisecond);

void BM_DfnOperandCommute(benchmark::State &state) { run_line(state, u"Z←{⍵+1}⍨¨⍳1e6"); }
BENCHMARK(BM_DfnOperandCommute)->Unit(benchmark::kMillisecond);

void BM_DfnOperandCompose(benchmark::State &state) { run_line(state, u"Z←{⍵+1}∘{⍵}¨⍳1e6"); }
BENCHMARK(BM_DfnOperandCompose)->Unit(benchmark::kMillisecond);

void BM_DfnOperator(benchmark::State &state) { run_line(state, u"Z←{⍵+1}op¨⍳1e6", {u"op←{⍺⍺ ⍵}"}); }
BENCHMARK(BM_DfnOperator)->Unit(benchmark::kMillisecond);

}  // namespace
