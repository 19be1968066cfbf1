// Structural primitives against plain loops over the same data, in the same run; each row is
// followed by its baseline.
//
//   TakeBoolRows/0,1    1e6 10↑B on a Boolean 1e6×3 matrix, as built (1) and with the
//   Loop/TakeBoolRows   portable kernels (0), against a bit-by-bit loop
//   TakeGrowInPlace     (5+1e7)↑V on an unshared int32 vector that grows into the free block
//   Loop/TakeGrow       after it, against memcpy into a new buffer
//   ReshapeCycle        1e7⍴1 2 3, against a plain cyclic copy loop
//   Loop/ReshapeCycle
//   CatenateDouble      two double vectors of 1e7 items joined, against two memcpys
//   Loop/Catenate
//   IndexDouble, IndexBool   V[I] with 1e7 random positions, against a plain gather loop
//   Loop/IndexDouble, Loop/IndexBool
//   BitfieldCopy        1e8 bits from bit offset 3 to bit offset 5, against memmove
//   Loop/Memmove
//   MixShortChars       ↑ of 1e5 character vectors of 0-11 items, against a padding loop
//   Loop/MixShortChars
#include <benchmark/benchmark.h>

#include <cstring>
#include <random>
#include <vector>

#include "bench_apply.h"
#include "engineheap.h"
#include "kernels/cpuid.h"
#include "memory/bits.h"
#include "memory/pockutil.h"
#include "structural/struct.h"

