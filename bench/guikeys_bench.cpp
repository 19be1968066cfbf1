// Keys typed into an Edit against setting the same text, in one run: 10⁵ digit key-downs into
// a numeric Edit through gui_key_down and gui_key_default (the FieldType's filter, the form's
// keyboard interface and the deferred character sent under gui_quiet_change) against
// SetWindowTextW of the same characters, 50 at a time (the field is emptied between runs of 50
// in both).
#include <benchmark/benchmark.h>

#include <cstdint>
#include <string>

#include "gui/guiobj.h"
#include "gui/objlife.h"
#include "gui/props/fieldvalue.h"
#include "gui/windows/keys.h"
#include "guibench.h"
#include "host/window/user.h"

namespace {

const int GUIKEYS_BENCH_KEYS = 100000, GUIKEYS_BENCH_RUN = 50;

// A numeric Edit on a Form; its window.
Word guikeys_bench_edit(QwHwnd *w) {
    Word form = gui_bench_make(GC_FORM, GUI_ROOT);
    Word e = gui_bench_make(GC_EDIT, form);
    uint8_t *r = gui_object_find(e);
    gui_rec_set_u32(r, GREC_FIELD_TYPE, 1);
    gui_rec_set_u32(r, GREC_OPTIONS, gui_rec_u32(r, GREC_OPTIONS) | GUI_OPT_KEYPRESS);
    *w = (QwHwnd)gui_object_hwnd(e);
    return e;
}

void BM_GuiKeysTyped(benchmark::State &state) {
    gui_bench_begin();
    QwHwnd w = 0;
    Word e = guikeys_bench_edit(&w);
    int64_t keys = 0;
    for (auto _ : state) {
        for (int k = 0; k < GUIKEYS_BENCH_KEYS; k++) {
            if (k % GUIKEYS_BENCH_RUN == 0) qw_set_window_text(w, u"");
            gui_key_down(e, WM_KEYDOWN, (uint32_t)('1' + k % 9), 1);
        }
        keys += GUIKEYS_BENCH_KEYS;
    }
    benchmark::DoNotOptimize(qw_get_window_text_length(w));
    state.SetItemsProcessed(keys);
    gui_bench_end();
}

void BM_GuiKeysSetText(benchmark::State &state) {
    gui_bench_begin();
    QwHwnd w = 0;
    guikeys_bench_edit(&w);
    std::u16string run;
    for (int k = 0; k < GUIKEYS_BENCH_RUN; k++) run.push_back((char16_t)('1' + k % 9));
    int64_t keys = 0;
    for (auto _ : state) {
        for (int k = 0; k < GUIKEYS_BENCH_KEYS; k += GUIKEYS_BENCH_RUN) {
            qw_set_window_text(w, u"");
            qw_set_window_text(w, run.c_str());
        }
        keys += GUIKEYS_BENCH_KEYS;
    }
    benchmark::DoNotOptimize(qw_get_window_text_length(w));
    state.SetItemsProcessed(keys);
    gui_bench_end();
}

}  // namespace

BENCHMARK(BM_GuiKeysTyped)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_GuiKeysSetText)->Unit(benchmark::kMillisecond);
