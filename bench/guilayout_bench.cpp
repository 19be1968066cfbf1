// Laying out a container against moving its windows one by one, in the same run: a Form of
// 1,000 AutoConf Buttons attached to its right edge, laid out for a client area that alternates
// between two widths (one deferred positioning each time, every Button moved), against 1,000
// qw_move_window calls that move the same windows to the same places. And the user's sizing of
// a Form of 100 attached Buttons through the driver's loop (Configure raised, the children laid
// out in one deferred positioning), against the same sizing of a bare qwin window.
#include <benchmark/benchmark.h>

#include <vector>

#include "gui/geometry/layout.h"
#include "gui/guiobj.h"
#include "gui/objlife.h"
#include "gui/windows/attach.h"
#include "guibench.h"
#include "host/window/user.h"
#include "host/window/qwin_test.h"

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

// The driver's sizing loop, its corner dragged out and back in turn.
void guilayout_bench_size(benchmark::State &state, QwHwnd w) {
    int32_t d = 40;
    for (auto _ : state) {
        qw_send(w, WM_SYSCOMMAND, SC_SIZE | WMSZ_BOTTOMRIGHT, 0);
        benchmark::DoNotOptimize(qwt_size_drag(d, d / 2));
        d = -d;
    }
}

void BM_UserSizesAFormOfAttachedChildren(benchmark::State &state) {
    gui_bench_begin();
    Word form = gui_bench_make(GC_FORM, GUI_ROOT);
    QwHwnd f = (QwHwnd)gui_object_hwnd(form);
    qw_move_window(f, 0, 0, 600, 400, false);
    uint8_t *r = gui_object_find(form);
    gui_rec_set_u32(r, GREC_FLAGS, gui_rec_flags(r) | GF_AUTOCONF_LAYOUT);
    for (int i = 0; i < 100; i++) {
        Word button = gui_bench_make(GC_BUTTON, form);
        uint8_t *c = gui_object_find(button);
        gui_rec_set_u32(c, GREC_FLAGS, gui_rec_flags(c) | GF_AUTOCONF_FOLLOW);
        QwHwnd w = (QwHwnd)gui_object_hwnd(button);
        qw_move_window(w, 300, i * 3, 40, 20, false);
        gui_record_attach(w, 1u << 8 | 1u << 24);
    }
    guilayout_bench_size(state, f);
    gui_bench_end();
}
BENCHMARK(BM_UserSizesAFormOfAttachedChildren)->Iterations(10000);

void BM_UserSizesABareWindow(benchmark::State &state) {
    gui_bench_begin();
    QwClassInfo c{u"GuiLayoutBare", nullptr, 0, 0};
    qw_register_class(&c);
    QwHwnd w = qw_create_window(0, u"GuiLayoutBare", u"", WS_OVERLAPPED | WS_THICKFRAME | WS_VISIBLE, 0, 0, 600, 400, 0, 0, 0);
    guilayout_bench_size(state, w);
    qw_destroy_window(w);
    qw_unregister_class(u"GuiLayoutBare");
    gui_bench_end();
}
BENCHMARK(BM_UserSizesABareWindow)->Iterations(10000);

}  // namespace
