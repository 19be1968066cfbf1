// ⎕NL and ⎕WA against their baselines in the same run: ⎕NL 2 over a space of 1e5 variables
// against a plain C++ walk of the same symbol table that classifies every entry; ⎕WA on a heap
// of 1e6 live blocks against ws_compact called directly (⎕WA is a compaction and a subtraction).
#include <benchmark/benchmark.h>

#include "bench_lines.h"
#include "memory/ws.h"
#include "names/ns.h"
#include "names/symtab.h"
#include "sysfns/nameclass.h"

namespace {

// 1e5 variables v1 … v100000 and a nested vector of 1e6 one-item vectors (live blocks).
const std::vector<std::u16string> VariablesSetup = {
    u"⍎¨'v',¨(⍕¨⍳100000),¨⊂'←1'",
};

void BM_QuadNL(benchmark::State &state) { bench_run_lines(state, VariablesSetup, u"z←⎕NL 2", 100000); }
BENCHMARK(BM_QuadNL)->Unit(benchmark::kMillisecond);

void BM_SymbolWalk(benchmark::State &state) {
    bench_big_session();
    harness_run(VariablesSetup);
    for (auto _ : state) {
        int64_t n = 0;
        Word *root = ws_ptr(root_slot(RT_SYMTAB));
        for (Word *e = symtab_next(root, nullptr); e; e = symtab_next(root, e))
            n += name_subclass(e, NSC_INTEGER) == 21;
        benchmark::DoNotOptimize(n);
    }
    bench_per_item(state, 100000);
    harness_end();
}
BENCHMARK(BM_SymbolWalk)->Unit(benchmark::kMillisecond);

const std::vector<std::u16string> BlocksSetup = {u"b←,¨⍳1000000"};

void BM_QuadWA(benchmark::State &state) { bench_run_lines(state, BlocksSetup, u"z←⎕WA", 1000000); }
BENCHMARK(BM_QuadWA)->Unit(benchmark::kMillisecond);

void BM_CompactDirect(benchmark::State &state) {
    bench_big_session();
    harness_run(BlocksSetup);
    for (auto _ : state) ws_compact(0, -1);
    bench_per_item(state, 1000000);
    harness_end();
}
BENCHMARK(BM_CompactDirect)->Unit(benchmark::kMillisecond);

}  // namespace
