// Key-to-command lookups of the keyboard command table against a hash map of the same keys.
#include <benchmark/benchmark.h>

#include <random>
#include <unordered_map>
#include <vector>

#include "session/keytable.h"

namespace {

struct KeytableBenchKey {
    int32_t vk, mods;
};

// 10^6 keys: the table's default keys and keys no row has, mixed.
std::vector<KeytableBenchKey> keytable_bench_keys() {
    std::vector<KeytableBenchKey> all;
    for (const KeyCommand &r : KeyCommandTable)
        if (r.default_vk && !(r.flags & KEYF_EDITKEY)) all.push_back({r.default_vk, r.default_mods});
    std::mt19937 rng(42);
    std::vector<KeytableBenchKey> keys(1000000);
    for (auto &k : keys) {
        if (rng() % 4) k = all[rng() % all.size()];
        else k = {(int32_t)(rng() % 256), (int32_t)(rng() % 8)};
    }
    return keys;
}

void BM_keytable_key_to_code(benchmark::State &state) {
    auto keys = keytable_bench_keys();
    for (auto _ : state) {
        int64_t sum = 0;
        for (const auto &k : keys) sum += kbd_key_to_code(k.vk, k.mods);
        benchmark::DoNotOptimize(sum);
    }
    state.SetItemsProcessed(state.iterations() * (int64_t)keys.size());
}
BENCHMARK(BM_keytable_key_to_code)->Unit(benchmark::kMillisecond);

void BM_keytable_unordered_map(benchmark::State &state) {
    auto keys = keytable_bench_keys();
    std::unordered_map<uint32_t, int32_t> map;
    for (const KeyCommand &r : KeyCommandTable)
        if (r.default_vk && !(r.flags & KEYF_EDITKEY))
            map.emplace((uint32_t)r.default_vk << 16 | (uint32_t)r.default_mods, r.code);
    for (auto _ : state) {
        int64_t sum = 0;
        for (const auto &k : keys) {
            auto it = map.find((uint32_t)k.vk << 16 | (uint32_t)k.mods);
            sum += it == map.end() ? KEY_ILLEGAL : it->second;
        }
        benchmark::DoNotOptimize(sum);
    }
    state.SetItemsProcessed(state.iterations() * (int64_t)keys.size());
}
BENCHMARK(BM_keytable_unordered_map)->Unit(benchmark::kMillisecond);

}  // namespace
