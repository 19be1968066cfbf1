// The per-event cost of ⎕DQ's loop (frame push and pop, one pump check, one queue take) against
// a trivial dfn call in the same run: 10⁵ times a Select event posted to a Form whose Select
// binding is 1 and taken by ⎕DQ, against 10⁵ calls of {⍵}. Each line runs again without being
// tokenised again. (Posting all 10⁵ first makes every ⎕DQ walk the whole queue: the modality
// marks of its start and end visit each queued record once per object.)
#include <benchmark/benchmark.h>

#include "guibench.h"
#include "gui/events/evqueue.h"

namespace {

const int DQ_BENCH_EVENTS = 100000;
const int DQ_BENCH_SELECT = 30;

void BM_DqSelectEvents(benchmark::State &state) {
    gui_bench_begin();
    harness_run({u"'F'⎕WC'Form' ('Event' 'Select' 1)"});
    Word form = gui_index_of_name(u"F", 1);
    qdq_post_event(DQ_BENCH_SELECT, form, GuiEventArgs{}, 0);
    harness_run({u"r←⎕DQ'F'"});
    for (auto _ : state) {
        for (int i = 0; i < DQ_BENCH_EVENTS; i++) {
            qdq_post_event(DQ_BENCH_SELECT, form, GuiEventArgs{}, 0);
            harness_repeat(1);
        }
    }
    state.SetItemsProcessed(state.iterations() * DQ_BENCH_EVENTS);
    gui_bench_end();
}
BENCHMARK(BM_DqSelectEvents)->Unit(benchmark::kMillisecond);

void BM_DqTrivialDfnBaseline(benchmark::State &state) {
    gui_bench_begin();
    harness_run({u"r←{⍵}0"});
    for (auto _ : state)
        for (int i = 0; i < DQ_BENCH_EVENTS; i++) harness_repeat(1);
    state.SetItemsProcessed(state.iterations() * DQ_BENCH_EVENTS);
    gui_bench_end();
}
BENCHMARK(BM_DqTrivialDfnBaseline)->Unit(benchmark::kMillisecond);

}  // namespace
