// The Grid's model at scale: the row display map of 10⁶ rows with 10 locked rows rebuilt and
// 10⁶ data indices converted through it, against filling a 10⁶-item vector with ⍳; and 1000
// one-row scrolls of a Grid of 10⁶ rows (each recomputing the scroll bars) against the same
// scrolls of a 100-row Grid.
#include <benchmark/benchmark.h>

#include <vector>

#include "gui/grid/model/locks.h"
#include "gui/grid/model/model.h"
#include "gui/grid/window/scrollbars.h"
#include "guibench.h"
#include "harness.h"

namespace {

Word gridmodel_bench_make(const char16_t *rows) {
    harness_run({u"'W'⎕WC'Form'", std::u16string(u"'W.G'⎕WC'Grid' ('Values' (") + rows + u" 3⍴0)) ('VScroll' ¯1)"});
    return gui_index_of_name(u"W.G", 3);
}

void BM_GridDisplayMapOfAMillionRows(benchmark::State &state) {
    gui_bench_begin();
    Word g = gridmodel_bench_make(u"1000000");
    for (int32_t i = 0; i < 10; i++) grid_lock_item(g, 1000 + 7 * i, i, 0);
    for (auto _ : state) {
        grid_forget_display_maps(g);
        int64_t sum = 0;
        for (int32_t i = 0; i < 1000000; i++) sum += grid_display_position(g, i, 0);
        benchmark::DoNotOptimize(sum);
    }
    gui_bench_end();
}
BENCHMARK(BM_GridDisplayMapOfAMillionRows)->Unit(benchmark::kMillisecond);

void BM_IotaOfAMillionBaseline(benchmark::State &state) {
    gui_bench_begin();
    for (auto _ : state) harness_run({u"v←⍳1000000"});
    gui_bench_end();
}
BENCHMARK(BM_IotaOfAMillionBaseline)->Unit(benchmark::kMillisecond);

void gridmodel_bench_scrolls(benchmark::State &state, const char16_t *rows) {
    gui_bench_begin();
    Word g = gridmodel_bench_make(rows);
    for (auto _ : state) {
        grid_set_scroll_position(g, 0, 0);
        for (int i = 0; i < 1000; i++) grid_scroll_by(g, 0, i % 50 == 49 ? -49 : 1, 0, 0);
    }
    gui_bench_end();
}
void BM_GridScrollsOfAMillionRows(benchmark::State &state) { gridmodel_bench_scrolls(state, u"1000000"); }
BENCHMARK(BM_GridScrollsOfAMillionRows)->Unit(benchmark::kMillisecond);
void BM_GridScrollsOfAHundredRowsBaseline(benchmark::State &state) { gridmodel_bench_scrolls(state, u"100"); }
BENCHMARK(BM_GridScrollsOfAHundredRowsBaseline)->Unit(benchmark::kMillisecond);

// Painting scrolled to column 5·10⁴ of 10⁵: the edges of the 20 columns shown and of column 0
// (the origin of drawn children), against a prefix-sum lookup of the same widths.
void BM_GridCellEdgesScrolledFar(benchmark::State &state) {
    gui_bench_begin();
    harness_run({u"'W'⎕WC'Form'", u"'W.G'⎕WC'Grid' ('Values' (3 100000⍴0)) ('CellWidths' (100000⍴40 60 80))"});
    Word g = gui_index_of_name(u"W.G", 3);
    grid_set_scroll_position(g, 50000, 0);
    for (auto _ : state) {
        int64_t sum = grid_cell_x(g, 0);
        for (int32_t p = 50000; p < 50020; p++) sum += grid_cell_x(g, p);
        benchmark::DoNotOptimize(sum);
    }
    gui_bench_end();
}
BENCHMARK(BM_GridCellEdgesScrolledFar)->Unit(benchmark::kMicrosecond);

void BM_PrefixSumLookupBaseline(benchmark::State &state) {
    std::vector<int64_t> edges(100001, 0);
    for (int32_t i = 0; i < 100000; i++) edges[i + 1] = edges[i] + (i % 3 == 0 ? 40 : i % 3 == 1 ? 60 : 80);
    for (auto _ : state) {
        int64_t sum = edges[0] - edges[50000];
        for (int32_t p = 50000; p < 50020; p++) sum += edges[p] - edges[50000];
        benchmark::DoNotOptimize(sum);
    }
}
BENCHMARK(BM_PrefixSumLookupBaseline)->Unit(benchmark::kMicrosecond);

}  // namespace
