// A Grid window's WM_PAINT of 20 by 40 numeric cells in a 1600 by 1000 window, buffered and
// unbuffered, against one blit of the same window size; and 10⁴ mouse moves over cells with the
// hot cell followed, against the same number of hit tests.
#include <benchmark/benchmark.h>

#include <cstdlib>

#include "err.h"
#include "gui/grid/window/hittest.h"
#include "gui/grid/paint/paint.h"
#include "gui/grid/window/wndproc.h"
#include "guibench.h"
#include "harness.h"
#include "host/draw/bitmap.h"
#include "host/draw/blit.h"
#include "host/draw/dc.h"

namespace {

Word gridproc_bench_grid() {
    gui_bench_begin();
    err_main_started = 1;
    harness_run({u"'W'⎕WC'Form' ('Coord' 'Pixel') ('Size' 1000 1600)",
                 u"'W.G'⎕WC'Grid' ('Posn' 0 0) ('Size' 1000 1600) ('Values' (40 20⍴⍳97)) ('CellWidths' 75) ('CellHeights' 24)"});
    return gui_index_of_name(u"W.G", 3);
}
void gridproc_bench_end() {
    err_main_started = 0;
    unsetenv("GridDoubleBuffering");
    grid_paint_settings_reset();
    gui_bench_end();
}

void BM_GridWindowPaint(benchmark::State &state) {
    setenv("GridDoubleBuffering", state.range(0) ? "1" : "0", 1);
    grid_paint_settings_reset();
    Word grid = gridproc_bench_grid();
    QwHwnd w = (QwHwnd)gui_object_hwnd(grid);
    for (auto _ : state) {
        qw_invalidate_rect(w, nullptr, true);
        qw_update_window(w);
    }
    gridproc_bench_end();
}
BENCHMARK(BM_GridWindowPaint)->Arg(1)->Arg(0)->Unit(benchmark::kMillisecond);

// The baseline: one blit of the window's size.
void BM_GridWindowBlitBaseline(benchmark::State &state) {
    Word grid = gridproc_bench_grid();
    QwHwnd w = (QwHwnd)gui_object_hwnd(grid);
    QwHdc dc = qw_get_dc(w), mem = qw_create_compatible_dc(dc);
    QwGdiObj bitmap = qw_create_compatible_bitmap(dc, 1600, 1000), old = qw_select_object(mem, bitmap);
    for (auto _ : state) qw_bit_blt(dc, 0, 0, 1600, 1000, mem, 0, 0, SRCCOPY);
    qw_select_object(mem, old);
    qw_delete_object(bitmap);
    qw_delete_dc(mem);
    qw_release_dc(w, dc);
    gridproc_bench_end();
}
BENCHMARK(BM_GridWindowBlitBaseline)->Unit(benchmark::kMillisecond);

void BM_GridMouseMoves(benchmark::State &state) {
    Word grid = gridproc_bench_grid();
    QwHwnd w = (QwHwnd)gui_object_hwnd(grid);
    for (auto _ : state)
        for (int i = 0; i < 10000; i++) {
            int64_t x = 120 + (i * 37) % 1400, y = 40 + (i * 13) % 900;
            qw_send(w, WM_MOUSEMOVE, 0, (y << 16) | x);
        }
    gridproc_bench_end();
}
BENCHMARK(BM_GridMouseMoves)->Unit(benchmark::kMillisecond);

void BM_GridHitTestBaseline(benchmark::State &state) {
    Word grid = gridproc_bench_grid();
    for (auto _ : state)
        for (int i = 0; i < 10000; i++) {
            int32_t col, row;
            benchmark::DoNotOptimize(grid_hit_test(grid, 120 + (i * 37) % 1400, 40 + (i * 13) % 900, &col, &row));
        }
    gridproc_bench_end();
}
BENCHMARK(BM_GridHitTestBaseline)->Unit(benchmark::kMillisecond);

}  // namespace
