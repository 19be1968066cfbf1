// Painting a Form's graphical children and measuring a changed Poly, each against a baseline of
// the same run:
//   GrafxPaintSmallRegion   a Form of 10^4 Rects repainted where a 10 by 10 corner was
//                           invalidated: every child whose box misses it is skipped
//   GrafxPaintWholeWindow   the same Form repainted whole: every child drawn (the baseline)
//   GrafxSetPoints          ⎕WS Points of a Poly of 10^4 points: the trial measuring of every
//                           point before anything is stored
//   GrafxSetData            ⎕WS Data of the same Poly: no measuring (the baseline)
#include <benchmark/benchmark.h>

#include <string>

#include "gui/guiobj.h"
#include "guibench.h"
#include "harness.h"
#include "host/draw/gdi.h"
#include "host/window/user.h"

namespace {

void grafxpaint_bench(benchmark::State &state, bool small) {
    gui_bench_begin();
    harness_run({u"'F'⎕WC'Form'('Coord' 'Pixel')('Size' 400 600)",
                 u"{('F.R',⍕⍵)⎕WC'Rect'((20+⌊⍵÷100),(5×100|⍵))(3 3)}¨⍳10000"});
    QwHwnd w = (QwHwnd)gui_object_hwnd(gui_index_of_name(u"F", 1));
    const QwRect corner{590, 390, 600, 400};
    for (auto _ : state) {
        qw_invalidate_rect(w, small ? &corner : nullptr, true);
        qw_update_window(w);
    }
    state.SetItemsProcessed(state.iterations() * 10000);
    gui_bench_end();
}

void BM_GrafxPaintSmallRegion(benchmark::State &state) { grafxpaint_bench(state, true); }
BENCHMARK(BM_GrafxPaintSmallRegion)->Unit(benchmark::kMillisecond);

void BM_GrafxPaintWholeWindow(benchmark::State &state) { grafxpaint_bench(state, false); }
BENCHMARK(BM_GrafxPaintWholeWindow)->Unit(benchmark::kMillisecond);

void grafxset_bench(benchmark::State &state, bool points) {
    gui_bench_begin();
    harness_run({u"'F'⎕WC'Form'('Coord' 'Pixel')('Size' 400 600)", u"P←(5×40|⍳10000),[1.5]0.05×⍳10000",
                 u"'F.P'⎕WC'Poly'P"});
    const std::u16string line = points ? u"'F.P'⎕WS'Points'P" : u"'F.P'⎕WS'Data' 1";
    for (auto _ : state) benchmark::DoNotOptimize(harness_run({line}).errors.size());
    state.SetItemsProcessed(state.iterations() * 10000);
    gui_bench_end();
}

void BM_GrafxSetPoints(benchmark::State &state) { grafxset_bench(state, true); }
BENCHMARK(BM_GrafxSetPoints)->Unit(benchmark::kMillisecond);

void BM_GrafxSetData(benchmark::State &state) { grafxset_bench(state, false); }
BENCHMARK(BM_GrafxSetData)->Unit(benchmark::kMillisecond);

}  // namespace
