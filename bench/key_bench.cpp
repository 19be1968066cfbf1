// The key operator's fast paths against a C++ grouping loop (std::unordered_map from key to
// count or sum) on the same data, read back out of the workspace in the same run: counts and
// sums on 10⁷ keys of four types, distinct counts on 10⁶ keys (bit matrix and hash kernels),
// and one fast path against the general model forced on 10⁵ keys.
#include <benchmark/benchmark.h>

#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "bench_lines.h"
#include "memory/pockutil.h"
#include "names/symtab.h"
#include "operators/key/key.h"

namespace {

// Key data by benchmark argument: char8, int8, random int32 and double keys.
const char16_t *const KeySetup[] = {
    u"x←⎕UCS 96+?1E7⍴26",
    u"x←¯50+?1E7⍴100",
    u"x←?1E7⍴1E6",
    u"x←0.5×?1E7⍴1E5",
};
const char16_t *const ValueSetup = u"y←0.25×?1E7⍴1000";

void KeyCount(benchmark::State &state) {
    bench_run_lines(state, {KeySetup[state.range(0)]}, u"r←{≢⍵}⌸x", 10000000);
}
void KeySum(benchmark::State &state) {
    bench_run_lines(state, {KeySetup[state.range(0)], ValueSetup}, u"r←x{+⌿⍵}⌸y", 10000000);
}

// The baselines read the keys as doubles (every key type above converts exactly).
void BaselineCount(benchmark::State &state) {
    bench_big_session();
    harness_run({KeySetup[state.range(0)]});
    std::vector<double> x = bench_doubles_of(u"x");
    for (auto _ : state) {
        std::unordered_map<double, int64_t> count;
        std::vector<double> order;
        for (double k : x)
            if (count[k]++ == 0) order.push_back(k);
        benchmark::DoNotOptimize(order.data());
    }
    bench_per_item(state, (int64_t)x.size());
    harness_end();
}
void BaselineSum(benchmark::State &state) {
    bench_big_session();
    harness_run({KeySetup[state.range(0)], ValueSetup});
    std::vector<double> x = bench_doubles_of(u"x"), y = bench_doubles_of(u"y");
    for (auto _ : state) {
        std::unordered_map<double, double> sum;
        for (size_t i = 0; i < x.size(); i++) sum[x[i]] += y[i];
        benchmark::DoNotOptimize(sum.size());
    }
    bench_per_item(state, (int64_t)x.size());
    harness_end();
}

// Distinct counts: int16 keys with int8 values (bit matrix), int32 keys with int32 values (hash).
const char16_t *const DistinctSetup[][2] = {
    {u"x←?1E6⍴3000", u"y←¯100+?1E6⍴200"},
    {u"x←?1E6⍴1E5", u"y←?1E6⍴1E6"},
};
void KeyDistinct(benchmark::State &state) {
    const char16_t *const *s = DistinctSetup[state.range(0)];
    bench_run_lines(state, {s[0], s[1]}, u"r←x{≢∪⍵}⌸y", 1000000);
}
void BaselineDistinct(benchmark::State &state) {
    bench_big_session();
    const char16_t *const *s = DistinctSetup[state.range(0)];
    harness_run({s[0], s[1]});
    std::vector<double> x = bench_doubles_of(u"x"), y = bench_doubles_of(u"y");
    for (auto _ : state) {
        std::unordered_map<double, std::unordered_set<double>> seen;
        for (size_t i = 0; i < x.size(); i++) seen[x[i]].insert(y[i]);
        benchmark::DoNotOptimize(seen.size());
    }
    bench_per_item(state, (int64_t)x.size());
    harness_end();
}

// {≢⍵}⌸ on 10⁵ keys by its fast path (argument 0) and by the general model (1).
void KeyModel(benchmark::State &state) {
    key_force_model = (int)state.range(0);
    bench_run_lines(state, {u"x←?1E5⍴1000"}, u"r←{≢⍵}⌸x", 100000);
    key_force_model = 0;
}

}  // namespace

BENCHMARK(KeyCount)->Name("KeyCount/Char8")->Arg(0)->Unit(benchmark::kMillisecond);
BENCHMARK(KeyCount)->Name("KeyCount/Int8")->Arg(1)->Unit(benchmark::kMillisecond);
BENCHMARK(KeyCount)->Name("KeyCount/Int32")->Arg(2)->Unit(benchmark::kMillisecond);
BENCHMARK(KeyCount)->Name("KeyCount/Double")->Arg(3)->Unit(benchmark::kMillisecond);
BENCHMARK(BaselineCount)->Name("Baseline/Count/Char8")->Arg(0)->Unit(benchmark::kMillisecond);
BENCHMARK(BaselineCount)->Name("Baseline/Count/Int8")->Arg(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BaselineCount)->Name("Baseline/Count/Int32")->Arg(2)->Unit(benchmark::kMillisecond);
BENCHMARK(BaselineCount)->Name("Baseline/Count/Double")->Arg(3)->Unit(benchmark::kMillisecond);
BENCHMARK(KeySum)->Name("KeySum/Char8")->Arg(0)->Unit(benchmark::kMillisecond);
BENCHMARK(KeySum)->Name("KeySum/Int8")->Arg(1)->Unit(benchmark::kMillisecond);
BENCHMARK(KeySum)->Name("KeySum/Int32")->Arg(2)->Unit(benchmark::kMillisecond);
BENCHMARK(KeySum)->Name("KeySum/Double")->Arg(3)->Unit(benchmark::kMillisecond);
BENCHMARK(BaselineSum)->Name("Baseline/Sum/Char8")->Arg(0)->Unit(benchmark::kMillisecond);
BENCHMARK(BaselineSum)->Name("Baseline/Sum/Int8")->Arg(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BaselineSum)->Name("Baseline/Sum/Int32")->Arg(2)->Unit(benchmark::kMillisecond);
BENCHMARK(BaselineSum)->Name("Baseline/Sum/Double")->Arg(3)->Unit(benchmark::kMillisecond);
BENCHMARK(KeyDistinct)->Name("KeyDistinct/Int16Int8")->Arg(0)->Unit(benchmark::kMillisecond);
BENCHMARK(KeyDistinct)->Name("KeyDistinct/Int32Int32")->Arg(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BaselineDistinct)->Name("Baseline/Distinct/Int16Int8")->Arg(0)->Unit(benchmark::kMillisecond);
BENCHMARK(BaselineDistinct)->Name("Baseline/Distinct/Int32Int32")->Arg(1)->Unit(benchmark::kMillisecond);
BENCHMARK(KeyModel)->Name("KeyModel/FastPath")->Arg(0)->Unit(benchmark::kMillisecond);
BENCHMARK(KeyModel)->Name("KeyModel/General")->Arg(1)->Unit(benchmark::kMillisecond);
