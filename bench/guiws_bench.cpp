// ⎕WS on one live Form, run as APL in the same run as its baseline: (a) 10⁵ settings of
// ('Caption' 'x') against 10⁵ assignments of a variable in the Form's namespace, both in a dfn
// applied to each of ⍳10⁵; (b) 10⁵ settings of ('Posn' (10 10)) ('Size' (50 50)), one move each.
#include <benchmark/benchmark.h>

#include <string>
#include <vector>

#include "guibench.h"
#include "harness.h"

namespace {

void guiws_bench_run(benchmark::State &state, const char16_t *line) {
    gui_bench_begin();
    harness_run({u"'W'⎕WC'Form' ('Coord' 'Pixel')"});
    for (auto _ : state) harness_run({line});
    state.SetItemsProcessed(state.iterations() * 100000);
    gui_bench_end();
}

void BM_GuiWsCaption(benchmark::State &state) { guiws_bench_run(state, u"{'W'⎕WS'Caption' 'x'}¨⍳100000"); }
BENCHMARK(BM_GuiWsCaption)->Unit(benchmark::kMillisecond);

void BM_NamespaceAssignBaseline(benchmark::State &state) { guiws_bench_run(state, u"{W.v←'x'}¨⍳100000"); }
BENCHMARK(BM_NamespaceAssignBaseline)->Unit(benchmark::kMillisecond);

void BM_GuiWsPosnSize(benchmark::State &state) {
    guiws_bench_run(state, u"{'W'⎕WS('Posn' (10 10))('Size' (50 50))}¨⍳100000");
}
BENCHMARK(BM_GuiWsPosnSize)->Unit(benchmark::kMillisecond);

}  // namespace
