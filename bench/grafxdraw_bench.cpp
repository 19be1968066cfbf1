// The drawing pass of a long Poly measuring its hit region, in the same run: a zig-zag Poly of
// 10^3, 10^4 and 10^5 points on a Pixel Form,
//   GrafxExactLineRegion   with a MouseDown binding: the exact region of its line, one
//                          quadrilateral a segment merged pairwise (a balanced reduction)
//   GrafxBoxedRegion       without one: its bounds widened by its line, the baseline
// Each iteration drops the stored region (as a change does) and measures again; the points stay
// converted in the pixel cache, so both time the region alone. The pairwise merge keeps the
// exact case within a small factor of n log n where ORing each piece into one growing region
// would be quadratic.
#include <benchmark/benchmark.h>

#include <string>

#include "gui/grafx/draw.h"
#include "gui/grafx/model.h"
#include "gui/guiobj.h"
#include "guibench.h"
#include "harness.h"
#include "host/draw/gdi.h"

namespace {

void grafxdraw_bench(benchmark::State &state, bool exact) {
    gui_bench_begin();
    std::string n = std::to_string(state.range(0));
    std::u16string line = u"'F.P'⎕WC'Poly'((5×40|⍳" + std::u16string(n.begin(), n.end()) + u"),[1.5]3×⍳" +
                          std::u16string(n.begin(), n.end()) + u")";
    if (exact) line += u"('Event' 'MouseDown' 1)";
    harness_run({u"'F'⎕WC'Form'('Coord' 'Pixel')('Size' 400 600)", line});
    Word p = gui_index_of_name(u"F.P", 3);
    grafx_state = GraphicsDrawState{};
    for (auto _ : state) {
        uint8_t *r = gui_object_find(p);
        if (QwGdiObj old = (QwGdiObj)gui_rec_u64(r, GREC_OS_HANDLE)) qw_delete_object(old);
        gui_rec_set_u64(r, GREC_OS_HANDLE, 0);
        benchmark::DoNotOptimize(grafx_draw_object(p));
    }
    state.SetItemsProcessed(state.iterations() * state.range(0));
    gui_bench_end();
}

void BM_GrafxExactLineRegion(benchmark::State &state) { grafxdraw_bench(state, true); }
BENCHMARK(BM_GrafxExactLineRegion)->Arg(1000)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond);

void BM_GrafxBoxedRegion(benchmark::State &state) { grafxdraw_bench(state, false); }
BENCHMARK(BM_GrafxBoxedRegion)->Arg(1000)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond);

}  // namespace
