// A StatusBar's paint against one filled rectangle of its size, in the same run: 10⁴ paints of a
// bar of 20 fields (each with a BCol, a border, a caption and a text) through its memory bitmap,
// against 10⁴ fills of the bar's client area on its window DC. Double buffering must not cost a
// drawing object per field.
#include <benchmark/benchmark.h>

#include <string>

#include "controls/statusbar.h"
#include "guibench.h"
#include "host/draw/gdiobj.h"

namespace {

const int SB_BENCH_PAINTS = 10000;
const int SB_BENCH_FIELDS = 20;

Word sb_bench_bar() {
    harness_run({u"'F'⎕WC'Form' ('Coord' 'Pixel') ('Posn' 10 10) ('Size' 100 820)",
                 u"'F.SB'⎕WC'StatusBar' ('Posn' 70 0) ('Size' 24 820)"});
    for (int i = 0; i < SB_BENCH_FIELDS; i++) {
        std::string left = std::to_string(2 + 40 * i);
        std::u16string n = std::u16string(u"'F.SB.S") + (char16_t)(u'A' + i) + u"'⎕WC'StatusField' ('Posn' 2 " +
                           std::u16string(left.begin(), left.end()) +
                           u") ('Size' 18 38) ('BCol' 200 200 255) ('Caption' 'C') ('Text' 'text')";
        harness_run({n});
    }
    qwt_pump();
    Word bar = gui_index_of_name(u"F.SB", 4);
    return bar;
}

void BM_StatusBarPaint(benchmark::State &state) {
    gui_bench_begin();
    Word bar = sb_bench_bar();
    for (auto _ : state)
        for (int i = 0; i < SB_BENCH_PAINTS; i++) sbar_paint(bar);
    state.SetItemsProcessed(state.iterations() * SB_BENCH_PAINTS);
    gui_bench_end();
}
BENCHMARK(BM_StatusBarPaint)->Unit(benchmark::kMillisecond);

void BM_StatusBarFillBaseline(benchmark::State &state) {
    gui_bench_begin();
    Word bar = sb_bench_bar();
    QwHwnd w = (QwHwnd)gui_object_hwnd(bar);
    QwRect c;
    qw_get_client_rect(w, &c);
    for (auto _ : state) {
        for (int i = 0; i < SB_BENCH_PAINTS; i++) {
            QwHdc dc = qw_get_dc(w);
            qw_fill_rect(dc, &c, qw_get_stock_object(WHITE_BRUSH));
            qw_release_dc(w, dc);
        }
    }
    state.SetItemsProcessed(state.iterations() * SB_BENCH_PAINTS);
    gui_bench_end();
}
BENCHMARK(BM_StatusBarFillBaseline)->Unit(benchmark::kMillisecond);

}  // namespace

