// Keyboard navigation and edit values against the plain work beside them, in the same run:
// (a) one full Tab cycle over a Form of 1,000 Buttons in 10 nested Groups against a plain
// depth-first walk of the same tree; (b) 10⁵ Value reads of a FieldType-0 field showing a
// number against ⎕VFI of the same text.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstring>

#include "gui/guiobj.h"
#include "gui/objlife.h"
#include "gui/props/fieldvalue.h"
#include "gui/windows/navigate.h"
#include "guibench.h"
#include "host/window/user.h"
#include "memory/regs.h"
#include "sysfns/quadvfi.h"

namespace {

const int GUINAV_BENCH_LEVELS = 10, GUINAV_BENCH_PER_LEVEL = 100, GUINAV_BENCH_READS = 100000;

// The Form with its nested Groups; answers the first Button.
Word guinav_bench_tree(Word *form) {
    *form = gui_bench_make(GC_FORM, GUI_ROOT);
    Word parent = *form, first = 0;
    for (int level = 0; level < GUINAV_BENCH_LEVELS; level++) {
        for (int b = 0; b < GUINAV_BENCH_PER_LEVEL; b++) {
            Word button = gui_bench_make(GC_BUTTON, parent);
            if (!first) first = button;
        }
        parent = gui_bench_make(GC_GROUP, parent);
    }
    return first;
}

void BM_GuiTabCycle(benchmark::State &state) {
    gui_bench_begin();
    Word form;
    Word start = guinav_bench_tree(&form);
    int64_t steps = 0;
    for (auto _ : state) {
        Word at = start;
        do {
            at = gui_navigate(at, 0, 1);
            steps++;
        } while (at && at != start && steps < 1 << 30);
        benchmark::DoNotOptimize(at);
    }
    state.SetItemsProcessed(steps);
    gui_bench_end();
}
BENCHMARK(BM_GuiTabCycle)->Unit(benchmark::kMillisecond);

uint64_t guinav_bench_dfs(Word index) {
    uint64_t sum = gui_rec_flags(gui_object_find(index)) & GF_TAB_STOP;
    for (Word c = gui_first_child(index); c; c = gui_next_sibling(c, 0)) sum += guinav_bench_dfs(c);
    return sum;
}

void BM_GuiPlainTreeWalkBaseline(benchmark::State &state) {
    gui_bench_begin();
    Word form;
    guinav_bench_tree(&form);
    for (auto _ : state) benchmark::DoNotOptimize(guinav_bench_dfs(form));
    state.SetItemsProcessed(state.iterations() * GUINAV_BENCH_LEVELS * (GUINAV_BENCH_PER_LEVEL + 1));
    gui_bench_end();
}
BENCHMARK(BM_GuiPlainTreeWalkBaseline)->Unit(benchmark::kMillisecond);

void BM_GuiFieldValueReads(benchmark::State &state) {
    gui_bench_begin();
    Word form = gui_bench_make(GC_FORM, GUI_ROOT);
    Word edit = gui_bench_make(GC_EDIT, form);
    gui_rec_set_u32(gui_object_get(edit), GREC_FIELD_TYPE, 0);
    qw_set_window_text((QwHwnd)gui_object_hwnd(edit), u"12345");
    for (auto _ : state) {
        for (int k = 0; k < GUINAV_BENCH_READS; k++) gui_field_value(edit);
        benchmark::DoNotOptimize(Rslt());
    }
    slot_release(&Rslt());
    state.SetItemsProcessed(state.iterations() * GUINAV_BENCH_READS);
    gui_bench_end();
}
BENCHMARK(BM_GuiFieldValueReads)->Unit(benchmark::kMillisecond);

void BM_GuiVfiSameTextBaseline(benchmark::State &state) {
    harness_begin(64 << 20);
    Word *text = ws_alloc_array(ET_CHAR8, 1, 5);
    std::memcpy(ws_array_data(text), "12345", 5);
    Rarg() = ws_word(text);
    for (auto _ : state) {
        for (int k = 0; k < GUINAV_BENCH_READS; k++) {
            quad_vfi();
            slot_release(&Rslt());
        }
    }
    slot_release(&Rarg());
    state.SetItemsProcessed(state.iterations() * GUINAV_BENCH_READS);
    harness_end();
}
BENCHMARK(BM_GuiVfiSameTextBaseline)->Unit(benchmark::kMillisecond);

}  // namespace
