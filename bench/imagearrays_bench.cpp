// Image arrays and packed DIBs, each against the plain work beside it in the same run: CBits of
// 4096 by 4096 to a DIB and back against a C++ loop packing the same bytes; 1-bit Bits of 8192
// by 8192 to a DIB and back against memcpy of the rows.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstring>
#include <vector>

#include "bench_heap.h"
#include "controls/pictures/imagearrays.h"
#include "memory/pockutil.h"

namespace {

const int32_t IA_BENCH_CBITS_SIDE = 4096, IA_BENCH_BITS_SIDE = 8192;

Word ia_bench_cbits() {
    Word *m = pk_alloc_matrix(ET_INT32, IA_BENCH_CBITS_SIDE, IA_BENCH_CBITS_SIDE);
    int32_t *d = reinterpret_cast<int32_t *>(ws_array_data(m));
    for (size_t i = 0; i < (size_t)IA_BENCH_CBITS_SIDE * IA_BENCH_CBITS_SIDE; i++) d[i] = (int32_t)(i * 2654435761u >> 8);
    return ws_word(m);
}

Word ia_bench_bits() {
    Word *m = pk_alloc_matrix(ET_BOOL, IA_BENCH_BITS_SIDE, IA_BENCH_BITS_SIDE);
    uint8_t *d = reinterpret_cast<uint8_t *>(ws_array_data(m));
    for (size_t i = 0; i < (size_t)IA_BENCH_BITS_SIDE * IA_BENCH_BITS_SIDE / 8; i++) d[i] = (uint8_t)(i * 131);
    return ws_word(m);
}

void BM_ImageArraysCBitsToDib(benchmark::State &state) {
    BenchHeap heap(645);
    Word cbits = ia_bench_cbits();
    for (auto _ : state) {
        QwGlobal dib = bmp_cbits_to_dib(cbits);
        benchmark::DoNotOptimize(dib);
        qw_global_free(dib);
    }
    slot_release(&cbits);
    state.SetBytesProcessed((int64_t)state.iterations() * IA_BENCH_CBITS_SIDE * IA_BENCH_CBITS_SIDE * 4);
}
BENCHMARK(BM_ImageArraysCBitsToDib)->Unit(benchmark::kMillisecond);

void BM_ImageArraysDibToCBits(benchmark::State &state) {
    BenchHeap heap(645);
    Word cbits = ia_bench_cbits();
    QwGlobal dib = bmp_cbits_to_dib(cbits);
    slot_release(&cbits);
    for (auto _ : state) {
        Word back = bmp_dib_to_cbits(dib);
        benchmark::DoNotOptimize(back);
        slot_release(&back);
    }
    qw_global_free(dib);
    state.SetBytesProcessed((int64_t)state.iterations() * IA_BENCH_CBITS_SIDE * IA_BENCH_CBITS_SIDE * 4);
}
BENCHMARK(BM_ImageArraysDibToCBits)->Unit(benchmark::kMillisecond);

// The same bytes packed by a plain loop: the values in rows bottom-up with the alpha byte.
void BM_ImageArraysPackBaseline(benchmark::State &state) {
    size_t n = (size_t)IA_BENCH_CBITS_SIDE * IA_BENCH_CBITS_SIDE;
    std::vector<int32_t> in(n);
    for (size_t i = 0; i < n; i++) in[i] = (int32_t)(i * 2654435761u >> 8);
    std::vector<uint32_t> out(n);
    for (auto _ : state) {
        for (int32_t r = 0; r < IA_BENCH_CBITS_SIDE; r++) {
            const int32_t *src = &in[(size_t)r * IA_BENCH_CBITS_SIDE];
            uint32_t *dst = &out[(size_t)(IA_BENCH_CBITS_SIDE - 1 - r) * IA_BENCH_CBITS_SIDE];
            for (int32_t c = 0; c < IA_BENCH_CBITS_SIDE; c++) {
                uint32_t v = (uint32_t)src[c];
                dst[c] = (v & 0xFFFFFFu) | (~v & 0xFF000000u);
            }
        }
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed((int64_t)state.iterations() * (int64_t)n * 4);
}
BENCHMARK(BM_ImageArraysPackBaseline)->Unit(benchmark::kMillisecond);

void BM_ImageArraysBooleanBitsBothWays(benchmark::State &state) {
    BenchHeap heap(645);
    Word bits = ia_bench_bits();
    for (auto _ : state) {
        QwGlobal dib = bmp_bits_to_dib(bits, 0, 2);
        Word back = 0;
        bmp_dib_to_bits(dib, &back, nullptr);
        benchmark::DoNotOptimize(back);
        slot_release(&back);
        qw_global_free(dib);
    }
    slot_release(&bits);
    state.SetBytesProcessed((int64_t)state.iterations() * IA_BENCH_BITS_SIDE * (IA_BENCH_BITS_SIDE / 8) * 2);
}
BENCHMARK(BM_ImageArraysBooleanBitsBothWays)->Unit(benchmark::kMillisecond);

// The rows copied both ways by memcpy: what the Boolean conversions do with no per-pixel work.
void BM_ImageArraysRowCopyBaseline(benchmark::State &state) {
    size_t row = IA_BENCH_BITS_SIDE / 8, n = row * IA_BENCH_BITS_SIDE;
    std::vector<uint8_t> a(n, 1), b(n, 2);
    for (auto _ : state) {
        for (int32_t r = 0; r < IA_BENCH_BITS_SIDE; r++) memcpy(&b[(size_t)(IA_BENCH_BITS_SIDE - 1 - r) * row], &a[(size_t)r * row], row);
        for (int32_t r = 0; r < IA_BENCH_BITS_SIDE; r++) memcpy(&a[(size_t)(IA_BENCH_BITS_SIDE - 1 - r) * row], &b[(size_t)r * row], row);
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed((int64_t)state.iterations() * (int64_t)n * 2);
}
BENCHMARK(BM_ImageArraysRowCopyBaseline)->Unit(benchmark::kMillisecond);

}  // namespace
