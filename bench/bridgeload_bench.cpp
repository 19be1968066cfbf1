// The .NET bridge's wrappers and reference walk: 10^5 equality tests through net_ref_equal
// (selection, the flags, slot 46) against 10^5 direct calls of the same slot; and
// bridge_for_each_ref over a 100 MB workspace holding 10^5 references against a plain walk of
// the same heap.
#include <benchmark/benchmark.h>

#include "dotnet/bridge.h"
#include "harness.h"
#include "memory/regs.h"

namespace {

const int BRIDGE_BENCH_CALLS = 100000;

BridgeFn bench_bridge[BRIDGE_SLOTS];
int bench_same(const BridgeFn *, void *, uint64_t a, uint64_t b) { return a == b; }


void BM_EqualityThroughWrapper(benchmark::State &state) {
    harness_begin();
    bench_bridge[0] = reinterpret_cast<BridgeFn>(1);
    bench_bridge[BRIDGE_EQUAL] = bridge_fn(bench_same);
    bridge_test_install(bench_bridge);
    NetRef a{1, 1, 0, bench_bridge, 0}, b = a;
    uint64_t x = (uint64_t)(uintptr_t)&a, y = (uint64_t)(uintptr_t)&b;
    for (auto _ : state) {
        int n = 0;
        for (int i = 0; i < BRIDGE_BENCH_CALLS; i++) n += net_ref_equal(0, x, i & 1 ? x : y);
        benchmark::DoNotOptimize(n);
    }
    bridge_test_install(nullptr);
    harness_end();
}
BENCHMARK(BM_EqualityThroughWrapper)->Unit(benchmark::kMillisecond);

void BM_EqualityDirect(benchmark::State &state) {
    bench_bridge[BRIDGE_EQUAL] = bridge_fn(bench_same);
    NetRef a{1, 1, 0, bench_bridge, 0}, b = a;
    uint64_t x = (uint64_t)(uintptr_t)&a, y = (uint64_t)(uintptr_t)&b;
    auto slot = bridge_entry<int (*)(const BridgeFn *, void *, uint64_t, uint64_t)>(bench_bridge, BRIDGE_EQUAL);
    for (auto _ : state) {
        int n = 0;
        for (int i = 0; i < BRIDGE_BENCH_CALLS; i++) {
            benchmark::DoNotOptimize(slot);
            n += slot(bench_bridge, nullptr, x, i & 1 ? x : y);
        }
        benchmark::DoNotOptimize(n);
    }
}
BENCHMARK(BM_EqualityDirect)->Unit(benchmark::kMillisecond);

// 10^5 HandleScalars in a nested vector and about 100 MB of numbers beside them.
struct HeldWorkspace {
    LocalRoot refs, filler;
    NetRef r{1, 1, 0, bench_bridge, 0};
    HeldWorkspace() {
        harness_begin(160 << 20);
        roots_link(&refs, ws_word(ws_alloc_array(ET_POINTER, 1, BRIDGE_BENCH_CALLS)));
        Word *d = ws_array_data(ws_ptr(refs.value));
        for (int i = 0; i < BRIDGE_BENCH_CALLS; i++) d[i] = 0;
        for (int i = 0; i < BRIDGE_BENCH_CALLS; i++)
            ws_array_data(ws_ptr(refs.value))[i] = ws_word(handle_scalar_new((uint64_t)(uintptr_t)&r));
        roots_link(&filler, ws_word(ws_alloc_array(ET_DOUBLE, 1, 12 << 20)));
    }
    ~HeldWorkspace() {
        bridge_forget_all(-1);
        roots_unlink(&filler);
        roots_unlink(&refs);
        slot_release(&filler.value);
        slot_release(&refs.value);
        harness_end();
    }
};

int bench_seen;
void bench_count(Word *, Word *) { bench_seen++; }
Word *bench_visit(Word *p) {
    bench_seen += p[1] != 0;
    return p;
}

void BM_ForEachRef(benchmark::State &state) {
    HeldWorkspace ws;
    for (auto _ : state) {
        bench_seen = 0;
        bridge_for_each_ref(bench_count, 1);
        benchmark::DoNotOptimize(bench_seen);
    }
}
BENCHMARK(BM_ForEachRef)->Unit(benchmark::kMillisecond);

void BM_PlainBlockWalk(benchmark::State &state) {
    HeldWorkspace ws;
    for (auto _ : state) {
        bench_seen = 0;
        ws_walk_blocks(bench_visit);
        benchmark::DoNotOptimize(bench_seen);
    }
}
BENCHMARK(BM_PlainBlockWalk)->Unit(benchmark::kMillisecond);

}  // namespace
