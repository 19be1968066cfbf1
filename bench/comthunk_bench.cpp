// Calls into our COM objects: 10⁶ calls of a one-argument method a run, by each path.
//
//   ComThunkCall   through the object's vtable: the entry thunk, the call record pushed and
//                  popped, then the method
//   ComDirectCall  the same method called from C++ (baseline)
//
// The entry adds one push and one pop of a fixed record: no allocation, no lock. Items
// processed are calls.
#include <benchmark/benchmark.h>

#include "com/comobject.h"
#include "kernels/comthunk.h"

namespace {

__attribute__((noinline)) int64_t comthunk_bench_add(ComObject *self, int64_t x) {
    return x + self->count;
}
const ComFn ComthunkBenchTable[] = {com_fn(com_stub_notimpl), com_fn(com_stub_notimpl), com_fn(com_stub_notimpl),
                                    com_fn(comthunk_bench_add)};
const int COMTHUNK_BENCH_CALLS = 1000000;

void ComThunkCall(benchmark::State &state) {
    ComObject *o = com_object_new("IBENCH", ComthunkBenchTable, 0, 0);
    for (auto _ : state) {
        int64_t total = 0;
        for (int i = 0; i < COMTHUNK_BENCH_CALLS; i++) total = com_call<int64_t>(o, 3, total);
        benchmark::DoNotOptimize(total);
    }
    state.SetItemsProcessed(state.iterations() * COMTHUNK_BENCH_CALLS);
    com_object_free(o);
}

void ComDirectCall(benchmark::State &state) {
    ComObject *o = com_object_new("IBENCH", ComthunkBenchTable, 0, 0);
    int64_t (*volatile method)(ComObject *, int64_t) = comthunk_bench_add;
    for (auto _ : state) {
        int64_t total = 0;
        for (int i = 0; i < COMTHUNK_BENCH_CALLS; i++) total = method(o, total);
        benchmark::DoNotOptimize(total);
    }
    state.SetItemsProcessed(state.iterations() * COMTHUNK_BENCH_CALLS);
    com_object_free(o);
}

BENCHMARK(ComThunkCall)->Unit(benchmark::kMillisecond);
BENCHMARK(ComDirectCall)->Unit(benchmark::kMillisecond);

}  // namespace
