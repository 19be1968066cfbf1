// UTF-8 conversions of 10^7 characters against memcpy of the same UTF-8 bytes. Each member row
// is followed by its baseline, so the two compare directly.
//
//   CharsToUtf8/ascii8    chars_to_utf8 of 8-bit printable ASCII (one byte a character)
//   CharsToUtf8/ascii32   the same characters held as 32-bit code points
//   CharsToUtf8/mixed32   32-bit code points: runs of ASCII of 0 to 11 characters between
//                         characters of two, three and four bytes (about 1.7 bytes each)
//   Utf8ToUnits/ascii32   utf8_to_units of the ASCII bytes into 32-bit units
//   Utf8ToUnits/mixed32   the same for the mixed text's bytes
//   Memcpy/<case>         memcpy of as many bytes as the case's UTF-8 text has
//
// Items processed are characters; bytes processed are UTF-8 bytes.
#include <benchmark/benchmark.h>

#include <cstring>
#include <vector>

#include "memory/unicode.h"

namespace {

const size_t UNICODE_CHARS = 10000000;

// UNICODE_CHARS printable ASCII characters at width C.
template <class C> std::vector<C> ascii_text() {
    std::vector<C> v(UNICODE_CHARS);
    for (size_t i = 0; i < UNICODE_CHARS; i++) v[i] = (C)(' ' + i % 95);
    return v;
}

// UNICODE_CHARS code points: ASCII runs of varying length between longer sequences.
std::vector<char32_t> mixed_text() {
    const char32_t others[] = {0xE9, 0x237A, 0x1F600, 0x2395};
    std::vector<char32_t> v;
    v.reserve(UNICODE_CHARS);
    for (size_t k = 0; v.size() < UNICODE_CHARS; k++) {
        for (size_t j = 0; j < k % 12 && v.size() < UNICODE_CHARS; j++) v.push_back((char32_t)('a' + j));
        if (v.size() < UNICODE_CHARS) v.push_back(others[k % 4]);
    }
    return v;
}

// The UTF-8 form of a 32-bit text.
std::vector<char> utf8_of(const std::vector<char32_t> &text) {
    Word n = chars_to_utf8(text.data(), 4, (Word)text.size(), nullptr, 0);
    std::vector<char> out((size_t)n);
    chars_to_utf8(text.data(), 4, (Word)text.size(), out.data(), n);
    return out;
}

template <class C>
void BM_CharsToUtf8(benchmark::State &state, std::vector<C> (*make)()) {
    std::vector<C> text = make();
    int width = (int)sizeof(C);
    Word size = chars_to_utf8(text.data(), width, (Word)UNICODE_CHARS, nullptr, 0);
    std::vector<char> out((size_t)size);
    for (auto _ : state) {
        benchmark::DoNotOptimize(chars_to_utf8(text.data(), width, (Word)UNICODE_CHARS, out.data(), size));
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed((int64_t)(state.iterations() * UNICODE_CHARS));
    state.SetBytesProcessed((int64_t)state.iterations() * size);
}

void BM_Utf8ToUnits(benchmark::State &state, std::vector<char32_t> (*make)()) {
    std::vector<char> utf8 = utf8_of(make());
    std::vector<char32_t> out(UNICODE_CHARS);
    for (auto _ : state) {
        benchmark::DoNotOptimize(utf8_to_units(utf8.data(), (Word)utf8.size(), out.data(), 4, UNICODE_CHARS));
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed((int64_t)(state.iterations() * UNICODE_CHARS));
    state.SetBytesProcessed((int64_t)(state.iterations() * utf8.size()));
}

// memcpy of the UTF-8 bytes of the text that make gives.
void BM_Memcpy(benchmark::State &state, std::vector<char32_t> (*make)()) {
    std::vector<char> src = utf8_of(make()), dst(src.size());
    for (auto _ : state) {
        memcpy(dst.data(), src.data(), src.size());
        benchmark::DoNotOptimize(dst.data());
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed((int64_t)(state.iterations() * UNICODE_CHARS));
    state.SetBytesProcessed((int64_t)(state.iterations() * src.size()));
}

BENCHMARK_CAPTURE(BM_CharsToUtf8, ascii8, ascii_text<uint8_t>)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_Memcpy, ascii, ascii_text<char32_t>)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_CharsToUtf8, ascii32, ascii_text<char32_t>)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_Memcpy, ascii, ascii_text<char32_t>)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_CharsToUtf8, mixed32, mixed_text)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_Memcpy, mixed, mixed_text)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_Utf8ToUnits, ascii32, ascii_text<char32_t>)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_Memcpy, ascii, ascii_text<char32_t>)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_Utf8ToUnits, mixed32, mixed_text)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_Memcpy, mixed, mixed_text)->Unit(benchmark::kMillisecond);

}  // namespace
