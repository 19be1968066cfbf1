// The GUI object table against the work it stands beside, in the same run: (a) 10⁵ objects made
// and destroyed under one Form (registration from the hint, the vector's growth, linking as the
// last child) against 10⁵ ns_create calls; (b) gui_find_window_object over 10⁴ windows with
// repeated hits (the most recently used store) against a hash lookup of the same keys.
#include <benchmark/benchmark.h>

#include <unordered_map>

#include "gui/guiobj.h"
#include "gui/windows/winprops.h"
#include "harness.h"
#include "memory/regs.h"
#include "names/ns.h"

namespace {

const int GUIOBJ_BENCH_OBJECTS = 100000;

void BM_GuiObjectsUnderOneForm(benchmark::State &state) {
    harness_begin(512 << 20);
    gui_object_table_reset();
    for (auto _ : state) {
        Word form = gui_object_create(nullptr, GK_WINDOW, GC_FORM, GUI_ROOT);
        for (int i = 0; i < GUIOBJ_BENCH_OBJECTS; i++) gui_object_create(nullptr, GK_WINDOW, GC_BUTTON, form);
        gui_destroy_object(form);
    }
    state.SetItemsProcessed(state.iterations() * GUIOBJ_BENCH_OBJECTS);
    gui_destroy_all_objects();
    slot_release(&root_slot(RT_GUI_OBJECTS));
    harness_end();
}
BENCHMARK(BM_GuiObjectsUnderOneForm)->Unit(benchmark::kMillisecond);

void BM_NsCreateBaseline(benchmark::State &state) {
    harness_begin(512 << 20);
    for (auto _ : state)
        for (int i = 0; i < GUIOBJ_BENCH_OBJECTS; i++) {
            Word ns = ws_word(ns_create(nullptr));
            slot_release(&ns);
        }
    state.SetItemsProcessed(state.iterations() * GUIOBJ_BENCH_OBJECTS);
    harness_end();
}
BENCHMARK(BM_NsCreateBaseline)->Unit(benchmark::kMillisecond);

const int GUIOBJ_BENCH_WINDOWS = 10000, GUIOBJ_BENCH_REPEATS = 16;

// Each window is looked up GUIOBJ_BENCH_REPEATS times in a row, the windows in turn.
void BM_FindWindowObject(benchmark::State &state) {
    harness_begin();
    for (uint64_t w = 1; w <= GUIOBJ_BENCH_WINDOWS; w++) wprop_set(w, WPROP_OBJECT, w);
    for (auto _ : state) {
        Word sum = 0;
        for (uint64_t w = 1; w <= GUIOBJ_BENCH_WINDOWS; w += 97)
            for (int r = 0; r < GUIOBJ_BENCH_REPEATS; r++) sum += gui_find_window_object(w);
        benchmark::DoNotOptimize(sum);
    }
    state.SetItemsProcessed(state.iterations() * (GUIOBJ_BENCH_WINDOWS / 97 + 1) * GUIOBJ_BENCH_REPEATS);
    wprop_clear();
    harness_end();
}
BENCHMARK(BM_FindWindowObject);

void BM_FindWindowHashBaseline(benchmark::State &state) {
    std::unordered_map<uint64_t, Word> map;
    for (uint64_t w = 1; w <= GUIOBJ_BENCH_WINDOWS; w++) map[w] = (Word)w;
    for (auto _ : state) {
        Word sum = 0;
        for (uint64_t w = 1; w <= GUIOBJ_BENCH_WINDOWS; w += 97)
            for (int r = 0; r < GUIOBJ_BENCH_REPEATS; r++) sum += map.find(w)->second;
        benchmark::DoNotOptimize(sum);
    }
    state.SetItemsProcessed(state.iterations() * (GUIOBJ_BENCH_WINDOWS / 97 + 1) * GUIOBJ_BENCH_REPEATS);
}
BENCHMARK(BM_FindWindowHashBaseline);

}  // namespace
