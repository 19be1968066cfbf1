// The window table, each against its baseline in the same run:
//
//   SweepEdited        jwm_sweep_all over a heap of 10⁶ blocks with 3 editors and 10 tracers
//                      open (the editors reopened for each pass)
//   SweepWalkBaseline  the baseline: a bare ws_walk_blocks pass over the same heap
//   RowToLine          jwm_row_to_line for every row of an editor of 10⁵ lines with every tenth
//                      line folded
//   RowLoopBaseline    the baseline: the same rows counted through the fold bytes in a loop
#include <benchmark/benchmark.h>

#include <vector>

#include "editor/editrec.h"
#include "editor/lifecycle.h"
#include "editor/views.h"
#include "editor/wintable.h"
#include "harness.h"
#include "wintabletest.h"

namespace {

struct WintableBenchHeap {
    WintableBenchHeap() {
        harness_begin();
        harness_run({u"x←,¨⍳1000000"});
        jwm_create_table();
        wintest_open(WINDOW_KIND_SESSION, 1);
        for (int i = 0; i < 10; i++) wintest_open(WINDOW_KIND_TRACER, 100 + i);
    }
    ~WintableBenchHeap() {
        jwm_release_table();
        harness_end();
    }
};

Word *wintable_bench_touch(Word *p) {
    benchmark::DoNotOptimize(p[2]);
    return p;
}

void BM_SweepEdited(benchmark::State &state) {
    WintableBenchHeap heap;
    for (auto _ : state) {
        state.PauseTiming();
        for (int i = 0; i < 3; i++) wintest_open(WINDOW_KIND_EDITOR, 200 + i);
        state.ResumeTiming();
        benchmark::DoNotOptimize(jwm_sweep_all());
    }
}
BENCHMARK(BM_SweepEdited)->Unit(benchmark::kMillisecond);

void BM_SweepWalkBaseline(benchmark::State &state) {
    WintableBenchHeap heap;
    for (auto _ : state) ws_walk_blocks(wintable_bench_touch);
}
BENCHMARK(BM_SweepWalkBaseline)->Unit(benchmark::kMillisecond);

// An editor of 10⁵ lines, every tenth folded; answers its hwnd.
int32_t wintable_bench_editor() {
    std::vector<int> folded;
    for (int i = 9; i < 100000; i += 10) folded.push_back(i);
    return wintest_editor(std::vector<std::u32string>(100000), folded, 7);
}

void BM_RowToLine(benchmark::State &state) {
    harness_begin();
    jwm_create_table();
    wintest_open(WINDOW_KIND_SESSION, 1);
    int32_t hwnd = wintable_bench_editor();
    for (auto _ : state)
        for (int row = 0; row < 90000; row += 997) benchmark::DoNotOptimize(jwm_row_to_line(hwnd, row));
    jwm_release_table();
    harness_end();
}
BENCHMARK(BM_RowToLine)->Unit(benchmark::kMillisecond);

void BM_RowLoopBaseline(benchmark::State &state) {
    std::vector<uint8_t> folds(100000);
    for (size_t i = 9; i < folds.size(); i += 10) folds[i] = 1;
    for (auto _ : state)
        for (int row = 0; row < 90000; row += 997) {
            int seen = -1, line = 0;
            for (; line < (int)folds.size(); line++)
                if (!folds[line] && ++seen == row) break;
            benchmark::DoNotOptimize(line);
        }
}
BENCHMARK(BM_RowLoopBaseline)->Unit(benchmark::kMillisecond);

}  // namespace
