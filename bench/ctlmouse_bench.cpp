// Mouse moves over a Button with no MouseMove binding, through the controls' window procedure
// (the event raised finds nothing bound, the deferred move goes to the system button at once),
// against the same moves sent to a bare qwin BUTTON in the same run.
#include <benchmark/benchmark.h>

#include "gui/guiobj.h"
#include "gui/objlife.h"
#include "guibench.h"
#include "host/window/user.h"

namespace {

const int CTLMOUSE_BENCH_MOVES = 100000;

int64_t ctlmouse_bench_at(int i) { return (int64_t)(((uint32_t)(i % 20) << 16) | (uint32_t)(i % 40)); }

void ctlmouse_bench_moves(benchmark::State &state, QwHwnd w) {
    for (auto _ : state)
        for (int i = 0; i < CTLMOUSE_BENCH_MOVES; i++) benchmark::DoNotOptimize(qw_send(w, WM_MOUSEMOVE, 0, ctlmouse_bench_at(i)));
}

void BM_MouseMovesThroughTheControlProcedure(benchmark::State &state) {
    gui_bench_begin();
    Word form = gui_bench_make(GC_FORM, GUI_ROOT);
    Word button = gui_bench_make(GC_BUTTON, form);
    QwHwnd w = (QwHwnd)gui_object_hwnd(button);
    qw_move_window(w, 10, 10, 40, 20, false);
    ctlmouse_bench_moves(state, w);
    gui_bench_end();
}
BENCHMARK(BM_MouseMovesThroughTheControlProcedure)->Unit(benchmark::kMillisecond);

void BM_MouseMovesToABareButton(benchmark::State &state) {
    gui_bench_begin();
    Word form = gui_bench_make(GC_FORM, GUI_ROOT);
    QwHwnd w = qw_create_window(0, u"BUTTON", u"", WS_CHILD | WS_VISIBLE, 10, 10, 40, 20, (QwHwnd)gui_object_hwnd(form), 1, 0);
    ctlmouse_bench_moves(state, w);
    qw_destroy_window(w);
    gui_bench_end();
}
BENCHMARK(BM_MouseMovesToABareButton)->Unit(benchmark::kMillisecond);

}  // namespace
