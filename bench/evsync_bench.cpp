// The cost of a synchronous callback: 10⁵ Configure callbacks answering 1 run through
// qdq_configure_event (guard, register saves, the staged batch put aside, a mode-2 ⎕DQ frame,
// the record posted and taken, the message built, the result read) against 10⁵ run_now_call
// runs of the same dfn on the same message.
#include <benchmark/benchmark.h>

#include "bench_lines.h"
#include "err.h"
#include "gui/events/evqueue.h"
#include "gui/events/evsync.h"
#include "guibench.h"
#include "memory/pockutil.h"
#include "names/runnow.h"
#include "names/symtab.h"

namespace {

const int64_t SYNC_CALLS = 100000;

Word bench_form() {
    harness_run({u"cb←{1}", u"'F'⎕WC'Form'('Coord' 'Pixel')('Event' 'Configure' 'cb')", u"m←'F' 'Configure' 1 2 3 4"});
    return gui_index_of_name(u"F", 1);
}

void BM_SyncConfigureCallback(benchmark::State &state) {
    gui_bench_begin();
    int started = err_main_started;
    err_main_started = 1;
    Word form = bench_form();
    qdq_tracking_object = form;
    for (auto _ : state) {
        for (int64_t i = 0; i < SYNC_CALLS; i++) {
            QwRect r{2, 1, 6, 4};
            if (qdq_configure_event(form, 0, &r) != 0) {
                state.SkipWithError("the callback did not run");
                break;
            }
        }
    }
    bench_per_call(state, SYNC_CALLS);
    qdq_tracking_object = 0;
    err_main_started = started;
    gui_bench_end();
}
BENCHMARK(BM_SyncConfigureCallback)->Unit(benchmark::kMillisecond);

void BM_SyncRunNowBaseline(benchmark::State &state) {
    gui_bench_begin();
    bench_form();
    for (auto _ : state) {
        for (int64_t i = 0; i < SYNC_CALLS; i++) {
            Rslt() = ws_counted(harness_symbol(u"cb")[SYM_VALUE]);
            Rarg() = ws_counted(harness_value(u"m"));
            if (run_now_call(run_now_return_point(CALLER_GUI), CALLER_GUI, 0, nullptr, 1)) {
                state.SkipWithError("the run failed");
                break;
            }
            slot_release(&Rslt());
        }
    }
    bench_per_call(state, SYNC_CALLS);
    gui_bench_end();
}
BENCHMARK(BM_SyncRunNowBaseline)->Unit(benchmark::kMillisecond);

}  // namespace
