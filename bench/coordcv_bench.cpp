// Stored positions into pixel rectangles: 10⁶ conversions of a Button's Posn and Size in Prop
// and in User (a Form with XRange and YRange) against the same arithmetic in a plain loop. A
// conversion looks up only the object's record and its reference's, so it should cost a small
// multiple of the loop.
#include <benchmark/benchmark.h>

#include <cmath>

#include "gui/glue.h"
#include "gui/props/coords.h"
#include "guibench.h"

namespace {

const int COORDCV_BENCH_CALLS = 1000000;

Word coordcv_make(int cls, Word parent, int coord) {
    gui_props_reset_defaults(cls, GuiClassTable[cls].kind, parent);
    gui_staging.coord = (uint8_t)coord;
    gui_staging.parent = parent;
    return gui_create_object(1);
}

void coordcv_run(benchmark::State &state, int coord) {
    gui_bench_begin();
    Word form = coordcv_make(GC_FORM, GUI_ROOT, COORD_PIXEL);
    const double ranges[4] = {0, 200, 0, 100};
    gui_set_object_ranges(form, ranges);
    Word button = coordcv_make(GC_BUTTON, form, coord);
    const float ps[4] = {25, 50, 50, 50};
    QwRect out{0, 0, 0, 0};
    int64_t sum = 0;
    for (auto _ : state) {
        for (int i = 0; i < COORDCV_BENCH_CALLS; i++) {
            coord_rect_to_pixels(gui_object_find(button), &out, ps, nullptr, coord);
            sum += out.right;
        }
    }
    benchmark::DoNotOptimize(sum);
    state.SetItemsProcessed(state.iterations() * COORDCV_BENCH_CALLS);
    gui_bench_end();
}

void BM_CoordCvProp(benchmark::State &state) { coordcv_run(state, COORD_PROP); }
BENCHMARK(BM_CoordCvProp)->Unit(benchmark::kMillisecond);

void BM_CoordCvUser(benchmark::State &state) { coordcv_run(state, COORD_USER); }
BENCHMARK(BM_CoordCvUser)->Unit(benchmark::kMillisecond);

// The same User arithmetic on constants: four edges rounded half away from zero.
void BM_CoordCvPlainLoop(benchmark::State &state) {
    volatile double w = 400, h = 200, span_x = 200, span_y = 100;
    const float ps[4] = {25, 50, 50, 50};
    int64_t sum = 0;
    auto n = [](double v) { return (int32_t)(v < 0 ? -std::floor(-v + 0.5) : std::floor(v + 0.5)); };
    for (auto _ : state) {
        for (int i = 0; i < COORDCV_BENCH_CALLS; i++) {
            float right = ps[1] + ps[3], bottom = ps[0] + ps[2];
            QwRect out{n(ps[1] * w / span_x), n(ps[0] * h / span_y), n(right * w / span_x), n(bottom * h / span_y)};
            sum += out.right + out.bottom;
        }
    }
    benchmark::DoNotOptimize(sum);
    state.SetItemsProcessed(state.iterations() * COORDCV_BENCH_CALLS);
}
BENCHMARK(BM_CoordCvPlainLoop)->Unit(benchmark::kMillisecond);

}  // namespace
