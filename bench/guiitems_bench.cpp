// ⎕WS'Items' of 10⁴ strings on a List, without and with SortItems (the sorted List's Items put
// into the window's order with one ⍳), against the baseline in the same run: the same 10⁴
// strings given to the List's window directly with LB_ADDSTRING after LB_RESETCONTENT (the
// window sorting itself for the second).
#include <benchmark/benchmark.h>

#include <string>
#include <vector>

#include "guibench.h"
#include "harness.h"
#include "host/window/classes.h"

namespace {

const int GUIITEMS_BENCH_STRINGS = 10000;

// The strings: ten pseudo-random letters each, as the APL line below makes them.
const char16_t *const GUIITEMS_BENCH_MAKE = u"items←↓⎕UCS 97+26|(10000 10⍴⍳100000)×7919";

void guiitems_bench_run(benchmark::State &state, const char16_t *list) {
    gui_bench_begin();
    harness_run({u"'W'⎕WC'Form' ('Coord' 'Pixel')", list, GUIITEMS_BENCH_MAKE});
    for (auto _ : state) harness_run({u"'W.L'⎕WS'Items' items"});
    state.SetItemsProcessed(state.iterations() * GUIITEMS_BENCH_STRINGS);
    gui_bench_end();
}

void BM_GuiWsItems(benchmark::State &state) { guiitems_bench_run(state, u"'W.L'⎕WC'List'"); }
BENCHMARK(BM_GuiWsItems)->Unit(benchmark::kMillisecond);

void BM_GuiWsItemsSorted(benchmark::State &state) { guiitems_bench_run(state, u"'W.L'⎕WC'List' ('SortItems' 1)"); }
BENCHMARK(BM_GuiWsItemsSorted)->Unit(benchmark::kMillisecond);

// The baselines: the List's window (sorting itself or not) refilled directly, string by string.
void guiitems_bench_direct(benchmark::State &state, const char16_t *list) {
    gui_bench_begin();
    harness_run({u"'W'⎕WC'Form' ('Coord' 'Pixel')", list});
    QwHwnd w = (QwHwnd)gui_object_hwnd(gui_index_of_name(u"W.L", 3));
    std::vector<std::u16string> strings((size_t)GUIITEMS_BENCH_STRINGS, std::u16string(10, u'a'));
    for (int i = 0; i < GUIITEMS_BENCH_STRINGS; i++)
        for (int k = 0; k < 10; k++) strings[(size_t)i][(size_t)k] = (char16_t)(u'a' + ((i * 10 + k + 1) * 7919) % 26);
    for (auto _ : state) {
        qw_send(w, LB_RESETCONTENT, 0, 0);
        for (const std::u16string &s : strings) qw_send(w, LB_ADDSTRING, 0, (int64_t)(intptr_t)s.c_str());
        benchmark::DoNotOptimize(qw_send(w, LB_GETCOUNT, 0, 0));
    }
    state.SetItemsProcessed(state.iterations() * GUIITEMS_BENCH_STRINGS);
    gui_bench_end();
}

void BM_ListAddStringBaseline(benchmark::State &state) { guiitems_bench_direct(state, u"'W.L'⎕WC'List'"); }
BENCHMARK(BM_ListAddStringBaseline)->Unit(benchmark::kMillisecond);

void BM_ListAddStringSortedBaseline(benchmark::State &state) {
    guiitems_bench_direct(state, u"'W.L'⎕WC'List' ('SortItems' 1)");
}
BENCHMARK(BM_ListAddStringSortedBaseline)->Unit(benchmark::kMillisecond);

}  // namespace
