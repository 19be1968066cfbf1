// Symbol-table insertion and lookup against std::map keyed by the same 16-bit names.
//
//   InsertAscending   10^5 names "n000000".."n099999" inserted in ascending order into an
//                     empty table, each bound to a shared value so that rebuilds keep it (the
//                     rebuilds that searches of 64 steps start are part of the time)
//                     vs std::map<std::u16string, int>::emplace of the same names
//   LookupRandom      10^6 lookups of present names in a seeded random order, in the table
//                     built as above vs std::map::find
//
// Every insertion run gets a fresh test heap, set up and freed outside the timed region.
// Items processed are insertions or lookups.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <map>
#include <random>
#include <string>
#include <vector>

#include "names/symtab.h"
#include "testheap.h"

namespace {

const int NAMES = 100000;
const int LOOKUPS = 1000000;
const size_t HEAP = 64u << 20;

const std::vector<std::u16string> &names() {
    static std::vector<std::u16string> v;
    if (v.empty()) {
        for (int i = 0; i < NAMES; i++) {
            char b[16];
            snprintf(b, sizeof b, "n%06d", i);
            v.emplace_back(b, b + 7);
        }
    }
    return v;
}

const std::vector<int> &lookup_order() {
    static std::vector<int> v;
    if (v.empty()) {
        std::mt19937 rng(12345);
        for (int i = 0; i < LOOKUPS; i++) v.push_back((int)(rng() % NAMES));
    }
    return v;
}

// A fresh heap with an empty current table, and the value every name is bound to.
Word *fresh_table() {
    testheap_init(HEAP);
    Word *root = symtab_new_root();
    root[1]++;
    root_slot(5) = ws_word(root);
    Word *value = ws_alloc_array(ET_INT32, 0, 1);
    value[3] = 1;
    return value;
}

// Inserts every name in order; false (with the benchmark marked) on an APL error.
bool fill_table(benchmark::State &state, Word *value) {
    AplErr e = apl_catch([&] {
        for (const std::u16string &n : names()) {
            Word *s = sym_lookup(n.data(), n.size(), ET_CHAR16, sym_insert, 0);
            s[SYM_VALUE] = ws_word(value);
            value[1]++;
            sym_set_class(s, NC_VARIABLE);
        }
    });
    if (e.raised) state.SkipWithError(("APL error " + std::to_string(e.number)).c_str());
    return !e.raised;
}

void BM_SymInsertAscending(benchmark::State &state) {
    names();
    for (auto _ : state) {
        state.PauseTiming();
        Word *value = fresh_table();
        state.ResumeTiming();
        bool ok = fill_table(state, value);
        state.PauseTiming();
        testheap_free();
        state.ResumeTiming();
        if (!ok) return;
    }
    state.SetItemsProcessed(state.iterations() * NAMES);
}
BENCHMARK(BM_SymInsertAscending)->Unit(benchmark::kMillisecond);

void BM_MapInsertAscending(benchmark::State &state) {
    const std::vector<std::u16string> &v = names();
    for (auto _ : state) {
        std::map<std::u16string, int> m;
        for (int i = 0; i < NAMES; i++) m.emplace(v[i], i);
        benchmark::DoNotOptimize(m);
    }
    state.SetItemsProcessed(state.iterations() * NAMES);
}
BENCHMARK(BM_MapInsertAscending)->Unit(benchmark::kMillisecond);

void BM_SymLookupRandom(benchmark::State &state) {
    const std::vector<std::u16string> &v = names();
    const std::vector<int> &order = lookup_order();
    Word *value = fresh_table();
    if (!fill_table(state, value)) {
        testheap_free();
        return;
    }
    for (auto _ : state) {
        for (int k : order) {
            Word *e = sym_lookup(v[k].data(), v[k].size(), ET_CHAR16, sym_probe, 0);
            benchmark::DoNotOptimize(e);
        }
    }
    testheap_free();
    state.SetItemsProcessed(state.iterations() * LOOKUPS);
}
BENCHMARK(BM_SymLookupRandom)->Unit(benchmark::kMillisecond);

void BM_MapLookupRandom(benchmark::State &state) {
    const std::vector<std::u16string> &v = names();
    const std::vector<int> &order = lookup_order();
    std::map<std::u16string, int> m;
    for (int i = 0; i < NAMES; i++) m.emplace(v[i], i);
    for (auto _ : state) {
        for (int k : order) {
            auto it = m.find(v[k]);
            benchmark::DoNotOptimize(it);
        }
    }
    state.SetItemsProcessed(state.iterations() * LOOKUPS);
}
BENCHMARK(BM_MapLookupRandom)->Unit(benchmark::kMillisecond);

}  // namespace
