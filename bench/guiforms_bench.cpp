// Form management and colours against the plain work beside them, in the same run: (a) the
// modality of a ⎕DQ on one Form among 1,000 Forms of 20 Buttons each (every thread object
// marked once and applied once) against a plain walk over the same object table; (b) 10⁶
// gui_parse_color calls on RGB triples against a C++ loop packing the same bytes.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <vector>

#include "gui/props/colours.h"
#include "gui/events/forms.h"
#include "gui/guiobj.h"
#include "gui/objlife.h"
#include "guibench.h"
#include "harness.h"
#include "host/window/qwin_test.h"
#include "memory/pockutil.h"
#include "memory/regs.h"
#include "names/ns.h"

namespace {

const int GUIFORMS_BENCH_FORMS = 1000, GUIFORMS_BENCH_CONTROLS = 20, GUIFORMS_BENCH_COLOURS = 1000000;

// The table of 1,000 Forms with their Buttons; answers the first Form.
Word guiforms_bench_begin() {
    harness_begin(512 << 20);
    qwt_reset();
    gui_install_window_hooks();
    gui_main_window_forget();
    gui_object_table_reset();
    Word first = 0;
    for (int f = 0; f < GUIFORMS_BENCH_FORMS; f++) {
        Word form = gui_bench_make(GC_FORM, GUI_ROOT);
        if (!first) first = form;
        for (int c = 0; c < GUIFORMS_BENCH_CONTROLS; c++) gui_bench_make(GC_BUTTON, form);
    }
    return first;
}

void guiforms_bench_end() {
    gui_destroy_all_objects();
    gui_props_reset_defaults(0, 0);
    slot_release(&root_slot(RT_GUI_OBJECTS));
    gui_forms_reset();
    qwt_reset();
    gui_main_window_forget();
    gui_window_hooks = GuiWindowHooks{};
    harness_end();
}

void BM_GuiDqModalityOneFormOfMany(benchmark::State &state) {
    Word form = guiforms_bench_begin();
    Word *f = frame_push(DQ_FRAME_SUBTYPE, DQF_OWN_SLOTS + 2, DQF_OWN_SLOTS + 1);
    f[DQF_OBJECTS] = ws_counted(ws_word(gui_object_block(form)));
    for (auto _ : state) gui_dq_modality(0, 0);
    state.SetItemsProcessed(state.iterations() * gui_object_vector_length());
    Word top = reg_ctx.frame_list;
    frame_pop();
    slot_release(&top);
    guiforms_bench_end();
}
BENCHMARK(BM_GuiDqModalityOneFormOfMany)->Unit(benchmark::kMillisecond);

int guiforms_bench_visit(Word index, void *sum) {
    *static_cast<uint64_t *>(sum) += gui_rec_flags(gui_object_find(index)) & GF_REACHABLE;
    return 1;
}

void BM_GuiPlainWalkBaseline(benchmark::State &state) {
    guiforms_bench_begin();
    for (auto _ : state) {
        uint64_t sum = 0;
        gui_for_each_object(guiforms_bench_visit, &sum);
        benchmark::DoNotOptimize(sum);
    }
    state.SetItemsProcessed(state.iterations() * gui_object_vector_length());
    guiforms_bench_end();
}
BENCHMARK(BM_GuiPlainWalkBaseline)->Unit(benchmark::kMillisecond);

const int GUIFORMS_BENCH_TRIPLES = 1000;

void BM_GuiParseColourTriples(benchmark::State &state) {
    harness_begin(64 << 20);
    Word *list = ws_alloc_array(ET_POINTER, 1, GUIFORMS_BENCH_TRIPLES);
    LocalRoot hold;
    roots_link(&hold, ws_word(list));
    for (int i = 0; i < GUIFORMS_BENCH_TRIPLES; i++) {
        Word *t = ws_alloc_array(ET_INT32, 1, 3);
        int32_t *d = reinterpret_cast<int32_t *>(ws_array_data(t));
        d[0] = i & 255, d[1] = (i * 7) & 255, d[2] = (i * 13) & 255;
        ws_array_data(ws_ptr(hold.value))[i] = ws_word(t);
    }
    for (auto _ : state) {
        uint32_t sum = 0;
        Word *items = ws_array_data(ws_ptr(hold.value));
        for (int k = 0; k < GUIFORMS_BENCH_COLOURS; k++) {
            ResolvedColor rc{};
            gui_parse_color(items[k % GUIFORMS_BENCH_TRIPLES], &rc);
            sum += rc.colour;
        }
        benchmark::DoNotOptimize(sum);
    }
    state.SetItemsProcessed(state.iterations() * GUIFORMS_BENCH_COLOURS);
    roots_unlink(&hold);
    slot_release(&hold.value);
    harness_end();
}
BENCHMARK(BM_GuiParseColourTriples)->Unit(benchmark::kMillisecond);

// The same bytes packed by a plain loop the compiler vectorises for AVX2.
__attribute__((target("avx2"), noinline)) void guiforms_bench_pack(const int32_t *rgb, uint32_t *out, int n) {
    for (int k = 0; k < n; k++)
        out[k] = (uint32_t)rgb[3 * k] | (uint32_t)rgb[3 * k + 1] << 8 | (uint32_t)rgb[3 * k + 2] << 16;
}

void BM_GuiPackColourBaseline(benchmark::State &state) {
    std::vector<int32_t> rgb(3 * GUIFORMS_BENCH_COLOURS);
    for (int k = 0; k < GUIFORMS_BENCH_COLOURS; k++) {
        int i = k % GUIFORMS_BENCH_TRIPLES;
        rgb[3 * k] = i & 255, rgb[3 * k + 1] = (i * 7) & 255, rgb[3 * k + 2] = (i * 13) & 255;
    }
    std::vector<uint32_t> out(GUIFORMS_BENCH_COLOURS);
    for (auto _ : state) {
        guiforms_bench_pack(rgb.data(), out.data(), GUIFORMS_BENCH_COLOURS);
        benchmark::DoNotOptimize(out.data());
    }
    state.SetItemsProcessed(state.iterations() * GUIFORMS_BENCH_COLOURS);
}
BENCHMARK(BM_GuiPackColourBaseline)->Unit(benchmark::kMillisecond);

}  // namespace
