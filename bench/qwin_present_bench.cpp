// The presenter's copy against the repaint it shows, in one run: a 1000×800 form repainted 100
// times headless, and the same with the presenter on (an Xvfb of the run's own) copying each
// repaint to its X window. The presented run should take at most twice the headless one.
//
//   Repaint/Headless   100 repaints of the whole client area (a fill and a frame each)
//   Repaint/Presented  the same, each followed by the presenter's flush; a round trip at the
//                      end, so the server has taken every copy
#include <benchmark/benchmark.h>

#include "host/draw/gdi.h"
#include "host/window/present.h"
#include "host/window/qwin_test.h"
#include "host/draw/syscolor.h"
#include "host/window/user.h"
#include "xvfb.h"

namespace {

const int PRB_REPAINTS = 100;
uint32_t prb_colour;

int64_t prb_proc(QwHwnd h, uint32_t msg, uint64_t wp, int64_t lp) {
    if (msg != WM_PAINT) return qw_def_window_proc(h, msg, wp, lp);
    QwPaint ps;
    QwHdc dc = qw_begin_paint(h, &ps);
    QwRect all;
    qw_get_client_rect(h, &all);
    QwGdiObj fill = qw_create_solid_brush(QW_RGB(prb_colour & 0xFF, 90, 160)), edge = qw_create_solid_brush(0);
    qw_fill_rect(dc, &all, fill);
    qw_frame_rect(dc, &all, edge);
    qw_delete_object(fill);
    qw_delete_object(edge);
    qw_end_paint(h, &ps);
    return 0;
}

QwHwnd prb_form() {
    qwt_reset();
    QwClassInfo c{u"PresentBench", prb_proc, 0, COLOR_WINDOW + 1};
    qw_register_class(&c);
    return qw_create_window(0, u"PresentBench", u"Bench", WS_VISIBLE | WS_CAPTION, 0, 0, 1000, 800, 0, 0, 0);
}

void prb_repaints(QwHwnd h, bool presented) {
    for (int i = 0; i < PRB_REPAINTS; i++) {
        prb_colour++;
        qw_invalidate_rect(h, nullptr, false);
        qw_update_window(h);
        if (presented) present_flush();
    }
    if (presented) present_sync();
}

void BM_RepaintHeadless(benchmark::State &state) {
    QwHwnd h = prb_form();
    for (auto _ : state) prb_repaints(h, false);
    state.SetItemsProcessed(state.iterations() * PRB_REPAINTS);
    qwt_reset();
}

void BM_RepaintPresented(benchmark::State &state) {
    XvfbServer server;
    if (!xvfb_start(&server)) {
        state.SkipWithError("Xvfb is not installed");
        return;
    }
    QwHwnd h = prb_form();
    if (!present_open(server.display.c_str())) state.SkipWithError("the display did not open");
    present_sync();
    for (auto _ : state) prb_repaints(h, true);
    state.SetItemsProcessed(state.iterations() * PRB_REPAINTS);
    present_close();
    qwt_reset();
    xvfb_stop(&server);
}

}  // namespace

BENCHMARK(BM_RepaintHeadless)->Name("Repaint/Headless")->Unit(benchmark::kMillisecond);
BENCHMARK(BM_RepaintPresented)->Name("Repaint/Presented")->Unit(benchmark::kMillisecond);
