// Event queues against the plain container in the same run: 10⁵ records posted at the back of
// one queue and all taken with qdq_next_event, against a std::deque of pointers; then the same
// with every other record dead (the walk unlinks each dead record once).
#include <benchmark/benchmark.h>

#include <deque>

#include "guibench.h"
#include "gui/events/evqueue.h"
#include "gui/guiobj.h"
#include "gui/objlife.h"
#include "memory/regs.h"

namespace {

const int EVQUEUE_BENCH_RECORDS = 100000;

void evqueue_bench_run(benchmark::State &state, bool half_dead) {
    gui_bench_begin();
    gui_props_reset_defaults(GC_FORM, GK_WINDOW);
    Word form = gui_create_object(1);
    for (auto _ : state) {
        for (int i = 0; i < EVQUEUE_BENCH_RECORDS; i++) {
            Word *r = qdq_post_event(31, form, GuiEventArgs{}, 0);
            if (half_dead && (i & 1)) r[GER_FLAGS] &= ~EVF_LIVE;
        }
        int64_t taken = 0;
        while (Word *r = qdq_next_event(0)) {
            Word w = ws_word(r);
            slot_release(&w);
            taken++;
        }
        benchmark::DoNotOptimize(taken);
    }
    state.SetItemsProcessed(state.iterations() * EVQUEUE_BENCH_RECORDS);
    gui_bench_end();
}

void BM_EvQueuePostTake(benchmark::State &state) { evqueue_bench_run(state, false); }
BENCHMARK(BM_EvQueuePostTake)->Unit(benchmark::kMillisecond);

void BM_EvQueuePostTakeHalfDead(benchmark::State &state) { evqueue_bench_run(state, true); }
BENCHMARK(BM_EvQueuePostTakeHalfDead)->Unit(benchmark::kMillisecond);

struct EvQueueBenchRecord {
    int event, flags;
};

void evqueue_bench_deque(benchmark::State &state, bool half_dead) {
    for (auto _ : state) {
        std::deque<EvQueueBenchRecord *> q;
        for (int i = 0; i < EVQUEUE_BENCH_RECORDS; i++)
            q.push_back(new EvQueueBenchRecord{31, half_dead && (i & 1) ? 0 : 2});
        int64_t taken = 0;
        while (!q.empty()) {
            EvQueueBenchRecord *r = q.front();
            q.pop_front();
            if (r->flags) taken++;
            delete r;
        }
        benchmark::DoNotOptimize(taken);
    }
    state.SetItemsProcessed(state.iterations() * EVQUEUE_BENCH_RECORDS);
}

void BM_EvQueueDequeBaseline(benchmark::State &state) { evqueue_bench_deque(state, false); }
BENCHMARK(BM_EvQueueDequeBaseline)->Unit(benchmark::kMillisecond);

void BM_EvQueueDequeBaselineHalfDead(benchmark::State &state) { evqueue_bench_deque(state, true); }
BENCHMARK(BM_EvQueueDequeBaselineHalfDead)->Unit(benchmark::kMillisecond);

}  // namespace
