// ⎕WC of Buttons into one Form (name resolution, the list walk, staging, realisation with
// qwin's stand-in windows) against ⎕NS making the same dotted names in the same run. Each runs
// in two halves, the second while the first half's objects are still there: the cost per object
// of the second half must stay that of the first (no walk over existing children per creation).
#include <benchmark/benchmark.h>

#include <chrono>
#include <string>

#include "guibench.h"
#include "gui/wc.h"
#include "memory/pockutil.h"
#include "memory/regs.h"
#include "names/nsfns.h"

namespace {

const int GUIWC_BENCH_HALF = 5000;

void guiwc_bench_call(void (*handler)(), const std::u16string &name, Word right) {
    Larg() = ws_word(pk_vector_from_wstr(name.c_str()));
    Rarg() = right;
    handler();
    slot_release(&Rslt());
    slot_release(&Larg());
    slot_release(&Rarg());
}

// Makes one half of the names under W (from first); the half's seconds. The right argument is
// read from its root each time (compaction may move it).
double guiwc_bench_half(void (*handler)(), int first, const Word *right) {
    auto t0 = std::chrono::steady_clock::now();
    for (int i = first; i < first + GUIWC_BENCH_HALF; i++) {
        std::string digits = std::to_string(i);
        guiwc_bench_call(handler, u"W.B" + std::u16string(digits.begin(), digits.end()), ws_counted(*right));
    }
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
}

void guiwc_bench_run(benchmark::State &state, void (*handler)(), const char16_t *form, const char16_t *child) {
    gui_bench_begin();
    for (auto _ : state) {
        LocalRoot right;
        roots_link(&right, ws_word(pk_vector_from_wstr(child)));
        guiwc_bench_call(handler, u"W", ws_word(pk_vector_from_wstr(form)));
        double first = guiwc_bench_half(handler, 0, &right.value);
        double second = guiwc_bench_half(handler, GUIWC_BENCH_HALF, &right.value);
        state.counters["us_per_object_first_half"] = first * 1e6 / GUIWC_BENCH_HALF;
        state.counters["us_per_object_second_half"] = second * 1e6 / GUIWC_BENCH_HALF;
        slot_release(&right.value);
        roots_unlink(&right);
    }
    state.SetItemsProcessed(state.iterations() * 2 * GUIWC_BENCH_HALF);
    gui_bench_end();
}

void BM_GuiWcButtons(benchmark::State &state) { guiwc_bench_run(state, quad_wc, u"Form", u"Button"); }
BENCHMARK(BM_GuiWcButtons)->Unit(benchmark::kMillisecond)->Iterations(1);

// The baseline: ⎕NS of the same names (an empty right argument makes an empty space).
void BM_GuiWcNsBaseline(benchmark::State &state) { guiwc_bench_run(state, quad_ns, u"", u""); }
BENCHMARK(BM_GuiWcNsBaseline)->Unit(benchmark::kMillisecond)->Iterations(1);

}  // namespace
