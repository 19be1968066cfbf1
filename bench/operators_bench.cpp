// The operator frame's round trip against the scalar engine in the same run: Z←(+∘1)¨⍳1e6
// applies a derived function once per item through the main loop and the each frame, against
// Z←1+⍳1e6, one pass of the engine. Both report nanoseconds per item.
#include <benchmark/benchmark.h>

#include <cstring>
#include <string>

#include "core/aplmain.h"
#include "harness.h"
#include "scalar/sf.h"
#include "testheap.h"

namespace {

const int64_t ITEMS = 1000000;

// The harness's clear workspace in a heap that holds a million scalars.
void big_session() {
    testheap_real_init((uint64_t)512 << 20);
    ws_init_clear();
    sf_tables_init();
    memset(interp_flags, 0, sizeof interp_flags);
}

void run_line(benchmark::State &state, const std::u16string &line) {
    big_session();
    HarnessRun first = harness_run({line});
    if (!first.errors.empty()) state.SkipWithError("the line raised an error");
    for (auto _ : state) harness_repeat(1);
    state.counters["ns/item"] = benchmark::Counter((double)state.iterations() * (double)ITEMS,
                                                   benchmark::Counter::kIsRate |
                                                       benchmark::Counter::kInvert);
    harness_end();
}

void BM_EachComposeRoundTrip(benchmark::State &state) { run_line(state, u"Z←(+∘1)¨⍳1e6"); }
BENCHMARK(BM_EachComposeRoundTrip)->Unit(benchmark::kMillisecond);

void BM_ScalarPlusBaseline(benchmark::State &state) { run_line(state, u"Z←1+⍳1e6"); }
BENCHMARK(BM_ScalarPlusBaseline)->Unit(benchmark::kMillisecond);

}  // namespace
