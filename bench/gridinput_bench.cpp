// 10⁴ moves of the current cell across a Grid whose Input is an Edit (each move commits the
// input, stores the new current cell, and places and loads the input over it), against the same
// 10⁴ moves on a Grid without Input.
#include <benchmark/benchmark.h>

#include "err.h"
#include "gui/grid/input/commit.h"
#include "gui/grid/input/inputs.h"
#include "gui/grid/model/model.h"
#include "guibench.h"
#include "harness.h"

namespace {

void gridinput_bench_begin() {
    gui_bench_begin();
    err_main_started = 1;
    harness_run({u"'W'⎕WC'Form' ('Coord' 'Pixel') ('Size' 400 600)",
                 u"'W.A'⎕WC'Grid' ('Values' (100 100⍴⍳97)) ('Posn' 0 0) ('Size' 400 600)", u"'W.A.E'⎕WC'Edit' ''",
                 u"'W.A'⎕WS'Input' 'W.A.E'", u"'W.B'⎕WC'Grid' ('Values' (100 100⍴⍳97)) ('Posn' 0 0) ('Size' 400 600)"});
}
void gridinput_bench_end() {
    err_main_started = 0;
    gui_bench_end();
}

// One step: commit, the new cell stored, the input placed over it and loaded.
void gridinput_moves(Word grid) {
    for (int32_t i = 0; i < 10000; i++) {
        int32_t col = i % 5, row = (i / 5) % 10;
        if (!grid_commit_input(grid, col, row, grid)) continue;
        grid_store_current_cell(grid, col, row);
        grid_place_input(grid, 0, 0, 1);
    }
}

// The moves on the Grid of that name, counted as items.
void gridinput_bench_run(benchmark::State &state, const char16_t *name) {
    gridinput_bench_begin();
    Word grid = gui_index_of_name(name, 3);
    for (auto _ : state) gridinput_moves(grid);
    state.SetItemsProcessed(state.iterations() * 10000);
    gridinput_bench_end();
}

void BM_GridMovesWithAnEditInput(benchmark::State &state) { gridinput_bench_run(state, u"W.A"); }
BENCHMARK(BM_GridMovesWithAnEditInput)->Unit(benchmark::kMillisecond);

// The baseline: the same moves on a Grid without Input.
void BM_GridMovesWithoutInputBaseline(benchmark::State &state) { gridinput_bench_run(state, u"W.B"); }
BENCHMARK(BM_GridMovesWithoutInputBaseline)->Unit(benchmark::kMillisecond);

}  // namespace
