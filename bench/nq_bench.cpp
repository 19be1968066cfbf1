// The dispatch overhead of a callback run by ⎕NQ (frame push, control transfer through the main
// loop, the return into the frame and the result check) against a direct call of the same dfn:
// 10⁵ times 1⎕NQ of a Select bound to {1}, against 10⁵ calls of {1}. Each line runs again
// without being tokenised again.
#include <benchmark/benchmark.h>

#include "guibench.h"

namespace {

const int NQ_BENCH_CALLS = 100000;

void BM_NqSelectCallback(benchmark::State &state) {
    gui_bench_begin();
    harness_run({u"cb←{1}", u"'F'⎕WC'Form' ('Event' 'Select' 'cb')", u"r←1⎕NQ'F' 'Select'"});
    for (auto _ : state)
        for (int i = 0; i < NQ_BENCH_CALLS; i++) harness_repeat(1);
    state.SetItemsProcessed(state.iterations() * NQ_BENCH_CALLS);
    gui_bench_end();
}
BENCHMARK(BM_NqSelectCallback)->Unit(benchmark::kMillisecond);

void BM_NqDirectDfnBaseline(benchmark::State &state) {
    gui_bench_begin();
    harness_run({u"cb←{1}", u"r←cb'F' 'Select'"});
    for (auto _ : state)
        for (int i = 0; i < NQ_BENCH_CALLS; i++) harness_repeat(1);
    state.SetItemsProcessed(state.iterations() * NQ_BENCH_CALLS);
    gui_bench_end();
}
BENCHMARK(BM_NqDirectDfnBaseline)->Unit(benchmark::kMillisecond);

}  // namespace
