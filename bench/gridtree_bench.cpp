// RowSetVisibleDepth on 10⁵ tree rows of depths 0-5 against storing the same 10⁵ counts in a
// C++ loop (the update is linear; the scroll bars' count after it adds no pass per row), and
// the automatic width of a column of 10⁵ numbers with AlignChar against formatting them with ⍕.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <vector>

#include "err.h"
#include "gui/grid/window/autosize.h"
#include "gui/grid/window/tree.h"
#include "guibench.h"
#include "harness.h"

namespace {

void BM_GridVisibleDepth(benchmark::State &state) {
    gui_bench_begin();
    err_main_started = 1;
    harness_run({u"'W'⎕WC'Form' ('Coord' 'Pixel') ('Size' 400 800)",
                 u"'W.G'⎕WC'Grid' ('Posn' 0 0) ('Size' 400 800) ('Values' (100000 2⍴0)) ('RowTreeDepth' (100000⍴0 1 2 3 4 5))"});
    Word grid = gui_index_of_name(u"W.G", 3);
    if (!grid) state.SkipWithError("the Grid was not made");
    int32_t depth = 0;
    for (auto _ : state) grid_set_visible_depth(grid, depth ^= 1);
    err_main_started = 0;
    gui_bench_end();
}
BENCHMARK(BM_GridVisibleDepth)->Unit(benchmark::kMillisecond);

void BM_CountsInALoop(benchmark::State &state) {
    std::vector<int8_t> counts(100000), depths(100000);
    for (size_t i = 0; i < depths.size(); i++) depths[i] = (int8_t)(i % 6);
    int32_t depth = 0;
    for (auto _ : state) {
        depth ^= 1;
        for (size_t i = 0; i < counts.size(); i++) counts[i] = (int8_t)(depths[i] > depth ? depths[i] - depth : 0);
        benchmark::DoNotOptimize(counts.data());
    }
}
BENCHMARK(BM_CountsInALoop)->Unit(benchmark::kMillisecond);

void BM_GridAutosizeAligned(benchmark::State &state) {
    gui_bench_begin();
    err_main_started = 1;
    harness_run({u"'W'⎕WC'Form' ('Coord' 'Pixel') ('Size' 400 800)",
                 u"'W.G'⎕WC'Grid' ('Posn' 0 0) ('Size' 400 800) ('Values' (100000 1⍴0.5+⍳100000)) ('AlignChar' '.')"});
    Word grid = gui_index_of_name(u"W.G", 3);
    if (!grid) state.SkipWithError("the Grid was not made");
    for (auto _ : state) benchmark::DoNotOptimize(grid_autosize(grid, 0, 1, 0, 0));
    err_main_started = 0;
    gui_bench_end();
}
BENCHMARK(BM_GridAutosizeAligned)->Unit(benchmark::kMillisecond);

void BM_FormatWithThorn(benchmark::State &state) {
    gui_bench_begin();
    err_main_started = 1;
    harness_run({u"v←0.5+⍳100000"});
    for (auto _ : state) harness_run({u"t←⍕v"});
    err_main_started = 0;
    gui_bench_end();
}
BENCHMARK(BM_FormatWithThorn)->Unit(benchmark::kMillisecond);

}  // namespace
