// One ⎕WC batch as the setter sees it, 10⁵ times: the staging record reset for a Form and ten
// (property, value) pairs staged — Caption, Posn, Size, Visible, Event, FCol, BCol, Font, Items,
// Data — against the baseline of reading the same ten values with pk_item_as_int 10⁵ times. The
// reset is a few dozen stores and each value is read once, so the batch should stay within a
// small factor of the reads.
#include <benchmark/benchmark.h>

#include <string>
#include <vector>

#include "gui/props/setter.h"
#include "guibench.h"
#include "harness.h"
#include "memory/pockutil.h"

namespace {

const int GUISETTER_BATCHES = 100000;
struct GuiSetterPair {
    int property;
    const char16_t *name;
};
// Property numbers of a Form's pairs and the variables holding their values.
const GuiSetterPair GUISETTER_PAIRS[] = {{1, u"cap"}, {17, u"posn"}, {20, u"size"}, {70, u"vis"}, {77, u"ev"},
                                         {29, u"fcol"}, {30, u"bcol"}, {153, u"font"}, {14, u"items"}, {180, u"data"}};

void guisetter_values(std::vector<Word> *values) {
    harness_run({u"cap←'Hello'", u"posn←10 20", u"size←100 200", u"vis←1", u"ev←'Close' 'cb'", u"fcol←255 0 0",
                 u"bcol←0 0 255", u"font←'Courier'", u"items←'one' 'two' 'three'", u"data←⍳10"});
    for (const GuiSetterPair &p : GUISETTER_PAIRS) values->push_back(harness_value(p.name));
}

void BM_GuiSetterBatch(benchmark::State &state) {
    gui_bench_begin();
    std::vector<Word> values;
    guisetter_values(&values);
    for (auto _ : state) {
        for (int b = 0; b < GUISETTER_BATCHES; b++) {
            gui_props_reset_defaults(GC_FORM, GuiClassTable[GC_FORM].kind);
            for (size_t i = 0; i < values.size(); i++) {
                gui_property_value() = ws_counted(values[i]);
                gui_set_property(GUISETTER_PAIRS[i].property, 0);
                slot_release(&gui_property_value());
            }
        }
    }
    state.SetItemsProcessed(state.iterations() * GUISETTER_BATCHES);
    gui_bench_end();
}
BENCHMARK(BM_GuiSetterBatch)->Unit(benchmark::kMillisecond);

void BM_GuiSetterReadsBaseline(benchmark::State &state) {
    gui_bench_begin();
    std::vector<Word> values;
    guisetter_values(&values);
    int64_t sum = 0;
    for (auto _ : state) {
        for (int b = 0; b < GUISETTER_BATCHES; b++)
            for (Word v : values) sum += pk_item_as_int(ws_ptr(v), 0, 0);
        benchmark::DoNotOptimize(sum);
    }
    state.SetItemsProcessed(state.iterations() * GUISETTER_BATCHES);
    gui_bench_end();
}
BENCHMARK(BM_GuiSetterReadsBaseline)->Unit(benchmark::kMillisecond);

}  // namespace
