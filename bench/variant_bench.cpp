// Option names looked up in ⎕R's 14-row table: variant_find_option on a character vector
// holding the last name ("UCP"), 1e6 look-ups, against a plain loop of std::u32string
// comparisons over the same names (baseline). The look-up allocates nothing (no name is
// copied or converted).
#include <benchmark/benchmark.h>

#include <string>
#include <vector>

#include "harness.h"
#include "memory/pockutil.h"
#include "memory/regs.h"
#include "operators/variant.h"

namespace {

const int VARIANT_LOOKUPS = 1000000;

void BM_VariantFindOption(benchmark::State &state) {
    harness_begin();
    LocalRoot name;
    roots_link(&name, ws_word(pk_vector_from_str8("UCP")));
    int64_t sum = 0;
    for (auto _ : state)
        for (int k = 0; k < VARIANT_LOOKUPS; k++) sum += variant_find_option(SearchOptionTable, &name.value, 0);
    benchmark::DoNotOptimize(sum);
    slot_release(&name.value);
    roots_unlink(&name);
    harness_end();
}
BENCHMARK(BM_VariantFindOption)->Unit(benchmark::kMillisecond);

void BM_U32StringLoop(benchmark::State &state) {
    std::vector<std::u32string> names;
    for (const OptionRow *r = SearchOptionTable; r->name; r++) names.emplace_back(r->name);
    std::u32string key = U"UCP";
    int64_t sum = 0;
    for (auto _ : state)
        for (int k = 0; k < VARIANT_LOOKUPS; k++) {
            benchmark::DoNotOptimize(key);
            for (size_t i = 0; i < names.size(); i++)
                if (names[i] == key) {
                    sum += (int64_t)i + 1;
                    break;
                }
        }
    benchmark::DoNotOptimize(sum);
}
BENCHMARK(BM_U32StringLoop)->Unit(benchmark::kMillisecond);

}  // namespace
