// Interned-array tree insertion and lookup against std::map keyed by the same bytes.
//
//   InternInsert   10^5 distinct 10-character ET_CHAR8 vectors ("k" and 9 digits of a seeded
//                  random permutation) interned in that order into an empty tree, each node
//                  held once; vs std::map<std::string, int>::emplace of the arrays' bytes
//                  (type word to the last data word, what the tree compares)
//   InternLookup   10^5 finds in a seeded random order, each with a separate array of the same
//                  contents, in the tree built as above; vs std::map::find of the same bytes
//
// The arrays (and the map's strings) are made before the timed region; every insertion run
// gets a fresh test heap, set up and freed outside it. Items processed are inserts or finds.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdio>
#include <map>
#include <random>
#include <string>
#include <vector>

#include "memory/intern.h"
#include "testheap.h"

namespace {

const int KEYS = 100000;
const size_t INTERN_HEAP = 64u << 20;

// The keys' texts in insertion order.
const std::vector<std::string> &texts() {
    static std::vector<std::string> v;
    if (v.empty()) {
        std::vector<int> perm(KEYS);
        for (int i = 0; i < KEYS; i++) perm[i] = i * 7919 % 1000003;
        std::shuffle(perm.begin(), perm.end(), std::mt19937(12345));
        for (int k : perm) {
            char b[16];
            snprintf(b, sizeof b, "k%09d", k);
            v.push_back(b);
        }
    }
    return v;
}

const std::vector<int> &key_order() {
    static std::vector<int> v;
    if (v.empty()) {
        std::mt19937 rng(777);
        for (int i = 0; i < KEYS; i++) v.push_back((int)(rng() % KEYS));
    }
    return v;
}

// The squeezed ET_CHAR8 vector of a text.
Word *text_array(const std::string &t) {
    Word *a = testheap_array(ET_CHAR8, {(Word)t.size()});
    for (size_t i = 0; i < t.size(); i++) reinterpret_cast<char *>(a + 4)[i] = t[i];
    a[2] |= TF_SQUEEZED;
    return a;
}

// The bytes the tree compares: the type word to the end of the block.
std::string key_bytes(Word *a) {
    return std::string(reinterpret_cast<const char *>(a + 2),
                       (size_t)(ws_block_words(a) - 2) * 8);
}

// A fresh heap with an empty tree, and a nested vector in slot 30 holding one array per key.
Word *fresh_heap() {
    testheap_init(INTERN_HEAP);
    Word *h = ws_alloc_words(6);
    h[1] = 1;
    h[2] = INTERN_HOLDER_TYPE;
    h[3] = h[4] = h[5] = 0;
    root_slot(INTERN_TABLE_SLOT) = ws_word(h);
    Word *keys = ws_alloc_array(ET_POINTER, 1, KEYS);
    root_slot(30) = ws_word(keys);
    for (int i = 0; i < KEYS; i++) ws_array_data(keys)[i] = ws_word(text_array(texts()[i]));
    return keys;
}

// Interns every key in order, holding each node; false (with the benchmark marked) on an error.
bool fill_tree(benchmark::State &state, Word *keys) {
    AplErr e = apl_catch([&] {
        for (int i = 0; i < KEYS; i++) {
            Word *n = array_tree_lookup(INTERN_INSERT, ws_ptr(ws_array_data(keys)[i]));
            n[1]++;
        }
    });
    if (e.raised) state.SkipWithError(("APL error " + std::to_string(e.number)).c_str());
    return !e.raised;
}

void BM_InternInsert(benchmark::State &state) {
    texts();
    for (auto _ : state) {
        state.PauseTiming();
        Word *keys = fresh_heap();
        state.ResumeTiming();
        bool ok = fill_tree(state, keys);
        state.PauseTiming();
        testheap_free();
        state.ResumeTiming();
        if (!ok) return;
    }
    state.SetItemsProcessed(state.iterations() * KEYS);
}
BENCHMARK(BM_InternInsert)->Unit(benchmark::kMillisecond);

// The map's keys: the same bytes as the arrays the tree gets.
const std::vector<std::string> &map_keys() {
    static std::vector<std::string> v;
    if (v.empty()) {
        testheap_init(1 << 20);
        for (const std::string &t : texts()) {
            Word *a = text_array(t);
            v.push_back(key_bytes(a));
            ws_free_block(a);
        }
        testheap_free();
    }
    return v;
}

void BM_MapInsert(benchmark::State &state) {
    const std::vector<std::string> &v = map_keys();
    for (auto _ : state) {
        std::map<std::string, int> m;
        for (int i = 0; i < KEYS; i++) m.emplace(v[i], i);
        benchmark::DoNotOptimize(m);
    }
    state.SetItemsProcessed(state.iterations() * KEYS);
}
BENCHMARK(BM_MapInsert)->Unit(benchmark::kMillisecond);

void BM_InternLookup(benchmark::State &state) {
    const std::vector<int> &order = key_order();
    Word *keys = fresh_heap();
    if (!fill_tree(state, keys)) {
        testheap_free();
        return;
    }
    // Separate arrays of the same contents, in lookup order, in slot 31.
    Word *probes = ws_alloc_array(ET_POINTER, 1, KEYS);
    root_slot(31) = ws_word(probes);
    for (int i = 0; i < KEYS; i++) ws_array_data(probes)[i] = ws_word(text_array(texts()[order[i]]));
    for (auto _ : state) {
        for (int i = 0; i < KEYS; i++) {
            Word *n = array_tree_lookup(INTERN_FIND, ws_ptr(ws_array_data(probes)[i]));
            benchmark::DoNotOptimize(n);
        }
    }
    testheap_free();
    state.SetItemsProcessed(state.iterations() * KEYS);
}
BENCHMARK(BM_InternLookup)->Unit(benchmark::kMillisecond);

void BM_MapLookup(benchmark::State &state) {
    const std::vector<std::string> &v = map_keys();
    const std::vector<int> &order = key_order();
    std::map<std::string, int> m;
    for (int i = 0; i < KEYS; i++) m.emplace(v[i], i);
    std::vector<std::string> probes;
    for (int i = 0; i < KEYS; i++) probes.push_back(v[order[i]]);
    for (auto _ : state) {
        for (const std::string &p : probes) {
            auto it = m.find(p);
            benchmark::DoNotOptimize(it);
        }
    }
    state.SetItemsProcessed(state.iterations() * KEYS);
}
BENCHMARK(BM_MapLookup)->Unit(benchmark::kMillisecond);

}  // namespace
