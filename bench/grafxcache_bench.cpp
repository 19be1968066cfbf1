// The pixel cache of a drawn object against the plain work beside it, in the same run: a Poly of
// 10⁶ points (a 10⁶ by 2 matrix) converted to integer pixels in Prop coordinates, against a loop
// doing the same arithmetic on the same doubles; and the second, cached conversion against a
// plain read of the cached matrix.
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdint>
#include <vector>

#include "guibench.h"
#include "gui/grafx/model.h"
#include "gui/grafx/pixcache.h"
#include "gui/grafx/scale.h"
#include "gui/guiobj.h"
#include "gui/objlife.h"
#include "gui/props/coords.h"
#include "memory/regs.h"

namespace {

const Word GRAFXCACHE_BENCH_POINTS = 1000000;
const int32_t GRAFXCACHE_BENCH_W = 400, GRAFXCACHE_BENCH_H = 300;

// A Prop Poly of the bench's points on a Form; its pass begun by the caller.
Word grafxcache_bench_poly() {
    Word form = gui_bench_make(GC_FORM, GUI_ROOT);
    qw_move_window((QwHwnd)gui_object_hwnd(form), 0, 0, GRAFXCACHE_BENCH_W, GRAFXCACHE_BENCH_H, false);
    Word poly = gui_bench_make(GRAFX_POLY, form);
    *gui_coord_field(poly) = COORD_PROP;
    Word *points = ws_alloc_array(ET_DOUBLE, 2, 2 * GRAFXCACHE_BENCH_POINTS);
    points[3] = GRAFXCACHE_BENCH_POINTS, points[4] = 2;
    double *d = reinterpret_cast<double *>(ws_array_data(points));
    for (Word i = 0; i < 2 * GRAFXCACHE_BENCH_POINTS; i++) d[i] = (double)(i % 1000) / 10;
    gui_held_set(poly, GRAFX_S_POINTS, ws_word(points));
    return poly;
}

void BM_GrafxCacheConvert(benchmark::State &state) {
    gui_bench_begin();
    Word poly = grafxcache_bench_poly();
    {
        GrafxPass pass(poly, 0, 0);
        for (auto _ : state) {
            grafx_release_pixel_cache(poly);
            grafx_ensure_pixel_cache(poly);
            PixelPairs p = grafx_points_to_pixels(grafx_value(GRAFX_S_POINTS), 0, GRAFX_CACHE_POINTS, 0);
            benchmark::DoNotOptimize(p.pairs);
        }
    }
    state.SetItemsProcessed(state.iterations() * GRAFXCACHE_BENCH_POINTS);
    gui_bench_end();
}
BENCHMARK(BM_GrafxCacheConvert)->Unit(benchmark::kMillisecond);

__attribute__((noinline)) void grafxcache_bench_round(const double *in, int32_t *out, Word n, double ey, double ex) {
    auto round = [](double v) { return (int32_t)(v < 0 ? -std::floor(-v + 0.5) : std::floor(v + 0.5)); };
    for (Word i = 0; i < n; i++) {
        out[2 * i + 1] = round(ey * in[2 * i] / 100);
        out[2 * i] = round(ex * in[2 * i + 1] / 100);
    }
}

void BM_GrafxCacheConvertBaseline(benchmark::State &state) {
    std::vector<double> in(2 * GRAFXCACHE_BENCH_POINTS);
    std::vector<int32_t> out(2 * GRAFXCACHE_BENCH_POINTS);
    for (Word i = 0; i < 2 * GRAFXCACHE_BENCH_POINTS; i++) in[i] = (double)(i % 1000) / 10;
    for (auto _ : state) {
        grafxcache_bench_round(in.data(), out.data(), GRAFXCACHE_BENCH_POINTS, GRAFXCACHE_BENCH_H, GRAFXCACHE_BENCH_W);
        benchmark::DoNotOptimize(out.data());
    }
    state.SetItemsProcessed(state.iterations() * GRAFXCACHE_BENCH_POINTS);
}
BENCHMARK(BM_GrafxCacheConvertBaseline)->Unit(benchmark::kMillisecond);

// The cached conversion: found in the cache, the point bounds extended by every pair.
void BM_GrafxCacheFound(benchmark::State &state) {
    gui_bench_begin();
    Word poly = grafxcache_bench_poly();
    {
        GrafxPass pass(poly, 0, 0);
        grafx_points_to_pixels(grafx_value(GRAFX_S_POINTS), 0, GRAFX_CACHE_POINTS, 0);
        for (auto _ : state) {
            grafx_point_bounds = GRAFX_EMPTY_BOUNDS;
            PixelPairs p = grafx_points_to_pixels(grafx_value(GRAFX_S_POINTS), 0, GRAFX_CACHE_POINTS, 0);
            benchmark::DoNotOptimize(p.pairs);
            benchmark::DoNotOptimize(grafx_point_bounds);
        }
    }
    state.SetItemsProcessed(state.iterations() * GRAFXCACHE_BENCH_POINTS);
    gui_bench_end();
}
BENCHMARK(BM_GrafxCacheFound)->Unit(benchmark::kMillisecond);

// A plain read of an integer matrix of the same size.
__attribute__((noinline)) int64_t grafxcache_bench_read(const int32_t *pairs, Word n) {
    int64_t sum = 0;
    for (Word i = 0; i < 2 * n; i++) sum += pairs[i];
    return sum;
}

void BM_GrafxCacheFoundBaseline(benchmark::State &state) {
    std::vector<int32_t> pairs(2 * GRAFXCACHE_BENCH_POINTS);
    for (Word i = 0; i < 2 * GRAFXCACHE_BENCH_POINTS; i++) pairs[i] = (int32_t)(i % 1000);
    for (auto _ : state) benchmark::DoNotOptimize(grafxcache_bench_read(pairs.data(), GRAFXCACHE_BENCH_POINTS));
    state.SetItemsProcessed(state.iterations() * GRAFXCACHE_BENCH_POINTS);
}
BENCHMARK(BM_GrafxCacheFoundBaseline)->Unit(benchmark::kMillisecond);

}  // namespace