namespace {

const int64_t ROWS = 1000000, BIG = 10000000, BITS = 100000000, MIXN = 100000;

// A vector of n items of type, data bytes from a pattern (Booleans and characters included).
Word *pattern_vector(int type, int64_t n) {
    Word *p = ws_alloc_array(type, 1, n);
    p[3] = n;
    uint8_t *d = reinterpret_cast<uint8_t *>(p + 4);
    size_t bytes = (size_t)(ws_array_words(type, 1, n) - 4) * 8;
    for (size_t i = 0; i < bytes; i++) d[i] = (uint8_t)((i * 37 + 11) & 0x3F);
    return p;
}


void items_counter(benchmark::State &state, int64_t n) {
    state.SetItemsProcessed(state.iterations() * n);
}

void BM_TakeBoolRows(benchmark::State &state) {
    cpu_features_reload(state.range(0) ? 0 : 1);
    EngineHeap heap;
    Held b(pk_alloc_matrix(ET_BOOL, ROWS, 3)), l(testheap_int_array(ET_INT32, {ROWS, 10}));
    memset(ws_array_data(ws_ptr(*b.slot())), 0xA5, (size_t)(ROWS * 3 + 7) / 8);
    for (auto _ : state) bench_apply(prim_take, *l.slot(), *b.slot());
    items_counter(state, ROWS);
    cpu_features_reload(-1);
}
BENCHMARK(BM_TakeBoolRows)->Arg(1)->Arg(0)->Unit(benchmark::kMillisecond);

void BM_LoopTakeBoolRows(benchmark::State &state) {
    std::vector<uint8_t> src((size_t)ROWS * 3 / 8 + 1, 0xA5), dst((size_t)ROWS * 10 / 8 + 1);
    for (auto _ : state) {
        std::fill(dst.begin(), dst.end(), 0);
        for (int64_t r = 0; r < ROWS; r++)
            for (int64_t c = 0; c < 3; c++) {
                int64_t s = r * 3 + c, d = r * 10 + c;
                if (src[(size_t)(s >> 3)] & (0x80 >> (s & 7)))
                    dst[(size_t)(d >> 3)] |= (uint8_t)(0x80 >> (d & 7));
            }
        benchmark::DoNotOptimize(dst.data());
    }
    items_counter(state, ROWS);
}
BENCHMARK(BM_LoopTakeBoolRows)->Name("Loop/TakeBoolRows")->Unit(benchmark::kMillisecond);

void BM_TakeGrowInPlace(benchmark::State &state) {
    EngineHeap heap;
    Held l(pk_int_scalar(BIG + 5));
    for (auto _ : state) {
        state.PauseTiming();
        Rarg() = ws_word(pattern_vector(ET_INT32, BIG));  // unshared, the free heap after it
        ws_add_ref(*l.slot());
        Larg() = *l.slot();
        state.ResumeTiming();
        prim_take();
        state.PauseTiming();
        slot_release(&Larg());
        slot_release(&Rarg());
        slot_release(&Rslt());
        state.ResumeTiming();
    }
    items_counter(state, BIG);
}
BENCHMARK(BM_TakeGrowInPlace)->Unit(benchmark::kMillisecond);

void BM_LoopTakeGrow(benchmark::State &state) {
    std::vector<int32_t> v((size_t)BIG, 7);
    for (auto _ : state) {
        std::vector<int32_t> z((size_t)BIG + 5);  // cleared, as the fill
        memcpy(z.data(), v.data(), (size_t)BIG * 4);
        benchmark::DoNotOptimize(z.data());
    }
    items_counter(state, BIG);
}
BENCHMARK(BM_LoopTakeGrow)->Name("Loop/TakeGrow")->Unit(benchmark::kMillisecond);

void BM_ReshapeCycle(benchmark::State &state) {
    EngineHeap heap;
    Held l(pk_int_scalar(BIG)), r(testheap_int_array(ET_INT8, {1, 2, 3}));
    for (auto _ : state) bench_apply(prim_reshape, *l.slot(), *r.slot());
    items_counter(state, BIG);
}
BENCHMARK(BM_ReshapeCycle)->Unit(benchmark::kMillisecond);

void BM_LoopReshapeCycle(benchmark::State &state) {
    const int8_t v[3] = {1, 2, 3};
    std::vector<int8_t> z((size_t)BIG);
    for (auto _ : state) {
        for (int64_t i = 0, k = 0; i < BIG; i++, k = k == 2 ? 0 : k + 1) z[(size_t)i] = v[k];
        benchmark::DoNotOptimize(z.data());
    }
    items_counter(state, BIG);
}
BENCHMARK(BM_LoopReshapeCycle)->Name("Loop/ReshapeCycle")->Unit(benchmark::kMillisecond);

void BM_CatenateDouble(benchmark::State &state) {
    EngineHeap heap;
    Held a(pattern_vector(ET_DOUBLE, BIG)), b(pattern_vector(ET_DOUBLE, BIG));
    for (auto _ : state) bench_apply(prim_catenate, *a.slot(), *b.slot());
    items_counter(state, 2 * BIG);
}
BENCHMARK(BM_CatenateDouble)->Unit(benchmark::kMillisecond);

void BM_LoopCatenate(benchmark::State &state) {
    std::vector<double> a((size_t)BIG, 1.5), b((size_t)BIG, 2.5);
    for (auto _ : state) {
        std::vector<double> z((size_t)(2 * BIG));
        memcpy(z.data(), a.data(), (size_t)BIG * 8);
        memcpy(z.data() + BIG, b.data(), (size_t)BIG * 8);
        benchmark::DoNotOptimize(z.data());
    }
    items_counter(state, 2 * BIG);
}
BENCHMARK(BM_LoopCatenate)->Name("Loop/Catenate")->Unit(benchmark::kMillisecond);

// Random positions 0 … n−1 (and the same in origin 1 for APL).
std::vector<int64_t> random_positions(int64_t n) {
    std::mt19937_64 g(5);
    std::vector<int64_t> v((size_t)n);
    for (auto &x : v) x = (int64_t)(g() % (uint64_t)n);
    return v;
}

Word fetch_rarg(int) { return Rarg(); }

void index_row(benchmark::State &state, int type) {
    EngineHeap heap;
    std::vector<int64_t> pos = random_positions(BIG);
    Word *ix = ws_alloc_array(ET_INT32, 1, BIG);
    ix[3] = BIG;
    for (int64_t i = 0; i < BIG; i++)
        reinterpret_cast<int32_t *>(ix + 4)[i] = (int32_t)pos[(size_t)i] + 1;
    // The index is held before the vector is made: that allocation may move it.
    Held i(ix), v(pattern_vector(type, BIG));
    for (auto _ : state) {
        ws_add_ref(*i.slot());
        Rarg() = *i.slot();
        index_core(v.slot(), 1, fetch_rarg);
        slot_release(&Rarg());
        slot_release(&Rslt());
    }
    items_counter(state, BIG);
}

void BM_IndexDouble(benchmark::State &state) { index_row(state, ET_DOUBLE); }
BENCHMARK(BM_IndexDouble)->Unit(benchmark::kMillisecond);

void BM_LoopIndexDouble(benchmark::State &state) {
    std::vector<int64_t> pos = random_positions(BIG);
    std::vector<double> v((size_t)BIG, 1.5), z((size_t)BIG);
    for (auto _ : state) {
        for (int64_t i = 0; i < BIG; i++) z[(size_t)i] = v[(size_t)pos[(size_t)i]];
        benchmark::DoNotOptimize(z.data());
    }
    items_counter(state, BIG);
}
BENCHMARK(BM_LoopIndexDouble)->Name("Loop/IndexDouble")->Unit(benchmark::kMillisecond);

void BM_IndexBool(benchmark::State &state) { index_row(state, ET_BOOL); }
BENCHMARK(BM_IndexBool)->Unit(benchmark::kMillisecond);

void BM_LoopIndexBool(benchmark::State &state) {
    std::vector<int64_t> pos = random_positions(BIG);
    std::vector<uint8_t> v((size_t)BIG / 8 + 1, 0x5A), z((size_t)BIG / 8 + 1);
    for (auto _ : state) {
        std::fill(z.begin(), z.end(), 0);
        for (int64_t i = 0; i < BIG; i++) {
            int64_t k = pos[(size_t)i];
            if (v[(size_t)(k >> 3)] & (0x80 >> (k & 7))) z[(size_t)(i >> 3)] |= (uint8_t)(0x80 >> (i & 7));
        }
        benchmark::DoNotOptimize(z.data());
    }
    items_counter(state, BIG);
}
BENCHMARK(BM_LoopIndexBool)->Name("Loop/IndexBool")->Unit(benchmark::kMillisecond);

void BM_BitfieldCopy(benchmark::State &state) {
    std::vector<uint8_t> src((size_t)BITS / 8 + 2, 0x69), dst((size_t)BITS / 8 + 2);
    for (auto _ : state) {
        bitfield_copy(dst.data(), 5, src.data(), 3, BITS);
        benchmark::DoNotOptimize(dst.data());
    }
    items_counter(state, BITS);
}
BENCHMARK(BM_BitfieldCopy)->Unit(benchmark::kMillisecond);

void BM_LoopMemmove(benchmark::State &state) {
    std::vector<uint8_t> src((size_t)BITS / 8 + 2, 0x69), dst((size_t)BITS / 8 + 2);
    for (auto _ : state) {
        memmove(dst.data(), src.data(), (size_t)BITS / 8);
        benchmark::DoNotOptimize(dst.data());
    }
    items_counter(state, BITS);
}
BENCHMARK(BM_LoopMemmove)->Name("Loop/Memmove")->Unit(benchmark::kMillisecond);

const int64_t MIXW = 11;  // the longest of the short vectors

void BM_MixShortChars(benchmark::State &state) {
    EngineHeap heap;
    Held y(ws_alloc_array(ET_POINTER, 1, MIXN));
    ws_ptr(*y.slot())[3] = MIXN;
    for (int64_t i = 0; i < MIXN; i++)
        ws_array_data(ws_ptr(*y.slot()))[i] = ws_word(pattern_vector(ET_CHAR8, i % (MIXW + 1)));
    for (auto _ : state) {
        ws_add_ref(*y.slot());
        Rarg() = *y.slot();
        prim_mix(2);
        slot_release(&Rarg());
        slot_release(&Rslt());
    }
    items_counter(state, MIXN);
}
BENCHMARK(BM_MixShortChars)->Unit(benchmark::kMillisecond);

void BM_LoopMixShortChars(benchmark::State &state) {
    std::vector<std::vector<char>> items((size_t)MIXN);
    for (int64_t i = 0; i < MIXN; i++) items[(size_t)i].assign((size_t)(i % (MIXW + 1)), 'q');
    for (auto _ : state) {
        std::vector<char> z((size_t)(MIXN * MIXW));
        for (int64_t i = 0; i < MIXN; i++) {
            const std::vector<char> &v = items[(size_t)i];
            char *row = z.data() + i * MIXW;
            memcpy(row, v.data(), v.size());
            memset(row + v.size(), ' ', (size_t)MIXW - v.size());
        }
        benchmark::DoNotOptimize(z.data());
    }
    items_counter(state, MIXN);
}
BENCHMARK(BM_LoopMixShortChars)->Name("Loop/MixShortChars")->Unit(benchmark::kMillisecond);

}  // namespace
