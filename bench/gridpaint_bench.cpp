// A Grid's AlignChar width of a column of 10⁵ numbers measured anew (every row formatted and
// measured) against the same numbers formatted with ⍕ into one text; and the visible cells of a
// Grid of 10⁶ by 20 numbers scrolled to the middle painted (backgrounds, lines, texts) against
// those of a 20 by 20 Grid: the cost must not depend on the rows out of sight.
#include <benchmark/benchmark.h>

#include "err.h"
#include "gui/grid/paint/cells.h"
#include "gui/grid/paint/format.h"
#include "gui/grid/paint/lines.h"
#include "gui/grid/model/model.h"
#include "guibench.h"
#include "harness.h"
#include "host/draw/bitmap.h"
#include "host/draw/dc.h"
#include "host/draw/gdiobj.h"

namespace {

const char16_t *const GRIDPAINT_BENCH_NUMBERS = u"v←0.25+⍳100000";

Word gridpaint_bench_grid(const char16_t *values, bool align = true) {
    gui_bench_begin();
    err_main_started = 1;
    harness_run({u"'W'⎕WC'Form' ('Coord' 'Pixel') ('Size' 400 600)", GRIDPAINT_BENCH_NUMBERS,
                 std::u16string(u"'W.G'⎕WC'Grid' ('Posn' 0 0) ('Size' 400 600) ") +
                     (align ? u"('AlignChar' '.') " : u"") + u"('Values' " + values + u")"});
    return gui_index_of_name(u"W.G", 3);
}
void gridpaint_bench_end() {
    err_main_started = 0;
    gui_bench_end();
}

void BM_GridAlignWidthOfAColumn(benchmark::State &state) {
    Word grid = gridpaint_bench_grid(u"(100000 1⍴v)");
    for (auto _ : state) {
        grid_align_width_reset(grid, 0);
        benchmark::DoNotOptimize(grid_align_width(grid, 0, 0));
    }
    state.SetItemsProcessed(state.iterations() * 100000);
    gridpaint_bench_end();
}
BENCHMARK(BM_GridAlignWidthOfAColumn)->Unit(benchmark::kMillisecond);

// The baseline: the same numbers formatted by ⍕ into one text.
void BM_FormatTheColumnBaseline(benchmark::State &state) {
    gridpaint_bench_grid(u"(100000 1⍴v)");
    for (auto _ : state) harness_run({u"t←⍕v"});
    state.SetItemsProcessed(state.iterations() * 100000);
    gridpaint_bench_end();
}
BENCHMARK(BM_FormatTheColumnBaseline)->Unit(benchmark::kMillisecond);

// The visible cells painted on a memory DC of the Grid's size: rows 10⁶ (scrolled to the
// middle) or 20.
void BM_GridPaintVisibleCells(benchmark::State &state) {
    int64_t rows = state.range(0);
    Word grid = gridpaint_bench_grid(rows > 20 ? u"(1000000 20⍴⍳97)" : u"(20 20⍴⍳97)", false);
    grid_set_scroll_position(grid, 0, rows > 20 ? (int32_t)(rows / 2) : 0);
    QwHdc dc = qw_create_compatible_dc(0);
    QwGdiObj bitmap = qw_create_bitmap(600, 400, 1, 32, nullptr), old = qw_select_object(dc, bitmap);
    QwRect all{0, 0, 600, 400};
    for (auto _ : state) {
        grid_paint_background(dc, grid, &all);
        grid_draw_lines(grid, dc);
        grid_paint_cell_texts(dc, grid, &all);
    }
    qw_select_object(dc, old);
    qw_delete_object(bitmap);
    qw_delete_dc(dc);
    gridpaint_bench_end();
}
BENCHMARK(BM_GridPaintVisibleCells)->Arg(1000000)->Arg(20)->Unit(benchmark::kMillisecond);

}  // namespace
