// Rebuilding after a load and the deferred-call queue, each against a baseline in the same run:
// loading a workspace of 10⁴ GUI objects (Timers bound to their namespaces, re-made after the
// load) against the same workspace with the namespaces only; 10⁵ deferred calls queued and run
// against a std::vector of function pointers.
#include <benchmark/benchmark.h>

#include <string>
#include <vector>

#include "guibench.h"
#include "gui/events/deferred.h"
#include "gui/rebuild.h"
#include "testfiles.h"
#include "testtext.h"
#include "wsimage/image.h"

namespace {

const int REBUILD_BENCH_OBJECTS = 10000;
const int DEFERRED_BENCH_CALLS = 100000;

// The saved image of a workspace with n spaces t1…tn, each a Timer's when objects is set.
std::string rebuild_bench_image(bool objects) {
    for (int i = 1; i <= REBUILD_BENCH_OBJECTS; i++) {
        std::u16string name = u"t";
        for (char c : std::to_string(i)) name += (char16_t)c;
        if (objects) {
            gui_props_reset_defaults(GC_TIMER, GuiClassTable[GC_TIMER].kind, GUI_ROOT);
            name.copy(gui_staging.name, 255);
            gui_create_object(1);
        } else {
            harness_run({name + u"←⎕NS ''"});
        }
    }
    std::string path = test_temp_dir("guirebuild_bench_") + "/w.qws";
    ws_save_file(ascii_u32(path).c_str(), WSF_WORKSPACE, 0, 0);
    return read_file(path);
}

void rebuild_bench_load(benchmark::State &state, bool objects) {
    gui_bench_begin();
    std::string image = rebuild_bench_image(objects);
    for (auto _ : state) benchmark::DoNotOptimize(load_bytes(image));
    state.SetItemsProcessed(state.iterations() * REBUILD_BENCH_OBJECTS);
    gui_bench_end();
}

void BM_GuiRebuildLoadObjects(benchmark::State &state) { rebuild_bench_load(state, true); }
BENCHMARK(BM_GuiRebuildLoadObjects)->Unit(benchmark::kMillisecond);

void BM_GuiRebuildLoadSpacesBaseline(benchmark::State &state) { rebuild_bench_load(state, false); }
BENCHMARK(BM_GuiRebuildLoadSpacesBaseline)->Unit(benchmark::kMillisecond);

int64_t deferred_bench_ran;
void deferred_bench_routine(Word, int32_t argument) { deferred_bench_ran += argument; }

void BM_GuiDeferredQueueRun(benchmark::State &state) {
    gui_bench_begin();
    gui_props_reset_defaults(GC_FORM, GK_WINDOW);
    Word form = gui_create_object(1);
    for (auto _ : state) {
        for (int i = 0; i < DEFERRED_BENCH_CALLS; i++) gui_defer_call(gui_object_block(form), deferred_bench_routine, 1);
        gui_run_deferred();
        benchmark::DoNotOptimize(deferred_bench_ran);
    }
    state.SetItemsProcessed(state.iterations() * DEFERRED_BENCH_CALLS);
    gui_bench_end();
}
BENCHMARK(BM_GuiDeferredQueueRun)->Unit(benchmark::kMillisecond);

void BM_GuiDeferredVectorBaseline(benchmark::State &state) {
    for (auto _ : state) {
        std::vector<void (*)(Word, int32_t)> calls;
        for (int i = 0; i < DEFERRED_BENCH_CALLS; i++) calls.push_back(deferred_bench_routine);
        for (auto f : calls) f(2, 1);
        benchmark::DoNotOptimize(deferred_bench_ran);
    }
    state.SetItemsProcessed(state.iterations() * DEFERRED_BENCH_CALLS);
}
BENCHMARK(BM_GuiDeferredVectorBaseline)->Unit(benchmark::kMillisecond);

}  // namespace
