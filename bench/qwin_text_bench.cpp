// qwin's text measuring in the test font against the plain work beside it, in the same run:
// GetTextExtentPoint32W of 10^5 strings of 12 characters (what Grid autosizing and AlignChar
// do) against summing the same width table in a plain loop; DrawTextW with DT_CALCRECT of a
// 50-line text against measuring its lines one by one with GetTextExtentPoint32W.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

#include "host/draw/dc.h"
#include "host/window/qwin_test.h"
#include "host/draw/text.h"

namespace {

const size_t QWTEXT_BENCH_STRINGS = 100000, QWTEXT_BENCH_LENGTH = 12;

// 10^5 strings of 12 characters, one buffer.
std::u16string qwtext_bench_strings() {
    const char16_t pool[] = u"0123456789.,- abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ";
    std::u16string s(QWTEXT_BENCH_STRINGS * QWTEXT_BENCH_LENGTH, u' ');
    uint32_t r = 12345;
    for (char16_t &c : s) {
        r = r * 1103515245u + 12345u;
        c = pool[(r >> 16) % (sizeof pool / sizeof pool[0] - 1)];
    }
    return s;
}

void BM_QwTextExtents(benchmark::State &state) {
    qwt_reset();
    QwHdc dc = qw_create_compatible_dc(0);
    std::u16string s = qwtext_bench_strings();
    for (auto _ : state) {
        int64_t total = 0;
        for (size_t i = 0; i < QWTEXT_BENCH_STRINGS; i++) {
            QwSize sz;
            qw_get_text_extent_point32(dc, s.data() + i * QWTEXT_BENCH_LENGTH, (int32_t)QWTEXT_BENCH_LENGTH, &sz);
            total += sz.cx;
        }
        benchmark::DoNotOptimize(total);
    }
    state.SetItemsProcessed((int64_t)state.iterations() * (int64_t)QWTEXT_BENCH_STRINGS);
    qwt_reset();
}
BENCHMARK(BM_QwTextExtents)->Unit(benchmark::kMillisecond);

// The baseline: the advances of the same characters read once into a table, then summed.
void BM_QwTextExtentsTableLoop(benchmark::State &state) {
    qwt_reset();
    QwHdc dc = qw_create_compatible_dc(0);
    std::vector<int32_t> table(128);
    for (char16_t c = 0; c < 128; c++) {
        QwSize sz;
        qw_get_text_extent_point32(dc, &c, 1, &sz);
        table[c] = sz.cx;
    }
    std::u16string s = qwtext_bench_strings();
    for (auto _ : state) {
        int64_t total = 0;
        for (size_t i = 0; i < QWTEXT_BENCH_STRINGS; i++) {
            int32_t w = 0;
            for (size_t k = 0; k < QWTEXT_BENCH_LENGTH; k++) w += table[s[i * QWTEXT_BENCH_LENGTH + k] & 127];
            total += w;
        }
        benchmark::DoNotOptimize(total);
    }
    state.SetItemsProcessed((int64_t)state.iterations() * (int64_t)QWTEXT_BENCH_STRINGS);
    qwt_reset();
}
BENCHMARK(BM_QwTextExtentsTableLoop)->Unit(benchmark::kMillisecond);

// 50 lines of 20 to 60 characters joined by CR LF.
std::u16string qwtext_bench_lines() {
    std::u16string all = qwtext_bench_strings().substr(0, 50 * 60), out;
    for (size_t i = 0; i < 50; i++) {
        if (i) out += u"\r\n";
        out += all.substr(i * 60, 20 + i % 41);
    }
    return out;
}

void BM_QwTextDrawTextCalcRect(benchmark::State &state) {
    qwt_reset();
    QwHdc dc = qw_create_compatible_dc(0);
    std::u16string text = qwtext_bench_lines();
    for (auto _ : state) {
        QwRect r{0, 0, 32767, 32767};
        benchmark::DoNotOptimize(qw_draw_text(dc, text.data(), (int32_t)text.size(), &r, DT_CALCRECT | DT_NOPREFIX));
        benchmark::DoNotOptimize(r);
    }
    qwt_reset();
}
BENCHMARK(BM_QwTextDrawTextCalcRect)->Unit(benchmark::kMicrosecond);

void BM_QwTextLineByLine(benchmark::State &state) {
    qwt_reset();
    QwHdc dc = qw_create_compatible_dc(0);
    std::u16string text = qwtext_bench_lines();
    for (auto _ : state) {
        int32_t width = 0, height = 0;
        size_t start = 0;
        while (start <= text.size()) {
            size_t end = std::min(text.find(u"\r\n", start), text.size());
            QwSize sz;
            qw_get_text_extent_point32(dc, text.data() + start, (int32_t)(end - start), &sz);
            width = std::max(width, sz.cx);
            height += sz.cy;
            start = end + 2;
        }
        benchmark::DoNotOptimize(width);
        benchmark::DoNotOptimize(height);
    }
    qwt_reset();
}
BENCHMARK(BM_QwTextLineByLine)->Unit(benchmark::kMicrosecond);

}  // namespace
