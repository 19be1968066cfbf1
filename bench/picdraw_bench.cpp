// A 256 by 256 Bitmap tiled over a 4096 by 4096 rectangle of a qwin bitmap (pic_draw_bitmap:
// 256 block transfers, each recorded and drawn into the surface) against cairo filling the same
// rectangle of an image surface with a repeat pattern of the same picture, in the same run.
#include <benchmark/benchmark.h>

#include <cairo.h>

#include <cstdint>
#include <cstring>
#include <vector>

#include "controls/pictures/dib.h"
#include "controls/pictures/picdraw.h"
#include "host/draw/bitmap.h"
#include "host/draw/dc.h"
#include "host/window/qwin_test.h"
#include "bench_draw.h"

namespace {

const int32_t PICDRAW_BENCH_TILE = 256, PICDRAW_BENCH_SIDE = 4096;

std::vector<uint32_t> picdraw_bench_pixels() {
    std::vector<uint32_t> px((size_t)PICDRAW_BENCH_TILE * PICDRAW_BENCH_TILE);
    for (size_t i = 0; i < px.size(); i++) px[i] = 0xFF000000u | (uint32_t)(i * 2654435761u >> 8);
    return px;
}

void BM_PicDrawTiledBitmap(benchmark::State &state) {
    qwt_reset();
    std::vector<uint32_t> px = picdraw_bench_pixels();
    uint8_t *d;
    QwGlobal dib = dib_new(PICDRAW_BENCH_TILE, PICDRAW_BENCH_TILE, 24, 0, &d);
    uint32_t row = dib_row_length(PICDRAW_BENCH_TILE, 24);
    for (int32_t y = 0; y < PICDRAW_BENCH_TILE; y++)
        for (int32_t x = 0; x < PICDRAW_BENCH_TILE; x++)
            memcpy(d + DIB_HEADER + (size_t)y * row + 3 * (size_t)x, &px[(size_t)y * PICDRAW_BENCH_TILE + x], 3);
    qw_global_unlock(dib);
    QwHdc dc = qw_create_compatible_dc(0);
    QwRect r{0, 0, PICDRAW_BENCH_SIDE, PICDRAW_BENCH_SIDE};
    bench_draw_on_fresh_bitmaps(state, dc, PICDRAW_BENCH_SIDE,
                                [&] { benchmark::DoNotOptimize(pic_draw_bitmap(dc, &r, dib, PIC_TILE, 0, 0)); });
    qw_delete_dc(dc);
    qw_global_free(dib);
    qwt_reset();
    state.SetBytesProcessed((int64_t)state.iterations() * PICDRAW_BENCH_SIDE * PICDRAW_BENCH_SIDE * 4);
}
BENCHMARK(BM_PicDrawTiledBitmap)->Unit(benchmark::kMillisecond);

void BM_PicDrawCairoRepeatBaseline(benchmark::State &state) {
    std::vector<uint32_t> px = picdraw_bench_pixels();
    cairo_surface_t *tile = cairo_image_surface_create_for_data(reinterpret_cast<unsigned char *>(px.data()),
                                                                CAIRO_FORMAT_ARGB32, PICDRAW_BENCH_TILE,
                                                                PICDRAW_BENCH_TILE, PICDRAW_BENCH_TILE * 4);
    cairo_pattern_t *pattern = cairo_pattern_create_for_surface(tile);
    cairo_pattern_set_extend(pattern, CAIRO_EXTEND_REPEAT);
    for (auto _ : state) {
        state.PauseTiming();
        cairo_surface_t *target = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, PICDRAW_BENCH_SIDE, PICDRAW_BENCH_SIDE);
        cairo_t *cr = cairo_create(target);
        state.ResumeTiming();
        cairo_set_source(cr, pattern);
        cairo_rectangle(cr, 0, 0, PICDRAW_BENCH_SIDE, PICDRAW_BENCH_SIDE);
        cairo_fill(cr);
        cairo_surface_flush(target);
        state.PauseTiming();
        cairo_destroy(cr);
        cairo_surface_destroy(target);
        state.ResumeTiming();
    }
    cairo_pattern_destroy(pattern);
    cairo_surface_destroy(tile);
    state.SetBytesProcessed((int64_t)state.iterations() * PICDRAW_BENCH_SIDE * PICDRAW_BENCH_SIDE * 4);
}
BENCHMARK(BM_PicDrawCairoRepeatBaseline)->Unit(benchmark::kMillisecond);

}  // namespace
