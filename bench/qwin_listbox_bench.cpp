// Filling qwin's list box with 10^5 strings through LB_ADDSTRING, without and with LBS_SORT,
// against the plain work beside it in the same run: inserting the same strings into a
// std::vector kept sorted (case ignored) by binary search.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdint>
#include <cwctype>
#include <string>
#include <vector>

#include "host/window/classes.h"
#include "host/window/qwin_test.h"

namespace {

const size_t QWLIST_BENCH_STRINGS = 100000;

std::vector<std::u16string> qwlist_bench_strings() {
    const char16_t pool[] = u"abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
    std::vector<std::u16string> out(QWLIST_BENCH_STRINGS, std::u16string(10, u' '));
    uint32_t r = 2024;
    for (std::u16string &s : out)
        for (char16_t &c : s) {
            r = r * 1103515245u + 12345u;
            c = pool[(r >> 16) % (sizeof pool / sizeof pool[0] - 1)];
        }
    return out;
}

void qwlist_bench_fill(benchmark::State &state, uint32_t style) {
    std::vector<std::u16string> strings = qwlist_bench_strings();
    qwt_reset();
    for (auto _ : state) {
        QwHwnd h = qw_create_window(0, u"ListBox", u"", style, 0, 0, 100, 100, 0, 0, 0);
        for (const std::u16string &s : strings) qw_send(h, LB_ADDSTRING, 0, (int64_t)(intptr_t)s.c_str());
        benchmark::DoNotOptimize(qw_send(h, LB_GETCOUNT, 0, 0));
        state.PauseTiming();
        qw_destroy_window(h);
        state.ResumeTiming();
    }
    state.SetItemsProcessed((int64_t)state.iterations() * (int64_t)QWLIST_BENCH_STRINGS);
    qwt_reset();
}

void BM_QwListFill(benchmark::State &state) { qwlist_bench_fill(state, 0); }
BENCHMARK(BM_QwListFill)->Unit(benchmark::kMillisecond);

void BM_QwListFillSorted(benchmark::State &state) { qwlist_bench_fill(state, LBS_SORT); }
BENCHMARK(BM_QwListFillSorted)->Unit(benchmark::kMillisecond);

// The baseline: the same strings into a vector kept sorted without case.
void BM_QwListSortedVectorBaseline(benchmark::State &state) {
    std::vector<std::u16string> strings = qwlist_bench_strings();
    auto less = [](const std::u16string &a, const std::u16string &b) {
        return std::lexicographical_compare(a.begin(), a.end(), b.begin(), b.end(), [](char16_t x, char16_t y) {
            return std::towlower((wint_t)x) < std::towlower((wint_t)y);
        });
    };
    for (auto _ : state) {
        std::vector<std::u16string> v;
        for (const std::u16string &s : strings) v.insert(std::upper_bound(v.begin(), v.end(), s, less), s);
        benchmark::DoNotOptimize(v.data());
    }
    state.SetItemsProcessed((int64_t)state.iterations() * (int64_t)QWLIST_BENCH_STRINGS);
}
BENCHMARK(BM_QwListSortedVectorBaseline)->Unit(benchmark::kMillisecond);

}  // namespace
