// AddRow at the middle of a 1000 by 100 Grid (numbers, then texts), 100 rows a pass, against
// building the same final Values in APL with one expansion per row (⍀ on the same data): every
// per-line array is rebuilt per change, so the cost per AddRow stays linear in the Grid's size.
#include <benchmark/benchmark.h>

#include <string>

#include "err.h"
#include "gui/grid/model/structure.h"
#include "guibench.h"
#include "harness.h"

namespace {

void grid_add_rows(benchmark::State &state, const std::u16string &values) {
    gui_bench_begin();
    err_main_started = 1;
    for (auto _ : state) {
        state.PauseTiming();
        harness_run({u"⎕EX'W'", u"'W'⎕WC'Form' ('Coord' 'Pixel') ('Size' 400 800)",
                     u"'W.G'⎕WC'Grid' ('Posn' 0 0) ('Size' 400 800) ('Values' (" + values + u"))"});
        Word grid = gui_index_of_name(u"W.G", 3);
        state.ResumeTiming();
        for (int i = 0; i < 100; i++) grid_change_lines(grid, 0, 500, 1, -1, 0, 0, -1, 1);
    }
    err_main_started = 0;
    gui_bench_end();
}

void BM_GridAddRowNumbers(benchmark::State &state) { grid_add_rows(state, u"1000 100⍴⍳7"); }
void BM_GridAddRowTexts(benchmark::State &state) { grid_add_rows(state, u"1000 100⍴⊂'ab'"); }
BENCHMARK(BM_GridAddRowNumbers)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_GridAddRowTexts)->Unit(benchmark::kMillisecond);

void BM_AplExpandRows(benchmark::State &state) {
    gui_bench_begin();
    err_main_started = 1;
    harness_run({u"v←1000 100⍴⍳7"});
    for (auto _ : state) harness_run({u"w←{((500⍴1),0,(¯500+≢⍵)⍴1)⍀⍵}⍣100⊢v"});
    err_main_started = 0;
    gui_bench_end();
}
BENCHMARK(BM_AplExpandRows)->Unit(benchmark::kMillisecond);

}  // namespace
