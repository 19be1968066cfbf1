// The heap cross-reference and the detached copy of a space, in one run.
//
//   XrefTypes          Z←20⌶¯3 ¯1: the type word of each of about 10^5 blocks (a nested vector
//                      of 10^5 two-item vectors), no reference structure
//   XrefTypesAndLists  Z←20⌶¯3 1: the same with each block's list of the blocks it refers to
//   XrefCheckBaseline  the workspace check over the same heap: every block and every slot
//                      visited, the counts compared, nothing built
//   NsClone            Z←⎕NS s: a detached copy of a space of 10^4 names (variables holding
//                      small vectors, and a dfn)
//
// Items processed are blocks for the cross-reference and the check, names for the clone.
#include <benchmark/benchmark.h>

#include "bench_lines.h"
#include "memory/walks/wscheck.h"

namespace {

const int64_t XREF_BLOCKS = 100000, XREF_NAMES = 10000;

const std::vector<std::u16string> Heap = {u"a←{⍵ ⍵}¨⍳100000"};

void BM_XrefTypes(benchmark::State &state) { bench_run_value(state, Heap, u"20⌶¯3 ¯1", XREF_BLOCKS); }
void BM_XrefTypesAndLists(benchmark::State &state) { bench_run_value(state, Heap, u"20⌶¯3 1", XREF_BLOCKS); }

void BM_XrefCheckBaseline(benchmark::State &state) {
    bench_big_session();
    if (!harness_run(Heap).errors.empty()) state.SkipWithError("the set-up raised an error");
    for (auto _ : state) ws_check(2);
    bench_per_item(state, XREF_BLOCKS);
    harness_end();
}

void BM_NsClone(benchmark::State &state) {
    bench_run_value(state, {u"s←⎕NS ''", u"s.f←{⍵+v1}", u"s⍎¨{'v',(⍕⍵),'←',⍕⍵ ⍵}¨⍳10000"}, u"⎕NS s", XREF_NAMES);
}

}  // namespace

BENCHMARK(BM_XrefTypes)->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(BM_XrefTypesAndLists)->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(BM_XrefCheckBaseline)->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(BM_NsClone)->Unit(benchmark::kMillisecond)->Iterations(20);
