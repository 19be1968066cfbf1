// Pictures: a 1000 by 1000 32-bit DIB drawn into a qwin DC (dib_draw: alpha-blended, recorded
// and drawn into the surface) against cairo painting the same pixels over an image surface; and
// a 1000 by 1000 PNG decoded into a DIB (image_memory_to_dib) against cairo's own PNG reader on
// the same bytes. Each pair runs in the same process, so the baseline is measured alike.
#include <benchmark/benchmark.h>

#include <cairo.h>

#include <cstdint>
#include <cstring>
#include <vector>

#include "controls/pictures/dib.h"
#include "controls/pictures/imageload.h"
#include "host/draw/bitmap.h"
#include "host/draw/dc.h"
#include "host/window/qwin_test.h"
#include "bench_draw.h"
#include "pngread.h"

namespace {

const int32_t DIB_BENCH_SIDE = 1000;

// Premultiplied ARGB words of a varied picture, half of them translucent.
std::vector<uint32_t> dib_bench_pixels() {
    std::vector<uint32_t> px((size_t)DIB_BENCH_SIDE * DIB_BENCH_SIDE);
    for (size_t i = 0; i < px.size(); i++) {
        uint32_t a = i % 2 ? 0xFF : 0x80, v = (uint32_t)(i * 2654435761u >> 8);
        uint32_t r = (v >> 16 & 0xFF) * a / 255, g = (v >> 8 & 0xFF) * a / 255, b = (v & 0xFF) * a / 255;
        px[i] = a << 24 | r << 16 | g << 8 | b;
    }
    return px;
}

void BM_DibDraw32(benchmark::State &state) {
    qwt_reset();
    std::vector<uint32_t> px = dib_bench_pixels();
    QwGlobal dib = dib_from_argb(DIB_BENCH_SIDE, DIB_BENCH_SIDE, px.data(), false);
    QwHdc dc = qw_create_compatible_dc(0);
    QwRect all{0, 0, DIB_BENCH_SIDE, DIB_BENCH_SIDE};
    bench_draw_on_fresh_bitmaps(state, dc, DIB_BENCH_SIDE, [&] { benchmark::DoNotOptimize(dib_draw(dc, dib, all, all, 0)); });
    qw_delete_dc(dc);
    qw_global_free(dib);
    qwt_reset();
    state.SetBytesProcessed((int64_t)state.iterations() * DIB_BENCH_SIDE * DIB_BENCH_SIDE * 4);
}
BENCHMARK(BM_DibDraw32)->Unit(benchmark::kMillisecond);

void BM_DibDrawCairoBaseline(benchmark::State &state) {
    std::vector<uint32_t> px = dib_bench_pixels();
    cairo_surface_t *source = cairo_image_surface_create_for_data(reinterpret_cast<unsigned char *>(px.data()),
                                                                  CAIRO_FORMAT_ARGB32, DIB_BENCH_SIDE, DIB_BENCH_SIDE,
                                                                  DIB_BENCH_SIDE * 4);
    for (auto _ : state) {
        state.PauseTiming();
        cairo_surface_t *target = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, DIB_BENCH_SIDE, DIB_BENCH_SIDE);
        cairo_t *cr = cairo_create(target);
        state.ResumeTiming();
        cairo_set_source_surface(cr, source, 0, 0);
        cairo_paint(cr);
        cairo_surface_flush(target);
        state.PauseTiming();
        cairo_destroy(cr);
        cairo_surface_destroy(target);
        state.ResumeTiming();
    }
    cairo_surface_destroy(source);
    state.SetBytesProcessed((int64_t)state.iterations() * DIB_BENCH_SIDE * DIB_BENCH_SIDE * 4);
}
BENCHMARK(BM_DibDrawCairoBaseline)->Unit(benchmark::kMillisecond);

// The PNG bytes of the bench picture.
std::vector<uint8_t> dib_bench_png() {
    std::vector<uint32_t> px = dib_bench_pixels();
    cairo_surface_t *s = cairo_image_surface_create_for_data(reinterpret_cast<unsigned char *>(px.data()),
                                                             CAIRO_FORMAT_ARGB32, DIB_BENCH_SIDE, DIB_BENCH_SIDE,
                                                             DIB_BENCH_SIDE * 4);
    std::vector<uint8_t> out = png_write_surface(s);
    cairo_surface_destroy(s);
    return out;
}

void BM_ImageDecodePng(benchmark::State &state) {
    std::vector<uint8_t> png = dib_bench_png();
    for (auto _ : state) {
        QwGlobal dib = image_memory_to_dib(png.data(), png.size(), true);
        benchmark::DoNotOptimize(dib);
        if (dib) qw_global_free(dib);
    }
    state.SetBytesProcessed((int64_t)state.iterations() * (int64_t)png.size());
}
BENCHMARK(BM_ImageDecodePng)->Unit(benchmark::kMillisecond);

// cairo's reader alone (`png_read_pixels` also copies the pixels out, which the baseline must
// not pay for).
void BM_ImageDecodePngCairoBaseline(benchmark::State &state) {
    std::vector<uint8_t> png = dib_bench_png();
    for (auto _ : state) {
        cairo_surface_t *s = png_cairo_surface(png);
        benchmark::DoNotOptimize(cairo_image_surface_get_data(s));
        cairo_surface_destroy(s);
    }
    state.SetBytesProcessed((int64_t)state.iterations() * (int64_t)png.size());
}
BENCHMARK(BM_ImageDecodePngCairoBaseline)->Unit(benchmark::kMillisecond);

}  // namespace
