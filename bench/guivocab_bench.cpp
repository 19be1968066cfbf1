// The vocabulary's lookups against a hash table of the same names, in the same run: (a) 10⁶
// gui_prop_number lookups of 20 mixed-case names across 10 classes (binary search over the 450
// sorted names, then the class's matrix entry) against std::unordered_map lookups of the same
// names folded beforehand; (b) 10⁶ qdq_event_number lookups in any-name mode against the same
// kind of map over the event names. Neither side allocates in the loop.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <string>
#include <unordered_map>
#include <vector>

#include "gui/guiobj.h"
#include "gui/vocab.h"
#include "memory/ws.h"

namespace {

const int GUIVOCAB_BENCH_LOOKUPS = 1000000;

const char16_t *const GuivocabBenchProps[20] = {
    u"caption", u"SIZE", u"Posn", u"visible", u"Active", u"FCol", u"bcol", u"Style", u"EVENT",
    u"Font", u"Coord", u"Text", u"Items", u"value", u"HScroll", u"Picture", u"Data", u"Handle",
    u"Tip", u"PropList"};
const int GuivocabBenchClasses[10] = {GC_FORM, GC_BUTTON, GC_EDIT, GC_LIST, GC_COMBO, GC_GRID,
                                      GC_SUBFORM, GC_TREEVIEW, 25, 28};
const char16_t *const GuivocabBenchEvents[20] = {
    u"mousedown", u"Close", u"SELECT", u"KeyPress", u"CellChange", u"wait", u"Configure", u"Timer",
    u"GotFocus", u"DropDown", u"Expose", u"Help", u"MakePNG", u"DragDrop", u"Idle", u"Scroll",
    u"Change", u"ContextMenu", u"FileRead", u"DockMove"};

std::u16string guivocab_bench_fold(const char16_t *s) {
    std::u16string out(s);
    for (char16_t &c : out)
        if (c >= u'A' && c <= u'Z') c = (char16_t)(c + 32);
    return out;
}

void BM_GuiVocabPropNumber(benchmark::State &state) {
    gui_vocab_init();
    for (auto _ : state) {
        int64_t sum = 0;
        for (int i = 0; i < GUIVOCAB_BENCH_LOOKUPS; i++)
            sum += gui_prop_number(GuivocabBenchProps[i % 20], GuivocabBenchClasses[i % 10], 0x02, false);
        benchmark::DoNotOptimize(sum);
    }
}
BENCHMARK(BM_GuiVocabPropNumber)->Unit(benchmark::kMillisecond);

// The baseline: the same names, folded beforehand, in a hash table of (name, class) answers.
void BM_GuiVocabPropNumberMap(benchmark::State &state) {
    std::unordered_map<std::u16string, int> map;
    std::vector<std::u16string> keys;
    for (int i = 0; i < 200; i++) {
        std::u16string k = guivocab_bench_fold(GuivocabBenchProps[i % 20]) + (char16_t)(u'A' + i % 10);
        map[k] = gui_prop_number(GuivocabBenchProps[i % 20], GuivocabBenchClasses[i % 10], 0x02, false);
        keys.push_back(k);
    }
    for (auto _ : state) {
        int64_t sum = 0;
        for (int i = 0; i < GUIVOCAB_BENCH_LOOKUPS; i++) sum += map.find(keys[i % 200])->second;
        benchmark::DoNotOptimize(sum);
    }
}
BENCHMARK(BM_GuiVocabPropNumberMap)->Unit(benchmark::kMillisecond);

void BM_GuiVocabEventNumber(benchmark::State &state) {
    qdq_event_table_init();
    std::vector<std::u16string> names(GuivocabBenchEvents, GuivocabBenchEvents + 20);
    for (auto _ : state) {
        int64_t sum = 0;
        int was_name;
        for (int i = 0; i < GUIVOCAB_BENCH_LOOKUPS; i++) {
            const std::u16string &n = names[i % 20];
            sum += qdq_event_number(0, n.data(), ET_CHAR16, n.size(), 1, &was_name);
        }
        benchmark::DoNotOptimize(sum);
    }
}
BENCHMARK(BM_GuiVocabEventNumber)->Unit(benchmark::kMillisecond);

void BM_GuiVocabEventNumberMap(benchmark::State &state) {
    std::unordered_map<std::u16string, int64_t> map;
    std::vector<std::u16string> keys;
    int was_name;
    for (const char16_t *n : GuivocabBenchEvents) {
        std::u16string s(n);
        keys.push_back(guivocab_bench_fold(n));
        map[keys.back()] = qdq_event_number(0, s.data(), ET_CHAR16, s.size(), 1, &was_name);
    }
    for (auto _ : state) {
        int64_t sum = 0;
        for (int i = 0; i < GUIVOCAB_BENCH_LOOKUPS; i++) sum += map.find(keys[i % 20])->second;
        benchmark::DoNotOptimize(sum);
    }
}
BENCHMARK(BM_GuiVocabEventNumberMap)->Unit(benchmark::kMillisecond);

}  // namespace
