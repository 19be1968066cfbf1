// A 100 by 100 numeric block of one Grid copied to the clipboard and pasted from it into
// another Grid (what GridCopy and GridPaste run), against the same work in APL: the 2-item contents built with ↑ and
// ⌷, and one indexed assignment over the same positions. 100 by 100: at the end of a run the
// clipboard renders every format, and its spreadsheet format refuses 10⁶ cells (LIMIT ERROR).
#include <benchmark/benchmark.h>

#include "err.h"
#include "gui/grid/model/clipboard.h"
#include "guibench.h"
#include "harness.h"
#include "memory/regs.h"

namespace {

void gridclipboard_bench_begin() {
    gui_bench_begin();
    err_main_started = 1;
    harness_run({u"'W'⎕WC'Form'", u"'W.A'⎕WC'Grid' ('Values' (100 100⍴⍳97))",
                 u"'W.B'⎕WC'Grid' ('Values' (100 100⍴0))", u"v←100 100⍴⍳97 ⋄ w←100 100⍴0 ⋄ i←⍳100 100"});
}
void gridclipboard_bench_end() {
    err_main_started = 0;
    gui_bench_end();
}

void BM_GridCopyAndPasteABlock(benchmark::State &state) {
    gridclipboard_bench_begin();
    Word a = gui_index_of_name(u"W.A", 3), b = gui_index_of_name(u"W.B", 3);
    for (auto _ : state) {
        grid_copy_block(a, grid_range_block(a, 0));
        grid_put_clipboard();
        grid_read_clipboard();
        GridBlock t{0, 0, 0, 0};
        benchmark::DoNotOptimize(grid_paste_block(b, &t));
        slot_release(&Rslt());
    }
    state.SetItemsProcessed(state.iterations() * 10000);
    gridclipboard_bench_end();
}
BENCHMARK(BM_GridCopyAndPasteABlock)->Unit(benchmark::kMillisecond);

// The baseline: the contents and the assignment in APL.
void BM_CopyAndPasteInAplBaseline(benchmark::State &state) {
    gridclipboard_bench_begin();
    for (auto _ : state) harness_run({u"c←(↑(⊂⍳100)⌷¨⊂v)(100 100⍴1)", u"w[i]←⊃c"});
    state.SetItemsProcessed(state.iterations() * 10000);
    gridclipboard_bench_end();
}
BENCHMARK(BM_CopyAndPasteInAplBaseline)->Unit(benchmark::kMillisecond);

}  // namespace
