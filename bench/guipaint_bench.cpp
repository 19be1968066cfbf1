// Repainting what changed, against the drawing it comes to, in the same run: a Form with 200
// Labels made by ⎕WC,
//   GuiPaintCaptions   ⎕WS of one Caption on each of the 200 Labels (a dfn over ⍳200), then
//                      one turn of the pump: each Label erased and its text drawn again
//   DirectPaint        the same 200 paints as direct qw_ calls on 200 plain windows: a DC, the
//                      fill and the text on each display list, the DC released
// With the test font, the APL path takes about 4.6 times as long as the direct calls (Release,
// 2.6 ms against 0.56 ms for the 200): each ⎕WS parses and stages its property and goes through
// the GUI's setter and the Label's window procedure before the same erase and text are drawn.
#include <benchmark/benchmark.h>

#include <string>
#include <vector>

#include "guibench.h"
#include "harness.h"
#include "host/draw/gdi.h"
#include "host/draw/syscolor.h"
#include "host/draw/text.h"
#include "host/window/msgloop.h"
#include "host/window/user.h"

namespace {

const int GUIPAINT_CHILDREN = 200;

void BM_GuiPaintCaptions(benchmark::State &state) {
    gui_bench_begin();
    harness_run({u"'F'⎕WC'Form' ('Coord' 'Pixel') ('Size' 400 600)",
                 u"{('F.L',⍕⍵)⎕WC'Label' 'label' ((20×⌊⍵÷10),60×10|⍵) (20 60)}¨⍳200"});
    qwt_pump();
    for (auto _ : state) {
        harness_run({u"{('F.L',⍕⍵)⎕WS'Caption' 'x'}¨⍳200"});
        qwt_pump();
    }
    state.SetItemsProcessed(state.iterations() * GUIPAINT_CHILDREN);
    gui_bench_end();
}
BENCHMARK(BM_GuiPaintCaptions)->Unit(benchmark::kMicrosecond);

void BM_DirectPaint(benchmark::State &state) {
    qwt_reset();
    QwClassInfo c{u"GuiPaintBench", nullptr, 0, COLOR_BTNFACE + 1};
    qw_register_class(&c);
    QwHwnd form = qw_create_window(0, u"GuiPaintBench", u"", WS_VISIBLE, 0, 0, 600, 400, 0, 0, 0);
    std::vector<QwHwnd> children;
    for (int i = 0; i < GUIPAINT_CHILDREN; i++)
        children.push_back(qw_create_window(0, u"GuiPaintBench", u"", WS_CHILD | WS_VISIBLE, 60 * (i % 10), 20 * (i / 10), 60,
                                            20, form, (uint64_t)i + 1, 0));
    qwt_pump();
    QwGdiObj face = qw_get_sys_color_brush(COLOR_BTNFACE);
    for (auto _ : state) {
        for (QwHwnd h : children) {
            QwHdc dc = qw_get_dc(h);
            QwRect r{0, 0, 60, 20};
            qw_fill_rect(dc, &r, face);
            qw_draw_text(dc, u"x", 1, &r, DT_WORDBREAK);
            qw_release_dc(h, dc);
        }
        // The display lists grow with direct calls (nothing paints over them): keep them as
        // the repaint leaves them, one fill and one text each.
        for (QwHwnd h : children) qw_window(h)->draws->clear();
    }
    state.SetItemsProcessed(state.iterations() * GUIPAINT_CHILDREN);
    qwt_reset();
}
BENCHMARK(BM_DirectPaint)->Unit(benchmark::kMicrosecond);

}  // namespace
