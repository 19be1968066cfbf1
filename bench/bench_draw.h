// The timing loop of the drawing benchmarks: what one iteration draws goes into a fresh 32-bit
// bitmap of side × side selected into dc, made and freed outside the timing, so that a target's
// display list does not grow across runs. The caller sets the bytes processed.
#pragma once

#include <benchmark/benchmark.h>

#include <cstdint>

#include "host/draw/bitmap.h"
#include "host/draw/dc.h"

template <class Draw> void bench_draw_on_fresh_bitmaps(benchmark::State &state, QwHdc dc, int32_t side, Draw draw) {
    for (auto _ : state) {
        state.PauseTiming();
        QwGdiObj target = qw_create_bitmap(side, side, 1, 32, nullptr);
        QwGdiObj old = qw_select_object(dc, target);
        state.ResumeTiming();
        draw();
        state.PauseTiming();
        qw_select_object(dc, old);
        qw_delete_object(target);
        state.ResumeTiming();
    }
}
