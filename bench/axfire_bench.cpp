// Firing an ActiveXControl's exported event to its container's sink, against the sink's own
// call in the same run:
//
//   AxcFireNq        10⁵ times 4 ⎕NQ F.D 'Done' 1 2 in a loop, one sink connected
//   AxcSinkInvoke    10⁵ Invoke calls on the same sink with DISPPARAMS prepared once
//
// The difference is what ⎕NQ, the argument checks, the call record and the conversion of the
// two arguments cost per event.
#include <benchmark/benchmark.h>

#include "com/server/axcontrol.h"
#include "guibench.h"

namespace {

const int AXC_BENCH_EVENTS = 100000;
const ComGuid AXC_BENCH_EVENTS_IID = {0x5A5A0001, 0x1, 0x2, {3, 4, 5, 6, 7, 8, 9, 10}};

int64_t axc_bench_calls;
HResult axc_bench_query(ComObject *self, const ComGuid *, ComObject **out) {
    *out = self;
    com_add_ref(self);
    return COM_S_OK;
}
HResult axc_bench_invoke(ComObject *, DISPID, const ComGuid *, uint32_t, uint16_t, DISPPARAMS *p, VARIANT *result,
                         void *, uint32_t *) {
    axc_bench_calls += p->cArgs;
    if (result) result->vt = VT_EMPTY;
    return COM_S_OK;
}
const ComFn AxcBenchSink[7] = {com_fn(axc_bench_query), com_fn(com_addref), com_fn(com_release_and_free),
                               com_fn(com_stub_notimpl), com_fn(com_stub_notimpl), com_fn(com_stub_notimpl),
                               com_fn(axc_bench_invoke)};

void BM_AxcFireNq(benchmark::State &state) {
    gui_bench_begin();
    HarnessRun setup = harness_run({u"'F'⎕WC'Form'", u"'F.D'⎕WC'ActiveXControl'", u"F.D ⎕WS'EventList'(,⊂'Done')",
                                    u"⎕FX'run;i' ':For i :In ⍳100000' '4 ⎕NQ F.D ''Done'' 1 2' ':EndFor'"});
    ComServerRecord *rec = gui_server_record(gui_index_of_name(u"F.D", 3));
    ComObject *sink = com_object_new("SINK", AxcBenchSink, 0, 0);
    com_add_ref(sink);
    uint32_t cookie = 0;
    if (rec) {
        ComObject *cp = rec->interfaces[SERVED_CONNECTIONPOINT];
        axc_connection_point(cp)->iid = AXC_BENCH_EVENTS_IID;
        com_call<HResult>(cp, 5, sink, &cookie);
    }
    HarnessRun first = harness_run({u"run"});
    if (!rec || !cookie || !setup.errors.empty() || !first.errors.empty()) state.SkipWithError("no control fired");
    for (auto _ : state) harness_repeat(1);
    state.SetItemsProcessed(state.iterations() * AXC_BENCH_EVENTS);
    harness_run({u"⎕EX'F.D'"});
    com_release(sink);
    gui_bench_end();
}
BENCHMARK(BM_AxcFireNq)->Unit(benchmark::kMillisecond);

void BM_AxcSinkInvoke(benchmark::State &state) {
    ComObject *sink = com_object_new("SINK", AxcBenchSink, 0, 0);
    com_add_ref(sink);
    VARIANT args[2] = {};
    args[0].vt = args[1].vt = VT_I4;
    args[0].lVal = 2;
    args[1].lVal = 1;
    DISPPARAMS params{args, nullptr, 2, 0};
    ComGuid none{};
    for (auto _ : state) {
        for (int i = 0; i < AXC_BENCH_EVENTS; i++) {
            VARIANT answer{};
            com_call<HResult>(sink, 6, (DISPID)0x1000000, &none, 0u, (uint16_t)1, &params, &answer, (void *)nullptr,
                              (uint32_t *)nullptr);
        }
    }
    benchmark::DoNotOptimize(axc_bench_calls);
    state.SetItemsProcessed(state.iterations() * AXC_BENCH_EVENTS);
    com_release(sink);
}
BENCHMARK(BM_AxcSinkInvoke)->Unit(benchmark::kMillisecond);

}  // namespace
