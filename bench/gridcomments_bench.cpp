// The comments' upkeep when rows are inserted, in one run: a Grid of 10⁴ × 100 cells with 10⁴
// comments (one a row), 100 rows inserted at the top, each moving every comment down by one
// (comment_shift), against the same 100 shifts of a std::vector of 10⁴ (row, column) pairs. The
// walk visits each comment once per insertion, so the two stay a constant factor apart.
//
//   GridComments/Insert100   comment_shift over the Grid's list, 100 times
//   Vector/Insert100         the pairs' rows moved, 100 times
#include <benchmark/benchmark.h>

#include <utility>
#include <vector>

#include "controls/gridcomments.h"
#include "guibench.h"
#include "harness.h"

namespace {

const int32_t GCBENCH_ROWS = 10000, GCBENCH_COLUMNS = 100, GCBENCH_INSERTS = 100;

void BM_GridCommentsInsert100(benchmark::State &state) {
    gui_bench_begin();
    harness_run({u"'F'⎕WC'Form'", u"'F.G'⎕WC'Grid' ('Values' (10000 100⍴0))"});
    Word grid = gui_index_of_name(u"F.G", 3);
    // Added from the last row up: each lands at the front, so the list runs from row 0 down.
    for (int32_t row = GCBENCH_ROWS - 1; row >= 0; row--) comment_add(grid, row % GCBENCH_COLUMNS, row, -1, -1, 0);
    for (auto _ : state)
        for (int i = 0; i < GCBENCH_INSERTS; i++) comment_shift(grid, 1, COMMENT_ROWS, -1);
    state.SetItemsProcessed(state.iterations() * GCBENCH_INSERTS * GCBENCH_ROWS);
    gui_bench_end();
}
BENCHMARK(BM_GridCommentsInsert100)->Unit(benchmark::kMillisecond);

void BM_VectorInsert100(benchmark::State &state) {
    std::vector<std::pair<int32_t, int32_t>> cells;
    for (int32_t row = 0; row < GCBENCH_ROWS; row++) cells.push_back({row, row % GCBENCH_COLUMNS});
    for (auto _ : state) {
        for (int i = 0; i < GCBENCH_INSERTS; i++)
            for (auto &cell : cells)
                if (cell.first > -1) cell.first++;
        benchmark::DoNotOptimize(cells.data());
    }
    state.SetItemsProcessed(state.iterations() * GCBENCH_INSERTS * GCBENCH_ROWS);
}
BENCHMARK(BM_VectorInsert100)->Unit(benchmark::kMillisecond);

}  // namespace
