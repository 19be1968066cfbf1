// Laying out a container against moving its windows one by one, in the same run: a Form of
// 1,000 AutoConf Buttons attached to its right edge, laid out for a client area that alternates
// between two widths (one deferred positioning each time, every Button moved), against 1,000
// qw_move_window calls that move the same windows to the same places.
#include <benchmark/benchmark.h>

#include <vector>

#include "gui/geometry/layout.h"
#include "gui/guiobj.h"
#include "gui/objlife.h"
#include "gui/windows/attach.h"
#include "guibench.h"
#include "host/window/user.h"

namespace {

const int GUILAYOUT_BENCH_CHILDREN = 1000;

struct GuiLayoutBench {
    Word form = 0;
    std::vector<QwHwnd> windows;
};

GuiLayoutBench guilayout_bench_begin() {
    gui_bench_begin();
    GuiLayoutBench b;
    b.form = gui_bench_make(GC_FORM, GUI_ROOT);
    qw_move_window((QwHwnd)gui_object_hwnd(b.form), 0, 0, 600, 400, false);
    uint8_t *r = gui_object_find(b.form);
    gui_rec_set_u32(r, GREC_FLAGS, gui_rec_flags(r) | GF_AUTOCONF_LAYOUT);
    const uint32_t right_edges = 1u << 8 | 1u << 24;  // left and right edges follow the far edge
    for (int i = 0; i < GUILAYOUT_BENCH_CHILDREN; i++) {
        Word button = gui_bench_make(GC_BUTTON, b.form);
        uint8_t *c = gui_object_find(button);
        gui_rec_set_u32(c, GREC_FLAGS, gui_rec_flags(c) | GF_AUTOCONF_FOLLOW);
        QwHwnd w = (QwHwnd)gui_object_hwnd(button);
        qw_move_window(w, 300, i % 200, 40, 20, false);
        gui_record_attach(w, right_edges);
        b.windows.push_back(w);
    }
    return b;
}

void BM_LayoutChildrenDeferred(benchmark::State &state) {
    GuiLayoutBench b = guilayout_bench_begin();
    QwRect client;
    qw_get_client_rect((QwHwnd)gui_object_hwnd(b.form), &client);
    int32_t widths[2] = {client.right + 100, client.right};
    int k = 0;
    for (auto _ : state) {
        QwRect r{0, 0, widths[k ^= 1], client.bottom};
        benchmark::DoNotOptimize(gui_layout_children(b.form, &r));
    }
    gui_bench_end();
}
BENCHMARK(BM_LayoutChildrenDeferred);

void BM_LayoutChildrenMovedOneByOne(benchmark::State &state) {
    GuiLayoutBench b = guilayout_bench_begin();
    int32_t xs[2] = {400, 300};
    int k = 0;
    for (auto _ : state) {
        k ^= 1;
        for (size_t i = 0; i < b.windows.size(); i++) qw_move_window(b.windows[i], xs[k], (int32_t)(i % 200), 40, 20, true);
    }
    gui_bench_end();
}
BENCHMARK(BM_LayoutChildrenMovedOneByOne);

}  // namespace
