// Short .NET type names through ⎕USING: 10^4 names resolved through a ⎕USING of 20 entries
// (each found under the last entry, so every entry is probed through the bridge's slot 19)
// against 10^4 direct slot-19 calls with the qualified names.
#include <benchmark/benchmark.h>

#include <string>
#include <vector>

#include "dotnet/bridge.h"
#include "dotnet/using.h"
#include "harness.h"
#include "memory/pockutil.h"
#include "memory/regs.h"

namespace {

const int USING_BENCH_NAMES = 10000;

BridgeFn using_bridge[BRIDGE_SLOTS];

// A type exists under the twentieth namespace only.
int bench_find_type(const BridgeFn *, void *, uint64_t, const char16_t *name, uint64_t *out) {
    bool found = name[0] == u'N' && name[1] == u'2' && name[2] == u'0' && name[3] == u'.';
    if (out) *out = found ? 0x7E : 0;
    return found;
}

std::vector<std::u16string> bench_names(const char16_t *prefix) {
    std::vector<std::u16string> names;
    for (int i = 0; i < USING_BENCH_NAMES; i++) {
        std::string digits = std::to_string(i);
        names.push_back(prefix + std::u16string(digits.begin(), digits.end()));
    }
    return names;
}

void BM_UsingResolveThroughTwentyEntries(benchmark::State &state) {
    harness_begin();
    using_bridge[0] = reinterpret_cast<BridgeFn>(1);
    using_bridge[BRIDGE_FIND_TYPE] = bridge_fn(bench_find_type);
    bridge_test_install(using_bridge);
    harness_run({u"⎕USING←{'N',⍕⍵}¨⍳20"});
    std::vector<std::u16string> names = bench_names(u"T");
    LocalRoot slot;
    roots_link(&slot, 0);
    for (auto _ : state) {
        int n = 0;
        for (const std::u16string &name : names) {
            slot_release(&slot.value);
            slot.value = ws_word(pk_vector_from_wstr(name.c_str()));
            uint64_t type = 0;
            n += using_resolve_type(&slot.value, using_probe_type, &type);
        }
        benchmark::DoNotOptimize(n);
    }
    roots_unlink(&slot);
    slot_release(&slot.value);
    bridge_test_install(nullptr);
    harness_end();
}
BENCHMARK(BM_UsingResolveThroughTwentyEntries)->Unit(benchmark::kMillisecond);

void BM_UsingDirectSlot19Calls(benchmark::State &state) {
    using_bridge[BRIDGE_FIND_TYPE] = bridge_fn(bench_find_type);
    auto slot = bridge_entry<int (*)(const BridgeFn *, void *, uint64_t, const char16_t *, uint64_t *)>(
        using_bridge, BRIDGE_FIND_TYPE);
    std::vector<std::u16string> names = bench_names(u"N20.T");
    for (auto _ : state) {
        int n = 0;
        for (const std::u16string &name : names) {
            uint64_t type = 0;
            benchmark::DoNotOptimize(slot);
            n += slot(using_bridge, nullptr, 0, name.c_str(), &type);
        }
        benchmark::DoNotOptimize(n);
    }
}
BENCHMARK(BM_UsingDirectSlot19Calls)->Unit(benchmark::kMillisecond);

}  // namespace
