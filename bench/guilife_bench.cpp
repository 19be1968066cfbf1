// The life of GUI objects against the work it stands beside, in the same run: (a) 10⁴ cycles of
// staging, creating, realising (a qwin window) and destroying a Button with a 100-character
// caption and 20 event bindings, against bare ns_create and release cycles (NsCreateBaseline of
// guiobj_bench.cpp, items a second); (b) 10⁴ event bindings set on one object in random event
// order (the sorted insert over chains of tens of entries).
#include <benchmark/benchmark.h>

#include <random>
#include <string>

#include "guibench.h"
#include "gui/guiobj.h"
#include "gui/objlife.h"
#include "harness.h"
#include "host/window/qwin_test.h"
#include "memory/pockutil.h"
#include "memory/regs.h"
#include "names/ns.h"

namespace {

const int GUILIFE_BENCH_CYCLES = 10000, GUILIFE_BENCH_BINDINGS = 20;

void BM_GuiCreateRealiseDestroy(benchmark::State &state) {
    gui_bench_begin();
    gui_props_reset_defaults(GC_FORM, GK_WINDOW);
    Word form = gui_create_object(1);
    const std::u16string caption(100, u'c');
    for (auto _ : state) {
        for (int i = 0; i < GUILIFE_BENCH_CYCLES; i++) {
            gui_props_reset_defaults(GC_BUTTON, GK_WINDOW);
            gui_staging.parent = form;
            gui_stage_slot(GS_TEXT);
            Word text = ws_word(pk_vector_from_wstr(caption.c_str()));
            *gui_stage_slot(GS_TEXT) = text;
            for (int e = 0; e < GUILIFE_BENCH_BINDINGS; e++) evt_bind_event(30 + e, 1, 0, 0, 0);
            Word b = gui_create_object(1);
            gui_destroy_object(b);
        }
    }
    state.SetItemsProcessed(state.iterations() * GUILIFE_BENCH_CYCLES);
    gui_bench_end();
}
BENCHMARK(BM_GuiCreateRealiseDestroy)->Unit(benchmark::kMillisecond);

void BM_GuiSetBindingsRandomOrder(benchmark::State &state) {
    gui_bench_begin();
    gui_props_reset_defaults(GC_FORM, GK_WINDOW);
    Word form = gui_create_object(1);
    std::mt19937 rng(114);
    std::uniform_int_distribution<int> event(1, 60);  // chains of tens of entries
    LocalRoot one;
    roots_link(&one, ws_word(pk_int_scalar(1)));
    for (auto _ : state)
        for (int i = 0; i < GUILIFE_BENCH_CYCLES; i++) gui_event_set(form, event(rng), one.value);
    state.SetItemsProcessed(state.iterations() * GUILIFE_BENCH_CYCLES);
    roots_unlink(&one);
    slot_release(&one.value);
    gui_bench_end();
}
BENCHMARK(BM_GuiSetBindingsRandomOrder)->Unit(benchmark::kMillisecond);

}  // namespace
