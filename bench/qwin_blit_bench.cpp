// qwin's block transfers on 1024 by 1024 32-bit bitmaps against the plain work beside them,
// in the same run: BitBlt SRCCOPY against memcpy of the same bytes; the generic evaluator
// (0x990066) against the SRCCOPY path; AlphaBlend with constant alpha against a C++ blend
// loop compiled for AVX2.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstring>
#include <vector>

#include "host/draw/bitmap.h"
#include "host/draw/blit.h"
#include "host/draw/dc.h"
#include "host/window/qwin_test.h"

namespace {

const int32_t QWBLIT_BENCH_SIDE = 1024;
const size_t QWBLIT_BENCH_PIXELS = (size_t)QWBLIT_BENCH_SIDE * QWBLIT_BENCH_SIDE;

// Two memory DCs over 32-bit bitmaps of varied pixels.
struct QwblitBenchPair {
    QwHdc dst, src;
    QwGdiObj a, b;
    QwblitBenchPair() {
        qwt_reset();
        std::vector<uint32_t> px(QWBLIT_BENCH_PIXELS);
        for (size_t i = 0; i < px.size(); i++) px[i] = 0xFF000000u | (uint32_t)(i * 2654435761u >> 8);
        a = qw_create_bitmap(QWBLIT_BENCH_SIDE, QWBLIT_BENCH_SIDE, 1, 32, px.data());
        b = qw_create_bitmap(QWBLIT_BENCH_SIDE, QWBLIT_BENCH_SIDE, 1, 32, px.data());
        dst = qw_create_compatible_dc(0);
        src = qw_create_compatible_dc(0);
        qw_select_object(dst, a);
        qw_select_object(src, b);
    }
    ~QwblitBenchPair() { qwt_reset(); }
};

void qwblit_bench_blt(benchmark::State &state, uint32_t rop) {
    QwblitBenchPair p;
    for (auto _ : state) {
        benchmark::DoNotOptimize(qw_bit_blt(p.dst, 0, 0, QWBLIT_BENCH_SIDE, QWBLIT_BENCH_SIDE, p.src, 0, 0, rop));
        // The display list grows by one record a call; keep it from mattering.
        state.PauseTiming();
        qw_pat_blt(p.dst, 0, 0, 0, 0, PATCOPY);
        state.ResumeTiming();
    }
    state.SetBytesProcessed((int64_t)state.iterations() * (int64_t)QWBLIT_BENCH_PIXELS * 4);
}

void BM_QwBlitSrcCopy(benchmark::State &state) { qwblit_bench_blt(state, SRCCOPY); }
BENCHMARK(BM_QwBlitSrcCopy);

void BM_QwBlitMemcpyBaseline(benchmark::State &state) {
    std::vector<uint32_t> a(QWBLIT_BENCH_PIXELS, 1), b(QWBLIT_BENCH_PIXELS, 2);
    for (auto _ : state) {
        memcpy(a.data(), b.data(), QWBLIT_BENCH_PIXELS * 4);
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed((int64_t)state.iterations() * (int64_t)QWBLIT_BENCH_PIXELS * 4);
}
BENCHMARK(BM_QwBlitMemcpyBaseline);

void BM_QwBlitGenericRop(benchmark::State &state) { qwblit_bench_blt(state, 0x990066); }
BENCHMARK(BM_QwBlitGenericRop);

void BM_QwBlitAlphaBlend(benchmark::State &state) {
    QwblitBenchPair p;
    for (auto _ : state)
        benchmark::DoNotOptimize(qw_alpha_blend(p.dst, 0, 0, QWBLIT_BENCH_SIDE, QWBLIT_BENCH_SIDE, p.src, 0, 0,
                                                QWBLIT_BENCH_SIDE, QWBLIT_BENCH_SIDE, {AC_SRC_OVER, 0, 128, 0}));
    state.SetBytesProcessed((int64_t)state.iterations() * (int64_t)QWBLIT_BENCH_PIXELS * 4);
}
BENCHMARK(BM_QwBlitAlphaBlend);

__attribute__((target("avx2"), noinline)) void qwblit_bench_blend(uint32_t *d, const uint32_t *s, size_t n, uint32_t a) {
    for (size_t i = 0; i < n; i++) {
        uint32_t out = d[i] & 0xFF000000u;
        for (int sh = 0; sh < 24; sh += 8)
            out |= (((s[i] >> sh & 0xFF) * a + (d[i] >> sh & 0xFF) * (255 - a) + 127) / 255) << sh;
        d[i] = out;
    }
}

void BM_QwBlitAlphaBaseline(benchmark::State &state) {
    std::vector<uint32_t> a(QWBLIT_BENCH_PIXELS, 0xFF808080u), b(QWBLIT_BENCH_PIXELS, 0xFF102030u);
    for (auto _ : state) {
        qwblit_bench_blend(a.data(), b.data(), QWBLIT_BENCH_PIXELS, 128);
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed((int64_t)state.iterations() * (int64_t)QWBLIT_BENCH_PIXELS * 4);
}
BENCHMARK(BM_QwBlitAlphaBaseline);

}  // namespace
