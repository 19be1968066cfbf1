// Converting a graphical object's coordinates against the plain work beside it, in the same run:
// coord_convert_object of a Poly with 10⁵ points (2 × 10⁵ doubles) from Prop to RealPixel on a
// Form, against a plain loop scaling the same doubles in (vertical, horizontal) pairs that the
// compiler vectorises for AVX2.
#include <benchmark/benchmark.h>

#include <cstring>
#include <vector>

#include "guibench.h"
#include "gui/props/coords.h"
#include "gui/guiobj.h"
#include "gui/objlife.h"
#include "harness.h"
#include "host/window/qwin_test.h"
#include "memory/regs.h"

namespace {

const int GUICOORDS_BENCH_POINTS = 100000, GUICOORDS_BENCH_POLY = 18;

Word guicoords_bench_make(int cls, Word parent) {
    gui_props_reset_defaults(cls, GuiClassTable[cls].kind);
    gui_staging.parent = parent;
    return gui_create_object(1);
}

void BM_GuiCoordConvertPoly(benchmark::State &state) {
    gui_bench_begin();
    Word form = guicoords_bench_make(GC_FORM, GUI_ROOT);
    Word poly = guicoords_bench_make(GUICOORDS_BENCH_POLY, form);
    Word *points = ws_alloc_array(ET_DOUBLE, 1, 2 * GUICOORDS_BENCH_POINTS);
    double *d = reinterpret_cast<double *>(ws_array_data(points));
    for (int i = 0; i < 2 * GUICOORDS_BENCH_POINTS; i++) d[i] = i % 100;
    gui_held_set(poly, 3, ws_word(points));
    CoordConverter c = coord_system_converter(COORD_PROP, COORD_REAL);
    for (auto _ : state) coord_convert_object(poly, c);
    state.SetItemsProcessed(state.iterations() * 2 * GUICOORDS_BENCH_POINTS);
    gui_bench_end();
}
BENCHMARK(BM_GuiCoordConvertPoly)->Unit(benchmark::kMicrosecond);

__attribute__((target("avx2"), noinline)) void guicoords_bench_scale(const double *in, double *out, int n, double ey, double ex) {
    for (int i = 0; i < n; i += 2) {
        out[i] = ey * in[i] / 100;
        out[i + 1] = ex * in[i + 1] / 100;
    }
}

void BM_GuiCoordScaleBaseline(benchmark::State &state) {
    std::vector<double> in(2 * GUICOORDS_BENCH_POINTS), out(2 * GUICOORDS_BENCH_POINTS);
    for (int i = 0; i < 2 * GUICOORDS_BENCH_POINTS; i++) in[i] = i % 100;
    for (auto _ : state) {
        guicoords_bench_scale(in.data(), out.data(), 2 * GUICOORDS_BENCH_POINTS, 300, 400);
        benchmark::DoNotOptimize(out.data());
    }
    state.SetItemsProcessed(state.iterations() * 2 * GUICOORDS_BENCH_POINTS);
}
BENCHMARK(BM_GuiCoordScaleBaseline)->Unit(benchmark::kMicrosecond);

}  // namespace
